/*
 * Checks what NXStaticLine paints by creating it under a popup window, letting the driver handle
 * the pending messages and capturing the pixels. One test looks at a control without text pixel by
 * pixel, the other compares a captioned one with a stored picture. The fixture makes the parent
 * window after the base set-up and destroys it before the base tear-down.
 */
#include "quillo/foundation/NXStaticLine.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/drawing/SystemColors.h"
#include "platform/windows/Windows.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

class StaticLineTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    parent_ = CreateWindowExW(0, u"Dialog", u"", WS_POPUP | WS_VISIBLE, 0, 100, 240, 60, nullptr, nullptr,
                              nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(parent_);
    QuilloTest::TearDown();
  }
  HWND parent_ = nullptr;
};

// Turns a COLORREF, with red in its low byte, into the capture's order with red on top: 0x00008080
// becomes 0x808000.
uint32_t Rgb(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

TEST_F(StaticLineTest, WithoutTextOnlyBackgroundAndTheDashedLine) {
  NXStaticLine line;
  ASSERT_TRUE(line.Create(u"", WS_CHILD | WS_VISIBLE, RECT{10, 10, 210, 30}, CWnd::FromHandle(parent_)));
  driver_->PumpUntilIdle();
  Image shot = driver_->Capture(line.m_hWnd);
  ASSERT_EQ(shot.height, 20);
  const uint32_t back = Rgb(GetSysColor(COLOR_WINDOW));
  std::set<uint32_t> lineRow;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      // At height 20 and line width 1, OnPaint draws at 20 - (1 + 1) / 2 = 19, the last row.
      if (y == 19) {
        lineRow.insert(shot.At(x, y));
      } else {
        ASSERT_EQ(shot.At(x, y), back) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(lineRow, (std::set<uint32_t>{back, 0x808000}));  // dashes of red 128, green 128
}

TEST_F(StaticLineTest, CaptionRightAlignedInItsColours) {
  NXStaticLine line;
  ASSERT_TRUE(line.Create(u"受信設定", WS_CHILD | WS_VISIBLE, RECT{10, 10, 210, 40}, CWnd::FromHandle(parent_)));
  line.SetBackColor(kSysColorFlag | COLOR_BTNFACE);
  line.SetLineColor(RGB(0, 0, 255));
  // The setters just store the colours, so a repaint has to be asked for.
  line.Invalidate();
  driver_->PumpUntilIdle();
  std::string why;
  EXPECT_TRUE(test::TestDriver::MatchesReference(driver_->Capture(line.m_hWnd), QUILLO_TESTDATA "/static_line.png",
                                                 &why))
      << why;
}

}  // namespace
