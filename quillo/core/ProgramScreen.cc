// The program's screen: the shell's bars and the presenter; see ProgramScreen.h.
// The presenter belongs to the UI thread, but for the watch below, which
// takes a close of the window while that thread is busy elsewhere; the two
// never use the presenter at the same time (g_presenterMutex).
#include "quillo/core/ProgramScreen.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/shell/ShellScreen.h"
#include "platform/windows/Messages.h"
#include "platform/windows/WindowInput.h"
#include "quillo/core/CloseWatch.h"
#include "quillo/core/DataLayer.h"

namespace {

// The window layer's input, and the program's close watched once the
// window is closed.
class ProgramInput final : public plat::DisplayInput {
 public:
  void OnStylus(plat::StylusAction action, int x, int y) override { input_.OnStylus(action, x, y); }
  void OnKey(uint32_t vk, bool down) override { input_.OnKey(vk, down); }
  void OnText(std::u16string_view text) override { input_.OnText(text); }
  void OnToggleInputPanel() override { input_.OnToggleInputPanel(); }
  void OnQuit() override {
    input_.OnQuit();
    WatchProgramClose(0);
  }

 private:
  plat::WindowInput input_;
};

std::unique_ptr<plat::Presenter> g_presenter;
std::recursive_mutex g_presenterMutex;  // the UI thread may come back in through its waits
ProgramInput g_input;
plat::UINT_PTR g_timer = 0;

constexpr plat::UINT kPresentIntervalMs = 16;
void ShowAndTakeInput() {
  std::lock_guard<std::recursive_mutex> lock(g_presenterMutex);
  if (!g_presenter) return;
  g_presenter->Present();
  g_presenter->PumpEvents(0);
}
void PresentScreen(plat::HWND, plat::UINT, plat::UINT_PTR, plat::DWORD) { ShowAndTakeInput(); }

// While the UI thread has not come back to its messages for a while, the
// window's close button is looked for here: a person can always leave.
constexpr auto kBusyAfter = std::chrono::milliseconds(300);
constexpr auto kLookEvery = std::chrono::milliseconds(100);
std::atomic<bool> g_closeWatchEnds{false};
// Never destroyed: an exit() from elsewhere (Xlib's default handler for an
// error of the display) must not meet a thread still joinable and abort.
std::thread& g_closeWatch = *new std::thread;

void WatchForCloseWhileBusy() {
  while (!g_closeWatchEnds) {
    std::this_thread::sleep_for(kLookEvery);
    const plat::HWND main = GetMainWindowHandle();
    if (!main || plat::TimeAwayFromMessages(main) < kBusyAfter) continue;
    std::unique_lock<std::recursive_mutex> lock(g_presenterMutex, std::try_to_lock);
    if (!lock.owns_lock() || !g_presenter || !g_presenter->TakeCloseRequest()) continue;
    lock.unlock();
    g_input.OnQuit();
  }
}

}  // namespace

void StartProgramScreen(std::unique_ptr<plat::Presenter> presenter) {
  {
    std::lock_guard<std::recursive_mutex> lock(g_presenterMutex);
    g_presenter = std::move(presenter);
    if (g_presenter) g_presenter->SetInput(&g_input);
  }
  plat::StartShellScreen();
  if (g_presenter && !g_timer) g_timer = plat::SetTimer(nullptr, 0, kPresentIntervalMs, PresentScreen);
  // Also while a window waits in a loop of its own, which dispatches no
  // timer: a tap's lift must arrive during its hold recognition.
  if (g_presenter) plat::SetInputPump(ShowAndTakeInput);
  if (g_presenter && !g_closeWatch.joinable()) {
    g_closeWatchEnds = false;
    g_closeWatch = std::thread(WatchForCloseWhileBusy);
  }
}

void StopProgramScreen() {
  if (g_closeWatch.joinable()) {
    g_closeWatchEnds = true;
    g_closeWatch.join();
  }
  plat::SetInputPump(nullptr);
  if (g_timer) plat::KillTimer(nullptr, g_timer);
  g_timer = 0;
  plat::StopShellScreen();
  std::lock_guard<std::recursive_mutex> lock(g_presenterMutex);
  g_presenter.reset();
}
