// Soft-key menu bars: made from a menu for an owner, found from it, shown
// while it is in front; keys tapped or pressed send their commands, popups
// open upwards; enable, check and text of the keys.
#include "platform/shell/MenuBar.h"

#include <gtest/gtest.h>

#include "platform/drawing/Screen.h"
#include "platform/drawing/SystemColors.h"
#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"
#include "platform/shell/Shell.h"
#include "platform/shell/ShellScreen.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/testdriver/TestDriver.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/windows/Input.h"
#include "platform/windows/Menu.h"
#include "platform/windows/MenuTestHooks.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Metrics.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/Windows.h"

namespace plat {
namespace {

// Ids in order of arrival, from whichever window of the class got the command: the procedure is a
// plain function and has no test object to write to.
std::vector<WORD> g_commands;

// The low word of wParam is the command id; the high word, which tells where the command came
// from, is dropped. The message still goes on to the default handling.
LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) g_commands.push_back(LOWORD(wParam));
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// 戻る (40079) on the left, a popup メニュー with two commands on the right.
HMENU SoftKeys() {
  // The tests pass this menu to CreateSoftKeyBar, which takes it over, so they don't destroy it
  // themselves.
  HMENU bar = CreateMenu();
  AppendMenuW(bar, MF_STRING, 40079, u"戻る");
  HMENU popup = CreatePopupMenu();
  AppendMenuW(popup, MF_STRING, 40100, u"送信");
  AppendMenuW(popup, MF_STRING, 40101, u"削除");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), u"メニュー");
  return bar;
}

// Gives a test a running shell screen, an empty command list and a driver for taps and keys. The
// helpers work in screen coordinates read from the real windows, so no test has to know the height
// of the bar.
class MenuBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture is built anew for a test but the window class lasts for the process, and
    // registering the same name again would fail. The static flag keeps the registration to the
    // first test.
    static bool registered = false;
    if (!registered) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = OwnerProc;
      wc.lpszClassName = u"Owner";
      // A system colour given as a class brush is its index plus one, so that index 0 is not taken
      // for no brush.
      wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t{COLOR_WINDOW + 1});
      RegisterClassW(&wc);
      registered = true;
    }
    g_commands.clear();
    StartShellScreen();
  }
  void TearDown() override {
    StopShellScreen();
    // The windows go here so that none is left in front, or with a bar, when the next test starts.
    for (HWND h : test::LocalTopLevelWindows()) DestroyWindow(h);
  }
  // The bottom is a screen coordinate, not a height: the window starts at the top of the work
  // area, so with a top of 40 a bottom of 640 asks for a height of 600.
  HWND Owner(const char16_t* title, int bottom) {
    return CreateWindowExW(0, u"Owner", title, WS_POPUP | WS_VISIBLE, 0, GetWorkArea().top, 480,
                           bottom - GetWorkArea().top, nullptr, nullptr, nullptr, nullptr);
  }
  // The keys are taken to be the two halves of the bar: at a width of 480 the left one spans 0 to
  // 240 and the right one 240 to 480. An odd pixel would go to the right key.
  RECT KeyRect(HWND bar, int index) {
    RECT r;
    GetWindowRect(bar, &r);
    int half = (r.right - r.left) / 2;
    return index == 0 ? RECT{r.left, r.top, r.left + half, r.bottom} : RECT{r.left + half, r.top, r.right, r.bottom};
  }
  // Taps the centre of the key, which is x = 120 or 360 on a bar 480 wide.
  void TapKey(HWND bar, int index) {
    RECT k = KeyRect(bar, index);
    driver_.TapAt((k.left + k.right) / 2, (k.top + k.bottom) / 2);
  }
  // Declared before the driver, so the root is set up first and is destroyed after it.
  test::TestDeviceRoot root_;
  test::TestDriver driver_;
};

