// The non-client path: the frame round a window's client area (border,
// dialog frame, caption with its OK button, scroll bars). The layer asks the
// window for its client area (WM_NCCALCSIZE) when it is made, resized or its
// frame changes, paints the frame (WM_NCPAINT) before the client's WM_PAINT,
// asks where a tap outside the client area landed (WM_NCHITTEST) and hands
// it over as WM_NCLBUTTONDOWN; the default handling of each is the phone's
// look (DefWindowProc). Call from the window's own thread.
#pragma once
#include "platform/windows/WinTypes.h"

namespace plat {

inline constexpr UINT WM_NCCALCSIZE = 0x0083;  // wParam FALSE, lParam RECT*: window in, client out
inline constexpr UINT WM_NCHITTEST = 0x0084;   // lParam: screen point; answer HT*
inline constexpr UINT WM_NCPAINT = 0x0085;
inline constexpr UINT WM_NCACTIVATE = 0x0086;  // wParam TRUE: active caption
inline constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
inline constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;  // wParam HT*, lParam screen point
inline constexpr UINT WM_NCLBUTTONUP = 0x00A2;
inline constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;

inline constexpr LRESULT HTERROR = -2;
inline constexpr LRESULT HTTRANSPARENT = -1;
inline constexpr LRESULT HTNOWHERE = 0;
inline constexpr LRESULT HTCLIENT = 1;
inline constexpr LRESULT HTCAPTION = 2;
inline constexpr LRESULT HTHSCROLL = 6;
inline constexpr LRESULT HTVSCROLL = 7;
inline constexpr LRESULT HTBORDER = 18;
inline constexpr LRESULT HTCLOSE = 20;  // the caption's OK button

// RedrawWindow: the frame too.
inline constexpr UINT RDW_FRAME = 0x0400;

// A context on the whole window (origin: the window's top-left corner),
// drawing only where the window is visible. Release it with ReleaseDC.
HDC GetWindowDC(HWND hwnd);

// The parts of a window's frame, in window coordinates (empty when absent).
struct FrameParts {
  RECT window;    // (0, 0, width, height)
  RECT client;    // the client area
  RECT caption;   // the caption bar
  RECT okButton;  // the caption's OK button (WS_EX_CAPTIONOKBTN)
  RECT vscroll;   // the vertical scroll bar
  RECT hscroll;   // the horizontal scroll bar
};
bool GetFrameParts(HWND hwnd, FrameParts* parts);

}  // namespace plat
