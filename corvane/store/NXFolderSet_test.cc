// The folder tree: files of new folders, shared folder objects, the tree walk
// and the repairs of a folder's list and header cache.
#include "corvane/store/NXFolderSet.h"

#include <gtest/gtest.h>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/FolderErrorCodes.h"
#include "corvane/store/NXFolderTestSupport_test.h"
#include "corvane/store/NXMessage.h"
#include "corvane/store/NXTrayFolder.h"
#include "platform/files/Files.h"

namespace {

using foldertest::StoreTest;
using plat::test::ReadHostFile;
using plat::test::WriteHostFile;

// Checks the folder tree from two sides, through the folder set's calls and through the raw bytes
// on disk. StoreTest first builds a store with root 0 and standard trays 1 to 4; each test then
// makes, opens or damages folders and compares ids, file contents and the error word. Damage is
// written straight to the host files, past any folder object. Open objects are shared by count, so
// each test releases what it opened, while top_ stays open until the fixture's TearDown.
class FolderSetTest : public StoreTest {
 protected:
  std::string Host(const std::string& p) { return ReadHostFile(root_.Host(p)); }
};

TEST_F(FolderSetTest, NewTreeFilesAndCounts) {
  NXFolder* top = top_;
  // Next id 5, folder count 5: the root and four trays took ids 0 to 4.
  EXPECT_EQ(Host("/S/TREE/Status.txt"), "0005\t5");
  EXPECT_EQ(Host("/S/TREE/00/00.fld"), "0001\tstd\r\n0002\tstd\r\n0003\tstd\r\n0004\tstd\r\n");
  EXPECT_EQ(Host("/S/TREE/01/00.msg"), "");
  // Comparing inside EXPECT_TRUE keeps a failure from printing 4000 raw bytes.
  EXPECT_TRUE(Host("/S/TREE/04/00.fdb") == std::string(4000, '\xFF'));
  EXPECT_EQ(folders_.GetUserFolderCount(), 0u);
  EXPECT_EQ(folders_.CreateTreeRoot(u"\\S"), CRVN_ERR_STG_TREE_EXISTS);

  // An id whose list alone was left behind is skipped.
  ASSERT_TRUE(plat::CreateDirectory(u"\\S\\TREE\\05"));
  WriteHostFile(root_.Host("/S/TREE/05/00.msg"), "");
  EXPECT_EQ(MakeFolder(top), 6u);
  EXPECT_EQ(folders_.GetUserFolderCount(), 1u);
  // The skipped id 5 uses up a number but is not counted: the new folder took 6, so the next id is
  // 7 while the count only goes from 5 to 6.
  EXPECT_EQ(Host("/S/TREE/Status.txt"), "0007\t6");
}

TEST_F(FolderSetTest, OpenSharesOneObjectUntilTheLastRelease) {
  NXFolder* a = folders_.OpenFolder(2);
  NXFolder* b = folders_.OpenFolder(2);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(folders_.ReleaseFolder(a));
  EXPECT_TRUE(folders_.IsFolderOpen(2));
  EXPECT_TRUE(folders_.ReleaseFolder(b));
  EXPECT_FALSE(folders_.IsFolderOpen(2));
  // Two opens were matched by two releases, so a third finds nothing open under this object and
  // must report false.
  EXPECT_FALSE(folders_.ReleaseFolder(b));

  // Tray ids lie above kMaxFolderId, yet they must open, unlike 0x10000 below.
  NXFolder* tray = folders_.OpenFolder(NXFolderInterface::kUnreadTrayId);
  ASSERT_NE(dynamic_cast<NXTrayFolder*>(tray), nullptr);
  EXPECT_FALSE(Exists(u"\\S\\TREE\\02\\01.fld"));
  folders_.ReleaseFolder(tray);

  // Beyond the tree's ids a folder would alias another's files.
  EXPECT_EQ(folders_.OpenFolder(0x10000), nullptr);
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_NO_SUCH_FOLDER);

