// The HTML compose tab as a person uses it: the twelve decoration buttons,
// their popups, the enable mask, the arrow keys and the layout in both
// orientations, over a stand-in page that records what reaches it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/drawing/Screen.h"
#include "platform/shell/ShellScreen.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/message/MessagePages.h"
#include "quillo/message/NXComposeToolPage.h"
#include "quillo/message/NXMessagePage.h"
#include "quillo/message/NXMessageSheet.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

struct PageLog {
  std::vector<UINT> commands;  // WM_COMMAND ids that reached the page
  int focusBacks = 0;
  std::function<void()> onCommand;  // runs inside the page's command
};
PageLog* g_log = nullptr;

class RecordingPage : public NXMessagePage {
 public:
  explicit RecordingPage(NXComposeData* data) : NXMessagePage(kHtmlPageTemplate, data) {}
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (g_log && lParam == 0) {
      g_log->commands.push_back(LOWORD(wParam));
      if (g_log->onCommand) g_log->onCommand();
    }
    return TRUE;
  }
  // The items stay as the tab set them: no command updates here.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_INITMENUPOPUP) return 0;
    return NXMessagePage::WindowProc(message, wParam, lParam);
  }

 protected:
  bool LoadTemplate(DialogTemplate* out) const override {
    out->style = WS_CHILD | WS_VISIBLE | DS_CONTROL;
    out->cx = 100;
    out->cy = 100;
    return true;
  }
};

class ComposeToolPageTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    plat::StartShellScreen();
    g_log = &log_;
    NXMessagePageMakers makers;
    makers.htmlCompose = [](NXComposeData* d) -> NXMessagePage* { return new RecordingPage(d); };
    makers.focusFromTabs = [](NXMessagePage*) {
      if (g_log) ++g_log->focusBacks;
    };
    MessagePageMakers() = makers;
  }
  void TearDown() override {
    MessagePageMakers() = DefaultMessagePageMakers();
    g_log = nullptr;
    plat::SetScreenLandscape(false);
    plat::StopShellScreen();
    QuilloTest::TearDown();
  }

  // Runs `steps` on the HTML compose tab of a shown sheet.
  void OnHtmlTab(std::function<void(HWND sheet, NXComposeToolPage* tab)> steps) {
    NXMessageSheet sheet(kProgramDialogTitle);
    sheet.CreatePages(kModeHtmlCompose);
    auto* tab = dynamic_cast<NXComposeToolPage*>(sheet.ThirdToolPage());
    ASSERT_NE(tab, nullptr);
    bool ran = false;
    driver_->AnswerNextModalWith([&](HWND shown) {
      driver_->PumpUntilIdle();
      ran = true;
      steps(shown, tab);
      driver_->PumpUntilIdle();
      PostMessageW(shown, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), 0), 0);
      driver_->AnswerNextModal(IDNO);  // the draft question
    });
    sheet.DoModal();
    EXPECT_TRUE(ran);
  }
  static HWND Button(NXComposeToolPage* tab, int id) { return ::plat::GetDlgItem(tab->GetSafeHwnd(), id); }
  static RECT ClientRectOf(NXComposeToolPage* tab, int id) {
    RECT r{};
    HWND h = Button(tab, id);
    GetWindowRect(h, &r);
    POINT tl{r.left, r.top};
    ScreenToClient(tab->GetSafeHwnd(), &tl);
    return RECT{tl.x, tl.y, tl.x + (r.right - r.left), tl.y + (r.bottom - r.top)};
  }

  // Every button of the grid lies wholly inside the tab's client area.
  static ::testing::AssertionResult AllButtonsInside(NXComposeToolPage* tab) {
    RECT c{};
    GetClientRect(tab->GetSafeHwnd(), &c);
    for (int id : {1190, 1163, 1196, 1193, 1194, 1202, 1192, 1197, 1198, 1199, 1195, 1200}) {
      const RECT r = ClientRectOf(tab, id);
      if (r.left < 0 || r.top < 0 || r.right > c.right || r.bottom > c.bottom)
        return ::testing::AssertionFailure() << "button " << id << " at " << r.left << "," << r.top << "-" << r.right
                                             << "," << r.bottom << " in " << c.right << "x" << c.bottom;
    }
    return ::testing::AssertionSuccess();
  }

  // The panel with its buttons, in screen coordinates.
  static RECT PanelRect(NXComposeToolPage* tab, bool portrait) {
    POINT origin{0, 52};
    ScreenToClient(tab->GetSafeHwnd(), &origin);
    RECT c{};
    GetClientRect(tab->GetSafeHwnd(), &c);
    // The panel's top lies 10 pixels above its first button in portrait, 15
    // in landscape, where it is cut where the tab ends.
    const LONG first = ClientRectOf(tab, 1190).top;
    RECT r = portrait ? RECT{origin.x, first - 10, origin.x + 480, first - 10 + 122}
                      : RECT{c.right - origin.x - 212, first - 15, c.right - origin.x - 48,
                             std::min(first - 15 + 376, c.bottom)};
    POINT tl{r.left, r.top}, br{r.right, r.bottom};
    ClientToScreen(tab->GetSafeHwnd(), &tl);
    ClientToScreen(tab->GetSafeHwnd(), &br);
    return RECT{tl.x, tl.y, br.x, br.y};
  }

  PageLog log_;
};

