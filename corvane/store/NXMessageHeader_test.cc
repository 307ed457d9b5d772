/*
 * Exercises the header cache against real files in a temporary device root, mostly by comparing
 * raw bytes. The helpers build a record, an index and a whole cache file independently of the
 * class, so an expected file can be set beside what the cache wrote. The fixture starts each test
 * with an empty cache, and a test then puts its own file in place, calls Load and runs operations.
 * Two cache objects on one path stand in for two processes, while hooks limit the free space and
 * the bytes that can be written, to reach the failure paths.
 */
#include "corvane/store/NXMessageHeader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "corvane/store/CorvaneError.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

using plat::test::ReadHostFile;
using plat::test::WriteHostFile;

constexpr char16_t kCache[] = u"\\F\\00.fdb";
// Field order is year, month, weekday, day, then the time: Tuesday 2 January 2024, 03:04:05.006.
constexpr plat::SYSTEMTIME kDate{2024, 1, 2, 2, 3, 4, 5, 6};  // UTC

// Copies the value in host order, which matches the stored order because the record header asserts
// a little-endian host.
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// Fields not set here stay zero through the initializer, which matters because whole records are
// compared. The subject ends in the id's last digit, so id 4 gives "subject 4", and ids 1 and 501
// differ only in messageId.
NXFolderMsgHeader Rec(uint32_t id, plat::SYSTEMTIME date = kDate) {
  NXFolderMsgHeader r{};
  r.messageId = id;
  NXSetRecordText(r.sender, u"from@example.jp");
  NXSetRecordShortText(r.shortSubject, u"subject " + std::u16string(1, char16_t(u'0' + id % 10)));
  r.date = date;
  return r;
}

// The members add up to exactly 1180 bytes, so there is no padding with undefined content to upset
// a byte comparison.
std::string Bytes(const NXFolderMsgHeader& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

// A cache file: the index of `ids` (then free slots) and a record per id.
std::string CacheFile(const std::vector<uint32_t>& ids, bool withRecords = true) {
  std::string s;
  for (uint32_t i = 0; i < 1000; ++i) s += U32(i < ids.size() ? ids[i] : 0xFFFFFFFF);
  if (withRecords)
    for (uint32_t id : ids) s += Bytes(Rec(id));
  return s;
}

class HeaderCacheTest : public plat::test::DeviceRootTest {
 protected:
  // The zone must be set before a date is converted, since the hour checks rely on it. The empty
  // cache is 4000 bytes of free slots, enough for Load to succeed.
  void SetUp() override {
    setenv("TZ", "JST-9", 1);  // local time is UTC + 9 hours
    tzset();
    ASSERT_TRUE(plat::CreateDirectory(u"\\F"));
    Put(CacheFile({}));
  }
  std::string File() { return ReadHostFile(root_.Host("/F/00.fdb")); }
  void Put(const std::string& bytes) { WriteHostFile(root_.Host("/F/00.fdb"), bytes); }
  // On failure returns the marker 0xDEAD followed by the error word, so one vector comparison
  // checks both the outcome and the code.
  std::vector<uint32_t> ReadIds(NXMessageHeader& c, uint32_t n) {
    std::vector<NXFolderMsgHeader> recs(n);
    if (!c.ReadAll(recs.data(), n)) return {0xDEAD, GetCorvaneError()};
    std::vector<uint32_t> ids;
    for (const auto& r : recs) ids.push_back(r.messageId);
    return ids;
  }
};

TEST_F(HeaderCacheTest, AppendAndDeleteWriteTheIndexAndRecordsByteExact) {
  NXMessageHeader c;
  ASSERT_EQ(c.Load(kCache), CRVN_SUCCESS);
  ASSERT_TRUE(c.AppendRecord(Rec(0x1234)));
  ASSERT_TRUE(c.AppendRecord(Rec(7)));
  std::string f = File();
  ASSERT_EQ(f.size(), 4000u + 2 * 1180);
  // Ids 0x1234 and 7 fill slots 0 and 1, and slot 2 must still read as free.
  EXPECT_EQ(f.substr(0, 12), std::string("\x34\x12\0\0\x07\0\0\0\xFF\xFF\xFF\xFF", 12));
  EXPECT_EQ(f.substr(4000, 1180), Bytes(Rec(0x1234)));
  // Record layout: sender text as UTF-16LE at 518, subject at 1096, date at 1160.
  EXPECT_EQ(f.substr(4000 + 518, 6), std::string("f\0r\0o\0", 6));
  // The bytes E8 07 are 0x07E8, the year 2024, and 01 00 is the month.
  EXPECT_EQ(f.substr(4000 + 1160, 4), std::string("\xE8\x07\x01\0", 4));

  ASSERT_TRUE(c.DeleteRecord(0x1234));  // written at once
  // The mark 0x8000FFFF is stored as FF FF 00 80 over the id, while id 7 keeps its slot. The id is
  // then gone from the index, so deleting it a second time fails as not found.
  EXPECT_EQ(File().substr(0, 8), std::string("\xFF\xFF\0\x80\x07\0\0\0", 8));
  EXPECT_FALSE(c.DeleteRecord(0x1234));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_NOT_IN_HDRCACHE);
}

