// The fast decoding paths against slow references (the code page's own
// conversion of the whole text, byte-by-byte decoders), over every pair and
// over random and edge texts.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

#include <random>
#include <string>
#include <vector>

#include "corvane/mime/JapaneseCharset.h"
#include "corvane/mime/HexBytes_test.h"
#include "corvane/mime/TransferCodec.h"
#include "platform/text/CodePage.h"

// A named namespace: the test sources of a folder build as one unit.
namespace charset_differential {

// --- references ---------------------------------------------------------------

bool CodePageMaps(uint8_t lead, uint8_t trail) {
  const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  char16_t unit[2];
  return plat::MultiByteToWideChar(plat::CP_ACP, plat::MB_ERR_INVALID_CHARS, pair, 2, unit, 2) > 0;
}

// The map has rows for the leads 0x81-0x9F and 0xE0-0xEF only; a lead from
// 0xC0 up reads row lead - 0xC0, so 0xC1-0xDF see the rows of 0x81-0x9F.
bool ReferenceInvalid(uint8_t lead, uint8_t trail) {
  if (lead == 0xF0 || lead == 0xF1 || (lead >= 0xF4 && lead <= 0xFC))
    return !((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC));
  if (lead < 0x80 || (lead >= 0xA0 && lead < 0xC0)) return true;
  const int row = lead <= 0x9F ? lead - 0x80 : lead - 0xC0;
  const int mapped = row <= 0x1F ? row + 0x80 : row + 0xC0;  // the lead that filled the row
  if (!((mapped >= 0x81 && mapped <= 0x9F) || (mapped >= 0xE0 && mapped <= 0xEF))) return true;
  if (trail < 0x40 || trail > 0xFC || trail == 0x7F) return true;
  return !CodePageMaps(static_cast<uint8_t>(mapped), trail);
}

void ReferenceReplace(std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    if (!plat::IsDBCSLeadByte(lead)) {
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) break;
    if (ReferenceInvalid(lead, static_cast<uint8_t>(text[i + 1]))) {
      text[i] = '\x81';
      text[i + 1] = '\xAC';
    }
    i += 2;
  }
}

// The published arithmetic, without range checks.
void ReferenceJisPair(uint8_t& b1, uint8_t& b2) {
  const unsigned j1 = b1, j2 = b2, h = j1 / 2;
  if (j1 & 1) {
    b1 = static_cast<uint8_t>(h < 47 ? h + 0x71 : h + 0xB1);
    b2 = static_cast<uint8_t>(j2 > 0x5F ? j2 + 0x20 : j2 + 0x1F);
  } else {
    b1 = static_cast<uint8_t>(h < 48 ? h + 0x70 : h + 0xB0);
    b2 = static_cast<uint8_t>(j2 + 0x7E);
  }
}

// ISO-2022-JP a byte at a time: the escapes (three bytes, all present), SO
// and SI switch modes; in JIS X 0208 mode a byte above 0x20 takes the next
// one with it (pass-through pictograms stay raw), a lone last byte is copied.
std::string ReferenceJisToSjis(const std::string& in) {
  enum { kAscii, kKana, kKanji } mode = kAscii;
  std::string out;
  const auto* s = reinterpret_cast<const uint8_t*>(in.data());
  const size_t n = in.size();
  for (size_t r = 0; r < n;) {
    const uint8_t c = s[r];
    if (c == 0x1B && r + 2 < n) {
      const uint8_t a = s[r + 1], b = s[r + 2];
      if (a == '$' && (b == 'B' || b == '@')) { mode = kKanji; r += 3; continue; }
      if (a == '(' && (b == 'B' || b == 'J')) { mode = kAscii; r += 3; continue; }
      if (a == '(' && b == 'I') { mode = kKana; r += 3; continue; }
    }
    if (c == 0x0F) { mode = kAscii; ++r; continue; }
    if (c == 0x0E) { mode = kKana; ++r; continue; }
    if (mode == kKanji && c > 0x20 && r + 1 < n) {
      uint8_t b1 = c, b2 = s[r + 1];
      if (!IsPassThroughPictogram(b1, b2)) ReferenceJisPair(b1, b2);
      out += static_cast<char>(b1);
      out += static_cast<char>(b2);
      r += 2;
      continue;
    }
    out += static_cast<char>(mode == kKana && c >= 0x21 && c <= 0x5F ? c + 0x80 : c);
    ++r;
  }
  return out;
}

