// POSIX sockets kept non-blocking underneath while they connect or speak TLS,
// so that every wait is a poll() on the socket and on a wake-up descriptor
// that Shutdown() signals; OpenSSL runs over the same descriptor. A plain
// connected socket blocks in recv() itself, its wait given as the receive
// time-out, and Shutdown() wakes it through shutdown(): one system call per
// read instead of a poll and a read, which counts when a near server answers
// each command at once. Thread-safety: see Socket.h.
#include "platform/sockets/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/sockets/SocketTestHooks.h"

namespace plat {
namespace {

// Carries one TCP connection at a time, plain or through OpenSSL, and looks up host names on a
// thread that can be given up. Open makes the descriptors, SetTls prepares the TLS objects,
// Connect or Handshake brings the link up, and Send and Receive then take the route that tlsActive
// and blocking select. Calls on a non-blocking descriptor wait in WaitFor, which SslLoop uses too.
// Connection state sits in Impl; the extra CA path and the refusal count and reason are shared by
// the process.
std::mutex g_caMutex;
std::string g_extraCaFile;
std::atomic<uint32_t> g_certificateRefusals{0};
std::atomic<CertificateRefusal> g_lastCertificateRefusal{CertificateRefusal::kNone};

// The reason is stored before the count goes up, so a thread that sees the higher count finds the
// reason of that refusal or of a later one.
void NoteCertificateRefusal(CertificateRefusal why) {
  g_lastCertificateRefusal.store(why);
  g_certificateRefusals.fetch_add(1);
}

// Issuer faults do not arrive here: VerifyCallback keeps them out of otherError, and DoHandshake
// reports them as kIssuerUnknown itself.
CertificateRefusal RefusalOf(int verifyError) {
  switch (verifyError) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return CertificateRefusal::kNameMismatch;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return CertificateRefusal::kOutOfDate;
    default:
      return CertificateRefusal::kOther;
  }
}

using Clock = std::chrono::steady_clock;

// Chain faults that only mean "we do not know who issued this"; the caller's
// hook decides on those. Every other verification error refuses.
bool IsIssuerUnknown(int error) {
  switch (error) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      return true;
    default:
      return false;
  }
}

// Verification state of one connection, reached from OpenSSL's callback.
struct VerifyRecord {
  // Kept apart because one chain can have both faults. DoHandshake tests otherError first, so an
  // expired certificate of an unknown issuer is refused without asking the hook.
  bool issuerUnknown = false;
  int otherError = X509_V_OK;
};

// Slot under which an SSL object carries the pointer to its VerifyRecord. MakeTls obtains it once
// per process, before the first SSL exists, so VerifyCallback can read it without a lock.
int g_verifyIndex = -1;
std::once_flag g_verifyIndexOnce;

// Runs inside SSL_connect. It reaches the connection's record through the SSL tied to the store
// context and keeps the first error that is not an issuer fault; later ones do not replace it.
int VerifyCallback(int ok, X509_STORE_CTX* store) {
  if (!ok) {
    SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* record = ssl ? static_cast<VerifyRecord*>(SSL_get_ex_data(ssl, g_verifyIndex)) : nullptr;
    int error = X509_STORE_CTX_get_error(store);
    if (record) {
      if (IsIssuerUnknown(error))
        record->issuerUnknown = true;
      else if (record->otherError == X509_V_OK)
        record->otherError = error;
    }
  }
  // Go on collecting; the decision is taken once the handshake is done.
  return 1;
}

bool IsIpLiteral(const std::string& host) {
  in_addr a4;
  in6_addr a6;
  return inet_pton(AF_INET, host.c_str(), &a4) == 1 || inet_pton(AF_INET6, host.c_str(), &a6) == 1;
}

}  // namespace

// Stays at one heap address for the life of the Socket, which matters because OpenSSL holds a
// pointer to verify. Another thread may touch only shut, fd, wake and the mutex, through Shutdown.
struct Socket::Impl {
  int fd = -1;
  int wake = -1;  // eventfd; readable once Shutdown() was called
  std::mutex mutex;  // guards fd/wake against Shutdown() from another thread
  std::atomic<bool> shut{false};
  bool blocking = false;  // plain and connected: reads block in recv()
  std::optional<std::chrono::nanoseconds> receiveTimeout;  // as set on the socket (none: no limit)

