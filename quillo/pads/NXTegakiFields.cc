/*
 * Sizes a canvas page's address and subject fields from the start of their text. Each field's
 * CalcWindowRect hands a border adjustment to one shared measurement and passes other kinds on to
 * its base class. The address field also turns the position of the selected address into a
 * sideways scroll.
 */
#include "quillo/pads/NXTegakiFields.h"

#include "platform/drawing/GdiText.h"
#include "platform/windows/Controls.h"

using namespace plat;

// The bases keep no runtime class of their own.
IMPLEMENT_DYNAMIC(NXTegakiAddressView, CEdit)
IMPLEMENT_DYNAMIC(NXTegakiSubjectEdit, CEdit)

namespace {

constexpr int kMeasuredCharacters = 10;

}  // namespace

void CalcTegakiFieldRect(CWnd* field, RECT* rect) {
  CString text;
  field->GetWindowText(text);
  // An empty last line is measured too.
  if (text.IsEmpty() || text[text.GetLength() - 1] == u'\n') text += u"l";
  RECT client;
  field->GetClientRect(&client);
  RECT measured{client.left, client.top, client.right, client.top};
  {
    CClientDC dc(field);
    CFont* old = dc.SelectObject(field->GetFont());
    // The limit counts UTF-16 units, the added "l" among them: in a 12-unit text ending in a line
    // feed the "l" is the 13th and is not measured.
    const int count = text.GetLength() < kMeasuredCharacters ? text.GetLength() : kMeasuredCharacters;
    dc.DrawText(text.GetString(), count, &measured,
                DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
    // The font belongs to the field, so it must leave the DC before the DC is released.
    if (old) dc.SelectObject(old);
  }
  *rect = RECT{client.left, 0, client.right, measured.top + (measured.bottom - measured.top) + 8};
}

void NXTegakiAddressView::CalcWindowRect(RECT* clientRect, UINT adjustType) {
  if (adjustType != adjustBorder) return NXAddressView::CalcWindowRect(clientRect, adjustType);
  CalcTegakiFieldRect(this, clientRect);
}

void NXTegakiAddressView::SelectCurrentAddress() {
  NXAddressView::SelectCurrentAddress();
  const int current = GetCurrentAddress();
  if (current < 0 || current >= GetAddressCount()) return;
  int start = 0, end = 0;
  GetSel(start, end);
  const LRESULT pos = SendMessage(EM_POSFROMCHAR, static_cast<WPARAM>(start < end ? start : end), 0);
  // The low word is signed: text scrolled off to the left has a negative x. At -24 the division
  // gives -2, which scrolls back two characters; read unsigned, it would scroll far to the right.
  const int x = static_cast<int16_t>(LOWORD(static_cast<DWORD>(pos)));
  // A character is taken as 12 pixels wide.
  SendMessage(EM_LINESCROLL, static_cast<WPARAM>(x / 12), 0);
}

void NXTegakiSubjectEdit::CalcWindowRect(RECT* clientRect, UINT adjustType) {
  if (adjustType != adjustBorder) return NXSubjectEdit::CalcWindowRect(clientRect, adjustType);
  CalcTegakiFieldRect(this, clientRect);
}
