// Details of a received mail as a person reads them: the ヘッダ情報 box of a
// long header scrolled with the stylus; a newsletter's HTML as its sender
// meant it.
#include <gtest/gtest.h>

#include <string>

#include "platform/drawing/SystemColors.h"
#include "platform/windows/Controls.h"
#include "platform/windows/ScrollBar.h"
#include "quillo/journeys/JourneySupport.h"

namespace quillo_test {
namespace {

using plat::HWND;

class ViewDetailsJourney : public JourneyTest {
 protected:
  static constexpr plat::UINT kViewHeader = 40153;
  static constexpr int kHeaderTextId = 1143;
};

// A mail that passed many servers: its header is far longer than the box.
std::string LongHeaderMail() {
  std::string mail;
  for (int i = 1; i <= 30; ++i)
    mail += "Received: from relay" + std::to_string(i) + ".example.jp by relay" + std::to_string(i + 1) +
            ".example.jp; Tue, 15 Dec 2026 08:00:" + (i < 10 ? "0" : "") + std::to_string(i) + " +0900\r\n";
  return mail + "From: sato@example.jp\r\nTo: me@example.jp\r\nSubject: relays\r\n"
                "Date: Tue, 15 Dec 2026 08:01:00 +0900\r\n\r\n本文\r\n";
}

// The ヘッダ情報 box of a long header has its scroll bar: a tap low on its
// track scrolls the text down, in portrait and in landscape with the panel.
TEST_F(ViewDetailsJourney, TheHeaderBoxScrollsByItsBar) {
  ASSERT_TRUE(ImportMails(inbox_, {LongHeaderMail()}));
  ASSERT_NE(Start(), nullptr);
  int shown = 0;
  ASSERT_TRUE(OpenRow(0, [&](HWND view) {
    driver_->AnswerNextModalWith([&](HWND sheet) {
      driver_->PumpUntilIdle();
      ++shown;
      const HWND field = driver_->FindById(kHeaderTextId, sheet);
      ASSERT_NE(field, nullptr);
      struct Step {
        const char* shot;
        bool turn, panel;
      } steps[] = {{"header_scroll_bar_portrait.png", false, false},
                   {"header_scroll_bar_landscape.png", true, false},
                   {"header_scroll_bar_landscape_panel.png", false, true}};
      for (const Step& step : steps) {
        if (step.turn) driver_->Rotate();
        if (step.panel) driver_->ToggleInputPanel();
        driver_->PumpUntilIdle();
        plat::SendMessageW(field, plat::WM_VSCROLL, plat::SB_TOP, 0);
        driver_->PumpUntilIdle();
        EXPECT_NE(plat::GetWindowLongW(field, plat::GWL_STYLE) & static_cast<plat::LONG_PTR>(plat::WS_VSCROLL), 0)
            << step.shot;
        ScreenMatches(step.shot);
        // A tap on the track just above the bar's lower arrow pages down.
        plat::RECT window{}, client{};
        plat::GetWindowRect(field, &window);
        plat::GetClientRect(field, &client);
        plat::POINT bottomRight{client.right, client.bottom};
        plat::ClientToScreen(field, &bottomRight);
        const int breadth = plat::GetSystemMetrics(plat::SM_CXVSCROLL);
        driver_->TapAt(bottomRight.x + breadth / 2, bottomRight.y - breadth - 4);
        EXPECT_GT(plat::SendMessageW(field, plat::EM_GETFIRSTVISIBLELINE, 0, 0), 0) << step.shot;
      }
      driver_->ToggleInputPanel();
      driver_->Rotate();
      driver_->Back();
    });
    MenuCommand(u"メニュー", kViewHeader);
    (void)view;
    driver_->Back();
  }));
  EXPECT_EQ(shown, 1);
}

// A newsletter as webmail services send it: a preheader hidden with
// display:none, and Windows-1252 characters written as references 128-159.
std::string Newsletter() {
  const std::string html =
      "<html><body><div style=\"display:none;font-size:1px;max-height:0\">今週のお知らせをお届けします"
      "</div><table><tr><td><p>Quillo&#153; 通信 &#150; 12月号</p>"
      "<p>&#147;新機能&#148; のご案内 &#128;10</p></td></tr></table></body></html>";
  return "From: news@example.jp\r\nTo: me@example.jp\r\nSubject: news\r\n"
         "Date: Tue, 15 Dec 2026 08:00:00 +0900\r\nMIME-Version: 1.0\r\n"
         "Content-Type: text/html; charset=UTF-8\r\n\r\n" + html + "\r\n";
}

TEST_F(ViewDetailsJourney, ANewsletterReadsAsItsSenderMeantIt) {
  ASSERT_TRUE(ImportMails(inbox_, {Newsletter()}));
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(OpenRow(0, [&](HWND view) {
    const std::u16string text = plat::GetWindowTextString(driver_->FindById(1070, view));
    EXPECT_EQ(text.find(u"今週のお知らせ"), std::u16string::npos) << "the hidden preheader";
    EXPECT_EQ(text.rfind(u"Quillo\u2122 通信 \u2013 12月号", 0), 0u) << plat::WideToUtf8(text);
    EXPECT_NE(text.find(u"\u201C新機能\u201D のご案内 \u20AC10"), std::u16string::npos) << plat::WideToUtf8(text);
    ScreenMatches("newsletter_view.png");
    driver_->Back();
  }));
}

}  // namespace
}  // namespace quillo_test
