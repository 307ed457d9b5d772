/*
 * Turns a decimal text or the fields of a SYSTEMTIME into fixed-form UTF-16 text. Each formatter
 * checks its input, builds the whole result as ASCII in local storage and passes it to one shared
 * helper, which checks the buffer and copies. The caller's buffer is therefore not written before
 * the full text is known to fit.
 */
#include "platform/locale/Locale.h"

#include <cstdio>
#include <string>

#include "platform/errors/LastError.h"

namespace plat {
namespace {

int Put(const std::u16string& text, char16_t* out, int capacity) {
  if (!out || capacity < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The comparison is unsigned, so a negative capacity has to be refused above: -1 would turn into
  // a huge size.
  if (static_cast<size_t>(capacity) < text.size() + 1) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  text.copy(out, text.size());
  out[text.size()] = u'\0';
  return static_cast<int>(text.size() + 1);
}

std::u16string Ascii(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

}  // namespace

int GetNumberFormatW(const char16_t* value, char16_t* out, int capacity) {
  if (!value) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char16_t* p = value;
  bool negative = *p == u'-';
  if (negative) ++p;
  std::string whole, fraction;
  while (*p >= u'0' && *p <= u'9') whole += static_cast<char>(*p++);
  if (*p == u'.') {
    ++p;
    while (*p >= u'0' && *p <= u'9') fraction += static_cast<char>(*p++);
  }
  if (*p || (whole.empty() && fraction.empty())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Round on the digits themselves: no binary fraction creeps in.
  fraction.resize(3, '0');
  // The whole part and two decimals form one run of digits, so a carry crosses the point by
  // itself. For 999.999023 the run 99999 is followed by a 9, becomes 100000 and ends as 1,000.00.
  std::string digits = (whole.empty() ? "0" : whole) + fraction.substr(0, 2);
  if (fraction[2] >= '5') {
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[i - 1];
    }
  }
  std::string intPart = digits.substr(0, digits.size() - 2);
  // Leading zeros go, so "007" gives "7"; a part of zeros only keeps one.
  size_t lead = intPart.find_first_not_of('0');
  intPart = lead == std::string::npos ? "0" : intPart.substr(lead);
  std::string grouped;
  for (size_t i = 0; i < intPart.size(); ++i) {
    // A comma goes where the digits still to come are a multiple of three: in 1234567 before the 2
    // and the 5.
    if (i && (intPart.size() - i) % 3 == 0) grouped += ',';
    grouped += intPart[i];
  }
  std::string text = grouped + "." + digits.substr(digits.size() - 2);
  // The sign is decided after rounding, so -0.001 gives 0.00 without a minus.
  if (negative && text != "0.00") text = "-" + text;
  return Put(Ascii(text.c_str()), out, capacity);
}

int GetDateFormatW(const SYSTEMTIME* time, char16_t* out, int capacity) {
  if (!time) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%04u/%02u/%02u", time->wYear, time->wMonth, time->wDay);
  return Put(Ascii(text), out, capacity);
}

int GetTimeFormatW(const SYSTEMTIME* time, char16_t* out, int capacity) {
  if (!time) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%u:%02u:%02u", time->wHour, time->wMinute, time->wSecond);
  return Put(Ascii(text), out, capacity);
}

}  // namespace plat
