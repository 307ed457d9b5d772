#include "corvane/mime/JapaneseCharset.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "corvane/mime/Email.h"
#include "corvane/mime/HexBytes_test.h"
#include "corvane/mime/PictogramTags.h"
#include "platform/text/CodePage.h"

namespace {

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(EmailRecord, ClearKeepsTheProgramsFieldsAndInlineFiles) {
  Email e;
  e.from = u"a@b";
  e.to = {u"x@y"};
  e.subject = u"s";
  e.mlName = u"list";
  e.auxText1 = u"1";
  e.auxText3 = u"3";
  e.inlineFiles.resize(1);
  e.attachments.resize(2);
  e.date.wYear = 2008;
  e.pictureMail = e.feed = e.feedDownload = e.simpleDecode = e.nested = true;
  e.dateLine = "Date: x\r\n";
  ClearEmail(&e);
  EXPECT_TRUE(e.from.empty() && e.to.empty() && e.subject.empty() && e.attachments.empty() && e.dateLine.empty());
  EXPECT_EQ(e.date.wYear, 0);
  EXPECT_FALSE(e.pictureMail || e.feed || e.feedDownload || e.simpleDecode || e.nested);
  EXPECT_EQ(e.mlName, u"list");
  EXPECT_EQ(e.auxText1, u"1");
  EXPECT_EQ(e.auxText3, u"3");
  EXPECT_EQ(e.inlineFiles.size(), 1u);
}

// Every JIS X 0208 position: JIS -> Shift_JIS -> JIS and -> EUC -> Shift_JIS
// must be exact, and EUC-JP must be JIS with the high bits set.
TEST(PairArithmetic, WholeJisTableRoundTrips) {
  for (int j1 = 0x21; j1 <= 0x7E; ++j1) {
    for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
      uint8_t s1 = j1, s2 = j2;
      JisToSjisPair(s1, s2);
      ASSERT_TRUE(IsSjisDoubleByte(s1, s2)) << std::hex << j1 << " " << j2;
      uint8_t b1 = s1, b2 = s2;
      SjisToJisPair(b1, b2);
      ASSERT_EQ(b1, j1);
      ASSERT_EQ(b2, j2);
      uint8_t e1 = s1, e2 = s2;
      SjisToEucPair(e1, e2);
      ASSERT_EQ(e1, j1 | 0x80) << std::hex << j1 << " " << j2;
      ASSERT_EQ(e2, j2 | 0x80);
      uint8_t t1 = j1 | 0x80, t2 = j2 | 0x80;
      EucToSjisPair(t1, t2);
      ASSERT_EQ(t1, s1) << std::hex << j1 << " " << j2;
      ASSERT_EQ(t2, s2);
    }
  }
  uint8_t a = 0xDE, b = 0xFE;  // row 0x5E stays below the katakana bytes
  EucToSjisPair(a, b);
  EXPECT_EQ(Hex(Bytes({a, b})), "9F FC");
}

TEST(PairArithmetic, WholeTableStreamsRoundTrip) {
  std::string sjis;
  for (int j1 = 0x21; j1 <= 0x7E; ++j1) {
    for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
      uint8_t s1 = j1, s2 = j2;
      JisToSjisPair(s1, s2);
      sjis.push_back(static_cast<char>(s1));
      sjis.push_back(static_cast<char>(s2));
    }
    sjis += "\n";  // line ends force mode switches
  }
  std::string jis = ConvertSjisToJis(sjis);
  std::string back = jis;
  ConvertJisToSjis(back);
  EXPECT_TRUE(back == sjis);
  std::string euc = sjis;
  ConvertSjisToEuc(euc);
  EXPECT_EQ(DetectCharset(euc), kCharsetEuc);
  ConvertEucToSjis(euc);
  EXPECT_TRUE(euc == sjis);
}

