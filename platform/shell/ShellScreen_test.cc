// The shell's screen: the bars round the work area in both orientations, the
// title of the foreground window and its OK button, full-screen dialogs, the
// input panel and the UI metrics; screenshots of bars, a captioned dialog,
// a dialog frame and scroll bars (offscreen, and once through SDL2 under
// Xvfb).
#include "platform/shell/ShellScreen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/display/Presenter.h"
#include "platform/display/ScreenshotCompare.h"
#include "platform/display/SdlPresenter.h"
#include "platform/display/XvfbForTests.h"
#include "platform/drawing/Screen.h"
#include "platform/drawing/SystemColors.h"
#include "platform/notify/TimeNotificationRunner.h"
#include "platform/notify/TimeNotifications.h"
#include "platform/shell/MenuBar.h"
#include "platform/shell/Shell.h"
#include "platform/testdriver/TestDriver.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/windows/Menu.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Metrics.h"
#include "platform/windows/Modal.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/Windows.h"

namespace plat {
namespace {

// Runs the shell screen against real windows and checks what a user or a program would observe.
// The fixture starts the screen before each test and afterwards stops it, destroys leftover
// windows and restores the panel and orientation, since that state is shared by the whole process.
// Test windows use AppProc, which logs commands and setting changes into two globals for the tests
// to read. A typical test creates windows, pumps messages until the bars have settled, then
// compares rectangles, pixels, logged messages or return values.
std::vector<WPARAM> g_screen_commands;
// The wParam of each WM_SETTINGCHANGE a test window received, in order of arrival.
std::vector<WPARAM> g_settings;

// Shared by both window classes, so the logs do not tell which window got a message; the tests
// rely on counts instead.
LRESULT AppProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) g_screen_commands.push_back(wParam);
  if (msg == WM_SETTINGCHANGE) g_settings.push_back(wParam);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

std::string Reference(const char* name) { return std::string(SHELL_TESTDATA) + "/" + name; }

class ShellScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Window classes outlive the fixture, which is built anew for each test, so they are
    // registered just once per process.
    static bool registered = false;
    if (!registered) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = AppProc;
      wc.lpszClassName = u"App";
      // A class background may be a system colour index plus one, which keeps colour 0 distinct
      // from a null brush.
      wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t{COLOR_WINDOW + 1});
      RegisterClassW(&wc);
      wc.lpszClassName = u"Face";
      wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t{COLOR_BTNFACE + 1});
      RegisterClassW(&wc);
      registered = true;
    }
    // The logs are globals and would otherwise still hold the messages of the previous test.
    g_screen_commands.clear();
    g_settings.clear();
    StartShellScreen();
  }
  void TearDown() override {
    // The screen shuts down first, so its timer and hooks are gone before the loop destroys the
    // windows that the test left behind.
    StopShellScreen();
    for (HWND h : test::LocalTopLevelWindows()) DestroyWindow(h);
    SipShowIM(SIPF_OFF);
    SetScreenLandscape(false);
  }
  // With the default position and size the window fills the work area, which the turn tests rely
  // on.
  HWND App(const char16_t* title, DWORD style = WS_VISIBLE, DWORD ex = 0) {
    return CreateWindowExW(ex, u"App", title, style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           nullptr, nullptr, nullptr, nullptr);
  }
  test::TestDeviceRoot root_;
  test::TestDriver driver_;
};

