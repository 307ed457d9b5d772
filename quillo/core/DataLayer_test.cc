#include "quillo/core/DataLayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXSignatureInterface.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/store/NXStorage.h"
#include "corvane/store/NXStoreBatch.h"
#include "corvane/store/NXStoreTestHooks.h"
#include "corvane/store/NXMessageSet.h"
#include "corvane/store/CorvaneErrorCodes.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/mime/Email.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/testing/QuilloTestSupport.h"

namespace {

using I = NXMessageInterface;

std::vector<uint32_t>* g_changes = nullptr;

plat::LRESULT MainProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  if (msg == WM_NX_FOLDERCHANGED) {
    if (g_changes) g_changes->push_back(static_cast<uint32_t>(wParam));
    return 0;
  }
  return plat::DefWindowProcW(hwnd, msg, wParam, lParam);
}

class DataLayerTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    g_changes = &changes_;
    plat::WNDCLASSW wc{};
    wc.lpfnWndProc = MainProc;
    wc.lpszClassName = u"DataLayerMain";
    plat::RegisterClassW(&wc);
    main_ = plat::CreateWindowExW(0, u"DataLayerMain", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    RegisterMainWindow(main_);
    ASSERT_TRUE(CreateAccount(u"acct"));
    ASSERT_TRUE(SelectAccount(u"acct"));
    ASSERT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox_));
    ASSERT_TRUE(GetSpecialFolderId(kFolderSent, &sent_));
    ASSERT_TRUE(GetSpecialFolderId(kFolderDrafts, &drafts_));
    TakeChanges();
  }
  void TearDown() override {
    ShutdownDataLayer();
    plat::DestroyWindow(main_);
    g_changes = nullptr;
    QuilloTest::TearDown();
  }
  std::vector<uint32_t> TakeChanges() {
    driver_->PumpUntilIdle();
    auto out = changes_;
    changes_.clear();
    return out;
  }
  static NXAccountInfoInterface::Attributes LibraryRecord(const std::u16string& name) {
    std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(name, u""));
    NXAccountInfoInterface::Attributes a;
    a.mask0 = a.mask1 = 0xFFFFFFFF;
    EXPECT_TRUE(account && account->GetAccountInfoAttributes(&a));
    return a;
  }
  static void WriteLibraryRecord(const std::u16string& name, NXAccountInfoInterface::Attributes a) {
    std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(name, u""));
    ASSERT_TRUE(account && account->SetAccountInfoAttributes(a));
  }

  plat::HWND main_ = nullptr;
  std::vector<uint32_t> changes_;
  uint32_t inbox_ = 0, sent_ = 0, drafts_ = 0;
};

NXAccountSettings SampleSettings() {
  NXAccountSettings s;
  s.senderName = u"山田";
  s.senderAddress = u"yamada@example.jp";
  s.popServer = u"pop.example.jp";
  s.popPort = 995;
  s.popUser = u"yamada";
  s.popPassword = u"secret";
  s.apop = 1;
  s.savePopPassword = 1;
  s.partialRetrieval = 1;
  s.partialLines = 30;
  s.smtpServer = u"smtp.example.jp";
  s.smtpPort = 587;
  s.separateSmtpUser = 1;
  s.smtpUser = u"ysmtp";
  s.smtpPassword = u"s2";
  s.saveSmtpPassword = 1;
  s.networkDestination.Data1 = 0x12345678;
  s.useSignature = 1;
  s.signatureIndex = 1;
  s.signatures = {u"署名一", u"署名二"};
  s.leaveOnServer = 1;
  s.popBeforeSmtp = 1;
  s.popBeforeSmtpDelay = 5;
  s.smtpAuth = 1;
  s.sendAtOnce = 0;
  s.removeOldMessages = 1;
  s.oldMessageCount = 300;
  s.smtpServerAuth = 1;
  s.quoteWhenReplying = 0;
  s.accountName = u"acct";
  s.periodicReceiving = 1;
  s.ssl = 1;
  // Fields a settings write never stores for an ordinary account.
  s.autoRetrieval = 0;
  s.retryAutoRetrieval = 1;
  s.retryCount = 9;
  s.inboxId = s.outboxId = s.sentId = s.draftsId = 77;
  return s;
}

