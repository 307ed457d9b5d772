// The device's runner of time notifications. On the phone the system starts
// the program a notification names when its time comes; here a program of
// the device that shows the screen looks every few seconds of the shared
// clock (the shell's screen keeps a timer for it, ShellScreen.h), so while
// none is open nothing is started. A due notification is cleared before its
// program starts: when two programs look, one of them starts it.
#pragma once
#include <cstdint>

namespace plat {

inline constexpr uint32_t kTimeNotificationCheckMs = 5000;

// One look: every time notification due now taken and its program started
// (StartDeviceProgram, DeviceProgram.h); a program that cannot be started is
// skipped with a debug line. Returns how many were started.
int RunDueTimeNotifications();

}  // namespace plat
