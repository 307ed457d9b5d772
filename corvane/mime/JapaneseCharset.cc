// Japanese character-set conversions by pair arithmetic, detection, the
// validity map and the wide/UTF-8 paths. Re-entrant; the validity map is
// built once, on first use.
#include "corvane/mime/JapaneseCharset.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "corvane/mime/PictogramEmoji.h"
#include "platform/text/CodePage.h"

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr char kGeta[] = "\x81\xAC";

// Full-width Shift_JIS forms of the half-width katakana 0xA1-0xDF.
constexpr uint16_t kPlainKana[63] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348,
    0x8383, 0x8385, 0x8387, 0x8362, 0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A,
    0x834C, 0x834E, 0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360,
    0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B, 0x836C, 0x836D, 0x836E, 0x8371, 0x8374,
    0x8377, 0x837A, 0x837D, 0x837E, 0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389,
    0x838A, 0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B};
// Voiced forms for 0xB1-0xCE (0 where none exists).
constexpr uint16_t kVoicedKana[30] = {
    0x0000, 0x0000, 0x8394, 0x0000, 0x0000, 0x834B, 0x834D, 0x834F, 0x8351, 0x8353,
    0x8355, 0x8357, 0x8359, 0x835B, 0x835D, 0x835F, 0x8361, 0x8364, 0x8366, 0x8368,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x836F, 0x8372, 0x8375, 0x8378, 0x837B};
// Semi-voiced forms for 0xCA-0xCE.
constexpr uint16_t kSemiVoicedKana[5] = {0x8370, 0x8373, 0x8376, 0x8379, 0x837C};

inline bool IsLeadRange(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool IsHalfKana(uint8_t b) { return b >= 0xA1 && b <= 0xDF; }
inline bool IsEucByte(uint8_t b) { return b >= 0xA1 && b <= 0xFE; }

inline void PutPair(uint8_t* out, uint16_t code) {
  out[0] = static_cast<uint8_t>(code >> 8);
  out[1] = static_cast<uint8_t>(code);
}

int Detect(std::string_view text, bool pictogramsAreSjis) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  int r = kCharsetAscii;
  size_t i = 0;
  while (i < n) {
    const uint8_t c = s[i];
    const uint8_t d = i + 1 < n ? s[i + 1] : 0;
    if (c == kEsc && (d == '$' || d == '(')) {
      if (r == kCharsetAscii) return kCharsetJis;
      i += 2;
    } else if (c >= 0x20 && c <= 0x7E) {
      ++i;
    } else if (IsPassThroughPictogram(c, d)) {
      if (pictogramsAreSjis) r = kCharsetSjis;
      i += 2;
    } else if (IsEucByte(c) && IsEucByte(d)) {
      if (c >= 0xFD) return kCharsetEuc;
      if (!(r == kCharsetSjis && (IsSjisDoubleByte(c, d) || IsHalfKana(c)))) r = kCharsetEuc;
      i += 2;
    } else if (IsSjisDoubleByte(c, d)) {
      if (c != 0x8E || d < 0xA1 || d > 0xDF) return kCharsetSjis;
      r = kCharsetSjis;
      i += 2;
    } else {
      if (IsHalfKana(c)) r = kCharsetSjis;
      ++i;
    }
  }
  return r;
}

// One byte per double-byte code: 1 when code page 932 maps it.
struct ValidityMap {
  std::array<uint8_t, 16384> cell{};
  static size_t Index(uint8_t lead, uint8_t trail) {
    return static_cast<size_t>(lead <= 0x9F ? lead - 0x80 : lead - 0xC0) << 8 | trail;
  }
  ValidityMap() {
    auto fill = [this](int lead) {
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        if (trail == 0x7F) continue;
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        char16_t unit[2];
        if (plat::MultiByteToWideChar(plat::CP_ACP, plat::MB_ERR_INVALID_CHARS, pair, 2, unit, 2) > 0)
          cell[Index(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail))] = 1;
      }
    };
    for (int lead = 0x81; lead <= 0x9F; ++lead) fill(lead);
    for (int lead = 0xE0; lead <= 0xEF; ++lead) fill(lead);
  }
};