TEST_F(DataLayerTest, SettingsRoundTripLeavesTraysUidCarrierAndRoundAlone) {
  auto before = LibraryRecord(u"acct");
  before.mask0 = (1u << 18) | (1u << 25);
  before.mask1 = (1u << 1) | (1u << 4);
  before.bAutoMailRetrievingEnabled = true;
  before.strLastUid = u"UID-42";
  before.bKaccount = true;
  before.bJunkaiJushinEnabled = true;
  WriteLibraryRecord(u"acct", before);
  before = LibraryRecord(u"acct");

  NXAccountSettings sample = SampleSettings();
  ASSERT_TRUE(WriteAccountSettings(u"acct", &sample));
  auto after = LibraryRecord(u"acct");
  EXPECT_EQ(after.ulJusinTrayID, before.ulJusinTrayID);
  EXPECT_EQ(after.ulSousinTrayID, before.ulSousinTrayID);
  EXPECT_EQ(after.ulSousinZumiTrayID, before.ulSousinZumiTrayID);
  EXPECT_EQ(after.ulSitagakiTrayID, before.ulSitagakiTrayID);
  EXPECT_EQ(after.strLastUid, u"UID-42");
  EXPECT_TRUE(after.bKaccount);
  EXPECT_TRUE(after.bJunkaiJushinEnabled);
  EXPECT_TRUE(after.bAutoMailRetrievingEnabled) << "written only for the carrier account";
  EXPECT_EQ(after.uiAutoMailRetrievingRetryCnt, before.uiAutoMailRetrievingRetryCnt);
  EXPECT_FALSE(after.bUseSameUserPass) << "separate SMTP user is its inverse";
  EXPECT_EQ(after.iUseSignature, 2) << "index 1 is the library's second signature";

  NXAccountSettings read;
  ASSERT_TRUE(ReadAccountSettings(u"acct", &read));
  NXAccountSettings want = SampleSettings();
  EXPECT_EQ(read.senderName, want.senderName);
  EXPECT_EQ(read.popPort, want.popPort);
  EXPECT_EQ(read.popPassword, want.popPassword);
  EXPECT_EQ(read.partialLines, want.partialLines);
  EXPECT_EQ(read.separateSmtpUser, 1u);
  EXPECT_EQ(read.smtpUser, want.smtpUser);
  EXPECT_EQ(read.networkDestination, want.networkDestination);
  EXPECT_EQ(read.signatureIndex, 1);
  EXPECT_EQ(read.signatures, want.signatures);
  EXPECT_EQ(read.popBeforeSmtpDelay, 5u);
  EXPECT_EQ(read.oldMessageCount, 300u);
  EXPECT_EQ(read.periodicReceiving, 1u);
  EXPECT_EQ(read.ssl, 1u);
  EXPECT_EQ(read.carrierAccount, 1u);
  EXPECT_EQ(read.inboxId, before.ulJusinTrayID);
  EXPECT_EQ(read.partialTrayId, NXFolderInterface::kPartialTrayId);
  EXPECT_TRUE(IsInboxAccountRegistered(u"acct"));
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(DataLayerTest, CarrierAccountWritesItsAutomaticRetrieval) {
  NXAccountSettings s = SampleSettings();
  s.carrierAccount = 1;
  s.autoRetrieval = 1;
  s.retryCount = 4;
  ASSERT_TRUE(WriteAccountSettings(u"acct", &s));
  auto after = LibraryRecord(u"acct");
  EXPECT_TRUE(after.bAutoMailRetrievingEnabled);
  EXPECT_EQ(after.uiAutoMailRetrievingRetryCnt, 4u);
  EXPECT_FALSE(after.bKaccount) << "the carrier flag itself is never written here";
}

TEST_F(DataLayerTest, NewAccountGoesAgainWhenItsSettingsCannotBeWritten) {
  NXAccountSettings s = SampleSettings();
  s.accountName = u"new";
  ASSERT_TRUE(WriteAccountSettings(u"new", &s));
  EXPECT_NE(LibraryRecord(u"new").ulJusinTrayID, 0u) << "created with its trays";

  s.signatures = {std::u16string(NXSignatureInterface::kMaxUnits + 1, u'x'), u""};
  EXPECT_FALSE(WriteAccountSettings(u"doomed", &s));
  std::vector<std::u16string> names;
  ASSERT_TRUE(NXAccountInfoInterface::GetAccountNameList(&names, u""));
  EXPECT_EQ(std::count(names.begin(), names.end(), u"doomed"), 0);
  EXPECT_FALSE(IsInboxAccountRegistered(u"doomed"));
  EXPECT_EQ(TakeBoxes().size(), 1u) << "the failure is shown once";

  // An existing account stays when its write fails.
  EXPECT_FALSE(WriteAccountSettings(u"new", &s));
  EXPECT_EQ(CountAccounts(), 2);
}

TEST_F(DataLayerTest, SettingsWithoutTheirSignaturesReadFalseButFilled) {
  NXAccountSettings sample = SampleSettings();
  ASSERT_TRUE(WriteAccountSettings(u"acct", &sample));
  ShutdownDataLayer();
  int removed = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.Host("/Accounts/acct"))) {
    if (entry.path().filename() == "Data1.txt") {
      std::filesystem::remove(entry.path());
      ++removed;
    }
  }
  ASSERT_EQ(removed, 1);
  NXAccountSettings read;
  EXPECT_FALSE(ReadAccountSettings(u"acct", &read));
  EXPECT_EQ(read.popServer, sample.popServer) << "the attributes were read all the same";
  EXPECT_EQ(read.smtpUser, sample.smtpUser);
  EXPECT_EQ(TakeBoxes().size(), 1u);
}