TEST_F(ShellScreenTest, BarsSurroundTheWorkAreaAndFollowATurn) {
  HWND app = App(u"T-LUMA5メール");
  driver_.PumpUntilIdle();
  RECT title, keys, work = GetWorkArea(), app_r;
  GetWindowRect(GetTitleBarWindow(), &title);
  GetWindowRect(GetSoftKeyBarWindow(), &keys);
  GetWindowRect(app, &app_r);
  EXPECT_EQ(title.bottom, work.top);
  EXPECT_EQ(keys.top, work.bottom);
  // The screen starts in portrait, 480 by 640, so the soft-key bar ends at 640.
  EXPECT_EQ(keys.bottom, 640);
  EXPECT_EQ(app_r.top, work.top);
  EXPECT_EQ(app_r.bottom, work.bottom);
  EXPECT_FALSE(IsWindowEnabled(GetTitleBarWindow()) && GetActiveWindow() == GetTitleBarWindow());
  SetScreenLandscape(true);
  // The bars move when they handle WM_SETTINGCHANGE, so their rectangles are read after the
  // messages have been pumped.
  driver_.PumpUntilIdle();
  GetWindowRect(GetTitleBarWindow(), &title);
  GetWindowRect(GetSoftKeyBarWindow(), &keys);
  GetWindowRect(app, &app_r);
  EXPECT_EQ(title.right, 640);
  // In landscape the screen is 640 by 480, and the bar's top is the height less the soft-key bar's
  // own height.
  EXPECT_EQ(keys.top, 480 - GetSystemMetrics(SM_CYSOFTKEYBAR_PHONE));
  EXPECT_EQ(keys.right, 640);
  EXPECT_EQ(app_r.right, 640);
  EXPECT_EQ(app_r.bottom, keys.top);
  // Closing the last window leaves no bar active.
  DestroyWindow(app);
  // Destroying the active window makes the window system look for another one to activate, and the
  // bars are still there as candidates.
  EXPECT_NE(GetActiveWindow(), GetTitleBarWindow());
  EXPECT_NE(GetActiveWindow(), GetSoftKeyBarWindow());
}

// While the screen shows, due time notifications are taken on its clock;
// without the screen nothing looks at them.
TEST_F(ShellScreenTest, DueTimeNotificationsAreTakenWhileTheScreenShows) {
  TimeNotification n;
  n.application = u"\\Windows\\None.exe";
  // A start time of now makes the notification due already at the first check.
  GetLocalTime(&n.start);
  ASSERT_NE(SetTimeNotification(n), 0u);
  const auto pending = [] {
    std::vector<uint32_t> handles;
    GetTimeNotificationHandles(&handles, 10);
    return handles.size();
  };
  // Stops one millisecond short of the timer's period, then adds the last one, which pins the
  // check to exactly kTimeNotificationCheckMs.
  driver_.AdvanceClock(kTimeNotificationCheckMs - 1);
  EXPECT_EQ(pending(), 1u);
  driver_.AdvanceClock(1);
  EXPECT_EQ(pending(), 0u);
  // TearDown stops the screen a second time, which has no effect because the handles and the timer
  // id are already cleared.
  StopShellScreen();
  ASSERT_NE(SetTimeNotification(n), 0u);
  // Three whole periods pass and the notification is still pending, so the timer really is gone.
  driver_.AdvanceClock(3 * kTimeNotificationCheckMs);
  EXPECT_EQ(pending(), 1u);
}

TEST_F(ShellScreenTest, TheTitleBarsOkButtonSendsIdokToTheForegroundWindow) {
  HWND plain = App(u"一覧");
  // A popup without a caption but with WS_EX_CAPTIONOKBTN meets both conditions for the title
  // bar's OK button.
  HWND dlg = App(u"設定", WS_POPUP | WS_VISIBLE, WS_EX_CAPTIONOKBTN);
  driver_.PumpUntilIdle();
  EXPECT_EQ(GetForegroundWindow(), dlg);
  RECT title;
  GetWindowRect(GetTitleBarWindow(), &title);
  // The button's right edge is 4 pixels from the bar's end, so this tap lands 16 pixels inside it.
  driver_.TapAt(title.right - 20, (title.top + title.bottom) / 2);
  ASSERT_EQ(g_screen_commands.size(), 1u);
  EXPECT_EQ(LOWORD(g_screen_commands[0]), IDOK);
  EXPECT_EQ(GetForegroundWindow(), dlg);  // the bar never takes activation
  // Without the style nothing happens.
  SetForegroundWindow(plain);
  driver_.PumpUntilIdle();
  driver_.TapAt(title.right - 20, (title.top + title.bottom) / 2);
  // Both windows log into the same vector, so a command sent to either of them would have raised
  // the count to 2.
  EXPECT_EQ(g_screen_commands.size(), 1u);
}