TEST_F(HeaderCacheTest, ReadAllGivesLiveRecordsInSlotOrderInLocalTime) {
  Put(CacheFile({1, 2, 3, 4}));
  NXMessageHeader c;
  ASSERT_EQ(c.Load(kCache), CRVN_SUCCESS);
  std::vector<NXFolderMsgHeader> all(4);
  ASSERT_TRUE(c.ReadAll(all.data(), 4));
  EXPECT_EQ(all[0].date.wHour, 12);  // 03:04 UTC is 12:04 in the test's zone
  EXPECT_EQ(all[3].messageId, 4u);

  // Deleting the middle two leaves live records at 4000 and at 4000 + 3 x 1180 = 7540, so the read
  // has to step over the gap and still convert the later date.
  ASSERT_TRUE(c.DeleteRecord(2));
  ASSERT_TRUE(c.DeleteRecord(3));
  std::vector<NXFolderMsgHeader> live(2);
  ASSERT_TRUE(c.ReadAll(live.data(), 2));
  EXPECT_EQ(live[0].messageId, 1u);
  EXPECT_EQ(live[1].messageId, 4u);
  EXPECT_EQ(live[1].date.wHour, 12);
  EXPECT_EQ(NXRecordText(live[1].shortSubject), u"subject 4");

  // Two records are live: asking for one reports too many, while asking for three or more reports
  // a damaged cache, whether or not that number exceeds the four used slots.
  EXPECT_EQ(ReadIds(c, 1), (std::vector<uint32_t>{0xDEAD, CRVN_INT_HDRCACHE_TOO_MANY}));
  EXPECT_EQ(ReadIds(c, 3), (std::vector<uint32_t>{0xDEAD, CRVN_ERR_STG_FILE_FMTILLGL_HDRCACHE}));
  // As many as the used slots while some are deleted: fewer live than asked.
  EXPECT_EQ(ReadIds(c, 4), (std::vector<uint32_t>{0xDEAD, CRVN_ERR_STG_FILE_FMTILLGL_HDRCACHE}));
  EXPECT_EQ(ReadIds(c, 5), (std::vector<uint32_t>{0xDEAD, CRVN_ERR_STG_FILE_FMTILLGL_HDRCACHE}));
  EXPECT_FALSE(c.CheckCount(3));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_HDRCACHE_COUNT_MISMATCH);
  EXPECT_TRUE(c.CheckCount(2));
}

TEST_F(HeaderCacheTest, ImpossibleDatesReadAsZeroOnTheWholeFilePath) {
  std::string f = CacheFile({9});
  // The date starts at 1160 with a two-byte year, so 1162 is the low byte of the month.
  f[4000 + 1162] = 13;  // month 13
  Put(f);
  NXMessageHeader c;
  ASSERT_EQ(c.Load(kCache), CRVN_SUCCESS);
  NXFolderMsgHeader r;
  ASSERT_TRUE(c.ReadAll(&r, 1));
  EXPECT_EQ(r.date.wYear, 0);
  EXPECT_EQ(r.date.wMonth, 0);
  EXPECT_EQ(r.date.wMilliseconds, 6);  // kept

  // The second case marks the accepted upper limits: year 2099, hour 24, minute 60 and second 60.
  // Its weekday 6 does not match that date, a Thursday, and still passes. The others each break
  // one limit: year 1900, weekday 7, day 0 and hour 25.
  struct Case {
    plat::SYSTEMTIME in;
    bool zeroed;
  } cases[] = {{{1900, 12, 0, 31, 0, 0, 0, 0}, true}, {{2099, 12, 6, 31, 24, 60, 60, 9}, false},
               {{2024, 2, 7, 1, 0, 0, 0, 0}, true},    {{2024, 2, 1, 0, 0, 0, 0, 0}, true},
               {{2024, 2, 1, 1, 25, 0, 0, 0}, true}};
  for (const Case& k : cases) {
    plat::SYSTEMTIME t = k.in;
    NXMessageHeader::ValidateTime(&t);
    EXPECT_EQ(t.wYear == 0, k.zeroed) << k.in.wYear << "-" << k.in.wMonth << " " << k.in.wHour;
  }
}

