// The body's selection in an HTML mail while the decoration is chosen by
// keys: what a colour or size will apply to stays in sight.
#include <gtest/gtest.h>

#include "platform/drawing/SystemColors.h"
#include "platform/images/Image.h"
#include "quillo/journeys/JourneySupport.h"

namespace quillo_test {
namespace {

class HtmlSelectionJourney : public JourneyTest {
 protected:
  // Pixels drawn in this colour (0x00BBGGRR) in the body's part of the
  // screen, between the attachment row and the buttons.
  int BodyPixels(plat::COLORREF colour) {
    const plat::Image shot = driver_->Capture(plat::RECT{0, 240, 480, 400});
    const uint32_t rgb = (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
    int n = 0;
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x) n += shot.At(x, y) == rgb;
    return n;
  }
};

// After the address and the subject, text is typed into the body and its
// end selected with Shift; 編集 → 装飾ボタン puts the focus on the buttons,
// and the arrow keys move it along them. The selection stays drawn, in the
// grey of a list whose focus is elsewhere, and in the body's own colour
// once the focus is back there.
TEST_F(HtmlSelectionJourney, TheSelectionStaysInSightWhileTheButtonsHaveTheFocus) {
  ASSERT_NE(Start(), nullptr);
  const plat::COLORREF active = plat::GetSysColor(plat::COLOR_HIGHLIGHT);
  const plat::COLORREF inactive = plat::GetSysColor(plat::COLOR_BTNFACE);
  const bool ran = NewMail(40188, [&](plat::HWND sheet) {
    TypeInto(driver_->FindById(1071, sheet), u"friend@example.jp");
    TypeInto(driver_->FindById(1069, sheet), u"色");
    driver_->TapAt(240, 300);  // the body
    driver_->Text(u"あいうえおかきくけこ");
    driver_->KeyDown(plat::VK_SHIFT);
    for (int i = 0; i < 4; ++i) driver_->Key(plat::VK_LEFT);
    driver_->KeyUp(plat::VK_SHIFT);
    driver_->PumpUntilIdle();
    const int selected = BodyPixels(active);
    EXPECT_GT(selected, 500) << "the selection in the body";
    EXPECT_EQ(BodyPixels(inactive), 0);

    SubMenuItem(u"メニュー", u"編集", u"装飾ボタン");
    EXPECT_EQ(plat::GetDlgCtrlID(plat::GetFocus()), 1190) << "the text colour button";
    EXPECT_EQ(BodyPixels(active), 0);
    EXPECT_GT(BodyPixels(inactive), selected * 9 / 10);
    driver_->Key(plat::VK_RIGHT);
    driver_->PumpUntilIdle();
    EXPECT_EQ(plat::GetDlgCtrlID(plat::GetFocus()), 1163) << "the size button";
    EXPECT_GT(BodyPixels(inactive), selected * 9 / 10);

    driver_->Tap(driver_->FindById(1200, sheet));  // back to the body
    driver_->PumpUntilIdle();
    EXPECT_EQ(plat::GetFocus(), driver_->FindById(1070, sheet));
    EXPECT_EQ(BodyPixels(active), selected);
    driver_->AnswerNextModal(plat::IDNO);  // not kept
    EXPECT_TRUE(driver_->TapTitleOk());
  });
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace quillo_test
