// Folders on disk: child folders (create, remove depth-first, move, rename),
// messages within the limits, flags, and the order of listener events.
#include "corvane/store/NXStandardFolder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/FolderErrorCodes.h"
#include "corvane/store/NXFolderTestSupport_test.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessage.h"
#include "corvane/store/NXMessageCodecStub.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/text/CodePage.h"

namespace {

using foldertest::Journal;
using foldertest::Recorder;
using plat::test::ReadHostFile;
using plat::test::WriteHostFile;

// Fixture that adds to StoreTest an inbox, folder 1, held open for the whole test. The tests drive
// folders through the store's objects, then compare three things: the error code, the lists read
// back, and the raw bytes on the host disk. Raw bytes show that a refused call wrote nothing,
// which the objects in memory could not prove. A test that releases inbox_ itself has to open it
// again before TearDown.
class StandardFolderTest : public foldertest::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    inbox_ = folders_.OpenFolder(1);
    ASSERT_NE(inbox_, nullptr);
  }
  void TearDown() override {
    // The inbox goes back while the folder set is still up, so this comes before the base class's
    // own teardown.
    folders_.ReleaseFolder(inbox_);
    StoreTest::TearDown();
  }
  std::string Host(const std::string& p) { return ReadHostFile(root_.Host(p)); }
  std::string FolderPath(uint32_t id, const char* ext) {
    char p[64];
    // The low byte of the id names the directory and the next byte the file. Folder 1 gives
    // /S/TREE/01/00.msg, and id 0x0102 would give /S/TREE/02/01.msg.
    std::snprintf(p, sizeof p, "/S/TREE/%02X/%02X.%s", id & 0xFF, (id >> 8) & 0xFF, ext);
    return p;
  }
  // The folder's list and cache as if it held `n` messages (ids from 0x8000,
  // not in the store): what the limits look at, without making each one.
  // `asWriter`: written through the file layer, as another process would.
  void FillFolder(uint32_t id, uint32_t n, bool asWriter = false) {
    // The cache starts with 4000 bytes, a table of 1000 four-byte ids, one slot for each message a
    // folder may hold. Slots past `n` keep 0xFF and so stay unused. `n` must not exceed 1000, or
    // the copy below would run past the table.
    std::string list, cache(4000, '\xFF');
    for (uint32_t i = 0; i < n; ++i) {
      char line[16];
      // A list line is the id in four hex digits, the unread flag and the partial flag, so the
      // first one here is "8000", 0, 0.
      std::snprintf(line, sizeof line, "%04X\t0\t0\r\n", 0x8000 + i);
      list += line;
      uint32_t v = 0x8000 + i;
      std::memcpy(&cache[i * 4], &v, 4);
    }
    // Each listed message gets a zeroed record of 1180 bytes after the table. For 1000 messages
    // the file is 4000 + 1180000 = 1184000 bytes long.
    cache.append(static_cast<size_t>(n) * 1180, '\0');
    if (asWriter) {
      bool opened = false;
      const std::u16string base = folders_.FolderBasePath(id);
      ASSERT_TRUE(plat::WriteWholeFile(base + u".msg", {list}, &opened));
      ASSERT_TRUE(plat::WriteWholeFile(base + u".fdb", {cache}, &opened));
      return;
    }
    WriteHostFile(root_.Host(FolderPath(id, "msg")), list);
    WriteHostFile(root_.Host(FolderPath(id, "fdb")), cache);
  }

  NXFolder* inbox_ = nullptr;
};

