/*
 * Reads an event's start, end and place out of Japanese text and gathers the lines that gave no
 * date as a memo. Extract cuts the text into lines and moves a cursor, pos_, along the current
 * one; the readers try a form at the cursor and, on failure, put it back. ReadStartDateTime and
 * ReadEndDateTime leave raw values in year_ to minute_, which TakeStart and TakeEnd complete and
 * store in start_ and end_. A start has to be stored before an end is read, because the end
 * borrows its missing parts. ReorderQuotedText stands apart and shares no state with the
 * extractor.
 */
#include "corvane/mime/DateAndPlaceExtractor.h"

#include <optional>
#include <vector>

#include "corvane/mime/DateText.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\u3000' || c == u'\t'; }

// Accepts ASCII, full-width and kanji digits and gives -1 for the rest. 十 is not a digit here;
// ReadNumber handles it by position.
int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'\uFF10' && c <= u'\uFF19') return c - u'\uFF10';
  static constexpr char16_t kKanji[] = u"〇一二三四五六七八九";
  for (int i = 0; i < 10; ++i)
    if (c == kKanji[i]) return i;
  return -1;
}

bool IsTen(char16_t c) { return c == u'十'; }
bool IsHalf(char16_t c) { return c == u'半'; }
bool IsNumberChar(char16_t c) { return DigitValue(c) >= 0 || IsTen(c) || IsHalf(c); }
bool In(char16_t c, std::u16string_view set) { return set.find(c) != std::u16string_view::npos; }
bool IsYearSep(char16_t c) { return In(c, u"年/／.．・"); }
bool IsMonthSep(char16_t c) { return In(c, u"月/／.．・"); }
bool IsDateSep(char16_t c) { return In(c, u"年月日/／.．・"); }
bool IsDayMark(char16_t c) { return c == u'日'; }
bool IsTimeSep(char16_t c) { return In(c, u":：時"); }
bool IsMinuteMark(char16_t c) { return c == u'分'; }
bool IsOpenParen(char16_t c) { return c == u'(' || c == u'（'; }
bool IsCloseParen(char16_t c) { return c == u')' || c == u'）'; }
bool IsWeekday(char16_t c) { return In(c, u"月火水木金土日"); }
// Digits are left out of this set, so Extract steps back over them after finding the first of
// these characters.
bool IsDateChar(char16_t c) { return In(c, u"年月日:：前後APapＡＰａｐ/／・.．～から火水木金土"); }
bool IsParticle(char16_t c) { return In(c, u"をはがでの"); }

bool Before(const plat::SYSTEMTIME& a, const plat::SYSTEMTIME& b) {
  // The factors 13 and 32 exceed the largest month and day, so the keys sort like the dates.
  // Seconds are left out, and two equal times are not before one another.
  auto key = [](const plat::SYSTEMTIME& t) {
    return ((((static_cast<int64_t>(t.wYear) * 13 + t.wMonth) * 32 + t.wDay) * 24 + t.wHour) * 60) + t.wMinute;
  };
  return key(a) < key(b);
}

plat::SYSTEMTIME MakeDate(int year, int month, int day, int hour, int minute) {
  plat::SYSTEMTIME t{};
  t.wYear = static_cast<uint16_t>(year);
  t.wMonth = static_cast<uint16_t>(month);
  t.wDay = static_cast<uint16_t>(day);
  t.wHour = static_cast<uint16_t>(hour);
  t.wMinute = static_cast<uint16_t>(minute);
  // An impossible date such as 31 February keeps its fields with weekday 0. For a valid one,
  // adding 1 makes Sunday 0, as SYSTEMTIME counts.
  if (IsValidDate(t)) t.wDayOfWeek = static_cast<uint16_t>((JulianDay(year, month, day) + 1) % 7);
  return t;
}

// A year for a month given without one: this year, or the next when the month
// lies more than one month back (January and February count as months 13 and
// 14 of the year before).
int YearForMonth(int month, const plat::SYSTEMTIME& today) {
  int base = today.wYear, current = today.wMonth;
  if (current <= 2) {
    base -= 1;
    current += 12;
  }
  // In December 2026 month 1 is below 11 and gives 2027, while month 11 stays in 2026. In January
  // 2027 base and current are 2026 and 13, so month 12 stays in 2026 and month 1 gives 2027.
  return month < current - 1 ? base + 1 : base;
}

