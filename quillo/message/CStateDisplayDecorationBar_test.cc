// The decoration bar: its icons by the tables, a redraw only when what it
// shows changed, the gap blink leaves, and the strip in both orientations.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "platform/drawing/Screen.h"
#include "platform/framework/WinApp.h"
#include "platform/windows/Controls.h"
#include "platform/windows/Windows.h"
#include "quillo/message/CStateDisplayDecorationBar.h"
#include "quillo/message/NXColorPaletteDlg.h"
#include "quillo/message/NXFormatState.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

constexpr uint32_t kStar = 0xE8A800;  // the blink icon's colour

// Clamps the rectangle to the image, so parts outside it add nothing to the count.
int Count(const Image& shot, const RECT& r, uint32_t rgb) {
  int n = 0;
  for (int y = std::max(0, int(r.top)); y < std::min(shot.height, int(r.bottom)); ++y)
    for (int x = std::max(0, int(r.left)); x < std::min(shot.width, int(r.right)); ++x) n += shot.At(x, y) == rgb;
  return n;
}

TEST(DecorationBarIconsTest, IconsByTheTables) {
  std::set<UINT> icons;
  // The fallback is 0, so a palette colour missing from the table would put 0 in the set. With 24
  // different ids running from 613 to 636, no icon in that range is left out.
  for (const NXPaletteColor& c : kHtmlPalette) icons.insert(CStateDisplayDecorationBar::IconForColor(c.color, 0));
  EXPECT_EQ(icons.size(), 24u);
  EXPECT_EQ(*icons.begin(), 613u);
  EXPECT_EQ(*icons.rbegin(), 636u);
  EXPECT_EQ(CStateDisplayDecorationBar::IconForColor(0xFF0000, 0), 630u);
  EXPECT_EQ(CStateDisplayDecorationBar::IconForColor(0x123456, 617), 617u);  // unknown: kept

  const std::pair<int, UINT> sizes[] = {{1, 602}, {7, 601}, {3, 600}, {2, 600}, {5, 600}};
  for (auto [size, icon] : sizes) EXPECT_EQ(CStateDisplayDecorationBar::IconForSize(size), icon) << size;
  const std::pair<int, UINT> alignments[] = {{1, 604}, {2, 606}, {3, 605}, {4, 604}};
  for (auto [alignment, icon] : alignments)
    EXPECT_EQ(CStateDisplayDecorationBar::IconForAlignment(alignment), icon) << alignment;
}

class DecorationBarTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    ASSERT_TRUE(owner_.CreateEx(0, AfxRegisterWndClass(0), u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 480, 640, nullptr,
                                nullptr));
    // 44 high at the bottom of the 480 x 640 owner, the size Draw gives the portrait background.
    ASSERT_TRUE(bar_.Create(u"", WS_CHILD | WS_VISIBLE | SS_LEFT, RECT{0, 596, 480, 640}, &owner_, 1165));
    bar_.SetFormatState(&state_);
    driver_->PumpUntilIdle();
  }
  void TearDown() override {
    // Destroying the owner takes the child bar with it, so the bar's window DC is released before
    // the base fixture is torn down.
    owner_.DestroyWindow();
    SetScreenLandscape(false);
    QuilloTest::TearDown();
  }
  Image Shot() {
    // Pending paints must run first, or the capture could show the strip as it was before the last
    // change.
    driver_->PumpUntilIdle();
    return driver_->Capture(bar_.m_hWnd);
  }

  CWnd owner_;
  CStateDisplayDecorationBar bar_;
  NXFormatState state_;
};

TEST_F(DecorationBarTest, RedrawsOnlyWhenWhatItShowsChanged) {
  state_.SetBackColor(0x00FF00);
  state_.SetWeight(700);
  // Also shows that a fresh state holds the bar's own starting values; otherwise this first Update
  // would report a change.
  EXPECT_FALSE(bar_.Update());

  state_.SetTextColor(0xFF0000);
  EXPECT_TRUE(bar_.Update());
  EXPECT_EQ(bar_.ColorIcon(), 630u);
  EXPECT_FALSE(bar_.Update());

  state_.SetTextColor(0x123456);  // not in the palette: the icon stays
  // True although the icon is the same: Update compares the colour value, not the icon id.
  EXPECT_TRUE(bar_.Update());
  EXPECT_EQ(bar_.ColorIcon(), 630u);

  state_.SetSize(7);
  state_.SetAlignment(3);
  EXPECT_TRUE(bar_.Update());
  EXPECT_EQ(bar_.SizeIcon(), 601u);
  EXPECT_EQ(bar_.AlignmentIcon(), 605u);

  // Blink shows its icon; turned off it leaves a gap.
  const RECT blink{182, 3, 182 + 38, 3 + 38};
  state_.SetBlink(1);
  EXPECT_TRUE(bar_.Update());
  EXPECT_GT(Count(Shot(), blink, kStar), 100);
  state_.SetBlink(0);
  EXPECT_TRUE(bar_.Update());
  // Draw lays the background down again before the icons, which wipes the star drawn earlier.
  EXPECT_EQ(Count(Shot(), blink, kStar), 0);
}

TEST_F(DecorationBarTest, PortraitAndLandscapeStrips) {
  state_.SetTextColor(0xFF0000);
  state_.SetSize(7);
  state_.SetBlink(1);
  state_.SetAlignment(3);
  bar_.Update();
  std::string why;
  EXPECT_TRUE(test::TestDriver::MatchesReference(Shot(), QUILLO_TESTDATA "/decoration_bar_portrait.png", &why))
      << why;

  // Draw chooses the layout by the screen's metrics, not by the bar's shape, so the screen has to
  // turn as well as the windows.
  SetScreenLandscape(true);
  owner_.MoveWindow(0, 0, 640, 480, TRUE);
  bar_.MoveWindow(592, 52, 48, 376, TRUE);
  // No format value changed, so Update would not draw here; the new layout has to come from a
  // paint.
  bar_.Invalidate(TRUE);
  const Image landscape = Shot();
  EXPECT_EQ(landscape.width, 48);
  EXPECT_EQ(landscape.height, 376);
  EXPECT_TRUE(test::TestDriver::MatchesReference(landscape, QUILLO_TESTDATA "/decoration_bar_landscape.png", &why))
      << why;
}

}  // namespace
