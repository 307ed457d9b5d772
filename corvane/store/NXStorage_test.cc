/*
 * Runs a message store at \S, inside a device root made for tests, through its storage, folder,
 * message and batch handles. The fixture creates the store, Open takes a counted handle on it, and
 * MakeTrays and NewMessage fill it. The tests then check what the handles report and, where the
 * disk matters, the files underneath. Recovery and full-disk tests close the store or damage its
 * files on purpose, then compare the lists read back with ids noted earlier. Handles must be gone
 * when a test body ends, because TearDown expects the shared set to have closed the store.
 */
#include "corvane/store/NXStorage.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/CorvaneErrorCodes.h"
#include "corvane/store/FolderErrorCodes.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/store/NXStorageSet.h"
#include "corvane/store/NXStoreBatch.h"
#include "corvane/store/NXStoreTestHooks.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

using plat::test::ReadHostFile;
using plat::test::WriteHostFile;
using Ids = std::vector<uint32_t>;
using Folder = std::unique_ptr<NXFolderInterface>;

// The two trays list messages that live in other folders, chosen by their state. They can be
// opened like folders, but a message cannot be moved into them.
constexpr uint32_t kPartial = NXFolderInterface::kPartialTrayId;
constexpr uint32_t kUnread = NXFolderInterface::kUnreadTrayId;
// True for directories as well as files: the tests also ask it about \S\TREE.
bool Exists(std::u16string_view p) { return plat::GetFileAttributes(p) != plat::INVALID_FILE_ATTRIBUTES; }

// Records every event with the name of the listener that heard it.
struct Recorder : NXFolderInterface::Notify {
  Recorder(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
  // The letter after the colon tells the kind of event: message 2 heard by "inbox" is logged as
  // "inbox:M2", a change of folder 2 as "inbox:F2".
  int OnFolderChanged(uint32_t id) override {
    log->push_back(name + ":F" + std::to_string(id));
    return 0;
  }
  int OnMessageChanged(uint32_t id) override {
    log->push_back(name + ":M" + std::to_string(id));
    return 0;
  }
  std::string name;
  // Borrowed, and written to unchecked by both callbacks. It may be null only in a recorder that
  // never hears an event.
  std::vector<std::string>* log;
};

// Each test starts with an empty store at \S. Handles held in a test's locals are destroyed before
// TearDown runs, so its check sees the final open count.
class StorageTest : public plat::test::DeviceRootTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::CreateDirectory(u"\\S"));
    ASSERT_TRUE(NXStorageSet::CreateStore(u"\\S")) << std::hex << GetCorvaneError();
  }
  void TearDown() override {
    // The set outlives the test: a store left open here would leak into the next.
    EXPECT_FALSE(NXStorageSet::Instance().IsOpen(u"\\S"));
  }

  // Each call adds one to the shared store's open count, and the returned handle gives it back
  // when destroyed. If opening fails, the test is marked failed and the handle wraps null, which
  // its calls answer with a refusal.
  std::unique_ptr<NXStorageInterface> Open() {
    NXStorage* s = NXStorageSet::Instance().OpenStore(u"\\S");
    EXPECT_NE(s, nullptr) << std::hex << GetCorvaneError();
    return std::make_unique<NXStorageInterface>(s);
  }
  // Root children 1-4, as an account gets them.
  void MakeTrays(NXStorageInterface& store) {
    Folder root(store.OpenRootFolder());
    ASSERT_TRUE(root);
    // Ids follow the order of creation in a fresh store, and the tests rely on it: 1 is the inbox,
    // 2 holds mail waiting to be sent, 3 sent mail, 4 drafts. Reordering the names would change
    // what those numbers mean.
    for (const char16_t* name : {u"受信トレイ", u"送信待ちトレイ", u"送信済みトレイ", u"下書きトレイ"}) {
      uint32_t id = 0;
      ASSERT_TRUE(root->CreateFolder(name, &id)) << std::hex << GetCorvaneError();
    }
  }
  static uint32_t NewMessage(NXFolderInterface& folder, uint8_t unread = 0, uint8_t partial = 0) {
    // The first message of a store gets id 0, so the start value must be one that cannot be taken
    // for it.
    uint32_t id = 0xFFFFFFFF;
    EXPECT_TRUE(folder.CreateMessage(&id)) << std::hex << GetCorvaneError();
    // With text: a message left a bare header is a cut creation, swept at load.
    std::unique_ptr<NXMessageInterface> text(folder.OpenMessage(id));
    EXPECT_TRUE(text && text->Write("Subject: m\r\n\r\nbody\r\n"));
    // A message with an open handle can be neither removed nor moved (CRVN_INT_MESSAGE_OPEN), so
    // neither handle used here may survive the call.
    text.reset();
    if (unread || partial) {
      std::unique_ptr<NXMessageInterface> m(folder.OpenMessage(id));
      NXMessageInterface::Attributes a;
      // Both bits go into the mask so that a flag passed as 0 is set to 0 as well. With both flags
      // 0 the block is skipped and the message keeps the state it was created with.
      a.mask = NXMessageInterface::kUnread | NXMessageInterface::kPartial;
      a.unread = unread;
      a.partial = partial;
      EXPECT_TRUE(m && m->SetAttributes(a)) << std::hex << GetCorvaneError();
    }
    return id;
  }
  static Ids MessageIds(NXFolderInterface& folder) {
    Ids ids;
    EXPECT_TRUE(folder.GetMessageIds(&ids)) << std::hex << GetCorvaneError();
    return ids;
  }
  // Reads the bytes as the host holds them, so a check of the disk does not depend on the store's
  // own idea of its contents.
  std::string Host(const std::string& p) { return ReadHostFile(root_.Host(p)); }
};