// A window without a title of its own (an input pad over a compose window)
// and one that draws its own caption (a message box) leave the title bar
// showing the title of the window they belong to.
TEST_F(ShellScreenTest, UntitledAndCaptionedWindowsShowTheTitleOfTheirOwner) {
  struct Case {
    const char16_t* title;
    DWORD style;
  } cases[] = {
      {u"", WS_POPUP | WS_VISIBLE},
      {u"確認", WS_POPUP | WS_VISIBLE | WS_CAPTION},
  };
  for (const Case& c : cases) {
    HWND compose = App(u"新規メール");
    driver_.PumpUntilIdle();
    RECT bar;
    GetWindowRect(GetTitleBarWindow(), &bar);
    // The comparison covers the left half of the bar, because the untitled box also brings an OK
    // button at the right end that the first picture lacks.
    const RECT text{bar.left, bar.top, bar.left + (bar.right - bar.left) / 2, bar.bottom};
    // Taken while the compose window is in front, as the picture that the bar must still show once
    // the box is on top.
    const Image owners = driver_.Capture(text);
    HWND box = CreateWindowExW(WS_EX_CAPTIONOKBTN, u"App", c.title, c.style, 0, 400, 480, 180, compose, nullptr,
                               nullptr, nullptr);
    driver_.PumpUntilIdle();
    ASSERT_EQ(GetForegroundWindow(), box);
    const Image shown = driver_.Capture(text);
    ASSERT_EQ(shown.width, owners.width);
    ASSERT_EQ(shown.height, owners.height);
    // Every pixel has to match, with no tolerance, since the same text is drawn by the same code.
    int differing = 0;
    for (int y = 0; y < shown.height; ++y)
      for (int x = 0; x < shown.width; ++x) differing += shown.At(x, y) != owners.At(x, y);
    EXPECT_EQ(differing, 0) << c.style;
    // Destroying the owner destroys the box it owns too, so the next case starts without either.
    DestroyWindow(compose);
  }
}

// The platform's message box shows its answers on the soft keys too, so a
// person answers it with the phone's keys or a tap on the bar; the bar of
// the window below comes back when it closes.
TEST_F(ShellScreenTest, AMessageBoxIsAnsweredWithTheSoftKeys) {
  HWND app = App(u"T-LUMA5メール");
  HMENU keys = CreateMenu();
  AppendMenuW(keys, MF_STRING, 40001, u"受信");
  AppendMenuW(keys, MF_STRING, 40002, u"送信");
  // The program's own keys give the test something to find again once each box has closed.
  CreateSoftKeyBar(app, keys);
  driver_.PumpUntilIdle();
  struct Case {
    UINT type;
    const char16_t* left;
    const char16_t* right;  // null: no right key
    std::function<void(test::TestDriver&)> answer;
    // Between them the cases cover a tap on the right key, a press of the left key, a box with
    // three answers of which two get keys, and a box with a single answer.
    int expected;
  } cases[] = {
      {MB_YESNO | MB_ICONQUESTION, u"はい", u"いいえ", [](test::TestDriver& d) { d.TapSoftKey(1); }, IDNO},
      {MB_YESNOCANCEL | MB_ICONQUESTION, u"はい", u"いいえ", [](test::TestDriver& d) { d.SoftKey(0); }, IDYES},
      {MB_OK | MB_ICONHAND, u"OK", nullptr, [](test::TestDriver& d) { d.TapSoftKey(0); }, IDOK},
  };
  bool first = true;
  for (const Case& c : cases) {
    std::u16string left, right;
    bool hasRight = false;
    // MessageBoxW does not return until the box is answered, so the handler is installed
    // beforehand and runs while the box is open.
    driver_.AnswerNextModalWith([&](HWND) {
      driver_.PumpUntilIdle();
      if (first) {
        std::string why;
        EXPECT_TRUE(MatchesReference(CaptureScreen(), Reference("msgbox_screen.png"), kScreenshotTolerance, &why))
            << why;
        first = false;
      }
      // The labels are read before the answer, because answering closes the box and brings the
      // program's keys back; the locals are checked after MessageBoxW returns.
      GetShownSoftKey(0, nullptr, &left);
      hasRight = GetShownSoftKey(1, nullptr, &right);
      c.answer(driver_);
    });
    EXPECT_EQ(MessageBoxW(app, u"削除しますか?", u"確認", c.type), c.expected) << c.type;
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(hasRight, c.right != nullptr);
    if (c.right) {
      EXPECT_EQ(right, c.right);
    }
    driver_.PumpUntilIdle();
    ASSERT_TRUE(GetShownSoftKey(0, nullptr, &left));
    EXPECT_EQ(left, u"受信");
  }
}

