// Window scroll bars and the scroll-bar control; see ScrollBar.h. State lives
// in the window record under State::mu; messages go out with it released.
#include "platform/windows/ScrollBar.h"

#include <algorithm>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiFrames.h"
#include "platform/drawing/Metrics.h"
#include "platform/drawing/SystemColors.h"
#include "platform/errors/LastError.h"
#include "platform/windows/Messages.h"
#include "platform/windows/NonClient.h"
#include "platform/windows/Paint.h"
#include "platform/windows/ScrollBar_private.h"
#include "platform/windows/Windows.h"
#include "platform/windows/WindowSystem_private.h"

namespace plat {
using namespace win;

namespace {

// Lays out, paints and tracks horizontal and vertical scroll bars, and serves the calls that read
// or change their range, page and position. LayOut turns a bar's rectangle and state into arrow
// and thumb rectangles for both DrawBar and Track, so hit tests agree with the picture. Track
// never moves the position itself: it sends the owner requests, and the owner answers through
// calls such as SetScrollInfo, whose result the next layout picks up. State is copied out under
// the lock, which is dropped before a message is sent, because a handler may call back in here and
// lock again.
constexpr DWORD kRepeatDelay = 400;
constexpr DWORD kRepeatInterval = 100;
constexpr UINT kDlgcWantArrows = 0x0001;

bool IsControlLocked(const Window* w) { return w->cls && Fold(w->cls->name) == u"scrollbar"; }

// The pointer leads into the window record, so it is good only while State::mu is held. A control
// keeps its state in vbar even when it is horizontal. SB_BOTH and unknown codes give null.
ScrollBarState* BarLocked(Window* w, int bar) {
  if (!w) return nullptr;
  if (bar == SB_CTL) return IsControlLocked(w) ? &w->vbar : nullptr;
  if (bar == SB_VERT) return &w->vbar;
  if (bar == SB_HORZ) return &w->hbar;
  return nullptr;
}

// The last page ends exactly at max: range 0 to 99 with page 10 gives 90. A page of 0 counts as 1,
// and the outer max keeps the result from falling below min.
int MaxPos(const ScrollBarState& s) { return std::max(s.min, s.max - std::max(s.page - 1, 0)); }

// A page covering all max - min + 1 units leaves nowhere to go: for 0 to 99, page 99 still allows
// one step, page 100 none.
bool Scrollable(const ScrollBarState& s) { return s.max > s.min && (s.page == 0 || s.page <= s.max - s.min); }

// Redraws a bar after a change: the frame of a window, the control's client.
void RedrawBar(HWND hwnd, int bar) {
  if (bar == SB_CTL) {
    InvalidateRect(hwnd, nullptr, TRUE);
    return;
  }
  std::lock_guard<std::mutex> lock(S().mu);
  InvalidateNonClientLocked(FindLocked(hwnd));
}

// Coordinates are those of the rectangle given to LayOut: screen ones from Track, the context's
// own when painting. The arrows are set even when hasThumb is false.
struct Layout {
  RECT arrow1{}, arrow2{}, thumb{};
  int trackStart = 0, trackEnd = 0, thumbLen = 0;
  bool hasThumb = false;
};

Layout LayOut(const RECT& r, bool vertical, const ScrollBarState& s, bool tracking) {
  Layout l;
  int len = vertical ? r.bottom - r.top : r.right - r.left;
  int breadth = vertical ? r.right - r.left : r.bottom - r.top;
  // Arrows are as long as the bar is broad, but share a short bar between them: 30 long and 20
  // broad gives 15 each, with no track left and so no thumb.
  int arrow = std::max(0, std::min(breadth, len / 2));
  int origin = vertical ? r.top : r.left;
  if (vertical) {
    l.arrow1 = RECT{r.left, r.top, r.right, r.top + arrow};
    l.arrow2 = RECT{r.left, r.bottom - arrow, r.right, r.bottom};
  } else {
    l.arrow1 = RECT{r.left, r.top, r.left + arrow, r.bottom};
    l.arrow2 = RECT{r.right - arrow, r.top, r.right, r.bottom};
  }
  l.trackStart = origin + arrow;
  l.trackEnd = origin + len - arrow;
  int trackLen = l.trackEnd - l.trackStart;
  if (trackLen <= 0 || !Scrollable(s) || s.disabled == ESB_DISABLE_BOTH) return l;
  int range = s.max - s.min + 1;
  // The thumb takes the page's share of the track: 200 pixels, page 10 of 100 units, gives 20
  // unless kMinThumb is larger. The product is taken in 64 bits because it can exceed an int.
  // Without a page the thumb is square.
  l.thumbLen = s.page ? std::max(metrics::kMinThumb, static_cast<int>(int64_t(trackLen) * s.page / range)) : breadth;
  l.thumbLen = std::min(l.thumbLen, trackLen);
  if (l.thumbLen <= 0) return l;
  int denom = MaxPos(s) - s.min;
  // During a drag the thumb follows trackPos, even if the owner has not set pos yet. The clamp
  // keeps it on the track should the range have changed meanwhile.
  int pos = std::clamp(tracking ? s.trackPos : s.pos, s.min, MaxPos(s));
  // Spreads the positions over the track the thumb leaves free: position 45 of 0 to 90, with 180
  // pixels free, lies 90 pixels after trackStart.
  int at = l.trackStart + (denom > 0 ? static_cast<int>(int64_t(pos - s.min) * (trackLen - l.thumbLen) / denom) : 0);
  l.thumb = vertical ? RECT{r.left, at, r.right, at + l.thumbLen} : RECT{at, r.top, at + l.thumbLen, r.bottom};
  l.hasThumb = true;
  return l;
}

// The position for a thumb whose leading edge is at `edge`.
int PosForThumb(const Layout& l, const ScrollBarState& s, int edge) {
  int span = l.trackEnd - l.trackStart - l.thumbLen;
  if (span <= 0) return s.min;
  int64_t offset = std::clamp(edge - l.trackStart, 0, span);
  int denom = MaxPos(s) - s.min;
  // The inverse of LayOut's placement; adding half the span rounds to the nearest position. Offset
  // 91 of 180 over 90 positions is 45.5 and gives 46.
  return s.min + static_cast<int>((offset * denom + span / 2) / span);
}

void DrawBar(HDC dc, const RECT& r, bool vertical, const ScrollBarState& s, bool enabled) {
  FillRect(dc, &r, GetSysColorBrush(COLOR_SCROLLBAR));
  Layout l = LayOut(r, vertical, s, s.tracking);
  bool can = enabled && Scrollable(s);
  RECT a1 = l.arrow1, a2 = l.arrow2;
  DrawFrameControl(dc, &a1, DFC_SCROLL,
                   (vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | (!can || (s.disabled & ESB_DISABLE_LTUP) ? DFCS_INACTIVE : 0));
  DrawFrameControl(dc, &a2, DFC_SCROLL,
                   (vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | (!can || (s.disabled & ESB_DISABLE_RTDN) ? DFCS_INACTIVE : 0));
  // LayOut knows nothing of the window being disabled, so the thumb is held back here.
  if (l.hasThumb && enabled) {
    RECT t = l.thumb;
    FillRect(dc, &t, GetSysColorBrush(s.tracking ? COLOR_BTNSHADOW : COLOR_BTNFACE));
    DrawEdge(dc, &t, EDGE_RAISED, BF_RECT | BF_FLAT);
  }
}

// Right and bottom edges are outside, so a pixel where arrow and track meet belongs to one of them
// only.
bool InsideRect(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Follows the stylus on a bar from the down at `down` (screen) until the
// lift, sending the owner its requests. `barWindow` holds the state (the
// window itself or the control); `area` is the bar in screen coordinates.
void Track(HWND owner, HWND barWindow, int bar, bool client, const RECT& area, bool vertical, POINT down, LPARAM ctl) {
  const UINT msg = vertical ? WM_VSCROLL : WM_HSCROLL;
  auto state = [&]() {
    std::lock_guard<std::mutex> lock(S().mu);
    ScrollBarState* s = BarLocked(FindLocked(barWindow), bar);
    return s ? *s : ScrollBarState{};
  };
  auto send = [&](WORD code, int pos) {
    // The message has room for 16 bits of position: 70000 arrives as 4464. An owner with a longer
    // range can read the full value with SIF_TRACKPOS.
    SendMessageW(owner, msg, MAKEWPARAM(code, static_cast<WORD>(pos)), ctl);
  };
  auto repaint = [&] {
    if (bar != SB_CTL) PaintNonClientIfDirty(barWindow);
    UpdateWindow(barWindow);
  };
  ScrollBarState s = state();
  // Leaving here sends the owner nothing, not even SB_ENDSCROLL.
  if (!Scrollable(s) || s.disabled == ESB_DISABLE_BOTH || !IsWindowEnabled(barWindow)) return;
  Layout l = LayOut(area, vertical, s, false);
  const int along = vertical ? down.y : down.x;
  DWORD downTime = GetMessageTime();
  if (l.hasThumb && InsideRect(l.thumb, down)) {
    // Remembers where the thumb was gripped so that it does not jump: a press at 115 on a thumb
    // starting at 110 gives 5, and moving to 125 puts its edge at 120.
    int grip = along - (vertical ? l.thumb.top : l.thumb.left);
    {
      std::lock_guard<std::mutex> lock(S().mu);
      // The record is looked up afresh under each lock, since a handler run by a message may have
      // destroyed the window.
      if (ScrollBarState* st = BarLocked(FindLocked(barWindow), bar)) {
        st->tracking = true;
        st->trackPos = st->pos;
      }
    }
    RedrawBar(barWindow, bar);
    int trackPos = s.pos;
    POINT pt = down;
    for (;;) {
      TrackEvent e = NextTrackEvent(barWindow, client, nullptr, &pt, nullptr);
      int p = PosForThumb(l, s, (vertical ? pt.y : pt.x) - grip);
      // Several stylus points can map to one position; the owner hears only of changes.
      if (p != trackPos) {
        trackPos = p;
        {
          std::lock_guard<std::mutex> lock(S().mu);
          // Stored before the message goes out, so a handler asking for SIF_TRACKPOS sees the new
          // position.
          if (ScrollBarState* st = BarLocked(FindLocked(barWindow), bar)) st->trackPos = p;
        }
        send(SB_THUMBTRACK, p);
        RedrawBar(barWindow, bar);
        repaint();
      }
      // Tested last, so that the point reported with the lift still counts.
      if (e == TrackEvent::kUp) break;
    }
    // Sent while tracking is still set: a handler reading SIF_TRACKPOS gets the dropped position,
    // where afterwards it would get pos.
    send(SB_THUMBPOSITION, trackPos);
    {
      std::lock_guard<std::mutex> lock(S().mu);
      if (ScrollBarState* st = BarLocked(FindLocked(barWindow), bar)) st->tracking = false;
    }
    RedrawBar(barWindow, bar);
  } else {
    WORD code;
    if (InsideRect(l.arrow1, down)) {
      if (s.disabled & ESB_DISABLE_LTUP) return;
      // The line and page codes have the same values for left and right as for up and down, so one
      // set serves both directions.
      code = SB_LINEUP;
    } else if (InsideRect(l.arrow2, down)) {
      if (s.disabled & ESB_DISABLE_RTDN) return;
      code = SB_LINEDOWN;
    } else if (!l.hasThumb) {
      return;
    } else {
      code = along < (vertical ? l.thumb.top : l.thumb.left) ? SB_PAGEUP : SB_PAGEDOWN;
    }
    send(code, 0);
    repaint();
    POINT pt = down;
    // Counted from the press message's time, so time spent on the first request is part of the
    // delay: a press at 1000 sets the first deadline to 1400, and the next is 100 later.
    DWORD next = downTime + kRepeatDelay;
    for (;;) {
      TrackEvent e = NextTrackEvent(barWindow, client, &next, &pt, nullptr);
      if (e == TrackEvent::kUp) break;
      // A move only updates pt; whether to repeat is decided at the next deadline.
      if (e == TrackEvent::kMove) continue;
      next += kRepeatInterval;
      // Paging stops once the thumb has reached the stylus; arrows repeat
      // while the stylus stays on them.
      Layout now = LayOut(area, vertical, state(), false);
      int at = vertical ? pt.y : pt.x;
      bool go;
      // The direction stays as it was at the press, so a thumb that overshoots the stylus does not
      // page back.
      if (code == SB_PAGEUP) go = now.hasThumb && at < (vertical ? now.thumb.top : now.thumb.left);
      else if (code == SB_PAGEDOWN) go = now.hasThumb && at >= (vertical ? now.thumb.bottom : now.thumb.right);
      else go = InsideRect(code == SB_LINEUP ? now.arrow1 : now.arrow2, pt);
      // A failed test skips this turn but does not end the loop; sliding back onto the arrow
      // resumes the repeat.
      if (go) {
        send(code, 0);
        repaint();
      }
    }
  }
  send(SB_ENDSCROLL, 0);
}

}  // namespace

namespace win {

void DrawWindowScrollBar(HWND hwnd, HDC dc, const RECT& r, int bar, bool enabled) {
  ScrollBarState s;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    ScrollBarState* st = BarLocked(FindLocked(hwnd), bar);
    if (!st) return;
    s = *st;
  }
  DrawBar(dc, r, bar == SB_VERT, s, enabled);
}

void TrackWindowScrollBar(HWND hwnd, int bar, POINT screen) {
  FrameParts p;
  RECT wr;
  if (!GetFrameParts(hwnd, &p) || !GetWindowRect(hwnd, &wr)) return;
  RECT r = bar == SB_VERT ? p.vscroll : p.hscroll;
  // Frame parts are relative to the window's corner, while the press point is in screen
  // coordinates.
  RECT area{r.left + wr.left, r.top + wr.top, r.right + wr.left, r.bottom + wr.top};
  Track(hwnd, hwnd, bar, false, area, bar == SB_VERT, screen, 0);
}

LRESULT ScrollBarControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const bool vertical = (GetWindowLongW(hwnd, GWL_STYLE) & SBS_VERT) != 0;
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) {
        RECT c{};
        GetClientRect(hwnd, &c);
        ScrollBarState s;
        {
          std::lock_guard<std::mutex> lock(S().mu);
          if (Window* w = FindLocked(hwnd)) s = w->vbar;
        }
        DrawBar(dc, c, vertical, s, IsWindowEnabled(hwnd) != FALSE);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    // DrawBar fills the whole client area, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_GETDLGCODE: return kDlgcWantArrows;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click and must scroll as well.
    case WM_LBUTTONDBLCLK: {
      RECT c{};
      GetClientRect(hwnd, &c);
      POINT o{0, 0};
      ClientToScreen(hwnd, &o);
      RECT area{c.left + o.x, c.top + o.y, c.right + o.x, c.bottom + o.y};
      POINT down{GET_X_LPARAM(lParam) + o.x, GET_Y_LPARAM(lParam) + o.y};
      // The control's handle in lParam tells the parent which bar is asking; a window's own bar
      // sends 0.
      Track(GetParent(hwnd), hwnd, SB_CTL, true, area, vertical, down, reinterpret_cast<LPARAM>(hwnd));
      return 0;
    }
    case WM_KEYDOWN: {
      WORD code;
      switch (wParam) {
        case VK_UP:
        case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN:
        case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: return DefWindowProcW(hwnd, msg, wParam, lParam);
      }
      HWND parent = GetParent(hwnd);
      UINT m = vertical ? WM_VSCROLL : WM_HSCROLL;
      SendMessageW(parent, m, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(hwnd));
      SendMessageW(parent, m, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(hwnd));
      return 0;
    }
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace win

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw) {
  if (!info) return 0;
  bool show = false, hide = false;
  int pos = 0;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    Window* w = FindLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    ScrollBarState* s = BarLocked(w, bar);
    if (!s) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (info->fMask & SIF_RANGE) {
      s->min = info->nMin;
      // A maximum below the minimum becomes an empty range.
      s->max = std::max(info->nMin, info->nMax);
    }
    if (info->fMask & SIF_PAGE) s->page = static_cast<int>(std::min<UINT>(info->nPage, 0x7FFFFFFF));
    if (info->fMask & SIF_POS) s->pos = info->nPos;
    // Runs whatever the mask says, since a new range can push out the old page and position. Page
    // comes first because MaxPos depends on it: page 10 at position 90, cut to range 0 to 49, ends
    // at 40.
    s->page = std::clamp(s->page, 0, s->max - s->min + 1);
    s->pos = std::clamp(s->pos, s->min, MaxPos(*s));
    pos = s->pos;
    // Setting only the position never shows or hides a bar.
    if (bar != SB_CTL && (info->fMask & (SIF_RANGE | SIF_PAGE))) {
      DWORD flag = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
      bool shown = (w->style & flag) != 0;
      bool want = Scrollable(*s) || (info->fMask & SIF_DISABLENOSCROLL);
      show = want && !shown;
      hide = !want && shown;
      // With this flag a bar with nothing to scroll stays visible but disabled.
      if (info->fMask & SIF_DISABLENOSCROLL) s->disabled = Scrollable(*s) ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH;
    }
    if (redraw && bar != SB_CTL && !show && !hide) {
      // A list filled row by row sets its bar each time: one look-up will do.
      InvalidateNonClientLocked(w);
      return pos;
    }
  }
  // Done after the lock is released, as ShowScrollBar goes through window calls of its own.
  if (show || hide) ShowScrollBar(hwnd, bar, show ? TRUE : FALSE);
  if (redraw) RedrawBar(hwnd, bar);
  return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
  if (!info || !(info->fMask & SIF_ALL)) return FALSE;
  std::lock_guard<std::mutex> lock(S().mu);
  Window* w = FindLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  ScrollBarState* s = BarLocked(w, bar);
  if (!s) return FALSE;
  if (info->fMask & SIF_RANGE) {
    info->nMin = s->min;
    info->nMax = s->max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = static_cast<UINT>(s->page);
  if (info->fMask & SIF_POS) info->nPos = s->pos;
  // Outside a drag the track position is simply the current one.
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s->tracking ? s->trackPos : s->pos;
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  int old = GetScrollPos(hwnd, bar);
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  // Failure also gives 0, which a caller cannot tell from a real position 0.
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
  if (!IsWindow(hwnd)) return FALSE;
  SCROLLINFO si{sizeof si, SIF_RANGE, min, max, 0, 0, 0};
  // Page and position are fitted to the new range there, and a window's bar may appear or vanish:
  // 0 to 0 hides it.
  SetScrollInfo(hwnd, bar, &si, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max) {
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(hwnd, bar, &si)) return FALSE;
  if (min) *min = si.nMin;
  if (max) *max = si.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (!IsWindow(hwnd)) return FALSE;
  if (bar == SB_CTL) {
    ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
    return TRUE;
  }
  DWORD flags = bar == SB_VERT ? WS_VSCROLL : bar == SB_HORZ ? WS_HSCROLL : bar == SB_BOTH ? WS_VSCROLL | WS_HSCROLL : 0;
  if (!flags) return FALSE;
  DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  DWORD next = show ? style | flags : style & ~flags;
  if (next != style) SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(next));
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    Window* w = FindLocked(hwnd);
    if (!w) return FALSE;
    auto apply = [&](int b) {
      ScrollBarState* s = BarLocked(w, b);
      if (s && s->disabled != (arrows & ESB_DISABLE_BOTH)) {
        s->disabled = arrows & ESB_DISABLE_BOTH;
        changed = true;
      }
    };
    if (bar == static_cast<UINT>(SB_BOTH)) {
      apply(SB_VERT);
      apply(SB_HORZ);
    } else {
      apply(static_cast<int>(bar));
    }
  }
  // One redraw covers both bars, because for either of them RedrawBar invalidates the window's
  // frame.
  if (changed) RedrawBar(hwnd, bar == static_cast<UINT>(SB_BOTH) ? SB_VERT : static_cast<int>(bar));
  return changed ? TRUE : FALSE;
}

}  // namespace plat
