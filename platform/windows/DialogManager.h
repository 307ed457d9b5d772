// The dialog manager: keyboard navigation among a dialog's controls, the
// default push button, and the GetDlgItem family.
//
// IsDialogMessageW takes a message meant for the dialog or one of its
// controls and handles it: it asks the control with the focus what it wants
// (WM_GETDLGCODE, wParam the key, lParam the MSG) and, unless the control
// wants the key, Tab / Shift+Tab move the focus over WS_TABSTOP controls,
// the arrow keys move within the WS_GROUP group (a radio button that takes
// the focus this way is clicked), Enter clicks the default button (DM_GETDEFID,
// a focused push button, else IDOK) and Escape sends IDCANCEL. Everything
// else is translated and dispatched. A push button that takes the focus gets
// the default look (BM_SETSTYLE BS_DEFPUSHBUTTON) and gives it back to the
// dialog's default button when the focus leaves the push buttons.
#pragma once
#include "platform/windows/WinTypes.h"

namespace plat {

// A child whose controls take part in its parent dialog's navigation (a
// page inside a sheet); dialogs with DS_CONTROL get it.
inline constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;

// WM_GETDLGCODE answers.
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
inline constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
inline constexpr LRESULT DLGC_HASSETSEL = 0x0008;
inline constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
inline constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
inline constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;
inline constexpr LRESULT DLGC_STATIC = 0x0100;
inline constexpr LRESULT DLGC_BUTTON = 0x2000;

// Dialog messages.
inline constexpr UINT DM_GETDEFID = WM_USER + 0;
inline constexpr UINT DM_SETDEFID = WM_USER + 1;
inline constexpr WORD DC_HASDEFID = 0x534B;  // DM_GETDEFID's high word when there is one

BOOL IsDialogMessageW(HWND dialog, MSG* msg);

// The next (or previous) enabled, visible WS_TABSTOP control after `control`
// (null: from the start), wrapping round; `control` itself when it is the
// only one. Controls of WS_EX_CONTROLPARENT children count in their place.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
// The next (or previous) enabled, visible control of `control`'s group (from
// its WS_GROUP control up to the next), wrapping within the group.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

// Texts are cut at capacity - 1 and terminated; the answer is the length copied.
UINT GetDlgItemTextW(HWND dialog, int id, char16_t* buffer, int capacity);
BOOL SetDlgItemTextW(HWND dialog, int id, const char16_t* text);
// A decimal number, with a leading minus when `isSigned`; *translated FALSE
// (and 0) when the text is none or out of range.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks `check` and unchecks the other buttons with ids first..last.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

}  // namespace plat
