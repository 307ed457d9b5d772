// Sockets against the real test servers (POP3, SMTP) and, for a connect that
// never completes, a listener whose queue is full.
#include "platform/sockets/Socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/sockets/SocketTestHooks.h"
#include "tests/servers/TestServers.h"

namespace plat {
namespace {

using corvane::test::ServerKind;
using corvane::test::ServerOptions;
using corvane::test::TestServers;
using namespace std::chrono_literals;

// Runs Socket through whole dialogues, certificate outcomes, shutdowns and timed waits, and checks
// name resolution. ServerSocketTest starts a mail server with a chosen certificate and trusts its
// CA before a socket calls SetTls, since the CA file is read there. The SocketTest cases need no
// server: they use a bare loopback listener, or none. Threads that call Shutdown or answer late
// are joined before the objects they use go away.
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// Reads until the text ends with CR LF (bounded by the wait per read).
std::string ReadLine(Socket& s) {
  std::string got;
  char buf[4096];
  // The size is tested first so that size() - 2 cannot wrap on an empty string. The text may hold
  // more than one line if the server sent several at once.
  while (got.size() < 2 || got.compare(got.size() - 2, 2, "\r\n") != 0) {
    long n = s.Receive(buf, sizeof buf, 5s);
    // A time-out, a close and a failure all end the loop with what has come so far, and the
    // caller's check of the text then fails.
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// Reads an SMTP reply through its last line ("250 ...").
std::string ReadSmtpReply(Socket& s) {
  std::string got;
  char buf[4096];
  for (;;) {
    long n = s.Receive(buf, sizeof buf, 5s);
    if (n <= 0) return got;
    got.append(buf, static_cast<size_t>(n));
    // Searches from before the closing CR LF to find where the last line begins. "250-SIZE\r\n250
    // HELP\r\n" has 20 characters: the search from 17 finds 8, so the line starts at 10, and the
    // space at 13 ends the reply. With "250-SIZE\r\n" alone the start is 0 and the '-' at 3 means
    // more lines follow.
    size_t start = got.rfind("\r\n", got.size() - 3);
    start = start == std::string::npos ? 0 : start + 2;
    if (got.size() >= 2 && got.compare(got.size() - 2, 2, "\r\n") == 0 && got.size() - start > 3 &&
        got[start + 3] == ' ')
      return got;
  }
}

class ServerSocketTest : public ::testing::Test {
 protected:
  void SetUp() override { CORVANE_REQUIRE_TEST_SERVERS(); }
  // The CA path is global to the process, so it is dropped before the next test.
  void TearDown() override { test::SetExtraTrustedCaFile(""); }
  void StartWith(ServerKind kind, const std::string& cert) {
    ServerOptions o;
    o.cert = cert;
    ASSERT_TRUE(servers_.Start({kind}, o));
    test::SetExtraTrustedCaFile(servers_.CaFile());
  }
  // A socket connected to Dovecot's POP3 port, plain or with TLS at once.
  void ConnectPop(Socket& s, bool tls) {
    // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    ASSERT_TRUE(s.Open());
    if (tls) {
      ASSERT_TRUE(s.SetTls(TlsMode::Immediate, "localhost", nullptr));
    }
    ASSERT_EQ(0, s.Connect(kLoopback, htons(tls ? 995 : 110)));
  }
  TestServers servers_;
};

TEST_F(ServerSocketTest, PlainAndImplicitTlsDialogueWithDovecot) {
  StartWith(ServerKind::Pop3, "valid");
  for (auto [port, tls] : {std::pair{110, false}, std::pair{995, true}}) {
    Socket s;
    ASSERT_TRUE(s.Open());
    if (tls) {
      ASSERT_TRUE(s.SetTls(TlsMode::Immediate, "localhost", nullptr));
    }
    ASSERT_EQ(0, s.Connect(kLoopback, htons(static_cast<uint16_t>(port)))) << s.LastFailure();
    EXPECT_EQ(tls, s.IsTls());
    // rfind with position 0 can match only at the start, so a result of 0 means that the line
    // begins with +OK.
    EXPECT_EQ(0u, ReadLine(s).rfind("+OK", 0));
    ASSERT_EQ(6, s.Send("QUIT\r\n", 6));
    EXPECT_EQ(0u, ReadLine(s).rfind("+OK", 0));
    char buf[16];
    // 0 is the orderly end; a time-out would give -2 and a failure -1.
    EXPECT_EQ(0, s.Receive(buf, sizeof buf, 5s)) << "the server closes after QUIT";
  }
}

// Each certificate the server may present, with and without a hook that
// accepts everything; the hook must only ever be asked about the issuer.
struct CertCase {
  const char* cert;
  bool withHook;
  bool connects;
  // 0 also covers the rows where a hook is set but the handshake is refused before it is asked.
  int hookCalls;
  // Compared only when the hook was called.
  bool issuerUnknown;
};

// GoogleTest finds this overload by argument type and uses it to show the parameter in messages.
void PrintTo(const CertCase& c, std::ostream* os) { *os << c.cert << (c.withHook ? " with hook" : ""); }

class CertificateTest : public ServerSocketTest, public ::testing::WithParamInterface<CertCase> {};

TEST_P(CertificateTest, ImmediateTlsOutcome) {
  const CertCase& c = GetParam();
  StartWith(ServerKind::Smtp, c.cert);
  int calls = 0;
  bool sawUnknown = false;
  std::string sawHost;
  size_t derLength = 0;
  // Left empty without a hook, so DoHandshake falls back to its own verdict: 0 for a known issuer,
  // 10 for an unknown one.
  CertificateHook hook;
  if (c.withHook)
    hook = [&](const PeerCertificate& p) {
      ++calls;
      sawUnknown = p.issuerUnknown;
      sawHost = p.host;
      derLength = p.derLength;
      return 0;
    };
  Socket s;
  ASSERT_TRUE(s.Open());
  ASSERT_TRUE(s.SetTls(TlsMode::Immediate, "localhost", hook));
  // The count runs on for the whole process, so the test compares the difference and not the
  // value.
  const uint32_t refusals = CertificateRefusals();
  int r = s.Connect(kLoopback, htons(465));
  EXPECT_EQ(c.connects ? 0 : -1, r) << s.LastFailure();
  EXPECT_EQ(CertificateRefusals() - refusals, c.connects ? 0u : 1u) << "every refusal is counted";
  EXPECT_EQ(c.hookCalls, calls);
  if (calls) {
    EXPECT_EQ(c.issuerUnknown, sawUnknown);
    EXPECT_EQ("localhost", sawHost);
    EXPECT_GT(derLength, 100u);
  }
  if (r == 0) {
    EXPECT_EQ(0u, ReadSmtpReply(s).rfind("220", 0));
  }
}

// The wrongname and expired rows have a hook that would accept, yet expect 0 calls: those faults
// land in otherError, which ends the handshake first. The two selfsigned rows differ only in the
// hook, and so in the outcome.
INSTANTIATE_TEST_SUITE_P(Certificates, CertificateTest,
                         ::testing::Values(CertCase{"valid", false, true, 0, false},
                                           CertCase{"valid", true, true, 1, false},
                                           CertCase{"wrongname", true, false, 0, false},
                                           CertCase{"expired", true, false, 0, false},
                                           CertCase{"selfsigned", false, false, 0, false},
                                           CertCase{"selfsigned", true, true, 1, true}),
                         [](const auto& info) {
                           // Test names must be unique and free of spaces, for example
                           // "selfsigned_nohook".
                           return std::string(info.param.cert) + (info.param.withHook ? "_hook" : "_nohook");
                         });

TEST_F(ServerSocketTest, HookRefusalFailsTheConnect) {
  StartWith(ServerKind::Smtp, "selfsigned");
  Socket s;
  ASSERT_TRUE(s.Open());
  // The same certificate connects in the table above when the hook returns 0; here any nonzero
  // value refuses it.
  ASSERT_TRUE(s.SetTls(TlsMode::Immediate, "localhost", [](const PeerCertificate&) { return 10; }));
  EXPECT_EQ(-1, s.Connect(kLoopback, htons(465)));
}

TEST_F(ServerSocketTest, DeferredHandshakeAfterStartTls) {
  StartWith(ServerKind::Smtp, "valid");
  Socket s;
  ASSERT_TRUE(s.Open());
  // The certificate does not have to fit this name: Handshake replaces it before the check, so the
  // test passes only if the later name is used.
  ASSERT_TRUE(s.SetTls(TlsMode::Deferred, "ignored-until-handshake", nullptr));
  ASSERT_EQ(0, s.Connect(kLoopback, htons(587))) << s.LastFailure();
  EXPECT_FALSE(s.IsTls());
  EXPECT_EQ(0u, ReadSmtpReply(s).rfind("220", 0));
  const std::string ehlo = "EHLO Quillo_1\r\n";
  ASSERT_GT(s.Send(ehlo.data(), ehlo.size()), 0);
  EXPECT_NE(std::string::npos, ReadSmtpReply(s).find("STARTTLS"));
  ASSERT_GT(s.Send("STARTTLS\r\n", 10), 0);
  EXPECT_EQ(0u, ReadSmtpReply(s).rfind("220", 0));
  ASSERT_EQ(0, s.Handshake("localhost")) << s.LastFailure();
  EXPECT_TRUE(s.IsTls());
  // SMTP starts over after STARTTLS, so EHLO is sent again, now through SSL_write.
  ASSERT_GT(s.Send(ehlo.data(), ehlo.size()), 0);
  std::string reply = ReadSmtpReply(s);
  EXPECT_EQ(0u, reply.rfind("250", 0));
  EXPECT_EQ(std::string::npos, reply.find("STARTTLS")) << "not offered twice";
}

TEST_F(ServerSocketTest, DeferredHandshakeChecksTheGivenName) {
  StartWith(ServerKind::Smtp, "valid");
  Socket s;
  ASSERT_TRUE(s.Open());
  ASSERT_TRUE(s.SetTls(TlsMode::Deferred, "localhost", nullptr));
  ASSERT_EQ(0, s.Connect(kLoopback, htons(25)));
  ReadSmtpReply(s);
  ASSERT_GT(s.Send("STARTTLS\r\n", 10), 0);
  ReadSmtpReply(s);
  // The reverse of the test above: the name given to SetTls would fit, the one given to Handshake
  // does not, and the latter decides.
  EXPECT_EQ(-1, s.Handshake("mail.example.org"));
}

TEST_F(ServerSocketTest, ShutdownFromAnotherThreadEndsAReceive) {
  StartWith(ServerKind::Pop3, "valid");
  // The two rounds cover both ways of waking: the plain read blocks in recv and is ended by
  // shutdown(), the TLS read waits in poll and is ended by the eventfd.
  for (bool tls : {false, true}) {
    Socket s;
    ASSERT_NO_FATAL_FAILURE(ConnectPop(s, tls));
    // Takes the greeting off the socket, so the Receive below has nothing to return and must wait.
    ReadLine(s);
    auto start = std::chrono::steady_clock::now();
    std::thread canceller([&] {
      std::this_thread::sleep_for(100ms);
      s.Shutdown();
    });
    char buf[64];
    // Without a limit on the wait, only the other thread's Shutdown can end this call while the
    // server stays silent.
    EXPECT_EQ(-1, s.Receive(buf, sizeof buf, std::nullopt));
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(-1, s.Send("QUIT\r\n", 6)) << "stays shut down";
  }
}

TEST_F(ServerSocketTest, ShutDownSocketFailsWithDataQueued) {
  StartWith(ServerKind::Pop3, "valid");
  for (bool tls : {false, true}) {
    Socket s;
    ASSERT_NO_FATAL_FAILURE(ConnectPop(s, tls));
    // The greeting is queued, unread.
    std::this_thread::sleep_for(300ms);
    s.Shutdown();
    char buf[64];
    // Receive tests shut before it reads, so the greeting is not handed out; without that test its
    // length would come back instead of -1.
    EXPECT_EQ(-1, s.Receive(buf, sizeof buf, 1s)) << (tls ? "TLS" : "plain");
  }
}

TEST_F(ServerSocketTest, ReceiveWaitEndsWithTimedOut) {
  StartWith(ServerKind::Pop3, "valid");
  Socket s;
  ASSERT_TRUE(s.Open());
  ASSERT_EQ(0, s.Connect(kLoopback, htons(110)));
  ReadLine(s);
  char buf[64];
  // A plain socket waits through SO_RCVTIMEO, here with tv_sec 0 and tv_usec 100000.
  EXPECT_EQ(Socket::kTimedOut, s.Receive(buf, sizeof buf, 100ms));
}

// A listening socket on a free loopback port, its address in `a`; -1 on failure.
int LoopbackListener(int backlog, sockaddr_in* a) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  a->sin_family = AF_INET;
  a->sin_addr.s_addr = kLoopback;
  socklen_t len = sizeof *a;
  // The caller passes a zeroed address, so bind gets port 0 and the kernel picks a free one.
  // getsockname writes it back in network byte order, ready for Connect.
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(a), sizeof *a) != 0 || listen(listener, backlog) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(a), &len) != 0) {
    if (listener >= 0) close(listener);
    return -1;
  }
  return listener;
}