inline bool IsVendorLead(uint8_t lead) { return lead == 0xF0 || lead == 0xF1 || (lead >= 0xF4 && lead <= 0xFC); }
inline bool IsVendorTrail(uint8_t t) { return (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC); }

// The verdict of the map and the vendor-row rule for every lead and trail,
// indexed lead << 8 | trail: the replacement reads one byte per pair.
struct InvalidCodes {
  std::array<uint8_t, 65536> bad{};
  InvalidCodes() {
    const auto map = std::make_unique<ValidityMap>();  // off the stack of whichever thread comes first
    for (int lead = 0; lead < 256; ++lead) {
      for (int trail = 0; trail < 256; ++trail) {
        const auto l = static_cast<uint8_t>(lead), t = static_cast<uint8_t>(trail);
        bool invalid;
        if (IsVendorLead(l)) invalid = !IsVendorTrail(t);
        else if (l < 0x80 || (l >= 0xA0 && l < 0xC0)) invalid = true;  // no row in the map
        else invalid = map->cell[ValidityMap::Index(l, t)] == 0;
        bad[static_cast<size_t>(lead << 8 | trail)] = invalid;
      }
    }
  }
};

// A function-local static: its guard is one load per call, where
// std::call_once looked up thread-local state on every pair.
const InvalidCodes& Invalid() {
  static const InvalidCodes codes;
  return codes;
}

// Eight bytes at once: the text between Japanese runs is mostly ASCII.
inline bool EightAscii(const uint8_t* s) {
  uint64_t word;
  std::memcpy(&word, s, sizeof word);
  return (word & 0x8080808080808080ull) == 0;
}

}  // namespace

bool IsSjisDoubleByte(uint8_t lead, uint8_t trail) {
  return IsLeadRange(lead) && trail >= 0x40 && trail <= 0xFC;
}

bool IsPassThroughPictogram(uint8_t lead, uint8_t t) {
  if (lead == 0xF8) return t >= 0x9F && t <= 0xFC;
  if (lead != 0xF9) return false;
  return (t >= 0x40 && t <= 0x49) || (t >= 0x50 && t <= 0x52) || (t >= 0x55 && t <= 0x57) ||
         (t >= 0x5B && t <= 0x5E) || (t >= 0x72 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC);
}

bool IsPictogramCode(uint8_t lead, uint8_t trail) {
  if (IsPassThroughPictogram(lead, trail)) return false;
  if (!(lead == 0xF0 || lead == 0xF1 || (lead >= 0xF4 && lead <= 0xFC))) return false;
  return (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC);
}

int HalfToFullKana(const uint8_t* s, size_t n, uint8_t out[2]) {
  if (n == 0 || !IsHalfKana(s[0])) return 0;
  const uint8_t c = s[0];
  const uint8_t next = n > 1 ? s[1] : 0;
  if (next == 0xDE && (c == 0xB3 || (c >= 0xB6 && c <= 0xC4) || (c >= 0xCA && c <= 0xCE))) {
    PutPair(out, kVoicedKana[c - 0xB1]);
    return 2;
  }
  if (next == 0xDF && c >= 0xCA && c <= 0xCE) {
    PutPair(out, kSemiVoicedKana[c - 0xCA]);
    return 2;
  }
  PutPair(out, kPlainKana[c - 0xA1]);
  return 1;
}

