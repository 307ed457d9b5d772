/*
 * Keeps a property page's focused control in view as the page scrolls, resizes or changes focus.
 * The handlers ask GetScrollTargetRect, which a subclass may override, for a rectangle and pass it
 * to ScrollRectIntoView. Scroll bar and resize handling share m_scrollOffset. Escape becomes
 * ID_NX_BACK, which ends the sheet as cancelled.
 */
#include "quillo/foundation/NXScrollPage.h"

#include "platform/windows/DialogManager.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/ScrollFunctions.h"

using namespace plat;

BEGIN_MESSAGE_MAP(NXScrollPage, CPropertyPage)
  ON_WM_VSCROLL()
  ON_WM_SIZE()
  ON_WM_LBUTTONDOWN()
  ON_COMMAND(ID_NX_BACK, OnBack)
END_MESSAGE_MAP()

NXScrollPage::NXScrollPage(UINT templateId) : CPropertyPage(templateId) {}

bool NXScrollPage::GetScrollTargetRect(RECT* out) { return GetFocusedChildRect(m_hWnd, out); }

BOOL NXScrollPage::PreTranslateMessage(MSG* msg) {
  if (IsBackKey(msg)) {
    SendMessage(WM_COMMAND, ID_NX_BACK);
    return TRUE;
  }
  // The base class goes first because it may move the focus, as Tab does; the rectangle read
  // afterwards is then the newly focused control's.
  BOOL answer = CPropertyPage::PreTranslateMessage(msg);
  if (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP || msg->message == WM_LBUTTONUP) {
    RECT r;
    if (GetScrollTargetRect(&r)) ScrollRectIntoView(m_hWnd, r);
  }
  HandleMouseWheelScroll(msg, m_hWnd, 10);
  return answer;
}

BOOL NXScrollPage::OnKillActive() {
  DebugPrintFreeMemory();
  BOOL answer = CPropertyPage::OnKillActive();
  if (!answer) {
    // The field that failed has the focus.
    RECT r;
    if (GetScrollTargetRect(&r)) ScrollRectIntoView(m_hWnd, r);
  }
  return answer;
}

bool NXScrollPage::IsBackKey(const MSG* msg) const {
  if (msg->message != WM_KEYDOWN || msg->wParam != VK_ESCAPE) return false;
  if (msg->hwnd != m_hWnd && !::plat::IsChild(m_hWnd, msg->hwnd)) return false;
  // A control that takes the key itself (a dropped list closing) keeps it.
  HWND focus = ::plat::GetFocus();
  if (!focus || focus == m_hWnd) return true;
  MSG copy = *msg;
  // The query carries the key and the message, so the control can answer for this Escape alone. It
  // gets a copy because msg is const.
  return !(::plat::SendMessageW(focus, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(&copy)) & DLGC_WANTMESSAGE);
}

void NXScrollPage::OnVScroll(UINT code, UINT pos, CWnd*) {
  // The position arrives unsigned; the cast brings back its sign, so 0xFFFF is passed on as -1.
  HandleVerticalScroll(&m_scrollOffset, m_hWnd, code, static_cast<int16_t>(pos));
}

void NXScrollPage::OnSize(UINT type, int cx, int cy) {
  CPropertyPage::OnSize(type, cx, cy);
  if (m_fitToWidth) m_widthFit.Apply(m_hWnd);
  UpdateScrollRange(&m_scrollOffset, m_hWnd, type, cx, cy, 10);
  RECT r;
  if (GetScrollTargetRect(&r)) ScrollRectIntoView(m_hWnd, r);
}

void NXScrollPage::OnLButtonDown(UINT, POINT) {}

void NXScrollPage::OnBack() {
  if (CPropertySheet* sheet = GetSheet()) sheet->EndDialog(IDCANCEL);
}
