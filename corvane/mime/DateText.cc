// Julian days, zone conversion and date names. Re-entrant.
#include "corvane/mime/DateText.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int64_t kMsPerDay = 86400000;

// The decimal value of up to two characters the way atoi reads them.
int TwoCharValue(std::string_view zone, size_t at) {
  char buf[3] = {};
  for (size_t k = 0; k < 2 && at + k < zone.size(); ++k) buf[k] = zone[at + k];
  return std::atoi(buf);
}

}  // namespace

// The year is counted from March, which puts the leap day last, so (153 * m + 2) / 5 gives the
// days before a month: April, m = 1, gives 31. For 12 Nov 2008 the sum is 245 + 2922 + 730485 + 12
// + 1721119 = 2454783.
int32_t JulianDay(int year, int month, int day) {
  int64_t y = year < 100 ? 1900 + year : year;
  int64_t m = month;
  if (m < 3) {
    y -= 1;
    m += 9;
  } else {
    m -= 3;
  }
  return static_cast<int32_t>((153 * m + 2) / 5 + (1461 * (y % 100)) / 4 + (146097 * (y / 100)) / 4 + day +
                              1721119);
}

void JulianDayToDate(int32_t dayNumber, int* year, int* month, int* day) {
  const int64_t j = 4 * (static_cast<int64_t>(dayNumber) - 1721119);
  // The 1 taken off keeps the last day of a 400-year cycle in its own century. For 29 Feb 2000 j
  // is 20 * 146097, and c must come out as 19, not 20.
  const int64_t c = (j - 1) / 146097;
  const int64_t k = (j - 146097 * c - 1) & ~int64_t{3};
  const int64_t y = (k + 3) / 1461;
  const int64_t t = 5 * ((k - 1461 * y + 7) / 4);
  const int64_t m = (t - 3) / 153;
  *day = static_cast<int>((t - 153 * m + 2) / 5);
  // Months 10 and 11 of the March-based year are January and February of the next calendar year.
  if (m < 10) {
    *month = static_cast<int>(m + 3);
    *year = static_cast<int>(100 * c + y);
  } else {
    *month = static_cast<int>(m - 9);
    *year = static_cast<int>(100 * c + y + 1);
  }
}

bool IsValidDate(const plat::SYSTEMTIME& d) {
  return d.wYear >= 1900 && d.wYear <= 2100 && d.wMonth >= 1 && d.wMonth <= 12 && d.wDay >= 1 && d.wDay <= 31 &&
         d.wHour <= 60 && d.wMinute <= 60 && d.wSecond <= 60;
}

plat::SYSTEMTIME AddSecondsToDate(const plat::SYSTEMTIME& date, int32_t seconds) {
  const int32_t start = JulianDay(date.wYear, date.wMonth, date.wDay);
  int64_t n = start;
  int64_t t = ((static_cast<int64_t>(date.wHour) * 60 + date.wMinute) * 60 + date.wSecond) * 1000 +
              date.wMilliseconds;
  // Division truncates toward zero, so the whole days and the remainder both carry the sign of
  // seconds.
  n += seconds / 86400;
  t += static_cast<int64_t>(seconds % 86400) * 1000;
  // Borrows whole days, rounded up, until t is not negative. One second before midnight gives t =
  // -1000, so one day is borrowed and t becomes 86399000, which is 23:59:59.
  if (t < 0) {
    const int64_t days = (-t + kMsPerDay - 1) / kMsPerDay;
    n -= days;
    t += days * kMsPerDay;
  }
  n += t / kMsPerDay;
  t %= kMsPerDay;
  plat::SYSTEMTIME out{};
  int y, m, d;
  JulianDayToDate(static_cast<int32_t>(n), &y, &m, &d);
  out.wYear = static_cast<uint16_t>(y);
  out.wMonth = static_cast<uint16_t>(m);
  out.wDay = static_cast<uint16_t>(d);
  out.wHour = static_cast<uint16_t>(t / 3600000);
  out.wMinute = static_cast<uint16_t>(t % 3600000 / 60000);
  out.wSecond = static_cast<uint16_t>(t / 1000 % 60);
  out.wMilliseconds = static_cast<uint16_t>(t % 1000);
  // The weekday moves from the one passed in and is not worked out from the date. The second % 7
  // is needed because n - start can be negative: Sunday less one day gives -1, then 6.
  out.wDayOfWeek = static_cast<uint16_t>(((date.wDayOfWeek + (n - start)) % 7 + 7) % 7);
  return out;
}

plat::SYSTEMTIME ConvertZoneDate(const plat::SYSTEMTIME& date, std::string_view zone) {
  plat::SYSTEMTIME local, utc;
  plat::GetLocalTime(&local);
  plat::GetSystemTime(&utc);
  // Minutes the phone is ahead of UTC at this moment. The day difference matters when the two
  // dates differ: 08:00 local against 23:00 UTC the day before is 24 + 8 - 23 = 9 hours.
  const int32_t phone = ((JulianDay(local.wYear, local.wMonth, local.wDay) - JulianDay(utc.wYear, utc.wMonth, utc.wDay)) * 24 +
                         local.wHour - utc.wHour) * 60 + local.wMinute - utc.wMinute;
  int32_t shift;
  if (zone.size() == 1) {
    int32_t letter = 0;
    switch (zone[0]) {
      case 'A': letter = -60; break;
      case 'M': letter = -720; break;
      case 'N': letter = 60; break;
      case 'Y': letter = 720; break;
      default: break;  // Z and the other letters: UTC
    }
    shift = phone + letter;
  } else {
    const int sign = !zone.empty() && zone[0] == '-' ? -1 : 1;
    // The zone's offset is taken off to reach UTC and the phone's added. In Tokyo "-0500" gives
    // 540 + 300 = 840 minutes, so 12:00 becomes 02:00 the next day.
    shift = phone - sign * (TwoCharValue(zone, 1) * 60 + TwoCharValue(zone, 3));
  }
  return AddSecondsToDate(date, shift * 60);
}

int TimeZoneSuffix(std::string& out) {
  const int32_t bias = plat::GetTimeZoneBias();
  // The bias is UTC minus local time, hence negative east of UTC: -345 gives "+0545".
  const int32_t a = bias < 0 ? -bias : bias;
  char buf[8];
  // "-0000" would say the zone is unknown: UTC is "+0000".
  buf[0] = bias <= 0 ? '+' : '-';
  buf[1] = static_cast<char>('0' + a / 60 / 10 % 10);
  buf[2] = static_cast<char>('0' + a / 60 % 10);
  buf[3] = static_cast<char>('0' + a % 60 / 10);
  buf[4] = static_cast<char>('0' + a % 60 % 10);
  // buf has no terminating zero, so the length must be given.
  out.assign(buf, 5);
  return 1;
}

const char* WeekdayName(int d) {
  static const char* const kNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  return d >= 0 && d <= 6 ? kNames[d] : "";
}

const char* MonthName(int m) {
  static const char* const kNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return m >= 1 && m <= 12 ? kNames[m - 1] : "";
}
