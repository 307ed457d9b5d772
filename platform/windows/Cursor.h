// The pointer the phone shows: the arrow, or the wait mark while the program
// is busy. Only the system's two cursors exist; the presenter shows the wait
// mark (platform/display SetScreenBusy). Thread-safe.
#pragma once
#include <cstdint>

#include "platform/windows/WinTypes.h"

namespace plat {

inline const char16_t* const IDC_ARROW = reinterpret_cast<const char16_t*>(uintptr_t{32512});
inline const char16_t* const IDC_WAIT = reinterpret_cast<const char16_t*>(uintptr_t{32514});

// A system cursor (module null, IDC_ARROW or IDC_WAIT); null otherwise.
HCURSOR LoadCursorW(HINSTANCE module, const char16_t* name);
// Shows the cursor (null: none, as the arrow) and answers the one before.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

}  // namespace plat
