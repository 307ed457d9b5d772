// The application object: start order, the message loop's pre-translation
// walk and idle update of the soft keys, the main window's end, and a failed
// start.
#include "platform/framework/WinApp.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/framework/Frame.h"
#include "platform/shell/MenuBar.h"
#include "platform/shell/ShellScreen.h"
#include "platform/sync/NamedMutex.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/time/Time.h"
#include "platform/time/TimeTestHooks.h"
#include "platform/windows/Menu.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Session.h"
#include "platform/windows/Windows.h"

// Handed to posix_spawn below so that the peer process inherits this environment.
extern char** environ;

namespace plat {
namespace {

// The window and application classes below append to this one log, so its order shows the order of
// calls across them. SetUp empties it for each fixture test.
std::vector<std::string> g_app_log;

class Child : public CWnd {
 public:
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN) g_app_log.push_back("pretranslate child");
    // FALSE lets the walk go on from the child to its parent, the frame.
    return FALSE;
  }

 protected:
  void OnKeyDown(UINT ch, UINT, UINT) { g_app_log.push_back("keydown " + std::to_string(ch)); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Child, CWnd)
  ON_WM_KEYDOWN()
END_MESSAGE_MAP()

class MainFrame : public CFrameWnd {
 public:
  Child child;
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN) g_app_log.push_back("pretranslate frame");
    // The frame takes F4 itself.
    return msg->message == WM_KEYDOWN && msg->wParam == VK_F4;
  }
  // No code in this test deletes the frame, so this entry shows that the object goes away together
  // with its window.
  ~MainFrame() override { g_app_log.push_back("frame deleted"); }

 protected:
  void OnNew() {}
  // This map entry takes WM_IDLEUPDATECMDUI before CWnd's built-in answer to it, so the handler
  // has to update the soft keys itself before it logs their state.
  LRESULT OnIdleUpdate(WPARAM, LPARAM) {
    AfxUpdateSoftKeysUI(this, m_hWnd);
    HWND bar = SHFindMenuBar(m_hWnd);
    g_app_log.push_back(std::string("idle ") + (SendMessageW(bar, TB_ISBUTTONENABLED, 40001, 0) ? "on" : "off") + " " +
                    (SendMessageW(bar, TB_ISBUTTONENABLED, 40002, 0) ? "on" : "off"));
    // Closing the window from the first idle pass is what ends the message loop and lets the test
    // finish.
    PostMessage(WM_CLOSE);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

// Command 40001 has a handler and 40002 has none, so the update enables the first soft key and
// greys the second: "idle on off".
BEGIN_MESSAGE_MAP(MainFrame, CFrameWnd)
  ON_COMMAND(40001, OnNew)
  ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdate)
END_MESSAGE_MAP()

class TestApp : public CWinApp {
 public:
  bool failInit = false;
  BOOL InitApplication() override {
    // Logs the length of the command line, which shows that AfxWinMain stored it before this call.
    g_app_log.push_back("InitApplication " + std::to_string(m_lpCmdLine.GetLength()));
    return CWinApp::InitApplication();
  }
  BOOL InitInstance() override {
    g_app_log.push_back("InitInstance");
    if (failInit) return FALSE;
    auto* frame = new MainFrame;
    // The message loop depends on this pointer: pre-translation stops at this window, and its
    // destruction posts WM_QUIT.
    m_pMainWnd = frame;
    if (!frame->LoadFrame(300)) return FALSE;
    g_app_log.push_back("title " + std::to_string(frame->GetWindowTextLength()));
    HMENU keys = CreateMenu();
    AppendMenuW(keys, MF_STRING, 40001, u"新規");
    AppendMenuW(keys, MF_STRING, 40002, u"受信");
    CreateSoftKeyBar(frame->m_hWnd, keys);
    frame->child.CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 50, 50}, frame, 7);
    frame->child.SetFocus();
    frame->child.PostMessage(WM_KEYDOWN, VK_F4, 0);  // taken by the frame's pre-translation
    frame->child.PostMessage(WM_KEYDOWN, 'A', 0);
    return TRUE;
  }
  int ExitInstance() override {
    g_app_log.push_back("ExitInstance");
    // The added 3 shows in the exit code whether the run ended through this override.
    return CWinApp::ExitInstance() + 3;
  }
};

class WinAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_app_log.clear();
    StartShellScreen();
  }
  void TearDown() override {
    // Temporary wrappers made by the test are dropped before the screen stops.
    CWnd::DeleteTempMap();
    StopShellScreen();
  }
  test::TestDeviceRoot root_;
};

