// The retriever against the real Dovecot and a real account store: repeated
// runs neither duplicate nor miss mail (with and without deleting on the
// server, after a cancelled run), the account's rules file mail into their
// folders, partial mail is replaced by a selected retrieval, oversize mail
// keeps its header with the marker line, the message limit stops a run, and
// clearing deletes what is held. The carrier-account auto retriever last.
#include "corvane/transfer/NXRetriever.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountCreator.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXAccountInfoSet.h"
#include "corvane/store/NXClassificationParamInterface.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXMessageStoreIO.h"
#include "corvane/store/NXPowerCutTestSupport_test.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/store/NXSystemInfoInterface.h"
#include "corvane/store/RegistryValues.h"
#include "corvane/store/ServiceErrorCodes.h"
#include "corvane/transfer/NXAutoRetriever.h"
#include "corvane/transfer/NXRASController.h"
#include "corvane/transfer/RetrievalBatch.h"
#include "corvane/transfer/RetrievalStorer.h"
#include "corvane/transfer/TransferErrorCodes.h"
#include "platform/connmgr/ConnMgrTestHooks.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/text/CodePage.h"
#include "platform/sockets/SocketTestHooks.h"
#include "tests/servers/TestServers.h"

namespace {

using corvane::test::ServerKind;
using corvane::test::TestServers;

constexpr uint32_t kInbox = 1;

// A second process that retrieves the account named by CORVANE_RETRIEVE_WORKER
// once (the test binary started again); exit status 0 when it stored mail.
int RunRetrieveWorkerIfAsked() {
  // An ordinary test process has no such variable, so the function returns at once and the tests
  // run as usual.
  const char* name = std::getenv("CORVANE_RETRIEVE_WORKER");
  if (!name) return 0;
  // The started worker shares no memory with the test that launched it, so the CA the fixture
  // trusts has to arrive as a path in the environment and be set before the session opens.
  if (const char* ca = std::getenv("CORVANE_TEST_CA_FILE")) plat::test::SetExtraTrustedCaFile(ca);
  std::unique_ptr<NXAccountInfoInterface> account(
      NXAccountInfoInterface::OpenAccountInfo(plat::SjisToWide(name), u""));
  NXRASController ras;
  NXRetriever retriever;
  // Leaving by _exit means the worker never goes on to the test runner. A failed open, a failed
  // retrieval and a run that finds no new mail give status 1 alike.
  _exit(account && retriever.RetrieveMessages(account.get(), &ras, "") ? 0 : 1);
}
// Only the initialiser's side effect matters: it runs during static initialisation, so a worker
// process does its retrieval here and is gone before any test starts.
const int kRetrieveWorker = RunRetrieveWorkerIfAsked();

// Forks and starts this same binary again as a worker. The variables are set in the child alone,
// so the test process never takes itself for a worker. The caller has to collect the returned pid
// with waitpid.
pid_t StartRetrieveWorker(const std::string& root, const char* account, const std::string& caFile) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("CORVANE_TEST_CA_FILE", caFile.c_str(), 1);
    setenv("CORVANE_DEVICE_ROOT", root.c_str(), 1);
    setenv("CORVANE_RETRIEVE_WORKER", account, 1);
    // The exec gives the worker a fresh image, without the fixture's open account or registered
    // listener; what it needs to know travels in the three variables above.
    execl("/proc/self/exe", "retrieve_worker", static_cast<char*>(nullptr));
    // Reached only when execl fails. The status is not 0, so the caller counts it as a worker that
    // stored nothing.
    _exit(127);
  }
  return pid;
}

// Keeps the events as text, progress and next-message events left out:
// "11.1 11.2 12.3 7.3 0 0 4.2 3.200201c".
class Listener : public NXRetriever::Notify {
 public:
  // The hook runs before the filter and before the event is added to the trace, so a test can act
  // at an exact point of a run, progress events included.
  bool OnEvent(unsigned event, long w, long l) override {
    if (onEvent) onEvent(event, w, l);
    if (event == NXRetriever::kEventProgress || event == NXRetriever::kEventNext) return true;
    char item[48];
    // Errors are written in hex, with the detail after a slash only when it is not 0: code
    // 0x200201d with detail 1 becomes "3.200201d/1", code 0x2002008 with detail 0 becomes
    // "3.2002008". Events 0 to 2 are a bare number, the rest carry wParam in decimal.
    if (event == NXRetriever::kEventError)
      std::snprintf(item, sizeof item, "3.%lx%s", w, l ? ("/" + std::to_string(l)).c_str() : "");
    else if (event <= NXRetriever::kEventHeaderOnly)
      std::snprintf(item, sizeof item, "%u", event);
    else
      std::snprintf(item, sizeof item, "%u.%ld", event, w);
    trace += (trace.empty() ? "" : " ") + std::string(item);
    return true;
  }
  bool QueryActive(bool* active) override {
    *active = true;
    return true;
  }
  // Returns the trace and leaves it empty, so the next expectation sees only the events after this
  // call. A run whose trace is not taken shows up in front of the next one.
  std::string Take() {
    std::string t;
    t.swap(trace);
    return t;
  }
  std::string trace;
  // Optional, called for each event on the thread that runs the retrieval. Tests that set it for
  // one run clear it before the next, because it would act again there.
  std::function<void(unsigned, long, long)> onEvent;
};

// The date is fixed, so equal arguments give byte-identical mails. Tests rely on this when they
// compare whole stored texts with what was put on the server.
std::string Message(const std::string& from, const std::string& subject, const std::string& body = "text\r\n") {
  return "From: " + from + "\r\nTo: me@example.jp\r\nSubject: " + subject +
         "\r\nDate: Mon, 14 Dec 2026 10:00:00 +0900\r\n\r\n" + body;
}

// Tests fill this by position: {false, true, 2} asks for the first two body lines of a mail,
// {false, false, 0, 2} sets a limit of two messages, and {} leaves received mail on the server,
// whole and unlimited.
struct AccountSetup {
  bool deleteOnServer = false;
  bool partial = false;
  uint32_t partialLines = 0;
  uint32_t limit = 0;  // 0: no message limit
};

