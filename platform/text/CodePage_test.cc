#include "platform/text/CodePage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <random>
#include <string>
#include <vector>

#include "platform/errors/LastError.h"

namespace plat {
namespace {

TEST(CodePage, Cp932KnownCharactersBothWays) {
  struct Case {
    std::string sjis;
    std::u16string wide;
  } cases[] = {
      {"\x93\xfa\x96\x7b\x8c\xea", u"日本語"},
      {"abc\x5c~", u"abc\\~"},
      {"\xb1\xdf", u"\uFF71\uFF9F"},           // half-width katakana
      {"\x87\x40", u"\u2460"},                  // NEC row 13: circled 1
      {"\xf0\x40\xf9\xfc", u"\uE000\uE757"},    // user-defined rows hold the pictograms
      {"\x81\x60", u"\uFF5E"},                  // wave dash as the phone maps it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SjisToWide(c.sjis), c.wide) << c.sjis;
    EXPECT_EQ(WideToSjis(c.wide), c.sjis) << c.sjis;
  }
}

// Our tables must agree with glibc's CP932 converter on every double-byte code.
TEST(CodePage, AgreesWithIconvOnEveryPair) {
  iconv_t cd = iconv_open("UTF-16LE", "CP932");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  int checked = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsDBCSLeadByte(static_cast<uint8_t>(lead))) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      char16_t want = 0;
      char* ip = in;
      char* op = reinterpret_cast<char*>(&want);
      size_t il = 2, ol = 2;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      bool mapped = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && ol == 0;
      char16_t got[2];
      int n = MultiByteToWideChar(CP_932, MB_ERR_INVALID_CHARS, in, 2, got, 2);
      if (mapped) {
        ASSERT_EQ(n, 1) << std::hex << lead << trail;
        ASSERT_EQ(got[0], want) << std::hex << lead << trail;
        ++checked;
      } else {
        ASSERT_EQ(n, 0) << std::hex << lead << trail;
      }
    }
  }
  iconv_close(cd);
  EXPECT_GT(checked, 7000);
}

