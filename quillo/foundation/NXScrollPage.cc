#include "quillo/foundation/NXScrollPage.h"

#include "platform/windows/Messages.h"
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

void NXScrollPage::OnVScroll(UINT code, UINT pos, CWnd*) {
  HandleVerticalScroll(&m_scrollOffset, m_hWnd, code, static_cast<int16_t>(pos));
}

void NXScrollPage::OnSize(UINT type, int cx, int cy) {
  CPropertyPage::OnSize(type, cx, cy);
  UpdateScrollRange(&m_scrollOffset, m_hWnd, type, cx, cy, 10);
  RECT r;
  if (GetScrollTargetRect(&r)) ScrollRectIntoView(m_hWnd, r);
}

void NXScrollPage::OnLButtonDown(UINT, POINT) {}

void NXScrollPage::OnBack() {
  if (CPropertySheet* sheet = GetSheet()) sheet->EndDialog(IDCANCEL);
}
