/*
 * Scrolls a dialog's content by one offset, m_scrollOffset, which the scroll helpers update on
 * scroll bar requests and resizes. After a focus change, a key press or a resize, the rectangle
 * from GetScrollTargetRect is brought into view. The work-done command ends the dialog through the
 * virtual EndOK, the back command through OnCancel.
 */
#include "quillo/foundation/NXScrollDlg.h"

#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/ScrollFunctions.h"

using namespace plat;

BEGIN_MESSAGE_MAP(NXScrollDlg, CDialog)
  ON_WM_VSCROLL()
  ON_WM_SIZE()
  ON_WM_DESTROY()
  ON_WM_LBUTTONDOWN()
  ON_COMMAND(ID_NX_WORKDONE, OnWorkDone)
  ON_COMMAND(ID_NX_BACK, OnBack)
END_MESSAGE_MAP()

NXScrollDlg::NXScrollDlg(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

void NXScrollDlg::EndOK() { EndDialog(IDOK); }

bool NXScrollDlg::GetScrollTargetRect(RECT* out) { return GetFocusedChildRect(m_hWnd, out); }

BOOL NXScrollDlg::PreTranslateMessage(MSG* msg) {
  BOOL answer = CDialog::PreTranslateMessage(msg);
  // Read after the base call, which may handle a Tab and move the focus.
  HWND focus = ::plat::GetFocus();
  // The key test matters when the focus has not moved: a field scrolled out of sight comes back at
  // the next key press.
  if (focus != m_lastFocus || msg->message == WM_KEYDOWN) {
    m_lastFocus = focus;
    RECT r;
    if (GetScrollTargetRect(&r)) ScrollRectIntoView(m_hWnd, r);
  }
  HandleMouseWheelScroll(msg, m_hWnd, 10);
  return answer;
}

BOOL NXScrollDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  DebugPrintFreeMemory();
  return TRUE;
}

void NXScrollDlg::OnVScroll(UINT code, UINT pos, CWnd*) {
  HandleVerticalScroll(&m_scrollOffset, m_hWnd, code, static_cast<int16_t>(pos));
}

void NXScrollDlg::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  m_widthFit.Apply(m_hWnd);
  UpdateScrollRange(&m_scrollOffset, m_hWnd, type, cx, cy, 0);
  RECT r;
  if (GetScrollTargetRect(&r)) ScrollRectIntoView(m_hWnd, r);
}

void NXScrollDlg::OnDestroy() {
  CDialog::OnDestroy();
  DebugPrintFreeMemory();
}

void NXScrollDlg::OnLButtonDown(UINT flags, POINT pt) {
  DefWindowProcW(m_hWnd, WM_LBUTTONDOWN, flags, MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
}

void NXScrollDlg::OnWorkDone() { EndOK(); }

void NXScrollDlg::OnBack() { OnCancel(); }