void SjisToJisPair(uint8_t& b1, uint8_t& b2) {
  const unsigned s1 = b1, s2 = b2;
  unsigned j1 = s1 < 0xA0 ? 2 * (s1 - 0x81) + 0x21 : 2 * (s1 - 0xE0) + 0x5F;
  unsigned j2;
  if (s2 < 0x9F) {
    j2 = s2 - 0x1F;
    if (s2 >= 0x80) --j2;
  } else {
    ++j1;
    j2 = s2 - 0x7E;
  }
  b1 = static_cast<uint8_t>(j1);
  b2 = static_cast<uint8_t>(j2);
}

namespace {
// The pair arithmetic of ISO-2022-JP and EUC-JP as two tables each: the row
// parity of random kanji made its branches a coin toss for the predictor.
// The lead by the first byte; the trail by the first byte's parity and the
// second byte.
struct PairTables {
  uint8_t lead[256];
  uint8_t trail[512];
};

template <typename Lead, typename Trail>
constexpr PairTables MakePairTables(Lead lead, Trail trail) {
  PairTables t{};
  for (unsigned b1 = 0; b1 < 256; ++b1) t.lead[b1] = static_cast<uint8_t>(lead(b1));
  for (unsigned b2 = 0; b2 < 256; ++b2) {
    t.trail[b2] = static_cast<uint8_t>(trail(false, b2));
    t.trail[256 + b2] = static_cast<uint8_t>(trail(true, b2));
  }
  return t;
}

constexpr PairTables kJis = MakePairTables(
    [](unsigned j1) {
      const unsigned h = j1 / 2;
      return (j1 & 1) ? (h < 47 ? h + 0x71 : h + 0xB1) : (h < 48 ? h + 0x70 : h + 0xB0);
    },
    [](bool odd, unsigned j2) { return odd ? (j2 > 0x5F ? j2 + 0x20 : j2 + 0x1F) : j2 + 0x7E; });

constexpr PairTables kEuc = MakePairTables(
    [](unsigned e1) {
      const unsigned h = e1 / 2;
      // Row 0x5E (lead 0xDE, h = 0x6F) still belongs below the katakana gap.
      return (e1 & 1) ? (h < 0x6F ? h + 0x31 : h + 0x71) : (h < 0x70 ? h + 0x30 : h + 0x70);
    },
    [](bool odd, unsigned e2) { return odd ? (e2 > 0xDF ? e2 - 0x60 : e2 - 0x61) : e2 - 2; });

inline void TablePair(const PairTables& t, uint8_t& b1, uint8_t& b2) {
  const uint8_t first = b1;
  b1 = t.lead[first];
  b2 = t.trail[(first & 1u) << 8 | b2];
}
inline void JisPair(uint8_t& b1, uint8_t& b2) { TablePair(kJis, b1, b2); }
inline void EucPair(uint8_t& b1, uint8_t& b2) { TablePair(kEuc, b1, b2); }
}  // namespace

void JisToSjisPair(uint8_t& b1, uint8_t& b2) { JisPair(b1, b2); }
void EucToSjisPair(uint8_t& b1, uint8_t& b2) { EucPair(b1, b2); }

void SjisToEucPair(uint8_t& b1, uint8_t& b2) {
  const unsigned d = (2u * b1) & 0xFF, s2 = b2;
  unsigned e1, e2;
  if (s2 >= 0x9F) {
    e1 = d < 0x3F ? d + 0xA0 : d + 0x20;
    e2 = s2 + 2;
  } else {
    e1 = d < 0x3F ? d + 0x9F : d + 0x1F;
    e2 = s2 > 0x7E ? s2 + 0x60 : s2 + 0x61;
  }
  b1 = static_cast<uint8_t>(e1);
  b2 = static_cast<uint8_t>(e2);
}

size_t MeasureJisLength(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  size_t count = 0;
  for (size_t i = 0; i < n;) {
    if (i + 1 < n && IsSjisDoubleByte(s[i], s[i + 1])) {
      count += 2;
      i += 2;
    } else {
      count += IsHalfKana(s[i]) ? 2 : 1;
      ++i;
    }
  }
  return count;
}

