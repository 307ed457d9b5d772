// Dialogs made from templates (DialogTemplate.h): windows of the built-in
// class "Dialog" with their controls, modeless or run modally on the general
// modal loop (Modal.h, which holds EndDialog).
//
// Creation: the dialog window (hidden), its controls in template order (z
// order = tab order), WM_SETFONT to each control when the template sets a
// font, then WM_INITDIALOG with wParam the first WS_TABSTOP control; when the
// dialog procedure answers TRUE that control takes the focus (a control with
// DLGC_HASSETSEL gets all its text selected). With WS_VISIBLE the dialog is
// shown last. A control that cannot be made fails the whole dialog unless the
// template has DS_NOFAILCREATE. Positions: a child dialog (WS_CHILD) relative
// to its parent's client area, others to their owner's client area, or
// centred on the screen with DS_CENTER; the template size is the client size.
//
// The default dialog handling (the procedure answers FALSE): WM_CLOSE posts
// WM_COMMAND IDCANCEL; DM_GETDEFID / DM_SETDEFID; WM_NEXTDLGCTL; activation
// gives the focus back to the control that had it; WM_CTLCOLORDLG paints the
// background. UI thread only, as windows are.
#pragma once
#include "platform/windows/DialogTemplate.h"
#include "platform/windows/WinTypes.h"

namespace plat {

HWND CreateDialogIndirectParamW(HINSTANCE instance, const DialogTemplate* tmpl, HWND owner, DLGPROC proc,
                                LPARAM initParam);
// Runs the dialog modally; the EndDialog result, -1 when it could not be made.
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const DialogTemplate* tmpl, HWND owner, DLGPROC proc,
                                LPARAM initParam);
// The same with a template found by name (FindDialogTemplate); null / -1 with
// ERROR_RESOURCE_NAME_NOT_FOUND when there is none.
HWND CreateDialogParamW(HINSTANCE instance, const char16_t* name, HWND owner, DLGPROC proc, LPARAM initParam);
INT_PTR DialogBoxParamW(HINSTANCE instance, const char16_t* name, HWND owner, DLGPROC proc, LPARAM initParam);

// Dialog units to pixels with the dialog's font: x * baseX / 4, y * baseY / 8.
BOOL MapDialogRect(HWND dialog, RECT* rect);
// The system font's base units: MAKELONG(baseX, baseY).
LONG GetDialogBaseUnits();

// Sent by a dialog to each visible child before it fills its background
// (wParam the DC being erased): TRUE when the child's paint fills its whole
// client area with an opaque brush, so that the dialog leaves that area to
// it. Procedures that do not know the message answer 0 (DefWindowProcW);
// the framework answers 0 for a window class that paints or erases itself.
inline constexpr UINT WM_PAINTFILLSCLIENT = 0x03E0;

}  // namespace plat