  TlsMode tlsMode = TlsMode::None;
  std::string host;
  CertificateHook hook;
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  bool tlsActive = false;  // handshake done; reads and writes go through ssl
  // A handshake was begun and did not end in TLS: the peer speaks TLS now,
  // so plain text written to it would only be garbage on its side.
  bool tlsFailed = false;
  VerifyRecord verify;
  std::string failure;

  // With Woken and Failed the reason is already in failure; after TimedOut the caller decides
  // whether that is an error at all.
  enum class Wait { Ready, TimedOut, Woken, Failed };

  // Waits for `events` on the socket until `deadline` (none: no limit).
  Wait WaitFor(short events, std::optional<Clock::time_point> deadline) {
    for (;;) {
      pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
      int timeout = -1;
      if (deadline) {
        // Rounded up so that poll does not end before the deadline: 0.4 ms left waits 1 ms, while
        // rounding down would give 0 and a busy loop. A deadline already past gives 0, one look
        // without waiting.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
        timeout = left > 0 ? static_cast<int>(left) : 0;
      }
      int n = poll(fds, 2, timeout);
      if (n < 0) {
        if (errno == EINTR) continue;
        failure = std::string("poll: ") + std::strerror(errno);
        return Wait::Failed;
      }
      // Tested before the socket, so a shutdown wins over data that arrived with it. Nothing reads
      // the eventfd, so it stays readable and later waits end here too, until Open makes a new
      // one.
      if (fds[1].revents) {
        failure = "shut down";
        return Wait::Woken;
      }
      if (n == 0) return Wait::TimedOut;
      return Wait::Ready;  // errors and hang-ups show up in the next call
    }
  }

