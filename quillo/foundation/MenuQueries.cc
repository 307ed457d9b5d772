/*
 * Answers the queries by probing positions with GetMenuItemInfoW through ItemAt. The count walks
 * up from 0 to the first failure, and the last error of a failed probe tells a dead handle from an
 * empty menu.
 */
#include "quillo/foundation/MenuQueries.h"

#include "platform/errors/LastError.h"
#include "platform/windows/Menu.h"

using namespace plat;

namespace {

bool ItemAt(HMENU menu, UINT position, MENUITEMINFOW* info) {
  *info = MENUITEMINFOW{};
  info->cbSize = sizeof *info;
  info->fMask = MIIM_ID | MIIM_SUBMENU;
  return GetMenuItemInfoW(menu, position, TRUE, info) != FALSE;
}

}  // namespace

bool IsMenuHandle(HMENU handle) {
  // Cleared first, since an old ERROR_INVALID_MENU_HANDLE would make an empty menu look dead.
  SetLastError(0);
  MENUITEMINFOW info;
  return ItemAt(handle, 0, &info) || GetLastError() != ERROR_INVALID_MENU_HANDLE;
}

int CountMenuItems(HMENU menu) {
  if (!IsMenuHandle(menu)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  MENUITEMINFOW info;
  int count = 0;
  while (ItemAt(menu, static_cast<UINT>(count), &info)) ++count;
  return count;
}

UINT GetMenuItemId(HMENU menu, int position) {
  MENUITEMINFOW info;
  if (position < 0 || !ItemAt(menu, static_cast<UINT>(position), &info) || info.hSubMenu) return 0xFFFFFFFFu;
  return info.wID;
}