bool HasAtAndDot(const std::u16string& s) {
  return s.find(u'@') != std::u16string::npos && s.find(u'.') != std::u16string::npos;
}

// "hh:mm:ss" with the first ':' at position 2 or later.
bool IsTimeWithSeconds(const std::u16string& line) {
  size_t p = line.find(u':');
  // These bounds keep the reads from p - 2 to p + 3 inside the line. The characters after the
  // second ':' are not checked.
  if (p == std::u16string::npos || p < 2 || p + 3 >= line.size() || line[p + 3] != u':') return false;
  auto two = [](char16_t a, char16_t b) {
    int x = DigitValue(a), y = DigitValue(b);
    return x < 0 || y < 0 ? -1 : x * 10 + y;
  };
  int h = two(line[p - 2], line[p - 1]), m = two(line[p + 1], line[p + 2]);
  return h >= 0 && h <= 23 && m >= 0 && m <= 59;
}

}  // namespace

DateAndPlaceExtractor::DateAndPlaceExtractor() = default;
DateAndPlaceExtractor::~DateAndPlaceExtractor() = default;

// At the end of the line current_ keeps its old content, so the result has to be tested before
// current_[0] is used.
bool DateAndPlaceExtractor::NextChar() {
  if (pos_ >= working_.size()) return false;
  current_.assign(1, working_[pos_++]);
  return true;
}

void DateAndPlaceExtractor::PutBack() {
  if (pos_ > 0) --pos_;
}

void DateAndPlaceExtractor::SkipBlanks() {
  while (pos_ < working_.size() && IsBlank(working_[pos_])) ++pos_;
}

// Blanks before a match are consumed with it. Without a match they stay, so the next reader starts
// from the same place.
bool DateAndPlaceExtractor::TakeIf(bool (*test)(char16_t)) {
  size_t save = pos_;
  SkipBlanks();
  if (pos_ < working_.size() && test(working_[pos_])) {
    ++pos_;
    return true;
  }
  pos_ = save;
  return false;
}

bool DateAndPlaceExtractor::AtEnd() {
  size_t save = pos_;
  SkipBlanks();
  bool end = pos_ >= working_.size();
  pos_ = save;
  return end;
}

// Reads digits and 十 as one number after skipping blanks and full stops, such as the one left
// after "P.M". In 二十五 the 5 is appended to the 2, giving 25; 十五 starts from an implied 1; 二十 ends
// on 十, so the return multiplies the 2 by ten. 半 sets 30, for half past. With no number the result
// is -1 and pos_ is restored.
int DateAndPlaceExtractor::ReadNumber() {
  size_t save = pos_;
  while (pos_ < working_.size() && (IsBlank(working_[pos_]) || working_[pos_] == u'.' || working_[pos_] == u'．'))
    ++pos_;
  int value = 0;
  bool any = false, pending_ten = false;
  for (; pos_ < working_.size(); ++pos_) {
    char16_t c = working_[pos_];
    if (int d = DigitValue(c); d >= 0) {
      if (value < 100000000) value = value * 10 + d;  // long runs saturate, they fail every range anyway
      pending_ten = false;
    } else if (IsTen(c)) {
      if (!any) value = 1;
      pending_ten = true;
    } else if (IsHalf(c)) {
      value = 30;
    } else {
      break;
    }
    any = true;
  }
  if (!any) {
    pos_ = save;
    return -1;
  }
  return pending_ten ? value * 10 : value;
}

// The result need not be a year: the callers sort it by range, so 12 from "12月" can become a month
// and 10 from "10:00" an hour. -1 means that no form fitted and pos_ was restored.
int DateAndPlaceExtractor::ReadYear() {
  size_t save = pos_;
  SkipBlanks();
  if (!NextChar()) {
    pos_ = save;
    return -1;
  }
  char16_t c = current_[0];
  if (c == u'\'' || c == u'\u2019') {
    int n = ReadNumber();
    if (n < 0) {
      pos_ = save;
      return -1;
    }
    if (n > 99) return 0;
    // '08 gives 2008 and '99 gives 1999.
    return n >= 70 ? 1900 + n : 2000 + n;
  }
  if (c == u'平' || c == u'昭') {
    char16_t second = c == u'平' ? u'成' : u'和';
    if (NextChar() && current_[0] == second) {
      int n = ReadNumber();
      // 平成1 is 1989 and 昭和1 is 1926, so 平成20 gives 2008.
      if (c == u'平' && n >= 1) return 1988 + n;
      if (c == u'昭' && n >= 1 && n <= 64) return 1925 + n;
    }
    pos_ = save;
    return -1;
  }
  PutBack();
  int n = ReadNumber();
  if (n < 0) {
    pos_ = save;
    return -1;
  }
  // A number below 100 is widened to a year when a year separator follows: 08/3/5 starts with
  // 2008, while 12月 leaves the 12 as it is.
  if (n < 100) {
    size_t after = pos_;
    if (TakeIf(IsYearSep)) {
      pos_ = after;  // the caller reads the separator
      return n < 70 ? 2000 + n : 1900 + n;
    }
  }
  return n;
}

