// Popup menus tracked by keys and taps, and the system message box, as a
// person uses them: input injected while the loops run.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/text/CodePage.h"
#include "platform/windows/Controls.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Input.h"
#include "platform/windows/Menu.h"
#include "platform/windows/MenuTestHooks.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Metrics.h"
#include "platform/windows/Modal.h"
#include "platform/windows/Paint.h"
#include "platform/windows/ScreenshotCheck.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/Windows.h"

namespace plat {
namespace {

constexpr UINT kShoot = WM_USER + 7;    // posted behind the keys: screenshot, then Escape
constexpr UINT kTapSub = WM_USER + 8;   // posted behind a tap: tap コピー in the sub-menu
constexpr UINT kStep = WM_USER + 9;     // posted behind input: runs the next of the test's steps

struct OwnerLog {
  std::vector<std::string> events;
  std::vector<int> commands;
  std::vector<std::string> shots;  // screenshot names kShoot takes in turn
  std::vector<std::function<void()>> steps;  // kStep runs them in turn
};
OwnerLog* g_owner = nullptr;

void TapAt(POINT p) {
  input::InjectStylus(input::Stylus::kDown, p.x, p.y);
  input::InjectStylus(input::Stylus::kUp, p.x, p.y);
}
POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
void Key(UINT vk) {
  input::InjectKey(vk, true);
  input::InjectKey(vk, false);
}

// The items of the open menu at `level`, by text.
RECT ItemRect(size_t level, const std::u16string& text) {
  auto windows = test::OpenMenuWindows();
  if (level >= windows.size()) return RECT{};
  for (const auto& it : test::OpenMenuItems(windows[level]))
    if (it.text == text) return it.rect;
  return RECT{};
}

void RepaintEverything() {
  for (HWND h : test::LocalTopLevelWindows()) RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  std::vector<HWND> tops = test::LocalTopLevelWindows();
  // Back to front, so the front windows paint last.
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    UpdateWindow(*it);
    for (HWND c = GetWindow(*it, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) UpdateWindow(c);
  }
}

LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ENTERMENULOOP:
      if (g_owner) g_owner->events.push_back("enter");
      return 0;
    case WM_EXITMENULOOP:
      if (g_owner) g_owner->events.push_back("exit");
      return 0;
    case WM_INITMENUPOPUP: {
      MENUITEMINFOW mi{};
      mi.cbSize = sizeof mi;
      mi.fMask = MIIM_ID;
      GetMenuItemInfoW(reinterpret_cast<HMENU>(wParam), 0, TRUE, &mi);
      if (g_owner) g_owner->events.push_back("init " + std::to_string(mi.wID) + " at " + std::to_string(LOWORD(lParam)));
      return 0;
    }
    case WM_COMMAND:
      if (g_owner) g_owner->commands.push_back(LOWORD(wParam));
      return 0;
    case kTapSub: TapAt(Centre(ItemRect(1, u"コピー"))); return 0;
    case kStep:
      if (g_owner && !g_owner->steps.empty()) {
        auto step = std::move(g_owner->steps.front());
        g_owner->steps.erase(g_owner->steps.begin());
        step();
      }
      return 0;
    case kShoot:
      if (g_owner && !g_owner->shots.empty()) {
        RepaintEverything();
        test::ExpectScreenLooksLike(g_owner->shots.front());
        g_owner->shots.erase(g_owner->shots.begin());
      }
      Key(VK_ESCAPE);
      Key(VK_ESCAPE);
      return 0;
    case WM_ERASEBKGND: {
      RECT c{};
      GetClientRect(hwnd, &c);
      FillRect(reinterpret_cast<HDC>(wParam), &c, GetSysColorBrush(COLOR_WINDOW));
      return 1;
    }
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

class MenuTrackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = false;
    if (!registered) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = OwnerProc;
      wc.lpszClassName = u"MenuOwner";
      ASSERT_NE(RegisterClassW(&wc), 0);
      registered = true;
    }
    g_owner = &log_;
    SetScreenSize(480, 640);
    owner_ = CreateWindowExW(0, u"MenuOwner", u"owner", WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner_, nullptr);
    // 10 受信, separator, 11 送信 (grayed), その他 > {20 コピー, 21 貼り付け (checked)}, 12 削除
    menu_ = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenuW(sub, MF_STRING, 20, u"コピー");
    AppendMenuW(sub, MF_STRING | MF_CHECKED, 21, u"貼り付け");
    AppendMenuW(menu_, MF_STRING, 10, u"受信");
    AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu_, MF_STRING | MF_GRAYED, 11, u"送信");
    AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"その他");
    AppendMenuW(menu_, MF_STRING, 12, u"削除");
    // The last input a stylus press: menus here open as from a tap.
    PostMessageW(owner_, WM_LBUTTONDOWN, 0, 0);
    PostMessageW(owner_, WM_LBUTTONUP, 0, 0);
    Pump();
  }
  void TearDown() override {
    g_owner = nullptr;
    test::SetMenuStartHook(nullptr);
    test::SetModalStartHook(nullptr);
    DestroyMenu(menu_);
    for (HWND h : test::LocalTopLevelWindows()) DestroyWindow(h);
    Pump();
  }
  static void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  test::TestDeviceRoot root_;
  OwnerLog log_;
  HWND owner_ = nullptr;
  HMENU menu_ = nullptr;
};

