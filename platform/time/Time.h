// Time as the phone keeps it: the 8-word system-time record, 100 ns file times
// since 1601-01-01 UTC, the local zone's standard bias, and one shared clock
// for ticks, sleeps and timed waits (tests may run it faster; TimeTestHooks.h).
// Thread-safe.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>

namespace plat {

struct SYSTEMTIME {
  uint16_t wYear;
  uint16_t wMonth;      // 1-12
  uint16_t wDayOfWeek;  // 0 = Sunday
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
};

struct FILETIME {
  uint32_t dwLowDateTime;
  uint32_t dwHighDateTime;
};

void GetSystemTime(SYSTEMTIME* utc);
void GetLocalTime(SYSTEMTIME* local);

// Fail (false) on fields out of range; the day of week is ignored on input
// and filled in on output.
bool SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft);
bool FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st);
bool FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
bool LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc);

// Minutes to add to local standard time to get UTC (Tokyo: -540).
int32_t GetTimeZoneBias();

// Milliseconds since the process started, on the shared clock.
uint32_t GetTickCount();
// Sleeps on the shared clock.
void Sleep(uint32_t milliseconds);
// The real time a wait of that many clock milliseconds lasts now; for timed
// waits on condition variables and sockets.
std::chrono::nanoseconds RealDuration(uint32_t clockMilliseconds);

// Calls `listener` (on the changing thread, outside the clock's lock) after the test
// hooks move or speed up the clock, so waits on other condition variables can
// re-check their deadlines. Returns an id for RemoveClockListener, which
// returns only once no call of the listener is under way (never call it
// holding a lock the listener takes).
int AddClockListener(std::function<void()> listener);
void RemoveClockListener(int id);

}  // namespace plat
