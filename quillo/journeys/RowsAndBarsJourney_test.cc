// What a person sees of the rows and bars of a message window: the HTML
// compose's state bar and its 編集 menu above the input panel in landscape,
// a hand-written mail's labels apart from their values, and a long To row
// broken between addresses, never inside a name.
#include <gtest/gtest.h>

#include <string>

#include "platform/drawing/GdiText.h"
#include "platform/shell/ShellScreen.h"
#include "platform/windows/Controls.h"
#include "quillo/journeys/JourneySupport.h"

namespace quillo_test {
namespace {

using plat::HWND;
using RowsAndBarsJourney = JourneyTest;

// Landscape with the panel: the state bar shows its four places whole (the
// alignment last), and the 編集 menu ends above the panel, its last shown
// item whole.
TEST_F(RowsAndBarsJourney, TheHtmlComposeBarAndMenuStayAboveThePanelInLandscape) {
  ASSERT_NE(Start(), nullptr);
  bool looked = false;
  const bool ran = NewMail(40188, [&](HWND sheet) {
    driver_->Rotate();
    driver_->AdvanceClock(300);
    driver_->Tap(driver_->FindById(1070, sheet));  // the body
    driver_->ToggleInputPanel();
    driver_->PumpUntilIdle();
    const HWND bar = driver_->FindById(1165, sheet);
    ASSERT_NE(bar, nullptr);
    plat::RECT barRect{};
    plat::GetWindowRect(bar, &barRect);
    EXPECT_LE(barRect.bottom, plat::GetInputPanelRect().top);
    InSubMenu(u"メニュー", u"編集", [&] {
      const auto menus = plat::test::OpenMenuWindows();
      if (menus.size() == 2) {
        looked = true;
        plat::RECT menu{};
        plat::GetWindowRect(menus[1], &menu);
        EXPECT_LE(menu.bottom, plat::GetInputPanelRect().top) << "the 編集 menu";
        for (const auto& item : plat::test::OpenMenuItems(menus[1]))
          if (item.shown) {
            EXPECT_LE(item.rect.bottom, menu.bottom) << plat::WideToUtf8(item.text);
          }
        for (const HWND m : menus) plat::UpdateWindow(m);
        ScreenMatches("html_compose_edit_menu_landscape_panel.png");
      }
      CloseMenus();
    });
    driver_->ToggleInputPanel();
    driver_->AnswerNextModal(plat::IDNO);
    driver_->Back();
  });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(looked);
}

// The width of a window's text in its font.
int TextWidth(HWND window) {
  const std::u16string text = plat::GetWindowTextString(window);
  plat::HDC dc = plat::GetDC(window);
  plat::HGDIOBJ old = plat::SelectObject(
      dc, reinterpret_cast<plat::HGDIOBJ>(plat::SendMessageW(window, plat::WM_GETFONT, 0, 0)));
  plat::RECT r{};
  plat::DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, plat::DT_CALCRECT | plat::DT_NOPREFIX);
  plat::SelectObject(dc, old);
  plat::ReleaseDC(window, dc);
  return r.right - r.left;
}

// A hand-written mail's 宛先 and 件名 labels keep a gap before the address
// and subject typed after them.
TEST_F(RowsAndBarsJourney, AHandwrittenMailsLabelsKeepAGapBeforeTheirValues) {
  ASSERT_NE(Start(), nullptr);
  const bool ran = NewMail(40189, [&](HWND sheet) {
    TypeInto(driver_->FindById(1144, sheet), u"hanako@example.jp");
    TypeInto(driver_->FindById(1148, sheet), u"絵");
    for (const auto& [label, field] : {std::pair{1146, 1144}, std::pair{1147, 1148}}) {
      const HWND l = driver_->FindById(label, sheet), f = driver_->FindById(field, sheet);
      plat::RECT lr{}, fr{};
      plat::GetWindowRect(l, &lr);
      plat::GetWindowRect(f, &fr);
      EXPECT_GE(fr.left - lr.left, TextWidth(l) + 6) << plat::WideToUtf8(plat::GetWindowTextString(l));
    }
    ScreenMatches("handwritten_labels_apart.png");
    driver_->AnswerNextModal(plat::IDNO);
    driver_->Back();
  });
  EXPECT_TRUE(ran);
}

// Addresses with their people's names, as the contact chooser puts them.
std::u16string NamedList() {
  const char16_t* names[] = {u"鈴木 花子", u"山田 太郎", u"佐藤 一郎", u"高橋 美咲", u"田中 健太", u"伊藤 由美"};
  const char16_t* users[] = {u"hanako", u"taro", u"ichiro", u"misaki", u"kenta", u"yumi"};
  std::u16string to;
  for (size_t i = 0; i < 6; ++i)
    to += std::u16string(i ? u", " : u"") + u"\"" + names[i] + u"\" <" + users[i] + u"@example.jp>";
  return to;
}

// Every line of a long To row begins with a whole entry: a name stays on the
// line of its "<address>", in portrait and landscape.
TEST_F(RowsAndBarsJourney, ALongToRowBreaksBetweenEntriesAndKeepsNamesWithTheirAddresses) {
  ASSERT_NE(Start(), nullptr);
  const bool ran = NewMail(40187, [&](HWND sheet) {
    const HWND to = driver_->FindById(1071, sheet);
    TypeInto(to, NamedList());
    driver_->Tap(driver_->FindById(1070, sheet));  // on to the body
    for (const char* shot : {"to_row_names_portrait.png", "to_row_names_landscape.png"}) {
      const std::u16string text = plat::GetWindowTextString(to);
      ASSERT_NE(text.find(u"鈴木 花子"), std::u16string::npos) << plat::WideToUtf8(text);
      const int lines = static_cast<int>(plat::SendMessageW(to, plat::EM_GETLINECOUNT, 0, 0));
      EXPECT_GT(lines, 2) << shot;
      for (int line = 1; line < lines; ++line) {
        const size_t start =
            static_cast<size_t>(plat::SendMessageW(to, plat::EM_LINEINDEX, static_cast<plat::WPARAM>(line), 0));
        ASSERT_LT(start, text.size());
        size_t k = start;
        while (k > 0 && text[k - 1] == u' ') --k;
        EXPECT_TRUE(k > 0 && text[k - 1] == u',')
            << shot << ": line " << line << " begins " << plat::WideToUtf8(text.substr(start, 8));
      }
      ScreenMatches(shot);
      driver_->Rotate();
      driver_->AdvanceClock(300);
    }
    driver_->AnswerNextModal(plat::IDNO);
    driver_->Back();
  });
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace quillo_test
