// The settings windows with the screen turned: each page uses the whole
// width of the landscape screen, and turning back gives the portrait page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/controls/ListView.h"
#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/files/Files.h"
#include "platform/images/Image.h"
#include "platform/windows/Metrics.h"
#include "platform/windows/Paint.h"
#include "quillo/journeys/JourneySupport.h"

namespace quillo_test {
namespace {

using plat::HWND;

// The widest right margin of the portrait pages, in pixels.
constexpr int kMargin = 16;

class SettingsLandscapeJourney : public JourneyTest {
 protected:
  // The page's width left free right of its rightmost visible control.
  static int SpaceOnTheRight(HWND page) {
    plat::RECT client{};
    plat::GetClientRect(page, &client);
    int right = 0;
    for (HWND c = plat::GetWindow(page, plat::GW_CHILD); c; c = plat::GetWindow(c, plat::GW_HWNDNEXT)) {
      if (!plat::IsWindowVisible(c)) continue;
      plat::RECT r{};
      plat::GetWindowRect(c, &r);
      plat::POINT p{r.right, r.top};
      plat::ScreenToClient(page, &p);
      right = std::max(right, static_cast<int>(p.x));
    }
    return client.right - right;
  }
  // The page that holds the control of this id.
  HWND PageOf(HWND window, int id) { return plat::GetParent(driver_->FindById(id, window)); }
  void ExpectUsesTheWidth(HWND window, int id, const char* page) {
    HWND p = PageOf(window, id);
    ASSERT_NE(p, nullptr) << page;
    EXPECT_LE(SpaceOnTheRight(p), kMargin) << page;
  }
  void Turn() {
    driver_->Rotate();
    driver_->AdvanceClock(300);
  }
  static bool IsLandscape() {
    const plat::RECT work = plat::GetWorkArea();
    return work.right - work.left > work.bottom - work.top;
  }
  // Taps the tab of this index in the sheet's tab row and lets the page come.
  void TapTab(HWND sheet, int index) {
    quillo_test::TapTab(driver_.get(), sheet, index);
    driver_->PumpUntilIdle();
  }
  // メニュー → 設定 → アカウント一覧, from the folder tree whose menu holds it.
  void OpenAccountList() {
    FocusFolderTree();
    SubMenuItem(u"メニュー", u"設定", u"アカウント一覧");
  }
  // Turned to landscape and back, the screen is what it was before: nothing
  // the landscape layout covered is left unpainted. A differing screen is
  // written beside the references as `<name>_actual.png`.
  void ExpectTheSameAfterTurningTwice(const char* name) {
    SCOPED_TRACE(name);
    const plat::Image before = driver_->Capture();
    Turn();
    ASSERT_TRUE(IsLandscape());
    Turn();
    ASSERT_FALSE(IsLandscape());
    const plat::Image after = driver_->Capture();
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    int differing = 0, black = 0;
    plat::POINT first{-1, -1};
    for (int y = 0; y < after.height; ++y)
      for (int x = 0; x < after.width; ++x) {
        if (after.At(x, y) == before.At(x, y)) continue;
        if (differing++ == 0) first = {x, y};
        black += after.At(x, y) == 0;
      }
    EXPECT_EQ(differing, 0) << black << " of them black, the first at " << first.x << "," << first.y;
    if (differing) plat::SavePngHostFile(after, std::string(QUILLO_TESTDATA "/") + name + "_actual.png");
  }
};

TEST_F(SettingsLandscapeJourney, AccountPagesUseTheWholeWidthAndTurnBack) {
  ASSERT_NE(Start(), nullptr);
  Turn();
  ASSERT_TRUE(IsLandscape());
  int pages = 0;
  driver_->AnswerNextModalWith([&](HWND list) {
    driver_->PumpUntilIdle();
    ExpectUsesTheWidth(list, 1075, "account list");
    ScreenMatches("settings_account_list_landscape.png");
    // The account's row, then 編集.
    TapListRow(driver_.get(), driver_->FindById(1075, list), 0);
    driver_->AnswerNextModalWith([&](HWND sheet) {
      driver_->PumpUntilIdle();
      ExpectUsesTheWidth(sheet, 1062, "main page");
      ScreenMatches("settings_account_main_landscape.png");
      driver_->AnswerNextModalWith([&](HWND signature) {
        driver_->PumpUntilIdle();
        ExpectUsesTheWidth(signature, 1063, "signature page");
        ScreenMatches("settings_signature_landscape.png");
        ++pages;
        driver_->Back();
      });
      // The page's scroll bar dragged to its end brings 署名設定... into sight.
      driver_->Drag({626, 200}, {626, 400});
      driver_->Tap(driver_->FindById(1019, sheet));
      TapTab(sheet, 1);
      ExpectUsesTheWidth(sheet, 1056, "detail page");
      ScreenMatches("settings_account_detail_landscape.png");
      TapTab(sheet, 2);
      ExpectUsesTheWidth(sheet, 1034, "action page");
      // Turned back, the page is the portrait page again.
      Turn();
      ASSERT_FALSE(IsLandscape());
      TapTab(sheet, 0);
      ScreenMatches("account_main_page_after_turning.png");
      ++pages;
      driver_->AnswerNextModal(plat::IDYES);  // leave without saving
      driver_->Back();
    });
    driver_->Tap(driver_->FindById(1018, list));
    EXPECT_TRUE(driver_->TapTitleOk());
  });
  OpenAccountList();
  EXPECT_EQ(pages, 2);
}

// Each settings window turned to landscape and back looks as first drawn:
// the account list, the account sheet's main page, the signature page, the
// round-receive page and the rule list.
TEST_F(SettingsLandscapeJourney, SettingsWindowsTurnedBackLookAsFirstDrawn) {
  ASSERT_NE(Start(), nullptr);
  int windows = 0;
  driver_->AnswerNextModalWith([&](HWND list) {
    driver_->PumpUntilIdle();
    ExpectTheSameAfterTurningTwice("turned_account_list");
    ++windows;
    TapListRow(driver_.get(), driver_->FindById(1075, list), 0);
    driver_->AnswerNextModalWith([&](HWND sheet) {
      driver_->PumpUntilIdle();
      ExpectTheSameAfterTurningTwice("turned_account_main_page");
      ++windows;
      driver_->AnswerNextModalWith([&](HWND) {
        driver_->PumpUntilIdle();
        ExpectTheSameAfterTurningTwice("turned_signature_page");
        ++windows;
        driver_->Back();
      });
      driver_->Tap(driver_->FindById(1019, sheet));  // 署名設定...
      driver_->AnswerNextModal(plat::IDYES);  // leave without saving
      driver_->Back();
    });
    driver_->Tap(driver_->FindById(1018, list));  // 編集
    EXPECT_TRUE(driver_->TapTitleOk());
  });
  OpenAccountList();

  driver_->AnswerNextModalWith([&](HWND sheet) {
    driver_->PumpUntilIdle();
    TapTab(sheet, 1);  // 巡回受信
    ExpectTheSameAfterTurningTwice("turned_round_receive_page");
    ++windows;
    driver_->Back();
  });
  SubMenuItem(u"メニュー", u"設定", u"定期受信設定");

  driver_->AnswerNextModalWith([&](HWND) {
    driver_->PumpUntilIdle();
    ExpectTheSameAfterTurningTwice("turned_rule_list");
    ++windows;
    driver_->Back();
  });
  SubMenuItem(u"メニュー", u"設定", u"振り分け設定");
  EXPECT_EQ(windows, 5);
}

// Turned, the rule list's buttons stand in a row, each wide enough for its
// label (新規作成 the widest).
TEST_F(SettingsLandscapeJourney, TheRuleListButtonsHoldTheirLabels) {
  ASSERT_NE(Start(), nullptr);
  Turn();
  ASSERT_TRUE(IsLandscape());
  bool shown = false;
  driver_->AnswerNextModalWith([&](HWND sheet) {
    driver_->PumpUntilIdle();
    shown = true;
    for (int id : {1009, 1018, 1013, 1014, 1024, 1017}) {
      const HWND button = driver_->FindById(id, sheet);
      ASSERT_NE(button, nullptr) << id;
      const std::u16string label = plat::GetWindowTextString(button);
      plat::HDC dc = plat::GetDC(button);
      plat::HGDIOBJ old = plat::SelectObject(dc, reinterpret_cast<plat::HGDIOBJ>(plat::SendMessageW(button, plat::WM_GETFONT, 0, 0)));
      plat::SIZE text{};
      plat::GetTextExtentPoint32(dc, label.c_str(), static_cast<int>(label.size()), &text);
      plat::SelectObject(dc, old);
      plat::ReleaseDC(button, dc);
      plat::RECT client{};
      plat::GetClientRect(button, &client);
      // The label and a few pixels of edge on either side.
      EXPECT_LE(text.cx + 8, client.right) << plat::WideToUtf8(label);
    }
    ScreenMatches("rule_list_landscape.png");
    driver_->Back();
  });
  SubMenuItem(u"メニュー", u"設定", u"振り分け設定");
  EXPECT_TRUE(shown);
  Turn();
}

TEST_F(SettingsLandscapeJourney, ExportImportAndReceivePagesUseTheWholeWidth) {
  ASSERT_NE(StoreMail(inbox_, 1, false, "a@example.jp", "me@example.jp", "first"), kNoMessage);
  ASSERT_TRUE(plat::CreateDirectory(u"\\My Documents"));
  ASSERT_NE(Start(), nullptr);
  Turn();
  ASSERT_TRUE(IsLandscape());
  int pages = 0;

  // The list's メニュー → 編集 → エクスポート.
  driver_->TapAt(260, 400);  // the list's empty part beside the popup: the list takes the focus
  SubMenuItem(u"メニュー", u"編集", u"すべて選択");
  driver_->AnswerNextModalWith([&](HWND dialog) {
    driver_->PumpUntilIdle();
    ExpectUsesTheWidth(dialog, 1048, "export");
    ScreenMatches("export_dialog_landscape.png");
    ++pages;
    driver_->Back();
  });
  SubMenuItem(u"メニュー", u"編集", u"エクスポート");

  // The tree's メニュー → インポート.
  FocusFolderTree();
  driver_->AnswerNextModalWith([&](HWND sheet) {
    driver_->PumpUntilIdle();
    ExpectUsesTheWidth(sheet, 1128, "import");
    ++pages;
    driver_->Back();
  });
  MenuCommand(u"メニュー", 40105);

  // メニュー → 設定 → 定期受信設定: both pages.
  driver_->AnswerNextModalWith([&](HWND sheet) {
    driver_->PumpUntilIdle();
    ExpectUsesTheWidth(sheet, 1123, "timed receive");
    TapTab(sheet, 1);
    HWND round = plat::GetFocus();
    while (round && plat::GetParent(round) != sheet) round = plat::GetParent(round);
    ASSERT_NE(round, nullptr);
    EXPECT_LE(SpaceOnTheRight(round), kMargin) << "round receive";
    ++pages;
    driver_->Back();
  });
  SubMenuItem(u"メニュー", u"設定", u"定期受信設定");
  EXPECT_EQ(pages, 3);
}

}  // namespace
}  // namespace quillo_test
