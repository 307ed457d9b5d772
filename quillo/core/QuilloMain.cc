// The program's entry: the application object's start-up and message loop,
// with the phone's screen (a real SDL2 window when there is a display, and
// the shell's bars) once the instance really starts. SIGTERM closes the
// program as closing its window does.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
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
#include "quillo/core/CloseWatch.h"
#include "quillo/core/CommandLineTokens.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXApp.h"
#include "quillo/core/ProcessProtection.h"
#include "quillo/core/ProgramScreen.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/message/NXMessageSheet.h"

namespace {

NXApp theApp;

// SIGTERM asks the main window to close, from a thread of its own that the
// signal's handler wakes through a pipe: the program's own close, which
// stops a transfer and keeps what was stored, or an abrupt end when the
// window's thread is too busy to take it up (CloseWatch.h). Without a main
// window (starting, or a second start handing over) there is nothing to
// keep, and the process ends.
int g_termPipe[2] = {-1, -1};

void OnTermination(int) {
  const char one = 1;
  [[maybe_unused]] ssize_t n = ::write(g_termPipe[1], &one, 1);
}

void CloseOnTermination() {
  if (::pipe2(g_termPipe, O_CLOEXEC) != 0) return;
  std::thread([] {
    for (;;) {
      char one = 0;
      const ssize_t n = ::read(g_termPipe[0], &one, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      RequestProgramClose(128 + SIGTERM);
    }
  }).detach();
  struct sigaction action {};
  action.sa_handler = OnTermination;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (!ProtectProcessSecrets()) std::fprintf(stderr, "Quillo: core dumps could not be turned off\n");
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
