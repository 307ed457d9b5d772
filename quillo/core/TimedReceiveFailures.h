// What the unattended timed receive could not do, kept under the program's
// key until the person is next in front of the program: nobody watches the
// screen while it runs, and a "-t" start ends by itself.
// Record from any thread; show on the UI thread.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/windows/WinTypes.h"

// Keeps the account's failure (a later one of the same account replaces it).
// `detail` is the listener's detail number, -1 without one; `folder` the
// full folder's name when the code is a full folder's.
void RecordTimedReceiveFailure(std::u16string_view account, uint32_t code, long detail,
                               std::u16string_view folder = {});
// One notice naming each account kept and why it failed, then forgets them;
// nothing when none is kept.
void ShowTimedReceiveFailures(plat::HWND owner);
