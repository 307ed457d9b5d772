// The SMTP client against the real test server (delivery byte for byte,
// logins on every port, POP-before-SMTP against Dovecot), against Postfix
// set up as servers are run (postscreen, HELO checks, size limit, refused
// recipients, a slow content check) and, for faults a real server cannot
// produce, against the scripted FAKE server.
#include "corvane/transfer/SmtpClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/mime/JapaneseCharset.h"
#include "corvane/mime/PictogramTags.h"
#include "corvane/mime/RawEmail_S.h"
#include "corvane/transfer/MailAccount.h"
#include "corvane/transfer/ConnectedTest_test.h"
#include "corvane/transfer/TransferErrorCodes.h"
#include "platform/connmgr/ConnMgrTestHooks.h"
#include "platform/debug/DebugCapture.h"
#include "platform/msgbox/MessageBoxTestHooks.h"
#include "platform/sockets/SocketTestHooks.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/time/TimeTestHooks.h"
#include "corvane/transfer/SmtpClientFakeDialogue_test.h"
#include "tests/servers/FakeServer.h"
#include "tests/servers/HeldConnection.h"
#include "tests/servers/TestServers.h"
#include "tests/servers/WireCapture.h"

namespace {

using corvane::test::FakeDialogue;
using corvane::test::FakePeer;
using corvane::test::FakeServer;
using corvane::test::HeldConnection;
using corvane::test::ServerKind;
using corvane::test::ServerOptions;
using corvane::test::TestServers;
using corvane::test::WireCapture;
using namespace std::chrono_literals;
using Event = std::pair<int, long>;

constexpr Event kAccepted{0, 0};
constexpr int kIdNo = 7;  // the answer to the certificate question
Event Failed(uint32_t code) { return {1, static_cast<long>(code)}; }

struct Recorder final : SmtpClient::NotifySmtp {
  void OnEvent(int kind, long code, long extra) override {
    EXPECT_EQ(0, extra);
    events.emplace_back(kind, code);
  }
  std::vector<Event> events;
};

// A mail ready for sending; owns its text.
struct Outgoing {
  std::string text;
  RawEmail_S raw;
  Outgoing(std::string sender, std::vector<std::string> to, std::string body) : text(std::move(body)) {
    raw.envelopeSender = std::move(sender);
    raw.recipients = std::move(to);
    raw.text = &text;
  }
  Outgoing(const Outgoing&) = delete;
};

class SmtpTest : public ConnectedTest {
 protected:
  MailAccount Account(uint32_t port, uint32_t mode, const std::string& host = "localhost") {
    MailAccount a;
    a.senderAddress = u"testuser@localhost";
    a.smtpServerName = std::u16string(host.begin(), host.end());
    a.smtpServerPort = port;
    a.smtpAuthMode = mode;
    a.smtpUserName = u"testuser";
    a.smtpPassword = u"testpass";
    return a;
  }

