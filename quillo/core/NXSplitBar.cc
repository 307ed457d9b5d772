/*
 * Moves the bar under the stylus and reports the end of the drag. A press records where stylus and
 * bar stood, each move places the bar afresh from that record, within bounds, and the lift sends
 * WM_NX_SPLITMOVED to the main window. Rounding or clamping in one move therefore never adds up
 * over the next.
 */
#include "quillo/core/NXSplitBar.h"

#include <algorithm>

#include "platform/framework/WinApp.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"

using plat::TRUE;

namespace {

constexpr int kThickness = 6;
// Each gap is the minimum plus the bar's 6 pixels: at the far limit 100 (or 150) pixels of the
// parent window's outer size remain past the bar.
constexpr int kMinTop = 100, kBottomGap = 106;
constexpr int kMinLeft = 150, kRightGap = 156;

}  // namespace

BEGIN_MESSAGE_MAP(NXSplitBar, plat::CStatic)
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {

// The stylus in screen coordinates: the bar moves under it while the moves
// queue up, so its own client coordinates would go stale.
plat::POINT StylusOnScreen() {
  plat::DWORD pos = plat::GetMessagePos();
  return plat::POINT{plat::GET_X_LPARAM(pos), plat::GET_Y_LPARAM(pos)};
}

}  // namespace

void NXSplitBar::OnLButtonDown(plat::UINT, plat::POINT) {
  dragging_ = true;
  plat::POINT pt = StylusOnScreen();
  start_ = portrait_ ? pt.y : pt.x;
  plat::RECT bar{};
  GetWindowRect(&bar);
  if (plat::CWnd* parent = GetParent()) parent->ScreenToClient(&bar);
  startBar_ = bar;
  // Without the capture, moves would stop once the stylus leaves the 6-pixel bar.
  SetCapture();
}

void NXSplitBar::OnMouseMove(plat::UINT, plat::POINT) {
  if (!dragging_) return;
  plat::CWnd* parent = GetParent();
  if (!parent) return;
  plat::POINT pt = StylusOnScreen();
  const plat::RECT bar = startBar_;
  plat::RECT window{};
  parent->GetWindowRect(&window);
  // The lower bound wins when the window is too small for both.
  if (portrait_) {
    int top = bar.top + (pt.y - start_);
    // Pressed at y 300 with the bar at 200, a stylus at 340 asks for 240; a window 320 high allows
    // 214.
    top = std::max(std::min(top, static_cast<int>(window.bottom - window.top) - kBottomGap), kMinTop);
    MoveWindow(0, top, bar.right, kThickness);
  } else {
    int left = bar.left + (pt.x - start_);
    left = std::max(std::min(left, static_cast<int>(window.right - window.left) - kRightGap), kMinLeft);
    MoveWindow(left, bar.top, kThickness, bar.bottom - bar.top);
  }
}

void NXSplitBar::OnLButtonUp(plat::UINT, plat::POINT) {
  dragging_ = false;
  plat::ReleaseCapture();
  if (plat::CWnd* main = plat::AfxGetMainWnd()) main->SendMessage(WM_NX_SPLITMOVED);
}

void NXSplitBar::OnPaint() {
  plat::CPaintDC dc(this);
  plat::RECT r{};
  GetClientRect(&r);
  dc.FillSolidRect(&r, 0x00000000);
}