void ConvertSjisToJis(std::string_view text, std::string& result) {
  if (text.empty()) return;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  // Room for the worst case is reserved, not filled: the text goes out
  // through a small buffer, so a body of one long line is written once, as
  // short lines are, rather than zeroed at three times its size first.
  result.reserve(result.size() + 3 * MeasureJisLength(text) + 5);
  uint8_t chunk[4096 + 16];
  uint8_t* out = chunk;
  auto flush = [&] {
    result.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(out - chunk));
    out = chunk;
  };
  bool jis = false;
  auto toJis = [&] {
    if (!jis) {
      out[0] = kEsc, out[1] = '$', out[2] = 'B';
      out += 3;
      jis = true;
    }
  };
  auto toAscii = [&] {
    if (jis) {
      out[0] = kEsc, out[1] = '(', out[2] = 'B';
      out += 3;
      jis = false;
    }
  };
  for (size_t i = 0; i < n;) {
    // One step writes at most five bytes (an escape and a pair).
    if (out >= chunk + 4096) flush();
    const uint8_t c = s[i];
    if (c < 0x80) {  // the common case first
      toAscii();
      *out++ = c;
      ++i;
      continue;
    }
    if (i + 1 < n && IsSjisDoubleByte(c, s[i + 1])) {
      uint8_t b1 = c, b2 = s[i + 1];
      if (IsPassThroughPictogram(b1, b2)) {
        toAscii();
      } else {
        toJis();
        SjisToJisPair(b1, b2);
      }
      out[0] = b1, out[1] = b2;
      out += 2;
      i += 2;
      continue;
    }
    uint8_t pair[2];
    if (int used = HalfToFullKana(s + i, n - i, pair)) {
      toJis();
      SjisToJisPair(pair[0], pair[1]);
      out[0] = pair[0], out[1] = pair[1];
      out += 2;
      i += static_cast<size_t>(used);
      continue;
    }
    if (c < 0xA1) toAscii();  // 0x80 and 0xA0 go out in ASCII mode
    *out++ = c;
    ++i;
  }
  toAscii();
  flush();
}

namespace {
// For each IBM extension code, indexed (lead - 0xFA) << 8 | trail, the
// other code the code page reads as the same character; 0 when none.
struct IbmToNec {
  std::array<uint16_t, 3 * 256> code{};
  IbmToNec() {
    auto decode = [](int lead, int trail, char16_t* unit) {
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      return plat::MultiByteToWideChar(plat::CP_ACP, plat::MB_ERR_INVALID_CHARS, pair, 2, unit, 1) == 1;
    };
    std::vector<uint16_t> byChar(0x10000);
    // The JIS X 0208 form first, then row 13, then rows 89-92.
    for (int lead : {0xEE, 0xED, 0x87, 0x84, 0x83, 0x82, 0x81})
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        char16_t unit = 0;
        if (trail != 0x7F && decode(lead, trail, &unit)) byChar[unit] = static_cast<uint16_t>(lead << 8 | trail);
      }
    for (int lead = 0xFA; lead <= 0xFC; ++lead)
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        char16_t unit = 0;
        if (trail != 0x7F && decode(lead, trail, &unit)) code[static_cast<size_t>(lead - 0xFA) << 8 | trail] = byChar[unit];
      }
  }
};
}  // namespace

void UseNecFormsOfIbmCodes(std::string& text) {
  auto* s = reinterpret_cast<uint8_t*>(text.data());
  const size_t n = text.size();
  if (std::none_of(s, s + n, [](uint8_t c) { return c >= 0xFA; })) return;
  static const IbmToNec table;
  for (size_t i = 0; i + 1 < n;) {
    if (!IsSjisDoubleByte(s[i], s[i + 1])) {
      ++i;
      continue;
    }
    if (s[i] >= 0xFA) {
      if (const uint16_t nec = table.code[static_cast<size_t>(s[i] - 0xFA) << 8 | s[i + 1]]) {
        s[i] = static_cast<uint8_t>(nec >> 8);
        s[i + 1] = static_cast<uint8_t>(nec);
      }
    }
    i += 2;
  }
}