TEST_F(HeaderCacheTest, DamageAndMissingIdsAreReported) {
  Put(CacheFile({1, 2}).substr(0, 4000 + 1180 + 600));  // cut inside the last record
  NXMessageHeader c;
  EXPECT_EQ(c.Load(kCache), CRVN_ERR_STG_FILE_FMTILLGL_HDRCACHE);
  // Shorter than the 4000-byte index, so this fails as a read error and not as a damaged cache.
  Put(std::string(3000, '\xFF'));
  EXPECT_EQ(c.Load(kCache), CRVN_ERR_STG_FILEIO_FILE_READ_HDRCACHE);
  NXMessageHeader none;
  EXPECT_EQ(none.Load(u"\\F\\missing.fdb"), CRVN_ERR_STG_FILEIO_FILE_OPEN_HDRCACHE);

  Put(CacheFile({1, 2}));
  ASSERT_EQ(c.Load(kCache), CRVN_SUCCESS);
  std::string before = File();
  EXPECT_FALSE(c.WriteRecord(Rec(3)));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_NOT_IN_HDRCACHE);
  EXPECT_TRUE(File() == before);
  NXFolderMsgHeader r{};
  r.messageId = 3;
  EXPECT_FALSE(c.ReadRecord(&r));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_NOT_IN_HDRCACHE);
  NXFolderMsgHeader changed = Rec(2);
  NXSetRecordShortText(changed.shortSubject, u"new");
  // Id 2 is in slot 1, so its record is replaced in place at 4000 + 1180 = 5180.
  ASSERT_TRUE(c.WriteRecord(changed));
  EXPECT_EQ(File().substr(4000 + 1180, 1180), Bytes(changed));
  r.messageId = 2;
  ASSERT_TRUE(c.ReadRecord(&r));
  EXPECT_EQ(NXRecordText(r.shortSubject), u"new");
}

TEST_F(HeaderCacheTest, AppendGoesToItsSlotAfterACutShortOne) {
  // A process died after writing a record but before writing the index.
  Put(CacheFile({1}) + Bytes(Rec(99)).substr(0, 700));
  NXMessageHeader c;
  ASSERT_EQ(c.Load(kCache), CRVN_SUCCESS);
  // The file is 5880 bytes long, with 700 stray bytes after record 0. The new record must go to
  // its computed offset 5180, over those bytes; writing at the end of the file would misplace it
  // and the records after it.
  ASSERT_TRUE(c.AppendRecord(Rec(2)));
  ASSERT_TRUE(c.AppendRecord(Rec(3)));
  EXPECT_EQ(File().size(), 4000u + 3 * 1180);
  EXPECT_EQ(ReadIds(c, 3), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(HeaderCacheTest, AThousandSlotsRefuseAnAppendUntilCompacted) {
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < 1000; ++i) ids.push_back(i + 1);
  Put(CacheFile(ids));
  NXMessageHeader c;
  ASSERT_EQ(c.Load(kCache), CRVN_SUCCESS);
  // Deleted slots still count as used: 998 live records and 2 marks fill the 1000 slots, so the
  // append is refused until compaction drops the marks.
  ASSERT_TRUE(c.DeleteRecord(1));
  ASSERT_TRUE(c.DeleteRecord(500));
  EXPECT_FALSE(c.AppendRecord(Rec(5000)));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_HDRCACHE_FULL);

  ASSERT_TRUE(c.Compact());
  std::string f = File();
  ASSERT_EQ(f.size(), 4000u + 998 * 1180);
  EXPECT_EQ(f.substr(0, 8), U32(2) + U32(3));
  // The 998 remaining ids take slots 0 to 997, so id 1000 comes last and slot 998 is free.
  EXPECT_EQ(f.substr(4 * 997, 8), U32(1000) + U32(0xFFFFFFFF));
  EXPECT_EQ(f.substr(4000, 1180), Bytes(Rec(2)));
  // Ids 2 to 499 take slots 0 to 497, so 501, the first id after the dropped 500, moves to slot
  // 498.
  EXPECT_EQ(f.substr(4000 + 498 * 1180, 1180), Bytes(Rec(501)));
  EXPECT_EQ(c.used(), 998u);
  ASSERT_TRUE(c.AppendRecord(Rec(5000)));
  ASSERT_TRUE(c.AppendRecord(Rec(5001)));
  EXPECT_FALSE(c.AppendRecord(Rec(5002)));
}