TEST_F(DataLayerTest, AFailedRemovalStillPostsTheChangeAndStoresTheCount) {
  uint32_t sub = 0;
  ASSERT_TRUE(CreateUserFolder(sent_, u"sub", &sub));
  StoreMail(inbox_, I::kOriginReceived, true, "a@example.jp", "me@example.jp", "1");
  TakeChanges();
  ASSERT_TRUE(SetAccountNoRead(u"acct", 99));
  std::unique_ptr<NXFolderInterface> folder(OpenStoreFolder(sub));
  ASSERT_FALSE(folder->RemoveMessage(std::vector<uint32_t>{0x7777})) << "no such message";
  folder.reset();
  DeleteMessages(sub, {0x7777});
  EXPECT_EQ(TakeChanges(), (std::vector<uint32_t>{sub, sent_}));
  uint32_t noRead = 0;
  ASSERT_TRUE(GetRegistryDword(u"Software\\Varken\\Quillo\\accounts\\acct", u"NoRead", &noRead));
  EXPECT_EQ(noRead, 1u);
}

TEST_F(DataLayerTest, SignatureIndexOutsideTheArrayNamesNothing) {
  NXSignatureInterface::Attributes texts;
  texts.mask = 3;
  texts.text1 = u"one";
  texts.text2 = u"two";
  std::unique_ptr<NXSignatureInterface>(GetCurrentAccountInfo()->OpenSignature())->WriteAttributes(texts);
  for (auto [library, expected] : std::vector<std::pair<int, std::u16string>>{{1, u"one"}, {2, u"two"}, {0, u""}, {3, u""}}) {
    NXAccountInfoInterface::Attributes a;
    a.mask1 = 1u << 2;
    a.iUseSignature = library;
    WriteLibraryRecord(u"acct", a);
    ASSERT_TRUE(SelectAccount(u"acct"));
    std::u16string signature = u"stale";
    GetCurrentSignature(&signature);
    EXPECT_EQ(signature, expected) << "iUseSignature " << library;
  }
}

TEST_F(DataLayerTest, UnreadCountsSumInboxSentAndTheirDirectChildren) {
  uint32_t sub = 0;
  ASSERT_TRUE(CreateUserFolder(inbox_, u"sub", &sub));
  StoreMail(inbox_, I::kOriginReceived, true, "a@example.jp", "me@example.jp", "1");
  StoreMail(inbox_, I::kOriginReceived, false, "a@example.jp", "me@example.jp", "2");
  StoreMail(sub, I::kOriginReceived, true, "a@example.jp", "me@example.jp", "3");
  StoreMail(sent_, I::kOriginOutgoing, true, "me@example.jp", "a@example.jp", "4");
  StoreMail(drafts_, I::kOriginWritten, true, "me@example.jp", "a@example.jp", "5");
  EXPECT_EQ(GetCurrentAccountUnreadCount(), 3);

  ASSERT_TRUE(CreateAccount(u"other"));
  EXPECT_EQ(GetAccountUnreadCount(u"other"), 0);
  EXPECT_EQ(GetAccountUnreadCount(u"missing"), 0);
  ASSERT_TRUE(SelectAccount(u"other"));
  EXPECT_EQ(GetAccountUnreadCount(u"acct"), 3) << "another account is opened by name";
  uint32_t noRead = 99;
  ASSERT_TRUE(GetRegistryDword(u"Software\\Varken\\Quillo\\accounts\\other", u"NoRead", &noRead));
  EXPECT_EQ(noRead, 0u);
}

