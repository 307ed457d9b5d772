// The program's entry: the application object's start-up and message loop,
// with the phone's screen (a real SDL2 window when there is a display, and
// the shell's bars) once the instance really starts.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/Presenter.h"
#include "platform/framework/WinApp.h"
#include "platform/text/CodePage.h"
#include "platform/windows/Messages.h"
#include "quillo/core/CommandLineTokens.h"
#include "quillo/core/NXApp.h"
#include "quillo/core/ProcessProtection.h"
#include "quillo/core/ProgramScreen.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/message/NXMessageSheet.h"

namespace {

NXApp theApp;

}  // namespace

int main(int argc, char** argv) {
  if (!ProtectProcessSecrets()) std::fprintf(stderr, "Quillo: core dumps could not be turned off\n");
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