// Fake peer that answers late: a short wait times out and the next, without
// a limit, still gets the answer (each wait is the socket's own).
TEST(SocketTest, WaitsOfDifferentLengthsInARow) {
  sockaddr_in a{};
  const int listener = LoopbackListener(1, &a);
  ASSERT_GE(listener, 0);
  Socket s;
  ASSERT_TRUE(s.Open());
  // Succeeds before accept is called, because the kernel completes the connection from the listen
  // queue.
  ASSERT_EQ(0, s.Connect(kLoopback, a.sin_port));
  int peer = accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  std::thread late([&] {
    std::this_thread::sleep_for(400ms);
    ASSERT_EQ(3, send(peer, "+OK", 3, 0));
  });
  char buf[16];
  // Each of these waits differs from the one before, so the time-out on the socket must be set
  // anew. The first two take about 150 ms together, well before the answer at 400 ms; a limit left
  // over from them would break the third.
  EXPECT_EQ(Socket::kTimedOut, s.Receive(buf, sizeof buf, 50ms));
  EXPECT_EQ(Socket::kTimedOut, s.Receive(buf, sizeof buf, 100ms));
  EXPECT_EQ(3, s.Receive(buf, sizeof buf, std::nullopt));
  late.join();
  // Goes back from no limit to 50 ms; if the option were not set again, this read would hang.
  EXPECT_EQ(Socket::kTimedOut, s.Receive(buf, sizeof buf, 50ms));
  close(peer);
  EXPECT_EQ(0, s.Receive(buf, sizeof buf, 1s)) << "the peer closed";
  close(listener);
}

