// A message box shown through the SDL2 presenter in a window of a private
// Xvfb server looks as it does offscreen.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/display/SdlPresenter.h"
#include "platform/display/XvfbForTests.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Modal.h"
#include "platform/windows/ScreenshotCheck.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/Windows.h"

namespace plat {
namespace {

// Shows a real message box and checks its picture from inside the box's own modal loop.
// MessageBoxW blocks the test, so the modal-start hook posts WM_USER + 1 to the backdrop window,
// whose procedure repaints the windows, presents them through g_presenter, compares the capture
// and injects Enter to end the box. g_presenter must therefore be set before the box opens and
// stay valid until it closes.
SdlPresenter* g_presenter = nullptr;

LRESULT BackdropProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER + 1) {
    // Everything painted, front last, then shown through the window.
    std::vector<HWND> tops = test::LocalTopLevelWindows();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
      RedrawWindow(*it, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      UpdateWindow(*it);
      for (HWND c = GetWindow(*it, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) UpdateWindow(c);
    }
    g_presenter->Present();
    test::ExpectLooksLike(g_presenter->Capture(), "msgbox_warning");
    // Enter clicks OK and lets MessageBoxW return; without it the test would stay in the modal
    // loop.
    input::InjectKey(VK_RETURN, true);
    input::InjectKey(VK_RETURN, false);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST(DialogSdlTest, MessageBoxThroughTheSdlWindowLooksAsOffscreen) {
  test::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb could not start";
  // Both variables must be set before the presenter is created, so that SDL connects to the
  // private server.
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  test::TestDeviceRoot root;
  {
    auto presenter = SdlPresenter::Create("test");
    ASSERT_NE(presenter, nullptr);
    g_presenter = presenter.get();
    SetScreenSize(480, 640);
    WNDCLASSW wc{};
    wc.lpfnWndProc = BackdropProc;
    wc.lpszClassName = u"SdlBackdrop";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t{5 + 1});  // COLOR_WINDOW + 1
    RegisterClassW(&wc);
    HWND owner = CreateWindowExW(0, u"SdlBackdrop", u"", WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    UpdateWindow(owner);  // painted before the box covers part of it
    // Posted, not sent, so that the check runs from the message loop after the hook has returned.
    test::SetModalStartHook([owner](HWND) { PostMessageW(owner, WM_USER + 1, 0, 0); });
    EXPECT_EQ(MessageBoxW(owner, u"サーバーに接続できませんでした。", u"T-LUMA5メール", MB_OK | MB_ICONEXCLAMATION), IDOK);
    test::SetModalStartHook(nullptr);
    DestroyWindow(owner);
    g_presenter = nullptr;
  }
  unsetenv("DISPLAY");
}

}  // namespace
}  // namespace plat
