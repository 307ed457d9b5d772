// The default answers of the control plumbing: control colours and redraw.
#include "platform/windows/Controls.h"

#include <mutex>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/SystemColors.h"
#include "platform/drawing/WindowDc.h"
#include "platform/windows/WindowSystem_private.h"

namespace plat::win {

LRESULT DefCtlColor(UINT msg, WPARAM dcParam) {
  int back = COLOR_WINDOW, text = COLOR_WINDOWTEXT;
  switch (msg) {
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: break;
    case WM_CTLCOLORBTN: back = COLOR_BTNFACE; text = COLOR_BTNTEXT; break;
    case WM_CTLCOLORSCROLLBAR: back = COLOR_SCROLLBAR; break;
    case WM_CTLCOLORSTATIC: back = COLOR_STATIC; text = COLOR_STATICTEXT; break;
    default: break;  // dialogs and message boxes: the window colours
  }
  if (HDC dc = reinterpret_cast<HDC>(dcParam)) {
    SetTextColor(dc, GetSysColor(text));
    SetBkColor(dc, GetSysColor(back));
  }
  return reinterpret_cast<LRESULT>(GetSysColorBrush(back));
}

// Redraw off clears the visible bit without hiding, so nothing paints the
// window until it is set again; the caller repaints then.
LRESULT DefSetRedraw(HWND hwnd, bool redraw) {
  std::lock_guard<std::mutex> lock(S().mu);
  Window* w = FindLocked(hwnd);
  if (!w) return 0;
  if (redraw)
    w->style |= WS_VISIBLE;
  else
    w->style &= ~WS_VISIBLE;
  NoteWindowLayoutChanged();
  return 0;
}

}  // namespace plat::win
