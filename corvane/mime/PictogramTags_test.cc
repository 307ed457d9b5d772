#include "corvane/mime/PictogramTags.h"

#include <gtest/gtest.h>

#include <string>

#include "corvane/mime/JapaneseCharset.h"

namespace {

std::string Collapse(std::string s) {
  CollapsePictogramTags(s);
  return s;
}

// The wide form of a vendor-row code (F040 -> U+E000 ...).
std::u16string Pict(uint8_t lead, uint8_t trail) {
  std::u16string w;
  ConvertStringToWide(std::string{static_cast<char>(lead), static_cast<char>(trail)}, w);
  return w;
}

TEST(PictogramTags, TableIsOrderedAndComplete) {
  ASSERT_EQ(PictogramTagCount, 163u);
  for (size_t i = 1; i < PictogramTagCount; ++i) EXPECT_LT(PictogramTagTable[i - 1].code, PictogramTagTable[i].code);
  for (size_t i = 0; i < PictogramTagCount; ++i) EXPECT_EQ(std::string(PictogramTagTable[i].tag).size(), PictogramTagTable[i].length);
  EXPECT_STREQ(FindPictogramTag(0xF1, 0x50)->tag, "<#TS-CRY>");
  EXPECT_EQ(FindPictogramTag(0xF0, 0xD8), nullptr);
  int passThrough = 0;
  for (int lead = 0x80; lead <= 0xFF; ++lead)
    for (int trail = 0; trail <= 0xFF; ++trail) {
      if (!IsPassThroughPictogram(lead, trail)) continue;
      ++passThrough;
      EXPECT_FALSE(IsPictogramCode(lead, trail));
    }
  EXPECT_EQ(passThrough, 252);
  EXPECT_TRUE(IsPictogramCode(0xF9, 0x4A));   // between two pass-through ranges
  EXPECT_FALSE(IsPictogramCode(0xF0, 0x7F));
  EXPECT_FALSE(IsPictogramCode(0xF2, 0x40));
}

TEST(PictogramTags, OutgoingTagsAndBracketDoubling) {
  std::string out;
  EXPECT_EQ(ConvertWideToJisWithTags(u"a<<b", out), 0);  // no pictogram: '<' as it is
  EXPECT_EQ(out, "a<<b");
  out.clear();
  EXPECT_EQ(ConvertWideToJisWithTags(u"a<<b" + Pict(0xF0, 0x40), out), 1);
  EXPECT_EQ(out, "a<<<<b<#HEART>");
  out.clear();
  // Between kanji: the tag is ASCII, so JIS mode is left and re-entered.
  EXPECT_EQ(ConvertWideToJisWithTags(u"\u4E9C" + Pict(0xF0, 0x41) + u"\u4E9C", out), 1);
  EXPECT_EQ(out, "\x1b$B0!\x1b(B<#CLOCK>\x1b$B0!\x1b(B");
  out = "kept:";
  // A pictogram without a tag travels as its shifted pair; pass-through ones raw.
  EXPECT_EQ(ConvertWideToJisWithTags(Pict(0xF0, 0xD8) + Pict(0xF8, 0x9F), out), 1);
  std::string back = out.substr(5);
  ConvertJisToSjis(back);
  EXPECT_EQ(back, "\xF0\xD8\xF8\x9F");
}

TEST(PictogramTags, IncomingTable) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"x<#HEART>y", "x\xF0\x40y"},
      {"<#HEA\nRT>", "\xF0\x40"},          // split by a line end
      {"<#HEA\r\nRT>!", "\xF0\x40!"},
      {"<#heart>", "<#heart>"},            // case-sensitive
      {"<#NOSUCH>", "<#NOSUCH>"},
      {"<HEART>", "<HEART>"},              // no '#'
      {"a<<b", "a<b"},
      {"<<<<", "<<"},
      {"a<<", "a<"},                       // the pair rule holds at the end too
      {"<<x<#AM/PM>", "<x\xF0\xE9"},
      {"<#TELEPHONE>", "\xF0\x42"},
      {"<#ABCDEFGHIJKLMNOPQRSTUVWXYZ>", "<#ABCDEFGHIJKLMNOPQRSTUVWXYZ>"},  // beyond the look-ahead
  };
  for (const Case& c : cases) EXPECT_EQ(Collapse(c.in), c.out) << c.in;
}

TEST(PictogramTags, RoundTripThroughTheWire) {
  const std::u16string text = u"<a> \u65E5\u672C " + Pict(0xF0, 0x40) + u"<<" + Pict(0xF1, 0x50) + u"\u30A2 end<";
  std::string wire;
  ASSERT_EQ(ConvertWideToJisWithTags(text, wire), 1);
  for (char c : wire) ASSERT_LT(static_cast<unsigned char>(c), 0x80u);
  ConvertJisToSjis(wire);
  CollapsePictogramTags(wire);
  std::u16string back;
  ConvertStringToWide(wire, back);
  EXPECT_EQ(back, text);
}

}  // namespace
