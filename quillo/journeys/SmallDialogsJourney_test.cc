// The small dialogs a person opens while writing: the pen colour picks a
// colour with a title, soft keys and no empty strip under the colours; the
// input pads stay in sight above the input panel.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/Files.h"
#include "platform/images/Image.h"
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

// Landscape with the input panel up: the colour grids and the box that asks
// about the draft are placed above the panel, whether it was up before they
// opened or came while they were open, and after a turn; their lowest
// buttons take a tap.
class DialogsAbovePanelJourney : public SmallDialogsJourney {
 protected:
  // The dialog lies between the title bar and the shown panel.
  static void ExpectAbovePanel(HWND dialog, const char* what) {
    plat::RECT placed{};
    plat::GetWindowRect(dialog, &placed);
    EXPECT_LE(placed.bottom, plat::GetInputPanelRect().top) << what;
    EXPECT_GE(placed.top, plat::GetWorkArea().top) << what;
  }
  // The dialog's child lowest on the screen (a colour of the bottom row, a
  // box's button).
  static HWND LowestChild(HWND dialog) {
    HWND lowest = nullptr;
    long bottom = -1;
    for (HWND c = plat::GetWindow(dialog, plat::GW_CHILD); c; c = plat::GetWindow(c, plat::GW_HWNDNEXT)) {
      plat::RECT r{};
      plat::GetWindowRect(c, &r);
      if (plat::IsWindowVisible(c) && r.bottom > bottom) lowest = c, bottom = r.bottom;
    }
    return lowest;
  }
  static bool Landscape() {
    const plat::RECT w = plat::GetWorkArea();
    return w.right - w.left > w.bottom - w.top;
  }
  // The screen is what every window painting its client area afresh makes:
  // nothing shows what was there before. A differing screen is written
  // beside the references as `<name>_actual.png`.
  void ExpectAllPainted(const char* name) {
    const plat::Image shown = driver_->Capture();
    const auto invalidate = [](HWND h, plat::LPARAM) -> plat::BOOL {
      plat::InvalidateRect(h, nullptr, plat::TRUE);
      return plat::TRUE;
    };
    plat::EnumWindows(
        [](HWND h, plat::LPARAM each) -> plat::BOOL {
          plat::InvalidateRect(h, nullptr, plat::TRUE);
          plat::EnumChildWindows(h, reinterpret_cast<plat::WNDENUMPROC>(each), 0);
          return plat::TRUE;
        },
        reinterpret_cast<plat::LPARAM>(+invalidate));
    driver_->PumpUntilIdle();
    const plat::Image fresh = driver_->Capture();
    ASSERT_EQ(shown.width, fresh.width);
    ASSERT_EQ(shown.height, fresh.height);
    int differing = 0;
    plat::POINT first{-1, -1};
    for (int y = 0; y < shown.height; ++y)
      for (int x = 0; x < shown.width; ++x)
        if (shown.At(x, y) != fresh.At(x, y) && differing++ == 0) first = {x, y};
    EXPECT_EQ(differing, 0) << name << ": the first at " << first.x << "," << first.y;
    if (differing) plat::SavePngHostFile(shown, std::string(QUILLO_TESTDATA "/") + name + "_actual.png");
  }
  // A tap on the child's centre reaches it, not the panel over it; then the
  // tap.
  void TapReaching(HWND child, const char* what) {
    ASSERT_NE(child, nullptr) << what;
    plat::RECT r{};
    plat::GetWindowRect(child, &r);
    EXPECT_EQ(plat::WindowFromPoint(plat::POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}), child) << what;
    driver_->Tap(child);
  }
};