TEST_F(WinAppTest, RunsInOrderWalksPreTranslationUpToTheMainWindowAndEndsWithIt) {
  TestApp app;
  EXPECT_EQ(AfxGetApp(), &app);
  // The main window's end posts exit code 0 and ExitInstance adds 3.
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, u"-t", SW_SHOW), 3);
  const std::string title = "title " + std::to_string(std::u16string(u"T-LUMA5メール").size());
  // Both keys pass the child and then the frame. F4 stops there and logs no keydown; 'A' goes on
  // and is logged as 65. Then the queue is empty, the idle pass posts WM_CLOSE, and the frame goes
  // before ExitInstance runs.
  EXPECT_EQ(g_app_log, (std::vector<std::string>{"InitApplication 2", "InitInstance", title, "pretranslate child",
                                             "pretranslate frame", "pretranslate child", "pretranslate frame",
                                             "keydown 65", "idle on off", "frame deleted", "ExitInstance"}));
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  EXPECT_EQ(app.m_pszAppName, u"T-LUMA5メール");
}

TEST_F(WinAppTest, FailedInitInstanceEndsThroughExitInstanceWithoutALoop) {
  TestApp app;
  app.failInit = true;
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, u"", SW_SHOW), 3);
  // There is no title and no frame entry, since InitInstance returned before making a window.
  EXPECT_EQ(g_app_log, (std::vector<std::string>{"InitApplication 0", "InitInstance", "ExitInstance"}));
}

// The single-instance step: another process of the same module holds the
// instance mutex (here this test holds it in its place).
TEST_F(WinAppTest, ASecondInstanceBringsTheRunningOneForwardAndEndsBeforeInitInstance) {
  const std::string module = "\\Program Files\\Quillo\\Quillo.exe";
  SetModuleFileName(u"\\Program Files\\Quillo\\Quillo.exe");
  // Uses the form of name CheckSingleInstance builds, with '/' for '\\', so the application finds
  // the mutex already there.
  NamedMutex running(u"/Program Files/Quillo/Quillo.exe");
  const std::string notes = root_.host() + "/notes.txt";
  // posix_spawn takes an argument array that ends with a null pointer.
  const char* args[] = {SESSION_PEER, root_.host().c_str(), module.c_str(), notes.c_str(), nullptr};
  pid_t peer = -1;
  ASSERT_EQ(posix_spawn(&peer, SESSION_PEER, nullptr, nullptr, const_cast<char**>(args), environ), 0);

  TestApp app;
  // The search waits (up to 40 x 250 ms) for the peer's window to appear.
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, u"", SW_SHOW), 0);
  // Neither InitInstance nor ExitInstance is logged, which fits the exit code 0 instead of 3.
  EXPECT_EQ(g_app_log, std::vector<std::string>{"InitApplication 0"});
  // CreateEx puts "WCE_" before the name of a program class copied from a framework class, so the
  // window is looked up under the prefixed name.
  HWND window = FindWindowW(u"WCE_QuilloMainFrame", u"T-LUMA5メール ");
  ASSERT_NE(window, nullptr);
  // The peer's own thread activates it.
  for (int i = 0; i < 500 && GetForegroundWindow() != window; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The loop above has waited up to 500 x 10 ms, 5 seconds, for the activation in the other
  // process.
  EXPECT_EQ(GetForegroundWindow(), window);
  ::kill(peer, SIGKILL);
  ::waitpid(peer, nullptr, 0);
}

TEST_F(WinAppTest, WithoutARunningWindowTheSecondInstanceStartsAfterFortySearches) {
  SetModuleFileName(u"\\Program Files\\Quillo\\Lonely.exe");
  NamedMutex running(u"/Program Files/Quillo/Lonely.exe");
  // Speeds the clock up so that the search pauses need not be sat through in real time; it is set
  // back to 1 below for the tests that follow.
  test::SetClockSpeed(1000);
  TestApp app;
  // Ends the run right after InitInstance, so no window or message loop is needed to see that the
  // start went on.
  app.failInit = true;
  const uint32_t start = GetTickCount();
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, u"", SW_SHOW), 3);
  // Unsigned subtraction gives the right span even if the tick count wraps in between.
  const uint32_t waited = GetTickCount() - start;
  test::SetClockSpeed(1);
  // 40 pauses of 250 ms make at least 10000 ms on the test clock.
  EXPECT_GE(waited, 40u * 250u);
  EXPECT_EQ(g_app_log, (std::vector<std::string>{"InitApplication 0", "InitInstance", "ExitInstance"}));
}

TEST(AfxTest, SocketsRegistryKeyAndControlContainerSucceed) {
  CWinApp app;
  EXPECT_TRUE(AfxSocketInit());
  app.SetRegistryKey(u"アプリケーション ウィザードで生成されたローカル アプリケーション");
  app.EnableControlContainer();
  EXPECT_EQ(app.RegistryKey(), u"アプリケーション ウィザードで生成されたローカル アプリケーション");
}

}  // namespace
}  // namespace plat
