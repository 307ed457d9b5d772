// The link scanner of received text: web addresses (http, https), mail
// addresses and telephone numbers, found once per text and looked up by
// position; and the character tests that all text painting shares.
//
// Not thread-safe: one scanner per view, used on the UI thread.
#pragma once
#include <string>
#include <string_view>
#include <vector>

class NXLinkScanner {
 public:
  enum Type { kMail = 1, kWeb = 2, kPhone = 3 };
  struct Range {
    int start;   // index into the scanned text
    int length;  // characters
    int type;    // Type
  };

  // Longest ranges kept; a longer link keeps its first characters.
  static constexpr int kMaxWeb = 240;
  static constexpr int kMaxMail = 64;
  static constexpr int kMaxPhoneCounted = 32;  // characters other than '-'

  NXLinkScanner() = default;
  virtual ~NXLinkScanner() = default;

  // Keeps a copy of `text`, drops the old ranges and finds the links.
  void Scan(std::u16string_view text);

  // The index of the range with start <= position < start + length, or -1.
  int FindLinkAt(int position) const;
  // The binary search of FindLinkAt: the last middle index it examined (0
  // with no ranges). Callers check the answer.
  int FindNearestRange(int position) const;
  bool IsValidIndex(int index) const { return index >= 0 && index < static_cast<int>(ranges.size()); }

  // Read by the body view directly; ranges are in increasing order of start.
  std::vector<Range> ranges;
  std::u16string text;

 private:
  // Each detector looks forward from word offset d; when it adds a range it
  // answers the characters consumed from d, else -1.
  int DetectWeb(int wordStart, int wordEnd, int d);
  int DetectMail(int wordStart, int wordEnd, int d);
  int DetectPhone(int wordStart, int wordEnd, int d);

  // The detectors' searches ahead in the current word: the next scheme's
  // start (the word's end for none) and its length; the next at sign and
  // whether it gave no address.
  int nextWeb_ = -1;
  int nextScheme_ = 0;
  int nextAt_ = -1;
  bool nextAtFails_ = false;
};

// Whether a character is one of the pictogram (web pictogram) set's codes.
bool IsPictureChar(char16_t c);
bool IsWebPictureChar(char16_t c);
// The index of the first '@', -1 when there is none.
int FindAtSign(std::u16string_view text);
