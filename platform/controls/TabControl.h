// The tab control (class "SysTabControl32"): a row of tabs, one current.
// The phone's sheets put the row at the bottom (TCS_BOTTOM); tabs are as
// wide as their text. A tap on a tab, or Left / Right with the focus, asks
// the parent with TCN_SELCHANGING (TRUE refuses), changes the current tab
// and reports TCN_SELCHANGE; TCM_SETCURSEL changes it without either.
// Text queries copy at most the caller's capacity, terminated. Call from the
// window's thread.
#pragma once
#include "platform/drawing/ImageList.h"
#include "platform/controls/CommonControlClasses.h"
#include "platform/windows/WinTypes.h"

namespace plat {

inline constexpr DWORD TCS_BOTTOM = 0x0002;
inline constexpr DWORD TCS_BUTTONS = 0x0100;
inline constexpr DWORD TCS_FIXEDWIDTH = 0x0400;
inline constexpr DWORD TCS_FOCUSNEVER = 0x8000;

struct TCITEMW {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  char16_t* pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};
inline constexpr UINT TCIF_TEXT = 0x0001;
inline constexpr UINT TCIF_IMAGE = 0x0002;
inline constexpr UINT TCIF_PARAM = 0x0008;

struct TCHITTESTINFO {
  POINT pt;
  UINT flags;
};
inline constexpr UINT TCHT_NOWHERE = 0x0001;
inline constexpr UINT TCHT_ONITEM = 0x0006;

inline constexpr UINT TCM_FIRST = 0x1300;
inline constexpr UINT TCM_GETIMAGELIST = TCM_FIRST + 2;
inline constexpr UINT TCM_SETIMAGELIST = TCM_FIRST + 3;
inline constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4;
inline constexpr UINT TCM_DELETEITEM = TCM_FIRST + 8;
inline constexpr UINT TCM_DELETEALLITEMS = TCM_FIRST + 9;
inline constexpr UINT TCM_GETITEMRECT = TCM_FIRST + 10;
inline constexpr UINT TCM_GETCURSEL = TCM_FIRST + 11;
inline constexpr UINT TCM_SETCURSEL = TCM_FIRST + 12;
inline constexpr UINT TCM_HITTEST = TCM_FIRST + 13;
// wParam FALSE: the display area inside a window rectangle; TRUE: the window
// rectangle round a display area.
inline constexpr UINT TCM_ADJUSTRECT = TCM_FIRST + 40;
inline constexpr UINT TCM_GETCURFOCUS = TCM_FIRST + 47;
inline constexpr UINT TCM_SETCURFOCUS = TCM_FIRST + 48;
inline constexpr UINT TCM_GETITEMW = TCM_FIRST + 60;
inline constexpr UINT TCM_SETITEMW = TCM_FIRST + 61;
inline constexpr UINT TCM_INSERTITEMW = TCM_FIRST + 62;

inline constexpr UINT TCN_FIRST = 0u - 550u;
inline constexpr UINT TCN_KEYDOWN = TCN_FIRST - 0;
inline constexpr UINT TCN_SELCHANGE = TCN_FIRST - 1;
inline constexpr UINT TCN_SELCHANGING = TCN_FIRST - 2;

// The height of the row of tabs for the control's font.
int TabRowHeight(HWND tab);

}  // namespace plat