  // Sends the mails in one session and quits; the listener's events.
  std::vector<Event> SendAll(MailAccount account, std::vector<Outgoing*> mails,
                             const std::function<void(SmtpClient&)>& during = nullptr) {
    SmtpClient client;
    Recorder r;
    EXPECT_TRUE(client.registerNotifySmtp(&r));
    client.setAccount(&account, connection_);
    for (size_t i = 0; i < mails.size(); ++i) {
      client.setMail(&mails[i]->raw);
      std::thread side;
      if (during) side = std::thread([&] { during(client); });
      if (i == 0)
        client.newConnection();
      else
        client.sendEmail();
      if (side.joinable()) side.join();
      // A mail refused for good leaves the session for the next.
      if (r.events.size() != i + 1 || !client.betweenMails()) break;
    }
    client.quit();
    return r.events;
  }

};

// ---- against the real servers ----

class RealSmtpTest : public SmtpTest {
 protected:
  void SetUp() override {
    CORVANE_REQUIRE_TEST_SERVERS();
    SmtpTest::SetUp();
  }
  void Start(std::initializer_list<ServerKind> kinds, const ServerOptions& options = {}) {
    ASSERT_TRUE(servers_.Start(kinds, options));
    plat::test::SetExtraTrustedCaFile(servers_.CaFile());
  }
  TestServers servers_;
};

std::string Composed(Email& m) {
  EmlCompose codec;
  std::string stored;
  RawEmail_S ignored;
  EXPECT_TRUE(codec.Encode(&m, &stored, &ignored));
  return stored;
}

TEST_F(RealSmtpTest, DeliversExactlyTheTextPreparedForSendingInOneSession) {
  Start({ServerKind::Smtp});
  MakeLogFile();
  plat::test::WriteHostFile(root_.Host("/notes.txt"), "attached\n.dot line\n");
  plat::test::WriteHostFile(root_.Host("/pic.jpg"), std::string("\xff\xd8\xff\xe0JFIF", 8));

  Email plain;
  plain.from = u"testuser@localhost";
  plain.to = {u"b@localhost"};
  plain.cc = {u"c@localhost"};
  plain.bcc = {u"hidden@localhost"};
  plain.subject = u"dots";
  plain.textBody = u".\r\n.leading\r\n..two\r\nmiddle . line\r\nend.";
  Email japanese = plain;
  japanese.bcc.clear();
  japanese.subject = u"日本語の件名";
  japanese.textBody = u"こんにちは、世界。\r\n.半角ピリオドで始まる行\r\n";
  Email pictogram = japanese;
  const PictogramTag& row = PictogramTagTable[0];
  const char sjis[] = {static_cast<char>(row.code >> 8), static_cast<char>(row.code & 0xff), 0};
  std::u16string glyph;
  ConvertCharsToWide(sjis, glyph);
  pictogram.textBody = u"絵文字" + glyph + u"です";
  Email html = plain;
  html.bcc.clear();
  html.htmlBody = u"<p>hi<img src=\"cid:pic1\"></p>\r\n.<br>\r\n";
  Enclosure pic;
  pic.folder = u"\\";
  pic.name = u"pic.jpg";
  pic.contentId = u"pic1";
  html.inlineFiles = {pic};
  Enclosure att;
  att.folder = u"\\";
  att.name = u"notes.txt";
  html.attachments = {att};

  std::vector<std::unique_ptr<Outgoing>> owned;
  std::vector<Outgoing*> mails;
  for (Email* m : {&plain, &japanese, &pictogram, &html}) {
    std::string stored = Composed(*m);
    owned.push_back(std::make_unique<Outgoing>("", std::vector<std::string>{}, ""));
    EmlCompose().EmlToRawEmailS(&stored, &owned.back()->raw);
    mails.push_back(owned.back().get());
  }
  // A text whose last line ends with a period and no line end.
  owned.push_back(std::make_unique<Outgoing>("testuser@localhost", std::vector<std::string>{"b@localhost"},
                                             "Subject: raw\r\n\r\n.\r\nlast."));
  mails.push_back(owned.back().get());
  std::vector<std::string> before;
  for (Outgoing* m : mails) before.push_back(m->text);

  std::vector<Event> events = SendAll(Account(25, 0), mails);
  EXPECT_EQ(std::vector<Event>(mails.size(), kAccepted), events);
  ASSERT_TRUE(servers_.WaitSmtpMessages(mails.size()));
  for (size_t i = 0; i < mails.size(); ++i) EXPECT_EQ(before[i], mails[i]->text) << "the caller's text is not stuffed";
  std::vector<std::string> expected = before;
  expected.back() += "\r\n";  // the terminator's line end ends the unfinished last line
  EXPECT_EQ(expected, servers_.SmtpMessages());
  EXPECT_EQ("MAIL FROM:<testuser@localhost>\nRCPT TO:<b@localhost>\nRCPT TO:<c@localhost>\n"
            "RCPT TO:<hidden@localhost>\n",
            servers_.SmtpEnvelopes()[0]);
  const std::string log = LogText();
  size_t greetings = 0;
  for (size_t at = log.find("EHLO ["); at != std::string::npos; at = log.find("EHLO [", at + 1)) ++greetings;
  EXPECT_EQ(2u, greetings) << "before and after STARTTLS; later mails start with MAIL FROM on the open session";
  EXPECT_NE(std::string::npos, log.find("]QUIT\r\n"));
}

TEST_F(RealSmtpTest, CramMd5AndLoginOnEveryPort) {
  Start({ServerKind::Smtp});
  struct Case {
    uint32_t port, mode;
    const char* used;
  } cases[] = {{25, 2, "AUTH CRAM-MD5"},  {25, 4, "AUTH LOGIN"},  {587, 2, "AUTH CRAM-MD5"},
               {587, 3, "AUTH CRAM-MD5"}, {587, 4, "AUTH LOGIN"}, {465, 3, "AUTH CRAM-MD5"},
               {465, 4, "AUTH LOGIN"}};
  size_t expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.port << " mode " << c.mode);
    std::filesystem::remove(root_.Host(kLogPath));
    MakeLogFile();
    Outgoing mail("testuser@localhost", {"b@localhost"}, "Subject: auth\r\n\r\nbody\r\n");
    EXPECT_EQ(std::vector<Event>{kAccepted}, SendAll(Account(c.port, c.mode), {&mail}));
    ASSERT_TRUE(servers_.WaitSmtpMessages(++expected));
    const std::string log = LogText();
    EXPECT_NE(std::string::npos, log.find(c.used)) << log;
    // 25 offers STARTTLS too: no login goes out before it.
    EXPECT_EQ(c.port != 465, log.find("]STARTTLS\r\n") != std::string::npos);
    EXPECT_EQ(std::string::npos, log.find("testpass"));
    EXPECT_EQ(std::string::npos, log.find("dGVzdHBhc3M"));
  }
}

