// Frames by style and the work area; see Metrics.h.
#include "platform/windows/Metrics.h"

#include "platform/drawing/Metrics.h"
#include "platform/windows/Windows.h"

namespace plat {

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

BOOL SystemParametersInfoW(UINT action, UINT, void* pvParam, UINT) {
  if (action != SPI_GETWORKAREA || !pvParam) return FALSE;
  *static_cast<RECT*>(pvParam) = GetWorkArea();
  return TRUE;
}

}  // namespace plat
