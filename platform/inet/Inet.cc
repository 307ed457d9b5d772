// The internet library over libcurl's multi interface: each request drives
// its own multi handle from the owner's thread, so a read waits in poll() and
// a close from another thread wakes it (curl_multi_wakeup) to see the cancel.
// Handles are numbers in a table of shared objects: a handle closed by one
// thread while another is inside a call on it stays alive until that call
// returns. Thread-safety: see Inet.h.
#include "platform/inet/Inet.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/errors/LastError.h"
#include "platform/text/CodePage.h"

namespace plat {
namespace {

// Body bytes kept ahead of the reader before the transfer is paused.
constexpr size_t kMaxBuffered = 256 * 1024;
// Longest single wait inside curl before the cancel flag is looked at again
// (a close wakes the wait at once; this only bounds a missed wake-up).
constexpr int kPollMs = 1000;

enum class Kind { Session, Connect, Request };

// Base of the three handle kinds. Children hold shared pointers to their parents, never the
// reverse, so there are no cycles, and an ancestor already removed from the table stays alive
// while a child needs its fields or its closed flag.
struct Handle {
  explicit Handle(Kind k) : kind(k) {}
  virtual ~Handle() = default;
  // Called by InternetCloseHandle on whatever thread closes, while the owner may be inside a call,
  // so an override may only do what is legal across threads.
  virtual void Wake() {}
  // Walks up to the session, so one flag set on a session cancels the connections and requests
  // under it without touching them.
  bool Cancelled() const {
    for (const Handle* h = this; h; h = h->parent.get())
      if (h->closed.load()) return true;
    return false;
  }
  bool DescendsFrom(const Handle* ancestor) const {
    for (const Handle* h = this; h; h = h->parent.get())
      if (h == ancestor) return true;
    return false;
  }
  // Fixed at construction. Lookup compares it before callers downcast with static_cast.
  const Kind kind;
  // Set before Register publishes the handle and not changed afterwards, so other threads can walk
  // the chain without a lock.
  std::shared_ptr<Handle> parent;
  // Atomic because the closing thread sets it while the owner polls it in Drive. It never goes
  // back to false.
  std::atomic<bool> closed{false};
};

struct Session : Handle {
  Session() : Handle(Kind::Session) {}
  std::string agent;
};

struct Connect : Handle {
  Connect() : Handle(Kind::Connect) {}
  std::string host;
  uint16_t port = INTERNET_DEFAULT_HTTP_PORT;
};

struct Request : Handle {
  Request() : Handle(Kind::Request) {}
  // The easy handle has to leave the multi handle before either is cleaned up. This runs when the
  // last reference goes, so a close during a call defers it until that call returns.
  ~Request() override {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
  }
  // curl_multi_wakeup is the one multi function that may be called from another thread during a
  // poll. The pointer it uses is set before the handle is registered and stays the same until
  // destruction.
  void Wake() override {
    if (multi) curl_multi_wakeup(multi);
  }

  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  std::string url;
  // Set by the first send attempt, even one that fails, so a request goes out at most once.
  bool sent = false;
  // Response state, written by curl's callbacks on the owner's thread.
  long status = 0;
  std::string contentLength;
  bool hasContentLength = false;
  bool chunked = false;
  // Set at the blank line that ends a final (200 or higher) response head. Queries and reads are
  // refused until then, and later header lines are ignored.
  bool headersDone = false;
  std::string body;  // arrived, not yet read
  // Offset of the first unread byte in body: with 10 bytes arrived and 4 read it is 4, leaving 6
  // buffered. Advancing it avoids shifting the string on each read.
  size_t bodyStart = 0;
  // True while OnBody has refused data. That happens only with at least kMaxBuffered bytes
  // waiting, so a read never has to wait on a paused transfer.
  bool paused = false;
  // The transfer has ended, well or badly, and result is final. Drive then returns at once, though
  // unread body bytes may remain.
  bool done = false;
  CURLcode result = CURLE_OK;
};

// Guards g_table and g_nextHandle only. The objects themselves are used outside it, so a long read
// does not block other handles.
std::mutex g_tableMutex;
std::map<uintptr_t, std::shared_ptr<Handle>> g_table;
uintptr_t g_nextHandle = 0x1000;

// Numbers go up by 4 from 0x1000 (0x1000, 0x1004, ...) and are not handed out again, so a stale
// number finds nothing instead of a newer object.
HINTERNET Register(std::shared_ptr<Handle> h) {
  std::lock_guard<std::mutex> lock(g_tableMutex);
  uintptr_t id = g_nextHandle;
  g_nextHandle += 4;
  g_table.emplace(id, std::move(h));
  return reinterpret_cast<HINTERNET>(id);
}

// Turns a number into a shared reference the caller keeps for its whole call, which is what lets
// another thread close the handle meanwhile. Fails with the last error set when the number is
// unknown, the kind differs, or the handle or an ancestor is closed.
std::shared_ptr<Handle> Lookup(HINTERNET handle, Kind kind) {
  std::shared_ptr<Handle> h;
  {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    auto it = g_table.find(reinterpret_cast<uintptr_t>(handle));
    if (it != g_table.end()) h = it->second;
  }
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (h->kind != kind) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  if (h->Cancelled()) {
    SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
    return nullptr;
  }
  return h;
}

// Runs once per process, from InternetOpenW. Every connection and request descends from a session,
// so curl is initialised before any other curl call here.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Narrow(const char16_t* text) {
  return text ? WideToUtf8(std::u16string_view(text)) : std::string();
}
bool Empty(const char16_t* text) { return !text || !*text; }

bool EqualsNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string Trim(std::string s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Host names and dotted addresses only: anything else could change what the
// URL given to curl means.
bool ValidHost(const std::string& host) {
  if (host.empty()) return false;
  // Letters, digits, dot, hyphen and underscore pass. A colon, slash or @ is refused, so "a:81"
  // fails and a port can come only from the port argument. The unsigned char keeps isalnum within
  // its defined range.
  for (unsigned char c : host)
    if (!std::isalnum(c) && c != '.' && c != '-' && c != '_') return false;
  return true;
}

// The object name as it goes on the wire.
std::string EscapePath(const std::string& utf8) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  if (utf8.empty() || utf8[0] != '/') out += '/';
  for (unsigned char c : utf8) {
    // Bytes are escaped one at a time, so "a b" becomes "/a%20b" and a two-byte UTF-8 character
    // becomes two escapes. '%' is not in the set, so a path that is already escaped is not escaped
    // twice.
    if (c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

uint32_t ErrorFromCurl(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
    case CURLE_OUT_OF_MEMORY: return ERROR_NOT_ENOUGH_MEMORY;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    // Listed for the reader: these share the default, as does any other curl code without its own
    // case.
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    default: return ERROR_INTERNET_CONNECTION_ABORTED;
  }
}

// curl passes one complete header line per call. Returning anything but n would make curl abort
// the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Request*>(user);
  size_t n = size * count;
  if (r->headersDone) return n;  // trailers of a chunked body
  std::string line(data, n);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response (after an interim 1xx one): start over.
    r->status = 0;
    r->hasContentLength = false;
    r->chunked = false;
    r->contentLength.clear();
    size_t sp = line.find(' ');
    // For "HTTP/1.1 302 Found" the space is at index 8 and parsing starts at 9, giving 302. strtol
    // stops at the next space.
    if (sp != std::string::npos) r->status = std::strtol(line.c_str() + sp + 1, nullptr, 10);
    return n;
  }
  if (Trim(line).empty()) {
    // The blank line after an interim 100 leaves this false, so Drive keeps going until the final
    // response's head is complete.
    if (r->status >= 200) r->headersDone = true;
    return n;
  }
  size_t colon = line.find(':');
  if (colon == std::string::npos) return n;
  std::string name = Trim(line.substr(0, colon));
  std::string value = Trim(line.substr(colon + 1));
  // The first Content-Length wins; a repeat within the same response is ignored.
  if (EqualsNoCase(name, "Content-Length") && !r->hasContentLength) {
    r->hasContentLength = true;
    r->contentLength = value;
  } else if (EqualsNoCase(name, "Transfer-Encoding")) {
    r->chunked = true;
  }
  return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Request*>(user);
  size_t n = size * count;
  // Checked before appending, so the buffer can pass the limit by one delivery: at 262143 unread
  // bytes a 16384-byte piece is still taken, and the next is refused. curl keeps a refused piece
  // and delivers it again after the pause is lifted.
  if (r->body.size() - r->bodyStart >= kMaxBuffered) {
    r->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  // Space is reclaimed only once everything has been read, which costs no copying.
  if (r->bodyStart > 0 && r->bodyStart == r->body.size()) {
    r->body.clear();
    r->bodyStart = 0;
  }
  r->body.append(data, n);
  return n;
}

size_t Buffered(const Request& r) { return r.body.size() - r.bodyStart; }

// Runs the transfer until `ready` holds, the transfer ends or the request is
// cancelled (false, last error set).
template <typename Ready>
bool Drive(Request& r, Ready ready) {
  // Returning true means ready() holds or the transfer ended, so callers must check which. Data
  // already buffered is served without touching the network.
  while (!ready() && !r.done) {
    if (r.Cancelled()) {
      SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
      return false;
    }
    int running = 0;
    if (curl_multi_perform(r.multi, &running) != CURLM_OK) {
      SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
      return false;
    }
    int left = 0;
    // Completion is reported only through this queue. The request's own multi handle carries one
    // transfer, so a DONE message must be about this request.
    while (CURLMsg* m = curl_multi_info_read(r.multi, &left)) {
      if (m->msg == CURLMSG_DONE) {
        r.done = true;
        r.result = m->data.result;
      }
    }
    // Tested again before polling: the perform above may have delivered what was wanted, and
    // waiting then could cost up to kPollMs for nothing.
    if (ready() || r.done) break;
    curl_multi_poll(r.multi, nullptr, 0, kPollMs, nullptr);
  }
  // A close that landed during the last perform still wins over data that arrived, so the call
  // reports the cancel.
  if (r.Cancelled()) {
    SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
    return false;
  }
  return true;
}

bool PutText(const std::string& text, void* buffer, uint32_t* bufferLength) {
  std::u16string wide = Utf8ToWide(text);
  // Size in bytes with the NUL: "200" needs 8, and success reports 6. The caller has already
  // checked that bufferLength is not null.
  uint32_t need = static_cast<uint32_t>((wide.size() + 1) * sizeof(char16_t));
  if (!buffer || *bufferLength < need) {
    *bufferLength = need;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  std::memcpy(buffer, wide.c_str(), need);
  *bufferLength = need - sizeof(char16_t);
  return true;
}

bool PutNumber(uint32_t value, void* buffer, uint32_t* bufferLength) {
  if (!buffer || *bufferLength < sizeof(uint32_t)) {
    *bufferLength = sizeof(uint32_t);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  std::memcpy(buffer, &value, sizeof value);
  *bufferLength = sizeof value;
  return true;
}

}  // namespace

HINTERNET InternetOpenW(const char16_t* agent, uint32_t accessType, const char16_t* proxy,
                        const char16_t* proxyBypass, uint32_t flags) {
  if (accessType != INTERNET_OPEN_TYPE_DIRECT || !Empty(proxy) || !Empty(proxyBypass) || flags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GlobalInit();
  auto s = std::make_shared<Session>();
  s->agent = Narrow(agent);
  return Register(s);
}

HINTERNET InternetConnectW(HINTERNET session, const char16_t* serverName, uint16_t port, const char16_t* userName,
                           const char16_t* password, uint32_t service, uint32_t flags, uintptr_t context) {
  auto parent = Lookup(session, Kind::Session);
  if (!parent) return nullptr;
  if (service != INTERNET_SERVICE_HTTP || !Empty(userName) || !Empty(password)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string host = Narrow(serverName);
  if (!ValidHost(host)) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return nullptr;
  }
  auto c = std::make_shared<Connect>();
  c->parent = parent;
  c->host = host;
  // Port 0 selects the default, 80.
  c->port = port ? port : INTERNET_DEFAULT_HTTP_PORT;
  return Register(c);
}

HINTERNET HttpOpenRequestW(HINTERNET connect, const char16_t* verb, const char16_t* objectName,
                           const char16_t* version, const char16_t* referrer, const char16_t* const* acceptTypes,
                           uint32_t flags, uintptr_t context) {
  auto parent = Lookup(connect, Kind::Connect);
  if (!parent) return nullptr;
  // The comparison is case-sensitive, so "get" is refused.
  if (!Empty(verb) && Narrow(verb) != "GET") {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (!Empty(version) || !Empty(referrer) || acceptTypes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Both casts hold because Lookup checked this handle's kind here and its parent's kind in
  // InternetConnectW.
  auto* c = static_cast<Connect*>(parent.get());
  auto* s = static_cast<Session*>(c->parent.get());
  auto r = std::make_shared<Request>();
  r->parent = parent;
  r->url = "http://" + c->host + ":" + std::to_string(c->port) + EscapePath(Narrow(objectName));
  r->easy = curl_easy_init();
  r->multi = curl_multi_init();
  // Either pointer may be null here; the Request destructor frees whichever was created, as it
  // does on the later failure return.
  if (!r->easy || !r->multi) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  CURL* e = r->easy;
  // The callbacks get a raw Request pointer, valid because the Request owns the easy handle and
  // outlives it. Redirects stay off so a 302 reaches the caller, and NOSIGNAL keeps curl from
  // using signals in a multithreaded process.
  bool ok = curl_easy_setopt(e, CURLOPT_URL, r->url.c_str()) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http") == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_PROXY, "") == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_USERAGENT, s->agent.c_str()) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_HEADERDATA, r.get()) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_WRITEDATA, r.get()) == CURLE_OK;
  if (!ok) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return nullptr;
  }
  return Register(r);
}

bool HttpSendRequestW(HINTERNET request, const char16_t* headers, uint32_t headersLength, const void* optional,
                      uint32_t optionalLength) {
  auto h = Lookup(request, Kind::Request);
  if (!h) return false;
  auto& r = static_cast<Request&>(*h);
  if (!Empty(headers) || optional || optionalLength) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  if (r.sent) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return false;
  }
  r.sent = true;
  if (curl_multi_add_handle(r.multi, r.easy) != CURLM_OK) {
    SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
    return false;
  }
  if (!Drive(r, [&] { return r.headersDone; })) return false;
  // The transfer ended before a final response head was complete. If the head did arrive, a later
  // transfer error is left for InternetReadFile to report.
  if (!r.headersDone) {
    SetLastError(r.result == CURLE_OK ? ERROR_HTTP_INVALID_SERVER_RESPONSE : ErrorFromCurl(r.result));
    return false;
  }
  return true;
}

bool HttpQueryInfoW(HINTERNET request, uint32_t infoLevel, void* buffer, uint32_t* bufferLength, uint32_t* index) {
  auto h = Lookup(request, Kind::Request);
  if (!h) return false;
  auto& r = static_cast<Request&>(*h);
  if (!bufferLength || index) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!r.headersDone) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return false;
  }
  // The flag is a modifier bit on the level: 0x20000013 asks for level 19, the status code, as a
  // number.
  bool number = (infoLevel & HTTP_QUERY_FLAG_NUMBER) != 0;
  std::string text;
  switch (infoLevel & ~HTTP_QUERY_FLAG_NUMBER) {
    case HTTP_QUERY_STATUS_CODE:
      text = std::to_string(r.status);
      break;
    case HTTP_QUERY_CONTENT_LENGTH:
      // curl ignores a Content-Length beside chunked coding; so do we.
      if (!r.hasContentLength || r.chunked) {
        SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
        return false;
      }
      text = r.contentLength;
      break;
    default:
      SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
      return false;
  }
  if (!number) return PutText(text, buffer, bufferLength);
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  // strtoull accepts a minus sign and wraps the value, hence the explicit test. Trailing
  // characters ("12a") fail on *end, and 4294967296 or anything larger, including strtoull's own
  // overflow result, fails the range test.
  if (text.empty() || *end || text[0] == '-' || v > UINT32_MAX) {
    SetLastError(ERROR_HTTP_INVALID_SERVER_RESPONSE);
    return false;
  }
  return PutNumber(static_cast<uint32_t>(v), buffer, bufferLength);
}

bool InternetReadFile(HINTERNET file, void* buffer, uint32_t toRead, uint32_t* read) {
  auto h = Lookup(file, Kind::Request);
  if (!h) return false;
  auto& r = static_cast<Request&>(*h);
  if (!read || (!buffer && toRead)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *read = 0;
  if (!r.headersDone) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return false;
  }
  // Returns before Drive, so a zero-length read never waits; its *read of 0 says nothing about the
  // end of the body.
  if (toRead == 0) return true;
  if (!Drive(r, [&] { return Buffered(r) > 0; })) return false;
  size_t n = std::min<size_t>(toRead, Buffered(r));
  if (n > 0) {
    std::memcpy(buffer, r.body.data() + r.bodyStart, n);
    r.bodyStart += n;
    *read = static_cast<uint32_t>(n);
    // The flag is cleared before resuming because curl may call OnBody from inside
    // curl_easy_pause, and that call may pause again. The bytes were copied out above, since
    // OnBody can clear or reallocate body.
    if (r.paused && Buffered(r) < kMaxBuffered) {
      r.paused = false;
      curl_easy_pause(r.easy, CURLPAUSE_CONT);
    }
    return true;
  }
  // Nothing is buffered and the transfer has ended. Checking the result only now hands over every
  // byte that arrived before a failure is reported.
  if (r.result != CURLE_OK) {
    SetLastError(ErrorFromCurl(r.result));
    return false;
  }
  return true;
}

bool InternetCloseHandle(HINTERNET handle) {
  // Declared before the lock so it is destroyed after the unlock: if this is the last reference,
  // curl's cleanup runs without the table mutex held.
  std::shared_ptr<Handle> h;
  std::lock_guard<std::mutex> lock(g_tableMutex);
  auto it = g_table.find(reinterpret_cast<uintptr_t>(handle));
  if (it == g_table.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  h = std::move(it->second);
  g_table.erase(it);
  // Must come before the wake-ups. An owner woken first could find no cancel and go back to
  // waiting for up to kPollMs.
  h->closed = true;
  // Wake every open request below the closed handle, so its owner's pending
  // call sees the cancel now rather than at its next poll time-out.
  for (auto& [id, other] : g_table)
    if (other->DescendsFrom(h.get())) other->Wake();
  // The closed handle has already left the table, so the loop above did not reach it.
  h->Wake();
  return true;
}

}  // namespace plat
