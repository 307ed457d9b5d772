// The shared socket mechanism: real servers for connects, TLS, certificates
// and the protocol log; the scripted fake server for silence, drips, drops
// and a peer that stops reading.
#include "corvane/transfer/SocketSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "corvane/store/CertificateCheck.h"
#include "corvane/store/ProtocolLog.h"
#include "corvane/transfer/ConnectedTest_test.h"
#include "corvane/transfer/TransferErrorCodes.h"
#include "platform/connmgr/ConnMgrTestHooks.h"
#include "platform/debug/DebugCapture.h"
#include "platform/msgbox/MessageBoxTestHooks.h"
#include "platform/sockets/SocketTestHooks.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/time/TimeTestHooks.h"
#include "tests/servers/FakeServer.h"
#include "tests/servers/SlowNameServer.h"
#include "tests/servers/TestServers.h"

namespace transfer {
namespace {

using corvane::test::FakePeer;
using corvane::test::FakeServer;
using corvane::test::ServerKind;
using corvane::test::ServerOptions;
using corvane::test::TestServers;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
// Room for a loaded machine on top of the one slice a wait may take to notice.
constexpr auto kSlack = 500ms;

constexpr int kIdYes = 6;

// Shared fixture for the tests on both the real and the fake servers. `connection_` comes from
// ConnectedTest; sessions that go on to receive or send data are handed it.
class SessionTest : public ConnectedTest {
 protected:
  // Clears the recorded message boxes, so prompts raised in one test are not counted by the next
  // in the same process.
  void TearDown() override {
    ConnectedTest::TearDown();
    plat::test::ClearRecordedMessageBoxes();
  }
  // A session on the connection, connected to the fake server.
  void ConnectToFake(SocketSession& s, const FakeServer& fake) {
    // Receive and SendData poll the status of this handle while they wait. Connect does not, so
    // tests that only connect leave this call out.
    s.SetConnection(connection_);
    // An ASSERT needs a void function, and its failure returns from this helper only, not from the
    // test that called it.
    ASSERT_EQ(0u, s.OpenSocket());
    ASSERT_EQ(0u, s.Connect("127.0.0.1", fake.port(), nullptr));
  }
};

// ---- against the real servers ----

class RealServerSessionTest : public SessionTest {
 protected:
  void SetUp() override {
    CORVANE_REQUIRE_TEST_SERVERS();
    SessionTest::SetUp();
  }
  // Call once at the top of a test. The CA file is asked for after the servers have started, and
  // has to be set before the first SSL connect, which checks the certificate chain against it.
  void Start(std::initializer_list<ServerKind> kinds, const std::string& cert = "valid") {
    ServerOptions o;
    o.cert = cert;
    ASSERT_TRUE(servers_.Start(kinds, o));
    plat::test::SetExtraTrustedCaFile(servers_.CaFile());
  }
  // A new fixture object is made for each test, so a test gets its own servers and its own list of
  // received messages.
  TestServers servers_;
};

// Walks five port and SSL combinations through one sequence: open, switch to SSL if wanted,
// connect, greeting, QUIT. The deferred row adds the STARTTLS exchange in the middle.
TEST_F(RealServerSessionTest, PlainSslAndStartTlsConnects) {
  Start({ServerKind::Pop3, ServerKind::Smtp});
  struct Case {
    SessionProtocol protocol;
    uint32_t port;
    int ssl;  // 0 none, 1 immediate, 2 deferred
    const char* greeting;
  } cases[] = {{SessionProtocol::Pop, 110, 0, "+OK"},  {SessionProtocol::Pop, 995, 1, "+OK"},
               {SessionProtocol::Smtp, 25, 0, "220"},  {SessionProtocol::Smtp, 465, 1, "220"},
               {SessionProtocol::Smtp, 587, 2, "220"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    SocketSession s(c.protocol);
    s.SetConnection(connection_);
    ASSERT_EQ(0u, s.OpenSocket());
    if (c.ssl) {
      // Has to stand between OpenSocket and Connect: the mode is set on an open socket, and in
      // immediate mode Connect does the handshake. Only ssl 2 passes `deferred` as true.
      ASSERT_EQ(0u, s.SwitchToSsl("localhost", c.ssl == 2));
    }
    ASSERT_EQ(0u, s.Connect("localhost", c.port, nullptr));
    std::string reply;
    // The empty checks have no `complete` callback, so a worker reads the greeting and takes it as
    // whole after 100 ms of quiet.
    ASSERT_EQ(WaitEnd::Done, s.Receive(&reply, kMaxReplyBytes, {}));
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(0u, reply.rfind(c.greeting, 0)) << reply;
    // Immediate SSL is secure as soon as Connect returns. The deferred session still reads false
    // here and turns true only after StartTls below.
    EXPECT_EQ(c.ssl == 1, s.IsSecure());
    if (c.ssl == 2) {
      s.SendCommand("EHLO Quillo_1\r\n");
      // Receive appends to the string. Without the clear, the prefix checks would look at the
      // start of an older reply.
      reply.clear();
      ASSERT_EQ(WaitEnd::Done, s.Receive(&reply, kMaxReplyBytes, {}));
      s.SendCommand("STARTTLS\r\n");
      reply.clear();
      ASSERT_EQ(WaitEnd::Done, s.Receive(&reply, kMaxReplyBytes, {}));
      EXPECT_EQ(0u, reply.rfind("220", 0)) << reply;
      // The handshake may start only once the server has answered 220. Before that the server
      // still reads plain command lines.
      ASSERT_TRUE(s.StartTls("localhost", nullptr));
      EXPECT_TRUE(s.IsSecure());
      // SMTP starts afresh after STARTTLS, so the client greets again. A 250 reply also shows that
      // commands and replies pass through the encrypted connection.
      s.SendCommand("EHLO Quillo_1\r\n");
      reply.clear();
      ASSERT_EQ(WaitEnd::Done, s.Receive(&reply, kMaxReplyBytes, {}));
      EXPECT_EQ(0u, reply.rfind("250", 0)) << reply;
    }
    s.SendCommand("QUIT\r\n");
    reply.clear();
    ReceiveChecks quitting;
    // The server may close right after its answer to QUIT, while the worker is still in its 100 ms
    // follow-up read. That read then returns 0, which would make the wait end as Failed without
    // this flag.
    quitting.closeIsNormal = true;
    EXPECT_EQ(WaitEnd::Done, s.Receive(&reply, kMaxReplyBytes, quitting));
  }
}

// The library's certificate check decides after every handshake; the user's
// prompt is asked only about an unknown issuer.
struct CertCase {
  const char* cert;
  bool userSaysYes;
  uint32_t code;  // of the connect
  // Total over both connects of a row, compared only in rows where userSaysYes is true.
  int prompts;
};
// GoogleTest finds this function by argument type and prints a readable case in failure messages
// instead of raw bytes.
void PrintTo(const CertCase& c, std::ostream* os) { *os << c.cert << (c.userSaysYes ? " answered yes" : ""); }

class SessionCertificateTest : public RealServerSessionTest, public ::testing::WithParamInterface<CertCase> {};

// Connects twice with the same certificate. For "selfsigned" answered Yes, the first connect
// raises the prompt and the second relies on the remembered answer, so both return 0 with one
// prompt in all.
TEST_P(SessionCertificateTest, ConnectOutcome) {
  const CertCase& c = GetParam();
  Start({ServerKind::Smtp}, c.cert);
  // Without a screen the message box is answered by the test: Yes when the
  // user is "there", else the default answer, which is not Yes.
  plat::test::ClearRecordedMessageBoxes();
  // Set before the first Connect, because the prompt comes up during the handshake inside it.
  if (c.userSaysYes) plat::test::SetRecordedMessageBoxAnswer(kIdYes);
  for (int round = 0; round < 2; ++round) {  // an accepted certificate is remembered
    SocketSession s(SessionProtocol::Smtp);
    s.SetConnection(connection_);
    ASSERT_EQ(0u, s.OpenSocket());
    ASSERT_EQ(0u, s.SwitchToSsl("localhost", false));
    EXPECT_EQ(c.code, s.Connect("localhost", 465, nullptr));
    // Connect closes the socket on failure, so the session is open exactly when the code is 0.
    EXPECT_EQ(c.code == 0, s.IsOpen());
  }
  if (c.userSaysYes) {
    EXPECT_EQ(c.prompts, static_cast<int>(plat::test::RecordedMessageBoxes().size()));
  }
}

// The "wrongname" and "expired" rows have a Yes waiting, yet expect a refusal and no prompt: a
// user's consent cannot override those findings. The two "selfsigned" rows differ only in the
// answer.
INSTANTIATE_TEST_SUITE_P(Certificates, SessionCertificateTest,
                         ::testing::Values(CertCase{"valid", true, 0, 0},
                                           CertCase{"wrongname", true, CRVN_ERR_SMTP_CONNECT, 0},
                                           CertCase{"expired", true, CRVN_ERR_SMTP_CONNECT, 0},
                                           CertCase{"selfsigned", true, 0, 1},
                                           CertCase{"selfsigned", false, CRVN_ERR_SMTP_CONNECT, 0}),
                         [](const auto& info) {
                           // Names must be unique within the suite. The suffix separates the two
                           // self-signed rows as selfsigned_yes and selfsigned_no_answer.
                           return std::string(info.param.cert) + (info.param.userSaysYes ? "_yes" : "_no_answer");
                         });

TEST_F(RealServerSessionTest, ProtocolLogNeverHoldsAPassword) {
  Start({ServerKind::Pop3, ServerKind::Smtp});
  MakeLogFile();
  ProtocolLog log;
  // Plays one session: greeting, then each line sent and its reply read, all of it logged. The
  // bool in each pair is SendCommand's `secret` argument. A failed ASSERT ends only this lambda.
  auto dialogue = [&](SessionProtocol protocol, uint32_t port, std::initializer_list<std::pair<std::string, bool>> lines) {
    SocketSession s(protocol);
    s.SetLog(&log);
    s.SetConnection(connection_);
    ASSERT_EQ(0u, s.OpenSocket());
    ASSERT_EQ(0u, s.Connect("127.0.0.1", port, nullptr));
    std::string reply;
    ASSERT_EQ(WaitEnd::Done, s.Receive(&reply, kMaxReplyBytes, {}));
    s.LogReply(reply);
    for (const auto& [line, secret] : lines) {
      ASSERT_GT(s.SendCommand(line, secret), 0);
      reply.clear();
      ASSERT_EQ(WaitEnd::Done, s.Receive(&reply, kMaxReplyBytes, {}));
      s.LogReply(reply);
    }
  };
  // POP3 login, the same login as POP-before-SMTP, and SMTP AUTH LOGIN
  // (dGVzdHVzZXI= / dGVzdHBhc3M= are the user and password in Base64).
  dialogue(SessionProtocol::Pop, 110, {{"USER testuser\r\n", false}, {"PASS testpass\r\n", false}});
  dialogue(SessionProtocol::Smtp, 110, {{"USER testuser\r\n", false}, {"PASS testpass\r\n", false}});
  // AUTH LOGIN sends the password as a bare Base64 line with no "PASS " in front to recognise it
  // by, so the caller has to mark it secret. The PASS lines above pass false and are masked by
  // their text.
  dialogue(SessionProtocol::Smtp, 25,
           {{"EHLO Quillo\r\n", false}, {"AUTH LOGIN\r\n", false}, {"dGVzdHVzZXI=\r\n", false},
            {"dGVzdHBhc3M=\r\n", true}});
  std::string text = LogText();
  // This and the next check show that the logins really went through and were logged. Otherwise
  // the searches for a missing password would prove nothing.
  EXPECT_NE(std::string::npos, text.find("+OK Logged in")) << text;
  EXPECT_NE(std::string::npos, text.find("235 ")) << "the SMTP login succeeded: " << text;
  // An unmasked line keeps its count: "USER " is 5 bytes, "testuser" 8 and the line end 2, which
  // makes 15.
  EXPECT_NE(std::string::npos, text.find("-[OUT(15)]USER testuser\r\n"));
  EXPECT_EQ(std::string::npos, text.find("testpass"));
  EXPECT_EQ(std::string::npos, text.find("dGVzdHBhc3M"));
  // Nor its length: a masked line has a mask of one width and no count.
  EXPECT_NE(std::string::npos, text.find("-[OUT(**)]PASS ********\r\n")) << text;
  EXPECT_NE(std::string::npos, text.find("-[OUT(**)]********\r\n")) << text;
  // Goes through the logged commands one by one, each cut at its line end. An entry with a star in
  // it has to begin with the masked count: "-[OUT(15)]PASS ********" would fail, since 15 less the
  // 7 bytes of "PASS " and line end gives away an 8-character password.
  for (size_t p = text.find("-[OUT("); p != std::string::npos; p = text.find("-[OUT(", p + 1)) {
    const std::string entry = text.substr(p, text.find("\r\n", p) - p);
    if (entry.find('*') != std::string::npos) {
      EXPECT_EQ(0u, entry.rfind("-[OUT(**)]", 0)) << entry;
    }
  }
}

// Sends a body of more than two full chunks, so SendData has to advance its offset across several
// worker steps, and compares what the server stored byte for byte.
TEST_F(RealServerSessionTest, MessageDataOfThreeChunksArrivesWhole) {
  Start({ServerKind::Smtp});
  SocketSession s(SessionProtocol::Smtp);
  s.SetConnection(connection_);
  ASSERT_EQ(0u, s.OpenSocket());
  ASSERT_EQ(0u, s.Connect("127.0.0.1", 25, nullptr));
  std::string body = "Subject: chunks\r\n\r\n";
  // Stops at the first size of at least 2 * 32768 + 1000 = 66536 bytes, so the third chunk is a
  // short one. The lines are numbered so that a lost, repeated or swapped chunk changes the text.
  for (int i = 0; body.size() < 2 * SocketSession::kSendChunk + 1000; ++i)
    body += "line " + std::to_string(i) + " of a message longer than two chunks\r\n";
  ASSERT_LT(body.size(), 3 * SocketSession::kSendChunk);
  std::string reply;
  ASSERT_EQ(WaitEnd::Done, s.Receive(&reply, kMaxReplyBytes, {}));
  for (const char* cmd : {"HELO Quillo\r\n", "MAIL FROM: <a@localhost>\r\n", "RCPT TO: <b@localhost>\r\n", "DATA\r\n"}) {
    s.SendCommand(cmd);
    reply.clear();
    ASSERT_EQ(WaitEnd::Done, s.Receive(&reply, kMaxReplyBytes, {}));
  }
  // The loop clears the reply before each read, so what is left here is the answer to DATA.
  EXPECT_EQ(0u, reply.rfind("354", 0)) << reply;
  EXPECT_EQ(WaitEnd::Done, s.SendData(body.data(), body.size(), nullptr));
  // The body already ends with a line end, and the terminator begins with another. The stored
  // message therefore has one extra line end, which the comparison below adds to `body`.
  s.SendCommand("\r\n.\r\n");
  reply.clear();
  ASSERT_EQ(WaitEnd::Done, s.Receive(&reply, kMaxReplyBytes, {}));
  EXPECT_EQ(0u, reply.rfind("250", 0)) << reply;
  ASSERT_TRUE(servers_.WaitSmtpMessages(1));
  EXPECT_EQ(body + "\r\n", servers_.SmtpMessages()[0]);
}

// Both sessions talk to the same POP3 server, since the protocol given to the session selects its
// error codes and not what is read.
TEST_F(RealServerSessionTest, ReplyPastItsCapIsAnError) {
  Start({ServerKind::Pop3});
  for (auto protocol : {SessionProtocol::Pop, SessionProtocol::Smtp}) {
    SocketSession s(protocol);
    s.SetConnection(connection_);
    ASSERT_EQ(0u, s.OpenSocket());
    ASSERT_EQ(0u, s.Connect("127.0.0.1", 110, nullptr));
    std::string reply;
    EXPECT_EQ(WaitEnd::TooLong, s.Receive(&reply, 10, {}));
    // StringSink refuses a chunk that would pass the cap before appending any of it, so the string
    // holds only chunks that fitted.
    EXPECT_LE(reply.size(), 10u);
    EXPECT_EQ(protocol == SessionProtocol::Pop ? CRVN_ERR_POP_UNEXPECTED : CRVN_ERR_SMTP_UNEXPECTED,
              s.CodeOf(WaitEnd::TooLong));
  }
}

// ---- faults through the scripted fake server ----

TEST_F(SessionTest, SilentPeerTimesOutAfterSixHundredSlices) {
  FakeServer fake([](FakePeer& p) { p.HoldSilently(); });
  for (auto [protocol, code] : {std::pair{SessionProtocol::Pop, CRVN_ERR_POP_TIMEOUT},
                                std::pair{SessionProtocol::Smtp, CRVN_ERR_SMTP_TIMEOUT}}) {
    // A new capture in each round, so the trace line found below belongs to this session.
    plat::DebugCapture debug;
    SocketSession s(protocol);
    ConnectToFake(s, fake);  // on the real clock: a connect must not time out
    plat::test::SetClockSpeed(2000);  // 600 slices in 0.3 s
    auto start = Clock::now();
    uint32_t ticks = plat::GetTickCount();
    std::string reply;
    WaitEnd end = s.Receive(&reply, kMaxReplyBytes, {});
    plat::test::SetClockSpeed(1);
    EXPECT_EQ(WaitEnd::TimedOut, end);
    EXPECT_EQ(code, s.CodeOf(end));
    // 600 slices of 1000 ms are 600000 ticks. The unsigned subtraction stays right even if the
    // tick count wraps during the wait.
    EXPECT_GE(plat::GetTickCount() - ticks, 600u * 1000u) << "600 slices of the device clock";
    EXPECT_LT(Clock::now() - start, 5s);
    auto lines = debug.Entries();
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), " - Thread timeout\r\n"));
  }
}

