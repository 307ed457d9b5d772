/*
 * Runs a message set on a store under a test device root and compares the raw files, often byte
 * for byte, with what the calls should leave. The fixture lays out the store and folder 1 but does
 * not load the set, so a test can first plant old, full or damaged files and then call LoadSet.
 * The checks rest on one layout: Entry.dat holds a four-byte folder number at offset id * 4, with
 * FFFFFFFF for a free slot. An id's low byte names the message's directory and its high byte the
 * file.
 */
#include "corvane/store/NXMessageSet.h"

#include <gtest/gtest.h>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXMessage.h"
#include "corvane/store/NXMessageSetSimpleOwner.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/time/TimeTestHooks.h"

namespace {

using plat::test::ReadHostFile;
using plat::test::WriteHostFile;

// The value's bytes as they lie in memory: on a little-endian machine U32(0x0203) is 03 02 00 00.
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
bool Exists(std::u16string_view p) { return plat::GetFileAttributes(p) != plat::INVALID_FILE_ATTRIBUTES; }

class MessageSetTest : public plat::test::DeviceRootTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::CreateDirectory(u"\\S"));
    ASSERT_EQ(NXMessageSet::CreateData(u"\\S"), CRVN_SUCCESS);
    ASSERT_TRUE(owner_.CreateFolderFiles(1));
  }
  std::string Host(const std::string& p) { return ReadHostFile(root_.Host(p)); }
  void LoadSet() { ASSERT_EQ(set_.Load(u"\\S", &owner_), CRVN_SUCCESS); }
  // The id starts as FFFFFFFF, which no message has, so a failed creation cannot pass for id 0.
  // Folders other than 1 have no files here, and creation in them still works because the folder's
  // list and cache are the owner's part.
  uint32_t Create(uint32_t folder = 1) {
    uint32_t id = 0xFFFF'FFFF;
    EXPECT_TRUE(set_.CreateMessage(&id, folder)) << std::hex << GetCorvaneError();
    return id;
  }

  // Declared before set_, so it is destroyed after the set that was given its address.
  NXMessageSetSimpleOwner owner_{u"\\S"};
  NXMessageSet set_;
};

TEST_F(MessageSetTest, NewDataAndNewMessagesAreByteExact) {
  // 65536 ids of four bytes each make 262144, with every slot free.
  EXPECT_TRUE(Host("/S/DATA/Entry.dat") == std::string(262144, '\xFF'));
  EXPECT_EQ(Host("/S/DATA/Status.txt"), "0000\t0");
  EXPECT_EQ(NXMessageSet::CreateData(u"\\S"), CRVN_ERR_STG_DATA_EXISTS);

  // A fixed moment, so the new header's date is known.
  plat::FILETIME fixed{0xC4D1'6C0A, 0x01DA'6EBE};
  plat::SYSTEMTIME st;
  ASSERT_TRUE(plat::FileTimeToSystemTime(&fixed, &st));
  plat::test::SetFixedSystemTime(fixed);
  LoadSet();
  EXPECT_EQ(Create(1), 0u);
  EXPECT_EQ(Create(0x0203), 1u);
  // The header is 12 + 4 + 4 + 16 + 220 = 256 bytes; the 16 are the fixed time, which is why the
  // clock is set before the first creation.
  std::string expected = "QUILLOEMLFMT" + U32(0x1002) + std::string(4, '\0') +
                         std::string(reinterpret_cast<const char*>(&st), 16) + std::string(220, '\0');
  EXPECT_TRUE(Host("/S/DATA/00/00.eml") == expected);
  EXPECT_TRUE(Host("/S/DATA/01/00.eml") == expected);
  std::string table = Host("/S/DATA/Entry.dat");
  EXPECT_EQ(table.substr(0, 12), U32(1) + U32(0x0203) + U32(0xFFFFFFFF));
  // After ids 0 and 1 the first field stands at 2; the second is the number of messages, and only
  // that one falls on a removal.
  EXPECT_EQ(Host("/S/DATA/Status.txt"), "0002\t2");
}

