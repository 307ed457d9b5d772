/*
 * Checks NXIdTraits, which hands out 16-bit ids and keeps the next id and the count of used ids as
 * tab-separated hex text in Status.txt. Each test starts from a freshly created root, often
 * overwrites the status file from the host side to set a starting state, loads it, and then
 * compares the numbers in memory with the text on disk. LoadStatus has to come before the calls
 * that use an instance's numbers.
 */
#include "corvane/store/NXIdTraits.h"

#include <gtest/gtest.h>

#include "corvane/store/CorvaneErrorCodes.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

using plat::test::ReadHostFile;
using plat::test::WriteHostFile;

class IdTraitsTest : public plat::test::DeviceRootTest {
 protected:
  std::string Status() { return ReadHostFile(root_.Host("/S/DATA/Status.txt")); }
  // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs on a half-made root.
  void SetUp() override {
    ASSERT_TRUE(plat::CreateDirectory(u"\\S"));
    ASSERT_EQ(NXIdTraits::CreateRoot(u"\\S\\DATA"), CRVN_SUCCESS);
  }
};

TEST_F(IdTraitsTest, FreshRootReadsBackAsZeroAndRefusesASecondCreate) {
  EXPECT_EQ(Status(), std::string("0000\t0"));
  NXIdTraits ids;
  ASSERT_EQ(ids.LoadStatus(u"\\S\\DATA", 65535), CRVN_SUCCESS);
  EXPECT_EQ(ids.GetNextId(), 0u);
  EXPECT_EQ(ids.GetCount(), 0u);
  // The text differs from a fresh root's, so a second create that rewrote the file would show up
  // here.
  WriteHostFile(root_.Host("/S/DATA/Status.txt"), "0007\t2");
  EXPECT_EQ(NXIdTraits::CreateRoot(u"\\S\\DATA"), CRVN_INT_ID_ROOT_EXISTS);
  EXPECT_EQ(Status(), "0007\t2");
}

TEST_F(IdTraitsTest, StatusFileContents) {
  // The failing rows expect 5 and 6, the numbers loaded just before: a failed load must leave the
  // object as it was.
  struct Case {
    const char* content;  // nullptr: no file at all
    uint32_t result, next, count;
  } cases[] = {
      {"00A1\t3F", CRVN_SUCCESS, 0xA1, 0x3F},
      {"FFFF\t10000", CRVN_SUCCESS, 0xFFFF, 0x10000},  // every id in use: ten characters
      {"00A1", CRVN_INT_ID_FILE_READ, 5, 6},
      {"", CRVN_INT_ID_FILE_READ, 5, 6},
      {nullptr, CRVN_INT_REPLACE_NO_FILE, 5, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(none)");
    NXIdTraits ids;
    WriteHostFile(root_.Host("/S/DATA/Status.txt"), "0005\t6");
    ASSERT_EQ(ids.LoadStatus(u"\\S\\DATA", 65535), CRVN_SUCCESS);
    if (c.content) WriteHostFile(root_.Host("/S/DATA/Status.txt"), c.content);
    else plat::DeleteFile(u"\\S\\DATA\\Status.txt");
    EXPECT_EQ(ids.LoadStatus(u"\\S\\DATA", 65535), c.result);
    EXPECT_EQ(ids.GetNextId(), c.next);
    EXPECT_EQ(ids.GetCount(), c.count);
  }
}

TEST_F(IdTraitsTest, AllocationWrapsAndCountChangesPersistBothNumbers) {
  WriteHostFile(root_.Host("/S/DATA/Status.txt"), "FFFE\t0");
  NXIdTraits ids;
  ASSERT_EQ(ids.LoadStatus(u"\\S\\DATA", 65535), CRVN_SUCCESS);
  EXPECT_EQ(ids.AllocateId(), 0xFFFEu);
  EXPECT_EQ(ids.AllocateId(), 0xFFFFu);
  EXPECT_EQ(ids.AllocateId(), 0u);
  EXPECT_EQ(Status(), "FFFE\t0");  // allocation alone writes nothing
  EXPECT_EQ(ids.IncrementCount(), CRVN_SUCCESS);
  EXPECT_EQ(Status(), "0001\t1");
  // The count is hex in the file: 1 + 0x1F gives 20.
  EXPECT_EQ(ids.AddCount(0x1F), CRVN_SUCCESS);
  EXPECT_EQ(Status(), "0001\t20");
  EXPECT_EQ(ids.DecrementCount(), CRVN_SUCCESS);
  EXPECT_EQ(Status(), "0001\t1F");
}

TEST_F(IdTraitsTest, CountChangesOfTwoInstancesAreNotLost) {
  // Two processes each hold their own allocator over the same file.
  NXIdTraits a, b;
  ASSERT_EQ(a.LoadStatus(u"\\S\\DATA", 65535), CRVN_SUCCESS);
  ASSERT_EQ(b.LoadStatus(u"\\S\\DATA", 65535), CRVN_SUCCESS);
  EXPECT_EQ(a.AllocateId(), 0u);
  EXPECT_EQ(a.IncrementCount(), CRVN_SUCCESS);
  // b loaded a count of 0 yet must write 2, so a count change has to start from the file and not
  // from b's own numbers.
  EXPECT_EQ(b.IncrementCount(), CRVN_SUCCESS);
  EXPECT_EQ(Status(), "0001\t2");
  EXPECT_EQ(b.AllocateId(), 1u);  // b took a's advance with the count
}

TEST_F(IdTraitsTest, PathsAndTheDirectoryWalk) {
  NXIdTraits ids;
  ASSERT_EQ(ids.LoadStatus(u"\\S\\DATA", 65535), CRVN_SUCCESS);
  // The low byte names the directory and the high byte the file: 0x1234 gives 34, then 12.
  EXPECT_EQ(ids.GetPath(0x1234), u"\\S\\DATA\\34\\12");
  EXPECT_EQ(ids.GetDirPath(0xABCD), u"\\S\\DATA\\CD");
  EXPECT_EQ(ids.GetPath(0x00FF), u"\\S\\DATA\\FF\\00");
  // Just the low byte of each argument counts: 0x34 becomes the low half and 0xAB the high half.
  EXPECT_EQ(NXIdTraits::MakeId(0x134, 0x2AB), 0xAB34u);
  // Starts at one because directory 00 is visited before the first step; 255 steps follow.
  int visited = 1;
  uint8_t ll = 0;
  while (ids.NextLowByte(ll)) ++visited;
  EXPECT_EQ(visited, 256);
  EXPECT_EQ(ll, 255);
}

TEST_F(IdTraitsTest, DiskFullKeepsTheOldFileAndSaysSo) {
  NXIdTraits ids;
  ASSERT_EQ(ids.LoadStatus(u"\\S\\DATA", 65535), CRVN_SUCCESS);
  for (uint64_t budget : {0, 3}) {
    plat::test::SetWriteBudget(budget);
    EXPECT_EQ(ids.IncrementCount(), CRVN_ERR_STG_DISK_FULL);
    EXPECT_EQ(Status(), "0000\t0");
    EXPECT_EQ(plat::GetFileAttributes(u"\\S\\DATA\\Status.txt_tmp"), plat::INVALID_FILE_ATTRIBUTES);
  }
  plat::test::SetWriteBudget(0);
  EXPECT_EQ(NXIdTraits::CreateRoot(u"\\S\\TREE"), CRVN_ERR_STG_DISK_FULL);
  EXPECT_EQ(plat::GetFileAttributes(u"\\S\\TREE\\Status.txt"), plat::INVALID_FILE_ATTRIBUTES);
}

}  // namespace
