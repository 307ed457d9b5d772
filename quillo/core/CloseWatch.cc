// One watch thread per process, started by the first close asked for.
#include "quillo/core/CloseWatch.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"

namespace {

// How long the window's thread may stay away from its messages: before it
// has come back to them once since the close was asked (then it has not
// taken the close up), and while the close it took up runs (closing the
// windows, keeping a draft) on a busy host.
constexpr auto kLongestAway = std::chrono::milliseconds(1000);
constexpr auto kLongestAwayWhileClosing = std::chrono::milliseconds(5000);
constexpr auto kLookEvery = std::chrono::milliseconds(50);

std::atomic<bool> g_watching{false};

}  // namespace

void WatchProgramClose(int abruptStatus) {
  if (g_watching.exchange(true)) return;
  try {
    std::thread([abruptStatus] {
      const auto asked = std::chrono::steady_clock::now();
      bool takenUp = false;
      for (;;) {
        std::this_thread::sleep_for(kLookEvery);
        const plat::HWND main = GetMainWindowHandle();
        if (!main || !plat::IsWindow(main)) return;  // closed: the program ends its own way
        const auto away = plat::TimeAwayFromMessages(main);
        takenUp = takenUp || away < std::chrono::steady_clock::now() - asked;
        if (away > (takenUp ? kLongestAwayWhileClosing : kLongestAway)) std::_Exit(abruptStatus);
      }
    }).detach();
  } catch (...) {
    g_watching = false;
  }
}

void RequestProgramClose(int abruptStatus) {
  plat::HWND main = nullptr;
  // A start under way has its main window within moments.
  for (int i = 0; i < 20 && !(main = GetMainWindowHandle()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (!main) std::_Exit(abruptStatus);
  plat::PostMessageW(main, plat::WM_CLOSE, 0, 0);
  WatchProgramClose(abruptStatus);
}