TEST_F(MessageSetTest, SlotOperationsAndTheirRefusals) {
  LoadSet();
  uint32_t id = Create();
  uint32_t folder = 0;
  ASSERT_TRUE(set_.GetEntry(id, &folder));
  EXPECT_EQ(folder, 1u);
  // Reading a free slot succeeds and gives FFFFFFFF; an id past 65535 is what GetEntry refuses.
  ASSERT_TRUE(set_.GetEntry(77, &folder));
  EXPECT_EQ(folder, 0xFFFFFFFFu);

  struct Case {
    int op;
    uint32_t id;
    uint32_t code;
  } cases[] = {
      {NXMessageSet::kFree, 77, CRVN_INT_NO_SUCH_MESSAGE},
      {NXMessageSet::kMove, 77, CRVN_INT_NO_SUCH_MESSAGE},
      {NXMessageSet::kAllocate, id, CRVN_INT_SLOT_IN_USE},
      {NXMessageSet::kAllocate, 65536, CRVN_INT_ID_BEYOND_MAX},
  };
  // Each row breaks one rule: freeing and moving need a taken slot, allocating needs a free one,
  // and ids end at 65535.
  for (const Case& c : cases) {
    EXPECT_FALSE(set_.SetEntry(c.op, c.id, 9));
    EXPECT_EQ(GetCorvaneError(), c.code);
  }
  // The last row left its code in the error word, so it is cleared to show that an unknown
  // operation is refused without setting one.
  SetCorvaneError(0);
  EXPECT_FALSE(set_.SetEntry(4, id, 9));
  EXPECT_EQ(GetCorvaneError(), 0u);
  EXPECT_FALSE(set_.GetEntry(65536, &folder));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_ID_BEYOND_MAX);

  ASSERT_TRUE(set_.MoveEntry(id, 0x1234));
  EXPECT_EQ(Host("/S/DATA/Entry.dat").substr(0, 4), U32(0x1234));
  uint32_t second = Create();
  EXPECT_FALSE(set_.MoveEntries({second, id, 500}, 7));  // 500 is free: stops there
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_NO_SUCH_MESSAGE);
  // Moves are made in order and not rolled back: ids 1 and 0 stay in folder 7 although the call
  // failed at 500.
  EXPECT_EQ(Host("/S/DATA/Entry.dat").substr(0, 8), U32(7) + U32(7));
  // Puts id 0 back into 0x1234, the folder the second set has to read below.
  ASSERT_TRUE(set_.MoveEntries({id}, 0x1234));

  NXMessageSet other;  // another process sees the change through its own mapping
  ASSERT_EQ(other.Load(u"\\S", &owner_), CRVN_SUCCESS);
  ASSERT_TRUE(other.GetEntry(id, &folder));
  EXPECT_EQ(folder, 0x1234u);
}

TEST_F(MessageSetTest, OneSharedObjectPerOpenId) {
  LoadSet();
  uint32_t id = Create();
  NXMessage* a = set_.OpenMessage(id);
  NXMessage* b = set_.OpenMessage(id);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_FALSE(set_.IsIdle());
  EXPECT_TRUE(set_.ReleaseMessage(a));
  EXPECT_TRUE(set_.IsMessageOpen(id));
  EXPECT_TRUE(set_.ReleaseMessage(b));
  EXPECT_FALSE(set_.IsMessageOpen(id));
  // Two opens were matched by two releases, so a third is refused.
  EXPECT_FALSE(set_.ReleaseMessage(a));
  EXPECT_TRUE(set_.IsIdle());
}

TEST_F(MessageSetTest, LegacyListsBecomeTheTable) {
  plat::DeleteFile(u"\\S\\DATA\\Entry.dat");
  plat::CreateDirectory(u"\\S\\DATA\\05");
  plat::CreateDirectory(u"\\S\\DATA\\06");
  plat::CreateDirectory(u"\\S\\DATA\\07");  // an empty directory without a list goes
  // The directory gives the id's low byte and the line its high byte: "12" with folder "0003" in
  // directory 05 is id 0x1205 in folder 3.
  WriteHostFile(root_.Host("/S/DATA/05/Entry.txt"), "12\t0003\r\n00\t0001\r\n");
  WriteHostFile(root_.Host("/S/DATA/06/Entry.txt"), "FF\tABCD\r\n");
  LoadSet();
  uint32_t folder = 0;
  for (auto [id, want] : {std::pair{0x1205u, 3u}, {0x0005u, 1u}, {0xFF06u, 0xABCDu}, {0x1206u, 0xFFFFFFFFu}}) {
    ASSERT_TRUE(set_.GetEntry(id, &folder));
    EXPECT_EQ(folder, want) << std::hex << id;
  }
  EXPECT_FALSE(Exists(u"\\S\\DATA\\05\\Entry.txt"));
  EXPECT_FALSE(Exists(u"\\S\\DATA\\07"));
  EXPECT_EQ(Host("/S/DATA/Entry.dat").substr(0x1205 * 4, 4), U32(3));

  NXMessageSet bad;
  plat::DeleteFile(u"\\S\\DATA\\Entry.dat");
  // The good first line does not save the list: "zz" is no hex number, so the load fails as a
  // whole, keeps the list and leaves no table behind.
  WriteHostFile(root_.Host("/S/DATA/06/Entry.txt"), "FF\tABCD\r\nzz\t0001\r\n");
  EXPECT_EQ(bad.Load(u"\\S", &owner_), CRVN_ERR_STG_FILE_FMTILLGL_ENTRYLIST);
  EXPECT_TRUE(Exists(u"\\S\\DATA\\06\\Entry.txt"));
  EXPECT_FALSE(Exists(u"\\S\\DATA\\Entry.dat"));
  plat::test::SetFreeSpace(511999);
  // The malformed list is still there, so the disk-full code shows that free space is checked
  // before the list is parsed.
  EXPECT_EQ(bad.Load(u"\\S", &owner_), CRVN_ERR_STG_DISK_FULL);
}

