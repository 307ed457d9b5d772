// The small dialogs a person opens while writing: the pen colour and the
// text colour pick a colour, each with a title, soft keys and no empty
// strip under the colours.
#include <gtest/gtest.h>

#include "quillo/journeys/JourneySupport.h"

namespace quillo_test {
namespace {

using plat::HWND;

class SmallDialogsJourney : public JourneyTest {
 protected:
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

}  // namespace
}  // namespace quillo_test