// Steps over (金), (木曜) or (木曜日) without comparing the weekday with the date. This has to happen
// before the hour is read, because ReadHour stops at the parenthesis.
bool DateAndPlaceExtractor::ReadWeekday() {
  size_t save = pos_;
  if (TakeIf(IsOpenParen) && TakeIf(IsWeekday)) {
    if (pos_ < working_.size() && working_[pos_] == u'曜') {
      ++pos_;
      if (pos_ < working_.size() && working_[pos_] == u'日') ++pos_;
    }
    if (TakeIf(IsCloseParen)) return true;
  }
  pos_ = save;
  return false;
}

// Takes hours 0 to 11 after a.m. or p.m. and records the half of the day in ampm_. That value
// stays until the next Extract or the next prefix, so a later hour without a prefix can inherit
// it.
int DateAndPlaceExtractor::ReadPrefixedHour() {
  size_t save = pos_;
  SkipBlanks();
  if (NextChar()) {
    char16_t c = current_[0];
    bool pm = In(c, u"PpＰｐ"), am = In(c, u"AaＡａ");
    if (pm || am) {
      if (pos_ < working_.size() && (working_[pos_] == u'.' || working_[pos_] == u'．')) ++pos_;
      if (NextChar() && In(current_[0], u"MmＭｍ")) {
        int n = ReadNumber();
        if (n >= 0 && n <= 11) {
          ampm_ = pm ? 2 : 1;
          return pm ? n + 12 : n;
        }
      }
    } else if (c == u'午' && NextChar() && (current_[0] == u'後' || current_[0] == u'前')) {
      bool after = current_[0] == u'後';
      int n = ReadNumber();
      if (n >= 0 && n <= 11) {
        ampm_ = after ? 2 : 1;
        return after ? n + 12 : n;
      }
    }
  }
  pos_ = save;
  return -1;
}

int DateAndPlaceExtractor::ReadHour() {
  size_t save = pos_;
  int h = ReadPrefixedHour();
  if (h >= 0) return h;
  SkipBlanks();
  if (pos_ < working_.size() && In(working_[pos_], u"PpＰｐAaＡａ午")) {
    pos_ = save;  // a prefix that did not read as one
    return -1;
  }
  int n = ReadNumber();
  if (n >= 0) {
    // After a p.m. prefix a bare 8 means 20, 13 to 23 are taken as written, and other numbers are
    // refused. Otherwise hours up to 29 pass, and the callers turn 24 to 29 into the early hours
    // of the next day.
    if (ampm_ == 2) {
      if (n <= 11) return n + 12;
      if (n >= 13 && n <= 23) return n;
    } else if (n < 30) {
      return n;
    }
  }
  pos_ = save;
  return -1;
}

// Does not fail: a missing number or one above 59 counts as 0, so 6時 is 6:00, 6時半 is 6:30 and
// 25:61 is read as 25:00.
int DateAndPlaceExtractor::ReadMinutes() {
  int n = ReadNumber();
  if (n < 0 || n > 59) n = 0;
  TakeIf(IsMinuteMark);
  return n;
}

bool DateAndPlaceExtractor::IsRangeMarker() {
  size_t save = pos_;
  SkipBlanks();
  if (NextChar()) {
    char16_t c = current_[0];
    if (In(c, u"～-－―ーｰ")) return true;
    if (c == u'か' && NextChar() && current_[0] == u'ら') return true;
  }
  pos_ = save;
  return false;
}

