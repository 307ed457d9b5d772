// What the POP3 and SMTP clients put on the wire, captured on the loopback,
// for every account setting a person can choose: the SSL tick on and off,
// the ports, USER/PASS and APOP, SMTP AUTH (best offered, CRAM-MD5, LOGIN)
// and POP-before-SMTP. With the tick no credential and no mail crosses in
// the clear; without it only where the port has always meant plain text,
// and never a POP3 or SMTP login to a server that offers STLS or STARTTLS. The protocol
// log keeps no answer that gives the password away.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "corvane/mime/RawEmail_S.h"
#include "corvane/transfer/ConnectedTest_test.h"
#include "corvane/transfer/MailAccount.h"
#include "corvane/transfer/PopClient.h"
#include "corvane/transfer/SmtpClient.h"
#include "corvane/transfer/TransferErrorCodes.h"
#include "platform/sockets/SocketTestHooks.h"
#include "platform/testing/TestDeviceRoot.h"
#include "tests/servers/FakeServer.h"
#include "tests/servers/TestServers.h"
#include "tests/servers/WireCapture.h"

namespace {

using corvane::test::FakePeer;
using corvane::test::FakeServer;
using corvane::test::ServerKind;
using corvane::test::ServerOptions;
using corvane::test::TestServers;
using corvane::test::WireCapture;

constexpr char kBody[] = "the-body-of-the-mail";

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// Any sign of the password: itself, in base64 (LOGIN), a POP login command,
// an SMTP AUTH command (its CRAM-MD5 answer follows it).
std::string CredentialIn(const std::string& bytes) {
  for (const char* sign : {"testpass", "dGVzdHBhc3M", "PASS ", "APOP ", "AUTH "})
    if (Has(bytes, sign)) return sign;
  return "";
}

struct PopListener final : PopClient::NotifyPop {
  bool OnEvent(int code, long w, long) override {
    if (code == PopClient::kEventError) error = w;
    if (code == PopClient::kEventEnd || code == PopClient::kEventStopped) ended = true;
    return true;
  }
  long error = 0;
  bool ended = false;
};

struct SmtpListener final : SmtpClient::NotifySmtp {
  void OnEvent(int kind, long code, long) override { events.push_back(kind == 0 ? 0 : code); }
  std::vector<long> events;
};

class CredentialsOnTheWireTest : public ConnectedTest {
 protected:
  void SetUp() override {
    CORVANE_REQUIRE_TEST_SERVERS();
    ConnectedTest::SetUp();
    MakeLogFile();
  }
  void Start(const ServerOptions& options = {}) {
    ASSERT_TRUE(servers_.Start({ServerKind::Pop3, ServerKind::Smtp}, options));
    plat::test::SetExtraTrustedCaFile(servers_.CaFile());
    ASSERT_TRUE(wire_.ok());
    // Until the servers were ours, their ports may have carried another
    // test process's sessions.
    wire_.Take();
  }

  static MailAccount Account(bool ssl) {
    MailAccount a;
    a.senderAddress = u"testuser@localhost";
    a.popServerName = a.smtpServerName = u"localhost";
    a.popUserName = a.smtpUserName = u"testuser";
    a.popPassword = a.smtpPassword = u"testpass";
    a.sslEnabled = ssl;
    return a;
  }
  // One retrieval: 0, or the error it ended with.
  long Receive(MailAccount a) {
    PopClient client;
    PopListener listener;
    client.registerNotifyPop(&listener);
    client.setAccount(&a, connection_);
    client.newConnection();
    EXPECT_TRUE(listener.error != 0 || listener.ended);
    return listener.error;
  }
  // One mail in one session: 0 when accepted, else the error.
  long Send(MailAccount a) {
    std::string text = std::string("Subject: s\r\n\r\n") + kBody + "\r\n";
    RawEmail_S mail;
    mail.envelopeSender = "testuser@localhost";
    mail.recipients = {"b@localhost"};
    mail.text = &text;
    SmtpClient client;
    SmtpListener listener;
    client.registerNotifySmtp(&listener);
    client.setAccount(&a, connection_);
    client.setMail(&mail);
    client.newConnection();
    client.quit();
    EXPECT_EQ(1u, listener.events.size());
    return listener.events.empty() ? -1 : listener.events[0];
  }

