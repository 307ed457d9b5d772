/*
 * Wraps the rich edit's selection, paste and read-only messages in typed calls, so that callers
 * need not pack the message structures themselves.
 */
#include "quillo/foundation/NXRichEditCtrl.h"

#include "platform/windows/Controls.h"

using namespace plat;

NXRichEditCtrl::~NXRichEditCtrl() {
  if (m_hWnd) DestroyWindow();
}

BOOL NXRichEditCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(kRichEditClass, nullptr, style, rect, parent, id);
}

// Equal ends leave just a caret with nothing selected; 0 and -1 select the whole text.
void NXRichEditCtrl::SetSel(long start, long end) {
  CHARRANGE range{static_cast<LONG>(start), static_cast<LONG>(end)};
  SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

void NXRichEditCtrl::GetSel(long& start, long& end) const {
  CHARRANGE range{0, 0};
  SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  start = range.cpMin;
  end = range.cpMax;
}

void NXRichEditCtrl::PasteSpecial(UINT format, DWORD aspect, uintptr_t param) {
  REPASTESPECIAL special{aspect, param};
  SendMessage(EM_PASTESPECIAL, format, reinterpret_cast<LPARAM>(&special));
}

BOOL NXRichEditCtrl::SetReadOnly(BOOL readOnly) {
  return static_cast<BOOL>(SendMessage(EM_SETREADONLY, static_cast<WPARAM>(readOnly)));
}