// Needs the day in year_, month_ and day_ and an hour already counted past 24, since it takes 24
// off hour_ while moving the date one day on.
void DateAndPlaceExtractor::ShiftToNextDay() {
  plat::SYSTEMTIME t{};
  t.wYear = static_cast<uint16_t>(year_);
  t.wMonth = static_cast<uint16_t>(month_);
  t.wDay = static_cast<uint16_t>(day_);
  t = AddSecondsToDate(t, 86400);
  year_ = t.wYear;
  month_ = t.wMonth;
  day_ = t.wDay;
  hour_ -= 24;
  day_shifted_ = true;
}

void DateAndPlaceExtractor::ShiftHourIfNeeded() {
  if (hour_ < 24 || hour_ > 29) return;
  // The date moves once per start. In "12月24日 25時～27時" the start becomes the 25th at 1:00; the end
  // then begins from that moved date, so 27 needs its 24 hours taken off and no second day added.
  if (day_shifted_) hour_ -= 24;
  else ShiftToNextDay();
}

bool DateAndPlaceExtractor::ReadStartDateTime() {
  const size_t save = pos_;
  // Only the cursor is put back. The date fields may already hold parts of the failed attempt, so
  // they count only after a true result.
  auto fail = [&] {
    pos_ = save;
    return false;
  };
  time_found_ = date_found_ = false;
  day_shifted_ = false;
  plat::SYSTEMTIME today;
  plat::GetLocalTime(&today);
  auto set_today = [&] {
    year_ = today.wYear;
    month_ = today.wMonth;
    day_ = today.wDay;
  };

  // A time with a prefix is tried first because ReadYear cannot read past the prefix. It leaves
  // date_found_ false, and TakeStart then keeps the date of an earlier start.
  if (int h = ReadPrefixedHour(); h >= 0) {
    if (!TakeIf(IsTimeSep)) return fail();
    hour_ = h;
    if (hour_ >= 30) return true;
    ShiftHourIfNeeded();
    minute_ = ReadMinutes();
    time_found_ = true;
    return true;
  }

  // The number of date separators left on the line tells whether a year can be there. "12/25" has
  // one, so this year is supplied and the 12 is read as a month below; ReadYear would make it 2012
  // because a slash follows. "12月25日" has two, and ReadYear returns 12, which the range test takes
  // as the month.
  int separators = separators_after_[pos_];
  int value;
  if (separators == 1) {
    value = today.wYear;
  } else {
    value = ReadYear();
    if (separators == 0) month_ = today.wMonth;
  }

  int month;
  bool to_weekday = false;
  if (value >= 1950 && value <= 2084) {
    year_ = value;
    // A supplied year has no separator behind it, so with one separator on the line a missing year
    // mark is accepted.
    if (!TakeIf(IsYearSep) && separators == 2) return fail();
    month = ReadNumber();
  } else if (value >= 1 && value <= 12) {
    month = value;
    // A year of 0 marks it as not given, and TakeStart then chooses one with YearForMonth.
    year_ = 0;
  } else if (value >= 13 && value <= 31 && TakeIf(IsDayMark)) {
    day_ = value;
    month_ = today.wMonth;
    year_ = today.wYear;
    date_found_ = true;
    to_weekday = true;
    month = 0;
  } else if (value >= 0 && value <= 23 && TakeIf(IsTimeSep)) {
    set_today();
    hour_ = value;
    minute_ = ReadMinutes();
    time_found_ = true;
    return true;
  } else {
    return fail();
  }

  if (!to_weekday) {
    if (!TakeIf(IsMonthSep)) {
      if (TakeIf(IsDayMark) || AtEnd()) {
        day_ = month;  // a day of this month; the date is not taken as given
        // For "10:00" the 10 was first taken as a month; the colon after it shows that it was the
        // hour.
        month_ = today.wMonth;
      } else if (TakeIf(IsTimeSep)) {
        if (month >= 30 || month < 0) return fail();
        set_today();
        hour_ = month;
        minute_ = ReadMinutes();
        time_found_ = true;
        return true;
      } else {
        return fail();
      }
    } else {
      if (month < 1 || month > 12) return fail();
      month_ = month;
      int day = ReadNumber();
      if (day < 1 || day > 31) return fail();
      day_ = day;
      TakeIf(IsDayMark);
      date_found_ = true;
    }
  }

  ReadWeekday();
  int h = ReadHour();
  // A date without a time is a valid start at 0:00. time_found_ stays false, which lets a later
  // time complete it.
  if (h < 0) {
    hour_ = minute_ = 0;
    time_found_ = false;
    return true;
  }
  if (!TakeIf(IsTimeSep) || h >= 30) return fail();
  hour_ = h;
  minute_ = ReadMinutes();
  time_found_ = true;
  ShiftHourIfNeeded();
  return true;
}