// Fake peer: a listener that never accepts and whose queue is full, so the
// next connect hangs in the handshake (no real server can be made to do that).
TEST(SocketTest, ShutdownEndsAConnectThatHangs) {
  sockaddr_in a{};
  const int listener = LoopbackListener(0, &a);
  ASSERT_GE(listener, 0);
  // They live until the end of the test, so the connections they got into the queue keep their
  // places.
  std::vector<Socket> fillers(4);
  for (auto& f : fillers) {
    f.Open();
    // On a thread of its own because a later filler may hang itself once the queue is full; the
    // Shutdown after 20 ms then ends it, and the join can return.
    std::thread t([&] { f.Connect(kLoopback, a.sin_port); });
    std::this_thread::sleep_for(20ms);
    f.Shutdown();
    t.join();
  }
  Socket s;
  ASSERT_TRUE(s.Open());
  auto start = std::chrono::steady_clock::now();
  std::thread canceller([&] {
    std::this_thread::sleep_for(300ms);
    s.Shutdown();
  });
  EXPECT_EQ(-1, s.Connect(kLoopback, a.sin_port));
  canceller.join();
  auto took = std::chrono::steady_clock::now() - start;
  // The shutdown comes after 300 ms. An end before 250 ms would mean that the connect was answered
  // or refused, and the test would prove nothing.
  EXPECT_GE(took, 250ms) << "the connect should have hung until the shutdown";
  EXPECT_LT(took, 2s);
  close(listener);
}

TEST(SocketTest, ResolvesDottedAddressesAndRefusesUnknownHosts) {
  uint32_t addr = 0;
  ASSERT_TRUE(ResolveIPv4("127.0.0.1", &addr));
  EXPECT_EQ(kLoopback, addr);
  // Goes through getaddrinfo, unlike the dotted form; the IPv4 hint keeps "::1" out of the
  // answers.
  ASSERT_TRUE(ResolveIPv4("localhost", &addr));
  EXPECT_EQ(kLoopback, addr);
  EXPECT_FALSE(ResolveIPv4("", &addr));
  // The top-level name "invalid" is reserved so that it does not exist in the DNS.
  EXPECT_FALSE(ResolveIPv4("no-such-host.invalid", &addr));
}

}  // namespace
}  // namespace plat
