// Three queries on menus that the platform answers only indirectly.
// UI thread only.
#pragma once
#include "platform/windows/WinTypes.h"

// Whether the handle is a live menu: a menu answers for item 0, or fails
// with any error but ERROR_INVALID_MENU_HANDLE (an empty one does).
bool IsMenuHandle(plat::HMENU handle);
// The number of items; -1 with the last error ERROR_INVALID_HANDLE when the
// handle is no menu.
int CountMenuItems(plat::HMENU menu);
// The command id of the item at a position; all bits set when there is no
// such item or it opens a sub-menu.
plat::UINT GetMenuItemId(plat::HMENU menu, int position);