TEST_F(MenuTrackTest, KeysWalkPastSeparatorsAndGrayedItemsIntoASubMenu) {
  test::SetMenuStartHook([](HWND window) {
    EXPECT_EQ(GetClassNameString(window), u"MNU");
    EXPECT_EQ(FindWindowW(u"MNU", nullptr), window);
    // Down to 受信, Down past the separator and the grayed 送信 to その他,
    // Right into the sub-menu (コピー), Down to 貼り付け, Enter.
    for (UINT vk : {VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}) Key(vk);
  });
  EXPECT_EQ(TrackPopupMenuEx(menu_, TPM_RETURNCMD, 100, 100, owner_, nullptr), 21);
  EXPECT_EQ(log_.events, (std::vector<std::string>{"enter", "init 10 at 0", "init 20 at 3", "exit"}));
  Pump();
  EXPECT_TRUE(log_.commands.empty());  // returned, not posted
  EXPECT_EQ(FindWindowW(u"MNU", nullptr), nullptr);
  EXPECT_TRUE(test::OpenMenuWindows().empty());

  // Escape closes the sub-menu first, then the menu.
  test::SetMenuStartHook([](HWND) {
    for (UINT vk : {VK_UP, VK_UP, VK_RIGHT, VK_ESCAPE, VK_ESCAPE}) Key(vk);
  });
  EXPECT_EQ(TrackPopupMenuEx(menu_, TPM_RETURNCMD, 100, 100, owner_, nullptr), 0);
}

// A menu the program opens right after a key (a link's menu on Enter)
// starts on its first item, so a second Enter chooses it; after a tap it
// starts with none.
TEST_F(MenuTrackTest, AMenuOpenedFromTheKeysStartsOnItsFirstItem) {
  struct Case {
    UINT input;
    bool firstSelected;
    int chosen;
  } cases[] = {{WM_KEYDOWN, true, 10}, {WM_LBUTTONDOWN, false, 0}};
  for (const Case& c : cases) {
    PostMessageW(owner_, c.input, c.input == WM_KEYDOWN ? VK_RETURN : 0, 0);
    Pump();
    bool selected = false;
    test::SetMenuStartHook([&](HWND window) {
      const auto items = test::OpenMenuItems(window);
      selected = !items.empty() && items[0].selected;
      Key(VK_RETURN);
      if (!c.firstSelected) Key(VK_ESCAPE);
    });
    EXPECT_EQ(TrackPopupMenuEx(menu_, TPM_RETURNCMD, 100, 100, owner_, nullptr), c.chosen);
    EXPECT_EQ(selected, c.firstSelected);
  }
}

