/*
 * Tests the close-dialogs chain on real windows whose messages pass through one spy procedure.
 * SpyProc records what each window hears in g_heard, plays a window that needs time by muting the
 * error display, and lets the main window run RunCloseDialogsRequest. A test makes its windows,
 * starts or forwards the request, pumps the driver until idle and compares the recorded messages.
 * The maps and the chain's flags are process-wide, so the fixture resets them around each test.
 */
#include "quillo/foundation/CloseDialogs.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "platform/framework/WinApp.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

struct Heard {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::map<HWND, std::vector<Heard>> g_heard;
// The procedure a dialog had before the spy took its place. Windows of the spy's own classes have
// no entry here, and SpyProc then falls back to DefWindowProcW.
std::map<HWND, WNDPROC> g_before;
// Windows that mute the error display when the request reaches them.
std::map<HWND, bool> g_mutes;
HWND g_main = nullptr;

LRESULT SpyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Other messages, such as painting and focus changes, are left out so that the tests can compare
  // whole lists.
  if (msg == WM_CLOSE || msg == WM_COMMAND || msg == WM_NX_CLOSEDIALOGS || msg == WM_NX_HOOK)
    g_heard[hwnd].push_back({msg, wParam, lParam});
  // IsCloseDialogsRequest stands first because the call itself switches g_closingDialogs on, which
  // must happen for windows that do not mute too.
  if (IsCloseDialogsRequest(msg) && g_mutes[hwnd]) g_errorsMuted = true;
  if (msg == WM_NX_CLOSEDIALOGS && hwnd == g_main) RunCloseDialogsRequest(hwnd);
  // DefWindowProcW would answer WM_CLOSE by destroying the window.
  if (msg == WM_CLOSE || msg == WM_NX_CLOSEDIALOGS) return 0;  // a spy only listens
  return g_before[hwnd] ? CallWindowProcW(g_before[hwnd], hwnd, msg, wParam, lParam)
                        : DefWindowProcW(hwnd, msg, wParam, lParam);
}

class CloseChainTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    g_heard.clear();
    g_before.clear();
    g_mutes.clear();
    g_closingDialogs = false;
    WNDCLASSW wc{};
    wc.lpfnWndProc = SpyProc;
    for (const char16_t* name : {u"CloseSpyMain", u"MSContactChooser"}) {
      // The spy takes the real chooser's class name for the test's time.
      UnregisterClassW(name, nullptr);
      wc.lpszClassName = name;
      RegisterClassW(&wc);
    }
    main_ = g_main = Make(u"CloseSpyMain", u"main");
    // The request is posted to the application's main window, so app_ needs a window object that
    // holds main_.
    mainObject_.Attach(main_);
    app_.m_pMainWnd = &mainObject_;
  }
  void TearDown() override {
    app_.m_pMainWnd = nullptr;
    // main_ is in made_ too and is destroyed by the loop below, so the object lets go of the
    // handle first.
    mainObject_.Detach();
    for (HWND w : made_) DestroyWindow(w);
    g_errorsMuted = false;
    g_closingDialogs = false;
    // The spy must not stand in for the real contact chooser in later tests.
    UnregisterClassW(u"MSContactChooser", nullptr);
    QuilloTest::TearDown();
  }
  HWND Make(const char16_t* cls, const char16_t* title) {
    HWND w = CreateWindowExW(0, cls, title, WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    if (std::u16string(cls) == u"Dialog") {
      // Stored before the swap, because SpyProc looks it up as soon as it gets a message.
      g_before[w] = reinterpret_cast<WNDPROC>(GetWindowLongW(w, GWL_WNDPROC));
      SetWindowLongW(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&SpyProc));
    }
    made_.push_back(w);
    return w;
  }
  static std::vector<UINT> Messages(HWND w) {
    std::vector<UINT> out;
    for (const Heard& h : g_heard[w]) out.push_back(h.message);
    return out;
  }
  CWinApp app_;
  CWnd mainObject_;
  HWND main_ = nullptr;
  std::vector<HWND> made_;
};

