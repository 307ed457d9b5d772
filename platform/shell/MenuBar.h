// Soft-key menu bars: a bar across the bottom of the screen, owned by a
// window and shown while that window is in front (a page inside it, a child
// window, shows its bar while it is on show; the newest such bar wins, and
// the soft keys go to the bar shown), with two soft keys made
// from the first two items of a menu: a command (WM_COMMAND to the owner when
// tapped) or a popup (tracked upwards from the key; its choice goes to the
// owner as WM_COMMAND). The keys' state and text are the menu items' and are
// changed with the toolbar messages below. Call from the owner's thread.
#pragma once
#include <string>

#include "platform/windows/WinTypes.h"

namespace plat {

struct SHMENUBARINFO {
  DWORD cbSize;
  HWND hwndParent;     // the owner
  DWORD dwFlags;       // SHCMBF_*
  UINT nToolBarId;     // the menu's resource id (SHCMBF_HMENU)
  HINSTANCE hInstRes;  // the resource module
  int nBmpId;
  int cBmpImages;
  HWND hwndMB;  // out: the bar
  COLORREF clrBk;
};
inline constexpr DWORD SHCMBF_EMPTYBAR = 0x0001;
inline constexpr DWORD SHCMBF_HIDDEN = 0x0002;
inline constexpr DWORD SHCMBF_HIDESIPBUTTON = 0x0004;
inline constexpr DWORD SHCMBF_COLORBK = 0x0008;
inline constexpr DWORD SHCMBF_HMENU = 0x0010;

// Makes the owner's bar from the menu resource (nothing but an empty bar
// with SHCMBF_EMPTYBAR). A full-screen owner that reached under the bar is
// shortened by the bar's height. FALSE (hwndMB null) for a bad owner, a
// missing menu resource or without SHCMBF_HMENU / SHCMBF_EMPTYBAR.
BOOL SHCreateMenuBar(SHMENUBARINFO* info);
// The same from a menu already made; the bar takes the menu over.
HWND CreateSoftKeyBar(HWND owner, HMENU menu, DWORD flags = 0);
// The bar of an owner, or null.
HWND SHFindMenuBar(HWND owner);
// Where key `index` (0 left, 1 right) of the bar on show is drawn (screen
// coordinates) and its text; FALSE when no bar is on show or it has no such
// key. For tests that tap a key where a person would.
BOOL GetShownSoftKey(int index, RECT* screenRect, std::u16string* text);

// Messages to a bar; a key is named by its item's command id.
inline constexpr UINT TB_ENABLEBUTTON = 0x0401;     // wParam id, lParam TRUE/FALSE
inline constexpr UINT TB_CHECKBUTTON = 0x0402;      // wParam id, lParam TRUE/FALSE
inline constexpr UINT TB_ISBUTTONENABLED = 0x0409;  // wParam id
inline constexpr UINT TB_ISBUTTONCHECKED = 0x040A;  // wParam id
inline constexpr UINT TB_GETBUTTONINFOW = 0x043F;   // wParam id, lParam TBBUTTONINFOW*; answers the key's index or -1
inline constexpr UINT TB_SETBUTTONINFOW = 0x0440;   // wParam id, lParam const TBBUTTONINFOW*
inline constexpr UINT SHCMBM_GETSUBMENU = 0x0591;   // lParam id of a popup key: its popup menu
inline constexpr UINT SHCMBM_GETMENU = 0x0592;      // the bar's menu

struct TBBUTTONINFOW {
  UINT cbSize;
  DWORD dwMask;  // TBIF_*
  int idCommand;
  int iImage;
  BYTE fsState;  // TBSTATE_*
  BYTE fsStyle;
  WORD cx;
  uintptr_t lParam;
  char16_t* pszText;  // on Get: the caller's buffer of cchText units, cut and terminated
  int cchText;
};
inline constexpr DWORD TBIF_TEXT = 0x0002;
inline constexpr DWORD TBIF_STATE = 0x0004;
inline constexpr BYTE TBSTATE_CHECKED = 0x01;
inline constexpr BYTE TBSTATE_ENABLED = 0x04;

}  // namespace plat