std::string ConvertSjisToJis(std::string_view text) {
  std::string out;
  ConvertSjisToJis(text, out);
  return out;
}

void ConvertJisToSjis(std::string& text) {
  enum class Mode { kAscii, kKana, kKanji } mode = Mode::kAscii;
  auto* s = reinterpret_cast<uint8_t*>(text.data());
  const size_t n = text.size();
  size_t w = 0;
  for (size_t r = 0; r < n;) {
    // Runs without control bytes first: escapes, SO and SI are all below 0x20.
    if (mode == Mode::kAscii) {
      while (r < n && s[r] != kEsc && s[r] != 0x0E && s[r] != 0x0F) s[w++] = s[r++];
      if (r >= n) break;
    } else if (mode == Mode::kKanji) {
      while (r + 1 < n && s[r] > 0x20) {
        uint8_t b1 = s[r], b2 = s[r + 1];
        if (b1 < 0xF8 || !IsPassThroughPictogram(b1, b2)) JisPair(b1, b2);
        s[w] = b1;
        s[w + 1] = b2;
        w += 2;
        r += 2;
      }
      if (r >= n) break;
    }
    const uint8_t c = s[r];
    if (c == kEsc && r + 2 < n) {
      const uint8_t a = s[r + 1], b = s[r + 2];
      if (a == '$' && (b == 'B' || b == '@')) { mode = Mode::kKanji; r += 3; continue; }
      if (a == '(' && (b == 'B' || b == 'J')) { mode = Mode::kAscii; r += 3; continue; }
      if (a == '(' && b == 'I') { mode = Mode::kKana; r += 3; continue; }
    }
    if (c == 0x0F) { mode = Mode::kAscii; ++r; continue; }
    if (c == 0x0E) { mode = Mode::kKana; ++r; continue; }
    switch (mode) {
      case Mode::kAscii:
        s[w++] = c;
        ++r;
        break;
      case Mode::kKana:
        s[w++] = (c >= 0x21 && c <= 0x5F) ? static_cast<uint8_t>(c + 0x80) : c;
        ++r;
        break;
      case Mode::kKanji:
        // Here c is a blank or control byte, or a lone first byte at the end.
        s[w++] = c;
        ++r;
        break;
    }
  }
  text.resize(w);
}

namespace {
template <void (*Pair)(uint8_t&, uint8_t&)>
void ConvertPairsInPlace(std::string& text) {
  auto* s = reinterpret_cast<uint8_t*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    if (s[i] >= 0x80 && i + 1 < n) {
      Pair(s[i], s[i + 1]);
      i += 2;
    } else {
      ++i;
    }
  }
}
}  // namespace

void ConvertEucToSjis(std::string& text) {
  auto* s = reinterpret_cast<uint8_t*>(text.data());
  const size_t n = text.size();
  // Pairs keep their length: until the first half-width kana or JIS X 0212
  // character the text is converted where it stands, its ASCII passed over
  // eight bytes at a time.
  size_t i = 0;
  while (i < n) {
    const uint8_t c = s[i];
    if (c < 0x80) {
      ++i;
      while (i + 8 <= n && EightAscii(s + i)) i += 8;
      continue;
    }
    if (c == 0x8E || c == 0x8F || i + 1 >= n) break;
    EucPair(s[i], s[i + 1]);
    i += 2;
  }
  // From there on the text shrinks: bytes move back as they are converted.
  size_t w = i;
  while (i < n) {
    const uint8_t c = s[i];
    if (c < 0x80 || i + 1 >= n) {
      s[w++] = s[i++];
      while (i + 8 <= n && EightAscii(s + i)) {
        uint64_t word;  // loaded whole before it is stored: the ranges may overlap
        std::memcpy(&word, s + i, sizeof word);
        std::memcpy(s + w, &word, sizeof word);
        i += 8;
        w += 8;
      }
    } else if (c == 0x8E) {
      s[w++] = s[i + 1];
      i += 2;
    } else if (c == 0x8F && i + 2 < n) {
      s[w++] = 0x81;
      s[w++] = 0xAC;
      i += 3;
    } else {
      s[w] = c;
      s[w + 1] = s[i + 1];
      EucPair(s[w], s[w + 1]);
      w += 2;
      i += 2;
    }
  }
  text.resize(w);
}
void ConvertSjisToEuc(std::string& text) { ConvertPairsInPlace<SjisToEucPair>(text); }

