// Moving a dialog's controls to the places another template gives them (a
// portrait and a landscape layout of one page). Controls are matched by id;
// controls sharing an id (statics, -1) are matched in template and tab
// order. Rectangles are the template's dialog units mapped with the dialog's
// font. UI thread only.
#pragma once
#include "platform/windows/WinTypes.h"

namespace plat::DRA {

// FALSE when the template cannot be loaded from `resources` or the dialog
// is not a window; controls the template does not name stay where they are.
BOOL RelayoutDialog(HINSTANCE resources, HWND dialog, const char16_t* templateName);

}  // namespace plat::DRA
