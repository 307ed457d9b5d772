#include "platform/time/Time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/time/TimeTestHooks.h"

namespace plat {
namespace {

TEST(Time, SystemTimeAndFileTimeConvertBothWays) {
  SYSTEMTIME st{2000, 1, 0, 1, 0, 0, 0, 0};
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  EXPECT_EQ(static_cast<uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime, 125911584000000000ULL);
  SYSTEMTIME back;
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
  EXPECT_EQ(back.wYear, 2000);
  EXPECT_EQ(back.wDayOfWeek, 6);  // a Saturday

  SYSTEMTIME leap{2024, 2, 0, 29, 23, 59, 58, 999};
  ASSERT_TRUE(SystemTimeToFileTime(&leap, &ft));
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
  EXPECT_EQ(back.wDay, 29);
  EXPECT_EQ(back.wMilliseconds, 999);
  EXPECT_EQ(back.wDayOfWeek, 4);
  SYSTEMTIME bad{2023, 2, 0, 29, 0, 0, 0, 0};
  EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
}

TEST(Time, ZoneBiasAndLocalTime) {
  setenv("TZ", "Asia/Tokyo", 1);
  EXPECT_EQ(GetTimeZoneBias(), -540);
  SYSTEMTIME st{2026, 12, 0, 14, 15, 0, 0, 0};
  FILETIME utc, local;
  SystemTimeToFileTime(&st, &utc);
  FileTimeToLocalFileTime(&utc, &local);
  SYSTEMTIME lt;
  FileTimeToSystemTime(&local, &lt);
  EXPECT_EQ(lt.wDay, 15);
  EXPECT_EQ(lt.wHour, 0);
  FILETIME again;
  LocalFileTimeToFileTime(&local, &again);
  EXPECT_EQ(again.dwLowDateTime, utc.dwLowDateTime);
  test::SetFixedSystemTime(utc);
  GetLocalTime(&lt);
  EXPECT_EQ(lt.wHour, 0);
  test::SetFixedSystemTime(std::nullopt);
  unsetenv("TZ");
}

TEST(Time, FastClockShortensSleeps) {
  test::SetClockSpeed(1000);
  auto t0 = std::chrono::steady_clock::now();
  uint32_t tick0 = GetTickCount();
  Sleep(60000);  // 60 ms; a busy host may wake it late, but not by a minute
  EXPECT_GE(GetTickCount() - tick0, 60000u);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  test::AdvanceClock(60000);
  EXPECT_GE(GetTickCount() - tick0, 120000u);
  test::SetClockSpeed(1);
}

TEST(Time, FrozenClockMovesOnlyBySteps) {
  test::SetClockSpeed(0);
  uint32_t tick0 = GetTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(GetTickCount(), tick0);
  // A sleeper on a frozen clock wakes only by steps that reach its time.
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    uint32_t start = GetTickCount();
    Sleep(500);
    EXPECT_GE(GetTickCount() - start, 500u);
    woke = true;
  });
  while (!woke) {
    test::AdvanceClock(100);
    std::this_thread::yield();
  }
  sleeper.join();
  test::SetClockSpeed(1);
}

// A listener's owner may go once its removal returns: the removal waits for
// a call that a clock change on another thread has already begun.
TEST(Time, RemovingAListenerWaitsForItsCallUnderWay) {
  std::atomic<bool> entered{false}, finished{false};
  const int id = AddClockListener([&] {
    entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    finished = true;
  });
  std::thread mover([] { test::AdvanceClock(1); });
  while (!entered) std::this_thread::yield();
  RemoveClockListener(id);
  EXPECT_TRUE(finished);
  mover.join();

  // Removing itself from inside its own call does not wait for itself.
  int self = 0;
  self = AddClockListener([&] { RemoveClockListener(self); });
  test::AdvanceClock(1);
  test::AdvanceClock(1);
}

}  // namespace
}  // namespace plat