TEST_F(ComposeToolPageTest, ButtonsSendTheirCommandsAndGiveTheFocusBack) {
  OnHtmlTab([&](HWND, NXComposeToolPage* tab) {
    EXPECT_EQ(tab->ShownMask(), 0xF3BFu);
    for (int id : {1190, 1196, 1193, 1194, 1202, 1199}) driver_->Tap(Button(tab, id));
    driver_->PumpUntilIdle();
    EXPECT_EQ(log_.commands, (std::vector<UINT>{40168, 40163, 40175, 40174, 40156, 40158}));
    EXPECT_EQ(log_.focusBacks, 6);
  });
}

TEST_F(ComposeToolPageTest, PictureAndPreviewAreOffWhileEitherRuns) {
  OnHtmlTab([&](HWND, NXComposeToolPage* tab) {
    std::vector<std::pair<BOOL, BOOL>> seen;
    log_.onCommand = [&] { seen.push_back({IsWindowEnabled(Button(tab, 1193)), IsWindowEnabled(Button(tab, 1202))}); };
    driver_->Tap(Button(tab, 1193));
    driver_->Tap(Button(tab, 1190));
    driver_->PumpUntilIdle();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(FALSE, FALSE));
    EXPECT_EQ(seen[1], std::make_pair(TRUE, TRUE));
  });
}

TEST_F(ComposeToolPageTest, EnableMaskReachesOnlyChangedButtons) {
  OnHtmlTab([&](HWND, NXComposeToolPage* tab) {
    HWND picture = Button(tab, 1193);
    HWND colour = Button(tab, 1190);
    // The mask as shown: nothing is touched, even a button set by hand.
    tab->FormatState().SetEnableMask(0xF3BF);
    EnableWindow(colour, FALSE);
    SendMessageW(tab->GetSafeHwnd(), WM_NX_UPDATEDECORATIONBAR, 0, 0);
    EXPECT_FALSE(IsWindowEnabled(colour));
    // Picture insertion off (bit 17), colour on: exactly those follow.
    tab->FormatState().SetEnableMask(0x37F3BF & ~(1u << 17));
    SendMessageW(tab->GetSafeHwnd(), WM_NX_UPDATEDECORATIONBAR, 0, 0);
    EXPECT_FALSE(IsWindowEnabled(picture));
    EXPECT_TRUE(IsWindowEnabled(colour));
    EXPECT_TRUE(IsWindowEnabled(Button(tab, 1202)));  // preview has no bit
    EXPECT_EQ(tab->ShownMask(), 0x37F3BFu & ~(1u << 17));
  });
}

TEST_F(ComposeToolPageTest, PopupsShowTheStateAndOpenOnce) {
  OnHtmlTab([&](HWND, NXComposeToolPage* tab) {
    tab->FormatState().SetSize(7);
    tab->FormatState().SetAlignment(3);
    tab->FormatState().SetEnableMask(0x37F3BF & ~(1u << 20));
    // While the size popup is open a second tap on its button opens nothing.
    driver_->AnswerNextMenuWithInput([&] {
      SendMessageW(tab->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(1163, BN_CLICKED),
                   reinterpret_cast<LPARAM>(Button(tab, 1163)));
      input::InjectKey(VK_ESCAPE, true);
      input::InjectKey(VK_ESCAPE, false);
    });
    driver_->Tap(Button(tab, 1163));
    driver_->PumpUntilIdle();
    driver_->AnswerNextMenu(40172);
    driver_->Tap(Button(tab, 1198));
    driver_->AnswerNextMenu(0);
    driver_->Tap(Button(tab, 1192));
    driver_->PumpUntilIdle();
    const auto& menus = driver_->MenusSeen();
    ASSERT_EQ(menus.size(), 3u);
    auto has = [](const std::vector<std::u16string>& items, std::u16string_view start, std::u16string_view flag) {
      for (const auto& i : items)
        if (i.rfind(start, 0) == 0) return i.find(flag) != std::u16string::npos;
      return false;
    };
    EXPECT_TRUE(has(menus[0].items, u"40160 ", u"[checked]"));
    EXPECT_FALSE(has(menus[0].items, u"40161 ", u"[checked]"));
    EXPECT_TRUE(has(menus[1].items, u"40172 ", u"[checked]"));
    EXPECT_TRUE(has(menus[2].items, u"40203 ", u"[grayed]"));
    EXPECT_FALSE(has(menus[2].items, u"40157 ", u"[grayed]"));  // bit 8 enables it
    // The chosen alignment went to the page.
    EXPECT_EQ(log_.commands, std::vector<UINT>{40172});
  });
}

