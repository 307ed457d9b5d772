// The list box (class "ListBox"): one selected item, texts with item data,
// sorted or in insertion order, painted by the control or by its owner
// (LBS_OWNERDRAWFIXED: WM_MEASUREITEM once at creation, WM_DRAWITEM per
// visible item with ODT_LISTBOX, the item's data and ODS_SELECTED /
// ODS_FOCUS). Styles and messages: platform/windows/Controls.h.
//
// The arrow keys, Home, End, Page Up and Down move the selection; a tap
// selects the item under the stylus (dragging follows it). With LBS_NOTIFY
// the parent gets LBN_SELCHANGE when a key changed the selection and after
// every tap on an item, even the selected one, LBN_DBLCLK for a double tap,
// LBN_SETFOCUS and LBN_KILLFOCUS. Selections made with LB_ messages send
// nothing. WS_VSCROLL shows a bar over the items; WS_HSCROLL one over the
// width set with LB_SETHORIZONTALEXTENT.
//
// LB_GETTEXT copies the whole item text and its terminator, as its callers
// size the buffer with LB_GETTEXTLEN; GetListBoxText takes a capacity.
#pragma once
#include "platform/windows/Controls.h"

namespace plat {

inline constexpr char16_t kListBoxClass[] = u"ListBox";
// The drop-down list of a combo box (ComboBox.h).
inline constexpr char16_t kComboLBoxClass[] = u"ComboLBox";

LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// An item's text cut at capacity - 1 and terminated; the units copied, or
// LB_ERR for a bad index or a window that is no list box.
int GetListBoxText(HWND listBox, int index, char16_t* buffer, int capacity);

}  // namespace plat