bool IsUtf8Text(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  bool wide = false;
  for (size_t i = 0; i < n;) {
    if (s[i] < 0x80) {
      ++i;
      while (i + 8 <= n && EightAscii(s + i)) i += 8;
      continue;
    }
    const uint8_t b = s[i];
    size_t len;
    uint32_t min;
    if (b >= 0xC2 && b <= 0xDF) len = 2, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) len = 3, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) len = 4, min = 0x10000;
    else return false;
    if (i + len > n) return false;
    uint32_t cp = b & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = cp << 6 | (s[i + k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    wide = true;
    i += len;
  }
  return wide;
}

int DetectIncomingCharset(std::string_view text, bool ignoringPictograms) {
  if (text.find('\x1b') == std::string_view::npos && IsUtf8Text(text)) return kCharsetUtf8;
  return Detect(text, !ignoringPictograms);
}

int DetectCharset(std::string_view text) { return Detect(text, true); }
int DetectCharsetIgnoringPictograms(std::string_view text) { return Detect(text, false); }

bool IsInvalidSjis(uint8_t lead, uint8_t trail) { return Invalid().bad[static_cast<size_t>(lead << 8 | trail)]; }

void ReplaceInvalidSjis(std::string& text) {
  auto* s = reinterpret_cast<uint8_t*>(text.data());
  const size_t n = text.size();
  const uint8_t* const bad = Invalid().bad.data();
  for (size_t i = 0; i < n;) {
    const uint8_t c = s[i];
    if (c < 0x80) {  // ASCII, then whole blocks of it
      ++i;
      while (i + 8 <= n && EightAscii(s + i)) i += 8;
      continue;
    }
    if (!IsLeadRange(c)) {
      ++i;
      continue;
    }
    if (i + 1 >= n) break;
    if (bad[c << 8 | s[i + 1]]) {
      s[i] = 0x81;
      s[i + 1] = 0xAC;
    }
    i += 2;
  }
}

int ConvertWtoS(const std::u16string& wide, std::string& out) {
  if (wide.empty() || (wide.size() == 1 && wide[0] == u'\0')) return 0;
  const int n = plat::WideCharToMultiByte(plat::CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (n < 1) return -1;
  std::string buf(static_cast<size_t>(n), '\0');
  if (plat::WideCharToMultiByte(plat::CP_ACP, 0, wide.c_str(), -1, buf.data(), n, nullptr, nullptr) != n)
    return -1;
  buf.resize(static_cast<size_t>(n - 1));
  out = std::move(buf);
  return n;
}

namespace {
// Code page 932 never needs more than two bytes per unit (the geta mark
// included), so one pass into a buffer of that size suffices.
// out is resized without clearing first, so a reused string is not zero-filled again.
bool WideToCodePage(std::u16string_view wide, const char* defaultChar, std::string& out) {
  if (wide.empty()) {
    out.clear();
    return true;
  }
  out.resize(wide.size() * 2);
  const int m = plat::WideCharToMultiByte(plat::CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                          out.data(), static_cast<int>(out.size()), defaultChar, nullptr);
  out.resize(m > 0 ? static_cast<size_t>(m) : 0);
  return m > 0;
}

// Every UTF-16 unit consumes at least one input byte, in 932 and in UTF-8.
bool MultiToWide(uint32_t codePage, std::string_view text, std::u16string& out) {
  if (text.empty()) {
    out.clear();
    return true;
  }
  out.resize(text.size());
  const int m = plat::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()),
                                          out.data(), static_cast<int>(out.size()));
  out.resize(m > 0 ? static_cast<size_t>(m) : 0);
  return m > 0;
}
}  // namespace