TEST_F(StandardFolderTest, LimitsOfMessagesAndFolders) {
  uint32_t id = 0;
  // The files are filled before the folder is opened, so the folder knows of its 1000 messages
  // from the start. The test of a folder filled meanwhile does it the other way round.
  FillFolder(2, 1000);
  NXFolder* full = folders_.OpenFolder(2);
  EXPECT_FALSE(full->CreateMessage(&id, 100));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_FOLDER_TOO_MANY_MESSAGES);
  EXPECT_EQ(full->GetRemainMessageCount(), 0u);
  folders_.ReleaseFolder(full);

  // One place is left, 1000 - 999. The first message takes it, and the second must fail although
  // the folder was opened with room, so the count has to follow the folder's own changes.
  FillFolder(3, 999);
  NXFolder* nearly = folders_.OpenFolder(3);
  EXPECT_EQ(nearly->GetRemainMessageCount(), 1u);
  EXPECT_TRUE(nearly->CreateMessage(&id, 100)) << std::hex << GetCorvaneError();
  EXPECT_FALSE(nearly->CreateMessage(&id, 100));
  folders_.ReleaseFolder(nearly);

  // Ten into a folder of 995: the first five go, then the limit's code.
  FillFolder(4, 995);
  NXFolder* dest = folders_.OpenFolder(4);
  std::vector<uint32_t> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(MakeMessage(inbox_));
  EXPECT_FALSE(inbox_->MoveMessage(ten, dest));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_FOLDER_TOO_MANY_MESSAGES);
  // A move of many is not all or nothing at the limit: 995 + 5 = 1000, so ten[0] to ten[4] leave
  // the inbox and ten[5] onwards stay, in their old order.
  EXPECT_EQ(Messages(inbox_), std::vector<uint32_t>(ten.begin() + 5, ten.end()));
  EXPECT_EQ(dest->GetMessageEntryCount(), 1000u);
  uint32_t owner = 0;
  // ten[4] is the last one that fitted. The message set must name folder 4 as its owner, or the
  // list and the set would disagree about where it lives.
  ASSERT_TRUE(messages_.GetEntry(ten[4], &owner));
  EXPECT_EQ(owner, 4u);
  // One message into a full folder fails before anything changes.
  EXPECT_FALSE(inbox_->MoveMessage(ten[5], dest));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_FOLDER_TOO_MANY_MESSAGES);
  EXPECT_EQ(inbox_->GetMessageEntryCount(), 5u);
  folders_.ReleaseFolder(dest);

  // Twenty user folders; the 21st is refused with nothing written.
  for (int i = 0; i < 20; ++i) MakeFolder(top_);
  // Both files are read after the twentieth folder is made, so any difference later comes from the
  // refused call alone.
  const std::string status = Host("/S/TREE/Status.txt");
  const std::string index = Host("/S/TREE/00/00.fld");
  EXPECT_FALSE(top_->CreateFolder(u"21", &id));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_TOO_MANY_USER_FOLDERS);
  EXPECT_EQ(Host("/S/TREE/Status.txt"), status);
  EXPECT_EQ(Host("/S/TREE/00/00.fld"), index);
  // The root and the four trays use ids 0 to 4 and the twenty folders 5 to 24, which is 0x18. The
  // refused folder would have been 25, so its directory would be 19 in hex.
  EXPECT_FALSE(Exists(u"\\S\\TREE\\19"));
}

// A save checks the limits against what the folder knows; one that another
// process filled meanwhile refuses it at the commit, leaving nothing behind.
TEST_F(StandardFolderTest, SaveIntoAFolderFilledMeanwhileIsRefused) {
  NXFolder* folder = folders_.OpenFolder(2);
  ASSERT_NE(folder, nullptr);
  // The folder is already open and still believes it is empty. The early check of the save
  // therefore passes, and the refusal has to come from the commit, which meets the list on disk.
  FillFolder(2, 1000, true);
  const std::string list = Host(FolderPath(2, "msg")), cache = Host(FolderPath(2, "fdb"));
  const std::string status = Host("/S/DATA/Status.txt");
  NXMessageInterface::Attributes a;
  a.mask = NXMessageInterface::kAllFields;
  uint32_t id = 0;
  EXPECT_FALSE(folder->StoreMessage(a, "text", &id));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_FOLDER_TOO_MANY_MESSAGES);
  // The list and cache must be byte for byte what the other writer left: a commit that wrote back
  // its own older view would wipe out the 1000 entries.
  EXPECT_EQ(Host(FolderPath(2, "msg")), list);
  EXPECT_EQ(Host(FolderPath(2, "fdb")), cache);
  EXPECT_EQ(Host("/S/DATA/Status.txt"), status);
  folders_.ReleaseFolder(folder);
  // A refused commit must not leave the store stuck: the next save, into another folder, goes
  // through and is the inbox's sole message.
  EXPECT_TRUE(inbox_->StoreMessage(a, "text", &id)) << std::hex << GetCorvaneError();
  EXPECT_EQ(Messages(inbox_), std::vector<uint32_t>{id});
}

