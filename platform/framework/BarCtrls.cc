// Framework wrappers of the scroll-bar control and the progress bar.
#include "platform/framework/BarCtrls.h"

#include <algorithm>

#include "platform/controls/Progress.h"
#include "platform/windows/ScrollBar.h"

namespace plat {

IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)

// ---- CScrollBar ----

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(kScrollBarClass, nullptr, style, rect, parent, id);
}
int CScrollBar::GetScrollPos() const { return ::plat::GetScrollPos(m_hWnd, SB_CTL); }
int CScrollBar::SetScrollPos(int pos, BOOL redraw) { return ::plat::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }
void CScrollBar::GetScrollRange(int* minPos, int* maxPos) const { ::plat::GetScrollRange(m_hWnd, SB_CTL, minPos, maxPos); }
void CScrollBar::SetScrollRange(int minPos, int maxPos, BOOL redraw) {
  ::plat::SetScrollRange(m_hWnd, SB_CTL, minPos, maxPos, redraw);
}
void CScrollBar::ShowScrollBar(BOOL show) { ::plat::ShowScrollBar(m_hWnd, SB_CTL, show); }
BOOL CScrollBar::EnableScrollBar(UINT arrows) { return ::plat::EnableScrollBar(m_hWnd, SB_CTL, arrows); }
// TRUE tells only that info was given. What the window call returns is dropped, so a clamped
// position has to be read back with GetScrollPos.
BOOL CScrollBar::SetScrollInfo(SCROLLINFO* info, BOOL redraw) {
  if (!info) return FALSE;
  ::plat::SetScrollInfo(m_hWnd, SB_CTL, info, redraw);
  return TRUE;
}
// Sets cbSize and fMask itself, so the caller may leave both unset.
BOOL CScrollBar::GetScrollInfo(SCROLLINFO* info, UINT mask) const {
  if (!info) return FALSE;
  info->cbSize = sizeof(SCROLLINFO);
  info->fMask = mask;
  return ::plat::GetScrollInfo(m_hWnd, SB_CTL, info);
}
int CScrollBar::GetScrollLimit() const {
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
  if (!::plat::GetScrollInfo(m_hWnd, SB_CTL, &si)) return 0;
  // The last page must still fit: a range of 0 to 99 with page 10 gives 99 - 9 = 90. A page of 0
  // takes nothing off and gives 99; a page of 200 would give -100, so nMin is returned instead.
  return std::max(si.nMin, si.nMax - std::max(static_cast<int>(si.nPage) - 1, 0));
}

// ---- CProgressCtrl ----

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(kProgressClass, nullptr, style, rect, parent, id);
}
void CProgressCtrl::SetRange(short lower, short upper) {
  // Both bounds travel in one LPARAM, 16 bits each; wider ones need SetRange32.
  SendMessage(PBM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(lower), static_cast<WORD>(upper)));
}
void CProgressCtrl::SetRange32(int lower, int upper) {
  SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), static_cast<LPARAM>(upper));
}
void CProgressCtrl::GetRange(int& lower, int& upper) const {
  PBRANGE r{};
  // The bounds are taken from r, not from the result; r starts zeroed, so both read 0 if nothing
  // fills it.
  SendMessage(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&r));
  lower = r.iLow;
  upper = r.iHigh;
}
int CProgressCtrl::GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
int CProgressCtrl::SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
// With a range of 0 to 100 and the bar at 30, an offset of 25 returns 30 and moves to 55; an
// offset of -100 then returns 55 and stops at 0.
int CProgressCtrl::OffsetPos(int delta) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta))); }
int CProgressCtrl::SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
int CProgressCtrl::StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }

}  // namespace plat
