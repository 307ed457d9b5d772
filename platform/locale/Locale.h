// The user locale's number, date and time formats. The phone's locale is
// Japanese and fixed: numbers with two decimals and "," between groups of
// three digits, dates "yyyy/MM/dd", times "H:mm:ss". Thread-safe.
#pragma once
#include "platform/time/Time.h"

namespace plat {

// `value` is a decimal number ("-1234.5678"); it is rounded to two decimals
// (halves away from zero). Each call writes the text and its terminator and
// returns the units written, or 0 with ERROR_INVALID_PARAMETER (a null
// argument, no number) or ERROR_INSUFFICIENT_BUFFER (the buffer stays
// untouched).
int GetNumberFormatW(const char16_t* value, char16_t* out, int capacity);
int GetDateFormatW(const SYSTEMTIME* time, char16_t* out, int capacity);
int GetTimeFormatW(const SYSTEMTIME* time, char16_t* out, int capacity);

}  // namespace plat
