// Socket steps on worker threads, waited for in slices. See SocketSession.h.
#include "corvane/transfer/SocketSession.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "corvane/store/CertificateCheck.h"
#include "corvane/store/ProtocolLog.h"
#include "corvane/transfer/StepWaiter.h"
#include "corvane/transfer/TransferErrorCodes.h"
#include "platform/connmgr/ConnMgr.h"
#include "platform/debug/DebugOutput.h"
#include "platform/sockets/Socket.h"

namespace transfer {
namespace {

struct Codes {
  uint32_t thread, socket, connect, cancelled, receive, tooLong, timeout;
};
constexpr Codes kPop{CRVN_ERR_POP_THREAD,  CRVN_ERR_POP_SOCKET,     CRVN_ERR_POP_CONNECT, CRVN_ERR_POP_CANCELLED,
                     CRVN_ERR_POP_RECEIVE, CRVN_ERR_POP_UNEXPECTED, CRVN_ERR_POP_TIMEOUT};
constexpr Codes kSmtp{CRVN_ERR_SMTP_THREAD, CRVN_ERR_SMTP_SOCKET,     CRVN_ERR_SMTP_CONNECT, CRVN_ERR_SMTP_ABORTED,
                      CRVN_ERR_SMTP_SEND,   CRVN_ERR_SMTP_UNEXPECTED, CRVN_ERR_SMTP_TIMEOUT};

// Results of the receive worker.
constexpr long kReplyComplete = 0;
constexpr long kReplyFailed = 1;
constexpr long kReplyTooLong = 2;

// Reasons for stopping a wait.
constexpr int kStopAbort = 1;
constexpr int kStopDropped = 2;
constexpr int kStopQuiet = 3;

bool IsSet(const std::atomic<bool>* flag) { return flag && flag->load(); }

// This thread's receive buffer (caller or worker): too big for a stack.
std::vector<char>& ReceiveBuffer() {
  thread_local std::vector<char> buffer(SocketSession::kReceiveBuffer);
  return buffer;
}

// The sink's own room when it offers some, else this thread's buffer.
char* ReadSpace(ReplySink& sink, size_t* room) {
  if (char* into = sink.Space(room); into && *room > 0) return into;
  std::vector<char>& buffer = ReceiveBuffer();
  *room = buffer.size();
  return buffer.data();
}

// The library's certificate check, given the chain verification's finding.
int CheckCertificate(const plat::PeerCertificate& peer) {
  NXCertBlob blob{static_cast<uint32_t>(peer.derLength), peer.der};
  return certificateValidationCallback(kNXCertTypeX509, peer.host, 1, &blob,
                                       peer.issuerUnknown ? kNXCertFlagIssuerUnknown : 0);
}

}  // namespace

struct SocketSession::Impl {
  plat::Socket socket;
  const Codes& codes;
  // The name lookup a connect waits for, which Shutdown() gives up at once;
  // `shut` gives up the ones after it too, until the next open.
  std::mutex lookupMutex;
  plat::HostLookup* lookup = nullptr;
  bool shut = false;
  explicit Impl(const Codes& c) : codes(c) {}
  void Waiting(plat::HostLookup* l) {
    std::lock_guard<std::mutex> lock(lookupMutex);
    lookup = l;
    if (lookup && shut) lookup->Abandon();
  }
};

SocketSession::SocketSession(SessionProtocol protocol)
    : protocol_(protocol), impl_(std::make_unique<Impl>(protocol == SessionProtocol::Pop ? kPop : kSmtp)) {}

SocketSession::~SocketSession() { Close(); }

uint32_t SocketSession::OpenSocket() {
  {
    std::lock_guard<std::mutex> lock(impl_->lookupMutex);
    impl_->shut = false;
  }
  return impl_->socket.Open() ? 0 : impl_->codes.socket;
}

uint32_t SocketSession::SwitchToSsl(const std::string& host, bool deferred) {
  bool ok = impl_->socket.SetTls(deferred ? plat::TlsMode::Deferred : plat::TlsMode::Immediate, host,
                                 CheckCertificate);
  return ok ? 0 : impl_->codes.socket;
}

uint32_t SocketSession::Connect(const std::string& host, uint32_t port, const std::atomic<bool>* cancel) {
  const Codes& c = impl_->codes;
  plat::Socket& s = impl_->socket;
  // The name is looked up as the connect is waited for: a cancel gives up a
  // lookup that a slow name server holds.
  uint32_t address = 0;
  plat::HostLookup lookup(host);
  impl_->Waiting(&lookup);
  const StepResult looked = RunStep([&] { return lookup.Wait(&address) ? 1L : 0L; },
                                    [&] { return IsSet(cancel) ? kStopAbort : 0; }, [&] { lookup.Abandon(); });
  impl_->Waiting(nullptr);
  if (looked.end != StepEnd::Done || looked.value == 0) {
    uint32_t code = c.connect;
    if (looked.end == StepEnd::NoThread) {
      code = c.thread;
    } else if (looked.end == StepEnd::Stopped || IsSet(cancel)) {
      plat::OutputDebugStringA(" - Server connect Abort !!!\r\n");
      code = c.cancelled;
    }
    Close();
    return code;
  }
  StepResult r = RunStep([&] { return static_cast<long>(s.Connect(address, htons(static_cast<uint16_t>(port)))); },
                         [&] { return IsSet(cancel) ? kStopAbort : 0; }, [&] { s.Shutdown(); });
  uint32_t code = 0;
  switch (r.end) {
    case StepEnd::Done:
      // A cancel that shut the socket down makes the connect fail: still a cancel.
      if (r.value != 0) code = IsSet(cancel) ? c.cancelled : c.connect;
      break;
    case StepEnd::Stopped:
      plat::OutputDebugStringA(" - Server connect Abort !!!\r\n");
      code = c.cancelled;
      break;
    case StepEnd::TimedOut:
      plat::OutputDebugStringA(" - Server connect Thread timeout\r\n");
      code = c.connect;
      break;
    case StepEnd::NoThread:
      code = c.thread;
      break;
  }
  if (code) Close();
  return code;
}

bool SocketSession::StartTls(const std::string& host, const std::atomic<bool>* cancel) {
  plat::Socket& s = impl_->socket;
  StepResult r = RunStep([&] { return static_cast<long>(s.Handshake(host)); },
                         [&] { return IsSet(cancel) ? kStopAbort : 0; }, [&] { s.Shutdown(); });
  return r.end == StepEnd::Done && r.value == 0;
}

bool SocketSession::ConnectionAlive() const {
  uint32_t status = 0;
  return plat::ConnMgrConnectionStatus(connection_, &status) == plat::CONNMGR_OK &&
         status == plat::CONNMGR_STATUS_CONNECTED;
}

void SocketSession::ReportDropped() {
  static constexpr char kLine[] = "*** diconnect RAS Connection ***\r\n";
  if (log_) log_->write(kLine, sizeof kLine - 1);
  if (protocol_ == SessionProtocol::Pop) {
    plat::OutputDebugStringA(kLine);
    plat::OutputDebugStringA(" - ras disconnect\r\n");
  }
}

WaitEnd SocketSession::Receive(ReplySink& sink, const ReceiveChecks& checks) {
  plat::Socket& s = impl_->socket;
  const bool pop = protocol_ == SessionProtocol::Pop;
  const bool closeIsNormal = checks.closeIsNormal;
  // A reply whose parts keep coming within a few milliseconds (a near
  // server) is read on this thread, for one slice at most so the slice's
  // checks keep their pace: on a busy machine each hand-over to the worker
  // and back waits for the scheduler. Only callers that can tell a whole
  // reply ask for it.
  bool started = false;
  if (checks.complete && !IsSet(checks.abort)) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSliceMs);
    for (;;) {
      size_t room = 0;
      char* into = ReadSpace(sink, &room);
      long n = s.Receive(into, room, std::chrono::milliseconds(kDirectWaitMs));
      // Nothing yet, a close or a failure: the worker meets the same and says so.
      if (n <= 0) break;
      if (!sink.Append(into, static_cast<size_t>(n))) return WaitEnd::TooLong;
      if (checks.complete()) return WaitEnd::Done;
      started = true;
      if (IsSet(checks.abort) || std::chrono::steady_clock::now() >= until) break;
    }
  }
  auto worker = [&]() -> long {
    // The first read waits as long as the caller does; after that a reply is
    // complete once the line has been quiet for 100 ms of real time (a
    // property of the network, not of the device clock).
    std::optional<std::chrono::nanoseconds> wait;
    if (started) wait = std::chrono::milliseconds(kFollowUpWaitMs);
    for (;;) {
      size_t room = 0;
      char* into = ReadSpace(sink, &room);
      long n = s.Receive(into, room, wait);
      wait = std::chrono::milliseconds(kFollowUpWaitMs);
      if (n == plat::Socket::kTimedOut) return kReplyComplete;
      if (n < 0) {
        if (pop) plat::OutputDebugStringA("*** socket Error is Occuered\r\n");
        return kReplyFailed;
      }
      if (n == 0) {
        if (closeIsNormal) return kReplyComplete;
        plat::OutputDebugStringA("!! Socket is closed !!\r\n");
        return kReplyFailed;
      }
      if (!sink.Append(into, static_cast<size_t>(n))) return kReplyTooLong;
      if (checks.complete && checks.complete()) return kReplyComplete;
    }
  };
  auto check = [&]() -> int {
    if (IsSet(checks.abort)) return kStopAbort;
    if (!ConnectionAlive()) return kStopDropped;
    if (checks.quietStop && checks.quietStop()) return kStopQuiet;
    return 0;
  };
  StepResult r = RunStep(worker, check, [&] { s.Shutdown(); });
  switch (r.end) {
    case StepEnd::Done:
      if (r.value == kReplyComplete) return WaitEnd::Done;
      if (r.value == kReplyTooLong) return WaitEnd::TooLong;
      return IsSet(checks.abort) ? WaitEnd::Aborted : WaitEnd::Failed;
    case StepEnd::Stopped:
      if (r.reason == kStopDropped) {
        ReportDropped();
        return WaitEnd::Dropped;
      }
      if (r.reason == kStopQuiet) return WaitEnd::Quiet;
      plat::OutputDebugStringA(" - Thread timeout\r\n");
      return WaitEnd::Aborted;
    case StepEnd::TimedOut:
      plat::OutputDebugStringA(" - Thread timeout\r\n");
      return WaitEnd::TimedOut;
    case StepEnd::NoThread:
      break;
  }
  return WaitEnd::NoThread;
}

