// Finds the start and end of an event (date and time), its place and the rest
// of the text as a memo in the body of a Japanese mail, so that the mail can
// become a schedule entry; and reorders the quoted and unquoted line groups of
// a reply. One object per thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "corvane/store/CorvaneApi.h"
#include "platform/time/Time.h"

class CORVANE_API DateAndPlaceExtractor {
 public:
  DateAndPlaceExtractor();
  virtual ~DateAndPlaceExtractor();

  // Reads the whole text; the results are in the fields below.
  void Extract(const std::u16string& text);

  bool startFound() const { return start_found_; }
  bool startHasTime() const { return start_has_time_; }
  const plat::SYSTEMTIME& start() const { return start_; }
  bool endFound() const { return end_found_; }
  bool endHasTime() const { return end_has_time_; }
  const plat::SYSTEMTIME& end() const { return end_; }
  bool placeFound() const { return place_found_; }
  const std::u16string& place() const { return place_; }
  // The lines that gave no date, each followed by CR LF.
  const std::u16string& memo() const { return memo_; }

 private:
  bool NextChar();
  void PutBack();
  void SkipBlanks();
  bool TakeIf(bool (*test)(char16_t));
  bool AtEnd();
  int ReadNumber();
  int ReadYear();
  bool ReadWeekday();
  int ReadHour();
  int ReadPrefixedHour();
  int ReadMinutes();
  bool IsRangeMarker();
  bool ReadStartDateTime();
  bool ReadEndDateTime();
  void ShiftToNextDay();
  void ShiftHourIfNeeded();
  void BeginLine(const std::u16string& line);
  void FindPlace(const std::u16string& line);
  void LoadStartFields();
  void TakeStart();
  bool TakeEnd();

  bool time_found_ = false;
  bool date_found_ = false;
  int32_t year_ = 0, month_ = 0, day_ = 0, hour_ = 0, minute_ = 0;
  std::u16string current_;
  bool day_shifted_ = false;
  bool end_found_ = false, start_found_ = false, place_found_ = false;
  plat::SYSTEMTIME end_{};
  plat::SYSTEMTIME start_{};
  std::u16string place_;
  std::u16string working_;
  size_t pos_ = 0;                        // the working text is working_ from pos_ on
  std::vector<int> separators_after_;     // date separators from each position to the line's end
  bool start_has_time_ = false, end_has_time_ = false;
  std::u16string memo_;
  int32_t ampm_ = 0;  // 0 none, 1 a.m., 2 p.m.
};

// out = text with its quoted line groups after the unquoted ones, the unquoted
// group that stood just before a quote last.
CORVANE_API void ReorderQuotedText(const std::u16string& text, std::u16string& out);