class RetrieverTest : public plat::test::DeviceRootTest {
 protected:
  // The registry's DataPath and the directory it names must both be there before MakeAccount
  // creates the account's folders.
  void SetUp() override {
    plat::test::ResetConnMgr();
    NXAccountForgetNames();
    ASSERT_TRUE(SetRegistryValue(plat::HKEY_CURRENT_USER, kNXProgramKey, u"DataPath", u"\\Accounts\\"));
    ASSERT_TRUE(plat::CreateDirectory(u"\\Accounts"));
    MakeAccount();
    ASSERT_TRUE(retriever_.registerNotify(&listener_));
  }
  void TearDown() override {
    // The account is closed before the names are forgotten and the connection manager is reset, so
    // no open account outlives the state it was opened under.
    account_.reset();
    NXAccountForgetNames();
    plat::test::ResetConnMgr();
  }
  // An account with its standard trays (the inbox is folder 1).
  void MakeAccount(const std::u16string& name = u"mail") {
    // Also called in the middle of a test to switch to a second, empty account: account_ then
    // refers to the new one, and the helpers below read that one from there on.
    NXAccountCreator creator;
    ASSERT_TRUE(creator.CreateFolders(name)) << std::hex << GetCorvaneError();
    account_.reset(NXAccountInfoInterface::OpenAccountInfo(name, u""));
    ASSERT_TRUE(account_);
  }
  void Configure(const AccountSetup& s) {
    NXAccountInfoInterface::Attributes a;
    // Nine bits for the nine attributes assigned below. An attribute added to this function needs
    // its bit here as well.
    a.mask0 = (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 8) | (1u << 9) | (1u << 10) | (1u << 23) |
              (1u << 24);
    a.strPopServerName = u"127.0.0.1";
    a.uiPopServerPort = 110;
    a.strPopUserName = u"testuser";
    a.strPopPasswd = u"testpass";
    // The attribute's name reads the other way round: true goes with deletion. Tests that pass
    // true expect whole mail to be gone from the server after the run and the UID list to be
    // empty.
    a.bMessageLeavingEnabled = s.deleteOnServer;
    a.bPartialRetrievingEnabled = s.partial;
    a.uiPartialRetrievingLines = s.partialLines;
    // A limit of 0 switches the limit off; it does not mean an account that may hold no messages.
    a.bRemoveOldMessageEnabled = s.limit != 0;
    a.ulRemoveOldMessageCnt = s.limit;
    ASSERT_TRUE(account_->SetAccountInfoAttributes(a)) << std::hex << GetCorvaneError();
  }
  // A folder below the inbox and a rule that files mail from `sender` there.
  uint32_t RuleFolder(const std::u16string& sender) {
    // The new folder's id goes into the rule and back to the caller, who reads the folder with
    // Texts to see what the rule moved. The account must be open, and each account needs a rule of
    // its own.
    std::unique_ptr<NXStorageInterface> storage(account_->OpenStorage());
    std::unique_ptr<NXFolderInterface> inbox(storage->OpenFolder(kInbox));
    uint32_t id = 0;
    EXPECT_TRUE(inbox->CreateFolder(u"Boss", &id));
    std::unique_ptr<NXClassificationParamInterface> rules(account_->OpenClassificationParamInterface());
    NXClassificationParamInterface::Attributes rule;
    rule.name = u"boss";
    rule.field = u"From";
    rule.keyword = sender;
    rule.folderId = id;
    rule.type = 1;
    EXPECT_TRUE(rules->SetAttributes({rule}));
    return id;
  }
  // Texts of a folder's messages, sorted.
  std::vector<std::string> Texts(uint32_t folderId) {
    // Storage and folder are opened anew on each call, so the result reflects what the account
    // store holds now and not what an earlier handle saw.
    std::unique_ptr<NXStorageInterface> storage(account_->OpenStorage());
    std::unique_ptr<NXFolderInterface> folder(storage->OpenFolder(folderId));
    std::vector<uint32_t> ids;
    folder->GetMessageIds(&ids);
    std::vector<std::string> texts;
    for (uint32_t id : ids) {
      std::unique_ptr<NXMessageInterface> m(storage->OpenMessage(id));
      std::string t;
      m->Read(&t);
      texts.push_back(t);
    }
    // Sorted so that a comparison does not depend on the order of ids; the expected list has to go
    // through Sorted as well.
    std::sort(texts.begin(), texts.end());
    return texts;
  }
  std::vector<uint32_t> Ids(uint32_t folderId) {
    std::unique_ptr<NXStorageInterface> storage(account_->OpenStorage());
    std::unique_ptr<NXFolderInterface> folder(storage->OpenFolder(folderId));
    std::vector<uint32_t> ids;
    folder->GetMessageIds(&ids);
    return ids;
  }
  size_t UidListSize() {
    std::vector<std::u16string> uids;
    account_->GetUIDL(&uids);
    return uids.size();
  }
  // The empty password selects the stored one, so Configure must have run before. Events arrive on
  // this thread, which makes the listener's trace complete when the call returns.
  bool Retrieve() { return retriever_.RetrieveMessages(account_.get(), &ras_, ""); }
  // A storer that decodes nothing and files each text into `filed`.
  std::unique_ptr<RetrievalStorer> RecordingStorer(std::vector<std::string>* filed) {
    // The filing callback keeps the pointer and is called from the storer's own thread. The vector
    // must therefore outlive the storer, and a test should read it only after Flush has returned.
    return std::make_unique<RetrievalStorer>(
        account_.get(), [](std::string&, const std::string&, bool, NXClassifier::Classified*) { return true; },
        [filed](const std::string& text, const NXClassifier::Classified&) {
          filed->push_back(text);
          return true;
        });
  }

  std::unique_ptr<NXAccountInfoInterface> account_;
  NXRASController ras_;
  NXRetriever retriever_;
  Listener listener_;
};

class RetrieverServerTest : public RetrieverTest {
 protected:
  void SetUp() override {
    CORVANE_REQUIRE_TEST_SERVERS();
    // The base fixture goes first because it creates the account and registers the listener; the
    // server starts last, once its CA has somewhere to be registered.
    RetrieverTest::SetUp();
    // Dovecot offers STLS: its CA is trusted, as a public one would be.
    corvane::test::TestServers::TrustCaWhileRunning(plat::test::SetExtraTrustedCaFile);
    ASSERT_TRUE(servers_.Start({ServerKind::Pop3}));
  }
  TestServers servers_;
};

// Takes the list by value, so the caller's own vector keeps its order.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST_F(RetrieverServerTest, RepeatedRunsNeitherDuplicateNorMissAndRulesFileMail) {
  // The first pass leaves mail on the server and the second deletes it. Only the bookkeeping may
  // differ: the mail filed and the events told are expected to be the same.
  for (bool deleteOnServer : {false, true}) {
    SCOPED_TRACE(deleteOnServer ? "delete on server" : "leave on server");
    if (deleteOnServer) {
      // A fresh account and mailbox.
      servers_.Stop();
      ASSERT_TRUE(servers_.Start({ServerKind::Pop3}));
      MakeAccount(u"second");
    }
    Configure({deleteOnServer});
    // The rule must exist before the first run, since mail is filed as it is received: "one" and
    // "four" come from the boss and go to the rule's folder, the others stay in the inbox.
    uint32_t boss = RuleFolder(u"boss@example.jp");
    const std::string a = Message("boss@example.jp", "one"), b = Message("x@example.jp", "two"),
                      c = Message("y@example.jp", "three"), d = Message("boss@example.jp", "four"),
                      e = Message("z@example.jp", "five");
    for (const auto& m : {a, b, c}) servers_.AddPop3Message(m);

    ASSERT_TRUE(Retrieve()) << listener_.trace;
    // Read as connecting, connected, three new messages listed, three measured, three whole
    // messages received, and the end with three. A run that succeeds tells no 11.3.
    EXPECT_EQ("11.1 11.2 12.3 7.3 0 0 0 4.3", listener_.Take());
    EXPECT_EQ(Sorted({b, c}), Texts(kInbox));
    EXPECT_EQ(Sorted({a}), Texts(boss));
    // The list follows what the server still holds: nothing after deletion, three UIDs otherwise.
    EXPECT_EQ(deleteOnServer ? 0u : 3u, UidListSize());
    std::u16string last;
    ASSERT_TRUE(account_->GetLastUID(&last));
    // The last UID is recorded in both passes, even when deletion leaves the UID list empty.
    EXPECT_FALSE(last.empty());

    // Having nothing new makes the call return false with 0x200201c, and neither a listing nor an
    // end event is told.
    EXPECT_FALSE(Retrieve());
    EXPECT_EQ("11.1 11.2 3.200201c", listener_.Take());
    EXPECT_EQ(CRVN_ERR_RETR_NO_NEW_MAIL, GetCorvaneError());

    for (const auto& m : {d, e}) servers_.AddPop3Message(m);
    ASSERT_TRUE(Retrieve()) << listener_.trace;
    EXPECT_EQ("11.1 11.2 12.2 7.2 0 0 4.2", listener_.Take());
    EXPECT_EQ(Sorted({b, c, e}), Texts(kInbox));
    EXPECT_EQ(Sorted({a, d}), Texts(boss));
    EXPECT_EQ(deleteOnServer ? 0u : 5u, UidListSize());
    // What follows needs mail that is still on the server, which only the first pass has.
    if (deleteOnServer) continue;

    // Held mail that left the server leaves the UID list.
    const std::string box = servers_.dir() + "/pop3/home/" + TestServers::kUser + "/Maildir/";
    std::filesystem::path held;
    // A Maildir keeps untouched mail in "new" and mail a session has taken up in "cur", so both
    // are searched. Which message is found does not matter, as only the number of UIDs is checked.
    for (const char* sub : {"cur", "new"})
      for (const auto& f : std::filesystem::directory_iterator(box + sub))
        if (held.empty()) held = f.path();
    ASSERT_FALSE(held.empty());
    std::filesystem::remove(held);
    servers_.AddPop3Message(Message("z@example.jp", "six"));
    ASSERT_TRUE(Retrieve()) << listener_.trace;
    listener_.Take();
    // Five UIDs, less the removed one, plus the new one, make five again. A list that only ever
    // grew would hold six.
    EXPECT_EQ(5u, UidListSize());
  }
}

