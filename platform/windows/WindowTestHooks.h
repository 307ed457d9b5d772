// Test hooks of the window layer (the test driver uses them).
#pragma once
#include <functional>

#include "platform/windows/WinTypes.h"

namespace plat::test {

// Called on the dialog's thread each time a modal loop has shown its dialog
// and is about to pump (null: no hook).
void SetModalStartHook(std::function<void(HWND)> hook);

}  // namespace plat::test