TEST_F(ComposeToolPageTest, ArrowKeysWalkTheGridTurnedInLandscape) {
  OnHtmlTab([&](HWND, NXComposeToolPage* tab) {
    tab->FormatState().SetEnableMask(0x37F3BF & ~(1u << 7));  // blink (0, 2) off
    SendMessageW(tab->GetSafeHwnd(), WM_NX_UPDATEDECORATIONBAR, 0, 0);
    SendMessageW(tab->GetSafeHwnd(), WM_NX_FOCUSDECORATIONBAR, 0, 0);
    EXPECT_EQ(tab->FocusedButton(), 0);
    EXPECT_TRUE(IsWindowEnabled(Button(tab, 1200)));  // usable while a button has the focus
    auto press = [&](UINT vk) {
      driver_->Key(vk);
      driver_->PumpUntilIdle();
      return tab->FocusedButton();
    };
    EXPECT_EQ(press(VK_LEFT), 5);   // wraps
    EXPECT_EQ(press(VK_RIGHT), 0);
    EXPECT_EQ(press(VK_RIGHT), 1);
    EXPECT_EQ(press(VK_RIGHT), 3);  // the disabled blink button is skipped
    EXPECT_EQ(press(VK_DOWN), 9);
    EXPECT_EQ(press(VK_UP), 3);
    plat::RotateScreen();
    driver_->PumpUntilIdle();
    EXPECT_EQ(tab->FocusedButton(), 3);  // a turn keeps the focus
    EXPECT_EQ(press(VK_RIGHT), 9);      // Right acts as Down
    EXPECT_EQ(press(VK_LEFT), 3);       // Left acts as Up
    EXPECT_EQ(press(VK_DOWN), 4);       // Down acts as Right
    EXPECT_EQ(press(VK_UP), 3);
  });
}

TEST_F(ComposeToolPageTest, LayoutFollowsTheScreen) {
  OnHtmlTab([&](HWND, NXComposeToolPage* tab) {
    const RECT first = ClientRectOf(tab, 1190);
    const RECT below = ClientRectOf(tab, 1192);
    const RECT next = ClientRectOf(tab, 1163);
    EXPECT_EQ(first.right - first.left, 70);
    EXPECT_EQ(first.bottom - first.top, 50);
    EXPECT_EQ(next.left - first.left, 78);
    EXPECT_EQ(below.top - first.top, 54);
    EXPECT_EQ(below.left, first.left);
    // The tab begins above the usual origin: the page keeps its top there,
    // and the bar still sits on the tab's bottom edge with nothing below it.
    RECT client{}, bar{}, page{};
    GetClientRect(tab->GetSafeHwnd(), &client);
    GetWindowRect(tab->StateBar().GetSafeHwnd(), &bar);
    GetWindowRect(tab->HostedPage()->GetSafeHwnd(), &page);
    POINT bottom{0, client.bottom}, buttons{0, first.top};
    ClientToScreen(tab->GetSafeHwnd(), &bottom);
    ClientToScreen(tab->GetSafeHwnd(), &buttons);
    EXPECT_EQ(page.top, 52);
    EXPECT_LE(page.bottom, buttons.y);
    EXPECT_EQ(bar.top, bottom.y - 44);
    EXPECT_EQ(bar.bottom, bottom.y);
    std::string why;
    EXPECT_TRUE(test::TestDriver::MatchesReference(driver_->Capture(PanelRect(tab, true)),
                                                   QUILLO_TESTDATA "/html_compose_panel.png", &why))
        << why;
    EXPECT_TRUE(AllButtonsInside(tab));
    plat::RotateScreen();
    driver_->PumpUntilIdle();
    // The tab's bars leave less height than the panel's 376 pixels below the
    // usual origin: the panel moves up rather than lose its last row.
    EXPECT_TRUE(AllButtonsInside(tab));
    const RECT lFirst = ClientRectOf(tab, 1190);
    const RECT lRight = ClientRectOf(tab, 1192);
    const RECT lNext = ClientRectOf(tab, 1163);
    EXPECT_EQ(lRight.left - lFirst.left, 74);
    EXPECT_EQ(lNext.top - lFirst.top, 60);
    EXPECT_TRUE(test::TestDriver::MatchesReference(driver_->Capture(PanelRect(tab, false)),
                                                   QUILLO_TESTDATA "/html_compose_panel_landscape.png", &why))
        << why;
  });
}

}  // namespace