// With deletion on the server, QUIT removes what was deleted: a batch that
// cannot commit must keep its messages on the server.
TEST_F(RetrieverServerTest, DeletedMailStaysOnTheServerWhenItsBatchCannotCommit) {
  Configure({true});
  const std::string a = Message("x@example.jp", "one"), b = Message("y@example.jp", "two");
  for (const auto& m : {a, b}) servers_.AddPop3Message(m);
  // Events 0 to 2 come when a message is handed to the storing thread. Taking away all write room
  // at that moment lets the session go on while the storing behind it fails.
  listener_.onEvent = [](unsigned event, long, long) {
    if (event <= NXRetriever::kEventHeaderOnly) plat::test::SetWriteBudget(0);
  };
  EXPECT_FALSE(Retrieve());
  // The budget is lifted before the store is read and before the second run, which needs room to
  // file both messages.
  plat::test::SetWriteBudget(std::nullopt);
  listener_.onEvent = nullptr;
  EXPECT_TRUE(Texts(kInbox).empty());

  listener_.Take();
  // Both messages come again, so the failed run removed neither from the server. Had the deletion
  // gone through without the commit, this run would find nothing and the mail would be lost.
  ASSERT_TRUE(Retrieve()) << listener_.trace;
  EXPECT_EQ(Sorted({a, b}), Texts(kInbox));
  // Now that the batch is committed, the deletion has taken effect and a third run finds no new
  // mail.
  EXPECT_FALSE(Retrieve());
  EXPECT_EQ(CRVN_ERR_RETR_NO_NEW_MAIL, GetCorvaneError());
}

TEST_F(RetrieverServerTest, CancelledRunsKeepTheUidListAndTheNextRunTakesTheRest) {
  // New mail is found by the UID list alone, so a lost list would show.
  uint32_t one = 1;
  ASSERT_TRUE(SetRegistryDword(plat::HKEY_CURRENT_USER, kNXProgramKey, u"UseUidlListAlways", &one));
  Configure({});
  const std::string a = Message("a@example.jp", "a"), b = Message("b@example.jp", "b"),
                    c = Message("c@example.jp", "c"), d = Message("d@example.jp", "d");
  servers_.AddPop3Message(a);
  servers_.AddPop3Message(b);
  ASSERT_TRUE(Retrieve());
  listener_.Take();
  ASSERT_EQ(2u, UidListSize());

  // Cancelled before the session: nothing is listed, the list stays.
  retriever_.CancelRetrieveMessages();
  // A cancel asked for before the call is not forgotten when the run starts: it connects, reports
  // 0x2002008 and disconnects without listing anything.
  EXPECT_FALSE(Retrieve());
  EXPECT_EQ("11.1 11.2 3.2002008 11.3", listener_.Take());
  EXPECT_EQ(2u, UidListSize());

  // Cancelled after the first new message was stored.
  servers_.AddPop3Message(c);
  servers_.AddPop3Message(d);
  // The cancel is asked for from inside the event for the first new message, so that message has
  // already been handed over for storing and only the second is still to come.
  listener_.onEvent = [&](unsigned event, long, long) {
    if (event == NXRetriever::kEventMessage) retriever_.CancelRetrieveMessages();
  };
  EXPECT_FALSE(Retrieve());
  listener_.onEvent = nullptr;
  // Two were listed but only one whole message follows, and no end event comes after the cancel.
  EXPECT_EQ("11.1 11.2 12.2 7.2 0 3.2002008 11.3", listener_.Take());
  EXPECT_EQ(Sorted({a, b, c}), Texts(kInbox));
  // The UID of c has joined those of a and b, while d is missing from the list; that is why the
  // next run sees exactly one new message.
  EXPECT_EQ(3u, UidListSize());

  ASSERT_TRUE(Retrieve());
  EXPECT_EQ("11.1 11.2 12.1 7.1 0 4.1", listener_.Take());
  EXPECT_EQ(Sorted({a, b, c, d}), Texts(kInbox));
}

TEST_F(RetrieverServerTest, PartialMailIsReplacedWholeBySelectedRetrieval) {
  Configure({false, true, 2});
  std::string lines;
  // About 32,000 bytes of body in 3000 lines, far beyond the two lines the account asks for. The
  // other mail has a one-line body and therefore arrives whole, which gives the 1 and the 0 in the
  // trace.
  for (int i = 0; i < 3000; ++i) lines += "line " + std::to_string(i) + "\r\n";
  const std::string longer = Message("a@example.jp", "long", lines), shorter = Message("b@example.jp", "short");
  servers_.AddPop3Message(longer);
  servers_.AddPop3Message(shorter);
  ASSERT_TRUE(Retrieve());
  EXPECT_EQ("11.1 11.2 12.2 7.2 1 0 4.2", listener_.Take());
  // Kept for the comparison at the end: the selected message is older than the last one received,
  // and fetching it must not move the last UID back.
  std::u16string lastBefore;
  account_->GetLastUID(&lastBefore);

  std::unique_ptr<NXStorageInterface> storage(account_->OpenStorage());
  uint32_t partialId = 0;
  int partials = 0;
  for (uint32_t id : Ids(kInbox)) {
    std::unique_ptr<NXMessageInterface> m(storage->OpenMessage(id));
    NXMessageInterface::Attributes attr;
    // The mask names the attributes wanted; here only the partial mark is asked for.
    attr.mask = NXMessageInterface::kPartial;
    ASSERT_TRUE(m->GetAttributes(&attr));
    if (attr.partial) {
      partialId = id;
      ++partials;
    }
  }
  ASSERT_EQ(1, partials);
  // The stored part is the full header and exactly the first two body lines.
  EXPECT_TRUE(Sorted({Message("a@example.jp", "long", "line 0\r\nline 1\r\n"), shorter}) == Texts(kInbox));

  // Room for one write of the whole message (and the list's flags), not two.
  plat::test::SetWriteBudget(longer.size() + 256 + 4096);
  const bool replaced = retriever_.RetrieveSelectedMessages({partialId}, account_.get(), &ras_, "");
  // Lifted before the result is asserted, so that a failure cannot leave the work after it without
  // write room.
  plat::test::SetWriteBudget(std::nullopt);
  ASSERT_TRUE(replaced);
  EXPECT_EQ("11.1 11.2 12.1 7.1 0 4.1", listener_.Take());
  EXPECT_EQ(Sorted({longer, shorter}), Texts(kInbox));
  // The message is opened under its old id: the replacement keeps the id, clears the partial mark
  // and leaves the message unread.
  std::unique_ptr<NXMessageInterface> m(storage->OpenMessage(partialId));
  NXMessageInterface::Attributes attr;
  attr.mask = NXMessageInterface::kPartial | NXMessageInterface::kUnread;
  m->GetAttributes(&attr);
  EXPECT_EQ(0, attr.partial);
  EXPECT_EQ(1, attr.unread);
  std::u16string lastAfter;
  account_->GetLastUID(&lastAfter);
  EXPECT_EQ(lastBefore, lastAfter) << "a selected whole message leaves the last UID";
}