  WriteHostFile(root_.Host("/S/TREE/03/00.fld"), "zz");
  EXPECT_EQ(folders_.OpenFolder(3), nullptr);
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_FILE_FMTILLGL_FLDLIST);
  // A failed open must leave no entry behind, as the caller got no object to release.
  EXPECT_FALSE(folders_.IsFolderOpen(3));
  EXPECT_FALSE(folders_.HasNoOpenFolder());  // the fixture's root
}

TEST_F(FolderSetTest, TreeWalkIsPreOrderAndSurvivesALoop) {
  NXFolder* top = top_;
  NXFolder* one = folders_.OpenFolder(1);
  uint32_t a = MakeFolder(one);   // 5 under 1
  NXFolder* fa = folders_.OpenFolder(a);
  uint32_t b = MakeFolder(fa);    // 6 under 5
  uint32_t c = MakeFolder(top);   // 7 under the root
  folders_.ReleaseFolder(fa);
  folders_.ReleaseFolder(one);
  std::vector<uint32_t> ids;
  // GetAllFolderIds returns true even when it stops early, so the error word is cleared first to
  // make the check after the walk meaningful.
  SetCorvaneError(CRVN_SUCCESS);
  EXPECT_TRUE(folders_.GetAllFolderIds(&ids));
  // Each folder comes before its children: 1 leads to 5 and then 6, before the walk returns to the
  // root's other children 2, 3, 4 and 7.
  EXPECT_EQ(ids, (std::vector<uint32_t>{0, 1, a, b, 2, 3, 4, c}));
  EXPECT_EQ(GetCorvaneError(), CRVN_SUCCESS);

  // A damaged index naming an ancestor must not trap the walk; a damaged
  // list of messages does not stop it either.
  WriteHostFile(root_.Host("/S/TREE/06/00.fld"), "0001\tloop\r\n");
  WriteHostFile(root_.Host("/S/TREE/06/00.msg"), "zz");
  EXPECT_TRUE(folders_.GetAllFolderIds(&ids));
  EXPECT_EQ(ids, (std::vector<uint32_t>{0, 1, a, b, 2, 3, 4, c}));
  EXPECT_EQ(GetCorvaneError(), CRVN_SUCCESS);

  WriteHostFile(root_.Host("/S/TREE/05/00.fld"), "bad");
  EXPECT_TRUE(folders_.GetAllFolderIds(&ids));
  // Folder 5 is still reported because its parent names it, but its unreadable index ends the
  // walk: 6 below it and the later siblings 2, 3, 4 and 7 are missing.
  EXPECT_EQ(ids, (std::vector<uint32_t>{0, 1, a}));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_FILE_FMTILLGL_FLDLIST);
}

TEST_F(FolderSetTest, MessageChangesReachTheFolderThatHoldsTheMessage) {
  NXFolder* inbox = folders_.OpenFolder(1);
  uint32_t id = MakeMessage(inbox);
  NXMessage* message = messages_.OpenMessage(id);
  NXMessageInterface::Attributes set;
  // One call changes both sides of the folder: the unread flag shows in its count, the short
  // subject in its header record.
  set.mask = NXMessageInterface::kUnread | NXMessageInterface::kShortSubject;
  set.unread = 1;
  set.shortSubject = u"件名";
  ASSERT_TRUE(message->SetAttributes(set)) << std::hex << GetCorvaneError();
  messages_.ReleaseMessage(message);
  EXPECT_EQ(inbox->GetUnreadCount(), 1u);
  NXFolderMsgHeader record{};
  // The id goes in before the call, since it selects which record to read.
  record.messageId = id;
  ASSERT_TRUE(inbox->ReadMessageHeader(&record));
  EXPECT_EQ(std::u16string(record.shortSubject), u"件名");
  folders_.ReleaseFolder(inbox);
}