// Independent oracle: the CJK codec test files of the Python test suite.
TEST(JapaneseCharset, ReproducesTheCjkEncodingsFiles) {
  const std::string dir = "/usr/lib/python3.11/test/cjkencodings/";
  const std::string sjis = ReadFile(dir + "shift_jis.txt");
  const std::string jis = ReadFile(dir + "iso2022_jp.txt");
  const std::string euc = ReadFile(dir + "euc_jp.txt");
  ASSERT_FALSE(sjis.empty() || jis.empty() || euc.empty()) << "libpython3.11-testsuite missing";
  EXPECT_TRUE(ConvertSjisToJis(sjis) == jis);
  std::string t = jis;
  ConvertJisToSjis(t);
  EXPECT_TRUE(t == sjis);
  t = euc;
  ConvertEucToSjis(t);
  EXPECT_TRUE(t == sjis);
  t = sjis;
  ConvertSjisToEuc(t);
  EXPECT_TRUE(t == euc);
  EXPECT_EQ(DetectCharset(jis), kCharsetJis);
  EXPECT_EQ(DetectCharset(sjis), kCharsetSjis);
  EXPECT_EQ(DetectCharset(euc), kCharsetEuc);
  for (const char* name : {"shift_jis-utf8.txt", "iso2022_jp-utf8.txt", "euc_jp-utf8.txt"}) {
    const std::string utf8 = ReadFile(dir + name);
    std::u16string wide;
    ConvertStringToWide(sjis, wide);
    EXPECT_TRUE(plat::WideToUtf8(wide) == utf8) << name;
    std::string back = utf8;
    ConvertUtf8ToSjis(back);
    EXPECT_TRUE(back == sjis) << name;
  }
}

TEST(SjisToJis, KanaModesAndPictograms) {
  struct Case {
    std::string in;
    std::string jis;
  } cases[] = {
      {Bytes({0xB6, 0xDE}), "1B 24 42 25 2C 1B 28 42"},              // KA + voiced = GA
      {Bytes({0xB1, 0xDE}), "1B 24 42 25 22 21 2B 1B 28 42"},        // A has no voiced form
      {Bytes({0xCA, 0xDF}), "1B 24 42 25 51 1B 28 42"},              // HA + semi-voiced = PA
      {Bytes({0x88, 0x9F, '\n', 0x88, 0x9F}),                        // line end in ASCII mode
       "1B 24 42 30 21 1B 28 42 0A 1B 24 42 30 21 1B 28 42"},
      {Bytes({0x88, 0x9F, 0xF8, 0x9F, 0x88, 0x9F}),                  // pass-through pictogram stays raw
       "1B 24 42 30 21 1B 28 42 F8 9F 1B 24 42 30 21 1B 28 42"},
      {"", ""},
      {"abc", "61 62 63"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(ConvertSjisToJis(c.in)), c.jis) << Hex(c.in);
  EXPECT_LE(ConvertSjisToJis(Bytes({0xB1, 'a', 0xB1, 'a'})).size(), 3 * MeasureJisLength(Bytes({0xB1, 'a', 0xB1, 'a'})) + 5);
}

TEST(JisToSjis, EscapesShiftsAndOddInput) {
  struct Case {
    std::string in;
    std::string sjis;
  } cases[] = {
      {"\x1b$B0!\x1b(Ba", "88 9F 61"},
      {"\x1b$@0!\x1b(Ja", "88 9F 61"},                   // old JIS and JIS-Roman
      {"\x0e\x36\x0f\x36", "B6 36"},                     // SO/SI removed, following byte kept
      {"\x1b(I\x36\x5e\x1b(B\x36", "B6 DE 36"},          // ESC ( I katakana
      {"\x1b$B0!\n0!\x1b(B", "88 9F 0A 88 9F"},          // line end inside JIS mode
      {"\x1b$B0", "30"},                                 // lone first byte at the end
      {"\x1b$(Dx", "1B 24 28 44 78"},                    // unknown escape copied
      {Bytes({0x1B, '$', 'B', 0xF8, 0x9F, 0x1B, '(', 'B'}), "F8 9F"},  // pass-through pair kept
  };
  for (const Case& c : cases) {
    std::string t = c.in;
    ConvertJisToSjis(t);
    EXPECT_EQ(Hex(t), c.sjis) << Hex(c.in);
  }
}

TEST(DetectCharset, Table) {
  struct Case {
    std::string in;
    int result;
    int ignoringPictograms;
  } cases[] = {
      {"", kCharsetAscii, kCharsetAscii},
      {"plain text", kCharsetAscii, kCharsetAscii},
      {"a\x1b$B0!", kCharsetJis, kCharsetJis},
      {Bytes({0xFD, 0xA1}), kCharsetEuc, kCharsetEuc},           // no Shift_JIS lead
      {Bytes({'a', 0xFE, 0xFE}), kCharsetEuc, kCharsetEuc},
      {Bytes({0x88, 0x9F}), kCharsetSjis, kCharsetSjis},
      {Bytes({0xB0, 0xA1}), kCharsetEuc, kCharsetEuc},           // valid in both: EUC wins
      {Bytes({0xF8, 0x9F}), kCharsetSjis, kCharsetAscii},        // web pictogram
      {Bytes({0xF8, 0x9F, 0xB0, 0xA1}), kCharsetSjis, kCharsetEuc},
      {Bytes({0x8E, 0xB1, 0xB0, 0xA1}), kCharsetSjis, kCharsetSjis},
      {Bytes({0xB1}), kCharsetSjis, kCharsetSjis},               // lone half-width katakana
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectCharset(c.in), c.result) << Hex(c.in);
    EXPECT_EQ(DetectCharsetIgnoringPictograms(c.in), c.ignoringPictograms) << Hex(c.in);
  }
}

