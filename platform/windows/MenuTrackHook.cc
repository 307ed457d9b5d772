// The test hook of popup-menu tracking (WindowTestHooks.h).
#include <mutex>

#include "platform/windows/WindowTestHooks.h"

namespace plat::test {
namespace {
std::mutex g_mu;
std::function<UINT(HMENU, HWND)>& Hook() {
  // Allocated once and not deleted, so no static destructor runs on it at exit.
  static auto* hook = new std::function<UINT(HMENU, HWND)>;
  return *hook;
}
}  // namespace

void SetMenuTrackHook(std::function<UINT(HMENU, HWND)> hook) {
  std::lock_guard<std::mutex> lock(g_mu);
  Hook() = std::move(hook);
}

UINT AskMenuTrackHook(HMENU menu, HWND owner) {
  // The copy lets the hook run after g_mu is released, so a hook that calls SetMenuTrackHook does
  // not deadlock.
  std::function<UINT(HMENU, HWND)> hook;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    hook = Hook();
  }
  return hook ? hook(menu, owner) : kMenuTrackRun;
}

}  // namespace plat::test
