// The feed transport: one GET per OpenURL on a request thread, waited for in
// one-second steps of the shared clock. When the wait ends early the session
// is closed, which makes the thread's pending internet call fail, and the
// thread is joined before OpenURL returns: the request block and the body
// fields it writes never outlive the call. Thread-safety: see RssHttp.h.
#include "corvane/feed/RssHttp.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/connmgr/ConnMgr.h"
#include "platform/debug/DebugOutput.h"
#include "platform/errors/LastError.h"
#include "platform/inet/Inet.h"
#include "platform/time/Time.h"

struct RssHttp::RequestBlock {
  RssHttp* http = nullptr;
  plat::HINTERNET session = nullptr;
  std::u16string host;
  std::u16string path;
  std::u16string requestText;
  void* abortWatch = nullptr;
  int unused = 0;
  // Completion, for the waiting thread.
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  int result = 0;
};

namespace {

constexpr uint32_t kStepMs = 1000;
constexpr int kMaxSteps = 600;
constexpr uint32_t kConnected = 0x10;
// Repetitions of the status query while the server's status is reported
// missing; each one is a local look-up, so a handful is plenty.
constexpr int kMaxStatusQueries = 8;
constexpr uint32_t kPiece = 1023;

void Trace(const char* text) {
  plat::OutputDebugStringA(text);
  plat::OutputDebugStringA("\r\n");
}

bool StillConnected(void* connection) {
  uint32_t status = 0;
  return plat::ConnMgrConnectionStatus(connection, &status) >= 0 && status == kConnected;
}

// The Content-Length as a number; 0 when absent, empty or not a number.
uint32_t ContentLength(plat::HINTERNET request, bool* tooLarge) {
  char16_t text[32] = {};
  uint32_t bytes = sizeof text - sizeof(char16_t);
  *tooLarge = false;
  if (!plat::HttpQueryInfoW(request, plat::HTTP_QUERY_CONTENT_LENGTH, text, &bytes, nullptr)) return 0;
  uint64_t value = 0;
  for (const char16_t* p = text; *p; ++p) {
    if (*p < u'0' || *p > u'9') return 0;
    value = value * 10 + (*p - u'0');
    if (value > RssHttp::kMaxBody) {
      *tooLarge = true;
      return 0;
    }
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

RssHttp::RssHttp() = default;

RssHttp::RssHttp(const std::u16string& agentName) : agentName_(agentName) {}

RssHttp::~RssHttp() { ClearBuf(); }

void RssHttp::ClearBuf() {
  delete[] body_;
  body_ = nullptr;
  bodySize_ = 0;
  received_ = 0;
}

int RssHttp::OpenURL(void* connection, const std::u16string& host, const std::u16string& path,
                     const std::u16string& requestText, void* abortWatch, int unused) {
  connection_ = connection;
  return OpenURL(host, path, requestText, abortWatch, unused);
}

int RssHttp::OpenURL(const std::u16string& host, const std::u16string& path, const std::u16string& requestText,
                     void* abortWatch, int unused) {
  plat::HINTERNET session =
      plat::InternetOpenW(agentName_.c_str(), plat::INTERNET_OPEN_TYPE_DIRECT, u"", u"", 0);
  if (!session) return RSSHTTP_SESSION_ERR;
  ClearBuf();
  cancelled_ = false;

  auto block = std::make_unique<RequestBlock>();
  block->http = this;
  block->session = session;
  block->host = host;
  block->path = path;
  block->requestText = requestText;
  block->abortWatch = abortWatch;
  block->unused = unused;

  std::thread thread;
  try {
    thread = std::thread([b = block.get()] {
      int result = OpenURLThread(b);
      std::lock_guard<std::mutex> lock(b->mutex);
      b->result = result;
      b->done = true;
      b->ended.notify_all();
    });
  } catch (const std::system_error&) {
    plat::InternetCloseHandle(session);
    return RSSHTTP_THREAD_ERR;
  }
  Trace("*** RssHttp Http Recv Thread START ***");

  bool lost = false, timedOut = false, aborted = false;
  for (int steps = 0;;) {
    {
      std::unique_lock<std::mutex> lock(block->mutex);
      if (block->ended.wait_for(lock, plat::RealDuration(kStepMs), [&] { return block->done; })) break;
    }
    // Watched here too: the request thread looks only between pieces, and
    // a server may send the next one late or never.
    if (cancelled_ || (abortWatch && static_cast<std::u16string*>(abortWatch)->empty())) {
      aborted = true;
      break;
    }
    if (connection_ && !StillConnected(connection_)) {
      lost = true;
      break;
    }
    if (++steps >= kMaxSteps) {
      timedOut = true;
      break;
    }
  }
  // Closing the session makes a still pending call of the thread fail; the
  // thread then closes its own handles and ends.
  plat::InternetCloseHandle(session);
  thread.join();
  Trace("*** RssHttp Http Recv Thread END ***");

  int result = block->result;
  if (result == RSSHTTP_CONNECT_ERR) Trace("RssHttp HTTP_THREAD_INTERNET_OPEN_ERR");
  if (result == RSSHTTP_REQUEST_ERR) Trace("RssHttp HTTP_THREAD_REQUEST_ERR");
  if (!lost && !timedOut && connection_ &&
      (result == RSSHTTP_QUERY_ERR || result == RSSHTTP_SEND_ERR || result == RSSHTTP_REQUEST_ERR ||
       result == RSSHTTP_BODY_CUT) &&
      !StillConnected(connection_))
    lost = true;
  if (aborted) {
    Trace("*** RssHttp Http Recv Thread ABORT ***");
    result = RSSHTTP_ABORTED;
  } else if (lost) {
    Trace("*** RAS Connection is disconnet***");
    result = RSSHTTP_DISCONNECTED;
  } else if (timedOut) {
    result = RSSHTTP_TIMEOUT;
  }
  // A failed or abandoned transfer leaves no body behind.
  if (result < 200 || result > 299) ClearBuf();
  char line[48];
  std::snprintf(line, sizeof line, " OpenURL ret:[%d] ", result);
  Trace(line);
  return result;
}

int RssHttp::OpenURLThread(RequestBlock* b) {
  std::u16string host = b->host;
  uint16_t port = plat::INTERNET_DEFAULT_HTTP_PORT;
  size_t colon = host.find(u':');
  if (colon != std::u16string::npos) {
    int value = 0;
    for (size_t i = colon + 1; i < host.size() && host[i] >= u'0' && host[i] <= u'9' && value <= 65535; ++i)
      value = value * 10 + (host[i] - u'0');
    port = static_cast<uint16_t>(value > 0 && value <= 65535 ? value : 0);
    host.resize(colon);
  }
  plat::HINTERNET connect = plat::InternetConnectW(b->session, host.c_str(), port, nullptr, nullptr,
                                                   plat::INTERNET_SERVICE_HTTP, 0, 0);
  if (!connect) return RSSHTTP_CONNECT_ERR;
  const char16_t* verb = b->requestText.empty() ? u"GET" : u"POST";
  uint32_t flags = b->requestText.empty() ? plat::INTERNET_FLAG_RELOAD : 0;
  plat::HINTERNET request =
      plat::HttpOpenRequestW(connect, verb, b->path.c_str(), nullptr, nullptr, nullptr, flags, 0);
  if (!request) {
    plat::InternetCloseHandle(connect);
    return RSSHTTP_REQUEST_ERR;
  }
  auto finish = [&](int result) {
    plat::InternetCloseHandle(request);
    plat::InternetCloseHandle(connect);
    return result;
  };
  if (!plat::HttpSendRequestW(request, nullptr, 0, nullptr, 0)) return finish(RSSHTTP_SEND_ERR);

  uint32_t status = 0;
  for (int tries = 0;; ++tries) {
    uint32_t bytes = sizeof status;
    if (plat::HttpQueryInfoW(request, plat::HTTP_QUERY_STATUS_CODE | plat::HTTP_QUERY_FLAG_NUMBER, &status, &bytes,
                             nullptr))
      break;
    if (plat::GetLastError() != plat::ERROR_HTTP_HEADER_NOT_FOUND || tries + 1 >= kMaxStatusQueries)
      return finish(RSSHTTP_QUERY_ERR);
  }
  if (status == 404) return finish(RSSHTTP_NOT_FOUND);
  if (status >= 300) return finish(static_cast<int>(status));

  bool tooLarge = false;
  uint32_t length = ContentLength(request, &tooLarge);
  bool announced = length != 0;
  if (tooLarge) return finish(RSSHTTP_QUERY_ERR);
  if (!announced) {
    if (b->abortWatch) {
      Trace("*** RssHttp::OpenURLThread HTTP_QUERY_CONTENT_LENGTH ERROR!!!");
      return finish(RSSHTTP_QUERY_ERR);
    }
    length = kDefaultBody;
  }
  uint8_t* body = new (std::nothrow) uint8_t[length];
  if (!body) return finish(RSSHTTP_QUERY_ERR);
  std::memset(body, 0, length);
  RssHttp* http = b->http;
  http->body_ = body;
  http->bodySize_ = length;
  http->received_ = 0;
  http->text_.clear();

  uint8_t scratch[kPiece + 1];
  uint32_t filled = 0;
  bool broken = false;
  while (filled < length) {
    std::memset(scratch, 0, sizeof scratch);
    uint32_t got = 0;
    uint32_t want = std::min(kPiece, length - filled);
    if (!plat::InternetReadFile(request, scratch, want, &got)) {
      broken = true;
      break;
    }
    if (got == 0) break;
    std::memcpy(body + filled, scratch, got);
    filled += got;
    http->received_ = filled;
    if (b->abortWatch && static_cast<std::u16string*>(b->abortWatch)->empty()) {
      Trace("*** RssHttp Http Recv Thread ABORT ***");
      return finish(RSSHTTP_ABORTED);
    }
  }
  // A body without a length that fills the default buffer must end right
  // there: one more byte (a never-ending chunked or close-delimited body)
  // means the buffer holds only its start.
  bool overflow = false;
  if (!broken && !announced && filled == length) {
    uint32_t got = 0;
    if (!plat::InternetReadFile(request, scratch, 1, &got))
      broken = true;
    else
      overflow = got != 0;
  }
  // Fewer bytes than announced, a body that broke off, or one that did not
  // fit is a failed transfer: what the buffer holds is not the resource.
  if (broken || overflow || (announced && filled < length)) return finish(RSSHTTP_BODY_CUT);
  return finish(static_cast<int>(status));
}

std::u16string RssHttp::Escape(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text) {
    switch (c) {
      case u'?': case u'&': case u'=': case u'%': case u' ': case u'<': case u'>': case u'\r': case u'\n': {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%.2X", static_cast<unsigned>(c));
        for (const char* p = hex; *p; ++p) out += static_cast<char16_t>(*p);
        break;
      }
      default:
        out += c;
    }
  }
  return out;
}

void RssHttp::AddParam(std::u16string& url, const std::u16string& name, const std::u16string& value) {
  url += url.find(u'?') == std::u16string::npos ? u'?' : u'&';
  url += Escape(name);
  url += u'=';
  url += Escape(value);
}