bool DateAndPlaceExtractor::ReadEndDateTime() {
  const size_t save = pos_;
  auto fail = [&] {
    pos_ = save;
    return false;
  };
  // day_shifted_ is left as the start set it, because ShiftHourIfNeeded needs to know whether the
  // start's date has already moved.
  time_found_ = date_found_ = false;

  int value = ReadYear();
  if (value >= 1950 && value <= 2084) {
    year_ = value;
    if (!TakeIf(IsYearSep)) return fail();
    int month = ReadNumber();
    if (month < 1 || month > 12 || !TakeIf(IsMonthSep)) return fail();
    int day = ReadNumber();
    if (day < 1 || day > 31) return fail();
    TakeIf(IsDayMark);
    ReadWeekday();
    month_ = month;
    day_ = day;
    date_found_ = true;
    int h = ReadHour();
    if (h >= 30) {
      hour_ = h;
      return true;
    }
    if (h < 0 || !TakeIf(IsTimeSep)) return fail();
    hour_ = h;
    ShiftHourIfNeeded();
    minute_ = ReadMinutes();
    time_found_ = true;
    return true;
  }
  if (value > 59) return fail();
  year_ = start_.wYear;
  month_ = value;

  bool at_step4 = false;
  // An end such as 午後8時 gives -1 from ReadYear and is read here. month_ is then -1 as well, until
  // TakeEnd puts the start's month in.
  if (int h = ReadHour(); h >= 0) {
    if (!TakeIf(IsTimeSep)) return fail();
    hour_ = h;
    if (h >= 30) return true;
    ShiftHourIfNeeded();
    minute_ = ReadMinutes();
    time_found_ = true;
    return true;
  } else if (TakeIf(IsMonthSep)) {
    if (value < 1 || value > 12) return fail();
    int day = ReadNumber();
    if (day < 1 || day > 31) return fail();
    day_ = day;
    TakeIf(IsDayMark);
    ReadWeekday();
    date_found_ = true;
  } else if (TakeIf(IsTimeSep)) {
    month_ = start_.wMonth;
    // ReadYear has already consumed the bare hour, so the p.m. rule of ReadHour is applied again
    // here: in 午後6時～8時 the end is 8 + 12 = 20.
    hour_ = value + (ampm_ == 2 && value < 12 ? 12 : 0);
    at_step4 = true;
  } else if (TakeIf(IsDayMark)) {
    if (value < 0 || value > 31) return fail();
    month_ = start_.wMonth;
    day_ = value;
    ReadWeekday();
    date_found_ = true;
  } else {
    return fail();
  }

  if (!at_step4) {
    int h = ReadHour();
    if (h < 0) {
      hour_ = minute_ = 0;
      time_found_ = false;
      return true;
    }
    if (!TakeIf(IsTimeSep)) return fail();
    hour_ = h;
    if (h >= 30) return true;
  }
  ShiftHourIfNeeded();
  minute_ = ReadMinutes();
  time_found_ = true;
  // An end time not later than the start's falls on the next day: 22:00～2:00 ends at 2:00 one day
  // on. The 24 is added first because ShiftToNextDay takes it off again.
  if (!day_shifted_ && (hour_ < start_.wHour || (hour_ == start_.wHour && minute_ <= start_.wMinute))) {
    hour_ += 24;
    ShiftToNextDay();
  }
  return true;
}

void DateAndPlaceExtractor::TakeStart() {
  start_has_time_ = time_found_;
  // A time alone leaves the stored date in place and replaces just hour and minute, so "12月25日"
  // followed by "18:30から" becomes the 25th at 18:30.
  if (!start_found_ || date_found_) {
    plat::SYSTEMTIME today;
    plat::GetLocalTime(&today);
    if (month_ < 1 || month_ > 12) month_ = today.wMonth;
    if (day_ < 1 || day_ > 31) day_ = today.wDay;
    if (year_ < 1950 || year_ > 2084) year_ = YearForMonth(month_, today);
    start_ = MakeDate(year_, month_, day_, hour_, minute_);
  } else {
    start_ = MakeDate(start_.wYear, start_.wMonth, start_.wDay, hour_, minute_);
  }
  start_found_ = true;
}

