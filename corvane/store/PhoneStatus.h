// The phone-status bridge: mail and feed state shown on the phone's status
// display through the maker's status library, loaded by name on first use
// and kept loaded. Without the library (or a function of it) every call
// returns its fallback and callers go on. Thread-safe.
#pragma once
#include "corvane/store/CorvaneApi.h"

CORVANE_API void LoadPhoneStatusDLL();
CORVANE_API void FreePhoneStatusDLL();

// Fallbacks: 0 for the set calls and the text get call, 0xFFFFFFFF for the
// number get call.
CORVANE_API int SetPhoneStatus(unsigned item, unsigned value);
CORVANE_API unsigned GetPhoneStatus(unsigned item);
CORVANE_API int SetPhoneStatus(unsigned item, const char16_t* text);
CORVANE_API unsigned GetPhoneStatus(unsigned item, char16_t* buffer);