TEST_F(StorageTest, StoresAreSharedByPathAndCounted) {
  NXStorageSet& set = NXStorageSet::Instance();
  NXStorage* a = set.OpenStore(u"\\S");
  NXStorage* b = set.OpenStore(u"\\S");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  // Two opens need two closes: the first brings the count from 2 to 1 and the store stays open.
  EXPECT_TRUE(set.CloseStore(a));
  EXPECT_TRUE(set.IsOpen(u"\\S"));
  EXPECT_TRUE(set.CloseStore(b));
  EXPECT_FALSE(set.IsOpen(u"\\S"));

  // Clearing the error word first shows that the code checked below comes from the surplus close
  // and not from an earlier call.
  SetCorvaneError(CRVN_SUCCESS);
  EXPECT_FALSE(set.CloseStore(a));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_STORE_NOT_OPEN);
  // A path without a store opens nothing and keeps no entry.
  EXPECT_EQ(set.OpenStore(u"\\Nothing"), nullptr);
  EXPECT_NE(GetCorvaneError(), CRVN_SUCCESS);
  EXPECT_FALSE(set.IsOpen(u"\\Nothing"));
}

TEST_F(StorageTest, NewStoreHasTheFilesOfAnEmptyRoot) {
  EXPECT_EQ(Host("/S/TREE/Status.txt"), "0001\t1");
  EXPECT_EQ(Host("/S/TREE/00/00.fld"), "");
  EXPECT_EQ(Host("/S/TREE/00/00.msg"), "");
  EXPECT_EQ(Host("/S/TREE/00/00.fdb").size(), 4000u);
  EXPECT_EQ(Host("/S/DATA/Status.txt"), "0000\t0");
  // Making it again over itself is refused.
  EXPECT_FALSE(NXStorageSet::CreateStore(u"\\S"));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_TREE_EXISTS);
  // CreateStore does not make the store's own directory. It has to exist already, which is why
  // SetUp creates \S first.
  EXPECT_FALSE(NXStorageSet::CreateStore(u"\\Missing"));
}

TEST_F(StorageTest, LastCloseWaitsForOpenFoldersAndMessages) {
  auto store = Open();
  MakeTrays(*store);
  Folder inbox(store->OpenFolder(1));
  uint32_t id = NewMessage(*inbox);
  std::unique_ptr<NXMessageInterface> message(store->OpenMessage(id));
  ASSERT_TRUE(message);
  NXStorage* shared = NXStorageSet::Instance().OpenStore(u"\\S");

  // The store was opened twice, by Open and through the set. This gives back one count, so the
  // close below takes it to 0 and is refused only because a folder and a message are still open.
  store.reset();
  EXPECT_TRUE(NXStorageSet::Instance().CloseStore(shared) == false);
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_STORE_HAS_FOLDERS);
  inbox.reset();
  // Folders are checked before messages: with the inbox gone, the same call now names the open
  // message as the obstacle.
  EXPECT_FALSE(NXStorageSet::Instance().CloseStore(shared));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_STORE_HAS_MESSAGES);
  EXPECT_TRUE(NXStorageSet::Instance().IsOpen(u"\\S"));

  message.reset();
  // Kept at count 0: the next open takes the same store again.
  EXPECT_EQ(NXStorageSet::Instance().OpenStore(u"\\S"), shared);
  // The reopening brought the count back to 1 and no folder or message is open now, so this close
  // really ends the store.
  EXPECT_TRUE(NXStorageSet::Instance().CloseStore(shared));
  EXPECT_FALSE(NXStorageSet::Instance().IsOpen(u"\\S"));
}