bool DateAndPlaceExtractor::TakeEnd() {
  bool has_time = time_found_;
  bool month_missing = month_ < 1 || month_ > 12;
  if (month_missing) month_ = start_.wMonth;
  if (day_ < 1 || day_ > 31) day_ = start_.wDay;
  if (year_ < 1950 || year_ > 2084) {
    year_ = start_.wYear;
    if (month_missing && day_ < start_.wDay) {
      if (++month_ > 12) {
        month_ = 1;
        ++year_;
      }
    } else if (!month_missing && (month_ < start_.wMonth || (month_ == start_.wMonth && day_ < start_.wDay))) {
      ++year_;
    }
  }
  // A time on the start's own date belongs to the start.
  if (year_ == start_.wYear && month_ == start_.wMonth && day_ == start_.wDay && !start_has_time_ && has_time)
    return false;
  end_has_time_ = has_time;
  end_ = MakeDate(year_, month_, day_, hour_, minute_);
  end_found_ = true;
  return true;
}

void DateAndPlaceExtractor::BeginLine(const std::u16string& line) {
  working_ = line;
  pos_ = 0;
  // The extra entry gives a cursor at the end of the line a valid index. "12月25日" fills as 2, 2,
  // 2, 1, 1, 1, 0.
  separators_after_.assign(line.size() + 1, 0);
  for (size_t i = line.size(); i-- > 0;) separators_after_[i] = separators_after_[i + 1] + (IsDateSep(line[i]) ? 1 : 0);
}

void DateAndPlaceExtractor::FindPlace(const std::u16string& line) {
  size_t at = line.find(u"会場");
  size_t len = 2;
  if (at == std::u16string::npos) at = line.find(u"場所");
  if (at == std::u16string::npos) {
    at = line.find(u'於');
    len = 1;
  }
  if (at == std::u16string::npos || at + len >= line.size() || IsParticle(line[at + len])) return;
  std::u16string_view rest(line);
  rest.remove_prefix(at + len);
  auto is_cut = [](char16_t c) { return In(c, u"\r\n:：;；"); };
  size_t b = 0;
  while (b < rest.size() && is_cut(rest[b])) ++b;
  size_t e = b;
  while (e < rest.size() && !is_cut(rest[e])) ++e;
  while (b < e && IsBlank(rest[b])) ++b;
  if (b == e) return;
  place_.assign(rest.substr(b, e - b));
  place_found_ = true;
}