// The published arithmetic (row 0x5E, lead 0xDE, below the katakana gap).
void ReferenceEucPair(uint8_t& b1, uint8_t& b2) {
  const unsigned e1 = b1, e2 = b2, h = e1 / 2;
  if (e1 & 1) {
    b1 = static_cast<uint8_t>(h < 0x6F ? h + 0x31 : h + 0x71);
    b2 = static_cast<uint8_t>(e2 > 0xDF ? e2 - 0x60 : e2 - 0x61);
  } else {
    b1 = static_cast<uint8_t>(h < 0x70 ? h + 0x30 : h + 0x70);
    b2 = static_cast<uint8_t>(e2 - 2);
  }
}

// EUC-JP a byte at a time: a high byte takes the next with it as a pair; the
// single shifts 0x8E (the kana byte after it kept) and 0x8F (three bytes,
// the geta mark); a high byte last of all is copied.
std::string ReferenceEucToSjis(const std::string& in) {
  std::string out;
  const auto* s = reinterpret_cast<const uint8_t*>(in.data());
  const size_t n = in.size();
  for (size_t i = 0; i < n;) {
    const uint8_t c = s[i];
    if (c < 0x80 || i + 1 >= n) {
      out += static_cast<char>(c);
      ++i;
    } else if (c == 0x8E) {
      out += static_cast<char>(s[i + 1]);
      i += 2;
    } else if (c == 0x8F && i + 2 < n) {
      out += "\x81\xAC";
      i += 3;
    } else {
      uint8_t b1 = c, b2 = s[i + 1];
      ReferenceEucPair(b1, b2);
      out += static_cast<char>(b1);
      out += static_cast<char>(b2);
      i += 2;
    }
  }
  return out;
}

// The whole text through the code page, then a CR spread before each LF
// whose unit before it is no CR.
std::u16string ReferenceWideCrLf(std::string text) {
  if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  const std::u16string wide = plat::SjisToWide(text);
  std::u16string out;
  for (size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] == u'\n' && (i == 0 || wide[i - 1] != u'\r')) out.push_back(u'\r');
    out.push_back(wide[i]);
  }
  return out;
}

// Quoted-printable a byte at a time: soft breaks of either order (blanks
// before them allowed), hex pairs; any other '=' stays as it is.
std::string ReferenceQuotedPrintable(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i++];
    if (c != '=') {
      out.push_back(c);
      continue;
    }
    size_t j = i;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    if (j == text.size() || text[j] == '\n' || text[j] == '\r') {
      i = j;
      if (i == text.size()) continue;
      const char first = text[i++];
      if (i < text.size() && (text[i] == '\n' || text[i] == '\r') && text[i] != first) ++i;
      continue;
    }
    if (i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
      out.push_back(static_cast<char>(std::strtol(text.substr(i, 2).c_str(), nullptr, 16)));
      i += 2;
      continue;
    }
    out.push_back('=');
  }
  return out;
}

// --- random and edge texts ----------------------------------------------------

