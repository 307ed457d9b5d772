/*
 * Loads, shows, updates and rebuilds menus. The two context menu functions load a menu resource,
 * track one of its sub-menus and destroy the whole menu afterwards; the edit variant also brings
 * item states up to date before showing it. The walks over items go by position through ItemAt and
 * stop at the first position that has no item. The one piece of shared state is a flag that keeps
 * TrackContextMenu from being entered twice.
 */
#include "quillo/foundation/MenuFunctions.h"

#include <algorithm>

#include "platform/framework/WinApp.h"
#include "platform/framework/Wnd.h"
#include "platform/resources/Resources.h"
#include "platform/shell/MenuBar.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/windows/Menu.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/foundation/ErrorDisplay.h"

using namespace plat;

namespace {

constexpr uint32_t kMenuBarFailed = 0x5002;
constexpr UINT kCut = 57635;
constexpr UINT kPaste = 57637;

// Tracking runs its own message loop, in which the owner may ask for a menu again; such a nested
// TrackContextMenu returns 0.
bool g_tracking = false;

// The item at a position: its id, sub-menu and state; false past the end.
bool ItemAt(HMENU menu, UINT pos, MENUITEMINFOW* info) {
  *info = MENUITEMINFOW{};
  info->cbSize = sizeof *info;
  // No text buffer is given, so MIIM_TYPE yields the type and text length here; ItemText fetches
  // the text itself.
  info->fMask = MIIM_ID | MIIM_SUBMENU | MIIM_STATE | MIIM_TYPE;
  return GetMenuItemInfoW(menu, pos, TRUE, info) != FALSE;
}

std::u16string ItemText(HMENU menu, UINT item, BOOL byPosition) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE;
  if (!GetMenuItemInfoW(menu, item, byPosition, &info) || (info.fType & MFT_SEPARATOR)) return {};
  // The first query gave the length without the terminating null, the second takes a buffer size
  // that includes it. For "Cut" that is 3, then 4, and 3 again on return.
  std::u16string text(info.cch + 1, u'\0');
  info.dwTypeData = text.data();
  info.cch = static_cast<UINT>(text.size());
  if (!GetMenuItemInfoW(menu, item, byPosition, &info)) return {};
  text.resize(info.cch);
  return text;
}

void UpdateTree(CWnd* target, HMENU menu) {
  // Updates this level before walking it, so sub-menus are looked up as the update left them.
  AfxUpdateMenuUI(target, menu, TRUE);
  MENUITEMINFOW info;
  for (UINT pos = 0; ItemAt(menu, pos, &info); ++pos) {
    if (info.hSubMenu) UpdateTree(target, info.hSubMenu);
  }
}

HMENU LoadContextMenu(UINT menuId) {
  return LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(menuId));
}

int Track(HWND hwnd, HMENU popup, POINT pt) {
  // The owner must be in the foreground, or a tap outside the popup may fail to close it.
  SetForegroundWindow(hwnd);
  // Without TPM_RETURNCMD the chosen command goes to hwnd as WM_COMMAND, and the result tells only
  // whether the call succeeded.
  int result = TrackPopupMenuEx(popup, TPM_LEFTALIGN, pt.x, pt.y, hwnd, nullptr);
  // Lets the owner see the end of the menu's loop before anything else.
  PostMessageW(hwnd, WM_NULL, 0, 0);
  return result;
}

}  // namespace

bool CreateDialogMenuBar(HWND hwnd, HINSTANCE resources, UINT menuId) {
  SHMENUBARINFO info{};
  info.cbSize = sizeof info;
  info.hwndParent = hwnd;
  info.dwFlags = SHCMBF_HMENU;
  info.nToolBarId = menuId;
  info.hInstRes = resources;
  if (SHCreateMenuBar(&info)) return true;
  ShowLibraryError(kMenuBarFailed, hwnd);
  return false;
}

void PostCommand(UINT command, HWND hwnd) {
  if (command == 0 || hwnd == nullptr) return;
  // Posted rather than sent, so the command runs after the caller has returned to its message
  // loop.
  PostMessageW(hwnd, WM_COMMAND, command, reinterpret_cast<LPARAM>(hwnd));
}

UINT GetMenuItemState(HMENU menu, UINT item, UINT flags) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE | MIIM_TYPE | MIIM_SUBMENU;
  // 0 stands for a missing item, but a plain enabled text item gives 0 as well.
  if (!GetMenuItemInfoW(menu, item, (flags & MF_BYPOSITION) ? TRUE : FALSE, &info)) return 0;
  UINT state = info.fState | (info.fType & (MFT_SEPARATOR | MFT_MENUBREAK | MFT_MENUBARBREAK | MFT_OWNERDRAW));
  if (info.hSubMenu) state |= MF_POPUP;
  return state;
}

void RemoveAllMenuItems(HMENU menu) {
  // The remaining items move up after each deletion, so position 0 is deleted until the call
  // fails. DeleteMenu also destroys sub-menus.
  while (DeleteMenu(menu, 0, MF_BYPOSITION)) {
  }
}

