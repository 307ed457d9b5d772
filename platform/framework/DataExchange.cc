// Data exchange between a dialog's controls and its members, with the
// validations that stop it.
#include "platform/framework/Dialog.h"

#include <algorithm>
#include <limits>

#include "platform/framework/WinApp.h"
#include "platform/windows/Controls.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"

namespace plat {

namespace {

// The framework's own validation texts.
constexpr char16_t kEnterInteger[] = u"整数を入力してください。";
// The bounds go in as lower, then upper, the order in which DDV_MinMaxInt passes them.
constexpr char16_t kEnterRange[] = u"%d から %d までの整数を入力してください。";
constexpr char16_t kTooLong[] = u"%d 文字以内で入力してください。";

// Reads blanks, an optional sign, digits and blanks up to the end of the text. On false *out is
// left untouched, so the caller's starting value stays. " -12 " gives -12; "1 2" fails at the
// second number.
bool ParseInteger(const std::u16string& text, bool isSigned, int64_t* out) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
    negative = text[i] == u'-';
    // An unsigned field refuses any minus, even "-0"; a plus is accepted for both kinds.
    if (negative && !isSigned) return false;
    ++i;
  }
  // Catches a text that is empty, holds only blanks or ends right after its sign.
  if (i >= text.size()) return false;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    // Tested after each digit, so the next multiplication starts from at most 4294967295 and
    // cannot overflow int64_t. "4294967296" fails here; the narrower range of the member's type is
    // left to ExchangeNumber.
    if (value > 0xFFFFFFFFll) return false;
  }
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  // Something other than a trailing blank stopped the scan: "12a" is refused instead of being read
  // as 12.
  if (i != text.size()) return false;
  *out = negative ? -value : value;
  return true;
}

// The box comes first because Fail does not return: it sets the focus for correcting the entry and
// throws.
void FailWith(CDataExchange* pDX, const CString& text) {
  AfxMessageBox(text.GetString(), MB_OK | MB_ICONEXCLAMATION);
  pDX->Fail();
}

// Shared body of the numeric DDX_Text overloads. When saving, the member changes only after the
// text has passed; a refused text leaves it with its old value.
template <typename T>
void ExchangeNumber(CDataExchange* pDX, int id, T& value, bool isSigned) {
  HWND control = pDX->PrepareEditCtrl(id);
  if (!pDX->m_bSaveAndValidate) {
    CString text;
    text.Format(isSigned ? u"%d" : u"%u", value);
    SetWindowTextW(control, text.GetString());
    return;
  }
  int64_t parsed = 0;
  // The parse must succeed before the limits are looked at. Both limits are compared as int64_t,
  // so signed and unsigned members use the same test: "3000000000" parses, but is above 2147483647
  // and so fails for an int.
  const bool fits = ParseInteger(GetWindowTextString(control), isSigned, &parsed) &&
                    parsed >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
                    parsed <= static_cast<int64_t>(std::numeric_limits<T>::max());
  // FailWith leaves by exception, so the narrowing cast below only sees a number that fits.
  if (!fits) FailWith(pDX, kEnterInteger);
  value = static_cast<T>(parsed);
}

// Reads one item of a combo box or list box; the caller supplies the matching pair of length and
// text messages.
std::u16string ItemText(HWND control, UINT lenMsg, UINT textMsg, int index) {
  LRESULT length = SendMessageW(control, lenMsg, static_cast<WPARAM>(index), 0);
  // Both controls answer -1 for an index without an item, which must not become a buffer size.
  if (length < 0) return {};
  // One element more than the length, for the terminator the control writes.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  LRESULT got = SendMessageW(control, textMsg, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  // Drops the terminator and stays within the announced length: for a length of 3 the buffer has 4
  // elements and the result at most 3.
  text.resize(got > 0 ? std::min(static_cast<size_t>(got), static_cast<size_t>(length)) : 0);
  return text;
}

}  // namespace

// Each call replaces the remembered control, so a DDV_ check has to follow the DDX_ of its own
// field directly.
HWND CDataExchange::PrepareCtrl(int id) {
  m_hWndLastControl = m_pDlgWnd ? ::plat::GetDlgItem(m_pDlgWnd->m_hWnd, id) : nullptr;
  m_bEditLastControl = false;
  return m_hWndLastControl;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
  HWND control = PrepareCtrl(id);
  // Set after PrepareCtrl, which clears the flag.
  m_bEditLastControl = true;
  return control;
}

void CDataExchange::Fail() {
  // The focus moves only when saving and while the control still exists; the exception below is
  // thrown in either case.
  if (m_bSaveAndValidate && m_hWndLastControl && IsWindow(m_hWndLastControl)) {
    SetFocus(m_hWndLastControl);
    // The range 0 to -1 selects the whole text, so typing replaces the refused entry.
    if (m_bEditLastControl) SendMessageW(m_hWndLastControl, EM_SETSEL, 0, -1);
  }
  AfxThrowUserException();
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
  // On later exchanges this returns before PrepareCtrl, so the remembered control is still that of
  // the preceding field.
  if (control.m_hWnd) return;
  // A control that is missing or that refuses the object stays as it is;
  // the rest of the exchange goes on.
  if (HWND hwnd = pDX->PrepareCtrl(id)) control.SubclassWindow(hwnd);
}

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
  HWND control = pDX->PrepareEditCtrl(id);
  if (pDX->m_bSaveAndValidate)
    value = CString(GetWindowTextString(control));
  else
    SetWindowTextW(control, value.GetString());
}