  TestServers servers_;
  WireCapture wire_{{110, 995, 25, 587, 465}};
};

// Dovecot offers STLS on 110: the login goes out only over TLS, ticked or
// not, on every port.
TEST_F(CredentialsOnTheWireTest, PopLoginNeverInTheClearToAServerOfferingStls) {
  Start();
  struct Case {
    bool ssl;
    uint32_t port;
    bool apop;
  } cases[] = {{false, 110, false}, {false, 110, true}, {false, 995, false}, {false, 995, true},
               {true, 110, false},  {true, 110, true},  {true, 995, false},  {true, 995, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ssl " << c.ssl << " port " << c.port << " apop " << c.apop);
    MailAccount a = Account(c.ssl);
    a.popServerPort = c.port;
    a.apopEnabled = c.apop;
    EXPECT_EQ(0, Receive(a));
    const std::string bytes = wire_.Take();
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ("", CredentialIn(bytes)) << bytes;
    EXPECT_EQ(c.port == 110, Has(bytes, "STLS\r\n"));
  }
}

// A server that offers no STLS: unticked, the login is plain as it always
// was (the capture sees it); ticked, the session ends before it.
TEST_F(CredentialsOnTheWireTest, PopServerWithoutStlsIsLoggedInToPlainOnlyUnticked) {
  ServerOptions o;
  o.pop3Tls = false;
  Start(o);
  for (bool apop : {false, true}) {
    SCOPED_TRACE(apop ? "apop" : "user");
    MailAccount a = Account(false);
    a.popServerPort = 110;
    a.apopEnabled = apop;
    EXPECT_EQ(0, Receive(a));
    std::string bytes = wire_.Take();
    EXPECT_TRUE(Has(bytes, "CAPA\r\n")) << bytes;
    EXPECT_FALSE(Has(bytes, "STLS\r\n")) << bytes;
    EXPECT_TRUE(Has(bytes, apop ? "APOP testuser " : "PASS testpass")) << bytes;
    a.sslEnabled = true;
    EXPECT_EQ(static_cast<long>(CRVN_ERR_POP_NO_TLS), Receive(a));
    bytes = wire_.Take();
    EXPECT_EQ("", CredentialIn(bytes)) << bytes;
    // POP before SMTP alike, unticked.
    a.sslEnabled = false;
    a.smtpServerPort = 25;
    a.smtpAuthMode = 1;
    EXPECT_EQ(0, Send(a));
    bytes = wire_.Take();
    EXPECT_TRUE(Has(bytes, apop ? "APOP testuser " : "PASS testpass")) << bytes;
    EXPECT_FALSE(Has(bytes, "STLS\r\n")) << bytes;
  }
}

TEST_F(CredentialsOnTheWireTest, SmtpLoginAndMailNeverInTheClearToAServerOfferingStartTls) {
  Start();
  struct Case {
    bool ssl;
    uint32_t port;
    uint32_t mode;           // 1 POP-before-SMTP, 2 best offered, 3 CRAM-MD5, 4 LOGIN
    uint32_t popPort = 110;  // POP-before-SMTP
    bool apop = false;
  } cases[] = {
      {false, 25, 2}, {false, 25, 3}, {false, 25, 4}, {false, 587, 2}, {false, 587, 3}, {false, 587, 4},
      {false, 465, 2}, {false, 465, 3}, {false, 465, 4}, {true, 25, 2}, {true, 25, 3}, {true, 25, 4},
      {true, 587, 2}, {true, 587, 3}, {true, 587, 4}, {true, 465, 2}, {true, 465, 3}, {true, 465, 4},
      {false, 25, 1, 110, false}, {false, 25, 1, 110, true}, {false, 25, 1, 995, false}, {false, 25, 1, 995, true},
      {true, 25, 1, 110, false},  {true, 25, 1, 110, true},  {true, 25, 1, 995, false},  {true, 25, 1, 995, true},
      {true, 587, 1, 110, false},
  };
  size_t delivered = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ssl " << c.ssl << " port " << c.port << " mode " << c.mode << " pop "
                                    << c.popPort << " apop " << c.apop);
    MailAccount a = Account(c.ssl);
    a.smtpServerPort = c.port;
    a.smtpAuthMode = c.mode;
    a.popServerPort = c.popPort;
    a.apopEnabled = c.apop;
    EXPECT_EQ(0, Send(a));
    ASSERT_TRUE(servers_.WaitSmtpMessages(++delivered));
    const std::string bytes = wire_.Take();
    ASSERT_FALSE(bytes.empty());
    // POP before SMTP takes the STLS Dovecot offers, ticked or not; the
    // mail waits for the STARTTLS the server offers.
    EXPECT_EQ("", CredentialIn(bytes)) << bytes;
    EXPECT_FALSE(Has(bytes, kBody)) << bytes;
    EXPECT_EQ(c.port != 465, Has(bytes, "STARTTLS\r\n"));
  }
  // The protocol log keeps no APOP digest and no CRAM-MD5 or LOGIN answer.
  const std::string log = LogText();
  EXPECT_TRUE(Has(log, "APOP testuser ********")) << log;
  EXPECT_FALSE(std::regex_search(log, std::regex("APOP testuser [0-9a-f]{32}")));
  EXPECT_FALSE(Has(log, "dGVzdHVzZXIg")) << "a CRAM-MD5 answer (base64 of the user and a blank)";
  EXPECT_FALSE(Has(log, "dGVzdHVzZXI=")) << "the LOGIN user answer";
  EXPECT_FALSE(Has(log, "testpass"));
  EXPECT_FALSE(Has(log, "dGVzdHBhc3M"));
}