// The program saves a composed mail in one commit; the files must be those
// that creating a message and writing the record into it leave.
TEST_F(StandardFolderTest, AComposedMailStoredAtOnceIsWhatCreateThenWriteMakes) {
  NXMessageCodecStub codec;
  Email e;
  e.from = u"taro@example.jp";
  e.fromName = u"太郎";
  e.to = {u"Hanako <hanako@example.jp>"};
  e.subject = u"下書きの件名";
  e.textBody = u"本文";
  // A fixed date, shared by both saves through the same Email, keeps the two files comparable byte
  // for byte. The third field is the day of the week, so the day of the month is the 6.
  e.date = plat::SYSTEMTIME{2024, 5, 0, 6, 9, 30, 0, 0};
  e.attachments.emplace_back();
  uint32_t written = 0, stored = 0;
  ASSERT_TRUE(inbox_->CreateMessage(&written));
  NXMessage* m = messages_.OpenMessage(written);
  ASSERT_TRUE(m->WriteEmail(&e));
  messages_.ReleaseMessage(m);
  NXFolderInterface handle(folders_.OpenFolder(1));
  ASSERT_TRUE(handle.StoreEmail(&e, &stored)) << std::hex << GetCorvaneError();
  EXPECT_EQ(Messages(inbox_), (std::vector<uint32_t>{written, stored}));

  std::string a, b;
  ASSERT_TRUE(plat::ReadWholeFile(messages_.MessagePath(written), &a));
  ASSERT_TRUE(plat::ReadWholeFile(messages_.MessagePath(stored), &b));
  EXPECT_EQ(a, b);
  // Both records start zeroed, so fields that the read does not fill cannot differ by chance in
  // the comparison below.
  NXFolderMsgHeader ra{}, rb{};
  ra.messageId = written;
  rb.messageId = stored;
  ASSERT_TRUE(messages_.ReadHeaderRecord(&ra));
  ASSERT_TRUE(messages_.ReadHeaderRecord(&rb));
  // The id is the one field that has to differ between two messages. It is made equal here so that
  // the whole records can be compared in one go.
  rb.messageId = written;
  EXPECT_EQ(std::memcmp(&ra, &rb, sizeof ra), 0);
  EXPECT_FALSE(handle.StoreEmail(nullptr, &stored));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_MISSING_ARGUMENT);
}

TEST_F(StandardFolderTest, FreeSpaceFloorStopsChangesButNotRemovals) {
  uint32_t child = MakeFolder(top_);
  uint32_t message = MakeMessage(inbox_);
  uint32_t second = MakeMessage(inbox_);
  NXFolder* other = folders_.OpenFolder(2);
  // One byte under the floor, 511999. The folder and the messages are made before this, since
  // creating them now would be refused.
  plat::test::SetFreeSpace(NXStandardFolder::kFreeSpaceFloor - 1);
  uint32_t id = 0;
  NXFolder::FolderAttributes rename;
  rename.mask = NXFolderInterface::kName;
  rename.name = u"x";
  NXMessageInterface::Attributes attributes;
  attributes.mask = NXMessageInterface::kAllFields;
  // The calls run while this array is being built, in the order written, and their results are
  // checked afterwards. The trays' folder `other` can thus be released before the checks.
  struct Case {
    const char* what;
    bool ok;
  } refused[] = {
      {"create folder", top_->CreateFolder(u"n", &id)},
      {"rename folder", top_->WriteFolderAttributes(child, rename)},
      {"move message", inbox_->MoveMessage(message, other)},
      {"move messages", inbox_->MoveMessage(std::vector<uint32_t>{message}, other)},
      {"create message", inbox_->CreateMessage(&id, 10)},
      {"store message", inbox_->StoreMessage(attributes, "text", &id)},
  };
  folders_.ReleaseFolder(other);
  for (const Case& c : refused) EXPECT_FALSE(c.ok) << c.what;
  // The code is the one standing after all six calls. Braced initialisers run from left to right,
  // so the last call to set it was the store of a message.
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_DISK_FULL);
  // Four trays and the one child made above: the refused create added nothing.
  EXPECT_EQ(Children(top_).size(), 5u);
  EXPECT_EQ(Messages(inbox_), (std::vector<uint32_t>{message, second}));

  // Removing only frees room: the user can always make some.
  EXPECT_TRUE(inbox_->RemoveMessage(message));
  EXPECT_TRUE(inbox_->RemoveMessage(std::vector<uint32_t>{second}));
  EXPECT_TRUE(top_->RemoveFolder(child));
  plat::test::SetFreeSpace(std::nullopt);
  EXPECT_TRUE(Messages(inbox_).empty());
  EXPECT_EQ(Children(top_).size(), 4u);
}

