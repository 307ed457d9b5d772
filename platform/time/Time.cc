/*
 * Keeps two separate times: wall time, counted in 100 ns units from 1601, and a millisecond tick
 * that runs at an adjustable speed. Calendar conversions go through a day count from 1970, while
 * local time adds the zone's offset at the instant in question. Ticks, sleeps and real-duration
 * estimates share one mutex-guarded Clock. Changing its speed or stepping it first wakes the
 * sleepers, then, with the clock unlocked, calls the registered listeners.
 */
#include "platform/time/Time.h"

#include <condition_variable>
#include <ctime>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/time/TimeTestHooks.h"

namespace plat {
namespace {

constexpr int64_t kEpochDiff100ns = 116444736000000000LL;  // 1601 -> 1970

using Steady = std::chrono::steady_clock;

// Virtual time is base_virtual_ms plus the real milliseconds since base_real times speed: base
// 1000, speed 2 and 50 real ms give 1100. The mutex must be held for every field.
struct Clock {
  std::mutex mutex;
  std::condition_variable advanced;
  Steady::time_point base_real = Steady::now();
  double base_virtual_ms = 0;
  double speed = 1;
  // When set, replaces the wall time; ticks and sleeps ignore it.
  std::optional<FILETIME> fixed_time;

  double NowLocked() const {
    double real_ms = std::chrono::duration<double, std::milli>(Steady::now() - base_real).count();
    return base_virtual_ms + real_ms * speed;
  }
  // Must run before speed changes, or the new factor would also apply to time that has already
  // passed and the tick would jump.
  void Rebase() {
    base_virtual_ms = NowLocked();
    base_real = Steady::now();
  }
};

// mutex guards next_id and list. Where both locks are held, calling is taken first, then mutex.
struct Listeners {
  std::mutex mutex;
  // Held while listeners are called: a removal waits for a call under way,
  // as its owner may be destroyed once the removal returns. Recursive, for a
  // listener that removes itself.
  std::recursive_mutex calling;
  int next_id = 1;
  std::vector<std::pair<int, std::function<void()>>> list;
};

Listeners& TheListeners() {
  static Listeners* listeners = new Listeners;  // outlives every static user
  return *listeners;
}

void NotifyListeners() {
  Listeners& l = TheListeners();
  std::lock_guard<std::recursive_mutex> calls(l.calling);
  // Calling from a copy, with mutex released, lets a listener add or remove entries without
  // deadlock or a broken iteration. A listener added meanwhile waits for the next notification.
  std::vector<std::function<void()>> copy;
  {
    std::lock_guard<std::mutex> lock(l.mutex);
    for (auto& entry : l.list) copy.push_back(entry.second);
  }
  for (auto& f : copy) f();
}

Clock& TheClock() {
  static Clock clock;
  return clock;
}

uint64_t ToU64(const FILETIME& ft) { return static_cast<uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime; }
FILETIME FromU64(uint64_t v) { return FILETIME{static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)}; }

// Days from 1970-01-01 for a proleptic Gregorian date (Howard Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years start in March here, so the leap day falls at the end. 1970-01-01 counts as year 1969:
  // era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months from March as 0, so 10 and 11 are January and February of the next calendar
  // year.
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

uint64_t NowUtc100ns() {
  Clock& c = TheClock();
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.fixed_time) return ToU64(*c.fixed_time);
  }
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 10000000ULL + static_cast<uint64_t>(ts.tv_nsec) / 100 +
         kEpochDiff100ns;
}

// Offset of local time from UTC at a given UTC instant, in seconds (DST included).
long LocalOffsetAt(int64_t unix_seconds) {
  time_t t = static_cast<time_t>(unix_seconds);
  tm local;
  localtime_r(&t, &local);
  return local.tm_gmtoff;
}

}  // namespace

bool SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
  if (!st || !ft) return false;
  static const uint8_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Before 1601 the count would be negative; through 30827 it stays below 2^63, which
  // FileTimeToSystemTime requires. wDayOfWeek is not read, and on failure ft stays unwritten.
  if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999)
    return false;
  unsigned dim = kDays[st->wMonth - 1] + (st->wMonth == 2 && IsLeap(st->wYear) ? 1 : 0);
  if (st->wDay > dim) return false;
  int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay);
  int64_t secs = days * 86400 + st->wHour * 3600 + st->wMinute * 60 + st->wSecond;
  int64_t v = secs * 10000000LL + st->wMilliseconds * 10000LL + kEpochDiff100ns;
  *ft = FromU64(static_cast<uint64_t>(v));
  return true;
}

bool FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) {
  if (!ft || !st) return false;
  uint64_t v = ToU64(*ft);
  if (v >> 63) return false;
  int64_t rel = static_cast<int64_t>(v) - kEpochDiff100ns;
  // Rounds down, not toward zero, so the remainders stay non-negative before 1970. For rel = -1:
  // secs -1, rem100 9999999, days -1, sod 86399, giving 1969-12-31 23:59:59.999.
  int64_t secs = rel >= 0 ? rel / 10000000LL : -((-rel + 9999999) / 10000000LL);
  int64_t rem100 = rel - secs * 10000000LL;
  int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
  int64_t sod = secs - days * 86400;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, &y, &m, &d);
  st->wYear = static_cast<uint16_t>(y);
  st->wMonth = static_cast<uint16_t>(m);
  st->wDay = static_cast<uint16_t>(d);
  // Adding 11 keeps the sum positive for days before 1970: day -1 gives 10 % 7 = 3, Wednesday.
  st->wDayOfWeek = static_cast<uint16_t>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  st->wHour = static_cast<uint16_t>(sod / 3600);
  st->wMinute = static_cast<uint16_t>(sod / 60 % 60);
  st->wSecond = static_cast<uint16_t>(sod % 60);
  st->wMilliseconds = static_cast<uint16_t>(rem100 / 10000);
  return true;
}