TEST_F(SessionTest, ReplyInPiecesIsOneReplyUnlessTheGapIsLong) {
  FakeServer fake([](FakePeer& p) {
    p.Send("+OK first ");
    // Short, so a loaded machine's scheduling delay stays under the gap rule.
    p.Pause(2ms);
    p.Send("half\r\n");
    // Holds the second reply back until the test has taken the first; otherwise the two could run
    // together into one read.
    p.ReadUntil("NEXT\r\n");
    p.Send("+OK one ");
    p.Pause(400ms);
    p.Send("two\r\n");
    // Keeps the connection open. A close here would end the last read as Failed instead of by
    // quiet.
    p.HoldSilently();
  });
  SocketSession s(SessionProtocol::Pop);
  ConnectToFake(s, fake);
  std::string reply;
  ASSERT_EQ(WaitEnd::Done, s.Receive(&reply, kMaxReplyBytes, {}));
  EXPECT_EQ("+OK first half\r\n", reply);
  s.SendCommand("NEXT\r\n");
  reply.clear();
  ASSERT_EQ(WaitEnd::Done, s.Receive(&reply, kMaxReplyBytes, {}));
  EXPECT_EQ("+OK one ", reply) << "a gap over 100 ms ends the read";
  // Not cleared on purpose. The first wait of a Receive has no 100 ms limit, so it sits out the
  // rest of the 400 ms pause and then appends "two".
  ASSERT_EQ(WaitEnd::Done, s.Receive(&reply, kMaxReplyBytes, {}));
  EXPECT_EQ("+OK one two\r\n", reply) << "the next read appends";
}

