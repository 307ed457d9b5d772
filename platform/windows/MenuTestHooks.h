// Test hooks of menus: what an open popup shows, and a hook called when a
// tracking loop has shown its menu (the test driver reads and answers menus
// through them).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/windows/WinTypes.h"

namespace plat::test {

struct OpenMenuItem {
  std::u16string text;
  UINT id = 0;
  HMENU sub = nullptr;
  bool separator = false;
  bool enabled = true;
  bool checked = false;
  bool selected = false;
  bool shown = true;  // wholly in view (a scrolled menu shows some at a time)
  RECT rect{};        // screen coordinates
};

// The calling thread's open menu windows (class "MNU"), outermost first;
// empty when no menu is tracked.
std::vector<HWND> OpenMenuWindows();
// The items one of them shows; empty for a window that is no open menu.
std::vector<OpenMenuItem> OpenMenuItems(HWND menuWindow);

// Called on the tracking thread each time a tracking loop has shown its
// popup and is about to wait for input (null: no hook).
void SetMenuStartHook(std::function<void(HWND menuWindow)> hook);

}  // namespace plat::test
