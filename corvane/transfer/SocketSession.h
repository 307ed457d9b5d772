// The socket mechanism that the POP3 and SMTP clients share: open a socket,
// switch it to SSL (immediate or deferred for STARTTLS) with the library's
// certificate check, connect on a worker thread, read each reply on a worker
// thread, send message data in chunks on worker threads, while the client's
// thread waits in one-second slices (StepWaiter.h) and watches its cancel
// flag and the data connection's status. The protocol logic stays with the
// clients; this class gives them the error codes of their own block.
//
// Thread-safety: one owning thread drives the session; Shutdown() may be
// called from any thread (cancel and abort) and only ends blocking calls; the
// owner closes. Flags passed in are read by the owner between slices.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class ProtocolLog;

namespace transfer {

enum class SessionProtocol { Pop, Smtp };

// How a wait for a receive or a send ended.
enum class WaitEnd {
  Done,      // complete
  Failed,    // the socket failed or the peer closed the connection
  TooLong,   // the reply went past the cap given to Receive
  Aborted,   // the abort flag was found set
  Quiet,     // ReceiveChecks::quietStop asked to stop (nothing to report)
  Dropped,   // the data connection is no longer connected (0x2000601)
  TimedOut,  // 600 slices without an end
  NoThread,  // the worker thread could not be started
};

// Where a reply's bytes go, on the receive worker. Append returns false to
// stop reading (the reply is past its cap); the reply is then TooLong.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  // Room where the next read may land directly (`*room` bytes), or null for
  // the session's own buffer. Bytes read there are then passed to Append at
  // that address.
  virtual char* Space(size_t* room) {
    *room = 0;
    return nullptr;
  }
  virtual bool Append(const char* bytes, size_t length) = 0;
};

// Appends to a string that must not grow past `cap` bytes.
class StringSink final : public ReplySink {
 public:
  StringSink(std::string* out, size_t cap) : out_(out), cap_(cap) {}
  bool Append(const char* bytes, size_t length) override {
    if (out_->size() + length > cap_) return false;
    out_->append(bytes, length);
    return true;
  }

 private:
  std::string* out_;
  size_t cap_;
};

struct ReceiveChecks {
  // Checked first after each slice (POP abort flag, SMTP abort word).
  const std::atomic<bool>* abort = nullptr;
  // Checked last (POP: cancel before the login is complete).
  std::function<bool()> quietStop;
  // The session is quitting: the peer closing the connection ends the reply
  // normally instead of failing it.
  bool closeIsNormal = false;
  // Asked after each chunk: true when what arrived is a whole reply, which
  // then ends the read without the 100 ms quiet wait. With it, a reply that
  // comes within kDirectWaitMs is read without a worker.
  std::function<bool()> complete;
};

// Caps on what a server may send before the reply counts as malformed.
inline constexpr size_t kMaxReplyBytes = 64 * 1024;          // one reply, an EHLO capability list
inline constexpr size_t kMaxListingBytes = 16 * 1024 * 1024;  // a UIDL or LIST listing

class SocketSession {
 public:
  // Timing and sizes of the mechanism.
  static constexpr size_t kReceiveBuffer = 65536;
  static constexpr uint32_t kFollowUpWaitMs = 100;  // a reply is complete after this much quiet
  static constexpr uint32_t kDirectWaitMs = 20;     // read on the caller's thread first (ReceiveChecks::complete)
  static constexpr size_t kSendChunk = 32768;

  explicit SocketSession(SessionProtocol protocol);
  ~SocketSession();
  SocketSession(const SocketSession&) = delete;
  SocketSession& operator=(const SocketSession&) = delete;

  // The client's protocol log (not owned; may be null) and the Connection
  // Manager handle whose status is polled while replies and data are awaited.
  void SetLog(ProtocolLog* log) { log_ = log; }
  ProtocolLog* log() const { return log_; }
  void SetConnection(void* connection) { connection_ = connection; }

  // Opens a TCP socket. 0, or the socket code (0x2002003 / 0x2002103).
  uint32_t OpenSocket();
  // Switches the open socket to SSL for `host`, the name the certificate is
  // checked against; `deferred` keeps it plain until StartTls(). 0, or the
  // socket code.
  uint32_t SwitchToSsl(const std::string& host, bool deferred);
  // Resolves `host` and connects (with the handshake when SSL is immediate)
  // on a worker thread. `cancel` is checked after each slice; Shutdown()
  // gives the name lookup up at once (it runs on to its end by itself). 0, or: the
  // connect code (unknown host, refused, certificate refused, 600 slices;
  // 0x2002004 / 0x2002104), the cancel code (0x2002008 / 0x200210A) or the
  // thread code (0x2002001 / 0x2002101). The socket is closed on failure.
  uint32_t Connect(const std::string& host, uint32_t port, const std::atomic<bool>* cancel);
  // The deferred handshake, for `host`, waited for like a connect. True when
  // the connection is now secure.
  bool StartTls(const std::string& host, const std::atomic<bool>* cancel);

  // Reads one reply into `sink`: waits for the first bytes without limit,
  // then keeps reading while more arrive within 100 ms. The caller clears the
  // destination when a new reply starts.
  WaitEnd Receive(ReplySink& sink, const ReceiveChecks& checks);
  WaitEnd Receive(std::string* reply, size_t cap, const ReceiveChecks& checks) {
    StringSink sink(reply, cap);
    return Receive(sink, checks);
  }

  // Sends a command on the calling thread, after logging it ("-[OUT(nn)]"
  // and the bytes; a `secret` line is logged masked, "PASS " lines always
  // are, and a masked line's count is "**"). The bytes sent, or -1.
  long SendCommand(std::string_view command, bool secret = false);
  // Sends message data in chunks of at most 32768 bytes, each on a worker
  // thread, checking `abort` and the connection status after each slice.
  WaitEnd SendData(const char* data, size_t length, const std::atomic<bool>* abort);
  // "-[IN (nn)]" and the reply.
  void LogReply(std::string_view reply);

  // The client's code for how a wait ended (0 for Done and Quiet):
  // POP: Failed 0x2002005, TooLong 0x2002006, Aborted and TimedOut 0x200200D;
  // SMTP: Failed 0x2002106, TooLong 0x2002107, Aborted and TimedOut 0x200210D;
  // both: Dropped 0x2000601, NoThread the thread code.
  uint32_t CodeOf(WaitEnd end) const;

  // Any thread: ends the blocking call in progress (cancel, abort).
  void Shutdown();
  // Owner: closes the socket (closesocket and cleanup).
  void Close();
  bool IsOpen() const;
  bool IsSecure() const;
  // The connected socket's own address, "192.0.2.10" or "IPv6:2001:db8::1";
  // empty when unknown.
  std::string LocalAddress() const;

 private:
  struct Impl;
  // False when the data connection is no longer connected.
  bool ConnectionAlive() const;
  void ReportDropped();

  SessionProtocol protocol_;
  ProtocolLog* log_ = nullptr;
  void* connection_ = nullptr;
  std::unique_ptr<Impl> impl_;
};

}  // namespace transfer