  bool SetBlocking(bool on) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, on ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) != 0) return false;
    // Changed only after fcntl succeeded, because Receive picks its path by this flag.
    blocking = on;
    return true;
  }

  // A blocking read of a plain socket, at most `wait` long.
  long BlockingReceive(char* buffer, size_t capacity, std::optional<std::chrono::nanoseconds> wait) {
    // SO_RCVTIMEO takes zero as no limit and counts in microseconds. A wait of 0 or 500 ns becomes
    // 1 microsecond here instead of blocking without end.
    if (wait && *wait < std::chrono::microseconds(1)) wait = std::chrono::microseconds(1);
    // The option stays on the socket, so it is set again only when the wait differs from the last
    // one. An empty wait leaves tv at zero, which lifts the limit.
    if (wait != receiveTimeout) {
      timeval tv{};
      if (wait) {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(*wait).count();
        // A wait of 2.5 s is 2500000 microseconds: tv_sec 2, tv_usec 500000.
        tv.tv_sec = static_cast<time_t>(us / 1000000);
        tv.tv_usec = static_cast<suseconds_t>(us % 1000000);
      }
      if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
        failure = std::string("receive: ") + std::strerror(errno);
        return -1;
      }
      receiveTimeout = wait;
    }
    for (;;) {
      // A shut-down socket fails even when data is still queued.
      if (shut) {
        failure = "shut down";
        return -1;
      }
      ssize_t n = ::recv(fd, buffer, capacity, 0);
      // shutdown() makes a blocked recv return 0, which would pass for the peer closing. Shutdown
      // sets shut first, so this second look tells the two apart.
      if (shut) {
        failure = "shut down";
        return -1;
      }
      if (n >= 0) return static_cast<long>(n);
      if (errno == EINTR) continue;
      // On a blocking descriptor this means that SO_RCVTIMEO ran out.
      if (errno == EAGAIN || errno == EWOULDBLOCK) return Socket::kTimedOut;
      failure = std::string("receive: ") + std::strerror(errno);
      return -1;
    }
  }

  // Runs one OpenSSL call to completion across WANT_READ/WANT_WRITE.
  // Returns the call's result (> 0) or -1 with `failure` set; 0 from a read
  // means the peer closed.
  template <typename Call>
  long SslLoop(Call call, const char* what, std::optional<Clock::time_point> deadline, bool* timedOut) {
    for (;;) {
      // SSL_get_error also looks at the thread's error queue; an entry left by an earlier call
      // could turn a plain WANT_READ into a failure.
      ERR_clear_error();
      // Tried before any wait, because OpenSSL may hold decrypted bytes that poll cannot see. A
      // read may need POLLOUT and a write POLLIN, so the events come from OpenSSL's answer, not
      // from the kind of call.
      int r = call();
      if (r > 0) return r;
      int e = SSL_get_error(ssl, r);
      short events = 0;
      if (e == SSL_ERROR_WANT_READ)
        events = POLLIN;
      else if (e == SSL_ERROR_WANT_WRITE)
        events = POLLOUT;
      else if (e == SSL_ERROR_ZERO_RETURN)
        return 0;
      else if (e == SSL_ERROR_SYSCALL && ERR_peek_error() == 0 && (r == 0 || errno == 0))
        return 0;  // closed without a close_notify
      else {
        char text[256];
        unsigned long code = ERR_get_error();
        ERR_error_string_n(code, text, sizeof text);
        failure = std::string(what) + ": " + (code ? text : std::strerror(errno));
        return -1;
      }
      Wait w = WaitFor(events, deadline);
      // Only Receive passes timedOut, to answer kTimedOut instead of a failure. Handshakes and
      // sends have no deadline.
      if (w == Wait::TimedOut && timedOut) {
        *timedOut = true;
        return -1;
      }
      if (w != Wait::Ready) {
        if (w == Wait::TimedOut) failure = std::string(what) + ": timed out";
        return -1;
      }
    }
  }

  // Builds ctx and ssl on the open descriptor without sending anything. On false SetTls calls
  // FreeTls, so the early returns need no clean-up.
  bool MakeTls() {
    std::call_once(g_verifyIndexOnce, [] { g_verifyIndex = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr); });
    ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) {
      failure = "SSL_CTX_new failed";
      return false;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(ctx);
    {
      // Read at SetTls time: a CA file set later does not reach a socket whose context is already
      // made.
      std::lock_guard<std::mutex> lock(g_caMutex);
      if (!g_extraCaFile.empty()) SSL_CTX_load_verify_locations(ctx, g_extraCaFile.c_str(), nullptr);
    }
    // With partial writes SSL_write may return after a part, and Send goes on from there. The
    // second mode lets a repeated write come from a different buffer address.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    ssl = SSL_new(ctx);
    if (!ssl) {
      failure = "SSL_new failed";
      return false;
    }
    SSL_set_ex_data(ssl, g_verifyIndex, &verify);
    SSL_set_verify(ssl, SSL_VERIFY_PEER, VerifyCallback);
    return SSL_set_fd(ssl, fd) == 1;
  }

  int DoHandshake() {
    // Taken as failed until the last step, so each early return leaves Send barred. A bad
    // certificate is acted on only after SSL_connect is done, when the peer already expects TLS
    // records.
    tlsFailed = true;
    verify = VerifyRecord{};
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    // "*.example.org" can still match, but "w*.example.org" cannot.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // SNI carries DNS names only, so an IP literal gets the address check and no server name.
    if (IsIpLiteral(host)) {
      X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    } else {
      X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
      SSL_set_tlsext_host_name(ssl, host.c_str());
    }
    if (SslLoop([&] { return SSL_connect(ssl); }, "handshake", std::nullopt, nullptr) <= 0) {
      if (failure.empty()) failure = "handshake: closed by the peer";
      return -1;
    }
    // SSL_connect succeeds despite a bad certificate, since VerifyCallback lets it go on; this
    // test turns the noted fault into a refusal.
    if (verify.otherError != X509_V_OK) {
      failure = std::string("certificate refused: ") + X509_verify_cert_error_string(verify.otherError);
      NoteCertificateRefusal(RefusalOf(verify.otherError));
      return -1;
    }
    // A borrowed pointer: the SSL keeps ownership, so it is not freed here.
    X509* cert = SSL_get0_peer_certificate(ssl);
    if (!cert) {
      failure = "no server certificate";
      return -1;
    }
    int length = i2d_X509(cert, nullptr);
    if (length <= 0) {
      failure = "certificate cannot be encoded";
      return -1;
    }
    std::vector<uint8_t> der(static_cast<size_t>(length));
    // i2d_X509 moves this pointer past the bytes it writes, hence a copy beside der.data(). The
    // earlier call with nullptr only measured the length.
    uint8_t* out = der.data();
    i2d_X509(cert, &out);
    PeerCertificate peer{host.c_str(), der.data(), der.size(), verify.issuerUnknown};
    // A hook is asked even when the issuer is known, and its answer decides. Without one, a
    // trusted chain gives 0 and an unknown issuer 10, which refuses.
    int verdict = hook ? hook(peer) : (verify.issuerUnknown ? 10 : 0);
    if (verdict != 0) {
      failure = verify.issuerUnknown ? "certificate of an unknown issuer refused" : "certificate refused";
      NoteCertificateRefusal(verify.issuerUnknown ? CertificateRefusal::kIssuerUnknown : CertificateRefusal::kOther);
      return -1;
    }
    tlsActive = true;
    tlsFailed = false;
    return 0;
  }

  // The descriptor stays open, as SSL_set_fd does not take ownership of it. tlsFailed is left as
  // it is; Open clears it.
  void FreeTls() {
    if (ssl) SSL_free(ssl);
    if (ctx) SSL_CTX_free(ctx);
    ssl = nullptr;
    ctx = nullptr;
    tlsActive = false;
    tlsMode = TlsMode::None;
    hook = nullptr;
  }
};

