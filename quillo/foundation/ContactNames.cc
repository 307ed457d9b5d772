#include "quillo/foundation/ContactNames.h"

#include "platform/windows/Messages.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/WindowMessages.h"

// The contacts look-up is not there yet: every address is unknown, so the
// lists show the names the messages carry.
bool FindContactDisplayName(std::u16string_view, std::u16string*) { return false; }

void ResetContactNameCaches() {
  ClearHeaderCache();
  if (plat::HWND main = GetMainWindowHandle()) plat::PostMessageW(main, WM_NX_REFRESHLIST, 0, 0);
}