// The sent folder stays open in the data layer between marks: its count and
// the stored "NoRead" follow each mark there and in its user folder, and that
// folder can still be removed.
TEST_F(DataLayerTest, MarksInTheSentTreeReachTheStoredCount) {
  uint32_t sub = 0;
  ASSERT_TRUE(CreateUserFolder(sent_, u"kept", &sub));
  const uint32_t inSent = StoreMail(sent_, I::kOriginReceived, true, "a@example.jp", "me@example.jp", "1");
  const uint32_t inSub = StoreMail(sub, I::kOriginReceived, true, "a@example.jp", "me@example.jp", "2");
  auto noRead = [] {
    uint32_t n = 99;
    EXPECT_TRUE(GetRegistryDword(u"Software\\Varken\\Quillo\\accounts\\acct", u"NoRead", &n));
    return n;
  };
  ASSERT_TRUE(SetMessageUnread(inSent, false, sent_));
  EXPECT_EQ(noRead(), 1u);
  ASSERT_TRUE(SetMessageUnread(inSub, false, sub));
  EXPECT_EQ(noRead(), 0u);
  ASSERT_TRUE(SetMessageUnread(inSent, true, sent_));
  EXPECT_EQ(noRead(), 1u);
  EXPECT_EQ(GetCurrentAccountUnreadCount(), 1);
  ASSERT_TRUE(SetMessageUnread(inSub, true, sub));
  ASSERT_TRUE(DeleteUserFolder(sub));
  EXPECT_EQ(noRead(), 1u);
  ASSERT_TRUE(SelectAccount(u"acct")) << "the held folder is let go before the storage closes";
  EXPECT_EQ(GetCurrentAccountUnreadCount(), 1);
}

TEST_F(DataLayerTest, MarkingSkipsMailThatWasNotReceived) {
  uint32_t received = StoreMail(inbox_, I::kOriginReceived, true, "a@example.jp", "me@example.jp", "r");
  uint32_t draft = StoreMail(inbox_, I::kOriginWritten, true, "me@example.jp", "a@example.jp", "d");
  ASSERT_NE(received, kNoMessage);
  ASSERT_NE(draft, kNoMessage);
  TakeChanges();
  ASSERT_TRUE(SetMessagesUnread({received, draft}, false, inbox_));
  uint32_t flags[2];
  ASSERT_TRUE(GetMessageStateFlags(received, inbox_, flags));
  EXPECT_EQ(flags[0] & 1, 0u);
  ASSERT_TRUE(GetMessageStateFlags(draft, inbox_, flags));
  EXPECT_EQ(flags[0] & 1, 1u) << "a draft is neither read nor unread";
  EXPECT_EQ(flags[1], I::kOriginWritten);
  auto changes = TakeChanges();
  uint32_t partial = 0, outbox = 0;
  GetSpecialFolderId(kFolderPartial, &partial);
  GetSpecialFolderId(kFolderOutbox, &outbox);
  EXPECT_EQ(changes, (std::vector<uint32_t>{sent_, inbox_, drafts_, outbox, partial}));
}