TEST_F(HeaderCacheTest, CompactionNeedsRoomAndKeepsTheMarksWithout) {
  Put(CacheFile({1, 2, 3}));
  NXMessageHeader c;
  ASSERT_EQ(c.Load(kCache), CRVN_SUCCESS);
  ASSERT_TRUE(c.DeleteRecord(2));
  // Two live records: 6360 bytes round to 8192; plus the 512000 floor.
  plat::test::SetFreeSpace(8192 + 512000 - 1);
  ASSERT_TRUE(c.Compact());
  EXPECT_EQ(File().size(), 4000u + 3 * 1180);
  EXPECT_EQ(File().substr(4, 4), U32(0x8000FFFF));

  // Room for a new message: (cache blocks + message blocks) x 8192 + 536576.
  // Two live records + 4000 -> 1 block; 10000 + 256 bytes -> 2 blocks.
  plat::test::SetFreeSpace(3 * 8192 + 536576);
  // Exactly 3 x 8192 + 536576 = 561152 free bytes are refused and one more is enough: the
  // requirement must be exceeded, not just met.
  EXPECT_FALSE(c.CompactForNew(10000));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_DISK_FULL);
  plat::test::SetFreeSpace(3 * 8192 + 536577);
  ASSERT_TRUE(c.CompactForNew(10000));
  EXPECT_EQ(File().size(), 4000u + 2 * 1180);
  EXPECT_EQ(ReadIds(c, 2), (std::vector<uint32_t>{1, 3}));
}

TEST_F(HeaderCacheTest, TwoCachesOnOneFileLoseNoUpdate) {
  Put(CacheFile({1, 2}));
  NXMessageHeader a, b;  // as two processes would hold them
  ASSERT_EQ(a.Load(kCache), CRVN_SUCCESS);
  ASSERT_EQ(b.Load(kCache), CRVN_SUCCESS);
  ASSERT_TRUE(a.DeleteRecord(1));
  // At this point b last read the index before a's deletion. It must re-read under the lock, or
  // its view would be stale; likewise a must see id 3 in slot 2 before it puts id 4 in slot 3.
  ASSERT_TRUE(b.AppendRecord(Rec(3)));
  ASSERT_TRUE(a.AppendRecord(Rec(4)));
  EXPECT_EQ(File().substr(0, 20), U32(0x8000FFFF) + U32(2) + U32(3) + U32(4) + U32(0xFFFFFFFF));
  ASSERT_TRUE(b.Compact());
  EXPECT_EQ(ReadIds(a, 3), (std::vector<uint32_t>{2, 3, 4}));
}