TEST_F(StorageTest, HandleRefusalsAndEmptyHandles) {
  auto store = Open();
  MakeTrays(*store);
  EXPECT_EQ(store->OpenFolder(0x10000), nullptr);
  EXPECT_EQ(store->GetErrorInfo(), CRVN_INT_NO_SUCH_FOLDER);
  // An id out of range is reported differently by operation: opening a message names the range,
  // while RemoveMessage with the same id answers CRVN_INT_NO_SUCH_MESSAGE.
  EXPECT_EQ(store->OpenMessage(0x10000), nullptr);
  EXPECT_EQ(store->GetErrorInfo(), CRVN_INT_ID_BEYOND_MAX);
  // The trays open from the storage too.
  Folder unread(store->OpenFolder(kUnread));
  Folder partial(store->OpenFolder(kPartial));
  EXPECT_TRUE(unread && partial);
  // Neither the four folders from MakeTrays nor the two trays count as user folders. A folder made
  // inside the inbox does, as the tray test shows.
  EXPECT_EQ(store->GetUserFolderCnt(), 0u);
  EXPECT_FALSE(NXStorageInterface::CreateStorage(u"\\T"));
  EXPECT_FALSE(NXStorageInterface::DestroyStorage(u"\\S"));
  EXPECT_TRUE(Exists(u"\\S\\TREE"));

  // Plants a code that the calls on null handles must leave alone. Those handles report
  // CRVN_SUCCESS from GetErrorInfo themselves, and the last check finds the planted code still in
  // place.
  SetCorvaneError(CRVN_INT_MESSAGE_OPEN);
  NXStorageInterface empty(nullptr);
  EXPECT_EQ(empty.OpenRootFolder(), nullptr);
  EXPECT_EQ(empty.OpenMessage(0), nullptr);
  EXPECT_FALSE(empty.RemoveMessage(0));
  EXPECT_FALSE(empty.RecoverMessageEntryAll());
  EXPECT_EQ(empty.GetUserFolderCnt(), 0u);
  EXPECT_EQ(empty.GetErrorInfo(), CRVN_SUCCESS);
  NXFolderInterface no_folder(nullptr);
  Recorder r("x", nullptr);
  EXPECT_FALSE(no_folder.RegisterNotify(&r));
  // Flushing succeeds on a null handle, unlike registering a listener, since there is nothing to
  // write.
  EXPECT_TRUE(no_folder.FlushMessageHeader());
  EXPECT_EQ(no_folder.GetErrorInfo(), CRVN_SUCCESS);
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_MESSAGE_OPEN);
}

