// The decoration state at the caret: the two resets and the control's
// format reports.
#include <gtest/gtest.h>

#include "quillo/message/NXFormatState.h"

namespace {

// The fixed colours and mask differ from the state's start values, so a field that was not copied
// would show up in the comparisons.
plat::NXHtmlFormatNotify Report(uint32_t attribute, uint32_t size, uint32_t paragraph) {
  plat::NXHtmlFormatNotify r{};
  r.attribute = attribute;
  r.size = size;
  r.color = 0x0000FF;
  r.paragraph = paragraph;
  r.background = 0x00FFFF;
  r.enable = 0x1234;
  return r;
}

// Moves the fields away from their start values, apart from swinging, which stays 0. Without this
// a reset that did nothing would pass.
void Decorate(NXFormatState* s) {
  s->SetSize(7);
  s->SetWeight(700);
  s->SetItalic(1);
  s->SetUnderline(1);
  s->SetStrikeOut(1);
  s->SetBlink(1);
  s->SetScrolling(1);
  s->SetAlignment(3);
  s->SetTextColor(0xFF0000);
  s->SetReportedColor(0xFF0000);
  s->SetBackColor(0x00FF00);
  s->SetEnableMask(0x3);
}

TEST(FormatStateTest, ClearAllAndResetFormat) {
  NXFormatState s;
  Decorate(&s);
  s.Reset();
  EXPECT_EQ(s.GetSize(), 3);
  EXPECT_EQ(s.GetWeight(), 400);
  // The flags are 0 or 1 here, so a sum of 0 proves each of them off.
  EXPECT_EQ(s.GetItalic() + s.GetUnderline() + s.GetStrikeOut() + s.GetBlink(), 0);
  EXPECT_EQ(s.GetScrolling() + s.GetSwinging(), 0);
  EXPECT_EQ(s.GetAlignment(), 1);
  EXPECT_EQ(s.GetTextColor(), 0u);
  EXPECT_EQ(s.GetReportedColor(), 0u);
  EXPECT_EQ(s.GetBackColor(), 0xFFFFFFu);
  EXPECT_EQ(s.GetEnableMask(), 0x37F3BFu);

  // The character reset leaves the paragraph and the page as they were.
  Decorate(&s);
  // Needs the second Decorate, because the full reset has just wiped the values that must survive
  // this one.
  s.ResetCharacter();
  EXPECT_EQ(s.GetSize(), 3);
  EXPECT_EQ(s.GetWeight(), 400);
  EXPECT_EQ(s.GetItalic() + s.GetUnderline() + s.GetStrikeOut() + s.GetBlink(), 0);
  EXPECT_EQ(s.GetTextColor(), 0u);
  EXPECT_EQ(s.GetReportedColor(), 0u);
  EXPECT_EQ(s.GetScrolling(), 1);
  EXPECT_EQ(s.GetAlignment(), 3);
  EXPECT_EQ(s.GetBackColor(), 0x00FF00u);
  EXPECT_EQ(s.GetEnableMask(), 0x3u);
}

TEST(FormatStateTest, ReportTakesStyleSizeAndColours) {
  NXFormatState s;
  // Bold, underline and blink are set, italic and strike-out are not. The size has a bit above the
  // low byte, which must be dropped.
  s.TakeReport(Report(0x04 | 0x10 | 0x80, 0x107, 3));
  EXPECT_EQ(s.GetWeight(), 700);
  EXPECT_EQ(s.GetItalic(), 0);
  EXPECT_EQ(s.GetUnderline(), 1);
  EXPECT_EQ(s.GetStrikeOut(), 0);
  EXPECT_EQ(s.GetBlink(), 1);
  EXPECT_EQ(s.GetSize(), 7);  // the low byte
  EXPECT_EQ(s.GetTextColor(), 0x0000FFu);
  EXPECT_EQ(s.GetReportedColor(), 0x0000FFu);
  EXPECT_EQ(s.GetBackColor(), 0x00FFFFu);
  EXPECT_EQ(s.GetEnableMask(), 0x1234u);

  // The same object takes a second report with the other style bits, which shows that bold and
  // blink are also switched off and not only added.
  s.TakeReport(Report(0x08 | 0x20, 1, 3));
  EXPECT_EQ(s.GetWeight(), 400);
  EXPECT_EQ(s.GetItalic(), 1);
  EXPECT_EQ(s.GetStrikeOut(), 1);
  EXPECT_EQ(s.GetBlink(), 0);
}

TEST(FormatStateTest, ReportedParagraphSetsAlignmentAndFlags) {
  struct Case {
    uint32_t paragraph;
    int alignment, scrolling, swinging;
  };
  // Before each report: alignment 3, scrolling on, swinging on.
  const Case cases[] = {
      {1, 1, 0, 0}, {2, 2, 0, 0}, {3, 3, 0, 0}, {4, 1, 1, 0}, {5, 1, 0, 1},
      {0, 3, 1, 1}, {6, 3, 1, 1}, {0xFFFFFFFF, 3, 1, 1},  // outside 1..5: unchanged
  };
  for (const Case& c : cases) {
    // A new state for each case, so that no result carries over. Paragraph 3 matches the alignment
    // already set; there the flags falling from 1 to 0 show that the report was taken.
    NXFormatState s;
    s.SetAlignment(3);
    s.SetScrolling(1);
    s.SetSwinging(1);
    s.TakeReport(Report(0, 3, c.paragraph));
    // The paragraph value is printed on failure to name the case.
    EXPECT_EQ(s.GetAlignment(), c.alignment) << c.paragraph;
    EXPECT_EQ(s.GetScrolling(), c.scrolling) << c.paragraph;
    EXPECT_EQ(s.GetSwinging(), c.swinging) << c.paragraph;
  }
}

}  // namespace