TEST_F(RetrieverServerTest, OversizeMailKeepsItsHeaderWithTheMarkerLine) {
  Configure({});
  std::string big(4u << 20, 'x');
  // Puts a line break at 998, 1998 and so on, making lines of 998 characters plus CRLF, the
  // longest that mail allows. The size comes from the number of lines, not from one endless line.
  for (size_t i = 998; i < big.size(); i += 1000) big.replace(i, 2, "\r\n");
  servers_.AddPop3Message(Message("a@example.jp", "big", big + "\r\n"));
  ASSERT_TRUE(Retrieve());
  // The 2 stands for a header without its body; such a message still counts as received in the
  // final 4.1.
  EXPECT_EQ("11.1 11.2 12.1 7.1 2 4.1", listener_.Take());
  std::string header = "From: a@example.jp\r\nTo: me@example.jp\r\nSubject: big\r\n";
  auto texts = Texts(kInbox);
  ASSERT_EQ(1u, texts.size());
  // The marker has to be the last header line, directly before the blank line, so that it belongs
  // to the header and not to the text.
  EXPECT_NE(std::string::npos, texts[0].find("\r\nX-Oversize-Quillo:\r\n\r\n")) << texts[0].substr(0, 300);
  EXPECT_LT(texts[0].size(), 400u);
}

// A mail whose header alone is too large to take (a 5 MB header line) is
// told once and left on the server; the mail around it is received, and
// later receives neither stop at it nor tell it again.
TEST_F(RetrieverServerTest, AMailTooLargeToTakeIsToldOnceAndNeverStopsReceiving) {
  Configure({});
  servers_.AddPop3Message(Message("a@example.jp", "before"));
  servers_.AddPop3Message("X-Long: " + std::string(5u << 20, 'h') + "\r\n" + Message("a@example.jp", "huge"));
  servers_.AddPop3Message(Message("a@example.jp", "after"));
  // The call returns false although the other two mails were stored and an end event was told, so
  // a false result does not mean that nothing arrived.
  EXPECT_FALSE(Retrieve()) << "the result tells the mail left behind";
  // The error stands between the two whole messages: it is told where the mail is skipped and the
  // session goes on. Three were listed, and the end counts the two received.
  EXPECT_EQ("11.1 11.2 12.3 7.3 0 3.2002030 0 4.2 11.3", listener_.Take());
  EXPECT_EQ(2u, Texts(kInbox).size());
  servers_.AddPop3Message(Message("a@example.jp", "later"));
  ASSERT_TRUE(Retrieve());
  // Only one message is new, although the skipped one is still on the server: it must be known as
  // dealt with, or it would be listed and reported again on each run.
  EXPECT_EQ("11.1 11.2 12.1 7.1 0 4.1", listener_.Take());
  EXPECT_FALSE(Retrieve());
  EXPECT_EQ("11.1 11.2 3.200201c", listener_.Take());
  EXPECT_EQ(3u, Texts(kInbox).size());
}