TEST_F(SessionTest, PeerClosingMidReplyFailsUnlessQuitting) {
  FakeServer fake([](FakePeer& p) { p.SendAndClose("+OK half a rep"); });
  for (bool quitting : {false, true}) {
    plat::DebugCapture debug;
    SocketSession s(SessionProtocol::Pop);
    ConnectToFake(s, fake);
    std::string reply;
    ReceiveChecks checks;
    // The peer's close makes the follow-up read return 0. With the flag set, the half reply counts
    // as Done, so the caller has to judge the text itself.
    checks.closeIsNormal = quitting;
    WaitEnd end = s.Receive(&reply, kMaxReplyBytes, checks);
    EXPECT_EQ(quitting ? WaitEnd::Done : WaitEnd::Failed, end);
    if (!quitting) {
      EXPECT_EQ(CRVN_ERR_POP_RECEIVE, s.CodeOf(end));
      auto lines = debug.Entries();
      EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "!! Socket is closed !!\r\n"));
    }
  }
}

// Covers both ways ConnectionAlive turns false: a status other than connected, and a status query
// that fails.
TEST_F(SessionTest, DroppedConnectionEndsTheWaitWithinASlice) {
  FakeServer fake([](FakePeer& p) { p.HoldSilently(); });
  MakeLogFile();
  ProtocolLog log;
  plat::test::SetClockSpeed(10);  // slice = 100 ms
  struct Case {
    const char* name;
    std::function<void()> drop;
  } cases[] = {{"status flips", [] { plat::test::SetConnectionStatus(plat::CONNMGR_STATUS_DISCONNECTED); }},
               {"status unreadable", [] { plat::test::FailStatusQueries(true); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes the fault of the previous case before connecting; otherwise the second session would
    // end as Dropped at its first check.
    plat::test::SetConnectionStatus(plat::CONNMGR_STATUS_CONNECTED);
    plat::test::FailStatusQueries(false);
    SocketSession s(SessionProtocol::Smtp);
    s.SetLog(&log);
    ConnectToFake(s, fake);
    // The fault comes after 250 ms, between the checks at about 200 and 300 ms, so the wait should
    // end near 300 ms.
    std::thread dropper([&] {
      std::this_thread::sleep_for(250ms);
      c.drop();
    });
    auto start = Clock::now();
    std::string reply;
    WaitEnd end = s.Receive(&reply, kMaxReplyBytes, {});
    auto took = Clock::now() - start;
    dropper.join();
    EXPECT_EQ(WaitEnd::Dropped, end);
    EXPECT_EQ(CRVN_ERR_CONNECTION_LOST, s.CodeOf(end));
    EXPECT_LT(took, 250ms + 100ms + kSlack);
  }
  // Looked for once after both cases. The log gets this line for either protocol, whereas the
  // debug output gets it for POP only.
  EXPECT_NE(std::string::npos, LogText().find("*** diconnect RAS Connection ***\r\n"));
}

TEST_F(SessionTest, CancelEndsConnectReceiveAndSendWithinASlice) {
  plat::test::SetClockSpeed(10);  // slice = 100 ms
  const auto slice = 100ms;
  // Connect: a listener whose queue is full never completes the handshake.
  {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The port stays 0, so the system picks a free one, and getsockname reads it back for the
    // connects below.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 0);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    std::vector<std::unique_ptr<SocketSession>> fillers;
    // Set from the start, so a filler that cannot connect gives up at its first check instead of
    // waiting out 600 slices. Fillers that did connect stay open in the vector and keep their
    // places in the queue.
    std::atomic<bool> stop{true};
    for (int i = 0; i < 3; ++i) {
      fillers.push_back(std::make_unique<SocketSession>(SessionProtocol::Pop));
      fillers.back()->OpenSocket();
      fillers.back()->Connect("127.0.0.1", ntohs(a.sin_port), &stop);
    }
    for (auto [protocol, code] : {std::pair{SessionProtocol::Pop, CRVN_ERR_POP_CANCELLED},
                                  std::pair{SessionProtocol::Smtp, CRVN_ERR_SMTP_ABORTED}}) {
      SocketSession s(protocol);
      ASSERT_EQ(0u, s.OpenSocket());
      std::atomic<bool> cancel{false};
      std::thread canceller([&] {
        std::this_thread::sleep_for(250ms);
        cancel = true;
      });
      auto start = Clock::now();
      EXPECT_EQ(code, s.Connect("127.0.0.1", ntohs(a.sin_port), &cancel));
      auto took = Clock::now() - start;
      canceller.join();
      // The lower bound shows that the connect really hung until the cancel. A refused connect
      // would have returned at once.
      EXPECT_GE(took, 250ms);
      EXPECT_LT(took, 250ms + slice + kSlack);
      EXPECT_FALSE(s.IsOpen()) << "closed after a failed connect";
    }
    close(listener);
  }
  // Receive from a silent peer, and send to a peer that stops reading.
  FakeServer fake([](FakePeer& p) { p.HoldSilently(); }, 4096);
  for (bool sending : {false, true}) {
    SCOPED_TRACE(sending ? "send" : "receive");
    SocketSession s(SessionProtocol::Smtp);
    ConnectToFake(s, fake);
    std::atomic<bool> abort{false};
    std::thread canceller([&] {
      std::this_thread::sleep_for(250ms);
      abort = true;
    });
    // 64 MiB, or 2048 chunks, is far more than the socket buffers take in, so a send blocks once
    // the peer stops reading.
    std::string big(sending ? 64 << 20 : 0, 'x');
    auto start = Clock::now();
    WaitEnd end;
    if (sending) {
      end = s.SendData(big.data(), big.size(), &abort);
    } else {
      std::string reply;
      ReceiveChecks checks;
      checks.abort = &abort;
      end = s.Receive(&reply, kMaxReplyBytes, checks);
    }
    auto took = Clock::now() - start;
    canceller.join();
    EXPECT_EQ(WaitEnd::Aborted, end);
    EXPECT_LT(took, 250ms + slice + kSlack);
  }
}

TEST_F(SessionTest, CancelFromAnotherThreadShutsTheSocketAtOnce) {
  FakeServer fake([](FakePeer& p) { p.HoldSilently(); });
  SocketSession s(SessionProtocol::Smtp);
  ConnectToFake(s, fake);
  std::atomic<bool> abort{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(100ms);
    // The flag has to be set before the shutdown. The shutdown makes the worker's read end early,
    // and Receive then looks at the flag to tell Aborted from Failed.
    abort = true;
    s.Shutdown();  // what a client's cancel does besides setting its flag
  });
  auto start = Clock::now();
  std::string reply;
  ReceiveChecks checks;
  checks.abort = &abort;
  EXPECT_EQ(WaitEnd::Aborted, s.Receive(&reply, kMaxReplyBytes, checks));
  canceller.join();
  EXPECT_LT(Clock::now() - start, 600ms) << "well within the one-second slice";
  EXPECT_TRUE(s.IsOpen()) << "only the owner closes";
  s.Close();
}

// A name server that answers late: a cancel gives up the lookup within a
// slice, at once when it shuts the session down as the clients' cancels
// do; an answer that comes after some slices is still taken.
TEST_F(SessionTest, LateNameServerHoldsNoCancel) {
  CORVANE_REQUIRE_TEST_SERVERS();
  plat::test::SetClockSpeed(1);  // slices of a real second
  {
    corvane::test::SlowNameServer dns(30s);
    ASSERT_TRUE(dns.listening());
    for (auto [protocol, code] : {std::pair{SessionProtocol::Pop, CRVN_ERR_POP_CANCELLED},
                                  std::pair{SessionProtocol::Smtp, CRVN_ERR_SMTP_ABORTED}}) {
      for (bool shut : {false, true}) {
        SCOPED_TRACE(shut ? "flag and shutdown" : "flag");
        SocketSession s(protocol);
        ASSERT_EQ(0u, s.OpenSocket());
        std::atomic<bool> cancel{false};
        Clock::time_point cancelled;
        // Counted before Connect starts, so the canceller waits for the query of this very lookup
        // and cancels while it is pending.
        const int seen = dns.queries();
        std::thread canceller([&] {
          dns.WaitForQueryAfter(seen);
          cancelled = Clock::now();
          // Flag first: an abandoned lookup looks like an unknown host, and Connect reports the
          // cancel code only if it finds the flag set.
          cancel = true;
          if (shut) s.Shutdown();
        });
        EXPECT_EQ(code, s.Connect("mail.late.example.jp", 110, &cancel));
        // `cancelled` can be read before the join, because it is written before the flag is set
        // and Connect reads the flag before returning the cancel code.
        const auto took = Clock::now() - cancelled;
        canceller.join();
        EXPECT_LT(took, shut ? kSlack : 1s + kSlack);
        EXPECT_FALSE(s.IsOpen());
      }
    }
  }
  // 1.5 s is past the first one-second slice, so the lookup has to outlast at least one check. The
  // greeting then shows that the late address was used.
  corvane::test::SlowNameServer dns(1500ms);
  FakeServer fake([](FakePeer& p) { p.Send("+OK\r\n"); });
  SocketSession s(SessionProtocol::Pop);
  s.SetConnection(connection_);
  ASSERT_EQ(0u, s.OpenSocket());
  // A null cancel flag counts as not set, so this connect cannot be cancelled through a flag.
  EXPECT_EQ(0u, s.Connect("mail.late.example.jp", fake.port(), nullptr));
  std::string reply;
  EXPECT_EQ(WaitEnd::Done, s.Receive(&reply, kMaxReplyBytes, {}));
  EXPECT_EQ(reply, "+OK\r\n");
}

TEST_F(SessionTest, QuietStopAndUnknownHost) {
  FakeServer fake([](FakePeer& p) { p.HoldSilently(); });
  plat::test::SetClockSpeed(20);
  SocketSession s(SessionProtocol::Pop);
  ConnectToFake(s, fake);
  std::string reply;
  ReceiveChecks checks;
  // True at the first check, so the wait ends after one slice, 50 ms at this clock speed. Abort
  // and the connection status are asked before it and would win.
  checks.quietStop = [] { return true; };
  WaitEnd end = s.Receive(&reply, kMaxReplyBytes, checks);
  EXPECT_EQ(WaitEnd::Quiet, end);
  EXPECT_EQ(0u, s.CodeOf(end));

  // Two failures with one kind of code: here the lookup finds no address and the socket never
  // tries to connect, while `refused` below has an address and fails in the connect step.
  SocketSession unknown(SessionProtocol::Smtp);
  ASSERT_EQ(0u, unknown.OpenSocket());
  EXPECT_EQ(CRVN_ERR_SMTP_CONNECT, unknown.Connect("no-such-host.invalid", 25, nullptr));
  EXPECT_FALSE(unknown.IsOpen());
  SocketSession refused(SessionProtocol::Pop);
  ASSERT_EQ(0u, refused.OpenSocket());
  EXPECT_EQ(CRVN_ERR_POP_CONNECT, refused.Connect("127.0.0.1", 1, nullptr));
}

}  // namespace
}  // namespace transfer
