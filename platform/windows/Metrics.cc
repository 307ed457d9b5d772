// Frames by style and the work area; see Metrics.h.
#include "platform/windows/Metrics.h"

#include <algorithm>
#include <atomic>

#include "platform/drawing/Metrics.h"
#include "platform/windows/Windows.h"

namespace plat {

// Turns window styles into frame widths and keeps rectangles inside the usable part of the screen.
// FrameOf sums the edges, NonClientOf adds the scroll bars to it, GetVisibleDesktop takes the
// input panel's band off GetWorkArea, and KeepInVisibleDesktop fits a rectangle into what is left.
// The band's height is the one piece of state held here, an atomic read afresh on each query.
FrameInsets FrameOf(DWORD style, DWORD exStyle) {
  int edge = 0;
  if ((style & (WS_DLGFRAME | WS_THICKFRAME)) || (exStyle & WS_EX_DLGMODALFRAME))
    edge = metrics::kDlgFrame;
  else if (style & WS_BORDER)
    edge = metrics::kBorder;
  if (exStyle & WS_EX_CLIENTEDGE) edge += metrics::kEdge;
  if (exStyle & WS_EX_STATICEDGE) edge += metrics::kStaticEdge;
  FrameInsets f{edge, edge, edge, edge};
  if ((style & WS_CAPTION) == WS_CAPTION) f.top += metrics::kCaption;
  return f;
}

FrameInsets NonClientOf(DWORD style, DWORD exStyle) {
  FrameInsets f = FrameOf(style, exStyle);
  if (style & WS_VSCROLL) f.right += metrics::kScrollBar;
  if (style & WS_HSCROLL) f.bottom += metrics::kScrollBar;
  return f;
}

RECT GetWorkArea() {
  SIZE s = GetScreenSize();
  return RECT{0, metrics::kTitleBar, s.cx, s.cy - metrics::kSoftKeyBar};
}

namespace {
std::atomic<int> g_inputPanelBand{0};
}  // namespace

void SetInputPanelBand(int height) { g_inputPanelBand = std::max(0, height); }

RECT GetVisibleDesktop() {
  RECT r = GetWorkArea();
  // A band taller than the work area leaves an empty rectangle, not an inverted one.
  r.bottom = std::max(r.top, r.bottom - g_inputPanelBand.load());
  return r;
}

RECT KeepInVisibleDesktop(const RECT& r) {
  const RECT visible = GetVisibleDesktop();
  const int height = std::min(r.bottom - r.top, visible.bottom - visible.top);
  // The height was cut first, so the upper bound cannot fall below the lower one, which std::clamp
  // requires. With 30 to 400 visible, a box from 350 to 450 moves to 300 to 400.
  const int top = std::clamp(r.top, visible.top, visible.bottom - height);
  return RECT{r.left, top, r.right, top + height};
}

BOOL SystemParametersInfoW(UINT action, UINT, void* pvParam, UINT) {
  if (action != SPI_GETWORKAREA || !pvParam) return FALSE;
  *static_cast<RECT*>(pvParam) = GetWorkArea();
  return TRUE;
}

}  // namespace plat