long SocketSession::SendCommand(std::string_view command, bool secret) {
  if (log_) {
    // A line with a password in it goes without its length, which would
    // tell the password's.
    if (secret || ProtocolLog::MaskSecrets(command) != command)
      log_->write_free("-[OUT(**)]");
    else
      log_->write_free("-[OUT(%02d)]", static_cast<int>(command.size()));
    if (secret)
      log_->write_secret(command.data(), static_cast<unsigned>(command.size()));
    else
      log_->write(command.data(), static_cast<unsigned>(command.size()));
  }
  return impl_->socket.Send(command.data(), command.size());
}

WaitEnd SocketSession::SendData(const char* data, size_t length, const std::atomic<bool>* abort) {
  plat::Socket& s = impl_->socket;
  size_t done = 0;
  while (done < length) {
    if (IsSet(abort)) return WaitEnd::Aborted;
    const size_t chunk = std::min(kSendChunk, length - done);
    StepResult r = RunStep([&] { return s.Send(data + done, chunk); },
                           [&] {
                             if (IsSet(abort)) return kStopAbort;
                             return ConnectionAlive() ? 0 : kStopDropped;
                           },
                           [&] { s.Shutdown(); });
    switch (r.end) {
      case StepEnd::Done:
        if (r.value <= 0) return IsSet(abort) ? WaitEnd::Aborted : WaitEnd::Failed;
        done += static_cast<size_t>(r.value);
        break;
      case StepEnd::Stopped:
        if (r.reason == kStopDropped) {
          ReportDropped();
          return WaitEnd::Dropped;
        }
        return WaitEnd::Aborted;
      case StepEnd::TimedOut:
        return WaitEnd::TimedOut;
      case StepEnd::NoThread:
        plat::OutputDebugStringA("**SmtpClient::sendExecThread() CreateThread Error\r\n");
        return WaitEnd::NoThread;
    }
  }
  return WaitEnd::Done;
}

