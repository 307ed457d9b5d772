// The static control (class "Static"): text left, centred or right, a bitmap
// (SS_BITMAP) or an icon (SS_ICON) set with STM_SETIMAGE, coloured through
// the parent's WM_CTLCOLORSTATIC. With SS_NOTIFY a tap sends STN_CLICKED and
// a double tap STN_DBLCLK; without it taps go to the window beneath, as if
// the label were not there. Styles and messages: platform/windows/Controls.h.
#pragma once
#include "platform/windows/Controls.h"

namespace plat {

inline constexpr char16_t kStaticClass[] = u"Static";
inline constexpr UINT STM_SETICON = 0x0170;
inline constexpr UINT STM_GETICON = 0x0171;

// STM_SETIMAGE: wParam IMAGE_BITMAP (0) or IMAGE_ICON (1), lParam the
// handle (kept, not copied; the caller deletes it); answers the previous
// image. The control takes the image's size unless SS_CENTERIMAGE is set.
LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace plat