TEST_F(StandardFolderTest, RemovingAFolderTakesItsWholeSubtree) {
  Journal journal;
  Recorder parent("root", &journal);
  top_->RegisterNotify(&parent);
  // The folders form a chain, a over b over c, with messages at each level, so the removal has to
  // go down two levels and not just look at direct children.
  uint32_t a = MakeFolder(top_);
  NXFolder* fa = folders_.OpenFolder(a);
  uint32_t b = MakeFolder(fa);
  NXFolder* fb = folders_.OpenFolder(b);
  uint32_t c = MakeFolder(fb);
  NXFolder* fc = folders_.OpenFolder(c);
  std::vector<uint32_t> msgs{MakeMessage(fa), MakeMessage(fb), MakeMessage(fc, 1), MakeMessage(fc)};
  // Nested folders count too: the limit of user folders is for the whole store, not for each
  // parent.
  EXPECT_EQ(folders_.GetUserFolderCount(), 3u);

  // Held open anywhere in the subtree: refused, nothing changed.
  EXPECT_FALSE(top_->RemoveFolder(a));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_FOLDER_OPEN);
  folders_.ReleaseFolder(fa);
  folders_.ReleaseFolder(fb);
  // With a and b released, c alone is still held. The check must reach the bottom of the chain
  // before anything is deleted, or a and b would be half gone when c refuses.
  EXPECT_FALSE(top_->RemoveFolder(a));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_FOLDER_OPEN);
  folders_.ReleaseFolder(fc);
  // msgs[2] lies in c, the deepest folder. An open message stops the removal as an open folder
  // does, but with its own code.
  NXMessage* held = messages_.OpenMessage(msgs[2]);
  EXPECT_FALSE(top_->RemoveFolder(a));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_MESSAGE_OPEN);
  messages_.ReleaseMessage(held);
  EXPECT_EQ(folders_.GetUserFolderCount(), 3u);
  EXPECT_TRUE(FolderFilesExist(c));

  journal.lines.clear();
  ASSERT_TRUE(top_->RemoveFolder(a)) << std::hex << GetCorvaneError();
  // The root's listener hears of one removed folder, a. The folders and messages below it are not
  // reported to it one by one.
  EXPECT_EQ(journal.lines, std::vector<std::string>{"root F " + std::to_string(a)});
  for (uint32_t f : {a, b, c}) EXPECT_FALSE(FolderFilesExist(f)) << f;
  for (uint32_t m : msgs) {
    uint32_t owner = 0;
    // The entry of a removed message can still be read: its slot stays in the set and is marked
    // free, so GetEntry succeeds and the owner tells that the message is gone.
    ASSERT_TRUE(messages_.GetEntry(m, &owner));
    EXPECT_EQ(owner, NXMessageSet::kFreeSlot) << m;
    EXPECT_FALSE(Exists(messages_.MessagePath(m))) << m;
  }
  EXPECT_EQ(folders_.GetUserFolderCount(), 0u);
  EXPECT_EQ(Host("/S/DATA/Status.txt").substr(5), "0");
  EXPECT_FALSE(top_->RemoveFolder(a));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_NOT_A_CHILD);
  top_->UnregisterNotify(&parent);
}