// A menu taller than the screen: the screen's height with a band above and
// below; a tap on a band scrolls a page, keys bring the item they select
// into view.
TEST_F(MenuTrackTest, AMenuTallerThanTheScreenScrollsByItsBandsAndKeys) {
  HMENU tall = CreatePopupMenu();
  for (UINT i = 0; i < 30; ++i) AppendMenuW(tall, MF_STRING, 100 + i, (u"項目 " + Utf8ToWide(std::to_string(i))).c_str());
  auto item = [](size_t i) { return test::OpenMenuItems(test::OpenMenuWindows().at(0)).at(i); };
  HWND shownMenu = nullptr;
  test::SetMenuStartHook([&](HWND window) {
    shownMenu = window;
    RECT r{};
    GetWindowRect(window, &r);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, 640);
    EXPECT_TRUE(item(0).shown);
    EXPECT_FALSE(item(29).shown);
    EXPECT_GT(item(0).rect.top, r.top);  // below the band
    TapAt(POINT{(r.left + r.right) / 2, r.bottom - 10});
    PostMessageW(owner_, kStep, 0, 0);
  });
  log_.steps.push_back([&] {
    EXPECT_FALSE(item(0).shown);
    EXPECT_TRUE(item(13).shown);
    log_.shots = {"menu_scrolled"};
    PostMessageW(owner_, kStep, 0, 0);
  });
  log_.steps.push_back([&] {
    RepaintEverything();
    test::ExpectScreenLooksLike(log_.shots.front());
    // Up from no selection wraps to the last item, which comes into view.
    Key(VK_UP);
    PostMessageW(owner_, kStep, 0, 0);
  });
  log_.steps.push_back([&] {
    EXPECT_TRUE(item(29).shown);
    EXPECT_TRUE(item(29).selected);
    RECT r{};
    GetWindowRect(shownMenu, &r);
    TapAt(POINT{(r.left + r.right) / 2, r.top + 10});  // a page back up
    PostMessageW(owner_, kStep, 0, 0);
  });
  log_.steps.push_back([&] {
    EXPECT_FALSE(item(29).shown);
    Key(VK_RETURN);  // the selection stays
  });
  EXPECT_EQ(TrackPopupMenuEx(tall, TPM_RETURNCMD | TPM_BOTTOMALIGN, 0, 606, owner_, nullptr), 129);
  EXPECT_TRUE(log_.steps.empty());
  DestroyMenu(tall);
}

TEST_F(MenuTrackTest, TapsChooseAndATapOutsideCancels) {
  // A tap on 削除 without TPM_RETURNCMD posts the command.
  test::SetMenuStartHook([](HWND) { TapAt(Centre(ItemRect(0, u"削除"))); });
  EXPECT_TRUE(TrackPopupMenuEx(menu_, TPM_LEFTALIGN, 40, 60, owner_, nullptr));
  Pump();
  EXPECT_EQ(log_.commands, std::vector<int>{12});

  // A tap on the grayed item does nothing; one outside the menu cancels.
  test::SetMenuStartHook([](HWND window) {
    RECT grayed = ItemRect(0, u"送信");
    EXPECT_GT(grayed.bottom, grayed.top);
    TapAt(Centre(grayed));
    RECT menu{};
    GetWindowRect(window, &menu);
    TapAt(POINT{menu.right + 20, menu.bottom + 20});
  });
  EXPECT_EQ(TrackPopupMenuEx(menu_, TPM_RETURNCMD, 40, 60, owner_, nullptr), 0);

  // A tap on その他 opens its sub-menu; a tap there chooses (the owner taps
  // it when the message posted behind the first tap arrives).
  test::SetMenuStartHook([this](HWND) {
    TapAt(Centre(ItemRect(0, u"その他")));
    PostMessageW(owner_, kTapSub, 0, 0);
  });
  EXPECT_EQ(TrackPopupMenuEx(menu_, TPM_RETURNCMD, 40, 60, owner_, nullptr), 20);
}