bool FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
  if (!utc || !local) return false;
  uint64_t v = ToU64(*utc);
  int64_t unix_s = (static_cast<int64_t>(v) - kEpochDiff100ns) / 10000000LL;
  *local = FromU64(v + static_cast<uint64_t>(static_cast<int64_t>(LocalOffsetAt(unix_s)) * 10000000LL));
  return true;
}

bool LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) {
  if (!local || !utc) return false;
  uint64_t v = ToU64(*local);
  int64_t unix_s = (static_cast<int64_t>(v) - kEpochDiff100ns) / 10000000LL;
  // The offset depends on the UTC instant being sought, so a first guess reads the local time as
  // UTC. If a zone goes from +1 h to +2 h at 01:00 UTC, local 01:30 first yields +2 h, hence 23:30
  // UTC, where the offset is +1 h; the result is 00:30 UTC.
  long off = LocalOffsetAt(unix_s - LocalOffsetAt(unix_s));
  *utc = FromU64(v - static_cast<uint64_t>(static_cast<int64_t>(off) * 10000000LL));
  return true;
}

void GetSystemTime(SYSTEMTIME* utc) {
  FILETIME ft = FromU64(NowUtc100ns());
  FileTimeToSystemTime(&ft, utc);
}

void GetLocalTime(SYSTEMTIME* local) {
  FILETIME ft = FromU64(NowUtc100ns()), lft;
  FileTimeToLocalFileTime(&ft, &lft);
  FileTimeToSystemTime(&lft, local);
}

// Minutes to add to local standard time to reach UTC, daylight saving left out: nine hours east
// gives -540.
int32_t GetTimeZoneBias() {
  tzset();
  return static_cast<int32_t>(timezone / 60);
}

uint32_t GetTickCount() {
  Clock& c = TheClock();
  std::lock_guard<std::mutex> lock(c.mutex);
  // Going through 64 bits makes the count wrap at 2^32 ms, about 49.7 days; a double too large for
  // uint32_t has no defined direct conversion.
  return static_cast<uint32_t>(static_cast<uint64_t>(c.NowLocked()));
}

void Sleep(uint32_t milliseconds) {
  Clock& c = TheClock();
  std::unique_lock<std::mutex> lock(c.mutex);
  // The deadline is in virtual time. Each wake-up recomputes what is left at the current speed, so
  // spurious wake-ups, steps and speed changes are handled alike; 100 ms left at speed 4 waits 25
  // real ms.
  const double deadline = c.NowLocked() + milliseconds;
  for (;;) {
    double left = deadline - c.NowLocked();
    if (left <= 0) return;
    if (c.speed == 0) c.advanced.wait(lock);  // frozen: only a step moves it
    else c.advanced.wait_for(lock, std::chrono::duration<double, std::milli>(left / c.speed));
  }
}

std::chrono::nanoseconds RealDuration(uint32_t clockMilliseconds) {
  Clock& c = TheClock();
  std::lock_guard<std::mutex> lock(c.mutex);
  // A frozen clock moves only by steps, which notify the listeners; an hour
  // stands for "until woken".
  if (c.speed == 0) return std::chrono::hours(1);
  // 100 clock ms at speed 2 is 50,000,000 ns.
  return std::chrono::nanoseconds(static_cast<int64_t>(clockMilliseconds * 1e6 / c.speed));
}

int AddClockListener(std::function<void()> listener) {
  Listeners& l = TheListeners();
  std::lock_guard<std::mutex> lock(l.mutex);
  int id = l.next_id++;
  l.list.emplace_back(id, std::move(listener));
  return id;
}

void RemoveClockListener(int id) {
  Listeners& l = TheListeners();
  {
    // This lock must be released before waiting on calling: a notification holds calling while it
    // takes mutex, and the two would deadlock.
    std::lock_guard<std::mutex> lock(l.mutex);
    for (auto it = l.list.begin(); it != l.list.end(); ++it) {
      if (it->first == id) {
        l.list.erase(it);
        break;
      }
    }
  }
  // A notification that took it before may still be calling it.
  std::lock_guard<std::recursive_mutex> wait(l.calling);
}

namespace test {

void SetClockSpeed(double factor) {
  {
    Clock& c = TheClock();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.Rebase();
    // Zero, negative and NaN factors all freeze the clock.
    c.speed = factor > 0 ? factor : 0;
    c.advanced.notify_all();
  }
  // Called outside the clock's lock, so that a listener can read the tick without deadlock.
  NotifyListeners();
}

void AdvanceClock(uint32_t milliseconds) {
  {
    Clock& c = TheClock();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.Rebase();
    // The step is in virtual milliseconds, unscaled by speed, and so moves a frozen clock too.
    c.base_virtual_ms += milliseconds;
    c.advanced.notify_all();
  }
  NotifyListeners();
}

// An empty value returns to the system's clock. Neither sleepers nor listeners are notified.
void SetFixedSystemTime(std::optional<FILETIME> utc) {
  Clock& c = TheClock();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.fixed_time = utc;
}

}  // namespace test
}  // namespace plat
