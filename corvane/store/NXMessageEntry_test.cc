#include "corvane/store/NXMessageEntry.h"

#include <gtest/gtest.h>

#include "corvane/store/CorvaneError.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

using plat::test::ReadHostFile;
using plat::test::WriteHostFile;

class MessageEntryTest : public plat::test::DeviceRootTest {
 protected:
  std::string File() { return ReadHostFile(root_.Host("/00.msg")); }
  void Put(const std::string& bytes) { WriteHostFile(root_.Host("/00.msg"), bytes); }
  std::vector<uint32_t> Ids(NXMessageEntry& e) {
    std::vector<uint32_t> ids;
    e.GetIds(&ids);
    return ids;
  }
};

TEST_F(MessageEntryTest, LoadReadsTheScannerForm) {
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t code;
    size_t records;
  } cases[] = {
      {"empty", "", CRVN_SUCCESS, 0},
      {"flags", "00FF\t1\t0\r\n1234\t2\t1\r\n", CRVN_SUCCESS, 2},
      {"any white space", "0001 1\n0\n", CRVN_SUCCESS, 1},
      {"two fields", "0001\t1\t0\r\n0002\t1\r\n", CRVN_ERR_STG_FILE_FMTILLGL_MSGLIST, 1},
      {"not hex", "00G1\t1\t0\r\n", CRVN_ERR_STG_FILE_FMTILLGL_MSGLIST, 0},
      {"nul inside", std::string("0001\t1\t0\r\n\0" "0002\t0\t0\r\n", 22), CRVN_ERR_STG_FILEIO_FILE_READ_MSGLIST, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(c.bytes);
    NXMessageEntry e;
    EXPECT_EQ(e.Load(u"\\00.msg"), c.code);
    EXPECT_EQ(e.records().size(), c.records);
  }
  Put("00FF\t1\t0\r\n1234\t2\t1\r\n");
  NXMessageEntry e;
  ASSERT_EQ(e.Load(u"\\00.msg"), CRVN_SUCCESS);
  MessageEntryRec r;
  ASSERT_TRUE(e.Find(0xFF, &r));
  EXPECT_EQ(r.unread, 1);
  EXPECT_EQ(r.partial, 0);
  ASSERT_TRUE(e.Find(0x1234, &r));
  EXPECT_EQ(r.unread, 0);  // 2 is not 1
  EXPECT_EQ(r.partial, 1);

  NXMessageEntry missing;
  EXPECT_EQ(missing.Load(u"\\none.msg"), CRVN_ERR_STG_REPLACE_NO_FILE_MSGLIST);
}

TEST_F(MessageEntryTest, ChangesAreWrittenByteExact) {
  Put("");
  NXMessageEntry e;
  ASSERT_EQ(e.Load(u"\\00.msg"), CRVN_SUCCESS);
  EXPECT_EQ(e.Add({0, 0x1A, 1, 0}), CRVN_SUCCESS);
  EXPECT_EQ(e.AddMany({{0, 0x2B, 0, 1}, {0, 0x1A, 0, 0}, {0, 0x10000, 0, 0}}), CRVN_SUCCESS);
  EXPECT_EQ(File(), "001A\t1\t0\r\n002B\t0\t1\r\n001A\t0\t0\r\n10000\t0\t0\r\n");
  EXPECT_EQ(e.CountUnread(), 1u);

  MessageEntryRec partial_only{2, 0, 0, 0};
  EXPECT_EQ(e.SetFlags(0x2B, partial_only), CRVN_SUCCESS);
  EXPECT_EQ(e.Remove(0x1A), CRVN_SUCCESS);  // only the first of the two
  EXPECT_EQ(File(), "002B\t0\t0\r\n001A\t0\t0\r\n10000\t0\t0\r\n");

  std::string before = File();
  EXPECT_EQ(e.Remove(0x77), CRVN_INT_NO_SUCH_MESSAGE);
  EXPECT_EQ(e.SetFlags(0x77, partial_only), CRVN_INT_NO_SUCH_MESSAGE);
  EXPECT_EQ(e.RemoveMany({0x77, 0x78}), CRVN_INT_NO_SUCH_MESSAGE);
  EXPECT_EQ(e.RemoveMany({}), CRVN_SUCCESS);
  EXPECT_EQ(File(), before);
  EXPECT_EQ(e.RemoveMany({0x77, 0x2B, 0x10000}), CRVN_SUCCESS);
  EXPECT_EQ(File(), "001A\t0\t0\r\n");

  std::vector<MessageEntryRec> got;
  EXPECT_FALSE(e.GetEntries({5}, &got));
  EXPECT_TRUE(e.GetEntries({5, 0x1A}, &got));
  ASSERT_EQ(got.size(), 1u);

  // Ids of every width, as the C formatter gives them; any flag not 0 is 1.
  EXPECT_EQ(e.AddMany({{0, 0, 0, 0}, {0, 0xFFF, 2, 0}, {0, 0xABCDE12, 0, 7}, {0, 0xFFFFFFFF, 1, 1}}), CRVN_SUCCESS);
  EXPECT_EQ(File(), "001A\t0\t0\r\n0000\t0\t0\r\n0FFF\t1\t0\r\nABCDE12\t0\t1\r\nFFFFFFFF\t1\t1\r\n");
}

TEST_F(MessageEntryTest, TwoListsOnOneFileLoseNoUpdate) {
  Put("");
  NXMessageEntry a, b;  // as two processes would hold them
  ASSERT_EQ(a.Load(u"\\00.msg"), CRVN_SUCCESS);
  ASSERT_EQ(b.Load(u"\\00.msg"), CRVN_SUCCESS);
  EXPECT_EQ(a.Add({0, 1, 1, 0}), CRVN_SUCCESS);
  EXPECT_EQ(b.Add({0, 2, 0, 0}), CRVN_SUCCESS);
  EXPECT_EQ(a.SetFlags(2, {1, 0, 1, 0}), CRVN_SUCCESS);
  EXPECT_EQ(File(), "0001\t1\t0\r\n0002\t1\t0\r\n");
  EXPECT_EQ(Ids(b), (std::vector<uint32_t>{1, 2}));
}

TEST_F(MessageEntryTest, FailedSaveLeavesTheFileAndReplaceRewritesIt) {
  Put("0001\t1\t0\r\n");
  NXMessageEntry e;
  ASSERT_EQ(e.Load(u"\\00.msg"), CRVN_SUCCESS);
  for (uint64_t budget : {0, 5}) {
    plat::test::SetWriteBudget(budget);
    EXPECT_EQ(e.Add({0, 2, 0, 0}), CRVN_ERR_STG_DISK_FULL);
    EXPECT_EQ(File(), "0001\t1\t0\r\n");
  }
  plat::test::SetWriteBudget(std::nullopt);

  SetCorvaneError(0);
  Put("garbage");
  EXPECT_TRUE(e.Replace({{3, 7, 1, 1}}));
  EXPECT_EQ(File(), "0007\t1\t1\r\n");
  plat::DeleteFile(u"\\00.msg");
  EXPECT_TRUE(e.Replace({}));  // a list lost altogether comes back empty
  EXPECT_EQ(File(), "");
  plat::test::SetWriteBudget(0);
  EXPECT_FALSE(e.Replace({{0, 9, 0, 0}}));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_DISK_FULL);
  EXPECT_EQ(File(), "");
}

}  // namespace