Socket::Socket() : impl_(std::make_unique<Impl>()) {}

Socket::~Socket() { Close(); }

bool Socket::Open() {
  // OpenSSL writes with write(), which raises SIGPIPE on a connection the
  // peer closed; the phone had no such signal, a failed send is enough.
  static std::once_flag noSigpipe;
  std::call_once(noSigpipe, [] { signal(SIGPIPE, SIG_IGN); });
  Close();
  // Non-blocking from the start, so connect returns at once and its wait can be ended by Shutdown.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) {
    impl_->failure = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    impl_->failure = std::string("eventfd: ") + std::strerror(errno);
    ::close(fd);
    return false;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Both descriptors are published together under the lock, so a Shutdown from another thread sees
  // neither or both. One that came earlier is forgotten when shut is cleared.
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->fd = fd;
  impl_->wake = wake;
  impl_->shut = false;
  impl_->tlsFailed = false;
  impl_->blocking = false;
  impl_->receiveTimeout.reset();
  impl_->failure.clear();
  return true;
}

bool Socket::SetTls(TlsMode mode, const std::string& host, CertificateHook hook) {
  if (impl_->fd < 0) {
    impl_->failure = "not open";
    return false;
  }
  impl_->FreeTls();
  impl_->tlsMode = mode;
  impl_->host = host;
  impl_->hook = std::move(hook);
  if (mode == TlsMode::None) return true;
  if (!impl_->MakeTls()) {
    impl_->FreeTls();
    return false;
  }
  return true;
}