// Two windows must be left alone: the dialog with the program's own title, and a window titled 連絡先
// that is not of the dialog class. Closing the dialogs directly does not switch g_closingDialogs
// on; only the request does.
TEST_F(CloseChainTest, OtherDialogsAreClosedEachByItsKind) {
  HWND program = Make(u"Dialog", kProgramDialogTitle);
  HWND contact = Make(u"Dialog", u"連絡先");
  HWND other = Make(u"Dialog", u"フォルダ名");
  HWND chooser = Make(u"MSContactChooser", u"連絡先の選択");
  HWND plain = Make(u"CloseSpyMain", u"連絡先");  // no dialog
  CloseOtherDialogs();
  // Sent ones arrive at once; posted ones after the caller's message.
  EXPECT_EQ(Messages(contact), std::vector<UINT>{WM_COMMAND});
  EXPECT_EQ(g_heard[contact][0].wParam, static_cast<WPARAM>(IDOK));
  EXPECT_EQ(g_heard[contact][0].lParam, reinterpret_cast<LPARAM>(contact));
  EXPECT_EQ(Messages(chooser), std::vector<UINT>{WM_CLOSE});
  EXPECT_TRUE(Messages(other).empty());
  driver_->PumpUntilIdle();
  EXPECT_EQ(Messages(other), std::vector<UINT>{WM_CLOSE});
  EXPECT_TRUE(Messages(program).empty());
  EXPECT_TRUE(Messages(plain).empty());
  EXPECT_FALSE(g_closingDialogs);
}

// Nobody mutes here, so a single run of the chain reaches the program's dialog and also posts the
// hook.
TEST_F(CloseChainTest, WithoutAWindowThatMutesTheHookFollows) {
  HWND program = Make(u"Dialog", kProgramDialogTitle);
  PostCloseDialogsRequest();
  driver_->PumpUntilIdle();
  EXPECT_TRUE(g_closingDialogs);
  EXPECT_EQ(Messages(program), std::vector<UINT>{WM_NX_CLOSEDIALOGS});
  EXPECT_EQ(Messages(main_), (std::vector<UINT>{WM_NX_CLOSEDIALOGS, WM_NX_HOOK}));
}

TEST_F(CloseChainTest, AMutingDialogHoldsTheHookUntilItForwardsInnermostFirst) {
  HWND outer = Make(u"Dialog", kProgramDialogTitle);
  HWND inner = Make(u"Dialog", kProgramDialogTitle);  // made last: in front
  g_mutes[outer] = g_mutes[inner] = true;
  PostCloseDialogsRequest();
  driver_->PumpUntilIdle();
  EXPECT_EQ(Messages(inner), std::vector<UINT>{WM_NX_CLOSEDIALOGS});
  EXPECT_TRUE(Messages(outer).empty());
  EXPECT_EQ(Messages(main_), std::vector<UINT>{WM_NX_CLOSEDIALOGS});
  EXPECT_TRUE(g_errorsMuted);

  // The inner one has finished.
  DestroyWindow(inner);
  ForwardCloseDialogsRequest();
  EXPECT_FALSE(g_errorsMuted);
  driver_->PumpUntilIdle();
  EXPECT_EQ(Messages(outer), std::vector<UINT>{WM_NX_CLOSEDIALOGS});
  // The first request and the forwarded one. The outer dialog has muted the errors again, so there
  // is still no hook.
  EXPECT_EQ(Messages(main_).size(), 2u);

  DestroyWindow(outer);
  ForwardCloseDialogsRequest();
  driver_->PumpUntilIdle();
  // Three requests, one posted and two forwarded, and the hook only after the last, when no window
  // is left to mute.
  EXPECT_EQ(Messages(main_), (std::vector<UINT>{WM_NX_CLOSEDIALOGS, WM_NX_CLOSEDIALOGS, WM_NX_CLOSEDIALOGS,
                                                WM_NX_HOOK}));
}

// The sheet has neither the dialog class nor the program's title, so only the mark brings it into
// the chain. It mutes, and the main window gets no hook.
TEST_F(CloseChainTest, AMarkedWindowTakesPartAsTheProgramsDialogsDo) {
  HWND sheet = Make(u"CloseSpyMain", u"メール作成");
  JoinCloseDialogsChain(sheet);
  g_mutes[sheet] = true;
  PostCloseDialogsRequest();
  driver_->PumpUntilIdle();
  EXPECT_EQ(Messages(sheet), std::vector<UINT>{WM_NX_CLOSEDIALOGS});
  EXPECT_EQ(Messages(main_), std::vector<UINT>{WM_NX_CLOSEDIALOGS});
}

}  // namespace