TEST_F(DialogsAbovePanelJourney, ColoursAndTheDraftQuestionInLandscapeWithThePanel) {
  ASSERT_NE(Start(), nullptr);
  int shown = 0;
  const bool ran = NewMail(40188, [&](HWND sheet) {
    driver_->Rotate();
    driver_->AdvanceClock(300);
    ASSERT_TRUE(Landscape());
    driver_->Tap(driver_->FindById(1070, sheet));  // the body
    driver_->ToggleInputPanel();
    driver_->PumpUntilIdle();
    // 文字色, opened with the panel up.
    driver_->AnswerNextModalWith([&](HWND palette) {
      driver_->PumpUntilIdle();
      ++shown;
      ExpectAbovePanel(palette, "文字色");
      ScreenMatches("text_colour_above_panel_landscape.png");
      TapReaching(LowestChild(palette), "文字色's bottom row");
    });
    driver_->Tap(driver_->FindById(1190, sheet));
    // 背景色, turned to portrait and back while it is open.
    driver_->AnswerNextModalWith([&](HWND palette) {
      driver_->PumpUntilIdle();
      ++shown;
      ExpectAbovePanel(palette, "背景色");
      driver_->Rotate();
      driver_->PumpUntilIdle();
      ExpectAbovePanel(palette, "背景色 in portrait");
      ScreenMatches("background_colour_above_panel_portrait.png");
      driver_->Rotate();
      driver_->PumpUntilIdle();
      ExpectAbovePanel(palette, "背景色 turned back");
      TapReaching(LowestChild(palette), "背景色's bottom row");
    });
    driver_->Tap(driver_->FindById(1199, sheet));
    // The question about the draft, answered by a tap on its button.
    driver_->AnswerNextModalWith([&](HWND box) {
      driver_->PumpUntilIdle();
      ++shown;
      ExpectAbovePanel(box, "下書きに保存しますか");
      ScreenMatches("draft_question_above_panel_landscape.png");
      TapReaching(driver_->FindById(plat::IDNO, box), "いいえ");
    });
    driver_->Back();
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(shown, 3);
  driver_->ToggleInputPanel();
}

// The pen colour is open when the panel comes up: it moves above it.
TEST_F(DialogsAbovePanelJourney, PenColourMovesUpWhenThePanelComes) {
  ASSERT_NE(Start(), nullptr);
  int shown = 0;
  const bool ran = NewMail(40189, [&](HWND sheet) {
    driver_->Rotate();
    driver_->AdvanceClock(300);
    driver_->AnswerNextModalWith([&](HWND dialog) {
      driver_->PumpUntilIdle();
      ++shown;
      driver_->ToggleInputPanel();
      driver_->PumpUntilIdle();
      ExpectAbovePanel(dialog, "ペンの色");
      ExpectAllPainted("pen_colour_moved_up");
      ScreenMatches("pen_colour_above_panel_landscape.png");
      TapReaching(LowestChild(dialog), "ペンの色's bottom row");
    });
    driver_->Tap(driver_->FindById(1162, sheet));  // the pen colour button
    driver_->ToggleInputPanel();
    driver_->AnswerNextModal(plat::IDNO);
    driver_->Back();
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(shown, 1);
}

// In landscape with the panel up the pen colour opens above it; once it
// closes, also after the panel went down and up again under it, the screen
// is what every window painting itself afresh makes: no strip the dialog
// uncovered is left unpainted.
TEST_F(DialogsAbovePanelJourney, PenColourOverThePanelLeavesNothingUnpainted) {
  ASSERT_NE(Start(), nullptr);
  int shown = 0;
  const bool ran = NewMail(40189, [&](HWND sheet) {
    driver_->Rotate();
    driver_->AdvanceClock(300);
    driver_->ToggleInputPanel();
    driver_->PumpUntilIdle();
    for (bool panelAgain : {false, true}) {
      driver_->AnswerNextModalWith([&](HWND dialog) {
        driver_->PumpUntilIdle();
        ++shown;
        ExpectAbovePanel(dialog, "ペンの色");
        if (panelAgain) {
          for (int i = 0; i < 2; ++i) {
            driver_->ToggleInputPanel();
            driver_->PumpUntilIdle();
          }
          ExpectAbovePanel(dialog, "ペンの色 after the panel came again");
        }
        ExpectAllPainted(panelAgain ? "pen_colour_panel_again" : "pen_colour_over_panel");
        if (!panelAgain) ScreenMatches("pen_colour_over_panel_landscape.png");
        EXPECT_TRUE(driver_->TapSoftKey(u"キャンセル"));
      });
      driver_->Tap(driver_->FindById(1162, sheet));  // the pen colour button
      driver_->PumpUntilIdle();
      ExpectAllPainted(panelAgain ? "sheet_after_panel_again" : "sheet_after_pen_colour");
    }
    driver_->ToggleInputPanel();
    driver_->AnswerNextModal(plat::IDNO);
    driver_->Back();
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(shown, 2);
}

}  // namespace
}  // namespace quillo_test