// Texts that mix ASCII runs of every length (the eight-byte skip and its
// tail), pairs from every lead and trail range, half-width katakana, the
// vendor rows, escapes and line ends, and plain random bytes.
std::vector<std::string> Texts() {
  std::mt19937 rng(1215);
  std::vector<std::string> out;
  auto pick = [&](int lo, int hi) { return static_cast<char>(lo + static_cast<int>(rng() % (hi - lo + 1))); };
  for (int t = 0; t < 3000; ++t) {
    std::string s;
    const int pieces = static_cast<int>(rng() % 24);
    for (int p = 0; p < pieces; ++p) {
      switch (rng() % 10) {
        case 0: s.append(rng() % 20, pick(0x20, 0x7E)); break;
        case 1: s += pick(0x81, 0x9F), s += pick(0x40, 0xFC); break;
        case 2: s += pick(0xE0, 0xFC), s += pick(0x40, 0xFC); break;
        case 3: s += pick(0xA1, 0xDF); break;                        // half-width katakana
        case 4: s += pick(0xF0, 0xF9), s += pick(0x00, 0xFF); break;  // vendor rows, any trail
        case 5: s += "\x1b$B"; break;
        case 6: s += rng() % 2 ? "\r\n" : "\n"; break;
        case 7: s += pick(0x80, 0xFF); break;  // a lone high byte, maybe a lead before a line end
        case 8: s += '=', s += pick(0x00, 0x7F), s += pick(0x00, 0x7F); break;  // escapes, good and bad
        default: s += pick(0x00, 0xFF), s += pick(0x00, 0xFF); break;
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

TEST(CharsetDifferential, InvalidPairTestMatchesTheCodePageOnEveryCode) {
  for (int lead = 0; lead < 256; ++lead)
    for (int trail = 0; trail < 256; ++trail)
      ASSERT_EQ(IsInvalidSjis(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)),
                ReferenceInvalid(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)))
          << std::hex << lead << " " << trail;
}

TEST(CharsetDifferential, ReplaceInvalidSjisMatchesThePairByPairWalk) {
  for (const std::string& text : Texts()) {
    std::string fast = text, slow = text;
    ReplaceInvalidSjis(fast);
    ReferenceReplace(slow);
    ASSERT_EQ(Hex(fast), Hex(slow)) << Hex(text);
  }
  // A pair that straddles the end of an eight-byte ASCII block, and a lead
  // as the very last byte after one.
  for (std::string text : {std::string("abcdefg\xF2\x40xyz"), std::string("abcdefgh\xF3"), std::string("1234567\x85")}) {
    std::string slow = text;
    ReplaceInvalidSjis(text);
    ReferenceReplace(slow);
    EXPECT_EQ(Hex(text), Hex(slow));
  }
}

TEST(CharsetDifferential, JisDecoderMatchesTheByteByByteRules) {
  for (int j1 = 0; j1 < 256; ++j1)
    for (int j2 = 0; j2 < 256; ++j2) {
      uint8_t a1 = static_cast<uint8_t>(j1), a2 = static_cast<uint8_t>(j2), b1 = a1, b2 = a2;
      JisToSjisPair(a1, a2);
      ReferenceJisPair(b1, b2);
      ASSERT_EQ(a1 << 8 | a2, b1 << 8 | b2) << std::hex << j1 << " " << j2;
    }
  // JIS-shaped texts: every escape, cut ones at the end, SO and SI, pairs of
  // the whole 0x21-0x7E square and the vendor rows, raw pictograms, blanks.
  std::mt19937 rng(2022);
  auto pick = [&](int lo, int hi) { return static_cast<char>(lo + static_cast<int>(rng() % (hi - lo + 1))); };
  const char* const escapes[] = {"\x1b$B", "\x1b$@", "\x1b(B", "\x1b(J", "\x1b(I", "\x0e", "\x0f", "\x1b$A", "\x1b"};
  for (int t = 0; t < 4000; ++t) {
    std::string s;
    const int pieces = static_cast<int>(rng() % 16);
    for (int p = 0; p < pieces; ++p) {
      switch (rng() % 7) {
        case 0: s += escapes[rng() % 9]; break;
        case 1: s += pick(0x21, 0x7E), s += pick(0x21, 0x7E); break;
        case 2: s += pick(0x21, 0x7E); break;  // an odd byte shifts the pairs
        case 3: s += '\xF9', s += pick(0x40, 0xFC); break;
        case 4: s += rng() % 2 ? "\n" : " "; break;
        case 5: s += pick(0x75, 0x7E), s += pick(0x21, 0x7E); break;  // rows beyond JIS X 0208
        default: s += pick(0x00, 0xFF); break;
      }
    }
    if (rng() % 4 == 0) s += std::string("\x1b$B").substr(0, 1 + rng() % 2);  // an escape cut by the end
    std::string fast = s;
    ConvertJisToSjis(fast);
    ASSERT_EQ(Hex(fast), Hex(ReferenceJisToSjis(s))) << Hex(s);
  }
}

TEST(CharsetDifferential, EucDecoderMatchesTheByteByByteRules) {
  for (int e1 = 0; e1 < 256; ++e1)
    for (int e2 = 0; e2 < 256; ++e2) {
      uint8_t a1 = static_cast<uint8_t>(e1), a2 = static_cast<uint8_t>(e2), b1 = a1, b2 = a2;
      EucToSjisPair(a1, a2);
      ReferenceEucPair(b1, b2);
      ASSERT_EQ(a1 << 8 | a2, b1 << 8 | b2) << std::hex << e1 << " " << e2;
    }
  // EUC-shaped texts: ASCII runs of every length around pairs, kana after a
  // single shift and JIS X 0212 characters (where the text starts to
  // shrink), and shifts or leads cut by the end.
  std::mt19937 rng(2019);
  auto pick = [&](int lo, int hi) { return static_cast<char>(lo + static_cast<int>(rng() % (hi - lo + 1))); };
  for (int t = 0; t < 4000; ++t) {
    std::string s;
    const int pieces = static_cast<int>(rng() % 20);
    for (int p = 0; p < pieces; ++p) {
      switch (rng() % 6) {
        case 0: s.append(rng() % 20, pick(0x20, 0x7E)); break;
        case 1: s += pick(0xA1, 0xFE), s += pick(0xA1, 0xFE); break;
        case 2: s += '\x8E', s += pick(0xA1, 0xDF); break;
        case 3: s += '\x8F', s += pick(0xA1, 0xFE), s += pick(0xA1, 0xFE); break;
        case 4: s += rng() % 2 ? "\n" : "\r\n"; break;
        default: s += pick(0x80, 0xFF); break;
      }
    }
    std::string fast = s;
    ConvertEucToSjis(fast);
    ASSERT_EQ(Hex(fast), Hex(ReferenceEucToSjis(s))) << Hex(s);
  }
}

TEST(CharsetDifferential, WideCrLfMatchesTheWholeTextConversion) {
  std::u16string fast;
  for (const std::string& text : Texts()) {
    ConvertStringToWideCrLf(text, fast);
    ASSERT_EQ(fast, ReferenceWideCrLf(text)) << Hex(text);
  }
  for (const std::string& text : {std::string("\n"), std::string("\n\n"), std::string("\r\n"), std::string("a\r"),
                                  std::string("\x88\n\x9F"), std::string("\x88\r\n"), std::string("a\nb\0c\nd", 7),
                                  std::string("\x88")}) {
    ConvertStringToWideCrLf(text, fast);
    EXPECT_EQ(fast, ReferenceWideCrLf(text)) << Hex(text);
  }
}

TEST(CharsetDifferential, QuotedPrintableMatchesTheByteByteDecoder) {
  for (const std::string& text : Texts()) ASSERT_EQ(Hex(DecodeQuotedPrintableText(text)), Hex(ReferenceQuotedPrintable(text)));
  for (const std::string text : {"=", "=4", "=41", "=00", "= 1", "=\r", "=\n\r", "=\r\n=\n\n", "a=zzb", "=4="})
    EXPECT_EQ(Hex(DecodeQuotedPrintableText(text)), Hex(ReferenceQuotedPrintable(text))) << text;
}

}  // namespace charset_differential
