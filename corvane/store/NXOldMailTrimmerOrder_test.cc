/*
 * Checks the trimmer's ordering and its removal walk on plain data, with no store behind them.
 * Dates become keys and are sorted, and a lambda stands in for the store's removal.
 */
#include <gtest/gtest.h>

#include <set>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXOldMailTrimmer_private.h"

namespace {

plat::SYSTEMTIME At(int y, int mo, int d, int h, int mi, int s) {
  plat::SYSTEMTIME t{};
  t.wYear = y, t.wMonth = mo, t.wDay = d, t.wHour = h, t.wMinute = mi, t.wSecond = s;
  t.wMilliseconds = 999;  // not part of the key
  return t;
}

TEST(TrimmerOrder, KeysSortChronologicallyAndTiesKeepCollectionOrder) {
  EXPECT_EQ(NXTrimSortKey(At(2009, 3, 7, 5, 4, 9)), "2009/03/07 05:04:09");
  std::vector<NXTrimCandidate> c = {
      {NXTrimSortKey(At(2010, 1, 1, 0, 0, 0)), 1},   {NXTrimSortKey(At(2009, 12, 31, 23, 59, 59)), 2},
      {NXTrimSortKey(At(2009, 2, 10, 8, 0, 0)), 3},  {NXTrimSortKey(At(2009, 10, 2, 8, 0, 0)), 4},
      {NXTrimSortKey(At(2009, 12, 31, 23, 59, 59)), 5},  // same second as 2, collected later
      {NXTrimSortKey(At(999, 1, 1, 0, 0, 0)), 6},
  };
  NXOrderOldest(&c);
  std::vector<uint32_t> ids;
  for (auto& x : c) ids.push_back(x.id);
  // Year 999 is padded to "0999" and comes first, February (3) precedes October (4), and 2 stays
  // ahead of 5 because their keys are equal.
  EXPECT_EQ(ids, (std::vector<uint32_t>{6, 3, 4, 2, 5, 1}));
}

TEST(TrimmerOrder, RemovalWalkSkipsOpenMessagesAndStopsOnOtherFailures) {
  const std::vector<NXTrimCandidate> ordered = {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}};
  struct Case {
    const char* what;
    uint32_t k;
    // Ids in open fail as open messages, and those in broken fail with a disk error. In the last
    // case id 3 is broken, so 4 and 5 are not tried although k is 4.
    std::set<uint32_t> open, broken;
    std::vector<uint32_t> removed;
  } cases[] = {
      {"enough candidates", 3, {}, {}, {1, 2, 3}},
      {"nothing needed", 0, {}, {}, {}},
      {"fewer candidates than needed", 7, {}, {}, {1, 2, 3, 4, 5}},
      {"an open message is skipped, the next oldest taken", 2, {1}, {}, {2, 3}},
      {"any other failure ends the walk", 4, {}, {3}, {1, 2}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> removed;
    const uint32_t n = NXRemoveOldest(ordered, c.k, [&](uint32_t id) {
      if (c.open.count(id)) {
        // Set before returning false, because the walk reads the error to choose its next step.
        SetCorvaneError(CRVN_INT_MESSAGE_OPEN);
        return false;
      }
      if (c.broken.count(id)) {
        SetCorvaneError(CRVN_ERR_STG_DISK_FULL);
        return false;
      }
      removed.push_back(id);
      return true;
    });
    EXPECT_EQ(n, removed.size()) << c.what;
    EXPECT_EQ(removed, c.removed) << c.what;
  }
}

}  // namespace