TEST_F(MenuBarTest, TheBarOfTheWindowInFrontTakesTheSoftKeys) {
  HWND owner = Owner(u"受信トレイ", 640);  // reaches under the bar
  HWND bar = CreateSoftKeyBar(owner, SoftKeys());
  ASSERT_NE(bar, nullptr);
  driver_.PumpUntilIdle();
  EXPECT_EQ(SHFindMenuBar(owner), bar);
  EXPECT_EQ(SHFindMenuBar(nullptr), nullptr);
  RECT o, b;
  GetWindowRect(owner, &o);
  GetWindowRect(bar, &b);
  EXPECT_EQ(o.bottom, b.top);  // the owner gave the bar its bottom
  EXPECT_EQ(b.bottom, 640);
  EXPECT_TRUE(IsWindowVisible(bar));
  // Showing the bar must not take the foreground from its owner; the same is checked again after
  // the tap.
  EXPECT_EQ(GetForegroundWindow(), owner);
  TapKey(bar, 0);
  EXPECT_EQ(g_commands, (std::vector<WORD>{40079}));
  EXPECT_EQ(GetForegroundWindow(), owner);
  // F1 stands for the left soft key. The tap's command is still in the list, so a second entry
  // shows that the key worked too.
  driver_.Key(VK_F1);
  EXPECT_EQ(g_commands.size(), 2u);
  // Another window in front hides the bar; its return shows it again.
  HWND other = Owner(u"設定", GetWorkArea().bottom);
  driver_.PumpUntilIdle();
  EXPECT_FALSE(IsWindowVisible(bar));
  DestroyWindow(other);
  driver_.PumpUntilIdle();
  EXPECT_TRUE(IsWindowVisible(bar));
}

TEST_F(MenuBarTest, APageOnShowInsideTheWindowInFrontShowsItsBar) {
  HWND sheet = Owner(u"メール", GetWorkArea().bottom);
  HMENU own = CreateMenu();
  AppendMenuW(own, MF_STRING, 1, u"OK");
  HWND sheetBar = CreateSoftKeyBar(sheet, own);
  HWND page = CreateWindowExW(0, u"Owner", u"", WS_CHILD | WS_VISIBLE, 0, 0, 480, 200, sheet, nullptr, nullptr, nullptr);
  // Its bar is made after the other two, so a choice by age alone would show that one and not the
  // page's.
  HWND hidden = CreateWindowExW(0, u"Owner", u"", WS_CHILD, 0, 0, 480, 200, sheet, nullptr, nullptr, nullptr);
  HWND pageBar = CreateSoftKeyBar(page, SoftKeys());
  CreateSoftKeyBar(hidden, SoftKeys());  // a page not on show: its bar stays hidden
  driver_.PumpUntilIdle();
  EXPECT_TRUE(IsWindowVisible(pageBar));
  EXPECT_FALSE(IsWindowVisible(sheetBar));
  EXPECT_EQ(SHFindMenuBar(page), pageBar);
  SetFocus(page);
  driver_.Key(VK_F1);  // the soft key reaches the page's bar, its command the page
  // The left key of the sheet's own bar would have sent 1, so 40079 tells the two bars apart.
  EXPECT_EQ(g_commands, (std::vector<WORD>{40079}));
  // The page itself stays on show; with its bar gone the sheet's bar must come back.
  DestroyWindow(pageBar);
  driver_.PumpUntilIdle();
  EXPECT_TRUE(IsWindowVisible(sheetBar));
}

TEST_F(MenuBarTest, APopupKeyOpensItsMenuAboveTheBar) {
  HWND owner = Owner(u"受信トレイ", GetWorkArea().bottom);
  HWND bar = CreateSoftKeyBar(owner, SoftKeys());
  driver_.PumpUntilIdle();
  RECT menu{};
  // The hook has to be in place before the tap, because the menu opens and is answered while the
  // tap is being handled.
  test::SetMenuStartHook([&](HWND m) {
    GetWindowRect(m, &menu);
    for (const auto& item : test::OpenMenuItems(m))
      if (item.text == u"削除") {
        // The stylus goes to the centre of the item as the open menu reports it, so the test
        // doesn't depend on item heights.
        POINT c{(item.rect.left + item.rect.right) / 2, (item.rect.top + item.rect.bottom) / 2};
        input::InjectStylus(input::Stylus::kDown, c.x, c.y);
        input::InjectStylus(input::Stylus::kUp, c.x, c.y);
      }
  });
  TapKey(bar, 1);
  // The hook refers to this test's locals, so it is removed before they go out of scope.
  test::SetMenuStartHook(nullptr);
  driver_.PumpUntilIdle();
  EXPECT_EQ(g_commands, (std::vector<WORD>{40101}));
  RECT b;
  GetWindowRect(bar, &b);
  EXPECT_LE(menu.bottom, b.top);
  // The popup belongs to the right key and lines up with the right end of the bar.
  EXPECT_EQ(menu.right, b.right);
  HMENU keys = reinterpret_cast<HMENU>(SendMessageW(bar, SHCMBM_GETMENU, 0, 0));
  MENUITEMINFOW mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_ID;
  // The popup key was added without a command id of its own choosing, so its id is read back by
  // position (TRUE) before it is used to ask for the submenu.
  ASSERT_TRUE(GetMenuItemInfoW(keys, 1, TRUE, &mi));
  EXPECT_EQ(reinterpret_cast<HMENU>(SendMessageW(bar, SHCMBM_GETSUBMENU, 0, mi.wID)), GetSubMenu(keys, 1));
  // A key that is a plain command has no popup and answers null.
  EXPECT_EQ(reinterpret_cast<HMENU>(SendMessageW(bar, SHCMBM_GETSUBMENU, 0, 40079)), nullptr);
}

