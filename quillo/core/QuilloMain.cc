// The program's entry: the application object's start-up and message loop,
// with the phone's screen (a real SDL2 window when there is a display, and
// the shell's bars) once the instance really starts.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/display/Presenter.h"
#include "platform/framework/WinApp.h"
#include "platform/shell/ShellScreen.h"
#include "platform/text/CodePage.h"
#include "platform/windows/Messages.h"
#include "platform/windows/WindowInput.h"
#include "quillo/core/NXApp.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/message/NXMessageSheet.h"

namespace {

NXApp theApp;

plat::Presenter* g_presenter = nullptr;
plat::WindowInput g_input;

// The screen is shown and the person's input taken between messages: a
// thread timer keeps doing it while the loop waits.
constexpr plat::UINT kPresentIntervalMs = 16;
void PresentScreen(plat::HWND, plat::UINT, plat::UINT_PTR, plat::DWORD) {
  if (!g_presenter) return;
  g_presenter->Present();
  g_presenter->PumpEvents(0);
}

}  // namespace

int main(int argc, char** argv) {
  SetProgramModulePath();
  RegisterTextMessages();
  InstallMessageWindow();
  std::unique_ptr<plat::Presenter> presenter;
  theApp.SetScreenStarter([&] {
    // A real window when there is a display; a second start that only hands
    // its command line over never gets here.
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    presenter = plat::CreatePresenter(display ? plat::PresenterKind::kSdl : plat::PresenterKind::kOffscreen);
    if (!presenter) {
      std::fprintf(stderr, "Quillo: no window could be opened on the display\n");
      presenter = plat::CreatePresenter(plat::PresenterKind::kOffscreen);
    }
    g_presenter = presenter.get();
    presenter->SetInput(&g_input);
    plat::StartShellScreen();
    plat::SetTimer(nullptr, 0, kPresentIntervalMs, PresentScreen);
  });

  // The phone hands the program one command line; the words come back joined.
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  std::u16string commandLine = plat::Utf8ToWide(line);
  int code = plat::AfxWinMain(nullptr, nullptr, commandLine.c_str(), plat::SW_SHOW);
  if (g_presenter) plat::StopShellScreen();
  return code;
}
