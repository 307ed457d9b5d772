// The colour palette as a person uses it: it opens on the current colour,
// a colour button gives its colour, the OK soft key chooses nothing, and
// the arrow keys wrap around the grid.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/framework/Wnd.h"
#include "platform/framework/WinApp.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/message/NXColorPaletteDlg.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

class ColorPaletteTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    ASSERT_TRUE(owner_.CreateEx(0, AfxRegisterWndClass(0), u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 480, 640, nullptr,
                                nullptr));
  }
  void TearDown() override {
    owner_.DestroyWindow();
    QuilloTest::TearDown();
  }
  // Runs the palette on `color` with `steps` inside; the focused button's id
  // when the steps began is kept in focusedAtStart_.
  bool Choose(COLORREF* color, std::function<void(HWND)> steps) {
    driver_->AnswerNextModalWith([&, steps](HWND dialog) {
      focusedAtStart_ = GetDlgCtrlID(GetFocus());
      steps(dialog);
    });
    return ChooseHtmlColor(&owner_, kTextColorTitle, color);
  }

  CWnd owner_;
  int focusedAtStart_ = -1;
};

TEST_F(ColorPaletteTest, AColourButtonGivesItsColourAndTheCurrentOneHasTheFocus) {
  COLORREF color = 0x0000FF;  // button 1171
  std::u16string title;
  RECT red{};
  const bool chosen = Choose(&color, [&](HWND dialog) {
    char16_t text[32] = {};
    GetWindowTextW(dialog, text, 32);
    title = text;
    HWND button = GetDlgItem(dialog, 1183);
    GetWindowRect(button, &red);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    OffsetRect(&red, -origin.x, -origin.y);
    driver_->Tap(button);
  });
  EXPECT_TRUE(chosen);
  EXPECT_EQ(color, 0xFF0000u);
  EXPECT_EQ(focusedAtStart_, 1171);
  EXPECT_EQ(title, u"文字色");
  // Column 4, row 1 of the 44-pixel grid.
  EXPECT_EQ(red.left, 7 + 44 * 4);
  EXPECT_EQ(red.top, 7 + 44);
  EXPECT_EQ(red.right - red.left, 44);
  EXPECT_EQ(red.bottom - red.top, 44);
}

TEST_F(ColorPaletteTest, TheGridAsShown) {
  COLORREF color = 0x990066;  // a focused button of the palette's own bitmaps
  Image shot;
  Choose(&color, [&](HWND dialog) {
    driver_->PumpUntilIdle();
    shot = driver_->Capture(dialog);
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
  });
  std::string why;
  EXPECT_TRUE(test::TestDriver::MatchesReference(shot, QUILLO_TESTDATA "/colour_palette.png", &why)) << why;
}

TEST_F(ColorPaletteTest, OkChoosesNothingAndAnUnknownColourFocusesNoButton) {
  COLORREF color = 0x123456;
  EXPECT_FALSE(Choose(&color, [&](HWND dialog) { SendMessageW(dialog, WM_COMMAND, IDOK, 0); }));
  EXPECT_EQ(color, 0x123456u);
  EXPECT_TRUE(focusedAtStart_ < 1166 || focusedAtStart_ > 1189) << focusedAtStart_;
}

TEST_F(ColorPaletteTest, ArrowsWrapAroundTheGrid) {
  struct Case {
    COLORREF start;
    UINT key;
    int expected;
  };
  const Case cases[] = {
      {0x000000, VK_UP, 1178},    // top row to the bottom row
      {0xFFFFFF, VK_DOWN, 1166},  // and back
      {0x555555, VK_LEFT, 1187},  // column 0 to column 5 of the same row
      {0x990066, VK_RIGHT, 1170},
      {0x336600, VK_DOWN, 1177},  // inside a column
      {0x0000FF, VK_RIGHT, 1172},  // inside a row
      {0x00A5FF, VK_LEFT, 1171},
  };
  for (const Case& c : cases) {
    COLORREF color = c.start;
    int focused = -1;
    Choose(&color, [&](HWND dialog) {
      driver_->Key(c.key);
      focused = GetDlgCtrlID(GetFocus());
      SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(focused, c.expected) << std::hex << c.start << " key " << c.key;
  }
}

TEST_F(ColorPaletteTest, TheActionKeyChoosesTheFocusedColour) {
  COLORREF color = 0x000000;
  const bool chosen = Choose(&color, [&](HWND) {
    driver_->Key(VK_DOWN);
    driver_->Key(VK_RETURN);
  });
  EXPECT_TRUE(chosen);
  EXPECT_EQ(color, 0x555555u);
}

TEST(ColorPaletteTableTest, TwentyFourColoursOnTheirOwnCells) {
  std::set<COLORREF> colors;
  std::set<std::pair<int, int>> cells;
  for (const NXPaletteColor& c : kHtmlPalette) {
    colors.insert(c.color);
    cells.insert({c.column, c.row});
    EXPECT_EQ(FindHtmlPaletteColor(c.color), &c);
  }
  EXPECT_EQ(colors.size(), 24u);
  EXPECT_EQ(cells.size(), 24u);
  EXPECT_EQ(FindHtmlPaletteColor(0x123456), nullptr);
}

}  // namespace