// A menu wider than half the screen at the soft keys' right end: its
// sub-menu goes to its left and comes to lie under the stylus.
TEST_F(MenuTrackTest, ATapOnACascadingItemOpensItsSubMenuAndRunsNothing) {
  HMENU wide = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenuW(sub, MF_STRING, 30, u"マークしたメールの保護解除");
  AppendMenuW(sub, MF_STRING, 31, u"振り分け設定");
  AppendMenuW(sub, MF_STRING, 32, u"定期受信設定");
  AppendMenuW(sub, MF_STRING, 33, u"アカウント一覧");
  AppendMenuW(wide, MF_STRING, 10, u"サーバーのメールを削除する");
  AppendMenuW(wide, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"設定");
  AppendMenuW(wide, MF_STRING, 12, u"バージョン情報");
  const RECT work = GetWorkArea();
  size_t openAfterTap = 0;
  RECT subRect{};
  log_.steps.push_back([&] {
    openAfterTap = test::OpenMenuWindows().size();
    if (openAfterTap == 2) GetWindowRect(test::OpenMenuWindows()[1], &subRect);
    TapAt(Centre(ItemRect(1, u"定期受信設定")));
  });
  test::SetMenuStartHook([this](HWND) {
    TapAt(Centre(ItemRect(0, u"設定")));
    PostMessageW(owner_, kStep, 0, 0);
  });
  EXPECT_EQ(TrackPopupMenuEx(wide, TPM_RETURNCMD | TPM_RIGHTALIGN | TPM_BOTTOMALIGN, 480, work.bottom, owner_, nullptr),
            32);
  EXPECT_EQ(openAfterTap, 2u) << "the sub-menu stays open after the tap";
  EXPECT_LE(subRect.bottom, work.bottom) << "the sub-menu stays above the soft-key bar";
  EXPECT_GT(subRect.bottom, subRect.top);
  DestroyMenu(wide);
}

TEST_F(MenuTrackTest, CancelModeClosesTheMenuAndPlacementStaysOnScreen) {
  test::SetMenuStartHook([](HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    SIZE screen = GetScreenSize();
    // Anchored at the lower right with bottom/right alignment: it ends there.
    EXPECT_EQ(r.right, 470);
    EXPECT_EQ(r.bottom, 630);
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.bottom, screen.cy);
    SendMessageW(FindWindowW(u"MNU", nullptr), WM_CANCELMODE, 0, 0);
  });
  EXPECT_EQ(TrackPopupMenuEx(menu_, TPM_RETURNCMD | TPM_RIGHTALIGN | TPM_BOTTOMALIGN, 470, 630, owner_, nullptr), 0);
  // Far off the screen: pulled back onto it.
  test::SetMenuStartHook([](HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    EXPECT_LE(r.right, 480);
    EXPECT_LE(r.bottom, 640);
    Key(VK_ESCAPE);
  });
  EXPECT_EQ(TrackPopupMenuEx(menu_, TPM_RETURNCMD | TPM_NONOTIFY, 900, 900, owner_, nullptr), 0);
  EXPECT_EQ(log_.events, (std::vector<std::string>{"enter", "init 10 at 0", "exit"}));  // the second told nothing
  // Bad handles fail at once.
  EXPECT_FALSE(TrackPopupMenuEx(reinterpret_cast<HMENU>(owner_), TPM_RETURNCMD, 0, 0, owner_, nullptr));
  EXPECT_FALSE(TrackPopupMenuEx(menu_, TPM_RETURNCMD, 0, 0, nullptr, nullptr));
}

TEST_F(MenuTrackTest, ScreenshotOfAnOpenPopupWithItsSubMenu) {
  log_.shots = {"menu_popup"};
  test::SetMenuStartHook([this](HWND) {
    for (UINT vk : {VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN}) Key(vk);
    PostMessageW(owner_, kShoot, 0, 0);
  });
  EXPECT_EQ(TrackPopupMenuEx(menu_, TPM_RETURNCMD, 60, 120, owner_, nullptr), 0);
  EXPECT_TRUE(log_.shots.empty());
}

// ---- The system message box ----

struct BoxCase {
  UINT type;
  std::vector<int> buttons;
  std::vector<std::u16string> labels;
};