// One scenario through the exported handles: the tree, the trays, the order
// of events when an unread, partial message goes through the unread tray.
TEST_F(StorageTest, TraysListAcrossTheTreeAndEventsArriveInOrder) {
  auto store = Open();
  MakeTrays(*store);
  Folder root(store->OpenRootFolder());
  Ids ids;
  ASSERT_TRUE(root->GetFolderIds(&ids));
  EXPECT_EQ(ids, (Ids{1, 2, 3, 4, kPartial, kUnread}));
  Folder inbox(root->OpenFolder(1));
  ASSERT_TRUE(inbox);
  uint32_t work_id = 0;
  ASSERT_TRUE(inbox->CreateFolder(u"仕事", &work_id));
  ASSERT_TRUE(inbox->GetFolderIds(&ids));
  EXPECT_EQ(ids, Ids{work_id});  // trays only under the root
  EXPECT_EQ(store->GetUserFolderCnt(), 1u);
  Folder work(inbox->OpenFolder(work_id));

  // In this fresh store the ids are a=0, b=1, c=2, d=3. The unread tray must list 3, 0, 2 and the
  // partial tray only 2, while b, read and complete, belongs in neither.
  uint32_t a = NewMessage(*inbox, 1, 0);
  uint32_t b = NewMessage(*inbox, 0, 0);
  uint32_t c = NewMessage(*inbox, 1, 1);
  uint32_t d = NewMessage(*work, 1, 0);
  Folder unread(inbox->OpenFolder(kUnread));
  Folder partial(root->OpenFolder(kPartial));
  ASSERT_TRUE(unread && partial);
  // Sub-folders before a folder's own messages.
  EXPECT_EQ(MessageIds(*unread), (Ids{d, a, c}));
  EXPECT_EQ(MessageIds(*partial), Ids{c});
  // Counts a and c only: d is unread too but lies in the sub-folder, which the inbox's own count
  // leaves out.
  EXPECT_EQ(inbox->GetUnreadCount(), 2u);
  (void)b;

  std::vector<std::string> log;
  Recorder on_inbox("inbox", &log), on_partial("partial", &log), on_unread("unread", &log);
  ASSERT_TRUE(inbox->RegisterNotify(&on_inbox));
  ASSERT_TRUE(partial->RegisterNotify(&on_partial));
  ASSERT_TRUE(unread->RegisterNotify(&on_unread));
  // Removing through a tray deletes the message itself, not just its entry there. The folder that
  // holds it hears of it first, then the partial tray, then the unread tray.
  ASSERT_TRUE(unread->RemoveMessage(std::vector<uint32_t>{c}));
  const std::string m = ":M" + std::to_string(c);
  EXPECT_EQ(log, (std::vector<std::string>{"inbox" + m, "partial" + m, "unread" + m}));
  EXPECT_EQ(MessageIds(*unread), (Ids{d, a}));
  EXPECT_FALSE(Exists(u"\\S\\DATA\\02\\00.eml"));
}

