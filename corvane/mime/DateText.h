// Date arithmetic behind the Date header: Julian day numbers, validation,
// adding seconds, conversion from a message's zone to the phone's local time,
// the local zone suffix ("+0900") and the English day and month names.
//
// Thread-safe: all functions are re-entrant (they read the platform clocks).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/time/Time.h"

// Julian Day Number of a Gregorian date (12 Nov 2008 -> 2454783); a year
// below 100 counts from 1900.
int32_t JulianDay(int year, int month, int day);
// The inverse.
void JulianDayToDate(int32_t dayNumber, int* year, int* month, int* day);
// Year 1900-2100, month 1-12, day 1-31, hour, minute and second 0-60.
bool IsValidDate(const plat::SYSTEMTIME& date);
// date moved by seconds (either sign), out-of-range times normalised; the
// day of week moves with the days.
plat::SYSTEMTIME AddSecondsToDate(const plat::SYSTEMTIME& date, int32_t seconds);
// date, written in zone ("+0900", "-0500", a military letter; a name such as
// "GMT" counts as UTC), as the phone's local time.
plat::SYSTEMTIME ConvertZoneDate(const plat::SYSTEMTIME& date, std::string_view zone);
// 1 and out = the local standard zone as sign and four digits; 0 when the
// platform gives no zone (out untouched).
int TimeZoneSuffix(std::string& out);
// "Sun".."Sat" for 0-6, "Jan".."Dec" for 1-12, "" otherwise.
const char* WeekdayName(int dayOfWeek);
const char* MonthName(int month);