TEST_F(ShellScreenTest, FullScreenDialogsAndTheInputPanel) {
  // Starts small and off the edges, so that each sizing call has to move it visibly.
  HWND dlg = CreateWindowExW(0, u"Face", u"pad", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100, nullptr, nullptr, nullptr,
                             nullptr);
  SipShowIM(SIPF_ON);
  // The panel is up at this point, so the call has to both lower it and size the dialog.
  SHINITDLGINFO info{SHIDIM_FLAGS, dlg, SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN};
  ASSERT_TRUE(SHInitDialog(&info));
  EXPECT_FALSE(IsInputPanelShown());
  RECT r, work = GetWorkArea();
  GetWindowRect(dlg, &r);
  EXPECT_EQ(r.top, work.top);
  EXPECT_EQ(r.bottom, work.bottom);
  EXPECT_EQ(r.right, 480);
  // Over the soft-key bar too; and above the shown panel.
  info.dwFlags = SHIDIF_FULLSCREENNOMENUBAR;
  SHInitDialog(&info);
  GetWindowRect(dlg, &r);
  EXPECT_EQ(r.bottom, 640);
  // Cleared so that the next check sees the messages of this one SipShowIM call: exactly one
  // setting change is expected.
  g_settings.clear();
  SipShowIM(SIPF_ON);
  EXPECT_EQ(g_settings, (std::vector<WPARAM>{SPI_SETSIPINFO}));
  SIPINFO sip{};
  sip.cbSize = sizeof sip;
  ASSERT_TRUE(SipGetInfo(&sip));
  EXPECT_EQ(sip.fdwFlags, SIPF_ON);
  // The panel stands directly on the soft-key bar, whose top is the work area's bottom.
  EXPECT_EQ(sip.rcSipRect.bottom, work.bottom);
  EXPECT_EQ(sip.rcSipRect.bottom - sip.rcSipRect.top, kInputPanelHeight);
  EXPECT_EQ(sip.rcVisibleDesktop.bottom, sip.rcSipRect.top);
  info.dwFlags = SHIDIF_SIZEDLG;
  SHInitDialog(&info);
  GetWindowRect(dlg, &r);
  EXPECT_EQ(r.bottom, sip.rcSipRect.top);
  // With SHIDIM_FLAGS missing the call is refused, although the dialog handle is good.
  info.dwMask = 0;
  EXPECT_FALSE(SHInitDialog(&info));
  // SHFullScreen hides the title bar while the window is in front.
  ASSERT_TRUE(SHFullScreen(dlg, SHFS_HIDETASKBAR));
  EXPECT_FALSE(IsWindowVisible(GetTitleBarWindow()));
  SHFullScreen(dlg, SHFS_SHOWTASKBAR);
  EXPECT_TRUE(IsWindowVisible(GetTitleBarWindow()));
  EXPECT_FALSE(SHFullScreen(nullptr, SHFS_HIDETASKBAR));
}

// Turning the phone with the input panel shown: the window that ended above
// the panel ends above it in the new shape, and fills the work area again
// when the panel goes.
TEST_F(ShellScreenTest, AWindowAboveTheShownPanelFollowsATurn) {
  HWND app = App(u"T-LUMA5メール");
  driver_.PumpUntilIdle();
  // Reads the window's rectangle anew on each call, as every turn and panel change may alter it.
  auto rectOf = [&] {
    RECT r{};
    GetWindowRect(app, &r);
    return r;
  };
  driver_.ToggleInputPanel();
  ASSERT_TRUE(IsInputPanelShown());
  EXPECT_EQ(rectOf().bottom, GetInputPanelRect().top);
  // The first turn goes to landscape and the second back to portrait, so both directions are
  // checked with the panel up.
  for (bool landscape : {true, false}) {
    driver_.Rotate();
    ASSERT_EQ(IsScreenLandscape(), landscape);
    const RECT r = rectOf(), work = GetWorkArea();
    EXPECT_EQ(r.top, work.top) << landscape;
    EXPECT_EQ(r.right, work.right) << landscape;
    EXPECT_EQ(r.bottom, GetInputPanelRect().top) << landscape;
  }
  // A third turn leaves the screen in landscape, hence the width of 640 expected below once the
  // panel is gone.
  driver_.Rotate();
  driver_.ToggleInputPanel();
  const RECT r = rectOf(), work = GetWorkArea();
  EXPECT_EQ(r.right, 640);
  EXPECT_EQ(r.top, work.top);
  EXPECT_EQ(r.bottom, work.bottom);
}