TEST_F(FolderSetTest, RepairsOfListAndHeaderCache) {
  NXFolder* inbox = folders_.OpenFolder(1);
  uint32_t id = MakeMessage(inbox);
  NXMessage* message = messages_.OpenMessage(id);
  // The rebuilt cache must get its subject from this stored mail, which is why "hello" is expected
  // below.
  ASSERT_TRUE(message->Write("From: Taro <taro@example.jp>\r\nTo: b@example.jp\r\nSubject: hello\r\n\r\nbody\r\n"));
  messages_.ReleaseMessage(message);

  // An open folder: its cache is rebuilt in place and it stays open.
  ASSERT_TRUE(plat::SetFileSize(u"\\S\\TREE\\01\\00.fdb", 4100));
  EXPECT_EQ(folders_.RecoverMessageHeader(1), CRVN_SUCCESS) << std::hex << GetCorvaneError();
  EXPECT_TRUE(folders_.IsFolderOpen(1));
  NXFolderMsgHeader record{};
  ASSERT_TRUE(inbox->LoadMessageHeader(&record, 1)) << std::hex << GetCorvaneError();
  EXPECT_EQ(record.messageId, id);
  EXPECT_EQ(std::u16string(record.shortSubject), u"hello");
  folders_.ReleaseFolder(inbox);

  // A closed folder with a damaged list and cache.
  WriteHostFile(root_.Host("/S/TREE/01/00.msg"), "garbage");
  WriteHostFile(root_.Host("/S/TREE/01/00.fdb"), "x");
  EXPECT_EQ(folders_.RecoverMessageList({MessageEntryRec{0, id, 1, 0}}, 1), CRVN_SUCCESS);
  // The line holds the message id, then unread 1 and partial 0 from the record passed in.
  EXPECT_EQ(ReadHostFile(root_.Host("/S/TREE/01/00.msg")), "0000\t1\t0\r\n");
  EXPECT_EQ(folders_.RecoverMessageHeader(1), CRVN_SUCCESS) << std::hex << GetCorvaneError();
  inbox = folders_.OpenFolder(1);
  ASSERT_NE(inbox, nullptr);
  EXPECT_EQ(Messages(inbox), std::vector<uint32_t>{id});
  // MakeMessage left the message read, so this count comes from the recovered record's unread
  // flag.
  EXPECT_EQ(inbox->GetUnreadCount(), 1u);
  folders_.ReleaseFolder(inbox);

  EXPECT_EQ(folders_.RecoverMessageHeader(0x10000), CRVN_INT_NO_SUCH_FOLDER);
  WriteHostFile(root_.Host("/S/TREE/02/00.fld"), "bad");
  // Rebuilding the message list does not get round a damaged folder index: the call fails and
  // leaves the index's format error in the error word.
  EXPECT_NE(folders_.RecoverMessageList({}, 2), CRVN_SUCCESS);
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_FILE_FMTILLGL_FLDLIST);
}

TEST_F(FolderSetTest, AFolderListedUnderTwoParentsKeepsTheFirstListingAtLoad) {
  // What a folder move cut between its two saves leaves behind.
  NXFolder* one = folders_.OpenFolder(1);
  const uint32_t x = MakeFolder(one);
  folders_.ReleaseFolder(one);
  WriteHostFile(root_.Host("/S/TREE/02/00.fld"), "0005\tf\r\n");
  // The index line written above names 0005 literally, so the test only holds if the new folder
  // got id 5.
  ASSERT_EQ(x, 5u);

  // Double listings are dropped during LoadTree, so a second set loads the same store from disk.
  // Folder 1 precedes 2 under the root, so its listing of 5 stays and that of 2 goes.
  NXFolderSet reloaded;
  ASSERT_EQ(reloaded.LoadTree(u"\\S", &messages_), CRVN_SUCCESS);
  EXPECT_EQ(ReadHostFile(root_.Host("/S/TREE/02/00.fld")), "");
  EXPECT_EQ(ReadHostFile(root_.Host("/S/TREE/01/00.fld")), "0005\tf\r\n");
  // Removing the former parent no longer takes the folder with it.
  NXFolder* root = reloaded.OpenFolder(0);
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->RemoveFolder(2)) << std::hex << GetCorvaneError();
  reloaded.ReleaseFolder(root);
  // Had 2 still listed folder 5, removing 2 would have deleted these files as part of its subtree.
  EXPECT_TRUE(FolderFilesExist(x));
}

}  // namespace
