/*
 * Compares the reported memory with what sysinfo says about the same machine, then checks that the
 * test hooks replace the available figure and force a failure.
 */
#include "platform/memory/MemoryStatus.h"

#include <gtest/gtest.h>
#include <sys/sysinfo.h>

#include "platform/memory/MemoryTestHooks.h"

namespace plat {
namespace {

TEST(MemoryStatusTest, ReportsTheHostsFiguresAndTheTestOverrides) {
  MemoryStatus status{};
  ASSERT_TRUE(GlobalMemoryStatus(&status));
  struct sysinfo info {};
  ASSERT_EQ(::sysinfo(&info), 0);
  // sysinfo counts in units of mem_unit bytes, so the product is needed to get bytes.
  const uint64_t total = static_cast<uint64_t>(info.totalram) * info.mem_unit;
  // The kernel's two sources round differently; both describe one machine.
  EXPECT_NEAR(static_cast<double>(status.totalPhys), static_cast<double>(total), total * 0.02);
  EXPECT_GT(status.availPhys, 0u);
  EXPECT_LE(status.availPhys, status.totalPhys);

  test::SetAvailablePhysicalMemory(12345);
  ASSERT_TRUE(GlobalMemoryStatus(&status));
  EXPECT_EQ(status.availPhys, 12345u);
  // The overrides hold for the whole process, so each is taken back before other tests run.
  test::SetAvailablePhysicalMemory(std::nullopt);
  test::SetMemoryStatusFails(true);
  EXPECT_FALSE(GlobalMemoryStatus(&status));
  test::SetMemoryStatusFails(false);
}

}  // namespace
}  // namespace plat