TEST_F(StandardFolderTest, MovingFolders) {
  Journal journal;
  Recorder from("root", &journal), to("inbox", &journal);
  uint32_t a = MakeFolder(top_);
  NXFolder* fa = folders_.OpenFolder(a);
  uint32_t b = MakeFolder(fa);
  NXFolder* fb = folders_.OpenFolder(b);
  // The folder to be moved must be closed, so a is released. b stays open because it serves as the
  // destination.
  folders_.ReleaseFolder(fa);

  // Into itself or below itself: refused, the tree as it was.
  EXPECT_FALSE(top_->MoveFolder(a, fb));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_FOLDER_MOVE_INTO_ITSELF);
  fa = folders_.OpenFolder(a);
  // A folder can be passed as its own destination only while it is open, so here the check for an
  // open folder answers before the one for a move into itself.
  EXPECT_FALSE(top_->MoveFolder(a, fa));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_FOLDER_OPEN);
  folders_.ReleaseFolder(fa);
  folders_.ReleaseFolder(fb);
  EXPECT_EQ(Children(top_).back(), a);
  EXPECT_FALSE(top_->MoveFolder(a, folders_.OpenFolder(NXFolderInterface::kUnreadTrayId)));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_NO_SUCH_FOLDER);
  folders_.ReleaseFolder(folders_.OpenFolder(NXFolderInterface::kUnreadTrayId));
  folders_.ReleaseFolder(folders_.OpenFolder(NXFolderInterface::kUnreadTrayId));

  top_->RegisterNotify(&from);
  inbox_->RegisterNotify(&to);
  // A save that fails on either side leaves the folder where it was.
  for (const char* side : {"/S/TREE/01/00.fld", "/S/TREE/00/00.fld"}) {
    plat::test::SetFileBusy(plat::Utf8ToWide(std::string("\\") + side), -1);
    EXPECT_FALSE(top_->MoveFolder(a, inbox_)) << side;
    // The fault is lifted before the checks, so that they read the real state of the files.
    plat::test::ResetFileFaults();
    EXPECT_EQ(Children(top_).back(), a) << side;
    EXPECT_TRUE(Children(inbox_).empty()) << side;
    EXPECT_EQ(Host("/S/TREE/01/00.fld"), "") << side;
  }
  // Listeners are told after both saves have succeeded. The two failed moves must therefore leave
  // the journal empty.
  EXPECT_TRUE(journal.lines.empty());

  ASSERT_TRUE(top_->MoveFolder(a, inbox_)) << std::hex << GetCorvaneError();
  const std::string id = std::to_string(a);
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"root F " + id, "inbox F " + id}));
  EXPECT_EQ(Children(top_), (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(Children(inbox_), std::vector<uint32_t>{a});
  EXPECT_TRUE(FolderFilesExist(a));
  top_->UnregisterNotify(&from);
  inbox_->UnregisterNotify(&to);

  // A move cut between its two saves leaves the folder under both parents;
  // once it is removed through one, the other's record goes at its next load
  // instead of stopping every walk of the tree.
  const std::string index = Host("/S/TREE/00/00.fld");
  char line[16];
  std::snprintf(line, sizeof line, "%04X\tf\r\n", a);
  WriteHostFile(root_.Host("/S/TREE/00/00.fld"), index + line);
  // Removing a through the inbox deletes its files, which leaves the root's extra line naming a
  // folder that has none.
  ASSERT_TRUE(inbox_->RemoveFolder(a));
  // Fresh sets have to read the tree from disk. The ones in use were loaded before the line was
  // added by hand and would not show what a load does with it.
  NXFolderSet again;
  NXMessageSet messages;
  ASSERT_EQ(again.LoadTree(u"\\S", &messages), CRVN_SUCCESS);
  ASSERT_EQ(messages.Load(u"\\S", &again), CRVN_SUCCESS);
  std::vector<uint32_t> all;
  // The code is cleared first, so that the check after the walk speaks of the walk and not of an
  // earlier call.
  SetCorvaneError(CRVN_SUCCESS);
  again.GetAllFolderIds(&all);
  EXPECT_EQ(GetCorvaneError(), CRVN_SUCCESS);
  EXPECT_EQ(all, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
  // The load does not just skip the stray line, it also saves the index without it.
  EXPECT_EQ(Host("/S/TREE/00/00.fld"), index);
}

TEST_F(StandardFolderTest, NamesAndAttributes) {
  uint32_t id = 0;
  const std::u16string tooLong(127, u'あ');
  // Three reasons to refuse a name: its length, a character that cannot be stored, and a line
  // break, which would split the folder's line in the index.
  for (const std::u16string& bad : {tooLong, std::u16string(u"caf\u00e9"), std::u16string(u"a\r\nb")}) {
    EXPECT_FALSE(top_->CreateFolder(bad, &id));
    EXPECT_EQ(GetCorvaneError(), CRVN_INT_FOLDER_NAME_NOT_STORABLE);
  }
  EXPECT_EQ(folders_.GetUserFolderCount(), 0u);

  uint32_t jp = MakeFolder(top_, u"仕事のメール");
  NXFolder::FolderAttributes read;
  NXFolder::FolderAttributes write;
  write.mask = NXFolderInterface::kName;
  write.name = tooLong;
  EXPECT_FALSE(top_->WriteFolderAttributes(jp, write));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_FOLDER_NAME_NOT_STORABLE);

  // The name survives a reopen of the whole store, and a rename.
  folders_.ReleaseFolder(inbox_);
  // The first set lets go of its folders before a second one works on the same store. The pointers
  // are cleared because they must not be used until both folders are opened again.
  folders_.ReleaseFolder(top_);
  inbox_ = top_ = nullptr;
  {
    NXFolderSet again;
    NXMessageSet messages;
    ASSERT_EQ(again.LoadTree(u"\\S", &messages), CRVN_SUCCESS);
    ASSERT_EQ(messages.Load(u"\\S", &again), CRVN_SUCCESS);
    NXFolder* top = again.OpenFolder(0);
    ASSERT_TRUE(top->ReadFolderAttributes(jp, &read));
    EXPECT_EQ(read.name, u"仕事のメール");
    write.name = u"個人";
    EXPECT_TRUE(top->WriteFolderAttributes(jp, write));
    again.ReleaseFolder(top);
  }
  // The second set is gone by now. The new name was saved through it, so reading it here shows
  // that a reopened root takes its names from disk.
  top_ = folders_.OpenFolder(0);
  inbox_ = folders_.OpenFolder(1);
  ASSERT_TRUE(top_->ReadFolderAttributes(jp, &read));
  EXPECT_EQ(read.name, u"個人");

  // The trays of unread and partial messages have fixed names that any folder can read, though
  // neither is its child. Renaming them is refused below, as for any folder that is not a child.
  ASSERT_TRUE(inbox_->ReadFolderAttributes(NXFolderInterface::kUnreadTrayId, &read));
  EXPECT_EQ(read.name, u"未読メールトレイ");
  ASSERT_TRUE(inbox_->ReadFolderAttributes(NXFolderInterface::kPartialTrayId, &read));
  EXPECT_EQ(read.name, u"部分受信トレイ");
  EXPECT_FALSE(top_->WriteFolderAttributes(NXFolderInterface::kUnreadTrayId, write));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_NOT_A_CHILD);
  EXPECT_FALSE(top_->ReadFolderAttributes(77, &read));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_NOT_A_CHILD);
  // An empty mask asks for no change, so the call succeeds even for 77, an id refused just above
  // when it was to be read.
  write.mask = 0;
  EXPECT_TRUE(top_->WriteFolderAttributes(77, write));
}

