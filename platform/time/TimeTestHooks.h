// Test hooks for the clock and the wall time.
#pragma once
#include <cstdint>
#include <optional>

#include "platform/time/Time.h"

namespace plat::test {

// The shared clock runs `factor` times faster than real time (1 = real).
// 0 freezes it: it then moves only by AdvanceClock, whatever real time
// passes, so timer counts are exact (the test driver runs frozen).
void SetClockSpeed(double factor);
// Moves the shared clock forward at once; sleepers whose time has come wake.
void AdvanceClock(uint32_t milliseconds);
// Freezes the wall time at a UTC file time (nullopt: the real time again).
void SetFixedSystemTime(std::optional<FILETIME> utc);

}  // namespace plat::test
