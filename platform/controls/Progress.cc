// The progress bar; see Progress.h.
#include "platform/controls/Progress.h"

#include <algorithm>

#include "platform/controls/ControlState_private.h"
#include "platform/drawing/GdiFrames.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/Paint.h"

namespace plat {
namespace {

// Keeps a range, a position and two colours for each window and paints them as a bar. ProgressProc
// fetches the state through ctl::AttachState and hands position changes to SetPos and range
// changes to SetRange, which calls SetPos in turn to keep the position inside. These only
// invalidate the window; Paint later works out the filled length from the state when WM_PAINT
// comes.
struct ProgressState {
  int low = 0;
  int high = 100;
  int pos = 0;
  int step = 10;
  COLORREF bar = CLR_DEFAULT;
  COLORREF back = CLR_DEFAULT;
};

// The position comes as 64 bits so that a sum such as PBM_DELTAPOS makes cannot overflow before it
// is clamped. The inner max keeps the bounds in order for a reversed range: low 20 and high 10
// allow only 20.
LRESULT SetPos(HWND hwnd, ProgressState* s, int64_t pos) {
  int old = s->pos;
  s->pos = static_cast<int>(std::clamp<int64_t>(pos, s->low, std::max(s->low, s->high)));
  if (s->pos != old) InvalidateRect(hwnd, nullptr, FALSE);
  return old;
}

LRESULT SetRange(HWND hwnd, ProgressState* s, int low, int high) {
  // Only the low 16 bits of each end fit in the answer, so a low end of -50 comes back as 65486.
  LRESULT old = MAKELPARAM(static_cast<WORD>(s->low), static_cast<WORD>(s->high));
  s->low = low;
  s->high = high;
  SetPos(hwnd, s, s->pos);
  // Needed even when SetPos changed nothing, because the same position covers another share of a
  // new range.
  InvalidateRect(hwnd, nullptr, FALSE);
  return old;
}

void Paint(HWND hwnd, ProgressState* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT r{};
  GetClientRect(hwnd, &r);
  HBRUSH back = s->back == CLR_DEFAULT ? GetSysColorBrush(COLOR_BTNFACE) : CreateSolidBrush(s->back);
  FillRect(dc, &r, back);
  // Only a brush made here is deleted; the system colour brushes are shared.
  if (s->back != CLR_DEFAULT) DeleteObject(back);
  RECT inner = r;
  DrawEdge(dc, &inner, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  InflateRect(&inner, -1, -1);
  const bool vertical = (ctl::StyleOf(hwnd) & PBS_VERTICAL) != 0;
  // At least 1, so an empty range does not divide by zero below.
  const int64_t span = std::max(1, s->high - s->low);
  const int length = vertical ? inner.bottom - inner.top : inner.right - inner.left;
  // For example 200 pixels, a range of 0 to 50 and position 20 give 200 * 20 / 50 = 80 filled
  // pixels.
  const int filled = static_cast<int>(int64_t(length) * (s->pos - s->low) / span);
  RECT bar = inner;
  if (vertical)
    bar.top = inner.bottom - filled;
  else
    bar.right = inner.left + filled;
  if (filled > 0) {
    HBRUSH b = s->bar == CLR_DEFAULT ? GetSysColorBrush(COLOR_HIGHLIGHT) : CreateSolidBrush(s->bar);
    FillRect(dc, &bar, b);
    if (s->bar != CLR_DEFAULT) DeleteObject(b);
  }
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ProgressState* s = ctl::AttachState<ProgressState>(hwnd, msg);
  if (!s) return DefWindowProcW(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_PAINT: Paint(hwnd, s); return 0;
    // Paint covers the whole client area itself, so a separate erase would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE: InvalidateRect(hwnd, nullptr, FALSE); return 0;
    case PBM_SETRANGE: return SetRange(hwnd, s, LOWORD(static_cast<uintptr_t>(lParam)), HIWORD(static_cast<uintptr_t>(lParam)));
    case PBM_SETRANGE32: {
      LRESULT old = MAKELPARAM(static_cast<WORD>(s->low), static_cast<WORD>(s->high));
      SetRange(hwnd, s, static_cast<int>(wParam), static_cast<int>(lParam));
      return old;
    }
    case PBM_GETRANGE:
      if (lParam) *reinterpret_cast<PBRANGE*>(lParam) = PBRANGE{s->low, s->high};
      return wParam ? s->low : s->high;
    case PBM_SETPOS: return SetPos(hwnd, s, static_cast<int>(wParam));
    case PBM_DELTAPOS: return SetPos(hwnd, s, int64_t{s->pos} + static_cast<int>(wParam));
    case PBM_GETPOS: return s->pos;
    case PBM_SETSTEP: {
      int old = s->step;
      s->step = static_cast<int>(wParam);
      return old;
    }
    case PBM_STEPIT: {
      int old = s->pos;
      int64_t next = int64_t{s->pos} + s->step;
      // With 0 to 100, 95 and a step of 10 give 105, which becomes 5; landing on 100 exactly stays
      // there. The next line does the same downwards: 5 and a step of -10 give -5, then 95. SetPos
      // clamps what a step longer than the range still leaves outside.
      if (next > s->high) next = s->low + (next - s->high);
      if (next < s->low) next = s->high - (s->low - next);
      SetPos(hwnd, s, next);
      return old;
    }
    case PBM_SETBARCOLOR: {
      COLORREF old = s->bar;
      s->bar = static_cast<COLORREF>(lParam);
      InvalidateRect(hwnd, nullptr, FALSE);
      return old;
    }
    case PBM_SETBKCOLOR: {
      COLORREF old = s->back;
      s->back = static_cast<COLORREF>(lParam);
      InvalidateRect(hwnd, nullptr, FALSE);
      return old;
    }
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace plat