TEST_F(StandardFolderTest, MessageEventsInOrder) {
  Journal journal;
  Recorder box("inbox", &journal), other("sent", &journal), partial("partial", &journal), unread("unread", &journal);
  NXFolder* sent = folders_.OpenFolder(3);
  NXFolder* ptray = folders_.OpenFolder(NXFolderInterface::kPartialTrayId);
  NXFolder* utray = folders_.OpenFolder(NXFolderInterface::kUnreadTrayId);
  inbox_->RegisterNotify(&box);
  sent->RegisterNotify(&other);
  ptray->RegisterNotify(&partial);
  utray->RegisterNotify(&unread);

  uint32_t m = MakeMessage(inbox_);
  const std::string id = " M " + std::to_string(m);
  EXPECT_EQ(journal.lines, std::vector<std::string>{"inbox" + id});
  journal.lines.clear();
  EXPECT_TRUE(inbox_->SetMessageFlags(m, 1, 1));
  EXPECT_TRUE(inbox_->SetMessageFlags(m, 1, 1));  // no change: saved, nobody told
  EXPECT_TRUE(inbox_->SetMessageFlags(m, 0, 1));
  // The first call changes both flags, so the inbox, the partial tray and the unread tray are
  // told. The third clears unread alone, so the partial tray hears nothing. The order is fixed:
  // the folder, then partial, then unread.
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"inbox" + id, "partial" + id, "unread" + id, "inbox" + id,
                                                     "unread" + id}));
  EXPECT_EQ(Host("/S/TREE/01/00.msg"), "0000\t0\t1\r\n");

  journal.lines.clear();
  EXPECT_TRUE(inbox_->MoveMessage(m, sent));
  // Both flags are set again so that the removal at the end concerns both trays. The journal is
  // then emptied of these events.
  EXPECT_TRUE(sent->SetMessageFlags(m, 1, 1));
  journal.lines.clear();
  uint32_t n = MakeMessage(sent);
  EXPECT_TRUE(sent->MoveMessage(std::vector<uint32_t>{n}, inbox_));  // lists fire nothing
  EXPECT_TRUE(inbox_->RemoveMessage(std::vector<uint32_t>{n}));
  journal.lines.clear();
  EXPECT_TRUE(sent->RemoveMessage(m));
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"sent" + id, "partial" + id, "unread" + id}));
  EXPECT_FALSE(sent->RemoveMessage(m));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_NO_SUCH_MESSAGE);

  // The recorders are local objects, so they are unregistered before they go out of scope and
  // while their folders are still open.
  inbox_->UnregisterNotify(&box);
  sent->UnregisterNotify(&other);
  ptray->UnregisterNotify(&partial);
  utray->UnregisterNotify(&unread);
  for (NXFolder* f : {sent, ptray, utray}) folders_.ReleaseFolder(f);
}