// Deleting on the server: a mail taken without its body (header only, or
// its first lines) stays there, and neither a later receive nor clearing
// deletes it; the mail beside it is taken whole and deleted. A selected
// retrieval takes it whole, and then it goes.
TEST_F(RetrieverServerTest, AMailWhoseBodyWasNotTakenIsNeverDeletedOnTheServer) {
  // Counts the mail files in both Maildir directories, which is what the server still holds,
  // independent of what the account believes.
  auto onServer = [&] {
    const std::string box = servers_.dir() + "/pop3/home/" + TestServers::kUser + "/Maildir/";
    size_t n = 0;
    for (const char* sub : {"cur", "new"})
      for ([[maybe_unused]] const auto& f : std::filesystem::directory_iterator(box + sub)) ++n;
    return n;
  };
  std::string big(6u << 20, 'x');
  for (size_t i = 998; i < big.size(); i += 1000) big.replace(i, 2, "\r\n");
  // One case for each way of receiving a mail without its body. The first exceeds the size limit
  // with the partial option off, the second has twenty long lines where two are asked for.
  struct Case {
    bool partial;
    std::string mail;
    const char* trace;
  } cases[] = {{false, Message("a@example.jp", "big", big + "\r\n"), "11.1 11.2 12.2 7.2 2 0 4.2"},
               {true, Message("a@example.jp", "long", big.substr(0, 20000) + "\r\n"), "11.1 11.2 12.2 7.2 1 0 4.2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.partial ? "first lines" : "header only");
    if (c.partial) {
      // The first case leaves its big mail behind, so the second starts with an empty mailbox and
      // an empty account to keep the counts valid.
      servers_.Stop();
      ASSERT_TRUE(servers_.Start({ServerKind::Pop3}));
      MakeAccount(u"second");
    }
    Configure({true, c.partial, 2});
    servers_.AddPop3Message(c.mail);
    servers_.AddPop3Message(Message("b@example.jp", "small"));
    ASSERT_TRUE(Retrieve()) << listener_.trace;
    EXPECT_EQ(c.trace, listener_.Take());
    EXPECT_EQ(1u, onServer()) << "the small mail is deleted, the other stays";
    std::vector<uint32_t> ids = Ids(kInbox);
    ASSERT_EQ(2u, ids.size());
    if (!c.partial) {
      auto texts = Texts(kInbox);
      auto kept = std::find_if(texts.begin(), texts.end(),
                               [](const std::string& t) { return t.find("X-Oversize-Quillo:") != std::string::npos; });
      ASSERT_NE(texts.end(), kept);
      Email placeholder;
      // Decoding the stored header must give the reader a text which says that the mail was left
      // on the server.
      ASSERT_TRUE(EmlCompose().Decode(&placeholder, &*kept));
      EXPECT_NE(std::u16string::npos, placeholder.textBody.find(u"サーバーに残して"));
    }

    servers_.AddPop3Message(Message("c@example.jp", "later"));
    ASSERT_TRUE(Retrieve()) << listener_.trace;
    EXPECT_EQ("11.1 11.2 12.1 7.1 0 4.1", listener_.Take()) << "taken once";
    EXPECT_EQ(1u, onServer());
    // Clearing works from what the account holds, and the account does hold a header or a part of
    // this mail. It must tell that apart from a mail taken whole.
    ASSERT_TRUE(retriever_.ClearMessagesOnPopServer(account_.get(), &ras_, ""));
    EXPECT_EQ(1u, onServer()) << "clearing deletes only what was taken whole";
    listener_.Take();
    EXPECT_FALSE(Retrieve());
    EXPECT_EQ("11.1 11.2 3.200201c", listener_.Take()) << "nor is it new after the clearing";
    // The incomplete mail, the small one and the later one, each stored once.
    EXPECT_EQ(3u, Ids(kInbox).size());
    // The selected retrieval below looks for messages marked partial, which is the second case.
    if (!c.partial) continue;

    // The rest, asked for: taken whole, then deleted like any other.
    std::unique_ptr<NXStorageInterface> storage(account_->OpenStorage());
    std::vector<uint32_t> partials;
    for (uint32_t id : Ids(kInbox)) {
      std::unique_ptr<NXMessageInterface> m(storage->OpenMessage(id));
      NXMessageInterface::Attributes attr;
      attr.mask = NXMessageInterface::kPartial;
      ASSERT_TRUE(m->GetAttributes(&attr));
      if (attr.partial) partials.push_back(id);
    }
    ASSERT_EQ(1u, partials.size());
    ASSERT_TRUE(retriever_.RetrieveSelectedMessages(partials, account_.get(), &ras_, ""));
    EXPECT_EQ("11.1 11.2 12.1 7.1 0 4.1", listener_.Take());
    // Once the body has been taken the mail is no longer protected, and the selected retrieval
    // deletes it as a normal run would.
    EXPECT_EQ(0u, onServer());
  }
}

TEST_F(RetrieverServerTest, AZeroByteBecomesASpaceAndThePartsAfterItStay) {
  Configure({});
  std::string body = "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n";
  // The length 7 is needed: built from the literal alone, the string would end at the zero byte
  // and be just "x".
  for (const std::string& name : {std::string("a.txt"), std::string("x\0y.txt", 7), std::string("c.txt")})
    body += "--B\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=\"" + name +
            "\"\r\n\r\npart\r\n";
  body += "--B--\r\n";
  const std::string mail = "From: a@example.jp\r\nTo: me@example.jp\r\nSubject: nul\r\n"
                           "Date: Mon, 14 Dec 2026 10:00:00 +0900\r\nMIME-Version: 1.0\r\n" + body;
  // Guards the test itself: without a zero byte in the mail, the checks below would prove nothing.
  ASSERT_NE(std::string::npos, mail.find('\0'));
  servers_.AddPop3Message(mail);
  ASSERT_TRUE(Retrieve()) << listener_.trace;
  listener_.Take();
  const auto texts = Texts(kInbox);
  ASSERT_EQ(1u, texts.size());
  std::string expected = mail;
  // One byte is exchanged for one byte, so the rest of the mail, boundaries included, keeps its
  // place and must match exactly.
  expected[expected.find('\0')] = ' ';
  EXPECT_EQ(expected, texts[0]);
  Email email;
  ASSERT_TRUE(EmlCompose().Decode(&email, &texts[0]));
  // All three parts must be found. Text cut at the zero byte would lose the end of the second name
  // and the third part with it.
  ASSERT_EQ(3u, email.attachments.size());
  EXPECT_EQ(u"x y.txt", email.attachments[1].displayName);
  EXPECT_EQ(u"c.txt", email.attachments[2].displayName);
}

TEST_F(RetrieverServerTest, MessageLimitStopsTheRunWithTheShortfall) {
  Configure({false, false, 0, 2});
  for (int i = 0; i < 3; ++i) servers_.AddPop3Message(Message("a@example.jp", "m" + std::to_string(i)));
  EXPECT_FALSE(Retrieve());
  // Two messages fill the limit of two. The third ends the run with 0x200201d, and the detail is
  // the shortfall: 3 - 2 = 1.
  EXPECT_EQ("11.1 11.2 12.3 7.3 0 0 3.200201d/1 11.3", listener_.Take());
  // The two messages filed before the limit was reached stay in the account.
  EXPECT_EQ(2u, Ids(kInbox).size());
}

TEST_F(RetrieverServerTest, ClearingDeletesWhatTheAccountHolds) {
  Configure({});
  servers_.AddPop3Message(Message("a@example.jp", "a"));
  servers_.AddPop3Message(Message("b@example.jp", "b"));
  ASSERT_TRUE(Retrieve());
  listener_.Take();
  ASSERT_TRUE(retriever_.ClearMessagesOnPopServer(account_.get(), &ras_, ""));
  // With the held mail gone from the server, no UID is left to remember.
  EXPECT_EQ(0u, UidListSize());
  servers_.AddPop3Message(Message("c@example.jp", "c"));
  // Clearing reports to the same listener, so its events are dropped before the run that is
  // checked.
  listener_.Take();
  ASSERT_TRUE(Retrieve());
  EXPECT_EQ("11.1 11.2 12.1 7.1 0 4.1", listener_.Take()) << "only the new message is left";
}

TEST_F(RetrieverServerTest, TwoProcessesRetrievingOneAccountStoreEveryMessageOnce) {
  Configure({});
  std::vector<std::string> sent;
  for (int i = 0; i < 40; ++i) {
    sent.push_back(Message("a@example.jp", "m" + std::to_string(i)));
    servers_.AddPop3Message(sent.back());
  }
  // The account lock makes one wait for the other, which then finds no new mail.
  pid_t one = StartRetrieveWorker(root_.host(), "mail", servers_.CaFile());
  pid_t two = StartRetrieveWorker(root_.host(), "mail", servers_.CaFile());
  int status_one = 0, status_two = 0;
  ASSERT_EQ(one, waitpid(one, &status_one, 0));
  ASSERT_EQ(two, waitpid(two, &status_two, 0));
  // A worker that was killed by a signal has no exit status, so this is checked before the
  // statuses are read.
  ASSERT_TRUE(WIFEXITED(status_one) && WIFEXITED(status_two));
  // Either worker may come first, so the test only asks that exactly one stored mail: the two
  // comparisons add up to 1.
  EXPECT_EQ(1, (WEXITSTATUS(status_one) == 0) + (WEXITSTATUS(status_two) == 0));
  EXPECT_EQ(Sorted(sent), Texts(kInbox));
  EXPECT_EQ(40u, UidListSize());
}

TEST_F(RetrieverTest, ACutRunsJournalRecordsTheUidsTheStoreHoldsAndDropsTheRest) {
  // A run cut after its batch reached the store, before its UIDs were
  // recorded: the journal names one message the store holds and one it
  // never got. The next run's storer returns (and its session reads the UID
  // files) only once they are recorded.
  uint32_t held = 0;
  {
    // A block of its own, so that folder and storage are closed before a batch opens the account.
    std::unique_ptr<NXStorageInterface> storage(account_->OpenStorage());
    std::unique_ptr<NXFolderInterface> inbox(storage->OpenFolder(kInbox));
    NXMessageInterface::Attributes a;
    a.mask = NXMessageInterface::kAllFields;
    a.uniqueId = "UID-HELD";
    ASSERT_TRUE(inbox->StoreMessage(a, Message("a@example.jp", "held"), &held));
  }
  char line[64];
  // A journal line holds the message id in at least four hex digits, the folder id in hex and the
  // UID, separated by tabs. For id 1 in the inbox that is "0001", "1" and "UID-HELD". The id held
  // + 1 belongs to no stored message.
  std::snprintf(line, sizeof line, "%04X\t%X\tUID-HELD\r\n%04X\t%X\tUID-LOST\r\n", held, kInbox, held + 1, kInbox);
  const std::u16string journal = account_->GetFolderPath() + u"\\UIDBatch.txt";
  // Both ways into a run must finish an old journal: opening a batch directly, and building a
  // storer, to which nothing is posted here.
  for (const char* next : {"batch", "storer"}) {
    SCOPED_TRACE(next);
    // Written again for each pass, because finishing the journal deletes it; the UID list is
    // likewise set back to its old content.
    plat::test::WriteHostFile(plat::HostPath(journal), line);
    ASSERT_TRUE(account_->SaveUIDL({u"OLD"}));
    std::vector<std::u16string> uids;
    std::u16string last;
    if (std::string(next) == "batch") {
      { RetrievalBatch run(account_.get()); }
      account_->GetUIDL(&uids);
      ASSERT_TRUE(account_->GetLastUID(&last));
    } else {
      std::vector<std::string> filed;
      std::unique_ptr<RetrievalStorer> run = RecordingStorer(&filed);
      account_->GetUIDL(&uids);
      ASSERT_TRUE(account_->GetLastUID(&last));
    }
    // The recovered UID is added behind the old ones and becomes the last UID. The lost one is in
    // neither place, so its mail will be fetched again.
    EXPECT_EQ((std::vector<std::u16string>{u"OLD", u"UID-HELD"}), uids);
    EXPECT_EQ(u"UID-HELD", last);
    EXPECT_EQ(plat::INVALID_FILE_ATTRIBUTES, plat::GetFileAttributes(journal));
  }
}

// The UID files are written when asked, not after every batch: until then
// the journal names every committed message, so a cut run loses none.
TEST_F(RetrieverTest, CommittedBatchesStayInTheJournalUntilTheirUidsAreRecorded) {
  ASSERT_TRUE(account_->SaveUIDL({u"OLD"}));
  const std::u16string journal = account_->GetFolderPath() + u"\\UIDBatch.txt";
  RetrievalBatch run(account_.get());
  std::unique_ptr<NXStorageInterface> storage(account_->OpenStorage());
  std::unique_ptr<NXFolderInterface> inbox(storage->OpenFolder(kInbox));
  for (const char* uid : {"U1", "U2"}) {
    NXMessageInterface::Attributes a;
    a.mask = NXMessageInterface::kAllFields;
    a.uniqueId = uid;
    uint32_t id = 0;
    ASSERT_TRUE(inbox->StoreMessage(a, Message("a@example.jp", uid), &id));
    // One commit for each message, so the journal has to keep the first batch's line when the
    // second is committed.
    ASSERT_TRUE(run.Commit());
  }
  std::string text;
  ASSERT_TRUE(nxstore::ReadWholeFile(journal, &text));
  const auto lines = RetrievalBatch::ParseJournal(text);
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("U1", lines[0].uid);
  EXPECT_EQ("U2", lines[1].uid);
  // Still only the old UID: a commit alone does not touch the UID list.
  EXPECT_EQ(1u, UidListSize());

  // Recording writes the UIDs in the order they were committed, sets the last UID and then leaves
  // no journal behind.
  ASSERT_TRUE(run.RecordCommitted());
  std::vector<std::u16string> uids;
  account_->GetUIDL(&uids);
  EXPECT_EQ((std::vector<std::u16string>{u"OLD", u"U1", u"U2"}), uids);
  std::u16string last;
  ASSERT_TRUE(account_->GetLastUID(&last));
  EXPECT_EQ(u"U2", last);
  EXPECT_EQ(plat::INVALID_FILE_ATTRIBUTES, plat::GetFileAttributes(journal));
}

// A power cut at every change of a run's storing and recording: three
// batches, the first committed and recorded, the second committed, the third
// committed and recorded as the run ends (its UID files written for that
// commit's sync). After the cut the next run's batch finishes what the
// journal holds; then the UID list names exactly the messages the store
// holds, each once and whole, LastUID.ini one of them, and every UID
// acknowledged as recorded is there.
// A suite of its own, which CTest splits into entries run side by side
// (CORVANE_CUT_SHARD).
class RetrieverCutTest : public RetrieverTest {};

TEST_F(RetrieverCutTest, EveryCutOfStoringAndRecordingKeepsUidsAndStoreTogether) {
  namespace fs = std::filesystem;
  ASSERT_TRUE(account_->SaveUIDL({u"OLD"}));
  // The account is closed before its tree is copied; the copy is the common starting point for
  // each cut.
  account_.reset();
  NXAccountForgetNames();
  const std::string start = root_.host() + ".start";
  fs::remove_all(start);
  fs::copy(root_.host(), start, fs::copy_options::recursive);
  // The body repeats the UID's last character 300 times, so "U01" gets 300 times "1". An empty
  // file or one with another message's content then differs from the expected text.
  auto text = [](const std::string& uid) { return Message("a@example.jp", uid, std::string(300, uid.back())); };
  // Every sixth change under the sanitizers (CutStride).
  const store_test::CutPoints points = store_test::CutPointsOfThisRun();
  int cuts = 0;
  // No end condition, because the number of changes is not known beforehand. The loop ends when a
  // child gets through without being cut, or at the first failure.
  for (uint64_t n = points.first;; n += points.step) {
    SCOPED_TRACE("cut before change " + std::to_string(n));
    fs::remove_all(root_.host());
    fs::copy(start, root_.host(), fs::copy_options::recursive);
    // Through this pipe the child tells which UIDs were recorded, and what it has written survives
    // its sudden end. The parent closes its own writing end, or it would never see the end of the
    // data.
    int ack[2];
    ASSERT_EQ(::pipe(ack), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(ack[0]);
      plat::test::StartPowerCutLog();
      // Exit 0 means the cut came, 1 that the work ended before change n, and 10 to 15 name the
      // step that failed. The cut is armed before the account is opened, so changes made by
      // opening count too.
      plat::test::SetPowerCutAt(n, [] { _exit(0); });
      std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(u"mail", u""));
      if (!account) _exit(10);
      std::string recorded;
      {
        // Declared before storage and folder, so it is destroyed after them. Its end is what
        // commits and records the third batch, for which no call is made below.
        RetrievalBatch run(account.get());
        std::unique_ptr<NXStorageInterface> storage(account->OpenStorage());
        std::unique_ptr<NXFolderInterface> inbox(storage ? storage->OpenFolder(kInbox) : nullptr);
        if (!inbox) _exit(11);
        for (int batch = 0; batch < 3; ++batch) {
          for (int i = 0; i < 3; ++i) {
            NXMessageInterface::Attributes a;
            a.mask = NXMessageInterface::kAllFields;
            a.uniqueId = "U" + std::to_string(batch) + std::to_string(i);
            uint32_t id = 0;
            if (!inbox->StoreMessage(a, text(a.uniqueId), &id)) _exit(12);
            recorded += a.uniqueId + "\n";
          }
          // The first batch is acknowledged only after both calls have succeeded; an earlier
          // acknowledgement would promise UIDs that a cut may still take away.
          if (batch == 0 && !(run.Commit() && run.RecordCommitted())) _exit(13);
          if (batch == 0 && ::write(ack[1], recorded.data(), recorded.size()) < 0) _exit(14);
          // Committed but not recorded: a cut after this point leaves UIDs that only the journal
          // knows.
          if (batch == 1 && !run.Commit()) _exit(15);
        }
      }
      // The run ended: everything recorded.
      if (::write(ack[1], recorded.data(), recorded.size()) < 0) _exit(14);
      // Leaves without unwinding into the parent's test, whose fixture the forked child also
      // carries.
      _exit(1);
    }
    ::close(ack[1]);
    std::string acks;
    const int code = plat::test::CollectChild(child, ack[0], &acks);
    ASSERT_TRUE(code == 0 || code == 1) << "the work failed: " << code;

    // The tree was replaced on disk beneath this process, so names kept from an earlier round must
    // not be used.
    NXAccountForgetNames();
    std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(u"mail", u""));
    ASSERT_TRUE(account);
    { RetrievalBatch next(account.get()); }
    std::vector<std::u16string> list;
    account->GetUIDL(&list);
    const std::set<std::u16string> listed(list.begin(), list.end());
    EXPECT_EQ(listed.size(), list.size()) << "a UID listed twice";
    // OLD was put into the list by hand and has no message, so it is added here to make the two
    // sets comparable.
    std::set<std::u16string> held{u"OLD"};
    {
      std::unique_ptr<NXStorageInterface> storage(account->OpenStorage());
      std::unique_ptr<NXFolderInterface> inbox(storage ? storage->OpenFolder(kInbox) : nullptr);
      ASSERT_TRUE(inbox) << std::hex << GetCorvaneError();
      std::vector<uint32_t> ids;
      ASSERT_TRUE(inbox->GetMessageIds(&ids));
      for (uint32_t id : ids) {
        std::unique_ptr<NXMessageInterface> m(storage->OpenMessage(id));
        NXMessageInterface::Attributes a;
        a.mask = NXMessageInterface::kUniqueId;
        std::string t;
        ASSERT_TRUE(m && m->GetAttributes(&a) && m->Read(&t)) << id;
        EXPECT_EQ(text(a.uniqueId), t) << a.uniqueId << " empty or mixed";
        EXPECT_TRUE(held.insert(plat::SjisToWide(a.uniqueId)).second) << a.uniqueId << " stored twice";
      }
    }
    EXPECT_EQ(held, listed);
    std::u16string last;
    // With only OLD in the list no message has been recorded yet, and there may be no last UID to
    // read.
    if (list.size() > 1) {
      ASSERT_TRUE(account->GetLastUID(&last));
      EXPECT_TRUE(listed.count(last)) << plat::WideToSjis(last);
    }
    std::istringstream in(acks);
    for (std::string uid; in >> uid;) EXPECT_TRUE(listed.count(plat::SjisToWide(uid))) << uid << " recorded";
    EXPECT_EQ(plat::INVALID_FILE_ATTRIBUTES, plat::GetFileAttributes(account->GetFolderPath() + u"\\UIDBatch.txt"));
    account.reset();
    NXAccountForgetNames();
    // The round without a cut (code 1) has been checked like the others before the loop ends.
    if (HasFailure() || code == 1) break;
    ++cuts;
  }
  fs::remove_all(start);
  // Shows that the cuts really happened. A run with one shard needs more than 20; with four shards
  // each needs more than 20 / 4 = 5.
  EXPECT_GT(cuts, 20 / static_cast<int>(points.shards));
  RecordProperty("cut_points", cuts);
}