TEST_F(ShellScreenTest, UiMetricsGiveTheMailFontSize) {
  DWORD value = 0, needed = 0;
  EXPECT_EQ(SHGetUIMetrics(SHUIM_FONTSIZE_PIXEL, &value, sizeof value, &needed), S_OK);
  // 9 points at 192 dots per inch: 9 * 192 / 72 = 24.
  EXPECT_EQ(value, 24u);
  EXPECT_EQ(needed, sizeof(DWORD));
  EXPECT_EQ(SHGetUIMetrics(SHUIM_FONTSIZE_POINT, &value, sizeof value, nullptr), S_OK);
  EXPECT_EQ(value, 9u);
  // Two bytes cannot hold a DWORD, so the call fails although the metric itself is valid.
  EXPECT_EQ(SHGetUIMetrics(SHUIM_FONTSIZE_POINT, &value, 2, nullptr), E_NOT_SUFFICIENT_BUFFER);
  EXPECT_EQ(SHGetUIMetrics(SHUIM_INVALID, &value, sizeof value, nullptr), E_INVALIDARG);
}

// The main window with a bordered list with both scroll bars and a scroll-bar
// control, a dialog frame, and a captioned dialog with the OK button in
// front.
void BuildScene() {
  HWND main = CreateWindowExW(0, u"App", u"T-LUMA5メール", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  HWND list = CreateWindowExW(0, u"App", u"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL, 10, 10,
                              220, 200, main, nullptr, nullptr, nullptr);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 100, 30, 20, 0};
  SetScrollInfo(list, SB_VERT, &si, TRUE);
  // With a range of 0 to 100 and a page of 30 the last position is 100 - 30 + 1 = 71, so 70 puts
  // this thumb almost at the end, against 20 on the vertical bar and 0 on the control.
  si.nPos = 70;
  SetScrollInfo(list, SB_HORZ, &si, TRUE);
  HWND bar = CreateWindowExW(0, kScrollBarClass, u"", WS_CHILD | WS_VISIBLE | SBS_HORZ, 10, 230, 220, 26, main,
                             nullptr, nullptr, nullptr);
  si.nPos = 0;
  SetScrollInfo(bar, SB_CTL, &si, TRUE);
  CreateWindowExW(0, u"Face", u"", WS_POPUP | WS_VISIBLE | WS_DLGFRAME, 250, 60, 200, 120, main, nullptr, nullptr,
                  nullptr);
  // It has a caption and an owner, so the title bar shows the main window's title and no OK
  // button.
  HWND dialog = CreateWindowExW(WS_EX_CAPTIONOKBTN | WS_EX_DLGMODALFRAME | WS_EX_NODRAG, u"Face", u"画像の回転",
                                WS_POPUP | WS_VISIBLE | WS_CAPTION, 115, 300, 250, 200, main, nullptr, nullptr,
                                nullptr);
  HMENU keys = CreateMenu();
  AppendMenuW(keys, MF_STRING, IDOK, u"完了");
  HMENU popup = CreatePopupMenu();
  AppendMenuW(popup, MF_STRING, 40100, u"右へ回転");
  AppendMenuW(keys, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), u"メニュー");
  CreateSoftKeyBar(dialog, keys);
}

TEST_F(ShellScreenTest, ScreenshotsOfBarsFramesAndScrollBarsInBothOrientations) {
  BuildScene();
  driver_.PumpUntilIdle();
  std::string why;
  EXPECT_TRUE(MatchesReference(CaptureScreen(), Reference("shell_portrait.png"), kScreenshotTolerance, &why)) << why;
  SetScreenLandscape(true);
  driver_.PumpUntilIdle();
  EXPECT_TRUE(MatchesReference(CaptureScreen(), Reference("shell_landscape.png"), kScreenshotTolerance, &why)) << why;
}

TEST_F(ShellScreenTest, TheSameScreenThroughSdlUnderXvfb) {
  test::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb could not start";
  // SDL reads both variables when its video driver starts, so they are set before the presenter is
  // created.
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  auto presenter = SdlPresenter::Create("test");
  ASSERT_NE(presenter, nullptr);
  BuildScene();
  driver_.PumpUntilIdle();
  presenter->Present();
  std::string why;
  // The picture comes back through the presenter rather than from CaptureScreen, yet must match
  // the offscreen reference.
  EXPECT_TRUE(MatchesReference(presenter->Capture(), Reference("shell_portrait.png"), kScreenshotTolerance, &why))
      << why;
  // The presenter goes while the server is still running; the server object is destroyed at the
  // end of the test.
  presenter.reset();
  unsetenv("DISPLAY");
}

}  // namespace
}  // namespace plat
