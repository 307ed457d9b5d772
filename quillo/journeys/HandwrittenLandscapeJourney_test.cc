// A handwritten mail on the turned screen (F9): the canvas is whole beside
// the page's scroll bar and every tool button can be tapped, also with the
// input panel up; the canvas's frame shows wherever the page shows it, down
// to its foot above the tool bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/windows/Metrics.h"
#include "quillo/journeys/JourneySupport.h"

namespace quillo_test {
namespace {

class HandwrittenLandscapeJourney : public JourneyTest {
 protected:
  static constexpr int kCanvasId = 1145;
  static constexpr int kToolButtons[] = {1159, 1160, 1161, 1162, 1191};

  static plat::RECT ScreenRect(plat::HWND hwnd) {
    plat::RECT r{};
    plat::GetWindowRect(hwnd, &r);
    return r;
  }
  // The canvas lies inside its page's client area, clear of the scroll bar,
  // across its whole width.
  void ExpectCanvasWhole(plat::HWND sheet) {
    const plat::HWND canvas = driver_->FindById(kCanvasId, sheet);
    ASSERT_NE(canvas, nullptr);
    const plat::HWND page = plat::GetParent(canvas);
    plat::RECT client{};
    plat::GetClientRect(page, &client);
    plat::POINT topLeft{client.left, client.top}, bottomRight{client.right, client.bottom};
    plat::ClientToScreen(page, &topLeft);
    plat::ClientToScreen(page, &bottomRight);
    const plat::RECT c = ScreenRect(canvas);
    EXPECT_GE(c.left, topLeft.x);
    EXPECT_LE(c.right, bottomRight.x) << "the canvas runs " << c.right - bottomRight.x << " px under the scroll bar";
  }
  // The canvas's frame is drawn wherever the page shows it: its left and
  // right edges down the shown part, its head or foot when in sight.
  void ExpectFrameShown(plat::HWND sheet, const char* when) {
    SCOPED_TRACE(when);
    const plat::HWND canvas = driver_->FindById(kCanvasId, sheet);
    const plat::RECT c = ScreenRect(canvas), page = ScreenRect(plat::GetParent(canvas));
    const int bar = ScreenRect(driver_->FindById(1164, sheet)).top;
    const int top = std::max<int>(c.top, page.top), bottom = std::min<int>({c.bottom, page.bottom, bar});
    ASSERT_GT(bottom, top) << "the canvas out of sight";
    const plat::Image shot = driver_->Capture();
    const auto framed = [&](int x, int y) { return (shot.At(x, y) & 0xFFFFFF) != 0xFFFFFF; };
    for (int y = top; y < bottom; y += 7) {
      EXPECT_TRUE(framed(c.left - 1, y)) << "left edge at y " << y;
      EXPECT_TRUE(framed(c.right, y)) << "right edge at y " << y;
    }
    for (int edge : {static_cast<int>(c.top) - 1, static_cast<int>(c.bottom)})
      if (edge >= page.top && edge < std::min<int>(page.bottom, bar)) {
        for (int x = c.left; x < c.right; x += 9) EXPECT_TRUE(framed(x, edge)) << "edge at y " << edge << ", x " << x;
      }
  }
  // Every tool button lies whole on the part of the tool page the screen
  // shows (above the input panel when it is up).
  void ExpectButtonsShown(plat::HWND sheet) {
    const plat::HWND first = driver_->FindById(kToolButtons[0], sheet);
    ASSERT_NE(first, nullptr);
    const plat::RECT tools = ScreenRect(plat::GetParent(first));
    const plat::RECT work = plat::GetWorkArea();
    for (int id : kToolButtons) {
      const plat::RECT b = ScreenRect(driver_->FindById(id, sheet));
      EXPECT_TRUE(b.left >= tools.left && b.right <= tools.right && b.top >= tools.top && b.bottom <= tools.bottom)
          << "button " << id << " lies outside its page";
      EXPECT_TRUE(b.right <= work.right && b.bottom <= work.bottom) << "button " << id << " is off the screen";
    }
  }
};

TEST_F(HandwrittenLandscapeJourney, TheCanvasIsWholeAndEveryButtonCanBeTapped) {
  ASSERT_NE(Start(), nullptr);
  driver_->Rotate();
  driver_->AdvanceClock(300);
  const plat::RECT work = plat::GetWorkArea();
  ASSERT_GT(work.right - work.left, work.bottom - work.top) << "F9 turned the screen";
  bool paletteShown = false;
  const bool ran = NewMail(40189, [&](plat::HWND sheet) {
    ExpectCanvasWhole(sheet);
    ExpectButtonsShown(sheet);
    const plat::HWND tools = plat::GetParent(driver_->FindById(1159, sheet));
    const int toolsBottom = ScreenRect(tools).bottom;

    driver_->ToggleInputPanel();
    driver_->PumpUntilIdle();
    ASSERT_LT(ScreenRect(tools).bottom, toolsBottom - 100) << "the panel is up and the page above it";
    ExpectCanvasWhole(sheet);
    ExpectButtonsShown(sheet);
    ExpectFrameShown(sheet, "the panel up");
    ScreenMatches("handwritten_landscape_panel.png");
    // The page's down arrow, tapped, takes the page to the canvas's foot:
    // the frame closes above the tool bar.
    const plat::HWND page = plat::GetParent(driver_->FindById(kCanvasId, sheet));
    const plat::RECT window = ScreenRect(page);
    for (int i = 0; i < 12; ++i) driver_->TapAt(window.right - 6, window.bottom - 6);
    driver_->PumpUntilIdle();
    ExpectFrameShown(sheet, "scrolled to the end");
    const plat::RECT canvas = ScreenRect(driver_->FindById(kCanvasId, sheet));
    EXPECT_LE(canvas.bottom + 1, ScreenRect(driver_->FindById(1164, sheet)).top) << "the foot above the bar";
    ScreenMatches("handwritten_landscape_panel_end.png");
    for (int i = 0; i < 12; ++i) driver_->TapAt(window.right - 6, window.top + 6);
    driver_->PumpUntilIdle();
    // The colour button, the one the panel used to hide, opens the colours.
    driver_->AnswerNextModalWith([&](plat::HWND) { paletteShown = true; });
    driver_->Tap(driver_->FindById(1162, sheet));
    // The width button's menu opens with the width the bar shows checked:
    // 普通 at first, 太い once chosen.
    const size_t menus = driver_->MenusSeen().size();
    for (size_t checked : {1, 2}) {
      driver_->AnswerNextMenu(40194);
      driver_->Tap(driver_->FindById(1161, sheet));
      ASSERT_EQ(driver_->MenusSeen().size(), menus + checked);
      const std::u16string& item = driver_->MenusSeen().back().items.at(checked);
      EXPECT_NE(item.find(u"[checked]"), std::u16string::npos) << plat::WideToUtf8(item);
    }
    driver_->ToggleInputPanel();
    driver_->PumpUntilIdle();

    driver_->AnswerNextModal(plat::IDNO);  // not kept
    EXPECT_TRUE(driver_->TapTitleOk());
  });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(paletteShown);
}

}  // namespace
}  // namespace quillo_test
