/*
 * Checks the date functions in two ways. The pure arithmetic, validation and names run under plain
 * tests with literal values, while whatever depends on the phone's zone runs under a fixture that
 * sets TZ and freezes the clock. Results are compared as one formatted string, so a wrong field
 * shows up next to the right ones. A zone test must call Use before the function under test, and
 * the fixture puts the environment back afterwards.
 */
#include "corvane/mime/DateText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/time/TimeTestHooks.h"

namespace {

// The weekday is not derived from the date: it stays 0 unless given, so a case that checks it must
// pass the right one.
plat::SYSTEMTIME Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int dow = 0) {
  plat::SYSTEMTIME t{};
  t.wYear = y, t.wMonth = mo, t.wDay = d, t.wHour = h, t.wMinute = mi, t.wSecond = s, t.wDayOfWeek = dow;
  return t;
}

std::string Text(const plat::SYSTEMTIME& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d w%d", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond, t.wMilliseconds, t.wDayOfWeek);
  return buf;
}

// Sets TZ and a fixed wall time for one test; restores both.
class ZoneTest : public ::testing::Test {
 protected:
  // tzset must follow setenv, or the C library may go on using the zone it read before.
  void Use(const char* tz, const plat::SYSTEMTIME& utcNow) {
    setenv("TZ", tz, 1);
    tzset();
    plat::FILETIME ft;
    ASSERT_TRUE(plat::SystemTimeToFileTime(&utcNow, &ft));
    plat::test::SetFixedSystemTime(ft);
  }
  void TearDown() override {
    plat::test::SetFixedSystemTime(std::nullopt);
    // An unset TZ is removed again, not set to an empty string, which would be a different
    // setting.
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  // Initialised when the fixture is built, before the test body can call Use, so it holds the
  // original value. It is a copy because setenv may invalidate the pointer getenv returned.
  std::optional<std::string> saved_ = getenv("TZ") ? std::optional<std::string>(getenv("TZ")) : std::nullopt;
};

TEST(DateText, JulianDays) {
  EXPECT_EQ(JulianDay(2008, 11, 12), 2454783);
  EXPECT_EQ(JulianDay(2000, 1, 1), 2451545);
  EXPECT_EQ(JulianDay(1970, 1, 1), 2440588);
  EXPECT_EQ(JulianDay(2000, 2, 29) + 1, JulianDay(2000, 3, 1));
  EXPECT_EQ(JulianDay(1900, 2, 28) + 1, JulianDay(1900, 3, 1));  // 1900 was no leap year
  EXPECT_EQ(JulianDay(99, 12, 31), JulianDay(1999, 12, 31));
  // Steps of 13 days fall on changing days of the month across two centuries. The ASSERT forms
  // stop at the first bad day instead of reporting thousands.
  for (int32_t n = JulianDay(1899, 12, 1); n < JulianDay(2101, 2, 1); n += 13) {
    int y, m, d;
    JulianDayToDate(n, &y, &m, &d);
    ASSERT_EQ(JulianDay(y, m, d), n);
    ASSERT_TRUE(m >= 1 && m <= 12 && d >= 1 && d <= 31);
  }
}

TEST(DateText, ValidityAndSeconds) {
  EXPECT_TRUE(IsValidDate(Date(1900, 1, 1)));
  EXPECT_TRUE(IsValidDate(Date(2100, 12, 31, 60, 60, 60)));
  EXPECT_FALSE(IsValidDate(Date(1899, 12, 31)));
  EXPECT_FALSE(IsValidDate(Date(2008, 13, 1)));
  EXPECT_FALSE(IsValidDate(Date(2008, 1, 0)));
  EXPECT_FALSE(IsValidDate(Date(2008, 1, 1, 61)));
  // The last case uses both the whole-day step and the borrow: one day back from 1 March 2008 is
  // 29 February, then 30 - 60 seconds goes below zero and borrows another, giving 28 February
  // 23:59:30 and weekday 6 - 2 = 4.
  struct Case {
    plat::SYSTEMTIME in;
    int32_t seconds;
    std::string out;
  } cases[] = {
      {Date(2008, 12, 31, 23, 59, 59, 3), 1, "2009-01-01 00:00:00.000 w4"},
      {Date(2009, 1, 1, 0, 0, 0, 4), -1, "2008-12-31 23:59:59.000 w3"},
      {Date(2008, 11, 12, 10, 0, 0, 3), -9 * 3600, "2008-11-12 01:00:00.000 w3"},
      {Date(2008, 11, 12, 25, 0, 0, 3), 0, "2008-11-13 01:00:00.000 w4"},     // an hour of 25 normalised
      {Date(2008, 2, 28, 12, 0, 0, 4), 86400 * 2 + 60, "2008-03-01 12:01:00.000 w6"},
      {Date(2008, 3, 1, 0, 0, 30, 6), -86400 - 60, "2008-02-28 23:59:30.000 w4"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(AddSecondsToDate(c.in, c.seconds)), c.out) << Text(c.in);
}

TEST_F(ZoneTest, ZoneConversionOnAPhoneInTokyo) {
  Use("Asia/Tokyo", Date(2008, 11, 12, 3, 0, 0));
  // The phone is 540 minutes ahead, so "+0530" shifts by 540 - 330 = 210 minutes, from 12:00 to
  // 15:30, and "N" by 540 + 60 = 600, to 22:00.
  struct Case {
    const char* zone;
    std::string out;
  } cases[] = {
      {"Z", "2008-11-12 21:00:00.000 w3"},
      {"+0900", "2008-11-12 12:00:00.000 w3"},
      {"-0500", "2008-11-13 02:00:00.000 w4"},
      {"+0530", "2008-11-12 15:30:00.000 w3"},
      {"GMT", "2008-11-12 21:00:00.000 w3"},
      {"N", "2008-11-12 22:00:00.000 w3"},
      {"", "2008-11-12 21:00:00.000 w3"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(ConvertZoneDate(Date(2008, 11, 12, 12, 0, 0, 3), c.zone)), c.out) << c.zone;
  std::string suffix;
  EXPECT_EQ(TimeZoneSuffix(suffix), 1);
  EXPECT_EQ(suffix, "+0900");
}

TEST_F(ZoneTest, ZoneSuffixes) {
  // The sign in "Etc/GMT+9" is reversed by convention: that zone is nine hours behind UTC.
  struct Case {
    const char* tz;
    const char* suffix;
  } cases[] = {
      {"Asia/Kolkata", "+0530"},
      {"Etc/GMT+9", "-0900"},
      {"UTC", "+0000"},
      {"America/New_York", "-0500"},  // the standard bias, also in summer
      {"Asia/Kathmandu", "+0545"},
  };
  for (const Case& c : cases) {
    Use(c.tz, Date(2008, 7, 1, 12, 0, 0));
    std::string suffix = "untouched";
    EXPECT_EQ(TimeZoneSuffix(suffix), 1);
    EXPECT_EQ(suffix, c.suffix) << c.tz;
  }
  Use("America/New_York", Date(2008, 7, 1, 12, 0, 0));  // daylight time: the phone is at -0400
  // The conversion follows the clocks, not the standard bias, so the shift is -240 minutes
  // although the suffix for this zone is "-0500".
  EXPECT_EQ(Text(ConvertZoneDate(Date(2008, 7, 1, 12, 0, 0, 2), "+0000")), "2008-07-01 08:00:00.000 w2");
}

// Weekdays count from 0 and months from 1, so 7 and 0 are the nearest values outside each range.
TEST(DateText, Names) {
  EXPECT_STREQ(WeekdayName(0), "Sun");
  EXPECT_STREQ(WeekdayName(6), "Sat");
  EXPECT_STREQ(WeekdayName(7), "");
  EXPECT_STREQ(MonthName(1), "Jan");
  EXPECT_STREQ(MonthName(12), "Dec");
  EXPECT_STREQ(MonthName(0), "");
}

}  // namespace