void SocketSession::LogReply(std::string_view reply) {
  if (!log_) return;
  log_->write_free("-[IN (%02d)]", static_cast<int>(reply.size()));
  log_->write(reply.data(), static_cast<unsigned>(reply.size()));
}

uint32_t SocketSession::CodeOf(WaitEnd end) const {
  const Codes& c = impl_->codes;
  switch (end) {
    case WaitEnd::Done:
    case WaitEnd::Quiet:
      return 0;
    case WaitEnd::Failed:
      return c.receive;
    case WaitEnd::TooLong:
      return c.tooLong;
    case WaitEnd::Aborted:
    case WaitEnd::TimedOut:
      return c.timeout;
    case WaitEnd::Dropped:
      return CRVN_ERR_CONNECTION_LOST;
    case WaitEnd::NoThread:
      return c.thread;
  }
  return c.receive;
}

void SocketSession::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(impl_->lookupMutex);
    impl_->shut = true;
    if (impl_->lookup) impl_->lookup->Abandon();
  }
  impl_->socket.Shutdown();
}

void SocketSession::Close() { impl_->socket.Close(); }

bool SocketSession::IsOpen() const { return impl_->socket.IsOpen(); }

bool SocketSession::IsSecure() const { return impl_->socket.IsTls(); }

std::string SocketSession::LocalAddress() const { return impl_->socket.LocalAddress(); }

}  // namespace transfer
