// The combo box (class "ComboBox") in its drop-down forms: CBS_DROPDOWNLIST
// shows the selected item's text with an arrow; CBS_DROPDOWN has an edit
// field there instead (the focus goes into it; the window text, WM_CLEAR and
// the CB_ edit messages are the field's; typing sends CBN_EDITUPDATE and
// CBN_EDITCHANGE; a chosen item's text replaces what was typed). CBS_SIMPLE
// behaves as CBS_DROPDOWNLIST. The list drops below the box (above when the
// screen ends). Styles and messages: platform/windows/Controls.h.
//
// The height a combo box is made or moved with is the dropped height; the
// window itself keeps the height of one line. A tap or F4 (or Alt+Down)
// drops the list: CBN_DROPDOWN first, then the list shows. While it is
// down the arrow keys move the selection (CBN_SELCHANGE each), Enter or a
// tap on an item takes it (CBN_SELCHANGE when it changed, CBN_SELENDOK,
// then CBN_CLOSEUP after the list has gone), and Escape, a tap outside or
// the focus leaving closes it without a choice (CBN_SELENDCANCEL, the
// selection of before the drop back with CBN_SELCHANGE when keys moved it,
// CBN_CLOSEUP). With the list closed the arrow keys move the selection and
// send CBN_SELCHANGE and CBN_SELENDOK. CB_SHOWDROPDOWN TRUE drops it as a
// tap does; FALSE closes it without a choice. Messages that select (CB_SETCURSEL,
// CB_SELECTSTRING) send nothing. The focus stays on the combo box
// throughout; CBN_SETFOCUS and CBN_KILLFOCUS tell the parent.
//
// CB_GETLBTEXT copies the whole item text and its terminator, as its
// callers size the buffer with CB_GETLBTEXTLEN; GetComboBoxText takes a
// capacity. Without an edit field WM_GETTEXT answers the selected item's text.
#pragma once
#include "platform/windows/Controls.h"

namespace plat {

inline constexpr char16_t kComboBoxClass[] = u"ComboBox";

LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// An item's text cut at capacity - 1 and terminated; the units copied, or
// CB_ERR for a bad index or a window that is no combo box.
int GetComboBoxText(HWND comboBox, int index, char16_t* buffer, int capacity);

}  // namespace plat
