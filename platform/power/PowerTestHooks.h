// What the program asked of the power manager, for tests.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/windows/WinTypes.h"

namespace plat::test {

struct PowerNotice {
  DWORD message;
  DWORD data;
};
// PowerPolicyNotify calls since the last reset, in order.
std::vector<PowerNotice> PowerNotices();
uint32_t IdleTimerResets();
// Forgets the record and leaves the unattended mode.
void ResetPowerRecord();

}  // namespace plat::test
