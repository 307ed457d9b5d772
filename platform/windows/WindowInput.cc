// Presenter input into the window system. Thread-safe as Input.h is.
#include "platform/windows/WindowInput.h"

#include <atomic>

#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/WindowSystem_private.h"

namespace plat {

namespace {
std::atomic<void (*)()> g_toggle{nullptr};
}

void WindowInput::OnStylus(StylusAction action, int x, int y) {
  input::Stylus s = action == StylusAction::kDown ? input::Stylus::kDown
                    : action == StylusAction::kUp ? input::Stylus::kUp
                                                  : input::Stylus::kMove;
  input::InjectStylus(s, x, y);
}

void WindowInput::OnKey(uint32_t vk, bool down) { input::InjectKey(vk, down); }

void WindowInput::OnText(std::u16string_view text) { input::InjectText(text); }

void WindowInput::OnToggleInputPanel() {
  if (auto toggle = g_toggle.load()) toggle();
}

void WindowInput::OnQuit() {
  HWND target;
  {
    std::lock_guard<std::mutex> lock(win::S().mu);
    target = win::FindLocked(win::S().lastActivated) ? win::S().lastActivated : nullptr;
    // The program's own window, not a box it shows: closing that runs the
    // program's close, which ends its boxes too.
    for (int guard = 0; target && guard < 16; ++guard) {
      win::Window* w = win::FindLocked(target);
      win::Window* owner = w ? win::FindLocked(w->owner) : nullptr;
      if (!owner) break;
      target = owner->hwnd;
    }
  }
  if (target) PostMessageW(target, WM_CLOSE, 0, 0);
}

void WindowInput::SetInputPanelToggle(void (*toggle)()) { g_toggle = toggle; }

}  // namespace plat