TEST(CodePage, SizeQueryStrictModeAndReplacement) {
  EXPECT_EQ(MultiByteToWideChar(CP_932, 0, "\x93\xfa" "a", 3, nullptr, 0), 2);
  EXPECT_EQ(MultiByteToWideChar(CP_932, 0, "ab", -1, nullptr, 0), 3);  // counts the NUL

  char16_t buf[4];
  EXPECT_EQ(MultiByteToWideChar(CP_932, MB_ERR_INVALID_CHARS, "\x81", 1, buf, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(MultiByteToWideChar(CP_932, 0, "\x81" "0", 2, buf, 4), 2);  // "0" is no trail byte
  EXPECT_EQ(buf[0], u'\u30FB');
  EXPECT_EQ(buf[1], u'0');

  EXPECT_EQ(MultiByteToWideChar(CP_932, 0, "abc", 3, buf, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  bool used = false;
  char out[8];
  int n = WideCharToMultiByte(CP_932, 0, u"\u00e9x", 2, out, 8, "\x81\xac", &used);
  EXPECT_TRUE(used);
  EXPECT_EQ(std::string(out, n), "\x81\xac" "x");
  EXPECT_EQ(WideToSjis(u"\u00e9"), "?");
}

// One replacement per character: a surrogate pair is one, a lone half is one.
TEST(CodePage, SurrogatesAreReplacedPerCharacter) {
  const char16_t high = 0xD83D, low = 0xDE00;  // U+1F600 as a pair
  struct Case {
    std::u16string wide;
    std::string sjis;
  } cases[] = {
      {u"\U0001F600", "?"},
      {u"a\U0001F600", "a?"},  // the pair at the end
      {u"\U0001F600\U0001F600b", "??b"},
      {u"\u3042\U0001F600\u4E9C", "\x82\xA0?\x88\x9F"},
      {std::u16string{high}, "?"},
      {std::u16string{low}, "?"},
      {std::u16string{u'x', high, u'y'}, "x?y"},
      {std::u16string{low, high}, "??"},  // reversed halves are two lone ones
      {std::u16string{high, high, low}, "??"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WideToSjis(c.wide), c.sjis) << WideToUtf8(c.wide);
    // The size query agrees, and a two-byte default is written once.
    const int n = static_cast<int>(c.wide.size());
    EXPECT_EQ(WideCharToMultiByte(CP_932, 0, c.wide.data(), n, nullptr, 0, nullptr, nullptr),
              static_cast<int>(c.sjis.size()));
    std::string geta(2 * c.wide.size(), '\0');
    geta.resize(static_cast<size_t>(
        WideCharToMultiByte(CP_932, 0, c.wide.data(), n, geta.data(), static_cast<int>(geta.size()), "\x81\xAC",
                            nullptr)));
    std::string want;
    for (char ch : c.sjis) want += ch == '?' ? std::string("\x81\xAC") : std::string(1, ch);
    EXPECT_EQ(geta, want) << WideToUtf8(c.wide);
  }
}

TEST(CodePage, Utf8RoundTripAndInvalidInput) {
  std::u16string wide = u"メール \U0001F600 a";
  EXPECT_EQ(Utf8ToWide(WideToUtf8(wide)), wide);
  EXPECT_EQ(WideToUtf8(u"\xD800"), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ToWide("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong form refused
  char16_t buf[4];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xE3\x81", 2, buf, 4), 0);
}

// Other charsets by their label; bytes that do not decode, and a label the
// converter does not know, are told apart from text.
TEST(CodePage, CharsetsByLabel) {
  std::u16string out = u"kept";
  EXPECT_FALSE(CharsetToWide("x-no-such-set", "abc", out));
  EXPECT_FALSE(CharsetToWide("UTF-8//TRANSLIT", "abc", out));
  EXPECT_EQ(out, u"kept");
  ASSERT_TRUE(CharsetToWide("iso-8859-1", "Caf\xe9", out));
  EXPECT_EQ(out, u"Caf\u00e9");
  ASSERT_TRUE(CharsetToWide("EUC-KR", "a\xff\xff" "b", out));
  EXPECT_EQ(out, u"a\u3013\u3013b");
  ASSERT_TRUE(CharsetToWide("ISO-2022-JP-3", "\x1b$(O-!\x1b(B!", out));  // a stateful set
  EXPECT_EQ(out, u"\u2460!");
}

// Received characters code page 932 lacks take their plain form where one
// exists; the rest the default character.
TEST(CodePage, BestFitForReceivedText) {
  const struct {
    std::u16string wide;
    std::string sjis;
  } cases[] = {
      {u"a\u00a0b", "a b"},                  // non-breaking space
      {u"\u2013\u2014", "-\x81\x5c"},        // en dash, em dash as the code page's dash
      {u"\u00e9\u00df\u0141", "essL"},       // accents dropped, sharp s doubled
      {u"\u2122", "(TM)"},
      {u"\u201c\u4e9c\u201d", "\x81\x67\x88\x9f\x81\x68"},  // in the code page already
      {u"\U0001F600x", "\x81\xacx"},          // no plain form: one default character
  };
  for (const auto& c : cases) EXPECT_EQ(WideToSjisBestFit(c.wide, "\x81\xac"), c.sjis) << WideToUtf8(c.wide);
}

// --- the converters against per-character references ---------------------------

// One character through iconv, the source of the tables: the unit, or 0
// when the bytes do not give exactly one.
char16_t IconvDecode(iconv_t cd, const char* bytes, size_t n) {
  char16_t unit = 0;
  char* ip = const_cast<char*>(bytes);
  char* op = reinterpret_cast<char*>(&unit);
  size_t il = n, ol = 2;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 || ol != 0) return 0;
  return unit;
}

// Code page 932 text decoded a character at a time: a lead byte takes the
// next byte only when that is a trail byte; what does not map is U+30FB.
std::u16string Reference932(iconv_t cd, const std::string& s, bool* clean) {
  std::u16string out;
  *clean = true;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    size_t take = 1;
    if (IsDBCSLeadByte(b) && i + 1 < s.size()) {
      const auto t = static_cast<uint8_t>(s[i + 1]);
      if (t >= 0x40 && t <= 0xFC && t != 0x7F) take = 2;
    }
    char16_t u = IsDBCSLeadByte(b) && take == 1 ? 0 : IconvDecode(cd, s.data() + i, take);
    if (b == 0) u = 0, out.push_back(0);
    else if (u == 0) *clean = false, out.push_back(u'\u30FB');
    else out.push_back(u);
    i += take;
  }
  return out;
}

// RFC 3629 decoding; every byte of a bad sequence is one U+FFFD.
std::u16string ReferenceUtf8(const std::string& s, bool* clean) {
  std::u16string out;
  *clean = true;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    const int len = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    uint32_t c = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      const auto t = static_cast<uint8_t>(s[i + k]);
      ok = (t & 0xC0) == 0x80;
      c = c << 6 | (t & 0x3F);
    }
    const uint32_t min[] = {0, 0, 0x80, 0x800, 0x10000};
    ok = ok && c >= min[len] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    if (!ok) {
      *clean = false;
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 | (c - 0x10000) >> 10));
      out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += static_cast<size_t>(len);
  }
  return out;
}

// Random texts: ASCII runs of every length around the eight- and sixteen-byte blocks,
// Shift_JIS pairs of every lead range (NEC row 13, the user-defined rows),
// half-width katakana, UTF-8 sequences, lone and cut bytes, NULs.
std::vector<std::string> RandomTexts(uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return static_cast<char>(lo + static_cast<int>(rng() % (hi - lo + 1))); };
  std::vector<std::string> out;
  for (int t = 0; t < 3000; ++t) {
    std::string s;
    const int pieces = static_cast<int>(rng() % 20);
    for (int p = 0; p < pieces; ++p) {
      switch (rng() % 10) {
        case 0: s.append(rng() % 40, pick(0x20, 0x7E)); break;
        case 1: s += pick(0x81, 0x9F), s += pick(0x40, 0xFC); break;
        case 2: s += pick(0xE0, 0xFC), s += pick(0x40, 0xFC); break;
        case 3: s += '\x87', s += pick(0x40, 0x9E); break;  // NEC special characters
        case 4: s += pick(0xA1, 0xDF); break;
        case 5: s += "\xE3\x81\x82\xF0\x9F\x98\x80"; break;
        case 6: s += pick(0x80, 0xFF); break;
        case 7: s += pick(0xC0, 0xF7), s += pick(0x80, 0xBF); break;
        case 8: s += '\0'; break;
        default: s += pick(0x00, 0xFF); break;
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

// The unchecked path (room for a unit per byte), the checked one (exact
// room) and the size query must agree with each other and the reference.
// The room past the result is left as it was.
void ExpectDecodesAgree(uint32_t cp, const std::string& s, const std::u16string& want, bool clean) {
  const int n = static_cast<int>(s.size());
  std::u16string room(s.size() + 1, u'\uAAAA');
  const int roomUnits = MultiByteToWideChar(cp, 0, s.data(), n, room.data(), n + 1);
  ASSERT_EQ(std::u16string(room.data(), roomUnits), want) << cp << " " << s;
  ASSERT_EQ(room.find_first_not_of(u'\uAAAA', static_cast<size_t>(roomUnits)), std::u16string::npos) << cp << " " << s;
  ASSERT_EQ(MultiByteToWideChar(cp, 0, s.data(), n, nullptr, 0), static_cast<int>(want.size()));
  if (!want.empty()) {
    std::u16string exact(want.size(), u'\0');
    ASSERT_EQ(MultiByteToWideChar(cp, 0, s.data(), n, exact.data(), static_cast<int>(exact.size())),
              static_cast<int>(want.size()));
    ASSERT_EQ(exact, want);
  }
  ASSERT_EQ(MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, s.data(), n, room.data(), n + 1) > 0, clean && n > 0);
}

TEST(CodePage, DecodersMatchPerCharacterReferences) {
  iconv_t cd = iconv_open("UTF-16LE", "CP932");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  bool clean = false;
  for (const std::string& s : RandomTexts(932)) {
    const std::u16string sjis = Reference932(cd, s, &clean);
    ExpectDecodesAgree(CP_932, s, sjis, clean);
    const std::u16string utf8 = ReferenceUtf8(s, &clean);
    ExpectDecodesAgree(CP_UTF8, s, utf8, clean);
  }
  iconv_close(cd);
}

TEST(CodePage, EncodersMatchPerUnitReferences) {
  iconv_t cd = iconv_open("CP932", "UTF-16LE");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::vector<std::string> single(0x10000);
  for (uint32_t u = 1; u < 0x10000; ++u) {
    const char16_t unit = static_cast<char16_t>(u);
    char out[8];
    char* ip = reinterpret_cast<char*>(const_cast<char16_t*>(&unit));
    char* op = out;
    size_t il = 2, ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const bool mapped = !(u >= 0xD800 && u <= 0xDFFF) && iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) &&
                        op - out >= 1 && op - out <= 2;
    single[u] = mapped ? std::string(out, static_cast<size_t>(op - out)) : "\x81\xAC";
  }
  iconv_close(cd);
  std::mt19937 rng(65001);
  for (int t = 0; t < 2000; ++t) {
    std::u16string wide;
    std::string want;
    const int len = static_cast<int>(rng() % 40);
    for (int k = 0; k < len; ++k)
      wide.push_back(static_cast<char16_t>(rng() % 3 == 0 ? 1 + rng() % 0x7F : 1 + rng() % 0xFFFF));
    for (size_t k = 0; k < wide.size(); ++k) {
      // A surrogate pair is one character: one replacement.
      const bool pair = wide[k] >= 0xD800 && wide[k] <= 0xDBFF && k + 1 < wide.size() && wide[k + 1] >= 0xDC00 &&
                        wide[k + 1] <= 0xDFFF;
      want += single[wide[k]];
      if (pair) ++k;
    }
    const int n = static_cast<int>(wide.size());
    std::string room(2 * wide.size() + 2, '\0');
    const int bytes = WideCharToMultiByte(CP_932, 0, wide.data(), n, room.data(), 2 * n + 2, "\x81\xAC", nullptr);
    ASSERT_EQ(std::string(room.data(), bytes), want);
    if (!want.empty()) {
      std::string exact(want.size(), '\0');
      ASSERT_EQ(WideCharToMultiByte(CP_932, 0, wide.data(), n, exact.data(), static_cast<int>(exact.size()),
                                    "\x81\xAC", nullptr),
                static_cast<int>(want.size()));
      ASSERT_EQ(exact, want);
      const std::string u8 = WideToUtf8(wide);
      std::string tight(u8.size(), '\0');
      ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, tight.data(), static_cast<int>(tight.size()), nullptr,
                                    nullptr),
                static_cast<int>(u8.size()));
      ASSERT_EQ(tight, u8);
      // Back through the reference: a lone surrogate became U+FFFD.
      std::u16string repaired = wide;
      for (size_t k = 0; k < repaired.size(); ++k) {
        const bool high = repaired[k] >= 0xD800 && repaired[k] <= 0xDBFF;
        if (high && k + 1 < repaired.size() && repaired[k + 1] >= 0xDC00 && repaired[k + 1] <= 0xDFFF) ++k;
        else if (repaired[k] >= 0xD800 && repaired[k] <= 0xDFFF) repaired[k] = u'\uFFFD';
      }
      bool clean = false;
      ASSERT_EQ(ReferenceUtf8(u8, &clean), repaired);
    }
  }
}

}  // namespace
}  // namespace plat