TEST_F(RealSmtpTest, OfferedMechanismsAndWrongCredentials) {
  struct Case {
    const char* mechs;
    uint32_t mode;
    const char* password;
    Event result;
  } cases[] = {
      {"PLAIN", 2, "testpass", Failed(CRVN_ERR_SMTP_AUTH_UNSUPPORTED)},
      {"PLAIN,LOGIN", 2, "testpass", kAccepted},
      {"LOGIN,PLAIN,CRAM-MD5", 3, "wrong", Failed(CRVN_ERR_SMTP_LOGIN)},
      {"LOGIN,PLAIN,CRAM-MD5", 4, "wrong", Failed(CRVN_ERR_SMTP_LOGIN)},
      {"LOGIN,PLAIN,CRAM-MD5", 2, "", Failed(CRVN_ERR_SMTP_LOGIN)},  // no password to log in with
  };
  std::string running;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mechs << " mode " << c.mode << " " << c.password);
    if (running != c.mechs) {
      ServerOptions o;
      o.smtpMechs = running = c.mechs;
      Start({ServerKind::Smtp}, o);
    }
    MailAccount a = Account(25, c.mode);
    a.smtpPassword = std::u16string(c.password, c.password + strlen(c.password));
    Outgoing mail("testuser@localhost", {"b@localhost"}, "Subject: m\r\n\r\nbody\r\n");
    EXPECT_EQ(std::vector<Event>{c.result}, SendAll(a, {&mail}));
  }
}

TEST_F(RealSmtpTest, NoCredentialsWithoutStartTlsOn587) {
  ServerOptions o;
  o.smtpStartTls = false;
  Start({ServerKind::Smtp}, o);
  MakeLogFile();
  Outgoing mail("testuser@localhost", {"b@localhost"}, "Subject: m\r\n\r\nbody\r\n");
  std::vector<Event> events = SendAll(Account(587, 2), {&mail});
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(Failed(CRVN_ERR_SMTP_NO_TLS), events[0]);
  const std::string log = LogText();
  EXPECT_NE(std::string::npos, log.find("EHLO [127.0.0.1]\r\n")) << log;
  EXPECT_EQ(std::string::npos, log.find("]AUTH"));
  EXPECT_EQ(std::string::npos, log.find("]STARTTLS"));
  EXPECT_TRUE(servers_.SmtpMessages().empty());
}

TEST_F(RealSmtpTest, PopBeforeSmtpLogsInOverTheAccountsPopPort) {
  Start({ServerKind::Pop3, ServerKind::Smtp});
  struct Case {
    uint32_t popPort;
    bool apop;
    const char* password;
    Event result;
  } cases[] = {
      {110, false, "testpass", kAccepted},
      {995, false, "testpass", kAccepted},  // plain text to 995 would get no greeting
      {995, true, "testpass", kAccepted},
      {110, false, "wrong", Failed(CRVN_ERR_SMTP_LOGIN)},
      {1, false, "testpass", Failed(CRVN_ERR_SMTP_POP_UNREACHABLE)},
  };
  size_t delivered = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.popPort << " apop " << c.apop << " " << c.password);
    MailAccount a = Account(25, 1);
    a.popServerName = u"localhost";
    a.popServerPort = c.popPort;
    a.popUserName = u"testuser";
    a.popPassword = std::u16string(c.password, c.password + strlen(c.password));
    a.apopEnabled = c.apop;
    Outgoing mail("testuser@localhost", {"b@localhost"}, "Subject: m\r\n\r\nbody\r\n");
    EXPECT_EQ(std::vector<Event>{c.result}, SendAll(a, {&mail}));
    if (c.result == kAccepted) {
      ASSERT_TRUE(servers_.WaitSmtpMessages(++delivered));
    }
  }
  EXPECT_EQ(delivered, servers_.SmtpMessages().size()) << "nothing sent after a failed POP login";
}

TEST_F(RealSmtpTest, LongPopBeforeSmtpWaitIsCutToAMinute) {
  Start({ServerKind::Pop3, ServerKind::Smtp});
  MailAccount a = Account(25, 1);
  a.popServerName = u"localhost";
  a.popServerPort = 110;
  a.popUserName = u"testuser";
  a.popPassword = u"testpass";
  a.popBeforeSmtpWaitSec = 3600;  // an hour, far above the cap
  plat::DebugCapture debug;
  // The clock stands still, so no reply of the real servers can time out on
  // a busy host; it moves a second a step only while the wait's line (of
  // whatever length) is the last one written.
  plat::test::SetClockSpeed(0);
  const uint32_t ticks = plat::GetTickCount();
  std::atomic<bool> sent{false};
  std::thread stepper([&] {
    while (!sent) {
      auto lines = debug.Entries();
      if (!lines.empty() && lines.back().rfind("SmtpClient::start wait timer(", 0) == 0)
        plat::test::AdvanceClock(1000);
      std::this_thread::sleep_for(5ms);
    }
  });
  Outgoing mail("testuser@localhost", {"b@localhost"}, "Subject: m\r\n\r\nbody\r\n");
  EXPECT_EQ(std::vector<Event>{kAccepted}, SendAll(a, {&mail}));
  sent = true;
  stepper.join();
  const uint32_t waited = plat::GetTickCount() - ticks;
  EXPECT_GE(waited, 60000u);
  EXPECT_LT(waited, 3600000u);
  auto lines = debug.Entries();
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "SmtpClient::start wait timer(60) \r\n"));
}