// Opened by its key the menu marks its first item, so the action key chooses
// it at once; opened by a tap nothing is marked under the stylus.
TEST_F(MenuBarTest, APopupOpenedByItsKeyMarksItsFirstItem) {
  HWND owner = Owner(u"受信トレイ", GetWorkArea().bottom);
  HWND bar = CreateSoftKeyBar(owner, SoftKeys());
  driver_.PumpUntilIdle();
  // One entry for an opening of the menu: the text of the marked item, or an empty string when
  // nothing is marked.
  std::vector<std::u16string> marked;
  test::SetMenuStartHook([&](HWND m) {
    std::u16string seen;
    for (const auto& item : test::OpenMenuItems(m))
      if (item.selected) seen = item.text;
    marked.push_back(seen);
    // Escape closes a menu that Return left open.
    if (marked.size() == 1) input::InjectKey(VK_RETURN, true);
    input::InjectKey(VK_ESCAPE, true);
  });
  // F2 is the right soft key. This first opening gets Return and then Escape, the tap below gets
  // Escape alone, and so a single command is expected at the end.
  driver_.Key(VK_F2);
  TapKey(bar, 1);
  test::SetMenuStartHook(nullptr);
  driver_.PumpUntilIdle();
  EXPECT_EQ(marked, (std::vector<std::u16string>{u"送信", u""}));
  EXPECT_EQ(g_commands, (std::vector<WORD>{40100}));
}

TEST_F(MenuBarTest, KeysAreEnabledCheckedAndRenamed) {
  HWND owner = Owner(u"受信トレイ", GetWorkArea().bottom);
  HWND bar = CreateSoftKeyBar(owner, SoftKeys());
  driver_.PumpUntilIdle();
  EXPECT_TRUE(SendMessageW(bar, TB_ISBUTTONENABLED, 40079, 0));
  EXPECT_TRUE(SendMessageW(bar, TB_ENABLEBUTTON, 40079, FALSE));
  EXPECT_FALSE(SendMessageW(bar, TB_ISBUTTONENABLED, 40079, 0));
  TapKey(bar, 0);
  // A disabled key swallows the tap: its owner gets no command.
  EXPECT_TRUE(g_commands.empty());
  SendMessageW(bar, TB_ENABLEBUTTON, 40079, TRUE);
  SendMessageW(bar, TB_CHECKBUTTON, 40079, TRUE);
  EXPECT_TRUE(SendMessageW(bar, TB_ISBUTTONCHECKED, 40079, 0));
  char16_t text[] = u"完了";
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_TEXT;
  info.pszText = text;
  EXPECT_TRUE(SendMessageW(bar, TB_SETBUTTONINFOW, 40079, reinterpret_cast<LPARAM>(&info)));
  // Room for one character and the terminator, so the two characters of the new text come back as
  // the first one.
  char16_t got[2] = {};
  TBBUTTONINFOW read{};
  read.cbSize = sizeof read;
  read.dwMask = TBIF_TEXT | TBIF_STATE;
  read.pszText = got;
  read.cchText = 2;  // cut at capacity - 1
  // Here 0 is the index of the left key and not a failure; an unknown id answers -1.
  EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFOW, 40079, reinterpret_cast<LPARAM>(&read)), 0);
  EXPECT_EQ(std::u16string(got), u"完");
  // Enabled again and then checked: 0x04 and 0x01 together give 0x05.
  EXPECT_EQ(read.fsState, TBSTATE_ENABLED | TBSTATE_CHECKED);
  EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFOW, 99999, reinterpret_cast<LPARAM>(&read)), -1);
  EXPECT_NE(SendMessageW(bar, SHCMBM_GETMENU, 0, 0), 0);
  SHMENUBARINFO mbi{};
  mbi.cbSize = sizeof mbi;
  mbi.dwFlags = SHCMBF_EMPTYBAR;
  // An empty bar needs no menu, so the missing owner is what makes this call fail.
  EXPECT_FALSE(SHCreateMenuBar(&mbi));
  EXPECT_EQ(mbi.hwndMB, nullptr);
}