bool DisableEmptySubMenus(HMENU menu) {
  bool anyEnabled = false;
  MENUITEMINFOW info;
  for (UINT pos = 0; ItemAt(menu, pos, &info); ++pos) {
    if (info.hSubMenu) {
      // Decides the inner menu first, so a sub-menu whose own sub-menus are all grayed is grayed
      // too. An empty one returns false, and one with a usable item is enabled again.
      const bool enabled = DisableEmptySubMenus(info.hSubMenu);
      EnableMenuItem(menu, pos, MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
      anyEnabled |= enabled;
    } else if (info.wID != 0 && !(info.fType & MFT_SEPARATOR) && !(info.fState & MF_GRAYED)) {
      anyEnabled = true;
    }
  }
  return anyEnabled;
}

void UpdateMenuItemStates(CWnd* target, HMENU menu) {
  // The order matters: graying sub-menus depends on the item states set here.
  UpdateTree(target, menu);
  DisableEmptySubMenus(menu);
}

int TrackContextMenu(HWND hwnd, UINT menuId, POINT screenPoint, int index) {
  if (g_tracking) return 0;
  HMENU menu = LoadContextMenu(menuId);
  if (!menu) return 0;
  int result = 0;
  if (HMENU popup = GetSubMenu(menu, index)) {
    g_tracking = true;
    result = Track(hwnd, popup, screenPoint);
    g_tracking = false;
  }
  // Destroys the popup with it, so this has to wait until tracking is over.
  DestroyMenu(menu);
  return result;
}

int TrackEditContextMenu(HWND hwnd, UINT menuId, POINT screenPoint, int index, bool readOnly) {
  HMENU menu = LoadContextMenu(menuId);
  if (!menu) return 0;
  int result = 0;
  if (HMENU popup = GetSubMenu(menu, index)) {
    if (readOnly) {
      // MF_BYCOMMAND searches sub-menus too, so deleting through the loaded menu reaches the items
      // in the popup.
      DeleteMenu(menu, kCut, MF_BYCOMMAND);
      DeleteMenu(menu, kPaste, MF_BYCOMMAND);
    }
    UpdateMenuItemStates(CWnd::FromHandle(hwnd), popup);
    result = Track(hwnd, popup, screenPoint);
  }
  DestroyMenu(menu);
  return result;
}

void FillPopupFromMenu(HMENU popup, HMENU source) {
  MENUITEMINFOW info;
  for (UINT pos = 0; ItemAt(source, pos, &info); ++pos) {
    // The popup is itself part of the source; filling it would make it its own sub-menu, so it
    // stays as it is.
    if (info.hSubMenu == popup) return;
  }
  // Sub-menus are shared with the source: take them out without destroying.
  while (RemoveMenu(popup, 0, MF_BYPOSITION)) {
  }
  for (UINT pos = 0; ItemAt(source, pos, &info); ++pos) {
    if (info.fType & MFT_SEPARATOR) {
      AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    } else if (info.hSubMenu) {
      // Attaches the source's own handle, so destroying the popup while it is attached would
      // destroy the source's sub-menu. Check marks and graying are not carried over.
      AppendMenuW(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(info.hSubMenu),
                  ItemText(source, pos, TRUE).c_str());
    } else {
      AppendMenuW(popup, MF_STRING, info.wID, ItemText(source, pos, TRUE).c_str());
    }
  }
}

HMENU FindSubMenuByTitle(HMENU menu, const std::u16string& title) {
  MENUITEMINFOW info;
  for (UINT pos = 0; ItemAt(menu, pos, &info); ++pos) {
    // Needs the exact text, any '&' included. The first match ends the search, and it gives null
    // when that item has no sub-menu.
    if (ItemText(menu, pos, TRUE) == title) return info.hSubMenu;
  }
  return nullptr;
}

void InsertSubmenuItems(std::vector<std::u16string>& texts, std::vector<UINT>& ids, HMENU menu,
                        const std::u16string& title, UINT position) {
  if (texts.empty()) return;
  HMENU sub = FindSubMenuByTitle(menu, title);
  if (!sub) return;
  // Drops entries whose id is already in the sub-menu, from the caller's own vectors. Going
  // backward keeps the indexes still to visit valid.
  for (size_t i = ids.size(); i-- > 0;) {
    if (!ItemText(sub, ids[i], FALSE).empty()) {
      ids.erase(ids.begin() + static_cast<ptrdiff_t>(i));
      if (i < texts.size()) texts.erase(texts.begin() + static_cast<ptrdiff_t>(i));
    }
  }
  if (ids.empty() || texts.empty()) return;
  InsertMenuW(sub, position, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
  const size_t n = std::min(texts.size(), ids.size());
  // Inserting in reverse at one fixed position keeps the order and pushes the separator down: for
  // ids 1 and 2 the steps give "2, separator", then "1, 2, separator".
  for (size_t i = n; i-- > 0;) InsertMenuW(sub, position, MF_BYPOSITION | MF_STRING, ids[i], texts[i].c_str());
}
