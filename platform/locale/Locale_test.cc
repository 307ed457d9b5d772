/*
 * Checks the three formatters against exact texts and return values: rounding with its carries,
 * grouping, refused input, and a buffer that is one unit short.
 */
#include "platform/locale/Locale.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/errors/LastError.h"

namespace plat {
namespace {

// Makes a refused value comparable as text, so good and bad input can share one table.
std::u16string Number(const char16_t* value) {
  char16_t out[64];
  return GetNumberFormatW(value, out, 64) ? std::u16string(out) : u"<fail>";
}

TEST(LocaleTest, NumbersRoundToTwoDecimalsInGroupsOfThree) {
  struct Case {
    const char16_t* value;
    const char16_t* text;
  } cases[] = {
      {u"0", u"0.00"},          {u"999.999023", u"1,000.00"}, {u"0.976562", u"0.98"},
      {u"1234567.004", u"1,234,567.00"}, {u"12.345", u"12.35"}, {u"-1234.5", u"-1,234.50"},
      {u"-0.001", u"0.00"},     {u".5", u"0.50"},             {u"999999.995", u"1,000,000.00"},
      {u"", u"<fail>"},          {u"1e5", u"<fail>"},          {u"-", u"<fail>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Number(c.value), c.text);
}

TEST(LocaleTest, ShortBuffersAreRefusedAndLeftAlone) {
  char16_t out[4] = {u'x', u'x', u'x', u'x'};
  // "1.00" needs five units with its terminator, so four are just too few.
  EXPECT_EQ(GetNumberFormatW(u"1", out, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(out[0], u'x');
  char16_t wide[8];
  EXPECT_EQ(GetNumberFormatW(u"1", wide, 8), 5);
}

TEST(LocaleTest, DateAndTimeInTheJapaneseShortForms) {
  // The fields are year, month, weekday, day, hour, minute, second and milliseconds. The third and
  // the last do not appear in the output.
  SYSTEMTIME t{2026, 3, 0, 5, 7, 4, 9, 0};
  char16_t out[32];
  // Ten characters and the terminator.
  ASSERT_EQ(GetDateFormatW(&t, out, 32), 11);
  EXPECT_EQ(std::u16string(out), u"2026/03/05");
  ASSERT_EQ(GetTimeFormatW(&t, out, 32), 8);
  EXPECT_EQ(std::u16string(out), u"7:04:09");
}

}  // namespace
}  // namespace plat
