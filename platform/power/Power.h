// The phone's power management as the program uses it: the unattended mode
// (the device runs on with the screen off while the program works in the
// background), the system idle timer that puts the device to sleep, and the
// name of the current power state. This platform has no power hardware: the
// calls are kept in a record the tests read (PowerTestHooks.h). Thread-safe.
#pragma once
#include "platform/windows/WinTypes.h"

namespace plat {

// PowerPolicyNotify messages.
inline constexpr DWORD PPN_UNATTENDEDMODE = 0x0003;

// Tells the power manager about a policy change; data TRUE / FALSE for the
// unattended mode. TRUE.
BOOL PowerPolicyNotify(DWORD message, DWORD data);
// Postpones the sleep the idle timer would bring.
void SystemIdleTimerReset();

// Power state flags.
inline constexpr DWORD POWER_STATE_ON = 0x00010000;
inline constexpr DWORD POWER_STATE_UNATTENDED = 0x00400000;
// The current state's name ("on" or "unattended") into the caller's buffer
// of `capacity` units (cut and terminated) and its flags; 0 (ERROR_SUCCESS).
DWORD GetSystemPowerState(char16_t* name, DWORD capacity, DWORD* flags);

}  // namespace plat
