// Property sheets: a "Dialog" window that fills the work area, with the
// caption OK button, an optional title line at the top (asked from the
// sheet's callback with PSCB_GETTITLE), the pages between, and a tab control
// with one tab per page at the bottom (PSM_GETTABCONTROL).
//
// A page is a child dialog made from its template when it is first shown
// (WS_CHILD and DS_CONTROL added, caption and frame removed); its dialog
// procedure gets WM_INITDIALOG with a pointer to its PROPSHEETPAGEW copy and
// WM_NOTIFY (a PSHNOTIFY from the sheet) with:
//   PSN_SETACTIVE   on becoming the shown page (-1 refuses)
//   PSN_KILLACTIVE  before it is left for another page or OK (TRUE keeps it)
//   PSN_APPLY       on OK, to every page made so far, in order
//                   (PSNRET_INVALID shows that page and keeps the sheet open,
//                   PSNRET_INVALID_NOCHANGEPAGE keeps it open as it is)
//   PSN_QUERYCANCEL before Cancel (TRUE keeps the sheet open), then PSN_RESET
// Results are the answers of the pages' window procedures (a dialog
// procedure's DWL_MSGRESULT).
//
// OK is any WM_COMMAND IDOK reaching the sheet (the caption OK button);
// Cancel is IDCANCEL (WM_CLOSE). Pages come and go while the sheet runs
// (PSM_ADDPAGE, PSM_REMOVEPAGE; a removed shown page hands over to its
// neighbour). WM_INITMENUPOPUP reaching the sheet is sent on to the shown
// page and its answer returned. Moving the sheet, even to the rectangle it
// has, lays its parts out again. UI thread only.
#pragma once
#include "platform/windows/WinTypes.h"

namespace plat {

struct DialogTemplate;

inline constexpr DWORD PSP_DEFAULT = 0x0000;
inline constexpr DWORD PSP_DLGINDIRECT = 0x0001;
inline constexpr DWORD PSP_USETITLE = 0x0008;
inline constexpr DWORD PSP_USECALLBACK = 0x0080;

struct PROPSHEETPAGEW;
// Called with PSPCB_CREATE before the page's window is made (0 refuses) and
// PSPCB_RELEASE when the page is destroyed.
using LPFNPSPCALLBACKW = UINT (*)(HWND, UINT, PROPSHEETPAGEW*);
inline constexpr UINT PSPCB_RELEASE = 1;
inline constexpr UINT PSPCB_CREATE = 2;

struct PROPSHEETPAGEW {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  const char16_t* pszTemplate;       // a name or MAKEINTRESOURCEW(id)
  const DialogTemplate* pResource;   // with PSP_DLGINDIRECT
  HICON hIcon;
  const char16_t* pszTitle;          // the tab's text with PSP_USETITLE, else the template's caption
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKW pfnCallback;
  UINT* pcRefParent;
};

struct PropSheetPage;
using HPROPSHEETPAGE = PropSheetPage*;

// A page description the caller owns until it is given to a sheet (which
// then destroys it with the sheet or when it removes the page).
HPROPSHEETPAGE CreatePropertySheetPageW(const PROPSHEETPAGEW* page);
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);

// The sheet's callback: PSCB_PRECREATE (lParam the DialogTemplate*),
// PSCB_INITIALIZED once the window exists and before any page is made, and
// PSCB_GETTITLE with lParam a zeroed buffer of kSheetTitleCapacity units
// for the title line's text.
using PFNPROPSHEETCALLBACK = int (*)(HWND, UINT, LPARAM);
inline constexpr UINT PSCB_INITIALIZED = 1;
inline constexpr UINT PSCB_PRECREATE = 2;
inline constexpr UINT PSCB_GETTITLE = 4;
inline constexpr int kSheetTitleCapacity = 1024;

inline constexpr DWORD PSH_DEFAULT = 0x0000;
inline constexpr DWORD PSH_PROPTITLE = 0x0001;
inline constexpr DWORD PSH_PROPSHEETPAGE = 0x0008;
inline constexpr DWORD PSH_NOAPPLYNOW = 0x0080;
inline constexpr DWORD PSH_USECALLBACK = 0x0100;
inline constexpr DWORD PSH_MODELESS = 0x0400;

struct PROPSHEETHEADERW {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  HICON hIcon;
  const char16_t* pszCaption;
  UINT nPages;
  UINT nStartPage;
  const PROPSHEETPAGEW* ppsp;  // with PSH_PROPSHEETPAGE: descriptions copied
  HPROPSHEETPAGE* phpage;      // otherwise: pages handed over
  PFNPROPSHEETCALLBACK pfnCallback;  // with PSH_USECALLBACK
};

// Modal: IDOK or IDCANCEL, -1 when the sheet could not be made. With
// PSH_MODELESS: the sheet's window (as an INT_PTR), shown; the caller runs it.
INT_PTR PropertySheetW(const PROPSHEETHEADERW* header);

// For a caller that runs a modeless sheet itself: the sheet's keyboard
// handling of a message (the shown page's dialog navigation); TRUE when it
// took the message.
BOOL PropSheetIsDialogMessage(HWND sheet, MSG* msg);

struct PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;
};
inline constexpr UINT PSN_FIRST = 0u - 200u;
inline constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0;
inline constexpr UINT PSN_KILLACTIVE = PSN_FIRST - 1;
inline constexpr UINT PSN_APPLY = PSN_FIRST - 2;
inline constexpr UINT PSN_RESET = PSN_FIRST - 3;
inline constexpr UINT PSN_HELP = PSN_FIRST - 5;
inline constexpr UINT PSN_QUERYCANCEL = PSN_FIRST - 9;
inline constexpr LRESULT PSNRET_NOERROR = 0;
inline constexpr LRESULT PSNRET_INVALID = 1;
inline constexpr LRESULT PSNRET_INVALID_NOCHANGEPAGE = 2;

inline constexpr UINT PSM_SETCURSEL = WM_USER + 101;   // wParam index, lParam page (or null)
inline constexpr UINT PSM_REMOVEPAGE = WM_USER + 102;  // wParam index, lParam page (or null)
inline constexpr UINT PSM_ADDPAGE = WM_USER + 103;     // lParam page
inline constexpr UINT PSM_CHANGED = WM_USER + 104;
inline constexpr UINT PSM_CANCELTOCLOSE = WM_USER + 107;
inline constexpr UINT PSM_UNCHANGED = WM_USER + 109;
inline constexpr UINT PSM_APPLY = WM_USER + 110;
inline constexpr UINT PSM_PRESSBUTTON = WM_USER + 113;  // wParam PSBTN_*
inline constexpr UINT PSM_GETTABCONTROL = WM_USER + 116;
inline constexpr UINT PSM_ISDIALOGMESSAGE = WM_USER + 117;
inline constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;
inline constexpr UINT PSM_HWNDTOINDEX = WM_USER + 129;
inline constexpr UINT PSM_INDEXTOHWND = WM_USER + 130;
inline constexpr UINT PSM_PAGETOINDEX = WM_USER + 131;
inline constexpr UINT PSM_INDEXTOPAGE = WM_USER + 132;
inline constexpr WPARAM PSBTN_OK = 3;
inline constexpr WPARAM PSBTN_APPLYNOW = 4;
inline constexpr WPARAM PSBTN_CANCEL = 5;

// The tab control's id among the sheet's children.
inline constexpr int kSheetTabControlId = 0x3020;

}  // namespace plat