void DateAndPlaceExtractor::Extract(const std::u16string& text) {
  year_ = month_ = day_ = hour_ = minute_ = 0;
  memo_.clear();
  start_found_ = end_found_ = place_found_ = false;
  start_has_time_ = end_has_time_ = false;
  day_shifted_ = false;
  working_.clear();
  pos_ = 0;
  ampm_ = 0;
  place_.clear();

  std::vector<std::u16string> lines;
  if (text.empty()) return;
  // Text that ends in a line feed yields one more, empty line, which adds a CR LF of its own to
  // the memo.
  for (size_t b = 0;;) {
    size_t e = text.find(u'\n', b);
    std::u16string line = text.substr(b, e == std::u16string::npos ? std::u16string::npos : e - b);
    if (!line.empty() && line.back() == u'\r' && e != std::u16string::npos) line.pop_back();
    lines.push_back(std::move(line));
    if (e == std::u16string::npos) break;
    b = e + 1;
  }

  std::u16string previous;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::u16string& line = lines[i];
    // The conditional makes a temporary string, and binding it to the reference keeps it alive for
    // this pass.
    const std::u16string& next = i + 1 < lines.size() ? lines[i + 1] : std::u16string();
    BeginLine(line);
    if (!place_found_) FindPlace(line);
    // Such a line is neither searched for dates nor added to the memo, though FindPlace has
    // already seen it.
    if (IsTimeWithSeconds(line)) {
      previous = working_.substr(pos_);
      continue;
    }
    // In "終了 12月20日" the scan stops at 月, and the step back over the digits puts the cursor on the
    // 1.
    size_t first = 0;
    while (first < line.size() && !IsDateChar(line[first])) ++first;
    const bool has_date = first < line.size();
    if (has_date) {
      while (first > 0 && IsNumberChar(line[first - 1])) --first;
      // The year readers know era names and the apostrophe form: start there.
      if (first >= 2 && (line.compare(first - 2, 2, u"平成") == 0 || line.compare(first - 2, 2, u"昭和") == 0))
        first -= 2;
      else if (first >= 1 && (line[first - 1] == u'\'' || line[first - 1] == u'\u2019'))
        first -= 1;
      pos_ = first;
    }

    bool searched = false, found = false;
    // A start with a date alone stays open: following lines are searched for its time until it has
    // one or an end is found.
    if (has_date && (!start_found_ || (!start_has_time_ && !end_found_))) {
      bool excluded = HasAtAndDot(previous) || HasAtAndDot(next) ||
                      line.find(u"送信") != std::u16string::npos || line.find(u"転送") != std::u16string::npos;
      if (!excluded) {
        searched = true;
        while (pos_ < working_.size()) {
          size_t at = pos_;
          if (!ReadStartDateTime()) {
            // Moving one character on after a failure ends the loop at the line's end and gets
            // past words such as 日時 before a date.
            pos_ = at + 1;
            continue;
          }
          found = true;
          // Saved now because ReadEndDateTime overwrites hour_.
          int start_hour = hour_;
          TakeStart();
          if (IsRangeMarker()) {
            size_t range_end = pos_;
            LoadStartFields();
            // Going back to just behind the range marker lets the text be read again as a start.
            // In "12月25日～10:00" TakeEnd refuses the 10:00, and the next turn makes it the start's
            // time.
            if (!ReadEndDateTime() || !TakeEnd()) pos_ = range_end;
          }
          if (start_hour != 0) break;
        }
      }
    } else if (has_date && start_found_ && !end_found_) {
      searched = true;
      while (pos_ < working_.size()) {
        size_t at = pos_;
        LoadStartFields();
        if (ReadEndDateTime() && TakeEnd()) {
          found = true;
          break;
        }
        pos_ = at + 1;
      }
    }
    if (!searched || !found) {
      memo_ += line;
      memo_ += u"\r\n";
    }
    // The next line's address test sees what was left unread: the whole of a line without date
    // characters, the rest after a date that was read, or nothing after a search that ran to the
    // end.
    previous = working_.substr(pos_ < working_.size() ? pos_ : working_.size());
  }

  // Tested last because a start without an hour can still change after an end was stored. Only the
  // flag is cleared, so end() has a meaning only while endFound() is true.
  if (end_found_ && (!IsValidDate(end_) || Before(end_, start_))) end_found_ = false;
}

// Has to run before every ReadEndDateTime, since a failed attempt may have changed the fields that
// a partial end takes from the start.
void DateAndPlaceExtractor::LoadStartFields() {
  year_ = start_.wYear;
  month_ = start_.wMonth;
  day_ = start_.wDay;
  hour_ = start_.wHour;
  minute_ = start_.wMinute;
}

void ReorderQuotedText(const std::u16string& text, std::u16string& out) {
  struct Group {
    bool quoted;
    std::u16string text;
  };
  std::vector<Group> groups;
  for (size_t b = 0; b < text.size();) {
    size_t e = text.find(u'\n', b);
    e = e == std::u16string::npos ? text.size() : e + 1;
    size_t s = b;
    while (s < e && IsBlank(text[s])) ++s;
    std::u16string_view line(text.data() + s, e - s);
    // Leading blanks have been dropped from the line by now, so a '>' after a short name counts as
    // a quote mark too.
    bool quoted = line.substr(0, 10).find(u'>') != std::u16string_view::npos;
    if (groups.empty() || groups.back().quoted != quoted) groups.push_back(Group{quoted, {}});
    groups.back().text.append(line);
    b = e;
  }
  std::u16string main_part, quoted_part, third_part;
  std::optional<std::u16string> held;
  for (size_t i = 0; i < groups.size(); ++i) {
    // Neighbouring groups differ in kind, so this is true for a quoted group from the third on. An
    // unquoted group that opens the text therefore goes last, and later ones go first: reply,
    // quote, note, quote, end becomes note, end, both quotes, reply.
    bool two_back_quoted = i >= 2 && groups[i - 2].quoted;
    if (groups[i].quoted) {
      quoted_part += groups[i].text;
      if (held) (two_back_quoted ? main_part : third_part) += *held;
      held.reset();
    } else {
      if (held) main_part += *held;
      held = groups[i].text;
    }
  }
  if (held) main_part += *held;
  // text is not read after this point, so out may be the same string.
  out = main_part + quoted_part + third_part;
}
