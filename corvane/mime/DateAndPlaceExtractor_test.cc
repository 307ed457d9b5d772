/*
 * Checks the extractor and ReorderQuotedText against short Japanese and English samples. The
 * fixture fixes clock and time zone, because dates without a year are completed from today's date.
 * The last test runs without the fixture and checks a relation that holds on any date.
 */
#include "corvane/mime/DateAndPlaceExtractor.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/time/TimeTestHooks.h"

namespace {

// One sample with its expected results; start and end are compared as text in the layout that
// Format writes.
struct Expected {
  const char16_t* text;
  const char* start;  // "YYYY-MM-DD hh:mm", "-" = none
  const char* end;
  const char16_t* place;  // nullptr = none
};

std::string Format(const plat::SYSTEMTIME& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
  return buf;
}

class DateAndPlaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "Asia/Tokyo", 1);
    // Today is 2026-12-14, 10:00 in Tokyo.
    plat::SYSTEMTIME utc{2026, 12, 0, 14, 1, 0, 0, 0};
    plat::FILETIME ft;
    plat::SystemTimeToFileTime(&utc, &ft);
    plat::test::SetFixedSystemTime(ft);
  }
  // Undoes both settings so that tests outside the fixture do not inherit them.
  void TearDown() override {
    plat::test::SetFixedSystemTime(std::nullopt);
    unsetenv("TZ");
  }
};

TEST_F(DateAndPlaceTest, EventsFoundInText) {
  // In the first sample the 8 has no prefix and becomes 20:00 through the p.m. of the start. 25時
  // on the 24th becomes 1:00 on the 25th.
  const Expected cases[] = {
      {u"2026年12月25日(金)午後6時～8時 会場：東京ドーム", "2026-12-25 18:00", "2026-12-25 20:00", u"東京ドーム"},
      {u"12/25 10:00～12:00", "2026-12-25 10:00", "2026-12-25 12:00", nullptr},
      {u"12月24日 25時", "2026-12-25 01:00", "-", nullptr},
      {u"12月十五日", "2026-12-15 00:00", "-", nullptr},
      {u"1月二十日", "2027-01-20 00:00", "-", nullptr},        // a month back counts as next year
      {u"12月三十一日（木曜日）", "2026-12-31 00:00", "-", nullptr},
      {u"平成20年3月5日 PM3:30", "2008-03-05 15:30", "-", nullptr},
      {u"'08年3月5日", "2008-03-05 00:00", "-", nullptr},
      {u"日時 12月25日 10:00\n終了 12月20日 9:00", "2026-12-25 10:00", "-", nullptr},  // end before start dropped
      {u"12月25日\n18:30から", "2026-12-25 18:30", "-", nullptr},  // a time completes a date-only start
      {u"12月25日 10:00\n12月26日 17:00", "2026-12-25 10:00", "2026-12-26 17:00", nullptr},
      {u"12月25日 10:00\ntaro@example.jp", "-", "-", nullptr},  // beside an address: never a start
      {u"12月25日 10:00 に送信しました", "-", "-", nullptr},
      {u"場所は未定です", "-", "-", nullptr},                  // a particle after the marker
      {u"於　大会議室;二階", "-", "-", u"大会議室"},
      {u"12:30:45 ログ", "-", "-", nullptr},                   // a time with seconds is skipped
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(std::string(reinterpret_cast<const char*>(c.start)) + " <- case");
    DateAndPlaceExtractor x;
    x.Extract(c.text);
    // The conditional yields a std::string, so the characters are compared and not the pointers.
    EXPECT_EQ(x.startFound() ? Format(x.start()) : "-", c.start);
    EXPECT_EQ(x.endFound() ? Format(x.end()) : "-", c.end);
    EXPECT_EQ(x.placeFound(), c.place != nullptr);
    if (c.place) {
      EXPECT_EQ(x.place(), c.place);
    }
  }
}

TEST_F(DateAndPlaceTest, StartTimeFlagsAndMemo) {
  DateAndPlaceExtractor x;
  x.Extract(u"よろしくお願いします\r\n12月25日\r\nでは");
  ASSERT_TRUE(x.startFound());
  EXPECT_FALSE(x.startHasTime());
  // The date line is missing from the memo, and the last line gains a CR LF that the text did not
  // have.
  EXPECT_EQ(x.memo(), u"よろしくお願いします\r\nでは\r\n");
  // The same object is used again to show that Extract clears the memo and flags of the run
  // before.
  x.Extract(u"12/25 9:00");
  EXPECT_TRUE(x.startHasTime());
  EXPECT_EQ(x.memo(), u"");
  EXPECT_EQ(x.start().wDayOfWeek, 5);  // a Friday
}

TEST(ReorderQuotedText, QuotedGroupsMoveBehindTheReply) {
  std::u16string out;
  // The opening group goes last and the text after the quote comes first, without its leading
  // blanks.
  ReorderQuotedText(u"reply\n> quoted 1\n> quoted 2\n  signature\n", out);
  EXPECT_EQ(out, u"signature\n> quoted 1\n> quoted 2\nreply\n");
  ReorderQuotedText(u"only text\nmore", out);
  EXPECT_EQ(out, u"only text\nmore");
  ReorderQuotedText(u"", out);
  EXPECT_EQ(out, u"");
}

}  // namespace

namespace {
// Every cut of a busy text must read without running off the line.
TEST(DateAndPlaceExtractor, EveryPrefixReadsSafely) {
  // Mixes era and apostrophe years, 半, an hour past 24, a minute past 59 and a place marker at the
  // very end, so the cuts fall inside many forms.
  const std::u16string text =
      u"平成20年3月5日(水曜日)午前11時半～ 午後1:05 会場：本館\r\n'99/12/31 29時 から 1/2 25:61\n於";
  for (size_t n = 0; n <= text.size(); ++n) {
    DateAndPlaceExtractor x;
    x.Extract(text.substr(0, n));
    // An end is looked for only once a start is stored, so it cannot be reported alone.
    if (x.endFound()) {
      EXPECT_TRUE(x.startFound());
    }
  }
}
}  // namespace