TEST_F(CredentialsOnTheWireTest, TickedAccountGetsAnErrorFromAServerWithoutStartTls) {
  ServerOptions o;
  o.smtpStartTls = false;
  Start(o);
  for (uint32_t port : {25u, 587u}) {
    for (uint32_t mode : {0u, 1u, 2u, 4u}) {
      SCOPED_TRACE(testing::Message() << "port " << port << " mode " << mode);
      MailAccount a = Account(true);
      a.smtpServerPort = port;
      a.smtpAuthMode = mode;
      a.popServerPort = 995;
      EXPECT_EQ(static_cast<long>(CRVN_ERR_SMTP_NO_TLS), Send(a));
      const std::string bytes = wire_.Take();
      EXPECT_TRUE(Has(bytes, "EHLO")) << bytes;
      EXPECT_EQ("", CredentialIn(bytes)) << bytes;
      EXPECT_FALSE(Has(bytes, "MAIL FROM")) << bytes;
      EXPECT_FALSE(Has(bytes, kBody));
    }
  }
  EXPECT_TRUE(servers_.SmtpMessages().empty());
}

// A POP3 server (or whoever sits on the line) that will not start TLS gets
// no login from a ticked account; the session ends with an error.
class StrippedStlsTest : public ConnectedTest {};

TEST_F(StrippedStlsTest, TickedPopAccountGetsAnErrorAndNoLogin) {
  struct Case {
    const char* answer;
    long error;
  } cases[] = {{"-ERR unknown command\r\n", CRVN_ERR_POP_NO_TLS}, {"", CRVN_ERR_POP_RECEIVE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    std::string received;
    PopListener listener;
    {
      FakeServer fake([&](FakePeer& p) {
        p.Send("+OK ready <1.2@host>\r\n");
        p.ReadLine();
        if (*c.answer) {
          p.Send(c.answer);
          p.ReadUntil("\x01");  // to the client's close
        } else {
          p.Close();
        }
        received = p.received();
      });
      MailAccount a;
      a.popServerName = u"127.0.0.1";
      a.popServerPort = fake.port();
      a.popUserName = u"testuser";
      a.popPassword = u"testpass";
      a.apopEnabled = true;
      a.sslEnabled = true;
      PopClient client;
      client.registerNotifyPop(&listener);
      client.setAccount(&a, connection_);
      client.newConnection();
    }
    EXPECT_EQ(c.error, listener.error);
    EXPECT_FALSE(listener.ended);
    EXPECT_TRUE(Has(received, "STLS\r\n")) << received;
    EXPECT_EQ("", CredentialIn(received)) << received;
  }
}

}  // namespace
