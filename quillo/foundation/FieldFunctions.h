// What the program's fields and flat buttons share: leaving a field by an
// arrow key, asking the page for a context menu, and the check of text that
// must stay plain ASCII. UI thread only.
#pragma once
#include <string_view>

#include "platform/windows/WinTypes.h"

namespace plat {
class CWnd;
}

// The framework's edit commands, as the edit context menu sends them.
inline constexpr plat::UINT ID_EDIT_COPY = 57634;
inline constexpr plat::UINT ID_EDIT_CUT = 57635;
inline constexpr plat::UINT ID_EDIT_PASTE = 57637;
// The edit context menu of the resource library.
inline constexpr plat::UINT kEditMenuId = 162;

// Directions of MoveFocusToNeighbour.
inline constexpr int kFocusUp = 1;
inline constexpr int kFocusDown = 2;

// Asks the field's parent first (WM_NX_FOCUSNEIGHBOUR while the field selects
// an area, else WM_NX_FIELDEDGE; wParam the direction, lParam the target);
// moves the focus to the target itself only when the parent answers 0.
// Nothing without a parent.
void MoveFocusToNeighbour(plat::CWnd* field, plat::HWND target, int direction);

// Posts WM_CONTEXTMENU to the control's parent at a point of the control's
// client area, in screen coordinates. wParam is the parent's window for a
// tap-and-hold (useParent) and the control's own for a click or key, so the
// page can tell them apart.
void PostContextMenuToParent(plat::CWnd* control, int x, int y, bool useParent);

// Fills `rect` of a read-only field's paint with the background its parent
// gives static text (WM_CTLCOLORSTATIC, else the default), as the edit's
// own paint would.
void FillWithStaticBackground(plat::HWND field, plat::HDC dc, const plat::RECT& rect);

// True when every character is between 32 and 126 (an empty text is).
bool IsPrintableAscii(std::u16string_view text);

// Masks a password field's characters with a round mark as wide and as
// centred in the line as the field's other text (the default "*" sits
// small at the top of the line).
void SetPasswordMask(plat::HWND field);

// Centres a one-line field's text vertically in a field taller than its
// line, where the edit would draw it at the top. Run again after every
// size change of the field.
void CentreFieldText(plat::HWND field);
