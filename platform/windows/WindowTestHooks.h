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

// The tick at which the calling thread's earliest timer is due; false when
// the thread has no timer.
bool NextTimerDue(uint32_t* due);

// Called on the tracking thread each time a popup menu's tracking loop has
// shown its menu and is about to pump. The answer: a command to choose at
// once, 0 to cancel the menu, or kMenuTrackRun to let the loop run on input
// as usual (the hook may have queued some). The tracking loop asks
// AskMenuTrackHook, which answers kMenuTrackRun when no hook is set.
inline constexpr UINT kMenuTrackRun = 0xFFFFFFFF;
void SetMenuTrackHook(std::function<UINT(HMENU menu, HWND owner)> hook);
UINT AskMenuTrackHook(HMENU menu, HWND owner);

// This process's top-level windows, front to back.
std::vector<HWND> LocalTopLevelWindows();

// Connections this process keeps open to other processes of the session.
size_t SessionConnectionCount();

}  // namespace plat::test
