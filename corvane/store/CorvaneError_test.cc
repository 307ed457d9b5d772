#include "corvane/store/CorvaneError.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "corvane/store/NXFileGuard.h"
#include "corvane/store/NXMallocGuard.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

TEST(CorvaneError, StartsAtZeroAndKeepsTheLastFailure) {
  // Tests before this one leave their failures in the word: the word as the
  // library loads it is read in a fresh process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(GetCorvaneError() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
  SetCorvaneError(CRVN_ERR_STG_DISK_FULL);
  EXPECT_EQ(GetCorvaneError(), 0x2000207u);
  SetCorvaneError(CRVN_ERR_STG_FILEIO_FILE_READ_EML);
  EXPECT_EQ(GetCorvaneError(), 0x2000060u);
}

TEST(CorvaneError, GuardsReleaseEverythingOnce) {
  plat::test::TestDeviceRoot root;
  {
    NXMallocGuard mem;
    EXPECT_NE(mem.Alloc(16), nullptr);
    mem.Alloc(0);
  }
  NXFileGuard files;
  std::FILE* a = files.OpenW(u"\\a.txt", u"wb");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(files.OpenW(u"\\missing\\b.txt", u"rb"), nullptr);
  files.Close(a);  // not closed again when the guard ends (ASan would see it)
  EXPECT_NE(files.OpenW(u"\\c.txt", u"wb"), nullptr);
}

}  // namespace