// ---- against Postfix, configured as servers are run ----

class PostfixSmtpTest : public RealSmtpTest {
 protected:
  void StartPostfix(ServerOptions o = {}) { Start({ServerKind::Postfix}, o); }
  Outgoing Mail(std::vector<std::string> to = {"b@example.jp"}) {
    return Outgoing("testuser@example.jp", std::move(to), std::string("Subject: s\r\n\r\n") + kBody + "\r\n");
  }
  static constexpr char kBody[] = "the-body-of-the-mail";
};

// Port 25 as it is run: postscreen greets in two lines and refuses a client
// that speaks before the last; the greeting name must be a domain or an
// address literal.
TEST_F(PostfixSmtpTest, TwoLineGreetingAndHeloChecksOnPort25) {
  ServerOptions o;
  o.postfixPostscreen = true;
  o.postfixMain =
      "postscreen_greet_action = enforce\npostscreen_greet_wait = 2s\npostscreen_access_list =\n"
      "smtpd_helo_required = yes\nsmtpd_helo_restrictions = reject_non_fqdn_helo_hostname\n";
  StartPostfix(o);
  MakeLogFile();
  Outgoing mail = Mail();
  EXPECT_EQ(std::vector<Event>{kAccepted}, SendAll(Account(25, 0), {&mail}));
  ASSERT_TRUE(servers_.WaitPostfixMessages(1)) << servers_.PostfixLog();
  const std::string log = servers_.PostfixLog();
  EXPECT_EQ(std::string::npos, log.find("PREGREET")) << log;
  EXPECT_EQ(std::string::npos, log.find("Helo command rejected")) << log;
  EXPECT_NE(std::string::npos, LogText().find("]EHLO [127.0.0.1]\r\n"));
  // The same checks on submission, with the login.
  Outgoing second = Mail();
  EXPECT_EQ(std::vector<Event>{kAccepted}, SendAll(Account(587, 2), {&second}));
  EXPECT_TRUE(servers_.WaitPostfixMessages(2)) << servers_.PostfixLog();
}

// Unticked, without a login, on 25: the mail waits for the STARTTLS Postfix
// offers; only the greeting and STARTTLS cross in the clear.
TEST_F(PostfixSmtpTest, MailOn25GoesOutOnlyAfterTheOfferedStartTls) {
  StartPostfix();
  WireCapture wire({25});
  ASSERT_TRUE(wire.ok());
  Outgoing mail = Mail();
  EXPECT_EQ(std::vector<Event>{kAccepted}, SendAll(Account(25, 0), {&mail}));
  ASSERT_TRUE(servers_.WaitPostfixMessages(1));
  EXPECT_NE(std::string::npos, servers_.PostfixMessages()[0].find(kBody));
  const std::string bytes = wire.Take();
  EXPECT_EQ(0u, bytes.find("EHLO [127.0.0.1]\r\nSTARTTLS\r\n")) << bytes;
  EXPECT_EQ(std::string::npos, bytes.find(kBody)) << bytes;
  EXPECT_EQ(std::string::npos, bytes.find("MAIL FROM")) << bytes;
}

// A mail over the offered SIZE is not uploaded; one whose recipient Postfix
// refuses for good stays too, and the session goes on with the next mail.
// A 4xx for a recipient ends the session and names it.
TEST_F(PostfixSmtpTest, RefusalsForGoodKeepTheSessionForTheNextMail) {
  ServerOptions o;
  o.postfixMain = "message_size_limit = 200000\n";
  o.postfixRecipientAccess = "c@example.jp 550 5.1.1 User unknown\nd@example.jp 450 4.2.1 Mailbox busy\n";
  StartPostfix(o);
  MakeLogFile();
  Outgoing big("testuser@example.jp", {"b@example.jp"}, "Subject: big\r\n\r\n" + std::string(300000, 'x'));
  Outgoing unknown = Mail({"b@example.jp", "c@example.jp"});
  Outgoing fine = Mail();
  Outgoing busy = Mail({"b@example.jp", "d@example.jp", "e@example.jp"});
  Outgoing after = Mail();

  SmtpClient client;
  Recorder r;
  client.registerNotifySmtp(&r);
  MailAccount account = Account(587, 2);
  client.setAccount(&account, connection_);
  client.setMail(&big.raw);
  client.newConnection();
  EXPECT_EQ(200000u, client.sizeLimit());
  EXPECT_TRUE(client.betweenMails());
  client.setMail(&unknown.raw);
  client.sendEmail();
  EXPECT_EQ("c@example.jp", client.refusedRecipient());
  EXPECT_TRUE(client.betweenMails());
  client.setMail(&fine.raw);
  client.sendEmail();
  client.setMail(&busy.raw);
  client.sendEmail();
  EXPECT_EQ("d@example.jp", client.refusedRecipient());
  EXPECT_FALSE(client.betweenMails());
  client.setMail(&after.raw);
  client.sendEmail();
  client.quit();
  EXPECT_EQ((std::vector<Event>{Failed(CRVN_ERR_SMTP_TOO_BIG), Failed(CRVN_ERR_SMTP_REFUSED), kAccepted,
                                Failed(CRVN_ERR_SMTP_RCPT_TEMPORARY), Failed(CRVN_ERR_SMTP_NOTHING)}),
            r.events);
  ASSERT_TRUE(servers_.WaitPostfixMessages(1));
  EXPECT_EQ(1u, servers_.PostfixMessages().size());
  const std::string log = LogText();
  EXPECT_EQ(std::string::npos, log.find("big\r\n")) << "the big mail was not uploaded";
  EXPECT_NE(std::string::npos, log.find("MAIL FROM: <testuser@example.jp> SIZE=")) << log;
  EXPECT_NE(std::string::npos, log.find("]RSET\r\n")) << log;
}