TEST_F(StorageTest, OneListenerPerHandleAndNoneAfterTheHandle) {
  auto store = Open();
  MakeTrays(*store);
  Folder inbox(store->OpenFolder(1));
  Folder second(store->OpenFolder(1));
  std::vector<std::string> log;
  Recorder first("1", &log), other("2", &log);

  // The cases run in order and each starts from what the one before left: once `first` is
  // registered, `other` can neither take the place nor free it. The last case leaves `first`
  // registered for the steps after the loop.
  struct Case {
    bool reg;
    NXFolderInterface::Notify* listener;
    bool ok;
    uint32_t code;
  } cases[] = {
      {true, nullptr, false, CRVN_INT_MISSING_ARGUMENT}, {true, &first, true, 0},
      {true, &other, false, CRVN_INT_LISTENER_HELD},     {false, &other, false, CRVN_INT_LISTENER_NOT_HELD},
      {false, nullptr, false, CRVN_INT_MISSING_ARGUMENT}, {false, &first, true, 0},
      {false, &first, false, CRVN_INT_LISTENER_NOT_HELD}, {true, &first, true, 0},
  };
  for (const Case& k : cases) {
    // Without this reset, a code left by the previous case could satisfy the check of a call that
    // set none.
    SetCorvaneError(CRVN_SUCCESS);
    EXPECT_EQ(k.reg ? inbox->RegisterNotify(k.listener) : inbox->UnregisterNotify(k.listener), k.ok);
    if (!k.ok) {
      EXPECT_EQ(GetCorvaneError(), k.code);
    }
  }
  // The same listener through two handles hears each event twice, until one
  // handle goes.
  ASSERT_TRUE(second->RegisterNotify(&first));
  // Creating a message and writing its text gives one event per registration, so `first`,
  // registered through two handles, logs two.
  uint32_t id = NewMessage(*inbox);
  EXPECT_EQ(log.size(), 2u);
  second.reset();
  log.clear();
  // The overload for a single id stays silent, whereas the one taking a vector sends events, as
  // the tray test shows.
  ASSERT_TRUE(inbox->RemoveMessage(id));  // the list form: no event
  EXPECT_TRUE(log.empty());
  NewMessage(*inbox);
  EXPECT_EQ(log.size(), 1u);
  inbox.reset();
  Folder again(store->OpenFolder(1));
  // The registration ended with the `inbox` handle. A new handle on the same folder starts without
  // a listener, so the log stays at one entry.
  NewMessage(*again);
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(StorageTest, RemoveAndMoveByMessageId) {
  auto store = Open();
  MakeTrays(*store);
  Folder inbox(store->OpenFolder(1));
  Folder drafts(store->OpenFolder(4));
  uint32_t a = NewMessage(*inbox), b = NewMessage(*inbox);

  // Moving a message to the folder it is already in succeeds and keeps its position in the list.
  EXPECT_TRUE(store->MoveMessage(a, 1));  // already there
  EXPECT_EQ(MessageIds(*inbox), (Ids{a, b}));
  EXPECT_TRUE(store->MoveMessage(a, 4)) << std::hex << store->GetErrorInfo();
  EXPECT_EQ(MessageIds(*inbox), Ids{b});
  EXPECT_EQ(MessageIds(*drafts), Ids{a});

  // `to` matters only for moves. A tray as target gets the same answer as an unknown folder, and
  // after each refusal `b` must still be in the inbox for the steps that follow.
  struct Case {
    bool move;
    uint32_t id, to, code;
  } cases[] = {
      {true, b, 0x10000, CRVN_INT_NO_SUCH_FOLDER},
      {true, b, kUnread, CRVN_INT_NO_SUCH_FOLDER},
      {true, 999, 2, CRVN_INT_NO_SUCH_MESSAGE},
      {false, 999, 0, CRVN_INT_NO_SUCH_MESSAGE},
      {false, 0x10000, 0, CRVN_INT_NO_SUCH_MESSAGE},
  };
  for (const Case& k : cases) {
    EXPECT_FALSE(k.move ? store->MoveMessage(k.id, k.to) : store->RemoveMessage(k.id)) << k.id;
    EXPECT_EQ(store->GetErrorInfo(), k.code) << k.id;
  }
  {
    // The block limits the life of this handle: while it is open both calls are refused, and after
    // it closes the same removal succeeds.
    std::unique_ptr<NXMessageInterface> held(store->OpenMessage(b));
    EXPECT_FALSE(store->RemoveMessage(b));
    EXPECT_EQ(store->GetErrorInfo(), CRVN_INT_MESSAGE_OPEN);
    EXPECT_FALSE(store->MoveMessage(b, 2));
    EXPECT_EQ(store->GetErrorInfo(), CRVN_INT_MESSAGE_OPEN);
  }
  EXPECT_TRUE(store->RemoveMessage(b));
  EXPECT_TRUE(MessageIds(*inbox).empty());
  EXPECT_FALSE(Exists(u"\\S\\DATA\\01\\00.eml"));
}

TEST_F(StorageTest, RecoveryRebuildsListsFromTheMessageFiles) {
  uint32_t a, b, c, d, e;
  {
    auto store = Open();
    MakeTrays(*store);
    Folder inbox(store->OpenFolder(1));
    Folder sent(store->OpenFolder(3));
    // The ids are a=0, b=1, c=2 in the inbox and d=3, e=4 in the sent folder. So the file deleted
    // below is b's and the one overwritten is e's.
    a = NewMessage(*inbox, 1, 0);
    b = NewMessage(*inbox);
    c = NewMessage(*inbox, 0, 1);
    d = NewMessage(*sent);
    e = NewMessage(*sent);
  }
  // Behind the store's back: one file gone, one not ours, the inbox's list
  // garbled and the sent folder's header cache cut short; the store then
  // loaded as after a crash (no clean-close mark).
  ASSERT_TRUE(plat::DeleteFile(u"\\S\\DATA\\01\\00.eml"));
  ASSERT_TRUE(plat::DeleteFile(u"\\S\\Closed.flg"));
  const std::string foreign(400, 'z');
  WriteHostFile(root_.Host("/S/DATA/04/00.eml"), foreign);
  // With the list unreadable, the inbox's expected content of 0 and 2 can no longer come from it
  // and has to be found from the messages themselves.
  WriteHostFile(root_.Host("/S/TREE/01/00.msg"), "garbage");
  WriteHostFile(root_.Host("/S/TREE/03/00.fdb"), "\x01\x02");

  auto store = Open();
  {
    Folder cut(store->OpenFolder(3));  // its cut cache was rebuilt at load
    EXPECT_TRUE(cut) << std::hex << store->GetErrorInfo();
  }
  // Recovery must drop both lost messages from their folders but may not destroy bytes it does not
  // recognise: e's overwritten file is set aside under another name.
  ASSERT_TRUE(store->RecoverMessageEntryAll()) << std::hex << store->GetErrorInfo();

  Folder inbox(store->OpenFolder(1));
  Folder sent(store->OpenFolder(3));
  ASSERT_TRUE(inbox && sent) << std::hex << store->GetErrorInfo();
  EXPECT_EQ(MessageIds(*inbox), (Ids{a, c}));
  EXPECT_EQ(MessageIds(*sent), Ids{d});
  Folder unread(store->OpenFolder(kUnread));
  Folder partial(store->OpenFolder(kPartial));
  EXPECT_EQ(MessageIds(*unread), Ids{a});
  EXPECT_EQ(MessageIds(*partial), Ids{c});
  std::vector<NXFolderInterface::FolderMsgHeader> headers(2);
  EXPECT_TRUE(inbox->LoadMessageHeader(headers.data(), 2));
  EXPECT_EQ(headers[0].messageId, a);
  // The foreign file is kept, aside.
  EXPECT_TRUE(Host("/S/DATA/04/00.eml.damaged") == foreign);
  (void)b;
  (void)e;
}

// On a full disk a removal needs only the room it frees: one message alone
// and several from the folder's list, the unread tray following.
TEST_F(StorageTest, RemovingOnAFullDiskUsesTheRoomItFrees) {
  Ids ids;
  {
    auto store = Open();
    MakeTrays(*store);
    Folder inbox(store->OpenFolder(1));
    for (int i = 0; i < 5; ++i) ids.push_back(NewMessage(*inbox, 1));
    // With no room at all, writes can succeed only after a deletion has given some back. A removal
    // that rewrote its lists before deleting the message file would fail here.
    plat::test::SetWriteBudget(0);
    plat::test::SetDeletesRefundWriteBudget(true);
    EXPECT_TRUE(store->RemoveMessage(ids[0])) << std::hex << store->GetErrorInfo();
    EXPECT_TRUE(inbox->RemoveMessage(Ids{ids[1], ids[2]})) << std::hex << inbox->GetErrorInfo();
    // The faults end before the checks, so that closing and reopening the store can write
    // normally.
    plat::test::ResetFileFaults();
    EXPECT_EQ(MessageIds(*inbox), (Ids{ids[3], ids[4]}));
    Folder unread(store->OpenFolder(kUnread));
    EXPECT_EQ(MessageIds(*unread), (Ids{ids[3], ids[4]}));
  }
  // Opened again, the store agrees with itself.
  auto store = Open();
  Folder inbox(store->OpenFolder(1));
  EXPECT_EQ(MessageIds(*inbox), (Ids{ids[3], ids[4]}));
  // The paths below are spelled out for ids 0 to 3, so the numbering is asserted first. Message n
  // of these lies in DATA\0n\00.eml.
  ASSERT_EQ(ids, (Ids{0, 1, 2, 3, 4}));
  for (const char16_t* gone : {u"\\S\\DATA\\00\\00.eml", u"\\S\\DATA\\01\\00.eml", u"\\S\\DATA\\02\\00.eml"})
    EXPECT_FALSE(Exists(gone));
  EXPECT_TRUE(Exists(u"\\S\\DATA\\03\\00.eml"));
}

// A removal from a list longer than the room the removed message frees: the
// message is gone (file, slot, list as read) though the list file could not
// be written, also for the folder opened afresh; the next load's tidy-up
// takes it out of the file.
TEST_F(StorageTest, RemovalWhoseListRewriteFindsNoRoomStillTakesTheMessageAway) {
  Ids ids;
  {
    auto store = Open();
    MakeTrays(*store);
    {
      Folder inbox(store->OpenFolder(1));
      for (int i = 0; i < 40; ++i) ids.push_back(NewMessage(*inbox, 1));
      // This copy of the list proves that the rewrite really failed. If the file had changed, the
      // test would pass without reaching the case it is meant for.
      const std::string list = Host("/S/TREE/01/00.msg");
      plat::test::SetWriteBudget(0);
      plat::test::SetDeletesRefundWriteBudget(true);
      EXPECT_TRUE(inbox->RemoveMessage(Ids{ids[0]})) << std::hex << inbox->GetErrorInfo();
      plat::test::ResetFileFaults();
      ASSERT_EQ(Host("/S/TREE/01/00.msg"), list) << "the rewrite had room after all";
      EXPECT_EQ(MessageIds(*inbox), Ids(ids.begin() + 1, ids.end()));
    }
    // The first inbox handle ended with its block, so the folder is opened anew while its list
    // file still names message 0. The list it returns must leave that message out all the same.
    Folder inbox(store->OpenFolder(1));
    EXPECT_EQ(MessageIds(*inbox), Ids(ids.begin() + 1, ids.end()));
    Folder unread(store->OpenFolder(kUnread));
    EXPECT_EQ(MessageIds(*unread).size(), ids.size() - 1);
  }
  auto store = Open();
  Folder inbox(store->OpenFolder(1));
  EXPECT_EQ(MessageIds(*inbox), Ids(ids.begin() + 1, ids.end()));
  // Message 0's record begins with its id as four digits and a tab. After the reload it must be
  // gone from the file too, not just from the list as read.
  EXPECT_EQ(Host("/S/TREE/01/00.msg").find("0000\t"), std::string::npos);
}

TEST_F(StorageTest, LostEntryTableKeepsEveryListedMessage) {
  Ids inbox_ids, drafts_ids;
  {
    auto store = Open();
    MakeTrays(*store);
    Folder inbox(store->OpenFolder(1));
    Folder drafts(store->OpenFolder(4));
    // Only the second message is unread, so the unread tray must come back with exactly that one,
    // which shows that flags survive the loss as well as membership.
    for (int i = 0; i < 3; ++i) inbox_ids.push_back(NewMessage(*inbox, i == 1));
    drafts_ids.push_back(NewMessage(*drafts));
  }
  // The handles above ended with their block, so the store is closed here and has to cope without
  // the table when it is opened again.
  ASSERT_TRUE(plat::DeleteFile(u"\\S\\DATA\\Entry.dat"));

  auto store = Open();
  ASSERT_TRUE(store->RecoverMessageEntryAll()) << std::hex << store->GetErrorInfo();
  Folder inbox(store->OpenFolder(1));
  Folder drafts(store->OpenFolder(4));
  EXPECT_EQ(MessageIds(*inbox), inbox_ids);
  EXPECT_EQ(MessageIds(*drafts), drafts_ids);
  Folder unread(store->OpenFolder(kUnread));
  EXPECT_EQ(MessageIds(*unread), Ids{inbox_ids[1]});
  // The rebuilt table knows where each message is.
  EXPECT_TRUE(store->MoveMessage(drafts_ids[0], 1));
}

TEST_F(StorageTest, RecoveryOfOneFolderDropsAMessageWhoseFileWentAway) {
  auto store = Open();
  MakeTrays(*store);
  Folder inbox(store->OpenFolder(1));
  uint32_t a = NewMessage(*inbox), b = NewMessage(*inbox);
  // Message a has id 0, so this is its file, deleted while the store is open and still lists it.
  ASSERT_TRUE(plat::DeleteFile(u"\\S\\DATA\\00\\00.eml"));
  ASSERT_TRUE(store->RecoverMessageEntry(1)) << std::hex << store->GetErrorInfo();
  EXPECT_EQ(MessageIds(*inbox), Ids{b});
  // Recovery released the entry along with the list record, so the id now counts as unknown rather
  // than as a message with an unreadable file.
  EXPECT_FALSE(store->RemoveMessage(a));
  EXPECT_EQ(store->GetErrorInfo(), CRVN_INT_NO_SUCH_MESSAGE);
  EXPECT_TRUE(store->RestoreFolderMessageHeader(1)) << std::hex << store->GetErrorInfo();
}

// Recovery collects the entry table first and writes the lists after. What
// another thread does in between (a batch commits, a message is removed, one
// is moved out) is in the list recovery writes, and nothing comes back.
TEST_F(StorageTest, RecoveryKeepsWhatChangesWhileItCollects) {
  auto store = Open();
  MakeTrays(*store);
  Folder inbox(store->OpenFolder(1));
  const uint32_t kept = NewMessage(*inbox), removed = NewMessage(*inbox), moved = NewMessage(*inbox);

  // The promises fix the order of the two threads: `ready` when the batch is filled, `go` when
  // recovery has collected the entry table, `done` when the worker's three changes are through.
  std::promise<void> ready, go, done;
  std::future<void> ready_f = ready.get_future(), go_f = go.get_future(), done_f = done.get_future();
  Ids added;
  std::thread worker([&] {
    // A batch belongs to the thread that constructs it, so it is made inside the worker. The
    // messages stored below stay invisible to other readers until Commit.
    NXStoreBatch batch(store.get());
    Folder own(store->OpenFolder(1));
    NXMessageInterface::Attributes a;
    a.mask = NXMessageInterface::kUnread | NXMessageInterface::kOriginKind;
    a.unread = 1;
    a.originKind = NXMessageInterface::kOriginReceived;
    for (int n = 0; n < 20; ++n) {
      uint32_t id = 0;
      EXPECT_TRUE(own->StoreMessage(a, "Subject: w" + std::to_string(n) + "\r\n\r\nbody\r\n", &id));
      added.push_back(id);
    }
    ready.set_value();
    go_f.wait();
    EXPECT_TRUE(batch.Commit()) << std::hex << GetCorvaneError();
    EXPECT_TRUE(store->RemoveMessage(removed)) << std::hex << GetCorvaneError();
    EXPECT_TRUE(store->MoveMessage(moved, 4)) << std::hex << GetCorvaneError();
    done.set_value();
  });
  ready_f.wait();
  // The hook runs inside RecoverMessageEntry, between collecting and writing, and holds it there
  // until the worker is done. Recovery may therefore hold no lock at that point that the commit,
  // the removal or the move needs, or both threads would wait forever.
  nxstore::test::SetRecoveryCollectedHook([&] {
    go.set_value();
    done_f.wait();
  });
  const bool recovered = store->RecoverMessageEntry(1);
  // The hook refers to this test's locals and sets a promise that can be set only once, so it must
  // not stay installed for a later recovery.
  nxstore::test::SetRecoveryCollectedHook({});
  // Joined before the ASSERT, which returns from the test on failure: destroying a thread that is
  // still joinable terminates the program.
  worker.join();
  ASSERT_TRUE(recovered) << std::hex << store->GetErrorInfo();

  // `kept` comes first, then the 20 batch messages in the order they were stored. The removed and
  // the moved message must not reappear, though both were in the inbox when recovery collected.
  Ids expected{kept};
  expected.insert(expected.end(), added.begin(), added.end());
  EXPECT_EQ(MessageIds(*inbox), expected);
  Folder drafts(store->OpenFolder(4));
  EXPECT_EQ(MessageIds(*drafts), Ids{moved});
  Folder unread(store->OpenFolder(kUnread));
  EXPECT_EQ(MessageIds(*unread).size(), added.size());
  std::vector<NXFolderInterface::FolderMsgHeader> headers(expected.size());
  EXPECT_TRUE(inbox->LoadMessageHeader(headers.data(), static_cast<uint32_t>(headers.size())))
      << std::hex << inbox->GetErrorInfo();
}

// Needs no store, since the check looks at the code alone. The refused codes 0x2000045 and
// 0x2000048 lie directly beside the accepted pair, so a range one too wide would be noticed.
TEST(StorageCodes, CheckWantRecoverEntry) {
  for (uint32_t code : {0x2000046u, 0x2000047u, 0x200008Cu, 0x2004714u, 0x200471Du})
    EXPECT_TRUE(NXStorageInterface::CheckWantRecoverEntry(code)) << std::hex << code;
  for (uint32_t code : {0x2000000u, 0x2000045u, 0x2000048u, 0x2004716u})
    EXPECT_FALSE(NXStorageInterface::CheckWantRecoverEntry(code)) << std::hex << code;
}

// Has no store of its own: DeleteTree works on plain directories.
class DeleteTreeTest : public plat::test::DeviceRootTest {};

TEST_F(DeleteTreeTest, EmptiesEverythingBelowButKeepsTheFolder) {
  ASSERT_TRUE(plat::CreateDirectory(u"\\D"));
  ASSERT_TRUE(plat::CreateDirectory(u"\\D\\A"));
  ASSERT_TRUE(plat::CreateDirectory(u"\\D\\A\\B"));
  ASSERT_TRUE(plat::CreateDirectory(u"\\D\\Empty"));
  WriteHostFile(root_.Host("/D/top.txt"), "x");
  WriteHostFile(root_.Host("/D/A/B/deep.txt"), "y");
  EXPECT_TRUE(NXStorageSet::DeleteTree(u"\\D")) << std::hex << GetCorvaneError();
  // Compares the whole attribute value, so the folder must still exist and carry no attribute
  // besides being a directory.
  EXPECT_EQ(plat::GetFileAttributes(u"\\D"), plat::FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(plat::RemoveDirectory(u"\\D"));  // only when empty

  ASSERT_TRUE(plat::CreateDirectory(u"\\E"));
  // An empty folder counts as success, while one that does not exist fails at the listing step
  // with its own code.
  EXPECT_TRUE(NXStorageSet::DeleteTree(u"\\E"));
  EXPECT_FALSE(NXStorageSet::DeleteTree(u"\\Nothing"));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_DELETE_LIST_DIR);
}

}  // namespace
