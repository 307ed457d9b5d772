#include "platform/text/CodePage.h"

#include <gtest/gtest.h>
#include <iconv.h>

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

TEST(CodePage, Utf8RoundTripAndInvalidInput) {
  std::u16string wide = u"メール \U0001F600 a";
  EXPECT_EQ(Utf8ToWide(WideToUtf8(wide)), wide);
  EXPECT_EQ(WideToUtf8(u"\xD800"), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ToWide("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong form refused
  char16_t buf[4];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xE3\x81", 2, buf, 4), 0);
}

}  // namespace
}  // namespace plat