TEST_F(DataLayerTest, UserFoldersOnlyDirectlyUnderTheInboxAndTheSentFolder) {
  uint32_t sub = 0, nested = 0;
  ASSERT_TRUE(CreateUserFolder(inbox_, u"sub", &sub));
  EXPECT_EQ(TakeChanges(), std::vector<uint32_t>{sub});
  EXPECT_FALSE(CreateUserFolder(sub, u"nested", &nested));
  EXPECT_FALSE(CreateUserFolder(drafts_, u"x", &nested));
  EXPECT_FALSE(RenameUserFolder(inbox_, u"new"));
  uint32_t kind = 0;
  ASSERT_TRUE(GetFolderKind(sub, &kind));
  EXPECT_EQ(kind, kFolderUserInbox);
  std::vector<uint32_t> ids{1, 2};
  EXPECT_TRUE(GetChildFolderIds(drafts_, &ids));
  EXPECT_TRUE(ids.empty());
  ASSERT_TRUE(RenameUserFolder(sub, u"renamed"));
  std::u16string name;
  ASSERT_TRUE(GetFolderDisplayName(sub, &name));
  NXFolderInfo inboxInfo;
  ASSERT_TRUE(GetSpecialFolderInfo(kFolderInbox, &inboxInfo));
  EXPECT_EQ(name, inboxInfo.name + u"/renamed");
  TakeChanges();
  ASSERT_TRUE(DeleteUserFolder(sub));
  EXPECT_EQ(TakeChanges(), (std::vector<uint32_t>{sub, inbox_}));
  EXPECT_FALSE(GetFolderKind(sub, &kind));
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(DataLayerTest, DisplayNamesOfSpecialAndUserFoldersOfBothFamilies) {
  uint32_t inSent = 0, inInbox = 0;
  ASSERT_TRUE(CreateUserFolder(sent_, u"控え", &inSent));
  ASSERT_TRUE(CreateUserFolder(inbox_, u"仕事", &inInbox));
  NXFolderInfo inboxInfo, sentInfo;
  ASSERT_TRUE(GetSpecialFolderInfo(kFolderInbox, &inboxInfo));
  ASSERT_TRUE(GetSpecialFolderInfo(kFolderSent, &sentInfo));
  struct Case {
    uint32_t id;
    bool found;
    std::u16string name;
  } cases[] = {
      {inbox_, true, inboxInfo.name},
      {sent_, true, sentInfo.name},
      {inSent, true, sentInfo.name + u"/控え"},
      {inInbox, true, inboxInfo.name + u"/仕事"},
      {0x7777, false, u""},
  };
  for (const Case& c : cases) {
    std::u16string name;
    EXPECT_EQ(GetFolderDisplayName(c.id, &name), c.found) << c.id;
    if (c.found) {
      EXPECT_EQ(name, c.name) << c.id;
    }
  }
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(DataLayerTest, RowsShowTheSenderOfReceivedMailAndTheRecipientOfOthers) {
  uint32_t received = StoreMail(inbox_, I::kOriginReceived, true, "a@example.jp", "me@example.jp", "hello");
  uint32_t outgoing = StoreMail(inbox_, I::kOriginOutgoing, false, "me@example.jp", "b@example.jp", "sent");
  std::vector<NXListRow> rows;
  ASSERT_TRUE(LoadMessageListRows(inbox_, {received, outgoing}, kFolderInbox, &rows));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].messageId, received);
  EXPECT_EQ(rows[0].displayName, u"cached a@example.jp");
  EXPECT_EQ(rows[0].subject, u"hello");
  EXPECT_EQ(rows[1].displayName, u"b@example.jp");
  EXPECT_EQ(rows[1].date.wYear, 2026);
  EXPECT_EQ(HeaderCacheSize(), 2u);

  // A message that changes drops its row, through the folder listener.
  ASSERT_TRUE(SetMessageUnread(received, false, inbox_));
  DeleteMessages(inbox_, {outgoing});
  EXPECT_EQ(HeaderCacheSize(), 1u);
}

TEST_F(DataLayerTest, TheOldestRowLeavesAtThe2001st) {
  uint32_t sub = 0;
  ASSERT_TRUE(CreateUserFolder(inbox_, u"sub", &sub));
  auto fill = [&](uint32_t folderId, int count) {
    std::unique_ptr<NXFolderInterface> folder(OpenStoreFolder(folderId));
    NXStoreBatch batch(folder.get());
    for (int n = 0; n < count; ++n) {
      uint32_t id = 0;
      ASSERT_TRUE(folder->StoreMessage(MailAttributes(I::kOriginReceived, false, "a@example.jp", "me@example.jp", "s"),
                                       MailText("a@example.jp", "me@example.jp", "s"), &id));
    }
  };
  fill(inbox_, 1000);
  fill(sent_, 1000);
  fill(sub, 1);
  std::vector<uint32_t> first;
  for (uint32_t folderId : {inbox_, sent_, sub}) {
    std::vector<uint32_t> ids;
    ASSERT_TRUE(GetMessageIdsWithRepair(folderId, &ids));
    if (first.empty()) first = ids;
    std::vector<NXListRow> rows;
    ASSERT_TRUE(LoadMessageListRows(folderId, ids, folderId == inbox_ ? kFolderInbox : kFolderSent, &rows));
  }
  EXPECT_EQ(HeaderCacheSize(), kHeaderCacheCapacity);
  NXListRow row;
  ASSERT_TRUE(GetMessageListRow(inbox_, first[1], &row));
  EXPECT_EQ(row.displayName, u"cached a@example.jp") << "still cached";
  ASSERT_TRUE(GetMessageListRow(inbox_, first[0], &row));
  EXPECT_EQ(row.displayName, u"a@example.jp") << "evicted, so decoded again";
  EXPECT_EQ(HeaderCacheSize(), kHeaderCacheCapacity);
}

