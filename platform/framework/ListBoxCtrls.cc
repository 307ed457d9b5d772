// Framework wrappers of list and combo boxes; see ListBoxCtrls.h.
#include "platform/framework/ListBoxCtrls.h"

#include <vector>

#include "platform/controls/ComboBox.h"
#include "platform/controls/ListBox.h"

namespace plat {

// Turns calls on a list box or combo box into LB_ and CB_ window messages and casts each result
// back to the caller's type. The classes keep no copy of the items: the window holds them, so the
// object needs a window before these calls mean anything. Failures come back as the control's own
// negative codes. Owner drawing runs the other way: a message reflected from the parent enters the
// message map, which calls DrawItem or MeasureItem and reads m_declined to decide whether the
// message counts as handled.
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)

namespace {
// Only the pointer travels in the LPARAM, so the text must stay valid until SendMessage returns.
LPARAM Text(const char16_t* s) { return reinterpret_cast<LPARAM>(s); }
}  // namespace

// ---- CListBox ----

BEGIN_MESSAGE_MAP(CListBox, CWnd)
// Drawn and measured here when the class overrides it; else by the parent.
{::plat::WM_REFLECT_BASE + ::plat::WM_DRAWITEM, 0, 0, 0, AFX_THUNK_(
    self->m_declined = false;
    self->DrawItem(reinterpret_cast<::plat::DRAWITEMSTRUCT*>(c.lParam));
    c.result = TRUE;
    return !self->m_declined;)},
{::plat::WM_REFLECT_BASE + ::plat::WM_MEASUREITEM, 0, 0, 0, AFX_THUNK_(
    self->m_declined = false;
    self->MeasureItem(reinterpret_cast<::plat::MEASUREITEMSTRUCT*>(c.lParam));
    c.result = TRUE;
    return !self->m_declined;)},
END_MESSAGE_MAP()

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(kListBoxClass, nullptr, style, rect, parent, id);
}
int CListBox::GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
// LB_ERR (-1) means no selection in a single-selection list. In a multiple-selection list the
// message reports the focused item, so use GetSel there.
int CListBox::GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
// An index of -1 clears the selection, and the control then returns LB_ERR although nothing
// failed.
int CListBox::SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index))); }
// Gives a positive value if selected, 0 if not and -1 for a bad index, so a plain non-zero test
// would take an error for a selection.
int CListBox::GetSel(int index) const { return static_cast<int>(SendMessage(LB_GETSEL, static_cast<WPARAM>(index))); }
int CListBox::GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX)); }
int CListBox::SetTopIndex(int index) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(index))); }
int CListBox::GetCaretIndex() const { return static_cast<int>(SendMessage(LB_GETCARETINDEX)); }
int CListBox::SetCaretIndex(int index, BOOL scroll) {
  // The flag picks how far the list scrolls, not whether it does: TRUE stops once the item is
  // partly visible, FALSE goes on until it is fully visible.
  return static_cast<int>(SendMessage(LB_SETCARETINDEX, static_cast<WPARAM>(index), scroll));
}
int CListBox::GetHorizontalExtent() const { return static_cast<int>(SendMessage(LB_GETHORIZONTALEXTENT)); }
void CListBox::SetHorizontalExtent(int extent) { SendMessage(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(extent)); }
uintptr_t CListBox::GetItemData(int index) const {
  // LB_ERR turns into a value with all bits set, so an item whose stored data is -1 looks the same
  // as a failed call.
  return static_cast<uintptr_t>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index)));
}
int CListBox::SetItemData(int index, uintptr_t data) {
  return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}
// A failed read yields a pointer with all bits set, not null, so a null test does not catch a bad
// index.
void* CListBox::GetItemDataPtr(int index) const { return reinterpret_cast<void*>(GetItemData(index)); }
int CListBox::SetItemDataPtr(int index, void* data) { return SetItemData(index, reinterpret_cast<uintptr_t>(data)); }
int CListBox::GetItemRect(int index, RECT* rect) const {
  return static_cast<int>(SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
}
UINT CListBox::ItemFromPoint(POINT pt, BOOL& outside) const {
  // The point goes out as two 16-bit halves, and the answer is packed too: 0x00010003 means item 3
  // is nearest but the point lies outside the client area.
  LRESULT r = SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
  outside = HIWORD(static_cast<uintptr_t>(r)) != 0;
  return LOWORD(static_cast<uintptr_t>(r));
}
int CListBox::GetItemHeight(int index) const { return static_cast<int>(SendMessage(LB_GETITEMHEIGHT, static_cast<WPARAM>(index))); }
int CListBox::SetItemHeight(int index, UINT height) {
  return static_cast<int>(SendMessage(LB_SETITEMHEIGHT, static_cast<WPARAM>(index), static_cast<LPARAM>(height)));
}
int CListBox::GetText(int index, char16_t* buffer) const {
  // The message carries no capacity. The buffer needs GetTextLen(index) + 1 characters, the extra
  // one for the terminator.
  return static_cast<int>(SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
}
int CListBox::GetText(int index, char16_t* buffer, int capacity) const {
  return GetListBoxText(m_hWnd, index, buffer, capacity);
}
void CListBox::GetText(int index, CString& text) const {
  int n = GetTextLen(index);
  if (n < 0) {
    // Clears the caller's string so that a bad index does not leave earlier text in it.
    text.Empty();
    return;
  }
  // The length excludes the terminator: 5 characters need 6 slots, and an empty item still gets a
  // buffer of one.
  std::vector<char16_t> buf(static_cast<size_t>(n) + 1);
  int got = GetListBoxText(m_hWnd, index, buf.data(), n + 1);
  // A failed read gives a negative count, which must not reach the CString constructor as a
  // length.
  text = CString(buf.data(), got < 0 ? 0 : got);
}
int CListBox::GetTextLen(int index) const { return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index))); }
// Use the returned index: with LBS_SORT the item lands at its sorted place, not at the end.
int CListBox::AddString(const char16_t* text) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, Text(text))); }
int CListBox::InsertString(int index, const char16_t* text) {
  // An index of -1 appends. The position is taken as given, even in a sorted list.
  return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), Text(text)));
}
// Later items move down by one, so a loop that deletes several should run from the highest index
// to the lowest.
int CListBox::DeleteString(UINT index) { return static_cast<int>(SendMessage(LB_DELETESTRING, index)); }
void CListBox::ResetContent() { SendMessage(LB_RESETCONTENT); }
int CListBox::FindString(int startAfter, const char16_t* text) const {
  // Matches a prefix, starts after the given index and wraps round; -1 searches from the top.
  return static_cast<int>(SendMessage(LB_FINDSTRING, static_cast<WPARAM>(startAfter), Text(text)));
}
int CListBox::FindStringExact(int startAfter, const char16_t* text) const {
  return static_cast<int>(SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(startAfter), Text(text)));
}
int CListBox::SelectString(int startAfter, const char16_t* text) {
  return static_cast<int>(SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(startAfter), Text(text)));
}
// Sets the flag that makes the map entry return false, which passes the message on to the parent's
// handling. An override that calls this base version declines as well.
void CListBox::DrawItem(DRAWITEMSTRUCT*) { m_declined = true; }
void CListBox::MeasureItem(MEASUREITEMSTRUCT*) { m_declined = true; }

