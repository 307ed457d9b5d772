// Menus: menu handles and their items, and popup menus tracked on the screen.
//
// A menu is a list of items: a command (text and id), a separator, or an
// entry that opens a sub-menu. Items are addressed by position
// (MF_BYPOSITION) or by command id, where a search by command looks into
// sub-menus too. Menus belong to the process, not to a thread; every call is
// thread-safe. A handle that is no menu (never one, destroyed, or a window)
// fails with ERROR_INVALID_MENU_HANDLE. Destroying a menu destroys its
// sub-menus; removing an item (RemoveMenu) keeps its sub-menu alive.
//
// A tracked popup is a top-level window of class "MNU" owned by the owner
// window, drawn by this layer; WM_CANCELMODE to it closes the menu.
#pragma once
#include <string>
#include <vector>

#include "platform/windows/WinTypes.h"

namespace plat {

inline constexpr uint32_t ERROR_INVALID_MENU_HANDLE = 1401;
inline constexpr uint32_t ERROR_MENU_ITEM_NOT_FOUND = 1456;

// Item flags of AppendMenu, InsertMenu, ModifyMenu-style calls and states.
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_MENUBARBREAK = 0x0020;
inline constexpr UINT MF_MENUBREAK = 0x0040;
inline constexpr UINT MF_HILITE = 0x0080;
inline constexpr UINT MF_OWNERDRAW = 0x0100;
inline constexpr UINT MF_SEPARATOR = 0x0800;

// MENUITEMINFOW.fType
inline constexpr UINT MFT_STRING = 0x0000;
inline constexpr UINT MFT_MENUBARBREAK = 0x0020;
inline constexpr UINT MFT_MENUBREAK = 0x0040;
inline constexpr UINT MFT_OWNERDRAW = 0x0100;
inline constexpr UINT MFT_RADIOCHECK = 0x0200;
inline constexpr UINT MFT_SEPARATOR = 0x0800;
// MENUITEMINFOW.fState
inline constexpr UINT MFS_ENABLED = 0x0000;
inline constexpr UINT MFS_UNCHECKED = 0x0000;
inline constexpr UINT MFS_GRAYED = 0x0003;
inline constexpr UINT MFS_DISABLED = MFS_GRAYED;
inline constexpr UINT MFS_CHECKED = 0x0008;
inline constexpr UINT MFS_HILITE = 0x0080;
inline constexpr UINT MFS_DEFAULT = 0x1000;
// MENUITEMINFOW.fMask
inline constexpr UINT MIIM_STATE = 0x0001;
inline constexpr UINT MIIM_ID = 0x0002;
inline constexpr UINT MIIM_SUBMENU = 0x0004;
inline constexpr UINT MIIM_CHECKMARKS = 0x0008;
inline constexpr UINT MIIM_TYPE = 0x0010;
inline constexpr UINT MIIM_DATA = 0x0020;

struct MENUITEMINFOW {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  uintptr_t dwItemData;
  // MIIM_TYPE with MFT_STRING: on Get, the caller's buffer of cch units
  // (null: only cch is set to the text length); on Set, the text.
  char16_t* dwTypeData;
  UINT cch;
};

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);

// flags: MF_STRING, MF_SEPARATOR or MF_POPUP (id is then the sub-menu's
// handle), with MF_GRAYED/MF_DISABLED and MF_CHECKED. InsertMenu inserts
// before the item at `position` (by position or by command; a position past
// the end appends).
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, const char16_t* text);
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char16_t* text);
// DeleteMenu destroys the item's sub-menu; RemoveMenu does not.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
// Both answer the item's previous state (MF_GRAYED|MF_DISABLED, or
// MF_CHECKED), or 0xFFFFFFFF when there is no such item.
DWORD EnableMenuItem(HMENU menu, UINT item, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
// Checks `check` with a radio mark and unchecks the others of first..last.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
// Fails past the last position, and with ERROR_INVALID_MENU_HANDLE on a
// handle that is no menu. A text is cut at cch - 1 units and terminated; cch
// is set to the units copied (the full length when the buffer is null).
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info);
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info);
BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info);
HMENU GetSubMenu(HMENU menu, int position);

// ---- Tracking ----
inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_TOPALIGN = 0x0000;
inline constexpr UINT TPM_VCENTERALIGN = 0x0010;
inline constexpr UINT TPM_BOTTOMALIGN = 0x0020;
inline constexpr UINT TPM_HORIZONTAL = 0x0000;
inline constexpr UINT TPM_VERTICAL = 0x0040;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

struct TPMPARAMS {
  UINT cbSize;
  RECT rcExclude;  // screen area the menu must not cover
};

// Shows the popup at the screen point (kept on the screen), sends the owner
// WM_ENTERMENULOOP, WM_INITMENUPOPUP for the popup (and for each sub-menu as
// it opens), runs its own loop over keys and stylus until an item is chosen
// or the menu is cancelled (a tap outside, Escape, WM_CANCELMODE), then
// WM_EXITMENULOOP. With TPM_RETURNCMD the chosen id is returned (0: none);
// otherwise WM_COMMAND is posted to the owner and the answer is TRUE when an
// item was chosen. TPM_NONOTIFY leaves out the notifications. Fails while
// the calling thread tracks another menu.
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS* params);
inline BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int /*reserved*/, HWND owner,
                           const RECT* /*ignored*/) {
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

// ---- Building from a template (the resource loader's path) ----
// One item of a menu template: flags as AppendMenu's (MF_POPUP: `items` is
// the sub-menu), the command id and the text.
struct MenuTemplateItem {
  UINT flags = MF_STRING;
  UINT id = 0;
  std::u16string text;
  std::vector<MenuTemplateItem> items;
};
// A menu (CreateMenu) holding the items, each sub-menu a popup of its own
// (an MF_POPUP item without items gets an empty one).
HMENU CreateMenuFromTemplate(const std::vector<MenuTemplateItem>& items);

}  // namespace plat
