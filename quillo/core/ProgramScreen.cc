// The program's screen: the shell's bars and the presenter; see ProgramScreen.h.
#include "quillo/core/ProgramScreen.h"

#include "platform/shell/ShellScreen.h"
#include "platform/windows/Messages.h"
#include "platform/windows/WindowInput.h"

namespace {

std::unique_ptr<plat::Presenter> g_presenter;
plat::WindowInput g_input;
plat::UINT_PTR g_timer = 0;

constexpr plat::UINT kPresentIntervalMs = 16;
void ShowAndTakeInput() {
  if (!g_presenter) return;
  g_presenter->Present();
  g_presenter->PumpEvents(0);
}
void PresentScreen(plat::HWND, plat::UINT, plat::UINT_PTR, plat::DWORD) { ShowAndTakeInput(); }

}  // namespace

void StartProgramScreen(std::unique_ptr<plat::Presenter> presenter) {
  g_presenter = std::move(presenter);
  if (g_presenter) g_presenter->SetInput(&g_input);
  plat::StartShellScreen();
  if (g_presenter && !g_timer) g_timer = plat::SetTimer(nullptr, 0, kPresentIntervalMs, PresentScreen);
  // Also while a window waits in a loop of its own, which dispatches no
  // timer: a tap's lift must arrive during its hold recognition.
  if (g_presenter) plat::SetInputPump(ShowAndTakeInput);
}

void StopProgramScreen() {
  plat::SetInputPump(nullptr);
  if (g_timer) plat::KillTimer(nullptr, g_timer);
  g_timer = 0;
  plat::StopShellScreen();
  g_presenter.reset();
}