// The stages keep the order and stop at the first failure, in either stage:
// a later message must not be recorded ahead of a lost one.
TEST_F(RetrieverTest, StorerFilesInOrderAndNothingAfterAFailure) {
  for (const char* failing : {"decode", "file"}) {
    SCOPED_TRACE(failing);
    // Filled by the storer's threads through references, so both must outlive the storer; they are
    // read after a flush has made the threads finish.
    std::vector<std::string> decoded, filed;
    RetrievalStorer storer(
        account_.get(),
        [&](std::string& text, const std::string& uid, bool partial, NXClassifier::Classified* out) {
          decoded.push_back(uid);
          // The number of the decoded message serves as folder id. It shows in the filed text, so
          // "2:two/partial" proves that classification, changed text and order all reached the
          // filing stage together.
          out->folderId = static_cast<uint32_t>(decoded.size());
          text += partial ? "/partial" : "";
          if (uid != "bad" || std::string(failing) != "decode") return true;
          SetCorvaneError(CRVN_ERR_CLF_NO_MEMORY);
          return false;
        },
        [&](const std::string& text, const NXClassifier::Classified& classified) {
          filed.push_back(std::to_string(classified.folderId) + ":" + text);
          if (text != "three" || std::string(failing) != "file") return true;
          SetCorvaneError(CRVN_ERR_STG_DISK_FULL);
          return false;
        });
    ASSERT_TRUE(storer.Post("one", "a", false));
    ASSERT_TRUE(storer.Post("two", "b", true));
    ASSERT_TRUE(storer.Flush());
    EXPECT_FALSE(storer.Failed());
    EXPECT_EQ((std::vector<std::string>{"1:one", "2:two/partial"}), filed);

    ASSERT_TRUE(storer.Post("three", "bad", false));
    // The result is left unchecked, because the failure of "three" happens on another thread and
    // may or may not be known yet.
    storer.Post("four", "c", false);
    EXPECT_FALSE(storer.Flush());
    // After the flush the failure is certain to be known, so a further message is refused at once.
    EXPECT_FALSE(storer.Post("five", "d", false));
    EXPECT_TRUE(storer.Failed());
    if (std::string(failing) == "decode") {
      EXPECT_EQ(CRVN_ERR_CLF_NO_MEMORY, storer.FailureCode());
      EXPECT_EQ((std::vector<std::string>{"1:one", "2:two/partial"}), filed);
    } else {
      EXPECT_EQ(CRVN_ERR_STG_DISK_FULL, storer.FailureCode());
      // "three" is in the list because the callback notes it before it fails; "four" must not be.
      EXPECT_EQ((std::vector<std::string>{"1:one", "2:two/partial", "3:three"}), filed);
    }
  }
}