// A list read before another writer stored mail is stale, not damaged: the
// caller reloads and the store is not rebuilt under the writer.
TEST_F(DataLayerTest, StaleListAsksForAReloadWithoutRepair) {
  StoreMail(inbox_, I::kOriginReceived, true, "a@example.jp", "me@example.jp", "1");
  std::vector<uint32_t> stale;
  ASSERT_TRUE(GetMessageIdsWithRepair(inbox_, &stale));
  StoreMail(inbox_, I::kOriginReceived, true, "b@example.jp", "me@example.jp", "2");
  TakeChanges();
  std::vector<NXListRow> rows;
  EXPECT_FALSE(LoadMessageListRows(inbox_, stale, kFolderInbox, &rows));
  EXPECT_EQ(TakeChanges(), std::vector<uint32_t>{inbox_});
  EXPECT_TRUE(TakeBoxes().empty());
  std::vector<uint32_t> fresh;
  ASSERT_TRUE(GetMessageIdsWithRepair(inbox_, &fresh));
  ASSERT_EQ(fresh.size(), 2u);
  ASSERT_TRUE(LoadMessageListRows(inbox_, fresh, kFolderInbox, &rows));
  EXPECT_EQ(rows[1].subject, u"2");
  EXPECT_TRUE(TakeChanges().empty());
}

TEST_F(DataLayerTest, SelectingAMissingAccountLeavesNoAccountOpen) {
  NXListRow row;
  uint32_t id = StoreMail(inbox_, I::kOriginReceived, true, "a@example.jp", "me@example.jp", "1");
  ASSERT_TRUE(GetMessageListRow(inbox_, id, &row));
  EXPECT_FALSE(SelectAccount(u"missing"));
  EXPECT_EQ(GetCurrentAccountName(), u"missing");
  EXPECT_EQ(GetCurrentStorage(), nullptr) << "the old account is closed";
  EXPECT_EQ(OpenStoreFolder(inbox_), nullptr);
  EXPECT_EQ(GetCurrentAccountUnreadCount(), 0);
  uint32_t kind = 9;
  EXPECT_FALSE(GetSpecialFolderId(5, &kind));
  EXPECT_EQ(kind, 9u);
}

// After the account sheet: the open account's settings are read again with
// its store, rows and listeners left open; another account is selected.
TEST_F(DataLayerTest, ReloadingSettingsKeepsTheOpenStoreAndSelectsAnyOtherAccount) {
  NXListRow row;
  const uint32_t id = StoreMail(inbox_, I::kOriginReceived, true, "a@example.jp", "me@example.jp", "1");
  ASSERT_TRUE(GetMessageListRow(inbox_, id, &row));
  NXAccountSettings s;
  ASSERT_TRUE(ReadAccountSettings(u"acct", &s));
  s.senderName = u"新しい名前";
  ASSERT_TRUE(WriteAccountSettings(u"acct", &s));
  NXStorageInterface* const storage = GetCurrentStorage();
  EXPECT_TRUE(ReloadAccountSettings(u"acct"));
  EXPECT_EQ(GetCurrentAccountSettings().senderName, u"新しい名前");
  EXPECT_EQ(GetCurrentStorage(), storage);
  EXPECT_EQ(HeaderCacheSize(), 1u);
  uint32_t inbox = 0;
  EXPECT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox));
  EXPECT_EQ(inbox, inbox_);

  ASSERT_TRUE(CreateAccount(u"other"));
  EXPECT_TRUE(ReloadAccountSettings(u"other"));
  EXPECT_EQ(GetCurrentAccountName(), u"other");
  EXPECT_EQ(HeaderCacheSize(), 0u);
}