TEST_F(StandardFolderTest, MovesCarryFlagsAndHeaderRecords) {
  NXFolder* sent = folders_.OpenFolder(3);
  // The optional arguments are the unread and partial flags: the first message is unread, the
  // third partial. Different flags show whether each message keeps its own on the way.
  std::vector<uint32_t> ids{MakeMessage(inbox_, 1), MakeMessage(inbox_), MakeMessage(inbox_, 0, 1)};
  for (uint32_t id : ids) {
    NXFolderMsgHeader rec{};
    rec.messageId = id;
    // A different first letter for each id marks its record, so a record attached to the wrong
    // message after the move would be noticed.
    rec.shortSubject[0] = static_cast<char16_t>(u'a' + id);
    ASSERT_TRUE(inbox_->WriteMessageHeader(rec));
  }
  // Repeated ids count once; a message held open stops the move untouched.
  NXMessage* held = messages_.OpenMessage(ids[2]);
  EXPECT_FALSE(inbox_->MoveMessage(ids, sent));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_MESSAGE_OPEN);
  messages_.ReleaseMessage(held);
  EXPECT_EQ(Messages(inbox_), ids);

  ASSERT_TRUE(inbox_->MoveMessage(std::vector<uint32_t>{ids[0], ids[2], ids[0]}, sent)) << std::hex << GetCorvaneError();
  ASSERT_TRUE(inbox_->MoveMessage(ids[1], sent));
  EXPECT_TRUE(Messages(inbox_).empty());
  // The repeated ids[0] is moved once, at its first place in the request. ids[1] comes with the
  // second move, so it is listed last.
  EXPECT_EQ(Messages(sent), (std::vector<uint32_t>{ids[0], ids[2], ids[1]}));
  EXPECT_EQ(Host("/S/TREE/03/00.msg"), "0000\t1\t0\r\n0002\t0\t1\r\n0001\t0\t0\r\n");
  NXFolderMsgHeader all[3];
  ASSERT_TRUE(sent->LoadMessageHeader(all, 3));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(all[i].shortSubject[0], u'a' + all[i].messageId);
  EXPECT_EQ(inbox_->GetMessageEntryCount(), 0u);

  // Never into a tray (it holds no list) and into the same folder is no move.
  NXFolder* tray = folders_.OpenFolder(NXFolderInterface::kUnreadTrayId);
  EXPECT_FALSE(sent->MoveMessage(ids, tray));
  EXPECT_FALSE(sent->MoveMessage(ids[0], tray));
  EXPECT_TRUE(sent->MoveMessage(ids, sent));
  EXPECT_EQ(Messages(sent).size(), 3u);
  folders_.ReleaseFolder(tray);

  // A message that cannot give up attachments it does not have.
  std::vector<uint32_t> failed{99};
  EXPECT_FALSE(sent->RemoveAttachments(ids, &failed));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_NO_ATTACHMENTS);
  EXPECT_TRUE(failed.empty());
  folders_.ReleaseFolder(sent);
}

