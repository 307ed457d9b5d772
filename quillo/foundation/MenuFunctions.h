// Menu functions shared by the program's windows: the soft-key bar of a
// dialog or page, context menus from the resource library with their items
// enabled by the command-update handlers, and copying or extending menus.
// UI thread only.
#pragma once
#include <string>
#include <vector>

#include "platform/windows/WinTypes.h"

namespace plat {
class CWnd;
}

// The window's soft-key bar from a menu resource; a failure is reported as
// an internal error (fatal) and answers false.
bool CreateDialogMenuBar(plat::HWND hwnd, plat::HINSTANCE resources, plat::UINT menuId);
// The soft-key bar of a window that only shows something: OK alone.
inline constexpr plat::UINT kOkMenuBar = 153;
// WM_COMMAND with the window's own handle as lParam; nothing without both.
void PostCommand(plat::UINT command, plat::HWND hwnd);
// The item's state bits (MF_BYPOSITION in flags: by position); 0 when unknown.
plat::UINT GetMenuItemState(plat::HMENU menu, plat::UINT item, plat::UINT flags);
void RemoveAllMenuItems(plat::HMENU menu);
// Grays each sub-menu entry with no enabled item (recursively); true when
// the menu has an enabled item.
bool DisableEmptySubMenus(plat::HMENU menu);
// Command-update for every command of the menu and its sub-menus with the
// window as target (no handler: disabled), then DisableEmptySubMenus.
void UpdateMenuItemStates(plat::CWnd* target, plat::HMENU menu);
// Tracks sub-menu `index` of a menu resource at a screen point with the
// window as owner; 0 when nothing was shown, also while another of these
// menus is open.
int TrackContextMenu(plat::HWND hwnd, plat::UINT menuId, plat::POINT screenPoint, int index);
// The same with the items updated from the window's handlers first; a
// read-only field's menu has no Cut and no Paste.
int TrackEditContextMenu(plat::HWND hwnd, plat::UINT menuId, plat::POINT screenPoint, int index, bool readOnly);
// The popup becomes a copy of the source's items (sub-menus shared), unless
// it is one of the source's own sub-menus.
void FillPopupFromMenu(plat::HMENU popup, plat::HMENU source);
plat::HMENU FindSubMenuByTitle(plat::HMENU menu, const std::u16string& title);
// Puts the entries whose ids the sub-menu lacks (removed from the caller's
// lists otherwise) at `position`, in list order, followed by a separator.
void InsertSubmenuItems(std::vector<std::u16string>& texts, std::vector<plat::UINT>& ids, plat::HMENU menu,
                        const std::u16string& title, plat::UINT position);
