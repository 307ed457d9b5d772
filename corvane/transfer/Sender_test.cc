// The sender over a real account store: the outbox sent through the real
// SMTP server, each mail filed in the sent tray with its attributes and
// classified, the outbox emptied; room checks, cancel; and Postfix for mails
// refused for good or for now and a cancel while it weighs a mail.
#include "corvane/transfer/Sender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountCreator.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXClassifierTestSupport_test.h"
#include "corvane/store/NXClassificationParamInterface.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/transfer/NXRASController.h"
#include "corvane/transfer/NXRetriever.h"
#include "corvane/transfer/TransferErrorCodes.h"
#include "platform/connmgr/ConnMgrTestHooks.h"
#include "platform/files/FileTestHooks.h"
#include "platform/sockets/SocketTestHooks.h"
#include "tests/servers/TestServers.h"
#include "tests/servers/WireCapture.h"

namespace {

using corvane::test::ServerKind;
using corvane::test::TestServers;
using corvane::test::WireCapture;
using Folder = std::unique_ptr<NXFolderInterface>;
using Event = std::pair<int, long>;
// Folder ids as OpenFolder() takes them. The inbox is read by its bare id, 1, in the retrieval
// tests.
constexpr uint32_t kOutbox = 2, kSentTray = 3;

// Keeps the notifications in the order they came, so one vector comparison checks which events
// were raised, how many and in what sequence. The third argument stays out of the pairs and is
// kept only for kind 2.
struct Recorder final : Sender::Notify {
  void OnEvent(int kind, long code, long extra) override {
    events.emplace_back(kind, code);
    if (kind == 2) detail = extra;
  }
  std::vector<Event> events;
  long detail = 0;
};

// One {1, 0} is expected for each mail that went out, so Sent(3) stands for three equal events in
// a row.
std::vector<Event> Sent(size_t n) { return std::vector<Event>(n, Event{1, 0}); }
// std::vector has no + of its own. The left side is taken by value, so joining onto the shared
// kConnecting leaves that constant as it is.
std::vector<Event> operator+(std::vector<Event> a, const std::vector<Event>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// A run that reaches the server raises both events; when no connection can be made, only {4, 1}
// comes, followed by the error.
const std::vector<Event> kConnecting{{4, 1}, {4, 2}};
// Expected when a run works through the outbox or stops at a full sent tray after sending. A
// cancel, a refusal for now and an empty outbox end without it.
const Event kClosing{3, 0};

// One Sender serves every Send() of a test, so a second call also checks that nothing from the
// first run, such as an old cancel or refusal, disturbs the next.
class SenderTest : public service_test::RamAccountTest {
 protected:
  void SetUp() override {
    RamAccountTest::SetUp();
    plat::test::ResetConnMgr();
    ASSERT_TRUE(NXAccountCreator().CreateFolders(u"mail")) << std::hex << GetCorvaneError();
    account_.reset(NXAccountInfoInterface::OpenAccountInfo(u"mail", u""));
    ASSERT_TRUE(account_);
    store_.reset(account_->OpenStorage());
    ASSERT_TRUE(store_) << std::hex << GetCorvaneError();
    sender_.RegisterNotify(&recorder_);
  }
  void TearDown() override {
    // The store was opened from the account, so it is closed first, and both go before the base
    // fixture is torn down. Left to the member destructors, they would close only after that.
    store_.reset();
    account_.reset();
    plat::test::ResetConnMgr();
    RamAccountTest::TearDown();
  }
  std::string Host(const std::string& devicePath) const { return Root(devicePath); }

  void UseServer(uint32_t port) {
    NXAccountInfoInterface::Attributes a;
    // The mask names the fields being set: three bits for the three values below. A later call
    // with other bits leaves these in force, which the round-trip test needs when it adds only the
    // POP settings.
    a.mask0 = 1u << 1 | 1u << 11 | 1u << 12;
    a.strSenderAddress = u"testuser@localhost";
    a.strSmtpServerName = u"127.0.0.1";
    a.uiSmtpServerPort = port;
    ASSERT_TRUE(account_->SetAccountInfoAttributes(a));
  }
  // A composed mail put into `folder`; its stored text.
  std::string Put(uint32_t folder, const std::u16string& subject, std::vector<std::u16string> to = {u"b@localhost"},
                  bool attach = false, const std::string& attached = "attached\n") {
    Email e;
    e.from = u"testuser@localhost";
    e.fromName = u"テスト";
    e.to = std::move(to);
    e.subject = subject;
    // The second line begins with a period, so each mail exercises the doubling in
    // SmtpClient::setMail(): it travels as "..dot line" and must arrive as ".dot line".
    e.textBody = u"本文です。\r\n.dot line\r\n";
    if (attach) {
      // The file has to exist before Encode() runs, because the enclosure below carries only a
      // folder and a name, not the contents.
      plat::test::WriteHostFile(Host("/a.txt"), attached);
      Enclosure att;
      att.folder = u"\\";
      att.name = u"a.txt";
      e.attachments = {att};
    }
    std::string raw;
    // EXPECT and not ASSERT here: a fatal assertion needs a function that returns void, and this
    // one returns the text.
    EXPECT_TRUE(EmlCompose().Encode(&e, &raw));
    Folder f(store_->OpenFolder(folder));
    uint32_t id = 0;
    EXPECT_TRUE(f && f->CreateMessage(&id, static_cast<uint32_t>(raw.size())));
    std::unique_ptr<NXMessageInterface> m(f->OpenMessage(id));
    EXPECT_TRUE(m && m->Write(raw));
    return raw;
  }
  // The tests index the result by position, so they count on the ids coming in the order in which
  // the mails were put into the folder.
  std::vector<uint32_t> Ids(uint32_t folder) {
    Folder f(store_->OpenFolder(folder));
    std::vector<uint32_t> ids;
    EXPECT_TRUE(f && f->GetMessageIds(&ids));
    return ids;
  }
  std::string Text(uint32_t id) {
    std::unique_ptr<NXMessageInterface> m(store_->OpenMessage(id));
    std::string text;
    EXPECT_TRUE(m && m->Read(&text));
    return text;
  }
  // The tests expect 1 when at least one mail went out and the run reached its end, even if others
  // were refused for good. They expect 0 when nothing was sent or the run broke off, even after
  // three of five mails.
  int Send() { return sender_.SendMultiMail(account_.get(), &controller_, u""); }

  std::unique_ptr<NXAccountInfoInterface> account_;
  std::unique_ptr<NXStorageInterface> store_;
  NXRASController controller_;
  Sender sender_;
  Recorder recorder_;
};

class RealSenderTest : public SenderTest {
 protected:
  void SetUp() override {
    CORVANE_REQUIRE_TEST_SERVERS();
    SenderTest::SetUp();
    if (WithPop())
      ASSERT_TRUE(servers_.Start({ServerKind::Pop3, ServerKind::Smtp}));
    else
      ASSERT_TRUE(servers_.Start({ServerKind::Smtp}));
    // 25 offers STARTTLS, which the mail waits for.
    plat::test::SetExtraTrustedCaFile(servers_.CaFile());
    // Port 25 by itself does not make SmtpClient ask for TLS. AfterGreeting() switches when the
    // EHLO reply offers STARTTLS, so the CA has to be in place before the first Send().
    UseServer(25);
  }
  void TearDown() override {
    // The extra CA is not held by the fixture, so it must be taken back by hand or it could carry
    // over into the next test.
    plat::test::SetExtraTrustedCaFile("");
    SenderTest::TearDown();
  }
  // Asked from SetUp(), which runs once the whole object is built, so a derived fixture's override
  // takes effect. A call from the constructor would get this version.
  virtual bool WithPop() const { return false; }
  TestServers servers_;
};

class RoundTripSenderTest : public RealSenderTest {
 protected:
  bool WithPop() const override { return true; }
};

TEST_F(RealSenderTest, OutboxIsSentFiledClassifiedAndEmptied) {
  uint32_t ruled = 0;
  {
    // The tray and the rules are held only inside this block and are released before the run
    // starts.
    Folder sentTray(store_->OpenFolder(kSentTray));
    ASSERT_TRUE(sentTray && sentTray->CreateFolder(u"ruled", &ruled));
    std::unique_ptr<NXClassificationParamInterface> rules(account_->OpenClassificationParamInterface());
    NXClassificationParamInterface::Attributes r;
    r.name = u"r";
    r.field = u"件名";
    // Found in the subject "rule me" but in neither of the other two, so exactly one of the three
    // sent copies should move to the subfolder.
    r.keyword = u"rule";
    r.folderId = ruled;
    r.type = 2;
    ASSERT_TRUE(rules && rules->SetAttributes({r}));
  }
  // Two recipients, yet one message at the server and one filed copy. The recipient attribute
  // checked below holds only the first address.
  Put(kOutbox, u"最初", {u"b@localhost", u"c@localhost"});
  // The address is given with a display name; the filed attribute must be the bare d@localhost.
  Put(kOutbox, u"rule me", {u"Name <d@localhost>"}, true);
  Put(kOutbox, u"last");

  EXPECT_EQ(1, Send());
  EXPECT_EQ((kConnecting + Sent(3) + std::vector<Event>{kClosing}), recorder_.events);
  EXPECT_TRUE(Ids(kOutbox).empty());
  // The delivered mails are read by index below, so all three must have arrived first.
  ASSERT_TRUE(servers_.WaitSmtpMessages(3));
  const std::vector<std::string> delivered = servers_.SmtpMessages();

  // Every sent copy is what the server got; the ruled one moved on.
  std::vector<uint32_t> filed = Ids(kSentTray);
  std::vector<uint32_t> moved = Ids(ruled);
  // The second mail has left the tray, so filed[1] is the third mail: deliveries 0, 1 and 2 pair
  // with filed[0], moved[0] and filed[1].
  ASSERT_EQ(2u, filed.size());
  ASSERT_EQ(1u, moved.size());
  // An exact match shows that the doubled periods were undone and that the end of the data added
  // no line: SmtpClient uses the text's own last line end as the first half of the terminator.
  EXPECT_EQ(delivered[0], Text(filed[0]));
  EXPECT_EQ(delivered[1], Text(moved[0]));
  EXPECT_EQ(delivered[2], Text(filed[1]));

  struct Expect {
    uint32_t id;
    const char16_t* recipient;
    const char16_t* subject;
    uint8_t attachment;
  } expect[] = {{filed[0], u"b@localhost", u"最初", 0}, {moved[0], u"d@localhost", u"rule me", 1},
                {filed[1], u"b@localhost", u"last", 0}};
  for (const Expect& x : expect) {
    std::unique_ptr<NXMessageInterface> m(store_->OpenMessage(x.id));
    NXMessageInterface::Attributes a;
    a.mask = NXMessageInterface::kAllFields;
    ASSERT_TRUE(m && m->GetAttributes(&a));
    EXPECT_EQ(0, a.unread);
    EXPECT_EQ(x.attachment, a.attachment);
    EXPECT_EQ(NXMessageInterface::kOriginOutgoing, a.originKind);
    EXPECT_EQ(x.recipient, a.recipient);
    EXPECT_EQ(x.subject, a.shortSubject);
    EXPECT_EQ(u"testuser@localhost", a.sender);
    EXPECT_EQ(u"テスト", a.shortSender) << "the display name, without quotes";
    EXPECT_NE(0, a.date.wYear);
  }
}

TEST_F(RealSenderTest, FiveMailsWithThreeFreePlacesSendThree) {
  {
    Folder sentTray(store_->OpenFolder(kSentTray));
    ASSERT_TRUE(sentTray);
    // The tray starts empty and 997 small messages leave three places. The check on the remaining
    // count guards that sum: if the folder limit changes, it fails here and not in the event
    // comparison.
    std::vector<uint32_t> ids(997);
    for (uint32_t& id : ids) ASSERT_TRUE(sentTray->CreateMessage(&id, 16));
    ASSERT_EQ(3u, sentTray->GetRemainMessageCount());
  }
  std::vector<std::string> texts;
  for (char16_t c : std::u16string(u"12345")) texts.push_back(Put(kOutbox, std::u16string(u"mail ") + c));

  EXPECT_EQ(0, Send());
  // The session is closed before the full tray is reported, and the result is 0 although three
  // mails went out.
  EXPECT_EQ((kConnecting + Sent(3) + std::vector<Event>{kClosing, {2, CRVN_ERR_SEND_SENT_TRAY_FULL}}),
            recorder_.events);
  ASSERT_TRUE(servers_.WaitSmtpMessages(3));
  std::vector<uint32_t> left = Ids(kOutbox);
  ASSERT_EQ(2u, left.size());
  EXPECT_EQ(texts[3], Text(left[0]));
  EXPECT_EQ(texts[4], Text(left[1]));

  // A full tray sends nothing at all.
  recorder_.events.clear();
  // No connecting events this time: with no free place at the start, the run ends before it dials.
  EXPECT_EQ(0, Send());
  EXPECT_EQ((std::vector<Event>{{2, CRVN_ERR_SEND_SENT_TRAY_FULL}}), recorder_.events);
  EXPECT_EQ(3u, servers_.SmtpMessages().size());
}

TEST_F(RealSenderTest, CancelBeforeTheFirstMailAndAnEmptyOutbox) {
  // An empty outbox is noticed only after connecting, and is reported as a storage error.
  EXPECT_EQ(0, Send());
  EXPECT_EQ((kConnecting + std::vector<Event>{{2, CRVN_ERR_SEND_STORAGE}}), recorder_.events);

  const std::string text = Put(kOutbox, u"kept");
  recorder_.events.clear();
  // The cancel comes before the run it is meant for. It must be remembered and still stop that
  // run, which connects but hands no mail to the server.
  sender_.Cancel();
  EXPECT_EQ(0, Send());
  EXPECT_EQ((kConnecting + std::vector<Event>{{2, CRVN_ERR_SEND_CANCELLED}}), recorder_.events);
  ASSERT_EQ(1u, Ids(kOutbox).size());
  EXPECT_EQ(text, Text(Ids(kOutbox)[0]));
  EXPECT_TRUE(servers_.SmtpMessages().empty());
}

TEST_F(RoundTripSenderTest, SentMailComesBackThroughDovecotAndTheRetriever) {
  NXAccountInfoInterface::Attributes pop;
  // Four bits for the four POP values; the SMTP settings made in SetUp() stay as they were.
  pop.mask0 = 1u << 2 | 1u << 3 | 1u << 4 | 1u << 5;
  pop.strPopServerName = u"127.0.0.1";
  pop.uiPopServerPort = 110;
  pop.strPopUserName = u"testuser";
  pop.strPopPasswd = u"testpass";
  ASSERT_TRUE(account_->SetAccountInfoAttributes(pop));
  Put(kOutbox, u"往復の件名", {u"testuser@localhost"}, true);

  ASSERT_EQ(1, Send());
  ASSERT_TRUE(servers_.WaitSmtpMessages(1));
  servers_.AddPop3Message(servers_.SmtpMessages()[0]);  // the server's local delivery
  NXRetriever retriever;
  ASSERT_TRUE(retriever.RetrieveMessages(account_.get(), &controller_, "")) << std::hex << GetCorvaneError();

  std::vector<uint32_t> inbox = Ids(1), sent = Ids(kSentTray);
  ASSERT_EQ(1u, inbox.size());
  ASSERT_EQ(1u, sent.size());
  const std::string sentText = Text(sent[0]), receivedText = Text(inbox[0]);
  Email out, in;
  ASSERT_TRUE(EmlCompose().Decode(&out, &sentText));
  ASSERT_TRUE(EmlCompose().Decode(&in, &receivedText));
  // Checked against the literal as well, because two copies garbled in the same way would still
  // agree with each other.
  EXPECT_EQ(u"往復の件名", in.subject);
  EXPECT_EQ(out.subject, in.subject);
  EXPECT_EQ(out.from, in.from);
  EXPECT_EQ(out.fromName, in.fromName);
  EXPECT_EQ(out.to, in.to);
  EXPECT_EQ(out.messageId, in.messageId);
  EXPECT_EQ(out.dateText, in.dateText);
  EXPECT_EQ(out.textBody, in.textBody);
  ASSERT_EQ(1u, in.attachments.size());
  EXPECT_EQ(out.attachments[0].name, in.attachments[0].name);
}

// The account's SSL tick reaches both clients: on the plain ports 110 and
// 25 the retrieval asks for STLS and the sending for STARTTLS.
TEST_F(RoundTripSenderTest, TheSslTickEncryptsSendingAndReceivingOnPlainPorts) {
  plat::test::SetExtraTrustedCaFile(servers_.CaFile());
  // The empty log has to be there before the Sender and the retriever are made; the two checks at
  // the end read what they append to it.
  std::filesystem::create_directories(Host("/Application Data/Pelagon"));
  plat::test::WriteHostFile(Host("/Application Data/Pelagon/QuilloLog.txt"), "");
  NXAccountInfoInterface::Attributes a;
  a.mask0 = 1u << 2 | 1u << 3 | 1u << 4 | 1u << 5 | 1u << 11;
  // The SSL tick has its bit in the second mask. The SMTP port is not set here, so 25 from SetUp()
  // remains, and with the tick SmtpClient gives up on a server without STARTTLS.
  a.mask1 = 1u << 9;
  a.strPopServerName = a.strSmtpServerName = u"localhost";
  a.uiPopServerPort = 110;
  a.strPopUserName = u"testuser";
  a.strPopPasswd = u"testpass";
  a.bSSLEnabled = true;
  ASSERT_TRUE(account_->SetAccountInfoAttributes(a));
  Put(kOutbox, u"暗号化");
  // The fixture's own sender_ was built before the log existed, so it can't be used here. No
  // listener is registered, so the return value and the log carry the result.
  Sender sender;  // made after the log file, so it logs
  ASSERT_EQ(1, sender.SendMultiMail(account_.get(), &controller_, u""));
  ASSERT_TRUE(servers_.WaitSmtpMessages(1));
  servers_.AddPop3Message(servers_.SmtpMessages()[0]);
  NXRetriever retriever;
  EXPECT_TRUE(retriever.RetrieveMessages(account_.get(), &controller_, "")) << std::hex << GetCorvaneError();
  plat::test::SetExtraTrustedCaFile("");
  EXPECT_EQ(1u, Ids(1).size());
  const std::string log = plat::test::ReadHostFile(Host("/Application Data/Pelagon/QuilloLog.txt"));
  // The bracket ties the match to a logged command. The server's own offer reads "250-STARTTLS"
  // and would not prove that the client asked for it.
  EXPECT_NE(std::string::npos, log.find("]STARTTLS\r\n")) << log;
  EXPECT_NE(std::string::npos, log.find("]STLS\r\n")) << log;
}

// Postfix as it is run: a size limit, a recipient unknown, a recipient busy,
// a content check that takes its time.
class PostfixSenderTest : public SenderTest {
 protected:
  void SetUp() override {
    CORVANE_REQUIRE_TEST_SERVERS();
    SenderTest::SetUp();
  }
  void TearDown() override {
    plat::test::SetExtraTrustedCaFile("");
    SenderTest::TearDown();
  }
  // Called by each test and not by SetUp(), since every test needs its own Postfix settings before
  // the server starts.
  void Start(const corvane::test::ServerOptions& o) {
    ASSERT_TRUE(servers_.Start({ServerKind::Postfix}, o));
    plat::test::SetExtraTrustedCaFile(servers_.CaFile());
    UseServer(25);
  }
  TestServers servers_;
};

// A mail refused for good (over the size, an unknown recipient) stays in the
// outbox as it was, with its reason, and the rest of the outbox is sent.
TEST_F(PostfixSenderTest, MailsRefusedForGoodStayAndTheRestIsSent) {
  corvane::test::ServerOptions o;
  // Postfix announces this limit in its EHLO reply. The first mail's attachment alone is 300000
  // bytes, so SmtpClient::MailFrom() refuses the mail before sending a command for it.
  o.postfixMain = "message_size_limit = 200000\n";
  // The enhanced code 5.1.1 names neither a policy, a full mailbox nor the size, so SmtpClient
  // keeps the plain REFUSED code and, as it is a 5xx, resets the session for the next mail.
  o.postfixRecipientAccess = "c@example.jp 550 5.1.1 User unknown\n";
  Start(o);
  std::vector<std::string> texts;
  texts.push_back(Put(kOutbox, u"大きいメール", {u"b@example.jp"}, true, std::string(300000, 'x')));
  texts.push_back(Put(kOutbox, u"宛先不明", {u"b@example.jp", u"c@example.jp"}));
  Put(kOutbox, u"届く");

  EXPECT_EQ(1, Send());
  EXPECT_EQ((kConnecting + std::vector<Event>{{0, CRVN_ERR_SMTP_TOO_BIG}, {0, CRVN_ERR_SMTP_REFUSED}} + Sent(1) +
             std::vector<Event>{kClosing}),
            recorder_.events);
  const std::vector<uint32_t> left = Ids(kOutbox);
  ASSERT_EQ(2u, left.size());
  EXPECT_EQ(texts[0], Text(left[0]));
  EXPECT_EQ(texts[1], Text(left[1]));
  EXPECT_EQ(1u, Ids(kSentTray).size());
  ASSERT_TRUE(servers_.WaitPostfixMessages(1));
  const auto& refusals = sender_.Refusals();
  ASSERT_EQ(2u, refusals.size());
  EXPECT_EQ(CRVN_ERR_SMTP_TOO_BIG, refusals[0].code);
  EXPECT_EQ(u"大きいメール", refusals[0].subject);
  EXPECT_EQ(200000u, refusals[0].sizeLimit);
  EXPECT_EQ(CRVN_ERR_SMTP_REFUSED, refusals[1].code);
  EXPECT_EQ(u"宛先不明", refusals[1].subject);
  EXPECT_EQ("c@example.jp", refusals[1].recipient);
  EXPECT_EQ(std::string::npos, servers_.PostfixLog().find("too big")) << "nothing uploaded in vain";

  // The next run sends what is still there and stops nowhere.
  recorder_.events.clear();
  // The same two refusals and a normal close, but 0 this time, because no mail went out.
  EXPECT_EQ(0, Send());
  EXPECT_EQ((kConnecting + std::vector<Event>{{0, CRVN_ERR_SMTP_TOO_BIG}, {0, CRVN_ERR_SMTP_REFUSED}, kClosing}),
            recorder_.events);
}

// A relay without a login refused by Postfix's policy: the mail stays in
// the outbox as it was, with the reason kept in its file for when the person
// opens it, and the rest goes out.
TEST_F(PostfixSenderTest, APolicyRefusalIsKeptWithTheMailInTheOutbox) {
  corvane::test::ServerOptions o;
  // The test's own address lies outside mynetworks and no login is made, so Postfix takes mail
  // only for the domain it hosts: example.jp passes, other.example is refused as relaying.
  o.postfixMain =
      "mynetworks = 192.0.2.0/24\nvirtual_mailbox_domains = example.jp\n"
      "smtpd_relay_restrictions = permit_mynetworks, permit_sasl_authenticated, reject_unauth_destination\n";
  Start(o);
  const std::string text = Put(kOutbox, u"外部宛て", {u"friend@other.example"});
  Put(kOutbox, u"届く", {u"b@example.jp"});
  EXPECT_EQ(1, Send());
  EXPECT_EQ((kConnecting + std::vector<Event>{{0, CRVN_ERR_SMTP_POLICY}} + Sent(1) + std::vector<Event>{kClosing}),
            recorder_.events);
  ASSERT_EQ(1u, sender_.Refusals().size());
  // The three-digit reply code and the space after it are cut off; the enhanced code stays. Its
  // middle number, 7, is what makes this a policy refusal.
  EXPECT_EQ("5.7.1 <friend@other.example>: Relay access denied", sender_.Refusals()[0].serverText);
  const std::vector<uint32_t> left = Ids(kOutbox);
  ASSERT_EQ(1u, left.size());
  // The reason is stored beside the mail and must not change its text.
  EXPECT_EQ(text, Text(left[0]));
  std::unique_ptr<NXMessageInterface> m(store_->OpenMessage(left[0]));
  NXMessageInterface::Attributes a;
  // The note is asked for by its own bit, in addition to the other fields.
  a.mask = NXMessageInterface::kAllFields | NXMessageInterface::kSendNote;
  ASSERT_TRUE(m && m->GetAttributes(&a)) << std::hex << GetCorvaneError();
  Sender::Refusal kept;
  ASSERT_TRUE(Sender::ReadRefusalNote(a.sendNote, &kept)) << a.sendNote;
  EXPECT_EQ(CRVN_ERR_SMTP_POLICY, kept.code);
  EXPECT_EQ("friend@other.example", kept.recipient);
  EXPECT_EQ(sender_.Refusals()[0].serverText, kept.serverText);

  // The mail written anew (as an edit saves it) carries no old reason.
  Email rewritten;
  ASSERT_TRUE(EmlCompose().Decode(&rewritten, &text));
  ASSERT_TRUE(m->Write(&rewritten));
  // A marker value, so that the empty string below can only have come from GetAttributes().
  a.sendNote = "x";
  ASSERT_TRUE(m->GetAttributes(&a));
  EXPECT_EQ("", a.sendNote);
}

// A recipient refused for now ends the run: the mail stays and is named.
TEST_F(PostfixSenderTest, ARecipientRefusedForNowEndsTheRun) {
  corvane::test::ServerOptions o;
  // A 4xx may pass later. 4.2.1 is neither the "too many recipients" 4.5.3, which would split the
  // mail into two transactions, nor the full mailbox 4.2.2, so the code is the one for a temporary
  // recipient refusal.
  o.postfixRecipientAccess = "d@example.jp 450 4.2.1 Mailbox busy\n";
  Start(o);
  Put(kOutbox, u"一通目");
  Put(kOutbox, u"混雑", {u"b@example.jp", u"d@example.jp", u"e@example.jp"});
  Put(kOutbox, u"三通目");
  EXPECT_EQ(0, Send());
  EXPECT_EQ((kConnecting + Sent(1) + std::vector<Event>{{0, CRVN_ERR_SMTP_RCPT_TEMPORARY}}), recorder_.events);
  // The busy mail and the one after it, which is not tried. No closing event comes, as the run
  // breaks off.
  EXPECT_EQ(2u, Ids(kOutbox).size());
  ASSERT_EQ(1u, sender_.Refusals().size());
  EXPECT_EQ("d@example.jp", sender_.Refusals()[0].recipient);
  EXPECT_EQ(u"混雑", sender_.Refusals()[0].subject);
}

// Cancelled while the server weighs the mail: it is not filed as sent and
// stays in the outbox; the person learns the server may have it.
TEST_F(PostfixSenderTest, CancelBeforeTheReplyToTheDataKeepsTheMail) {
  corvane::test::ServerOptions o;
  // Plain, so that the capture sees the end of the data go out.
  o.postfixMain = "smtpd_end_of_data_restrictions = sleep 15, reject\nsmtpd_tls_security_level = none\n";
  Start(o);
  WireCapture wire({25});
  ASSERT_TRUE(wire.ok());
  const std::string text = Put(kOutbox, u"審査中");
  // Lets the thread finish if Send() returns before the end of the data is seen; otherwise join()
  // would wait for good.
  std::atomic<bool> done{false};
  std::thread canceller([&] {
    // The captured text is gathered in one string because the five-byte end mark may be split
    // between two Take() calls. The body's ".dot line" can't be taken for it, since its period is
    // doubled and text follows.
    for (std::string seen; !done && seen.find("\r\n.\r\n") == std::string::npos; seen += wire.Take())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sender_.Cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(0, Send());
  done = true;
  canceller.join();
  // Postfix sits on the mail for 15 seconds, so ending in under 10 shows that the cancel, not the
  // server's answer, ended the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // The data had gone out in full when the cancel came, so the result is "unconfirmed" and not
  // "aborted".
  EXPECT_EQ((kConnecting + std::vector<Event>{{0, CRVN_ERR_SMTP_UNCONFIRMED}}), recorder_.events);
  ASSERT_EQ(1u, Ids(kOutbox).size());
  EXPECT_EQ(text, Text(Ids(kOutbox)[0]));
  EXPECT_TRUE(Ids(kSentTray).empty());
}

// Needs no test server: the first run fails while the connection is being set up, the second
// before that.
TEST_F(SenderTest, NoConnectionAndUnreadableSettings) {
  Put(kOutbox, u"x");
  UseServer(25);
  plat::test::SetEstablishOutcomes({}, {false, plat::CONNMGR_STATUS_CONNECTIONFAILED});
  EXPECT_EQ(0, Send());
  // The second connecting event is missing, since the connection was never established.
  EXPECT_EQ((std::vector<Event>{{4, 1}, {2, CRVN_ERR_SEND_NO_CONNECTION}}), recorder_.events);

  recorder_.events.clear();
  EXPECT_EQ(0, sender_.SendMultiMail(nullptr, &controller_, u""));
  // Without an account there is nothing to connect with, so not even the first connecting event is
  // raised.
  EXPECT_EQ((std::vector<Event>{{2, CRVN_ERR_SEND_SETTINGS}}), recorder_.events);
}

}  // namespace