TEST_F(MenuTrackTest, MessageBoxButtonsFitTheirLabelsAndAnswerTaps) {
  const BoxCase cases[] = {
      {MB_OK | MB_ICONINFORMATION, {IDOK}, {u"OK"}},
      {MB_OKCANCEL | MB_ICONEXCLAMATION, {IDOK, IDCANCEL}, {u"OK", u"キャンセル"}},
      {MB_YESNO | MB_ICONQUESTION, {IDYES, IDNO}, {u"はい", u"いいえ"}},
      {MB_YESNOCANCEL | MB_ICONHAND, {IDYES, IDNO, IDCANCEL}, {u"はい", u"いいえ", u"キャンセル"}},
      {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, {u"再試行", u"キャンセル"}},
      {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, {u"中止", u"再試行", u"無視"}},
  };
  for (const BoxCase& c : cases) {
    for (size_t pick = 0; pick < c.buttons.size(); ++pick) {
      test::SetModalStartHook([&](HWND box) {
        EXPECT_EQ(GetMessageBoxButtons(box), c.buttons);
        HDC dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        RECT boxRect{};
        GetWindowRect(box, &boxRect);
        for (size_t i = 0; i < c.buttons.size(); ++i) {
          HWND b = GetDlgItem(box, c.buttons[i]);
          ASSERT_NE(b, nullptr);
          EXPECT_EQ(GetWindowTextString(b), c.labels[i]);
          RECT r{};
          GetWindowRect(b, &r);
          SIZE label{};
          GetTextExtentPoint32(dc, c.labels[i].c_str(), static_cast<int>(c.labels[i].size()), &label);
          EXPECT_GE(r.right - r.left, label.cx + 16) << "label " << i << " does not fit";
          EXPECT_GE(r.left, boxRect.left);
          EXPECT_LE(r.right, boxRect.right);
        }
        DeleteDC(dc);
        RECT target{};
        GetWindowRect(GetDlgItem(box, c.buttons[pick]), &target);
        TapAt(Centre(target));
      });
      EXPECT_EQ(MessageBoxW(owner_, u"受信しますか?", u"確認", c.type), c.buttons[pick]);
    }
  }
}

TEST_F(MenuTrackTest, MessageBoxKeysFollowTheDialogManager) {
  struct KeyCase {
    UINT type;
    std::vector<UINT> keys;
    int answer;
  } cases[] = {
      {MB_YESNO | MB_DEFBUTTON2, {VK_RETURN}, IDNO},          // the default button
      {MB_YESNO, {VK_RETURN}, IDYES},
      {MB_YESNO, {VK_ESCAPE}, IDNO},                          // no Cancel: No
      {MB_OK, {VK_ESCAPE}, IDOK},
      {MB_YESNOCANCEL, {VK_TAB, VK_TAB, VK_RETURN}, IDCANCEL},  // Tab moves the default look along
      {MB_OKCANCEL | MB_DEFBUTTON2, {VK_TAB, VK_RETURN}, IDOK},
  };
  for (const KeyCase& c : cases) {
    test::SetModalStartHook([&](HWND) {
      for (UINT vk : c.keys) Key(vk);
    });
    EXPECT_EQ(MessageBoxW(owner_, u"text", u"caption", c.type), c.answer) << c.type;
  }
  // WM_CLOSE answers as Escape does.
  test::SetModalStartHook([](HWND box) { PostMessageW(box, WM_CLOSE, 0, 0); });
  EXPECT_EQ(MessageBoxW(owner_, u"text", u"caption", MB_YESNOCANCEL), IDCANCEL);
}

TEST_F(MenuTrackTest, ScreenshotsOfMessageBoxes) {
  struct Shot {
    UINT type;
    const char16_t* text;
    const char* name;
  } shots[] = {
      {MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3,
       u"受信トレイのメールを削除します。よろしいですか?\n削除したメールは元に戻せません。", "msgbox_question"},
      {MB_OK | MB_ICONEXCLAMATION, u"サーバーに接続できませんでした。", "msgbox_warning"},
      {MB_OKCANCEL | MB_ICONHAND, u"Error 0x5002", "msgbox_error"},
  };
  for (const Shot& s : shots) {
    log_.shots = {s.name};
    test::SetModalStartHook([this](HWND) { PostMessageW(owner_, kShoot, 0, 0); });
    MessageBoxW(owner_, s.text, u"T-LUMA5メール", s.type);
    EXPECT_TRUE(log_.shots.empty());
  }
}

}  // namespace
}  // namespace plat