void ConvertWideToSjis(std::u16string_view wide, std::string& out) { WideToCodePage(wide, kGeta, out); }

int ConvertStringToWide(std::string_view text, std::u16string& out) {
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  MultiToWide(plat::CP_ACP, text, out);
  return static_cast<int>(out.size()) + 1;
}

void ConvertStringToWideCrLf(std::string_view text, std::u16string& out) {
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  out.clear();
  if (text.empty()) return;
  // A unit per byte at most and a CR per LF at most: sized once, never grown.
  size_t lines = 0;
  for (const char* p = text.data(), *end = p + text.size();
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p)
    ++lines;
  out.resize(text.size() + lines);
  size_t w = 0;
  // Line by line: an LF or CR byte is never part of a pair, so the lines
  // convert exactly as the whole text would.
  auto convert = [&](size_t from, size_t to) {
    if (to == from) return;
    const int n = static_cast<int>(to - from);
    w += static_cast<size_t>(std::max(0, plat::MultiByteToWideChar(plat::CP_ACP, 0, text.data() + from, n,
                                                                   out.data() + w, n)));
  };
  size_t from = 0;
  for (size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', lf + 1)) {
    convert(from, lf);
    if (lf == 0 || text[lf - 1] != '\r') out[w++] = u'\r';
    out[w++] = u'\n';
    from = lf + 1;
  }
  convert(from, text.size());
  out.resize(w);
}

int ConvertCharsToWide(const char* text, std::u16string& out) {
  return ConvertStringToWide(text ? std::string_view(text) : std::string_view(), out);
}

void ConvertUtf8ToSjis(std::string& text) {
  std::u16string wide;
  if (!MultiToWide(plat::CP_UTF8, text, wide)) {
    text.clear();
    return;
  }
  text = ReceivedWideToSjis(wide);
}

int ConvertWideToJis(std::u16string_view wide, std::string& out) {
  std::string sjis;
  out.clear();
  if (!WideToCodePage(wide, nullptr, sjis)) return wide.empty() ? 1 : 0;
  UseNecFormsOfIbmCodes(sjis);
  ConvertSjisToJis(sjis, out);
  return 1;
}

std::string ConvertWideToJisText(std::u16string_view wide) {
  std::string out;
  ConvertWideToJis(wide, out);
  return out;
}

bool HasCharactersBeyondJis(std::u16string_view wide) {
  if (IsAsciiText(wide)) return false;
  std::string sjis;
  WideToCodePage(wide, nullptr, sjis);
  UseNecFormsOfIbmCodes(sjis);
  const auto* s = reinterpret_cast<const uint8_t*>(sjis.data());
  for (size_t i = 0; i < sjis.size(); ++i) {
    if (!plat::IsDBCSLeadByte(s[i])) continue;
    // NEC's row 13, the NEC-selected IBM rows and the IBM rows.
    if (s[i] == 0x87 || s[i] == 0xED || s[i] == 0xEE || s[i] >= 0xFA) return true;
    ++i;
  }
  return false;
}

bool IsAsciiText(std::u16string_view text) {
  for (char16_t c : text)
    if (c >= 0x80) return false;
  return true;
}

bool IsAsciiText(std::string_view text) {
  for (char c : text)
    if (static_cast<uint8_t>(c) >= 0x80) return false;
  return true;
}
