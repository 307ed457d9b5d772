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
#include "platform/testing/TestDeviceRoot.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Modal.h"
#include "platform/windows/ScreenshotCheck.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/Windows.h"

// X and SDL keep allocations to the end of the process; kept loaded, the
// leak report can name them. Weak, so another test file may say the same.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libX11\nleak:libSDL2\nleak:libxcb\nleak:libdbus\nleak:libXext\nleak:libXcursor\n"
         "leak:libXi\nleak:libXrandr\nleak:libXss\nleak:libXinerama\nleak:libXxf86vm\n"
         "leak:libxkbcommon\nleak:libXfixes\nleak:libXrender\n";
}

namespace plat {
namespace {

const bool g_keepXLoaded = [] {
  for (const char* lib : {"libX11.so.6", "libX11-xcb.so.1", "libXext.so.6", "libXcursor.so.1", "libXi.so.6",
                          "libXrandr.so.2", "libXss.so.1", "libXinerama.so.1", "libXxf86vm.so.1",
                          "libxkbcommon.so.0", "libXfixes.so.3", "libXrender.so.1"})
    dlopen(lib, RTLD_NOW | RTLD_NODELETE);
  return true;
}();

// A private X server for the test; its display number comes through a pipe.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
      }
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x800x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return;
    }
    std::string number;
    for (int i = 0; i < 100; ++i) {  // bounded wait for the display number
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      if (read(fds[0], &c, 1) <= 0) break;
      if (c == '\n') {
        display_ = ":" + number;
        break;
      }
      number += c;
    }
    close(fds[0]);
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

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
    input::InjectKey(VK_RETURN, true);
    input::InjectKey(VK_RETURN, false);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST(DialogSdlTest, MessageBoxThroughTheSdlWindowLooksAsOffscreen) {
  Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb could not start";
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