TEST_F(MessageSetTest, NoFreeIdLeavesTheErrorWordAlone) {
  WriteHostFile(root_.Host("/S/DATA/Entry.dat"), std::string(262144, '\0'));  // every id in folder 0
  LoadSet();
  // A marker value, so that a creation which finds no free slot can be seen to leave it in place.
  SetCorvaneError(0x1234);
  uint32_t id = 0;
  EXPECT_FALSE(set_.CreateMessage(&id, 1));
  EXPECT_EQ(GetCorvaneError(), 0x1234u);
}

TEST_F(MessageSetTest, CreationIsUndoneWhole) {
  LoadSet();
  // Fails at the file, then at the id file after the message file was made.
  for (uint64_t budget : {0, 100, 256, 257}) {
    SCOPED_TRACE(budget);
    // The header takes 256 bytes, so 0 and 100 run out inside the message file, while 256 and 257
    // leave 0 or 1 byte for the id file.
    plat::test::SetWriteBudget(budget);
    uint32_t id = 0;
    EXPECT_FALSE(set_.CreateMessage(&id, 1));
    EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_DISK_FULL);
    plat::test::SetWriteBudget(std::nullopt);
    EXPECT_FALSE(Exists(u"\\S\\DATA\\00"));
    EXPECT_TRUE(Host("/S/DATA/Entry.dat") == std::string(262144, '\xFF'));
    EXPECT_EQ(Host("/S/DATA/Status.txt"), "0000\t0");
  }
}

TEST_F(MessageSetTest, RemovalTakesFileSlotDirectoryAndCount) {
  LoadSet();
  uint32_t a = Create(), b = Create(), c = Create();
  ASSERT_TRUE(set_.RemoveMessage(a));
  EXPECT_FALSE(Exists(u"\\S\\DATA\\00"));
  // The first field stays at 3, so the freed id 0 does not pull it back.
  EXPECT_EQ(Host("/S/DATA/Status.txt"), "0003\t2");
  EXPECT_FALSE(set_.RemoveMessage(a));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_NO_SUCH_MESSAGE);

  NXMessageHeader* cache = &owner_.Get(1)->cache;
  NXFolderMsgHeader rec{};
  rec.messageId = b;
  ASSERT_TRUE(cache->AppendRecord(rec));
  EXPECT_TRUE(set_.RemoveMessages({}, cache));
  // Only b was given a cache record; c has none, yet the call succeeds and deleted() counts one.
  ASSERT_TRUE(set_.RemoveMessages({b, c}, cache));
  EXPECT_EQ(Host("/S/DATA/Status.txt"), "0003\t0");
  EXPECT_EQ(cache->deleted(), 1u);
  EXPECT_TRUE(Host("/S/DATA/Entry.dat") == std::string(262144, '\xFF'));
  EXPECT_FALSE(Exists(u"\\S\\DATA\\01"));
}

TEST_F(MessageSetTest, CollectionDropsMissingAndSetsAsideMalformedMessages) {
  LoadSet();
  uint32_t keep = Create(), gone = Create(), broken = Create(), old = Create(5), alien = Create();
  ASSERT_TRUE(plat::DeleteFile(set_.MessagePath(gone)));
  WriteHostFile(root_.Host("/S/DATA/02/00.eml"), "QUILLO");
  // Long enough for a header, but not ours: it must not stop the collection.
  const std::string foreign = "From: someone\r\n" + std::string(300, 'x');
  WriteHostFile(root_.Host("/S/DATA/04/00.eml"), foreign);
  std::string v1000 = Host("/S/DATA/03/00.eml");
  // Bytes 12 and 13 hold the version, low byte first: 0x1002 becomes 0x1000, which the collection
  // must still accept and read.
  v1000[12] = 0x00;
  v1000[13] = 0x10;
  v1000[16] = 1;  // unread
  WriteHostFile(root_.Host("/S/DATA/03/00.eml"), v1000);
  ASSERT_EQ(keep, 0u);
  ASSERT_EQ(broken, 2u);
  ASSERT_EQ(alien, 4u);

  std::map<uint32_t, NXMessageSet::CollectedEntry> found;
  ASSERT_TRUE(set_.CollectEntries(&found));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[keep].folderId, 1u);
  EXPECT_EQ(found[old].folderId, 5u);
  EXPECT_EQ(found[old].unread, 1);
  uint32_t folder = 0;
  for (uint32_t id : {gone, broken, alien}) {
    set_.GetEntry(id, &folder);
    EXPECT_EQ(folder, 0xFFFFFFFFu) << id;
  }
  EXPECT_FALSE(Exists(u"\\S\\DATA\\01"));
  // Malformed files are kept aside, byte for byte.
  EXPECT_FALSE(Exists(set_.MessagePath(broken)));
  EXPECT_EQ(Host("/S/DATA/02/00.eml.damaged"), "QUILLO");
  EXPECT_TRUE(Host("/S/DATA/04/00.eml.damaged") == foreign);
  // The count is brought down from five to the two messages found, while the first field keeps its
  // 5.
  EXPECT_EQ(Host("/S/DATA/Status.txt"), "0005\t2");
}

}  // namespace