// Many messages' header fields in one call: each file's header changes and
// its text stays; the list's flags change in one write, and only the
// messages whose flags changed are told; a stranger's id writes nothing.
TEST_F(StandardFolderTest, HeaderFieldsOfManyMessagesTogether) {
  Journal journal;
  Recorder box("inbox", &journal), unread("unread", &journal);
  NXFolder* sent = folders_.OpenFolder(3);
  NXFolder* utray = folders_.OpenFolder(NXFolderInterface::kUnreadTrayId);
  inbox_->RegisterNotify(&box);
  utray->RegisterNotify(&unread);
  std::vector<uint32_t> ids{MakeMessage(inbox_, 1), MakeMessage(inbox_), MakeMessage(inbox_)};
  const uint32_t stranger = MakeMessage(sent);
  auto file = [&](uint32_t id) {
    NXMessage* m = messages_.OpenMessage(id);
    std::string data;
    EXPECT_TRUE(plat::ReadWholeFile(m->GetPath(), &data));
    messages_.ReleaseMessage(m);
    return data;
  };
  // The flags are widened to int so that they compare with the plain number pairs below. The
  // message is released each time, so no handle is still held when the folder changes it.
  auto header = [&](uint32_t id) {
    NXMessage* m = messages_.OpenMessage(id);
    NXMessageInterface::Attributes a;
    a.mask = NXMessageInterface::kHeaderFields;
    EXPECT_TRUE(m->GetAttributes(&a)) << std::hex << GetCorvaneError();
    messages_.ReleaseMessage(m);
    return std::make_pair(int{a.unread}, int{a.protect});
  };
  for (uint32_t id : ids) {
    NXMessage* m = messages_.OpenMessage(id);
    NXMessageInterface::Attributes a;
    a.mask = NXMessageInterface::kHeaderFields;
    // The file's own unread flag is set to match the one in the folder's list, so both start from
    // the same state.
    a.unread = id == ids[0];
    a.originKind = NXMessageInterface::kOriginReceived;
    ASSERT_TRUE(m->SetAttributes(a)) << std::hex << GetCorvaneError();
    ASSERT_TRUE(m->Write("Subject: " + std::to_string(id) + "\r\n\r\nbody\r\n"));
    messages_.ReleaseMessage(m);
  }
  const std::string before = file(ids[1]);
  journal.lines.clear();

  NXMessageInterface::Attributes unreadOn;
  unreadOn.mask = NXMessageInterface::kUnread;
  unreadOn.unread = 1;
  // The valid id comes first on purpose: a call that changed files while still checking ids would
  // already have altered ids[1] when it met the stranger.
  EXPECT_FALSE(inbox_->SetMessagesAttributes({ids[1], stranger}, unreadOn));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_NO_SUCH_MESSAGE);
  EXPECT_EQ(file(ids[1]), before);

  ASSERT_TRUE(inbox_->SetMessagesAttributes({ids[0], ids[1], ids[2], ids[1]}, unreadOn)) << std::hex
                                                                                         << GetCorvaneError();
  EXPECT_EQ(Host("/S/TREE/01/00.msg"), "0000\t1\t0\r\n0001\t1\t0\r\n0002\t1\t0\r\n");
  const std::string m1 = " M " + std::to_string(ids[1]), m2 = " M " + std::to_string(ids[2]);
  // ids[0] was unread already, so nobody is told of it, and ids[1] is told once although it was
  // given twice. Each changed message reports to the inbox and then to the unread tray.
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"inbox" + m1, "unread" + m1, "inbox" + m2, "unread" + m2}));
  for (uint32_t id : ids) EXPECT_EQ(header(id), std::make_pair(1, 0));
  const std::string after = file(ids[1]);
  ASSERT_EQ(after.size(), before.size());
  // The header has a fixed size and is changed in place, so the file keeps its length and all that
  // follows the header stays the same.
  EXPECT_EQ(after.substr(NXMessage::kHeaderSize), before.substr(NXMessage::kHeaderSize));
  NXMessage* m = messages_.OpenMessage(ids[1]);
  EXPECT_FALSE(Exists(m->GetPath() + u"_tmp") || Exists(m->GetPath() + u"_bak"));
  messages_.ReleaseMessage(m);

  // A field outside the list's flags: the headers only, nobody told.
  journal.lines.clear();
  NXMessageInterface::Attributes protect;
  protect.mask = NXMessageInterface::kProtect;
  protect.protect = 1;
  ASSERT_TRUE(inbox_->SetMessagesAttributes(ids, protect));
  EXPECT_TRUE(journal.lines.empty());
  EXPECT_EQ(Host("/S/TREE/01/00.msg"), "0000\t1\t0\r\n0001\t1\t0\r\n0002\t1\t0\r\n");
  // The mask names protect alone, so unread keeps the 1 set before: the pair goes from 1, 0 to 1,
  // 1.
  for (uint32_t id : ids) EXPECT_EQ(header(id), std::make_pair(1, 1));

  inbox_->UnregisterNotify(&box);
  utray->UnregisterNotify(&unread);
  for (NXFolder* f : {sent, utray}) folders_.ReleaseFolder(f);
}

}  // namespace
