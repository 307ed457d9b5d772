// The library-wide last-error word. A failing operation stores one code here
// and returns false or null; callers read it right after the failed call.
// The word is shared by every thread of the process (last writer wins); it is
// 0 when the library is loaded and nothing resets it on success.
#pragma once
#include <cstdint>

#include "corvane/store/CorvaneApi.h"
#include "corvane/store/CorvaneErrorCodes.h"

CORVANE_API uint32_t GetCorvaneError();
CORVANE_API void SetCorvaneError(uint32_t code);
// The last code this thread stored (0 before any): for work split over
// threads, where another thread may store into the shared word between a
// failure and the read of its code.
CORVANE_API uint32_t GetThreadCorvaneError();
// How many failure codes (not 0) were stored since the library was loaded:
// a store whose session saw a failure leaves its tidy to the next start.
CORVANE_API uint64_t CorvaneFailureCount();