// More than the queue holds, posted as fast as they come: the poster waits
// for room and the decoding thread, woken only now and then, keeps up.
TEST_F(RetrieverTest, StorerTakesMoreThanItsQueueHoldsInOrder) {
  std::vector<std::string> filed;
  std::unique_ptr<RetrievalStorer> made = RecordingStorer(&filed);
  RetrievalStorer& storer = *made;
  std::vector<std::string> posted;
  // Three times the queue's capacity and one more, so the poster can run into a full queue more
  // than once.
  for (size_t i = 0; i < 3 * RetrievalStorer::kMaxQueuedMessages + 1; ++i) {
    posted.push_back(std::to_string(i));
    ASSERT_TRUE(storer.Post(posted.back(), "u" + posted.back(), false));
  }
  ASSERT_TRUE(storer.Flush());
  EXPECT_EQ(posted, filed);
}

// A flush started without waiting (the session's last message is in) and a
// later one: the later waits for what came after the first.
TEST_F(RetrieverTest, StorerFlushStartedEarlyThenWaitedFor) {
  std::vector<std::string> filed;
  std::unique_ptr<RetrievalStorer> made = RecordingStorer(&filed);
  RetrievalStorer& storer = *made;
  ASSERT_TRUE(storer.Post("one", "a", false));
  storer.StartFlush();
  // A started flush does not close the storer: more may be posted, and the later Flush covers it
  // too.
  ASSERT_TRUE(storer.Post("two", "b", false));
  ASSERT_TRUE(storer.Flush());
  EXPECT_EQ((std::vector<std::string>{"one", "two"}), filed);
}