// ---- CComboBox ----

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  // For drop-down styles the height of rect includes the opened list, so a rect as tall as the
  // edit field leaves the list no room.
  return CWnd::Create(kComboBoxClass, nullptr, style, rect, parent, id);
}
int CComboBox::GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
int CComboBox::GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
// As in the list box, -1 clears the selection and returns CB_ERR. No CBN_SELCHANGE follows, so the
// caller must do its own updates.
int CComboBox::SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
uintptr_t CComboBox::GetItemData(int index) const {
  return static_cast<uintptr_t>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
}
int CComboBox::SetItemData(int index, uintptr_t data) {
  return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}
void* CComboBox::GetItemDataPtr(int index) const { return reinterpret_cast<void*>(GetItemData(index)); }
int CComboBox::SetItemDataPtr(int index, void* data) { return SetItemData(index, reinterpret_cast<uintptr_t>(data)); }
int CComboBox::GetLBText(int index, char16_t* buffer) const {
  return static_cast<int>(SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
}
int CComboBox::GetLBText(int index, char16_t* buffer, int capacity) const {
  return GetComboBoxText(m_hWnd, index, buffer, capacity);
}
void CComboBox::GetLBText(int index, CString& text) const {
  int n = GetLBTextLen(index);
  if (n < 0) {
    text.Empty();
    return;
  }
  // Same sizing as CListBox::GetText: one slot more than the reported length.
  std::vector<char16_t> buf(static_cast<size_t>(n) + 1);
  int got = GetComboBoxText(m_hWnd, index, buf.data(), n + 1);
  text = CString(buf.data(), got < 0 ? 0 : got);
}
int CComboBox::GetLBTextLen(int index) const { return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index))); }
int CComboBox::AddString(const char16_t* text) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, Text(text))); }
int CComboBox::InsertString(int index, const char16_t* text) {
  return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), Text(text)));
}
int CComboBox::DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT); }
int CComboBox::FindString(int startAfter, const char16_t* text) const {
  return static_cast<int>(SendMessage(CB_FINDSTRING, static_cast<WPARAM>(startAfter), Text(text)));
}
int CComboBox::FindStringExact(int startAfter, const char16_t* text) const {
  return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(startAfter), Text(text)));
}
int CComboBox::SelectString(int startAfter, const char16_t* text) {
  return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(startAfter), Text(text)));
}
void CComboBox::ShowDropDown(BOOL show) { SendMessage(CB_SHOWDROPDOWN, static_cast<WPARAM>(show)); }
BOOL CComboBox::GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }
void CComboBox::GetDroppedControlRect(RECT* rect) const {
  // The rectangle is in screen coordinates, so convert it before using it with client positions.
  SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(rect));
}
// An index of -1 asks for the height of the selection field; 0 or more asks for the list items.
int CComboBox::GetItemHeight(int index) const { return static_cast<int>(SendMessage(CB_GETITEMHEIGHT, static_cast<WPARAM>(index))); }
int CComboBox::SetItemHeight(int index, UINT height) {
  return static_cast<int>(SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(index), static_cast<LPARAM>(height)));
}
// Success is CB_OKAY, which is 0, so the result must not be tested as a BOOL.
int CComboBox::SetExtendedUI(BOOL extended) { return static_cast<int>(SendMessage(CB_SETEXTENDEDUI, static_cast<WPARAM>(extended))); }
BOOL CComboBox::GetExtendedUI() const { return static_cast<BOOL>(SendMessage(CB_GETEXTENDEDUI)); }
int CComboBox::GetTopIndex() const { return static_cast<int>(SendMessage(CB_GETTOPINDEX)); }
int CComboBox::SetTopIndex(int index) { return static_cast<int>(SendMessage(CB_SETTOPINDEX, static_cast<WPARAM>(index))); }

}  // namespace plat
