// Shared by the dialog class (Dialog.cc) and the dialog manager
// (DialogManager.cc).
#pragma once
#include "platform/windows/WinTypes.h"

namespace plat::dlg {

// The control's WM_GETDLGCODE answer (0 for null).
LRESULT DlgCode(HWND control, WPARAM key, MSG* msg);
bool IsPushButton(LRESULT code);
// Gives the control the focus as the dialog manager does: all text selected
// for DLGC_HASSETSEL (unless only restored on activation), the default-button
// look renewed; a hidden dialog keeps it for its activation.
void SetDialogFocus(HWND dialog, HWND control, bool selectAll = true);
// The focused push button looks default; without one, the dialog's default
// button does.
void UpdateDefaultLook(HWND dialog, HWND focus);

}  // namespace plat::dlg
