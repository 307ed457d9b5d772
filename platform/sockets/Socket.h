// A TCP socket over IPv4 with optional TLS (OpenSSL), as the phone's socket
// layer offered it to the mail clients: open, optional switch to TLS (the
// handshake either inside the connect or deferred until asked, as STARTTLS
// needs), connect, send, receive with a wait limit, close.
//
// Every blocking call can be ended from another thread with Shutdown(), which
// is the only member that is thread-safe; everything else belongs to the
// owning thread, or to one worker at a time that the owner waits for before it
// touches the socket again. Closing stays with the owner: closing a descriptor
// that another thread still blocks on could let the number be reused under it.
//
// After each handshake the peer's chain is verified against the system's trust
// store (plus a test CA, SocketTestHooks.h) and the host name with OpenSSL's
// host check; "issuer unknown" is the only chain fault left to the caller's
// certificate hook, every other one refuses the connection.
//
// The first Open() sets SIGPIPE to be ignored in the process: a send on a
// connection the peer closed fails with -1 instead of ending the program.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plat {

enum class TlsMode {
  None,       // plain TCP
  Immediate,  // the handshake is part of Connect
  Deferred,   // plain until Handshake() is called (STARTTLS)
};

// What the certificate hook sees after a handshake that passed every check
// but (possibly) the issuer.
struct PeerCertificate {
  const char* host;      // the name the connection was made for, zero-terminated
  const uint8_t* der;    // the server's own certificate
  size_t derLength;
  bool issuerUnknown;    // the chain does not end at a trusted root
};
// Returns 0 to accept; any other value refuses the connection.
using CertificateHook = std::function<int(const PeerCertificate&)>;

class Socket {
 public:
  // Receive() found nothing within its wait.
  static constexpr long kTimedOut = -2;

  Socket();
  ~Socket();  // closes
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // Makes a new TCP socket (closing any earlier one). False on failure.
  bool Open();
  // Switches the open, unconnected socket to TLS for `host` (SNI and host
  // check). Without a hook only certificates of a trusted issuer pass.
  bool SetTls(TlsMode mode, const std::string& host, CertificateHook hook);
  // Connects to an IPv4 address and port (both in network byte order) and, in
  // Immediate mode, completes the handshake. 0, or -1 on any failure
  // (refused, unreachable, shut down, handshake or certificate refused).
  int Connect(uint32_t address, uint16_t port);
  // Deferred mode: performs the handshake now; `host` replaces the name given
  // to SetTls. 0 or -1.
  int Handshake(const std::string& host);
  // Sends every byte; the count, or -1 on failure. After a handshake that
  // failed (a certificate refused included) nothing is written: the peer
  // speaks TLS by then, and plain text would reach it as garbage.
  long Send(const char* bytes, size_t length);
  // Waits for data up to `wait` (nullopt: without limit) and reads what is
  // there, at most `capacity` bytes: the count, 0 when the peer closed the
  // connection, kTimedOut, or -1 on failure or after Shutdown().
  long Receive(char* buffer, size_t capacity, std::optional<std::chrono::nanoseconds> wait);

  // Thread-safe. Ends the blocking call in progress and makes every later
  // one fail, until the next Open(). The descriptor stays open.
  void Shutdown();
  // Owner only. Releases the descriptor and the TLS state.
  void Close();
  bool IsOpen() const;
  bool IsTls() const;
  // The connected socket's own address: dotted IPv4, or "IPv6:" and the
  // address (the forms of an SMTP address literal); empty when unknown.
  std::string LocalAddress() const;
  // Why the last call failed, for debug lines ("connect: Connection refused").
  std::string LastFailure() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A dotted IPv4 address as it stands, else the first IPv4 address the host
// name resolves to. False when the host is unknown.
bool ResolveIPv4(const std::string& host, uint32_t* addressNetworkOrder);

// ResolveIPv4 on a thread of its own, which a waiting caller can give up:
// a name server that answers late must not hold a cancel. An abandoned
// lookup runs on to its end by itself and its answer is dropped; it shares
// nothing with the caller. Abandon() is thread-safe; the rest is the
// owner's.
class HostLookup {
 public:
  explicit HostLookup(const std::string& host);
  ~HostLookup();  // abandons
  HostLookup(const HostLookup&) = delete;
  HostLookup& operator=(const HostLookup&) = delete;

  // Blocks until the answer or Abandon(): true with the address, false when
  // the host is unknown or the lookup was abandoned.
  bool Wait(uint32_t* addressNetworkOrder);
  void Abandon();

  struct State;  // defined in the .cc

 private:
  std::shared_ptr<State> state_;
};

// How many handshakes of this process ended at the server's certificate (a
// chain fault, or the hook's refusal). Thread-safe. Two readings tell a
// caller whether a failed connection was refused for its certificate.
uint32_t CertificateRefusals();

// Why the latest of those refusals came, so the person is sent to the right
// setting. Thread-safe.
enum class CertificateRefusal {
  kNone,           // no refusal yet
  kIssuerUnknown,  // the chain ends at an issuer nobody trusts (and nobody accepted)
  kNameMismatch,   // issued for another server name
  kOutOfDate,      // expired, or not valid yet
  kOther,          // any other fault of the certificate or its chain
};
CertificateRefusal LastCertificateRefusal();

}  // namespace plat