// The flag follows the member's signedness: it picks %d or %u when filling and decides whether a
// minus is accepted when saving.
void DDX_Text(CDataExchange* pDX, int id, int& value) { ExchangeNumber(pDX, id, value, true); }
void DDX_Text(CDataExchange* pDX, int id, UINT& value) { ExchangeNumber(pDX, id, value, false); }
void DDX_Text(CDataExchange* pDX, int id, long& value) { ExchangeNumber(pDX, id, value, true); }
void DDX_Text(CDataExchange* pDX, int id, unsigned long& value) { ExchangeNumber(pDX, id, value, false); }

// The member holds the button's check state, not a plain yes or no: a three-state box can also
// give 2.
void DDX_Check(CDataExchange* pDX, int id, int& value) {
  HWND control = pDX->PrepareCtrl(id);
  if (pDX->m_bSaveAndValidate)
    value = static_cast<int>(SendMessageW(control, BM_GETCHECK, 0, 0));
  else
    SendMessageW(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void DDX_Radio(CDataExchange* pDX, int id, int& value) {
  HWND first = pDX->PrepareCtrl(id);
  if (!first) return;
  // Reset only once the group is found, so a missing first button leaves the member alone.
  if (pDX->m_bSaveAndValidate) value = -1;
  int index = 0;
  for (HWND c = first; c; c = GetWindow(c, GW_HWNDNEXT), ++index) {
    // The first button normally carries WS_GROUP itself and is exempt; the next window with that
    // style begins another group and ends the walk.
    if (c != first && (GetWindowLongW(c, GWL_STYLE) & WS_GROUP)) break;
    if (pDX->m_bSaveAndValidate) {
      if (SendMessageW(c, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
    } else {
      // Each button is set explicitly, since BM_SETCHECK does not clear its neighbours. A value of
      // -1 matches no index and unchecks the whole group.
      SendMessageW(c, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
}

// -1 stands for no selection in both directions.
void DDX_CBIndex(CDataExchange* pDX, int id, int& index) {
  HWND control = pDX->PrepareCtrl(id);
  if (pDX->m_bSaveAndValidate)
    index = static_cast<int>(SendMessageW(control, CB_GETCURSEL, 0, 0));
  else
    SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_CBString(CDataExchange* pDX, int id, CString& value) {
  HWND control = pDX->PrepareCtrl(id);
  if (pDX->m_bSaveAndValidate) {
    int sel = static_cast<int>(SendMessageW(control, CB_GETCURSEL, 0, 0));
    // With no list item selected, the text typed into the combo's edit is taken.
    value = sel >= 0 ? CString(ItemText(control, CB_GETLBTEXTLEN, CB_GETLBTEXT, sel))
                     : CString(GetWindowTextString(control));
  } else if (SendMessageW(control, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                          reinterpret_cast<LPARAM>(value.GetString())) < 0) {
    // CB_SELECTSTRING matches by prefix from the top of the list; when nothing matches, the value
    // is shown as plain text.
    SetWindowTextW(control, value.GetString());
  }
}

void DDX_LBIndex(CDataExchange* pDX, int id, int& index) {
  HWND control = pDX->PrepareCtrl(id);
  if (pDX->m_bSaveAndValidate)
    index = static_cast<int>(SendMessageW(control, LB_GETCURSEL, 0, 0));
  else
    SendMessageW(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_LBString(CDataExchange* pDX, int id, CString& value) {
  HWND control = pDX->PrepareCtrl(id);
  if (pDX->m_bSaveAndValidate) {
    int sel = static_cast<int>(SendMessageW(control, LB_GETCURSEL, 0, 0));
    // A list box has no typed text to fall back on, so no selection gives an empty string.
    value = sel >= 0 ? CString(ItemText(control, LB_GETTEXTLEN, LB_GETTEXT, sel)) : CString();
  } else {
    SendMessageW(control, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString()));
  }
}

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int count) {
  if (!pDX->m_bSaveAndValidate) {
    // Filling: the edit itself refuses more.
    if (pDX->m_hWndLastControl && pDX->m_bEditLastControl)
      SendMessageW(pDX->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(count), 0);
    return;
  }
  // Exactly `count` characters still pass: with 10, a length of 11 is the first to fail.
  if (value.GetLength() > count) {
    CString text;
    text.Format(kTooLong, count);
    FailWith(pDX, text);
  }
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
  // Both bounds are allowed values. Filling is not checked, so a member outside the range is still
  // shown.
  if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
  CString text;
  text.Format(kEnterRange, minVal, maxVal);
  FailWith(pDX, text);
}

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal) {
  if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
  CString text;
  // Uses %u because %d would print bounds above 2147483647 as negative numbers.
  text.Format(u"%u から %u までの整数を入力してください。", minVal, maxVal);
  FailWith(pDX, text);
}

}  // namespace plat