TEST(ReplaceInvalidSjis, VendorRowsAndUnmappedCodes) {
  std::string t = Bytes({0xF2, 0x40, 0xF3, 0x40, 0xF0, 0x40, 0xF5, 0x40, 0x85, 0x40, 0x88, 0x9F, 'a', 0xF0, 0x3F, 0x88});
  ReplaceInvalidSjis(t);
  EXPECT_EQ(Hex(t), "81 AC 81 AC F0 40 F5 40 81 AC 88 9F 61 81 AC 88");
}

TEST(WideConversions, EmptyInputsFailuresAndReplacements) {
  std::string out = "kept";
  EXPECT_EQ(ConvertWtoS(u"", out), 0);
  EXPECT_EQ(ConvertWtoS(std::u16string(1, u'\0'), out), 0);
  EXPECT_EQ(out, "kept");
  EXPECT_EQ(ConvertWtoS(u"\u4E9Ca", out), 4);  // two bytes, one byte, the terminator
  EXPECT_EQ(Hex(out), "88 9F 61");
  EXPECT_EQ(ConvertWtoS(u"\u0101", out), 2);  // not in the code page: default character
  EXPECT_EQ(out, "?");
  ConvertWideToSjis(u"\u0101x", out);
  EXPECT_EQ(Hex(out), "81 AC 78");
  std::u16string wide;
  EXPECT_EQ(ConvertStringToWide(Bytes({0x88, 0x9F, 'b'}), wide), 3);
  EXPECT_EQ(wide, u"\u4E9Cb");
  EXPECT_EQ(ConvertStringToWide("", wide), 1);
  EXPECT_TRUE(wide.empty());
  // Received text: a letter the code page lacks becomes its base letter, a
  // character without a plain form (an emoji) the geta mark.
  std::string u8 = "\xC4\x81\xF0\x9F\x98\x80\xE4\xBA\x9C";
  ConvertUtf8ToSjis(u8);
  EXPECT_EQ(Hex(u8), "61 81 AC 88 9F");
  EXPECT_EQ(ConvertWideToJisText(u"\u4E9C"), "\x1b$B0!\x1b(B");
  EXPECT_TRUE(IsAsciiText(u""));
  EXPECT_FALSE(IsAsciiText(u"a\u00e9"));
}

// A character outside the code page is replaced once, also when it takes two
// UTF-16 units; a lone half of a pair is one character of its own.
TEST(WideConversions, OneReplacementPerCharacter) {
  const char16_t high = 0xD83D, low = 0xDE00;
  struct Case {
    std::u16string wide;
    const char* sjis;  // ConvertWideToSjis
    const char* jis;   // ConvertWideToJisWithTags, as outgoing mail
  } cases[] = {
      {u"\U0001F600", "81 AC", "3F"},
      {u"\u3042\U0001F600", "82 A0 81 AC", "1B 24 42 24 22 1B 28 42 3F"},
      {u"\U0001F600\u3042", "81 AC 82 A0", "3F 1B 24 42 24 22 1B 28 42"},
      {std::u16string{high, u'a'}, "81 AC 61", "3F 61"},
      {std::u16string{u'a', low}, "61 81 AC", "61 3F"},
  };
  for (const Case& c : cases) {
    std::string out;
    ConvertWideToSjis(c.wide, out);
    EXPECT_EQ(Hex(out), c.sjis) << c.sjis;
    out.clear();
    ConvertWideToJisWithTags(c.wide, out);
    EXPECT_EQ(Hex(out), c.jis) << c.sjis;
  }
  std::string out;
  EXPECT_EQ(ConvertWtoS(u"\U0001F600", out), 2);
  EXPECT_EQ(out, "?");
}

}  // namespace