int Socket::Connect(uint32_t address, uint16_t port) {
  Impl& s = *impl_;
  if (s.fd < 0) {
    s.failure = "not open";
    return -1;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = port;
  to.sin_addr.s_addr = address;
  if (::connect(s.fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    // EINPROGRESS is the usual answer of a non-blocking connect, and after EINTR the attempt goes
    // on in the kernel too.
    if (errno != EINPROGRESS && errno != EINTR) {
      s.failure = std::string("connect: ") + std::strerror(errno);
      return -1;
    }
    if (s.WaitFor(POLLOUT, std::nullopt) != Impl::Wait::Ready) return -1;
    // Writable only says that the attempt is over; SO_ERROR says how, for example ECONNREFUSED, or
    // 0 for connected.
    int error = 0;
    socklen_t len = sizeof error;
    getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &len);
    if (error != 0) {
      s.failure = std::string("connect: ") + std::strerror(error);
      return -1;
    }
  }
  if (s.tlsMode == TlsMode::Immediate) return s.DoHandshake();
  // Plain sockets switch only now, because the connect had to wait in poll. Deferred ones stay
  // non-blocking for the handshake to come.
  if (s.tlsMode == TlsMode::None && !s.SetBlocking(true)) {
    s.failure = std::string("connect: ") + std::strerror(errno);
    return -1;
  }
  return 0;
}

int Socket::Handshake(const std::string& host) {
  Impl& s = *impl_;
  if (s.fd < 0 || !s.ssl || s.tlsActive) {
    s.failure = "no deferred TLS to start";
    return -1;
  }
  s.host = host;
  return s.DoHandshake();
}

long Socket::Send(const char* bytes, size_t length) {
  Impl& s = *impl_;
  if (s.fd < 0) {
    s.failure = "not open";
    return -1;
  }
  if (s.tlsFailed) {
    s.failure = "send: the TLS handshake failed";
    return -1;
  }
  size_t done = 0;
  // After a short write the loop goes on with the rest: if 6000 of 10000 bytes were taken, the
  // next call starts at 6000 with 4000 left. A length of 0 returns 0.
  while (done < length) {
    if (s.tlsActive) {
      // SSL_write takes an int, so a large message goes in pieces of at most 1048576 bytes.
      int chunk = static_cast<int>(std::min<size_t>(length - done, 1 << 20));
      long n = s.SslLoop([&] { return SSL_write(s.ssl, bytes + done, chunk); }, "send", std::nullopt, nullptr);
      if (n <= 0) {
        if (n == 0) s.failure = "send: closed by the peer";
        return -1;
      }
      done += static_cast<size_t>(n);
      continue;
    }
    ssize_t n = ::send(s.fd, bytes + done, length - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (s.WaitFor(POLLOUT, std::nullopt) != Impl::Wait::Ready) return -1;
    } else {
      s.failure = std::string("send: ") + std::strerror(errno);
      return -1;
    }
  }
  return static_cast<long>(done);
}

long Socket::Receive(char* buffer, size_t capacity, std::optional<std::chrono::nanoseconds> wait) {
  Impl& s = *impl_;
  if (s.fd < 0) {
    s.failure = "not open";
    return -1;
  }
  // Not even what TLS holds decrypted already is read after a shutdown.
  if (s.shut) {
    s.failure = "shut down";
    return -1;
  }
  int cap = static_cast<int>(std::min<size_t>(capacity, 1 << 20));
  if (s.blocking) return s.BlockingReceive(buffer, static_cast<size_t>(cap), wait);
  std::optional<Clock::time_point> deadline;
  // A fixed end time, so several rounds of waiting do not add up to more than the wait.
  if (wait) deadline = Clock::now() + *wait;
  if (s.tlsActive) {
    bool timedOut = false;
    long n = s.SslLoop([&] { return SSL_read(s.ssl, buffer, cap); }, "receive", deadline, &timedOut);
    return timedOut ? kTimedOut : n;
  }
  for (;;) {
    // A shut-down socket fails even when data is still queued.
    Impl::Wait w = s.WaitFor(POLLIN, deadline);
    // TimedOut passes through: recv is tried once more, and if it finds nothing the deadline test
    // below answers. A wait of 0 thus still returns data that is already there.
    if (w == Impl::Wait::Woken || w == Impl::Wait::Failed) return -1;
    ssize_t n = ::recv(s.fd, buffer, static_cast<size_t>(cap), 0);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      s.failure = std::string("receive: ") + std::strerror(errno);
      return -1;
    }
    if (deadline && Clock::now() >= *deadline) return kTimedOut;
  }
}