// Filed texts come back for the session's next buffers, as many as are kept;
// one too large to keep is not.
TEST_F(RetrieverTest, StorerGivesFiledTextsBackAsSpares) {
  std::vector<std::string> filed;
  std::unique_ptr<RetrievalStorer> made = RecordingStorer(&filed);
  RetrievalStorer& storer = *made;
  std::string spare;
  EXPECT_FALSE(storer.TakeSpare(&spare));
  // One byte above the size that is kept, so this buffer must not come back.
  ASSERT_TRUE(storer.Post(std::string(RetrievalStorer::kMaxSpareBytes + 1, 'x'), "big", false));
  // One more small text than the storer keeps. With the big one, kMaxSpares + 2 texts are filed,
  // but only kMaxSpares may be handed back.
  for (size_t i = 0; i < RetrievalStorer::kMaxSpares + 1; ++i)
    ASSERT_TRUE(storer.Post("text " + std::to_string(i), "u" + std::to_string(i), false));
  ASSERT_TRUE(storer.Flush());
  ASSERT_EQ(RetrievalStorer::kMaxSpares + 2, filed.size());
  size_t spares = 0;
  while (storer.TakeSpare(&spare)) {
    EXPECT_LE(spare.capacity(), RetrievalStorer::kMaxSpareBytes);
    ++spares;
  }
  EXPECT_EQ(RetrievalStorer::kMaxSpares, spares);
}

// The error word is one for the process: a failed store keeps its own code
// while the decoding thread stores another into the word meanwhile.
TEST_F(RetrieverTest, StorerKeepsTheFailedStagesCode) {
  // The step counter forces the order: filing "a" stores its error (1), decoding "b" then
  // overwrites the word (2), and only after that does filing return false.
  std::mutex m;
  std::condition_variable cv;
  int step = 0;
  auto reach = [&](int s) {
    {
      std::lock_guard<std::mutex> lock(m);
      step = s;
    }
    cv.notify_all();
  };
  auto waitFor = [&](int s) {
    std::unique_lock<std::mutex> lock(m);
    // Waits for at least step s, so a thread that arrives late does not hang on a step already
    // passed.
    cv.wait(lock, [&] { return step >= s; });
  };
  RetrievalStorer storer(
      account_.get(),
      [&](std::string&, const std::string& uid, bool, NXClassifier::Classified*) {
        if (uid == "b") {  // decoded while "a" fails to be filed
          waitFor(1);
          SetCorvaneError(CRVN_SUCCESS);
          reach(2);
        }
        return true;
      },
      [&](const std::string&, const NXClassifier::Classified&) {
        SetCorvaneError(CRVN_ERR_STG_DISK_FULL);
        reach(1);
        waitFor(2);
        return false;
      });
  ASSERT_TRUE(storer.Post("one", "a", false));
  // This post is needed for the test to end: filing "a" waits for step 2, which only the decoding
  // of "b" reaches.
  storer.Post("two", "b", false);
  EXPECT_FALSE(storer.Flush());
  EXPECT_EQ(CRVN_ERR_STG_DISK_FULL, storer.FailureCode());
}

TEST_F(RetrieverTest, UidFilesKeepTheirOldContentWhenAWriteFails) {
  ASSERT_TRUE(account_->SaveUIDL({u"a", u"b"}));
  ASSERT_TRUE(account_->SaveLastUID("b"));
  // Three bytes are too few for either file, so both saves fail for want of room, and the content
  // from before must still be readable.
  plat::test::SetWriteBudget(3);
  EXPECT_FALSE(account_->SaveUIDL({u"a", u"b", u"c"}));
  EXPECT_EQ(CRVN_ERR_STG_DISK_FULL, GetCorvaneError());
  EXPECT_FALSE(account_->SaveLastUID("c"));
  EXPECT_EQ(CRVN_ERR_STG_DISK_FULL, GetCorvaneError());
  plat::test::SetWriteBudget(std::nullopt);
  std::vector<std::u16string> uids;
  account_->GetUIDL(&uids);
  EXPECT_EQ((std::vector<std::u16string>{u"a", u"b"}), uids);
  std::u16string last;
  ASSERT_TRUE(account_->GetLastUID(&last));
  EXPECT_EQ(u"b", last);
}

TEST_F(RetrieverTest, NullAccountAndSecondListener) {
  NXRASController ras;
  EXPECT_FALSE(retriever_.RetrieveMessages(nullptr, &ras, ""));
  // No connection event comes first: the missing account is noticed before any connection is
  // tried.
  EXPECT_EQ("3.2002019", listener_.Take());
  Listener other;
  // The fixture registered its own listener in SetUp, so this one is the second.
  EXPECT_FALSE(retriever_.registerNotify(&other));
  EXPECT_EQ(CRVN_ERR_RETR_LISTENER, GetCorvaneError());
  ASSERT_TRUE(retriever_.registerNotify(nullptr));
  EXPECT_FALSE(retriever_.RetrieveMessages(nullptr, &ras, ""));
  EXPECT_EQ(CRVN_ERR_RETR_NO_ACCOUNT, GetCorvaneError()) << "without a listener the code goes to the error word";
}

TEST_F(RetrieverTest, AutoRetrieverNeedsTheKAccountAndHonoursAnEarlierStop) {
  ASSERT_TRUE(plat::CreateDirectory(u"\\Sys"));
  ASSERT_TRUE(SetRegistryValue(plat::HKEY_CURRENT_USER, kNXProgramKey, u"SystemInfoPath", u"\\Sys\\"));
  std::unique_ptr<NXSystemInfoInterface> info(NXSystemInfoInterface::GetSystemInfo());
  // An empty name leaves the system without the account that the auto retriever works for.
  ASSERT_TRUE(info->ChangeSystemIni(u""));
  NXAutoRetriever autoRetriever;
  Listener listener;
  // The auto retriever has a retriever of its own, so the fixture's listener would hear nothing
  // from it.
  ASSERT_TRUE(autoRetriever.retriever()->registerNotify(&listener));
  NXRASController ras;
  EXPECT_FALSE(autoRetriever.StartWaiting(&ras));
  EXPECT_EQ(CRVN_ERR_RETR_NO_K_ACCOUNT, GetCorvaneError());
  // The missing account is found out before a connection is asked for.
  EXPECT_EQ(0, plat::test::EstablishCount());

  Configure({});
  ASSERT_TRUE(info->ChangeSystemIni(u"mail"));
  // Stopping before anything waits succeeds and is remembered. The start that follows makes one
  // connection, then ends as cancelled with 0x2002008.
  EXPECT_TRUE(autoRetriever.StopWaiting());
  EXPECT_FALSE(autoRetriever.StartWaiting(&ras));
  EXPECT_EQ("11.1 11.2 3.2002008 11.3", listener.Take());
  EXPECT_EQ(1, plat::test::EstablishCount());
}

}  // namespace