// A cache kept open from one commit to the next follows another writer's
// rewrite: the next commit goes into the file now under the name.
TEST_F(HeaderCacheTest, CommitsFollowAFileAnotherCacheReplaced) {
  Put(CacheFile({1, 2}));
  NXMessageHeader a, b;  // as two processes would hold them
  ASSERT_EQ(a.Load(kCache), CRVN_SUCCESS);
  ASSERT_EQ(b.Load(kCache), CRVN_SUCCESS);
  // PrepareCommit and FinishCommit must be paired, with the same records, because the first takes
  // the mutex and the second releases it. A failed ASSERT leaves only the lambda, not the test.
  auto commit = [](NXMessageHeader& c, uint32_t id) {
    const std::vector<NXFolderMsgHeader> taken{Rec(id)};
    ASSERT_EQ(c.PrepareCommit(taken), CRVN_SUCCESS);
    ASSERT_EQ(c.FinishCommit(taken), CRVN_SUCCESS);
  };
  commit(a, 3);
  commit(a, 4);
  EXPECT_EQ(File(), CacheFile({1, 2, 3, 4}));
  ASSERT_TRUE(b.DeleteRecord(1));
  ASSERT_TRUE(b.Compact());
  // The compaction put a new file under the name, so the one a kept open is no longer the cache.
  // Writing through it would lose id 5.
  commit(a, 5);
  EXPECT_EQ(File(), CacheFile({2, 3, 4, 5}));
}

// Commit after commit with nothing else changing the file: the writes go
// through the open the first one made, not a new one each (the file moved
// aside behind the file layer's back still gets them).
TEST_F(HeaderCacheTest, CommitsInARowWriteThroughOneOpen) {
  Put(CacheFile({1, 2}));
  NXMessageHeader c;
  ASSERT_EQ(c.Load(kCache), CRVN_SUCCESS);
  auto commit = [&c](uint32_t id) {
    const std::vector<NXFolderMsgHeader> taken{Rec(id)};
    ASSERT_EQ(c.PrepareCommit(taken), CRVN_SUCCESS);
    ASSERT_EQ(c.FinishCommit(taken), CRVN_SUCCESS);
  };
  commit(3);
  // An open file follows its rename on the host, and the host calls do not advance the file
  // layer's change count. The cache therefore sees no reason to reopen, and id 4 lands in the file
  // moved aside.
  ASSERT_EQ(::rename(root_.Host("/F/00.fdb").c_str(), root_.Host("/F/aside").c_str()), 0);
  Put(CacheFile({1, 2, 3}));
  commit(4);
  EXPECT_TRUE(ReadHostFile(root_.Host("/F/aside")) == CacheFile({1, 2, 3, 4}));
  EXPECT_TRUE(File() == CacheFile({1, 2, 3}));
}

TEST_F(HeaderCacheTest, DiskFullLeavesTheFileAsItWas) {
  Put(CacheFile({1, 2, 3}));
  NXMessageHeader c;
  ASSERT_EQ(c.Load(kCache), CRVN_SUCCESS);
  ASSERT_TRUE(c.DeleteRecord(2));
  const std::string before = File();
  // (In-place writes of a cache never need new blocks; the budgets end
  // before or after the 4-byte index entry, as a real full disk would.)
  for (uint64_t budget : {0, 600, 1180}) {
    // An append needs 1180 bytes for the record and 4 for its index entry: the budgets stop it
    // before the record, inside it, and between the two.
    SCOPED_TRACE(budget);
    plat::test::SetWriteBudget(budget);
    EXPECT_FALSE(c.AppendRecord(Rec(9)));
    EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_DISK_FULL);
    EXPECT_TRUE(File() == before);
    // Set again so compaction starts from the same budget whatever the append used. It has to
    // write 4000 + 2 x 1180 = 6360 bytes, more than each budget allows, and must also remove its
    // partial sibling file.
    plat::test::SetWriteBudget(budget);
    EXPECT_FALSE(c.Compact());
    EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_DISK_FULL);
    EXPECT_TRUE(File() == before);
    EXPECT_EQ(plat::GetFileAttributes(u"\\F\\00.fdb_tmp"), plat::INVALID_FILE_ATTRIBUTES);
  }
  plat::test::SetWriteBudget(std::nullopt);
  // The same object still gives the right list after the failures, so its index in memory was not
  // left ahead of the file.
  EXPECT_EQ(ReadIds(c, 2), (std::vector<uint32_t>{1, 3}));
}

TEST_F(HeaderCacheTest, RebuildRefusesMoreThanAThousandIds) {
  NXMessageHeader c;
  ASSERT_EQ(c.Load(kCache), CRVN_SUCCESS);
  const std::string before = File();
  // The null source shows that the count is checked before a message is opened.
  EXPECT_FALSE(c.Rebuild(std::vector<uint32_t>(1001, 1), nullptr));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_FOLDER_TOO_MANY_MESSAGES);
  EXPECT_TRUE(File() == before);
}

}  // namespace
