#include "quillo/foundation/NXLinkScanner.h"

#include <cstdint>

#include "quillo/pads/PictureCharCodes.h"

namespace {

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Character classes of the ASCII range; links hold nothing else.
enum : uint8_t { kAddress = 1, kWeb = 2, kWord = 4 };
struct ClassTable {
  uint8_t bits[128] = {};
  constexpr ClassTable() {
    for (int c = 0; c < 128; ++c) {
      const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      bool address = alnum;
      for (char p : std::string_view("#$%&'+-./=?_~")) address |= c == p;
      if (address) bits[c] = kAddress | kWeb | kWord;
      if (c == '@' || c == ':') bits[c] = kWeb | kWord;
      if (c == '/') bits[c] |= kWeb;
      if (c == '*') bits[c] |= kWord;
    }
  }
};
constexpr ClassTable kClasses;

bool Is(char16_t c, uint8_t kind) { return c < 128 && (kClasses.bits[c] & kind); }
bool IsAddressChar(char16_t c) { return Is(c, kAddress); }
bool IsWebChar(char16_t c) { return Is(c, kWeb); }
bool IsWordChar(char16_t c) { return Is(c, kWord); }

bool StartsWith(std::u16string_view text, int at, std::u16string_view prefix, bool anyCase) {
  if (at < 0 || static_cast<size_t>(at) + prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t a = text[at + i], b = prefix[i];
    if (anyCase ? Upper(a) != Upper(b) : a != b) return false;
  }
  return true;
}

}  // namespace

// One pass over the text: each word (a run of word characters) is offered
// to the detectors in turn. A detector consumes at least the range it adds,
// so every range found so far ends at or before the detectors' start: only
// a mail address's name, read backwards, can reach one.
void NXLinkScanner::Scan(std::u16string_view newText) {
  text.assign(newText);
  ranges.clear();
  const int n = static_cast<int>(text.size());
  const char16_t* t = text.data();
  int i = 0;
  while (i < n) {
    while (i < n && !IsWordChar(t[i])) ++i;
    if (i >= n) break;
    const int wordStart = i;
    while (i < n && IsWordChar(t[i])) ++i;
    const int wordEnd = i;
    nextWeb_ = nextAt_ = -1;
    for (int d = 0; wordStart + d < wordEnd;) {
      int used = DetectWeb(wordStart, wordEnd, d);
      if (used < 0) used = DetectMail(wordStart, wordEnd, d);
      if (used < 0) used = DetectPhone(wordStart, wordEnd, d);
      if (used <= 0) break;  // nothing more in this word
      d += used;
    }
  }
}

int NXLinkScanner::DetectWeb(int wordStart, int wordEnd, int d) {
  // The search ahead is kept while the other detectors consume the word up
  // to it: searching afresh each time is quadratic in a long word of mail
  // addresses or numbers.
  if (nextWeb_ < wordStart + d) {
    nextWeb_ = wordEnd;
    for (int at = wordStart + d; at < wordEnd; ++at) {
      if (text[at] != u'h') continue;
      nextScheme_ = StartsWith(text, at, u"http://", false) ? 7 : StartsWith(text, at, u"https://", false) ? 8 : 0;
      if (nextScheme_ && at + nextScheme_ <= wordEnd) {
        nextWeb_ = at;
        break;
      }
    }
  }
  if (nextWeb_ >= wordEnd) return -1;
  const int at = nextWeb_;
  int end = at;
  while (end < wordEnd && IsWebChar(text[end])) ++end;
  if (end - at <= nextScheme_) return -1;  // the scheme alone
  ranges.push_back({at, std::min(end - at, kMaxWeb), kWeb});
  return end - (wordStart + d);
}

int NXLinkScanner::DetectMail(int wordStart, int wordEnd, int d) {
  // As the web search: the next at sign is kept, and so is its failure, which
  // stays (its domain does not change, and its name only shrinks as ranges
  // are added before it).
  if (nextAt_ < wordStart + d) {
    nextAt_ = wordStart + d;
    while (nextAt_ < wordEnd && text[nextAt_] != u'@') ++nextAt_;
    nextAtFails_ = false;
  }
  const int at = nextAt_;
  if (at >= wordEnd || nextAtFails_) return -1;
  nextAtFails_ = true;
  const int taken = ranges.empty() ? 0 : ranges.back().start + ranges.back().length;
  int local = at;
  while (local > taken && IsAddressChar(text[local - 1])) --local;
  if (local == at) return -1;
  int end = at + 1;
  bool dot = false;
  while (end < wordEnd && IsAddressChar(text[end])) dot |= text[end++] == u'.';
  if (!dot) return -1;
  nextAtFails_ = false;
  ranges.push_back({local, std::min(end - local, kMaxMail), kMail});
  return end - (wordStart + d);
}

int NXLinkScanner::DetectPhone(int wordStart, int wordEnd, int d) {
  int at = wordStart + d;
  bool prefix = false;
  for (; at < wordEnd; ++at) {
    if (StartsWith(text, at, u"TEL:", true)) {
      prefix = true;
      break;
    }
    if (text[at] == u'0') break;
  }
  if (at >= wordEnd) return wordEnd - (wordStart + d);  // the rest of the word holds none
  const int first = prefix ? at + 4 : at;
  int end = first, counted = 0, dashes = 0, digits = 0;
  for (; end < wordEnd; ++end) {
    char16_t c = text[end];
    bool accepted = IsDigit(c) || c == u'-' || (prefix && (c == u'#' || c == u'*'));
    if (!accepted) break;
    if (c == u'-') {
      ++dashes;
    } else {
      ++counted;
      digits += IsDigit(c);
    }
  }
  if (!digits) return -1;
  if (prefix ? counted > kMaxPhoneCounted : (digits < 10 || digits > kMaxPhoneCounted)) return -1;
  ranges.push_back({first, counted + dashes, kPhone});
  return end - (wordStart + d);
}

int NXLinkScanner::FindNearestRange(int position) const {
  int low = 0, high = static_cast<int>(ranges.size()) - 1, mid = 0;
  while (low <= high) {
    mid = (low + high) / 2;
    const Range& r = ranges[mid];
    if (position < r.start) {
      high = high == mid ? mid - 1 : mid;
    } else if (position <= r.start + r.length) {
      return mid;
    } else {
      low = low == mid ? low + 1 : mid;
    }
  }
  return mid;
}

int NXLinkScanner::FindLinkAt(int position) const {
  if (ranges.empty()) return -1;
  // The search counts a range's end as inside it: where the next range
  // begins right there (a number run on into a mail address), that one
  // holds the position.
  const int i = FindNearestRange(position);
  for (int k : {i, i + 1}) {
    if (!IsValidIndex(k)) continue;
    const Range& r = ranges[k];
    if (position >= r.start && position < r.start + r.length) return k;
  }
  return -1;
}

bool IsPictureChar(char16_t c) { return GetPictureCharIndex(c) != -1; }
bool IsWebPictureChar(char16_t c) { return GetWebPictureCharIndex(c) != -1; }

int FindAtSign(std::u16string_view s) {
  size_t at = s.find(u'@');
  return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
}
