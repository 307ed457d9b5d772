// Test hooks of the window layer (the test driver uses them).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/windows/WinTypes.h"

namespace plat::test {

// Called on the dialog's thread each time a modal loop has shown its dialog
// and is about to pump (null: no hook).
void SetModalStartHook(std::function<void(HWND)> hook);
// Offers a message to the filter of the calling thread's innermost running
// modal loop (a dialog's keyboard handling), as that loop would; true when
// the filter consumed it. For a pump that runs inside a modal loop.
bool FilterModalMessage(MSG* msg);
// True when the calling thread's innermost running modal loop has been
// ended (EndDialog) or lost its dialog: that loop would pump no further.
bool InnermostModalEnded();

// The tick at which the calling thread's earliest timer is due; false when
// the thread has no timer.
bool NextTimerDue(uint32_t* due);

// This process's top-level windows, front to back.
std::vector<HWND> LocalTopLevelWindows();

// Connections this process keeps open to other processes of the session.
size_t SessionConnectionCount();

}  // namespace plat::test
