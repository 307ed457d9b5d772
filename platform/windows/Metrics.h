// Window frames by style and the screen's work area, both from the one
// metrics table (platform/drawing/Metrics.h). The default WM_NCCALCSIZE, the
// client rectangle, AdjustWindowRectEx and GetSystemMetrics agree by reading
// the same numbers. Thread-safe.
#pragma once
#include "platform/windows/WinTypes.h"

namespace plat {

// The frame round a window's client area, scroll bars left out (as
// AdjustWindowRectEx counts it):
//   WS_DLGFRAME, WS_THICKFRAME or WS_EX_DLGMODALFRAME: the dialog frame
//   (SM_CXDLGFRAME) on every side; else WS_BORDER: one pixel;
//   WS_EX_CLIENTEDGE adds SM_CXEDGE inside that, WS_EX_STATICEDGE one pixel;
//   WS_CAPTION (both bits) adds SM_CYCAPTION at the top.
struct FrameInsets {
  int left = 0, top = 0, right = 0, bottom = 0;
};
FrameInsets FrameOf(DWORD style, DWORD exStyle);
// The frame with the scroll bars the style shows (WS_VSCROLL at the right,
// WS_HSCROLL at the bottom): what the default WM_NCCALCSIZE takes off.
FrameInsets NonClientOf(DWORD style, DWORD exStyle);

// SystemParametersInfoW: the work area (screen coordinates) between the
// shell's title bar and soft-key bar; it follows a turn of the screen.
inline constexpr UINT SPI_GETWORKAREA = 48;
BOOL SystemParametersInfoW(UINT action, UINT uiParam, void* pvParam, UINT winIni);
RECT GetWorkArea();

// The part of the work area windows are seen in: above the input panel
// while the shell shows it (the shell tells the panel's height, 0 hidden).
void SetInputPanelBand(int height);
RECT GetVisibleDesktop();
// A dialog's or box's rectangle kept within the visible desktop: moved up
// above the panel (or down below the title bar), and cut to the visible
// height when it is taller.
RECT KeepInVisibleDesktop(const RECT& r);

}  // namespace plat
