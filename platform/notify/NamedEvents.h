// Named auto-reset events shared by every process of the device, for hand-
// overs to programs outside this system (the phone application waits for
// "vkcprog_telto"). Kept as marker files under the device root
// (.platform/events/). Thread- and process-safe.
#pragma once
#include <string_view>

namespace plat {

// Sets the event (it stays set until taken). False with the last error set.
bool SetNamedEvent(std::u16string_view name);
// The waiter's side: true when the event was set, which resets it.
bool TakeNamedEvent(std::u16string_view name);

}  // namespace plat
