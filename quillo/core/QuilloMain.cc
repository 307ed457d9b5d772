// The program's entry: the application object's start-up and message loop,
// with the phone's screen (a real SDL2 window when there is a display, and
// the shell's bars) once the instance really starts. SIGTERM closes the
// program as closing its window does.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/Presenter.h"
#include "platform/framework/WinApp.h"
#include "platform/text/CodePage.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/CommandLineTokens.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXApp.h"
#include "quillo/core/ProgramScreen.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/message/NXMessageSheet.h"

namespace {

NXApp theApp;

// SIGTERM is taken by a thread of its own (blocked everywhere else, before
// any other thread exists), which asks the main window to close: the
// program's own close, which stops a transfer and keeps what was stored.
// Without a main window (starting, or a second start handing over) there is
// nothing to keep, and the process ends.
void CloseOnTermination() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
  std::thread([set] {
    for (;;) {
      int signal = 0;
      if (sigwait(&set, &signal) != 0) return;
      plat::HWND main = nullptr;
      // A start under way has its main window within moments.
      for (int i = 0; i < 20 && !(main = GetMainWindowHandle()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!main) std::_Exit(128 + SIGTERM);
      plat::PostMessageW(main, plat::WM_CLOSE, 0, 0);
    }
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  CloseOnTermination();
  SetProgramModulePath();
  RegisterTextMessages();
  InstallMessageWindow();
  bool screen = false;
  theApp.SetScreenStarter([&] {
    // A real window when there is a display; a second start that only hands
    // its command line over never gets here.
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    auto presenter = plat::CreatePresenter(display ? plat::PresenterKind::kSdl : plat::PresenterKind::kOffscreen);
    if (!presenter) {
      std::fprintf(stderr, "Quillo: no window could be opened on the display\n");
      presenter = plat::CreatePresenter(plat::PresenterKind::kOffscreen);
    }
    StartProgramScreen(std::move(presenter));
    screen = true;
  });

  // The phone hands the program one command line; the words come back joined.
  std::vector<std::u16string> words;
  for (int i = 1; i < argc; ++i) words.push_back(plat::Utf8ToWide(argv[i]));
  std::u16string commandLine = JoinCommandLine(words);
  int code = plat::AfxWinMain(nullptr, nullptr, commandLine.c_str(), plat::SW_SHOW);
  if (screen) StopProgramScreen();
  return code;
}