// Only the 2xx to the end of the data makes a mail sent: a cancel while
// Postfix's content check takes its time ends the connection at once and
// reports that the server may or may not have the mail.
TEST_F(PostfixSmtpTest, CancelBeforeTheReplyToTheDataIsNotASend) {
  ServerOptions o;
  o.postfixMain = "smtpd_end_of_data_restrictions = sleep 15, reject\nsmtpd_tls_security_level = none\n";
  StartPostfix(o);
  WireCapture wire({25});
  ASSERT_TRUE(wire.ok());
  Outgoing mail = Mail();
  std::string seen;
  const auto start = std::chrono::steady_clock::now();
  std::vector<Event> events = SendAll(Account(25, 0), {&mail}, [&](SmtpClient& client) {
    while (seen.find(std::string(kBody) + "\r\n.\r\n") == std::string::npos) {
      seen += wire.Take();
      std::this_thread::sleep_for(5ms);
    }
    client.cancel();
  });
  EXPECT_EQ(std::vector<Event>{Failed(CRVN_ERR_SMTP_UNCONFIRMED)}, events);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  seen += wire.Take();
  EXPECT_EQ(std::string::npos, seen.find("QUIT")) << "the connection ends at once";
}

// A certificate the person refuses ends the connection without a word more:
// by then the server speaks TLS, and plain text would reach it as garbage
// ("wrong version number" in Postfix's log). STARTTLS on 25 and 587, TLS
// from the start on 465.
TEST_F(PostfixSmtpTest, ARefusedCertificateEndsTheConnectionWithoutWriting) {
  ServerOptions o;
  o.cert = "selfsigned";
  StartPostfix(o);
  plat::test::ClearRecordedMessageBoxes();
  plat::test::SetRecordedMessageBoxAnswer(kIdNo);
  for (uint32_t port : {25u, 587u, 465u}) {
    SCOPED_TRACE(port);
    Outgoing mail = Mail();
    const std::vector<Event> events = SendAll(Account(port, port == 25 ? 0 : 2), {&mail});
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(1, events[0].first) << "an error, not a send";
  }
  EXPECT_EQ(3u, plat::test::RecordedMessageBoxes().size()) << "asked each time";
  plat::test::ClearRecordedMessageBoxes();
  const std::string log = TestServers::WaitForLog([&] { return servers_.PostfixLog(); }, "disconnect from", 3);
  EXPECT_EQ(std::string::npos, log.find("wrong version number")) << log;
  EXPECT_TRUE(servers_.PostfixMessages().empty());
}

// Postfix as a provider runs it: relay only after a login (the client is
// not in mynetworks), and a sender address the login must own.
constexpr char kPolicyMain[] =
    "mynetworks = 192.0.2.0/24\nvirtual_mailbox_domains = example.jp\n"
    "smtpd_relay_restrictions = permit_mynetworks, permit_sasl_authenticated, reject_unauth_destination\n"
    "smtpd_sender_login_maps = inline:{ taro@example.jp=nobody, testuser@example.jp=testuser }\n"
    "smtpd_sender_restrictions = reject_sender_login_mismatch\n";

