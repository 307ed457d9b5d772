// Pictograms as Unicode text and back. Re-entrant; see the header.
#include "corvane/mime/PictogramEmoji.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "corvane/mime/JapaneseCharset.h"
#include "corvane/mime/PictogramPictures.h"
#include "corvane/mime/PictogramTags.h"
#include "platform/text/CodePage.h"

namespace {

struct CarrierEmoji {
  uint16_t code;       // the carrier's Shift_JIS code: a web pictogram
  char32_t text[3];    // its Unicode text, zero-ended
};

const CarrierEmoji kCarrierEmoji[] = {
#include "corvane/mime/CarrierEmojiTable.inc"
};

constexpr char16_t kFirstPictogramUnit = 0xE000;
constexpr char16_t kLastPictogramUnit = 0xE757;  // F9FC
const char kUnknownMark[] = "\x81\xAC";  // the geta mark

uint16_t PrivateUseOf(uint16_t sjis) {
  const int trail = sjis & 0xFF;
  return static_cast<uint16_t>(kFirstPictogramUnit + ((sjis >> 8) - 0xF0) * 188 + trail - 0x40 - (trail > 0x7F ? 1 : 0));
}

void AppendCodePoint(char32_t c, std::u16string& out) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

void AppendCodePoints(const char32_t* text, std::u16string& out) {
  for (; *text; ++text) AppendCodePoint(*text, out);
}

// A word drawn on two lines is one word in text.
void AppendPictogramWord(const char* word, std::u16string& out) {
  std::string oneLine(word);
  std::erase(oneLine, '\n');
  out += plat::Utf8ToWide(oneLine);
}

const CarrierEmoji* FindCarrierEmoji(uint16_t code) {
  for (const CarrierEmoji& row : kCarrierEmoji)
    if (row.code == code) return &row;
  return nullptr;
}

// The emoji that stand for a pictogram, by their first code point: the
// carrier mapping first, then the tags' emoji it lacks. An emoji the code
// page has itself is left to it.
class EmojiTable {
 public:
  struct Entry {
    char32_t first;
    char32_t rest[3];  // zero-ended
    char16_t unit;     // the pictogram
  };

  EmojiTable() {
    for (const CarrierEmoji& row : kCarrierEmoji) Add(row.text, PrivateUseOf(row.code));
    for (size_t i = 0; i < PictogramTagCount; ++i) {
      const PictogramPicture* picture = FindTagPicture(PictogramTagTable[i].tag);
      if (!picture || !picture->emoji) continue;
      const char32_t first = picture->emoji[0];
      if (std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == first; })) continue;
      Add(picture->emoji, PrivateUseOf(static_cast<uint16_t>(PictogramTagTable[i].code)));
    }
    // Longer sequences first among those of one first code point.
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
      return a.first != b.first ? a.first < b.first : (a.rest[0] != 0) > (b.rest[0] != 0);
    });
  }

  // Whether a unit can start an emoji of the table (a surrogate lead for
  // those beyond the first plane).
  bool MayStart(char16_t unit) const { return starts_[unit]; }

  // The pictogram of the emoji at text[i], and where the emoji ends.
  bool Match(std::u16string_view text, size_t i, char16_t* unit, size_t* end) const {
    size_t next = i;
    const char32_t first = CodePointAt(text, next);
    auto range = std::equal_range(entries_.begin(), entries_.end(), Entry{first, {0, 0, 0}, 0},
                                  [](const Entry& a, const Entry& b) { return a.first < b.first; });
    for (auto it = range.first; it != range.second; ++it) {
      size_t at = next;
      bool whole = true;
      for (const char32_t* want = it->rest; *want && whole; ++want) {
        // The emoji selector a keycap may carry before its combining mark.
        if (at < text.size() && text[at] == 0xFE0F && *want != 0xFE0F) ++at;
        whole = at < text.size() && CodePointAt(text, at) == *want;
      }
      if (!whole) continue;
      if (at < text.size() && (text[at] == 0xFE0F || text[at] == 0xFE0E)) ++at;
      *unit = it->unit;
      *end = at;
      return true;
    }
    return false;
  }

 private:
  static char32_t CodePointAt(std::u16string_view text, size_t& i) {
    const char16_t u = text[i++];
    if (u >= 0xD800 && u <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
      return 0x10000 + ((u - 0xD800) << 10) + (text[i++] - 0xDC00);
    return u;
  }

  void Add(const char32_t* text, char16_t unit) {
    Entry e{text[0], {0, 0, 0}, unit};
    for (int k = 0; k < 2 && text[k] && text[k + 1]; ++k) e.rest[k] = text[k + 1];
    if (!e.rest[0] && InCodePage(e.first)) return;
    entries_.push_back(e);
    starts_.set(e.first < 0x10000 ? e.first : 0xD800 + ((e.first - 0x10000) >> 10));
  }

  static bool InCodePage(char32_t c) {
    if (c >= 0x10000) return false;
    const char16_t u = static_cast<char16_t>(c);
    char out[4];
    bool lacking = false;
    return plat::WideCharToMultiByte(plat::CP_932, 0, &u, 1, out, sizeof out, nullptr, &lacking) > 0 && !lacking;
  }

  std::vector<Entry> entries_;
  std::bitset<0x10000> starts_;
};

const EmojiTable& Emoji() {
  static const EmojiTable table;
  return table;
}

}  // namespace

bool IsPictogramUnit(char16_t unit) {
  if (unit < kFirstPictogramUnit || unit > kLastPictogramUnit) return false;
  const uint16_t code = PictogramSjisCode(unit);
  const auto lead = static_cast<uint8_t>(code >> 8), trail = static_cast<uint8_t>(code);
  return IsPassThroughPictogram(lead, trail) || IsPictogramCode(lead, trail);
}

bool AppendPictogramText(char16_t unit, std::u16string& out) {
  if (!IsPictogramUnit(unit)) return false;
  const uint16_t code = PictogramSjisCode(unit);
  const auto lead = static_cast<uint8_t>(code >> 8), trail = static_cast<uint8_t>(code);
  if (IsPassThroughPictogram(lead, trail)) {
    if (const CarrierEmoji* row = FindCarrierEmoji(code)) {
      AppendCodePoints(row->text, out);
      return true;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", code);
    const PictogramPicture* word = FindWebPictureWord(hex);
    if (!word) return false;
    AppendPictogramWord(word->word, out);
    return true;
  }
  const PictogramTag* tag = FindPictogramTag(lead, trail);
  const PictogramPicture* picture = tag ? FindTagPicture(tag->tag) : nullptr;
  if (!picture) return false;
  if (picture->emoji) AppendCodePoints(picture->emoji, out);
  else AppendPictogramWord(picture->word, out);
  return true;
}

std::u16string PictogramsAsUnicode(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text)
    if (!AppendPictogramText(c, out)) out += c;
  return out;
}

std::string ReceivedWideToSjis(std::u16string_view wide) {
  const EmojiTable& table = Emoji();
  std::u16string replaced;
  size_t copied = 0;  // wide[0, copied) is in `replaced`
  for (size_t i = 0; i < wide.size();) {
    char16_t unit;
    size_t end;
    if (!table.MayStart(wide[i]) || !table.Match(wide, i, &unit, &end)) {
      ++i;
      continue;
    }
    replaced.append(wide, copied, i - copied);
    replaced += unit;
    copied = i = end;
  }
  if (copied == 0) return plat::WideToSjisBestFit(wide, kUnknownMark);
  replaced.append(wide, copied);
  return plat::WideToSjisBestFit(replaced, kUnknownMark);
}
