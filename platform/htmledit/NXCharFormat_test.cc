// The character format the program builds and hands to the control.
#include "platform/htmledit/NXCharFormat.h"

#include <gtest/gtest.h>

namespace {

TEST(NXCharFormatTest, StartsAsTheDefaultAndSettersToggleTheirBitOnly) {
  NXCharFormat f;
  EXPECT_EQ(3, f.GetFontSize());
  EXPECT_EQ(0u, f.GetAttribute());
  EXPECT_EQ(0u, f.GetColorRef());
  EXPECT_EQ(nullptr, f.GetHyperLink());

  struct Case {
    void (NXCharFormat::*set)(int);
    uint32_t bit;
  };
  const Case cases[] = {{&NXCharFormat::SetBold, 4},       {&NXCharFormat::SetItalic, 8},
                        {&NXCharFormat::SetUnderLine, 0x10}, {&NXCharFormat::SetStrikeOut, 0x20},
                        {&NXCharFormat::SetBlink, 0x80}};
  uint32_t all = 0;
  // The expected bits add up over the loop, 4, 0xC, 0x1C, 0x3C, 0xBC, so a setter that cleared
  // another's bit would fail. The second loop takes them away in the same order.
  for (const Case& c : cases) {
    (f.*c.set)(1);
    all |= c.bit;
    EXPECT_EQ(all, f.GetAttribute());
  }
  for (const Case& c : cases) {
    (f.*c.set)(0);
    all &= ~c.bit;
    EXPECT_EQ(all, f.GetAttribute());
  }
}

TEST(NXCharFormatTest, SizeIsClampedAndDefaultFormatResetsSizeColourAndStyle) {
  NXCharFormat f;
  // -3 shows that clamping comes before narrowing to a byte: narrowed first it would be 253 and
  // end as 7 instead of 1.
  for (auto [given, kept] : {std::pair{0, 1}, {1, 1}, {5, 5}, {7, 7}, {8, 7}, {-3, 1}, {300, 7}}) {
    f.SetFontSize(given);
    EXPECT_EQ(kept, f.GetFontSize()) << given;
  }
  f.SetBold(1);
  f.SetBlink(1);
  f.SetColorRef(0x0000FF);
  f.SetComposition(2);
  NXCharFormat copy;
  // The assignment operator lists its fields by hand, so a new field must be added there and in
  // operator==.
  copy = f;
  EXPECT_TRUE(copy == f);
  f.SetDefaultFormat(nullptr);
  EXPECT_EQ(3, f.GetFontSize());
  EXPECT_EQ(0u, f.GetAttribute());
  EXPECT_EQ(0u, f.GetColorRef());
  // The copy keeps the last size from the loop and 0x84, bold 4 plus blink 0x80, although f was
  // reset.
  EXPECT_EQ(7, copy.GetFontSize());
  EXPECT_EQ(0x84u, copy.GetAttribute());
  EXPECT_EQ(2, copy.GetComposition());
}

TEST(NXCharFormatTest, LayoutIsTheOneTheProgramWasBuiltAgainst) {
  EXPECT_EQ(0u, NXCharFormatLayout::kSizeOffset);
  EXPECT_EQ(1u, NXCharFormatLayout::kCompositionOffset);
  EXPECT_EQ(4u, NXCharFormatLayout::kAttributeOffset);
  EXPECT_EQ(8u, NXCharFormatLayout::kColorOffset);
  EXPECT_EQ(sizeof(void*) == 8 ? 16u : 12u, NXCharFormatLayout::kHyperLinkOffset);
  // On 64-bit, 4 bytes of padding before the pointer at 16 give 24 in all.
  EXPECT_EQ(sizeof(void*) == 8 ? 24u : 16u, sizeof(NXCharFormat));
}

}  // namespace