// A refusal is told by the server's enhanced code, with its words: a relay
// without a login and a sender the login does not own are its policy, not
// the address; an unknown address is still the address.
TEST_F(PostfixSmtpTest, RefusalsAreToldByTheirEnhancedCodesWithTheServersWords) {
  ServerOptions o;
  o.postfixMain = kPolicyMain;
  o.postfixRecipientAccess = "c@example.jp 550 5.1.1 User unknown\n";
  StartPostfix(o);
  // Without a login only an address nobody owns may send.
  struct Case {
    uint32_t port, mode;
    std::string from, to;
    uint32_t code;
    std::string recipient, words;
  } cases[] = {
      {25, 0, "guest@example.jp", "friend@other.example", CRVN_ERR_SMTP_POLICY, "friend@other.example",
       "5.7.1 <friend@other.example>: Relay access denied"},
      {587, 2, "taro@example.jp", "b@example.jp", CRVN_ERR_SMTP_POLICY, "b@example.jp",
       "5.7.1 <taro@example.jp>: Sender address rejected: not owned by user testuser"},
      {587, 2, "testuser@example.jp", "c@example.jp", CRVN_ERR_SMTP_REFUSED, "c@example.jp",
       "5.1.1 <c@example.jp>: Recipient address rejected: User unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    Outgoing refused(c.from, {c.to}, "Subject: s\r\n\r\nbody\r\n");
    Outgoing fine(c.port == 25 ? c.from : "testuser@example.jp", {"b@example.jp"}, "Subject: s\r\n\r\nbody\r\n");
    SmtpClient client;
    Recorder r;
    client.registerNotifySmtp(&r);
    MailAccount account = Account(c.port, c.mode);
    client.setAccount(&account, connection_);
    client.setMail(&refused.raw);
    client.newConnection();
    EXPECT_EQ(std::vector<Event>{Failed(c.code)}, r.events);
    EXPECT_EQ(c.recipient, client.refusedRecipient());
    EXPECT_EQ(c.words, client.serverReply());
    // Refused for good: the session goes on with the next mail.
    ASSERT_TRUE(client.betweenMails());
    client.setMail(&fine.raw);
    client.sendEmail();
    client.quit();
    EXPECT_EQ((std::vector<Event>{Failed(c.code), kAccepted}), r.events);
  }
}

// Postfix takes two recipients a transaction: the rest get the mail in
// further transactions of the same session, each recipient once, and the
// mail counts as sent once all have it. Without enhanced codes the 452 says
// the same.
TEST_F(PostfixSmtpTest, RecipientsOverTheServersLimitGetTheMailInFurtherTransactions) {
  for (const char* codes : {"", "smtpd_discard_ehlo_keywords = enhancedstatuscodes\n"}) {
    SCOPED_TRACE(codes);
    ServerOptions o;
    o.postfixMain = std::string("smtpd_recipient_limit = 2\n") + codes;
    StartPostfix(o);
    MakeLogFile();
    const std::vector<std::string> to = {"a@example.jp", "b@example.jp", "c@example.jp", "d@example.jp",
                                         "e@example.jp"};
    Outgoing mail = Mail(to);
    Outgoing next = Mail({"f@example.jp"});
    EXPECT_EQ((std::vector<Event>{kAccepted, kAccepted}), SendAll(Account(587, 2), {&mail, &next}));
    ASSERT_TRUE(servers_.WaitPostfixMessages(6)) << servers_.PostfixLog();
    const std::string log = servers_.PostfixLog();
    for (const std::string& r : to) {
      size_t n = 0;
      for (size_t at = log.find("to=<" + r + ">"); at != std::string::npos; at = log.find("to=<" + r + ">", at + 1))
        ++n;
      EXPECT_EQ(1u, n) << r << "\n" << log;
    }
    const std::string wire = LogText();
    EXPECT_NE(std::string::npos, wire.find("too many recipients")) << wire;
    size_t transactions = 0;
    for (size_t at = wire.find("]MAIL FROM"); at != std::string::npos; at = wire.find("]MAIL FROM", at + 1))
      ++transactions;
    EXPECT_EQ(4u, transactions) << wire;
    EXPECT_EQ(6u, servers_.PostfixMessages().size());
  }
}

// A connection held open and Postfix's limit of one per client: the next
// gets a 421 greeting, told as a busy server with its words, on 25 and on
// 587 alike (before: an unexpected reply, and a radio fault).
TEST_F(PostfixSmtpTest, ABusyServersGreetingIsToldAsBusyWithItsWords) {
  ServerOptions o;
  o.postfixMain = "smtpd_client_connection_count_limit = 1\nsmtpd_client_event_limit_exceptions =\n";
  StartPostfix(o);
  for (uint32_t port : {25u, 587u}) {
    SCOPED_TRACE(port);
    HeldConnection held(port);
    ASSERT_TRUE(held.Greeted());
    SmtpClient client;
    Recorder r;
    client.registerNotifySmtp(&r);
    MailAccount account = Account(port, port == 587 ? 2 : 0);
    client.setAccount(&account, connection_);
    Outgoing mail = Mail();
    client.setMail(&mail.raw);
    client.newConnection();
    EXPECT_EQ(std::vector<Event>{Failed(CRVN_ERR_SMTP_BUSY)}, r.events);
    EXPECT_NE(std::string::npos, client.serverReply().find("too many connections")) << client.serverReply();
    EXPECT_FALSE(client.betweenMails());
  }
  EXPECT_TRUE(servers_.PostfixMessages().empty());
}

// ---- faults through the scripted fake server ----


class FakeSmtpTest : public SmtpTest {
 protected:
  std::vector<Event> Run(FakeDialogue& d, std::vector<Outgoing*> mails, uint32_t mode = 0,
                         const std::function<void(SmtpClient&)>& during = nullptr) {
    FakeServer fake([&d](FakePeer& p) { d.Serve(p); }, d.stopReadingInData ? 4096 : 0);
    std::vector<Event> events = SendAll(Account(fake.port(), mode, "127.0.0.1"), mails, during);
    connections_ = fake.connections();
    // Let the peer read what the client sent last before the fake stops.
    for (int i = 0; i < 200 && connections_ && !d.done && !d.stopReadingInData; ++i) std::this_thread::sleep_for(10ms);
    return events;
  }
  int connections_ = 0;
};

TEST_F(FakeSmtpTest, DataIsDotStuffedOnTheWireOnly) {
  FakeDialogue d;
  Outgoing mail("a@x", {"b@x"}, "Subject: s\r\n\r\n.\r\n..\r\na.b\r\n.x\r\nend.");
  const std::string before = mail.text;
  EXPECT_EQ(std::vector<Event>{kAccepted}, Run(d, {&mail}));
  ASSERT_EQ(1u, d.data.size());
  EXPECT_EQ("Subject: s\r\n\r\n..\r\n...\r\na.b\r\n..x\r\nend.\r\n.\r\n", d.data[0]);
  EXPECT_EQ(before, mail.text);
}

TEST_F(FakeSmtpTest, EhloRefusedFallsBackToHeloWithoutLogin) {
  FakeDialogue d;
  d.ehlo = "502 not here\r\n";
  Outgoing mail("a@x", {"b@x"}, "Subject: s\r\n\r\nbody\r\n");
  EXPECT_EQ(std::vector<Event>{kAccepted}, Run(d, {&mail}, 2));
  EXPECT_EQ((std::vector<std::string>{"EHLO [127.0.0.1]\r\n", "HELO [127.0.0.1]\r\n", "MAIL FROM: <a@x>\r\n",
                                      "RCPT TO: <b@x>\r\n", "DATA\r\n", "QUIT\r\n"}),
            d.commands);
}

TEST_F(FakeSmtpTest, MultiLineHeloReplyIsReadToItsLastLine) {
  FakeDialogue d;
  d.ehlo = "502 not here\r\n";
  d.helo = "250-hostile\r\n250 8BITMIME\r\n";
  Outgoing mail("a@x", {"b@x"}, "Subject: s\r\n\r\nbody\r\n");
  EXPECT_EQ(std::vector<Event>{kAccepted}, Run(d, {&mail}));
  EXPECT_EQ(1u, d.data.size());
}

TEST_F(FakeSmtpTest, RefusalsAndBadReplies) {
  // Every failure ends with QUIT and nothing is sent after it.
  struct Case {
    const char* name;
    uint32_t mode;
    std::function<void(FakeDialogue&)> setup;
    std::vector<Event> events;
  } cases[] = {
      {"recipient refused for now on mail 2 of 3", 0,
       [](FakeDialogue& d) {
         d.rcpt = [](int mail, const std::string&) {
           return std::string(mail == 1 ? "450 4.2.1 busy\r\n" : "250 ok\r\n");
         };
       },
       {kAccepted, Failed(CRVN_ERR_SMTP_RCPT_TEMPORARY)}},
      {"temporary error after the data", 0,
       [](FakeDialogue& d) { d.afterData = [](int) { return std::string("451 try later\r\n"); }; },
       {Failed(CRVN_ERR_SMTP_UNEXPECTED)}},
      // The fake answers AUTH like any other command: 250, not 334.
      {"no CRAM-MD5 challenge", 3, [](FakeDialogue& d) { d.ehlo = "250-fake\r\n250 AUTH CRAM-MD5\r\n"; },
       {Failed(CRVN_ERR_SMTP_NO_AUTH)}},
      {"EHLO without AUTH", 2, [](FakeDialogue& d) { d.ehlo = "250-fake\r\n250 SIZE 1000\r\n"; },
       {Failed(CRVN_ERR_SMTP_NO_AUTH)}},
      {"LOGIN only in a host name", 2, [](FakeDialogue& d) { d.ehlo = "250-LOGIN.example\r\n250 AUTH PLAIN\r\n"; },
       {Failed(CRVN_ERR_SMTP_AUTH_UNSUPPORTED)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDialogue d;
    c.setup(d);
    Outgoing m1("a@x", {"b@x"}, "Subject: 1\r\n\r\nbody\r\n");
    Outgoing m2("a@x", {"b@x", "c@x"}, "Subject: 2\r\n\r\nbody\r\n");
    Outgoing m3("a@x", {"b@x"}, "Subject: 3\r\n\r\nbody\r\n");
    EXPECT_EQ(c.events, Run(d, {&m1, &m2, &m3}, c.mode));
    ASSERT_FALSE(d.commands.empty());
    EXPECT_EQ("QUIT\r\n", d.commands.back());
    EXPECT_LE(d.data.size(), 1u);
  }
}

TEST_F(FakeSmtpTest, EnvelopeProblemsAreRefusedBeforeConnecting) {
  struct Case {
    std::string sender;
    std::vector<std::string> to;
    uint32_t code;
  } cases[] = {
      {"a@x", {}, CRVN_ERR_SMTP_NOTHING},
      {"a@x\r\nRCPT TO: <victim@y>", {"b@x"}, CRVN_ERR_SMTP_REFUSED},
      {"a@x", {"b@x", "c@x\nDATA"}, CRVN_ERR_SMTP_REFUSED},
      {"a@x", {std::string("b@x\0c", 5)}, CRVN_ERR_SMTP_REFUSED},
  };
  for (const Case& c : cases) {
    FakeDialogue d;
    Outgoing mail(c.sender, c.to, "Subject: s\r\n\r\nbody\r\n");
    EXPECT_EQ(std::vector<Event>{Failed(c.code)}, Run(d, {&mail}));
    EXPECT_EQ(0, connections_);
  }
  // The same refusal between mails keeps the session for a later QUIT.
  FakeDialogue d;
  Outgoing good("a@x", {"b@x"}, "Subject: s\r\n\r\nbody\r\n");
  Outgoing bad("a@x", {"b@x\r\n"}, "Subject: s\r\n\r\nbody\r\n");
  EXPECT_EQ((std::vector<Event>{kAccepted, Failed(CRVN_ERR_SMTP_REFUSED)}), Run(d, {&good, &bad}));
  EXPECT_EQ("QUIT\r\n", d.commands.back());
  EXPECT_EQ(1u, d.data.size());
}

TEST_F(FakeSmtpTest, SendEmailWithoutASessionSendsNothing) {
  SmtpClient client;
  Recorder r;
  client.registerNotifySmtp(&r);
  MailAccount a = Account(25, 0);
  client.setAccount(&a, connection_);
  Outgoing mail("a@x", {"b@x"}, "Subject: s\r\n\r\nbody\r\n");
  client.setMail(&mail.raw);
  client.sendEmail();
  EXPECT_EQ(std::vector<Event>{Failed(CRVN_ERR_SMTP_NOTHING)}, r.events);
  MailAccount none;
  client.setAccount(&none, connection_);
  client.newConnection();  // no server: nothing at all
  EXPECT_EQ(1u, r.events.size());
}

TEST_F(FakeSmtpTest, SilentServerTimesOut) {
  // Fast once connected, so the connect itself runs on the real clock.
  FakeServer fake([](FakePeer& p) { p.HoldSilentlyOnAFastClock(); });
  Outgoing mail("a@x", {"b@x"}, "Subject: s\r\n\r\nbody\r\n");
  EXPECT_EQ(std::vector<Event>{Failed(CRVN_ERR_SMTP_TIMEOUT)}, SendAll(Account(fake.port(), 0, "127.0.0.1"), {&mail}));
}

// A greeting whose continuation lines never end: the reply's size limit
// ends the session, nothing is sent before it, and memory stays bounded.
TEST_F(FakeSmtpTest, AGreetingThatNeverEndsIsRefusedAtTheReplyLimit) {
  std::string sent;
  std::vector<Event> events;
  {
    FakeServer fake([&sent](FakePeer& p) {
      for (int i = 0; i < 4000 && !p.Stopping(); ++i) p.Send("220-still greeting " + std::string(40, 'x') + "\r\n");
      sent = p.ReadLine(std::chrono::milliseconds(200));
    });
    Outgoing mail("a@x", {"b@x"}, "Subject: s\r\n\r\nbody\r\n");
    events = SendAll(Account(fake.port(), 0, "127.0.0.1"), {&mail});
  }  // the fake's thread has ended: `sent` is its last word
  ASSERT_EQ(1u, events.size());
  EXPECT_NE(Event{kAccepted}, events[0]);
  EXPECT_EQ(std::string::npos, sent.find("EHLO"));
}

// A mail the fake stops reading half-way, so the send blocks.
std::string LargeMail() {
  std::string text = "Subject: big\r\n\r\n";
  while (text.size() < 4 * 1024 * 1024) text += std::string(70, 'x') + "\r\n";
  return text;
}

TEST_F(FakeSmtpTest, CancelAndDroppedConnectionDuringData) {
  plat::test::SetClockSpeed(10);  // slice = 100 ms
  struct Case {
    const char* name;
    std::function<void(SmtpClient&)> act;
    uint32_t code;
  } cases[] = {
      {"cancel", [](SmtpClient& c) { c.cancel(); }, CRVN_ERR_SMTP_ABORTED},
      {"dropped", [](SmtpClient&) { plat::test::SetConnectionStatus(plat::CONNMGR_STATUS_DISCONNECTED); },
       CRVN_ERR_CONNECTION_LOST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::test::SetConnectionStatus(plat::CONNMGR_STATUS_CONNECTED);
    FakeDialogue d;
    d.stopReadingInData = true;
    Outgoing mail("a@x", {"b@x"}, LargeMail());
    std::chrono::steady_clock::time_point acted;
    std::vector<Event> events = Run(d, {&mail}, 0, [&](SmtpClient& client) {
      while (!d.Saw("DATA\r\n")) std::this_thread::sleep_for(5ms);
      std::this_thread::sleep_for(200ms);
      acted = std::chrono::steady_clock::now();
      c.act(client);
    });
    EXPECT_EQ(std::vector<Event>{Failed(c.code)}, events);
    // From the act, not the start: a busy host may take seconds over the
    // dialogue before it; the time-out would take a minute.
    EXPECT_LT(std::chrono::steady_clock::now() - acted, 5s);
  }
}

}  // namespace