// A process may end without ShutdownDataLayer (a fatal error, exit from
// anywhere): the static teardown must not touch stores already freed. The
// sanitizer build sees a use after free as a failed exit.
TEST_F(DataLayerTest, AProcessEndingWithTheAccountStillOpenEndsCleanly) {
  const uint32_t id = StoreMail(inbox_, I::kOriginReceived, true, "a@example.jp", "me@example.jp", "1");
  NXListRow row;
  ASSERT_TRUE(GetMessageListRow(inbox_, id, &row));
  ASSERT_NE(GetCurrentStorage(), nullptr);
  // A fresh process: a forked one would inherit locks held by other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "");
}

// A retriever's worker stores mail through its own handles while the UI
// thread loads rows: the listener drops rows on the worker's thread.
// The view's held message answers the reads and marks of that message on
// its own thread; other messages and other threads open their own handle.
TEST_F(DataLayerTest, TheViewsHeldMessageServesItsReadsAndMarks) {
  const uint32_t held = StoreMail(inbox_, I::kOriginReceived, true, "a@example.jp", "me@example.jp", "held");
  const uint32_t other = StoreMail(inbox_, I::kOriginReceived, true, "b@example.jp", "me@example.jp", "other");
  ASSERT_NE(held, kNoMessage);
  ASSERT_NE(other, kNoMessage);
  OpenCurrentMessage(held);
  ASSERT_NE(GetCurrentMessage(), nullptr);
  auto decoded = [](uint32_t id) {
    Email email;
    std::string raw;
    return DecodeStoredMessage(id, &email, &raw) ? email.subject : u"(failed)";
  };
  for (int pass = 0; pass < 2; ++pass) {  // twice: a read leaves the handle at the end
    EXPECT_EQ(decoded(held), u"held");
    EXPECT_EQ(decoded(other), u"other");
  }
  ASSERT_TRUE(SetMessageUnread(held, false, inbox_));
  ASSERT_TRUE(ToggleMessageProtection(held, inbox_));
  uint32_t flags[2] = {0, 0};
  ASSERT_TRUE(GetMessageStateFlags(held, inbox_, flags));
  EXPECT_EQ(flags[0] & 5u, 4u) << "read and protected";
  uint32_t workerFlags[2] = {0, 0};
  bool workerRead = false;
  std::u16string workerSubject;
  std::thread worker([&] {
    workerRead = GetMessageStateFlags(held, inbox_, workerFlags);
    workerSubject = decoded(held);
  });
  worker.join();
  EXPECT_TRUE(workerRead);
  EXPECT_EQ(workerFlags[0], flags[0]);
  EXPECT_EQ(workerSubject, u"held");
  CloseCurrentMessage();
  ASSERT_TRUE(GetMessageStateFlags(held, inbox_, flags));
  EXPECT_EQ(flags[0] & 5u, 4u);
  EXPECT_EQ(decoded(held), u"held");
}

TEST_F(DataLayerTest, RowsLoadWhileAWorkerStores) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(u"acct", u""));
    std::unique_ptr<NXStorageInterface> storage(account->OpenStorage());
    std::unique_ptr<NXFolderInterface> inbox(storage->OpenFolder(inbox_));
    for (int n = 0; n < 200; ++n) {
      uint32_t id = 0;
      std::string subject = "w" + std::to_string(n);
      EXPECT_TRUE(inbox->StoreMessage(MailAttributes(I::kOriginReceived, true, "w@example.jp", "me@example.jp", subject),
                                      MailText("w@example.jp", "me@example.jp", subject), &id));
      if (n % 10 == 0) inbox->RemoveMessage(id);
    }
    done = true;
  });
  while (!done) {
    std::unique_ptr<NXFolderInterface> inbox(OpenStoreFolder(inbox_));
    std::vector<uint32_t> ids;
    if (!inbox->GetMessageIds(&ids)) continue;
    std::vector<NXListRow> rows;
    LoadMessageListRows(inbox_, ids, kFolderInbox, &rows);
  }
  worker.join();
  TakeBoxes();
  // Every row the cache kept is the row the store gives now.
  std::vector<uint32_t> ids;
  ASSERT_TRUE(GetMessageIdsWithRepair(inbox_, &ids));
  std::vector<NXListRow> cached, fresh;
  ASSERT_TRUE(LoadMessageListRows(inbox_, ids, kFolderInbox, &cached));
  ClearHeaderCache();
  ASSERT_TRUE(LoadMessageListRows(inbox_, ids, kFolderInbox, &fresh));
  ASSERT_GE(ids.size(), 180u);
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(cached[i].messageId, ids[i]);
    EXPECT_EQ(cached[i].subject, fresh[i].subject);
    EXPECT_EQ(cached[i].date.wMinute, fresh[i].date.wMinute);
  }
}

