/*
 * Window helpers that read all they need from the handles they are given and keep nothing between
 * calls. Focus moves, static backgrounds and context menus are put to the parent window by
 * message, so the page decides and the helper supplies a fallback or just passes the request on.
 * The text helpers set up an edit control through its own messages.
 */
#include "quillo/foundation/FieldFunctions.h"

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/framework/Wnd.h"
#include "platform/windows/Controls.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Paint.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/NXAreaSelector.h"

using namespace plat;

void MoveFocusToNeighbour(CWnd* field, HWND target, int direction) {
  HWND parent = field ? ::GetParent(field->m_hWnd) : nullptr;
  if (!parent) return;
  // The cast gives null for a field of another class, which then takes the WM_NX_FIELDEDGE path
  // like a selector that is not active.
  auto* selector = dynamic_cast<NXAreaSelector*>(field);
  const UINT message = selector && selector->IsActive() ? WM_NX_FOCUSNEIGHBOUR : WM_NX_FIELDEDGE;
  // Sent, not posted: the parent's answer must be known before the focus moves.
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
  // Posted, so the caller returns before the page handles the request. The WORD casts keep the low
  // 16 bits of each coordinate, so a negative one survives when read back as signed.
  PostMessageW(parent, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(useParent ? parent : control->m_hWnd),
               MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
}

bool IsPrintableAscii(std::u16string_view text) {
  for (char16_t c : text)
    if (c < 32 || c > 126) return false;
  return true;
}

void SetPasswordMask(plat::HWND field) { plat::SendMessageW(field, plat::EM_SETPASSWORDCHAR, u'●', 0); }

void CentreFieldText(plat::HWND field) {
  if (!field) return;
  // The edit's own rectangle for its present size first (margins included).
  plat::SendMessageW(field, plat::EM_SETRECTNP, 0, 0);
  plat::RECT client{}, format{};
  plat::GetClientRect(field, &client);
  plat::SendMessageW(field, plat::EM_GETRECT, 0, reinterpret_cast<plat::LPARAM>(&format));
  plat::HDC dc = plat::GetDC(field);
  // A device context from GetDC starts with the system font, so the field's own font must be
  // selected before its height is measured.
  plat::HGDIOBJ old = plat::SelectObject(dc, reinterpret_cast<plat::HGDIOBJ>(plat::SendMessageW(field, plat::WM_GETFONT, 0, 0)));
  plat::TEXTMETRIC tm{};
  plat::GetTextMetrics(dc, &tm);
  plat::SelectObject(dc, old);
  plat::ReleaseDC(field, dc);
  // A client area 32 high with a line of 24 leaves 8 spare: the text rectangle runs from 4 to 28.
  // Below 2 the half would be 0 or less, so the edit's own rectangle stays.
  const int spare = static_cast<int>(client.bottom - client.top) - static_cast<int>(tm.tmHeight);
  if (spare < 2) return;
  format.top = client.top + spare / 2;
  format.bottom = format.top + tm.tmHeight;
  plat::SendMessageW(field, plat::EM_SETRECT, 0, reinterpret_cast<plat::LPARAM>(&format));
}
