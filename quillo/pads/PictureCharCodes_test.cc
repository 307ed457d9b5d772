/*
 * Checks the two pictogram tables and the lookups over them: the contents of the first set, the
 * end markers, the absence of duplicates, and sample codes with their expected index in each set.
 */
#include "quillo/pads/PictureCharCodes.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(PictureCharCodesTest, TablesHoldTheTwoSetsInGlyphOrder) {
  std::set<int> pictograms(kPictureCharCodes, kPictureCharCodes + kPictureCharCount);
  std::set<int> expected;
  for (int c = 0xE000; c <= 0xE096; ++c) expected.insert(c);
  // The run above gives 151 codes and these 12 make 163, the table's size, so equal sets also rule
  // out duplicates.
  for (int c : {0xE098, 0xE09A, 0xE09F, 0xE0A2, 0xE0A6, 0xE0A8, 0xE0AF, 0xE0BB, 0xE0BC, 0xE0C4, 0xE0C9, 0xE0CC})
    expected.insert(c);
  EXPECT_EQ(pictograms, expected);
  EXPECT_EQ(kPictureCharCodes[kPictureCharCount], 0xFFFF);
  EXPECT_EQ(kWebPictureCharCodes[kWebPictureCharCount], 0xFFFF);
  EXPECT_EQ(std::set<int>(kWebPictureCharCodes, kWebPictureCharCodes + kWebPictureCharCount).size(),
            size_t(kWebPictureCharCount));

  // Glyph order is not code order: 0xE057 has index 1. The end marker 0xFFFF itself must give -1.
  struct Case {
    int code, pictogram, web;
  } cases[] = {
      {0xE000, 0, -1},  {0xE095, 162, -1}, {0xE097, -1, -1}, {0xE057, 1, -1},   {0xE0CC, 18, -1},
      {0xE63E, -1, 0},  {0xE6A5, -1, 103}, {0xE6CE, -1, 104}, {0xE70B, -1, 134}, {0xE6EC, -1, 135},
      {0xE6AC, -1, 166}, {0xE6AF, -1, -1}, {0xE757, -1, 251}, {0xFFFF, -1, -1},  {0x3042, -1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetPictureCharIndex(c.code), c.pictogram) << std::hex << c.code;
    EXPECT_EQ(GetWebPictureCharIndex(c.code), c.web) << std::hex << c.code;
  }
  EXPECT_EQ(FindPictureCharCode(nullptr, 0xE000), -1);
}

}  // namespace