void Socket::Shutdown() {
  // Keeps Close from releasing the descriptors midway, when their numbers could already belong to
  // something else.
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->shut = true;
  // The eventfd ends a poll in WaitFor; shutdown() below ends a plain recv or send that blocks in
  // the kernel.
  if (impl_->wake >= 0) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(impl_->wake, &one, sizeof one);
  }
  if (impl_->fd >= 0) ::shutdown(impl_->fd, SHUT_RDWR);
}

void Socket::Close() {
  // TLS goes first, while the descriptor it works on is still open.
  impl_->FreeTls();
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->fd >= 0) ::close(impl_->fd);
  if (impl_->wake >= 0) ::close(impl_->wake);
  impl_->fd = -1;
  impl_->wake = -1;
}

bool Socket::IsOpen() const { return impl_->fd >= 0; }

bool Socket::IsTls() const { return impl_->tlsActive; }

std::string Socket::LastFailure() const { return impl_->failure; }

std::string Socket::LocalAddress() const {
  sockaddr_storage a{};
  socklen_t length = sizeof a;
  if (impl_->fd < 0 || getsockname(impl_->fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) return {};
  char text[INET6_ADDRSTRLEN] = {};
  const void* bytes = a.ss_family == AF_INET6 ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&a)->sin6_addr)
                                               : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&a)->sin_addr);
  if (!inet_ntop(a.ss_family, bytes, text, sizeof text)) return {};
  return a.ss_family == AF_INET6 ? "IPv6:" + std::string(text) : std::string(text);
}

bool ResolveIPv4(const std::string& host, uint32_t* addressNetworkOrder) {
  in_addr a;
  if (inet_aton(host.c_str(), &a) != 0) {
    *addressNetworkOrder = a.s_addr;
    return true;
  }
  if (host.empty()) return false;
  addrinfo hints{};
  // Limits the answers to IPv4, which the cast to sockaddr_in below relies on.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
  *addressNetworkOrder = reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(list);
  return true;
}

// Shared by the lookup object and its thread; whichever lets go last frees it. The mutex guards
// the fields once the thread runs.
struct HostLookup::State {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  bool abandoned = false;
  bool found = false;
  uint32_t address = 0;
};

HostLookup::HostLookup(const std::string& host) : state_(std::make_shared<State>()) {
  in_addr a;
  // An empty name or a dotted address is answered on the spot without a thread, so Wait returns at
  // once.
  if (host.empty() || inet_aton(host.c_str(), &a) != 0) {
    state_->found = !host.empty();
    state_->address = host.empty() ? 0 : a.s_addr;
    state_->done = true;
    return;
  }
  // The thread holds the state, never the lookup object: it may outlive it.
  auto run = [state = state_, host] {
    uint32_t address = 0;
    // Done before taking the lock, so Abandon and Wait can get the mutex while a name server is
    // slow.
    const bool found = ResolveIPv4(host, &address);
    std::lock_guard<std::mutex> lock(state->mutex);
    state->found = found;
    state->address = address;
    state->done = true;
    state->ended.notify_all();
  };
  try {
    std::thread(run).detach();
  } catch (const std::system_error&) {
    // The constructor then blocks until the answer is there. std::thread was given a copy, so run
    // is still whole.
    run();  // no thread to spare: look it up here
  }
}

HostLookup::~HostLookup() { Abandon(); }

bool HostLookup::Wait(uint32_t* addressNetworkOrder) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->ended.wait(lock, [&] { return state_->done || state_->abandoned; });
  // An answer that came before Abandon still counts: with done and found set, the result is true.
  if (!state_->done || !state_->found) return false;
  *addressNetworkOrder = state_->address;
  return true;
}

void HostLookup::Abandon() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->abandoned = true;
  state_->ended.notify_all();
}

uint32_t CertificateRefusals() { return g_certificateRefusals.load(); }

CertificateRefusal LastCertificateRefusal() { return g_lastCertificateRefusal.load(); }

namespace test {
void SetExtraTrustedCaFile(const std::string& pemPath) {
  std::lock_guard<std::mutex> lock(g_caMutex);
  g_extraCaFile = pemPath;
}
}  // namespace test

}  // namespace plat
