// Internals of NXRASController that its tests reach.
#pragma once

namespace transfer {

// The Wi-Fi state number from the "Wifi" value under HKEY_LOCAL_MACHINE
// "System\State\Hardware": 0 unreadable value, 1 off (or no key), 2, 3
// (changing), 4 (ready), 5.
int ReadWifiState();

// Calls PhonelibSet2ndRingFrEmailApp of the maker's phone library with the
// value, loading and freeing the library around the call; a missing library
// or function is ignored.
void SetSecondRing(int value);

}  // namespace transfer