// Repairs of the data layer, reached through the store's test hooks and an
// older message file.
class DataLayerRepairTest : public DataLayerTest {
 protected:
  void TearDown() override {
    nxstore::test::FailNextFolderRead(0, 0);
    nxstore::test::SetRecoveryCollectedHook({});
    DataLayerTest::TearDown();
  }
};

TEST_F(DataLayerRepairTest, DamagedFolderListRunsRecoveryOnceAndPostsTheChange) {
  std::vector<uint32_t> stored;
  for (const char* subject : {"1", "2", "3"})
    stored.push_back(StoreMail(inbox_, I::kOriginReceived, true, "a@example.jp", "me@example.jp", subject));
  TakeChanges();
  int recoveries = 0;
  nxstore::test::SetRecoveryCollectedHook([&] { ++recoveries; });
  nxstore::test::FailNextFolderRead(inbox_, CRVN_INT_HDRCACHE_COUNT_MISMATCH);

  std::vector<uint32_t> ids;
  ASSERT_TRUE(GetMessageIdsWithRepair(inbox_, &ids));
  EXPECT_EQ(ids, stored);
  EXPECT_EQ(recoveries, 1);
  EXPECT_EQ(TakeChanges(), std::vector<uint32_t>{inbox_});
  EXPECT_TRUE(TakeBoxes().empty());

  // The same answer while the rows load: one repair, the caller reloads.
  nxstore::test::FailNextFolderRead(inbox_, CRVN_INT_HDRCACHE_COUNT_MISMATCH);
  std::vector<NXListRow> rows;
  EXPECT_FALSE(LoadMessageListRows(inbox_, ids, kFolderInbox, &rows));
  EXPECT_EQ(recoveries, 2);
  EXPECT_EQ(TakeChanges(), std::vector<uint32_t>{inbox_});
  ASSERT_TRUE(LoadMessageListRows(inbox_, ids, kFolderInbox, &rows));
  EXPECT_EQ(rows[2].subject, u"3");
}

// A message file of the older header format lacks the origin kind: reading
// its state takes the kind from the folder and stores it in the file.
TEST_F(DataLayerRepairTest, OlderMessageHeaderIsUpgradedWithTheFolderKind) {
  const uint32_t id = StoreMail(sent_, I::kOriginOutgoing, false, "me@example.jp", "b@example.jp", "old");
  ASSERT_NE(id, kNoMessage);
  const std::string path = plat::HostPath(GetCurrentStorage()->GetStorage()->messages().MessagePath(id));
  std::string file = plat::test::ReadHostFile(path);
  ASSERT_GT(file.size(), 256u);
  file[12] = 0x01;  // version 0x1001, little-endian at offset 12
  file[13] = 0x10;
  file[136] = 0x07;  // an older file's origin kind is not trusted
  plat::test::WriteHostFile(path, file);

  uint32_t flags[2] = {0, 0};
  ASSERT_TRUE(GetMessageStateFlags(id, sent_, flags));
  EXPECT_EQ(flags[1], I::kOriginOutgoing);
  EXPECT_TRUE(TakeBoxes().empty());
  const std::string upgraded = plat::test::ReadHostFile(path);
  EXPECT_EQ(upgraded[12], 0x02);
  EXPECT_EQ(upgraded.substr(256), file.substr(256)) << "the text stays";
  std::unique_ptr<NXMessageInterface> message(OpenStoreMessage(id));
  I::Attributes a;
  a.mask = I::kOriginKind;
  ASSERT_TRUE(message->GetAttributes(&a)) << std::hex << message->GetErrorInfo();
  EXPECT_EQ(a.originKind, I::kOriginOutgoing);
  EXPECT_EQ(a.missing, 0u);
}

}  // namespace
