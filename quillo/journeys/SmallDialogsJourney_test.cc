// The small dialogs a person opens while writing: the pen colour picks a
// colour with a title, soft keys and no empty strip under the colours; the
// input pads stay in sight above the input panel.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/Files.h"
#include "platform/shell/ShellScreen.h"
#include "quillo/journeys/JourneySupport.h"

namespace quillo_test {
namespace {

using plat::HWND;

class SmallDialogsJourney : public JourneyTest {
 protected:
  static constexpr plat::UINT kNewTextMailCommand = 40187;
  // The dialog's client area below its last row of colours.
  static int SpaceUnderTheColours(HWND dialog) {
    plat::RECT client{}, last{};
    plat::GetClientRect(dialog, &client);
    plat::GetWindowRect(plat::GetDlgItem(dialog, 1178), &last);  // white, bottom left
    plat::POINT p{last.left, last.bottom};
    plat::ScreenToClient(dialog, &p);
    return client.bottom - p.y;
  }
};

TEST_F(SmallDialogsJourney, PenColourHasATitleSoftKeysAndNoEmptyStrip) {
  ASSERT_NE(Start(), nullptr);
  int shown = 0;
  const bool ran = NewMail(40189, [&](HWND sheet) {
    for (const char* name : {"pen_colour_portrait.png", "pen_colour_landscape.png"}) {
      driver_->AnswerNextModalWith([&](HWND dialog) {
        driver_->PumpUntilIdle();
        ++shown;
        EXPECT_EQ(plat::GetWindowTextString(dialog), u"ペンの色");
        EXPECT_LE(SpaceUnderTheColours(dialog), 12);
        ScreenMatches(name);
        EXPECT_TRUE(driver_->TapSoftKey(u"キャンセル"));
      });
      driver_->Tap(driver_->FindById(1162, sheet));  // the pen colour button
      driver_->Rotate();
      driver_->AdvanceClock(300);
    }
    driver_->AnswerNextModal(plat::IDNO);
    driver_->Back();
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(shown, 2);
}

// F10 raises the input panel while a pad is open: the pad moves up above it,
// whole, in both orientations.
TEST_F(SmallDialogsJourney, AnOpenPadStaysAboveTheInputPanel) {
  // The face marks beside the program, as installed.
  ASSERT_TRUE(plat::CreateDirectory(u"\\Program Files"));
  ASSERT_TRUE(plat::CreateDirectory(u"\\Program Files\\Quillo"));
  std::filesystem::copy_file(CORVANE_SOURCE_DIR "/quillo/pads/FaceMark.pad",
                             root_.Host("\\Program Files\\Quillo\\FaceMark.pad"));
  ASSERT_NE(Start(), nullptr);
  struct Case {
    const char* item;
    bool landscape;
    const char* shot;
  } cases[] = {
      {"絵文字", false, "pictogram_pad_above_panel.png"},
      {"顔文字", true, "facemark_pad_above_panel_landscape.png"},
  };
  int shown = 0;
  const bool ran = NewMail(kNewTextMailCommand, [&](HWND sheet) {
    driver_->Tap(driver_->FindById(1070, sheet));  // the body
    for (const Case& c : cases) {
      const bool landscape = [] {
        const plat::RECT w = plat::GetWorkArea();
        return w.right - w.left > w.bottom - w.top;
      }();
      if (landscape != c.landscape) {
        driver_->Rotate();
        driver_->AdvanceClock(300);
      }
      driver_->AnswerNextModalWith([&](HWND pad) {
        driver_->PumpUntilIdle();
        ++shown;
        driver_->ToggleInputPanel();
        driver_->PumpUntilIdle();
        plat::RECT placed{};
        plat::GetWindowRect(pad, &placed);
        const plat::RECT panel = plat::GetInputPanelRect();
        EXPECT_LE(placed.bottom, panel.top) << c.item;
        EXPECT_GE(placed.top, plat::GetWorkArea().top) << c.item;
        ScreenMatches(c.shot);
        driver_->ToggleInputPanel();
        EXPECT_TRUE(driver_->TapSoftKey(u"閉じる"));
      });
      SubMenuItem(u"メニュー", u"編集", plat::Utf8ToWide(c.item));
    }
    driver_->AnswerNextModal(plat::IDNO);
    driver_->Back();
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(shown, 2);
}

}  // namespace
}  // namespace quillo_test
