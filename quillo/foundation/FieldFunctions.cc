#include "quillo/foundation/FieldFunctions.h"

#include "platform/drawing/Gdi.h"
#include "platform/framework/Wnd.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/NXAreaSelector.h"

using namespace plat;

void MoveFocusToNeighbour(CWnd* field, HWND target, int direction) {
  HWND parent = field ? ::GetParent(field->m_hWnd) : nullptr;
  if (!parent) return;
  auto* selector = dynamic_cast<NXAreaSelector*>(field);
  const UINT message = selector && selector->IsActive() ? WM_NX_FOCUSNEIGHBOUR : WM_NX_FIELDEDGE;
  if (SendMessageW(parent, message, static_cast<WPARAM>(direction), reinterpret_cast<LPARAM>(target)) == 0)
    ::SetFocus(target);
}

void FillWithStaticBackground(HWND field, HDC dc, const RECT& rect) {
  const auto hdc = reinterpret_cast<WPARAM>(dc);
  const auto self = reinterpret_cast<LPARAM>(field);
  LRESULT brush = SendMessageW(GetParent(field), WM_CTLCOLORSTATIC, hdc, self);
  if (!brush) brush = DefWindowProcW(field, WM_CTLCOLORSTATIC, hdc, self);
  if (brush) FillRect(dc, &rect, reinterpret_cast<HBRUSH>(brush));
}

void PostContextMenuToParent(CWnd* control, int x, int y, bool useParent) {
  HWND parent = ::GetParent(control->m_hWnd);
  if (!parent) return;
  POINT pt{x, y};
  control->ClientToScreen(&pt);
  PostMessageW(parent, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(useParent ? parent : control->m_hWnd),
               MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
}

bool IsPrintableAscii(std::u16string_view text) {
  for (char16_t c : text)
    if (c < 32 || c > 126) return false;
  return true;
}
