// The button control (class "Button"): push and default push buttons, check
// boxes and radio buttons (plain, automatic, three-state), group boxes and
// owner-drawn buttons. Styles, messages and notifications:
// platform/windows/Controls.h.
//
// A tap (down and up inside) or Space (down and up) clicks: an automatic
// check box toggles, an automatic radio button checks itself and unchecks
// the automatic radio buttons of its group, then the parent gets
// WM_COMMAND BN_CLICKED. BM_CLICK does the same as a tap. With BS_NOTIFY
// the parent also gets BN_SETFOCUS and BN_KILLFOCUS, and BN_DOUBLECLICKED
// for a double tap (radio and owner-drawn buttons always send it).
// BM_SETSTYLE changes the button type (the BS_TYPEMASK bits), so a button
// made in a template can become owner-drawn. An owner-drawn button asks its
// parent to draw it with WM_DRAWITEM (ODT_BUTTON): ODA_DRAWENTIRE to paint,
// ODA_FOCUS when the focus comes or goes, ODA_SELECT when it is pressed or
// released; the state has ODS_SELECTED, ODS_FOCUS and ODS_DISABLED.
// Checking a radio button gives it WS_TABSTOP (and unchecking takes it), so
// Tab enters a radio group at its checked button.
#pragma once
#include "platform/windows/Controls.h"

namespace plat {

inline constexpr char16_t kButtonClass[] = u"Button";

// BM_SETIMAGE: wParam IMAGE_BITMAP (0) or IMAGE_ICON (1), lParam the handle
// (kept, not copied); drawn instead of the text with BS_BITMAP or BS_ICON.
LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace plat