TEST_F(MenuBarTest, SHCreateMenuBarLoadsTheMenuResource) {
  // Set before LoadLibrary, which has to find the test module there.
  setenv("CORVANE_MODULE_PATH", TEST_MODULE_DIR, 1);
  auto module = reinterpret_cast<HINSTANCE>(LoadLibrary(u"TestRes.dll"));
  ASSERT_TRUE(module);
  HWND owner = Owner(u"受信トレイ", GetWorkArea().bottom);
  SHMENUBARINFO mbi{};
  mbi.cbSize = sizeof mbi;
  mbi.hwndParent = owner;
  mbi.dwFlags = SHCMBF_HMENU;
  mbi.nToolBarId = 167;
  mbi.hInstRes = module;
  ASSERT_TRUE(SHCreateMenuBar(&mbi));
  EXPECT_EQ(SHFindMenuBar(owner), mbi.hwndMB);
  driver_.PumpUntilIdle();
  TapKey(mbi.hwndMB, 0);
  EXPECT_EQ(g_commands, (std::vector<WORD>{40001}));
  // A missing menu fails in the call, and no bar is left.
  mbi.nToolBarId = 163;
  // The struct still holds the first bar, so the null below shows that a failing call clears the
  // field itself.
  EXPECT_FALSE(SHCreateMenuBar(&mbi));
  EXPECT_EQ(mbi.hwndMB, nullptr);
  FreeLibrary(reinterpret_cast<HMODULE>(module));
  unsetenv("CORVANE_MODULE_PATH");
}

// The driver finds the keys and the title bar's OK where the shell draws
// them, in both orientations, and its phone keys act as the presenter's.
TEST_F(MenuBarTest, TheDriverTapsTheKeysAndTheOkWhereTheyAreDrawn) {
  HWND owner = CreateWindowExW(WS_EX_CAPTIONOKBTN, u"Owner", u"設定", WS_POPUP | WS_VISIBLE, 0, GetWorkArea().top,
                               480, 640, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(CreateSoftKeyBar(owner, SoftKeys()), nullptr);
  driver_.PumpUntilIdle();
  EXPECT_TRUE(driver_.TapSoftKey(u"戻る"));
  EXPECT_FALSE(driver_.TapSoftKey(u"送信")) << "an item of the popup is no key";
  EXPECT_TRUE(driver_.TapTitleOk());
  // The title bar's OK also arrives as WM_COMMAND, with IDOK, and so lands in the same list as the
  // key.
  EXPECT_EQ(g_commands, (std::vector<WORD>{40079, IDOK}));
  driver_.Rotate();
  // The screen is now 640 wide, so the taps below succeed only if the driver looks up the new
  // positions.
  EXPECT_EQ(GetScreenSize().cx, 640);
  g_commands.clear();
  EXPECT_TRUE(driver_.TapSoftKey(0));
  EXPECT_TRUE(driver_.TapTitleOk());
  EXPECT_EQ(g_commands, (std::vector<WORD>{40079, IDOK}));
  driver_.Rotate();
  driver_.ToggleInputPanel();
  EXPECT_TRUE(IsInputPanelShown());
  driver_.ToggleInputPanel();
  EXPECT_FALSE(IsInputPanelShown());
  // Without a bar on show there is no key to tap.
  DestroyWindow(owner);
  driver_.PumpUntilIdle();
  EXPECT_FALSE(driver_.TapSoftKey(0));
  EXPECT_FALSE(driver_.TapTitleOk());
}

}  // namespace
}  // namespace plat
