// The non-client path and the default frame painting; see NonClient.h.
// Geometry is read under State::mu; messages and drawing happen with the
// lock released, on the window's thread.
#include "platform/windows/NonClient.h"

#include <algorithm>
#include <atomic>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiFrames.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/Metrics.h"
#include "platform/drawing/SystemColors.h"
#include "platform/time/Time.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Metrics.h"
#include "platform/windows/Paint.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/ScrollBar_private.h"
#include "platform/windows/Windows.h"
#include "platform/windows/WindowSystem_private.h"

namespace plat {
using namespace win;

namespace {

// Measures, paints, hit-tests and tracks the frame round a client area. RecalcNonClient asks the
// window for its client area, stores the four insets in Window::nc and marks a changed frame
// dirty; PaintNonClientIfDirty later sends WM_NCPAINT, which DefNonClientProc answers with
// PaintFrame. GetFrameParts derives the part rectangles from those insets and the styles, and
// painting and hit testing both use it, so a tap finds what was drawn. A press on a scroll bar or
// the OK button is followed until the lift; NextTrackEvent supplies the moves, timeouts and lift.
std::atomic<ShellListener> g_shellListener{nullptr};
std::atomic<SoftKeyBarFinder> g_softKeyBarFinder{nullptr};

bool HasFrame(const Window* w) { return w->nc.left || w->nc.top || w->nc.right || w->nc.bottom; }

// Right and bottom edges are outside, so the empty rectangle of an absent part contains no point.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

void FrameRing(HDC dc, const RECT& r, int colour) { FrameRect(dc, &r, GetSysColorBrush(colour)); }

RECT Shrunk(const RECT& r, int n) { return RECT{r.left + n, r.top + n, r.right - n, r.bottom - n}; }

void PaintCaption(HDC dc, HWND hwnd, const FrameParts& p, bool active) {
  RECT c = p.caption;
  FillGradient(dc, c, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION),
               GetSysColor(active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION), false);
  std::u16string title = GetWindowTextString(hwnd);
  // The title stops short of the OK button, or of the caption's right edge when the button's
  // rectangle is empty.
  RECT text{c.left + 6, c.top, (p.okButton.right > p.okButton.left ? p.okButton.left : c.right) - 4, c.bottom};
  LOGFONT lf{};
  // A negative height asks for the character height without internal leading. A caption of 26
  // gives 52 / 3, so 17 pixels.
  lf.lfHeight = -(metrics::kCaption * 2 / 3);
  lf.lfWeight = 700;
  HFONT font = CreateFontIndirect(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  DrawText(dc, title.c_str(), static_cast<int>(title.size()), &text,
           DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  // The font has to leave the context before it is deleted, as GDI does not delete a selected
  // object properly.
  SelectObject(dc, old);
  DeleteObject(font);
  if (p.okButton.right > p.okButton.left) {
    RECT ok = p.okButton;
    DrawFrameControl(dc, &ok, DFC_CAPTION, DFCS_CAPTIONOKBTN);
  }
}

void PaintFrame(HWND hwnd) {
  FrameParts p;
  if (!GetFrameParts(hwnd, &p)) return;
  DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  DWORD ex = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE));
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  // Keeps the frame's drawing off the client area, which WM_PAINT fills separately.
  ExcludeClipRect(dc, p.client.left, p.client.top, p.client.right, p.client.bottom);
  bool captioned = (style & WS_CAPTION) == WS_CAPTION;
  // Compared by top-level window, so a child's frame counts as active along with the window it
  // belongs to.
  bool active = GetActiveWindow() == GetTopLevelWindow(hwnd);
  // From here r is the part not yet framed. It shrinks inwards layer by layer and must follow the
  // same order and widths as FrameOf, or the drawing would not meet the client area.
  RECT r = p.window;
  if ((style & (WS_DLGFRAME | WS_THICKFRAME)) || (ex & WS_EX_DLGMODALFRAME)) {
    FrameRing(dc, r, COLOR_WINDOWFRAME);
    FrameRing(dc, Shrunk(r, 1), captioned ? (active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION) : COLOR_BTNFACE);
    // Only two rings are drawn, but the whole dialog frame's width is stepped over.
    r = Shrunk(r, metrics::kDlgFrame);
  } else if (style & WS_BORDER) {
    // A disabled field's frame greys with its text: an empty one would look like a read-only field.
    const bool greyed = (style & (WS_CHILD | WS_DISABLED)) == (WS_CHILD | WS_DISABLED);
    FrameRing(dc, r, greyed ? COLOR_GRAYTEXT : COLOR_WINDOWFRAME);
    r = Shrunk(r, metrics::kBorder);
  }
  // The caption lies outside the sunken edges, so they start below it.
  if (captioned) r.top += metrics::kCaption;
  // BF_ADJUST shrinks r by the edge drawn, leaving the next edge to go inside it.
  if (ex & WS_EX_CLIENTEDGE) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  if (ex & WS_EX_STATICEDGE) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  if (captioned) PaintCaption(dc, hwnd, p, active);
  bool enabled = IsWindowEnabled(hwnd) != FALSE;
  if (p.vscroll.right > p.vscroll.left) DrawWindowScrollBar(hwnd, dc, p.vscroll, SB_VERT, enabled);
  if (p.hscroll.right > p.hscroll.left) DrawWindowScrollBar(hwnd, dc, p.hscroll, SB_HORZ, enabled);
  // With both bars present, the square where they meet belongs to neither and needs its own fill.
  if (p.vscroll.right > p.vscroll.left && p.hscroll.right > p.hscroll.left) {
    RECT corner{p.vscroll.left, p.hscroll.top, p.vscroll.right, p.hscroll.bottom};
    FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
  }
  ReleaseDC(hwnd, dc);
}

LRESULT HitTest(HWND hwnd, POINT screen) {
  FrameParts p;
  RECT wr;
  if (!GetFrameParts(hwnd, &p) || !GetWindowRect(hwnd, &wr)) return HTNOWHERE;
  // The parts are in window coordinates, so the screen point is moved by the window's corner
  // first.
  POINT pt{screen.x - wr.left, screen.y - wr.top};
  if (!Inside(p.window, pt)) return HTNOWHERE;
  if (Inside(p.client, pt)) return HTCLIENT;
  // The button lies within the caption, so it has to be tested before it.
  if (Inside(p.okButton, pt)) return HTCLOSE;
  if (Inside(p.caption, pt)) return HTCAPTION;
  if (Inside(p.vscroll, pt)) return HTVSCROLL;
  if (Inside(p.hscroll, pt)) return HTHSCROLL;
  // What remains inside the window is border, including the corner between two scroll bars.
  return HTBORDER;
}

// The caption's OK button: WM_COMMAND IDOK when the lift lands on it.
void TrackOkButton(HWND hwnd) {
  POINT pt{};
  for (;;) {
    // Moves are ignored and no deadline is given, so the wait ends only with the lift, whose
    // screen position is left in pt.
    TrackEvent e = NextTrackEvent(hwnd, false, nullptr, &pt, nullptr);
    if (e == TrackEvent::kUp) break;
  }
  // Messages handled during the wait may have destroyed the window. A lift away from the button
  // cancels the press.
  if (IsWindow(hwnd) && HitTest(hwnd, pt) == HTCLOSE)
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), BN_CLICKED), 0);
}

}  // namespace

// The parts are built in a local and copied at the end, so a false return leaves the caller's
// structure untouched.
bool GetFrameParts(HWND hwnd, FrameParts* parts) {
  if (!parts) return false;
  std::lock_guard<std::mutex> lock(S().mu);
  Window* w = FindLocked(hwnd);
  if (!w) return false;
  FrameParts p{};
  int W = w->rect.right - w->rect.left, H = w->rect.bottom - w->rect.top;
  p.window = RECT{0, 0, W, H};
  // A window smaller than its frame gets an empty client area instead of a negative one: 4 pixels
  // wide with insets of 3, both sides come out at 3.
  p.client = RECT{w->nc.left, w->nc.top, std::max(w->nc.left, W - w->nc.right), std::max(w->nc.top, H - w->nc.bottom)};
  FrameInsets f = FrameOf(w->style, w->exStyle);
  if ((w->style & WS_CAPTION) == WS_CAPTION) {
    // FrameOf gives the same width on the left as on the other plain sides, without the scroll
    // bars that nc includes.
    int edge = f.left;
    p.caption = RECT{edge, edge, W - edge, edge + metrics::kCaption};
    if (w->exStyle & WS_EX_CAPTIONOKBTN)
      p.okButton = RECT{std::max(p.caption.left, p.caption.right - metrics::kCaptionButton), p.caption.top,
                        p.caption.right, p.caption.bottom};
  }
  // The bars sit directly outside the client area, in the room NonClientOf takes for them.
  if (w->style & WS_VSCROLL)
    p.vscroll = RECT{p.client.right, p.client.top, p.client.right + metrics::kScrollBar, p.client.bottom};
  if (w->style & WS_HSCROLL)
    p.hscroll = RECT{p.client.left, p.client.bottom, p.client.right, p.client.bottom + metrics::kScrollBar};
  *parts = p;
  return true;
}

namespace win {

void SetShellListener(ShellListener listener) { g_shellListener = listener; }

void SetSoftKeyBarFinder(SoftKeyBarFinder finder) { g_softKeyBarFinder = finder; }

HWND FindSoftKeyBar(HWND top) {
  // Loaded once, so that the pointer tested is also the one called.
  SoftKeyBarFinder finder = g_softKeyBarFinder.load();
  return finder && top ? finder(top) : nullptr;
}

void NotifyShell(HWND hwnd) {
  if (ShellListener l = g_shellListener.load()) l(hwnd);
}

// Returns true when the client area's size changed; a move of its origin alone does not count.
bool RecalcNonClient(HWND hwnd) {
  RECT r, oldClient;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    Window* w = FindLocked(hwnd);
    if (!w) return false;
    r = w->rect;
    oldClient = ClientRectLocked(w);
  }
  RECT c = r;
  // Sent with the lock released because handlers take it themselves. The window may be gone
  // afterwards, so it is looked up again.
  SendMessageW(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&c));
  std::lock_guard<std::mutex> lock(S().mu);
  Window* w = FindLocked(hwnd);
  if (!w) return false;
  // A client area outside the window is cut to it.
  c.left = std::clamp(c.left, r.left, r.right);
  // The lower bound is the left edge just clamped, so the right edge cannot end up before it.
  c.right = std::clamp(c.right, c.left, r.right);
  c.top = std::clamp(c.top, r.top, r.bottom);
  c.bottom = std::clamp(c.bottom, c.top, r.bottom);
  RECT nc{c.left - r.left, c.top - r.top, r.right - c.right, r.bottom - c.bottom};
  bool frameChanged = nc.left != w->nc.left || nc.top != w->nc.top || nc.right != w->nc.right || nc.bottom != w->nc.bottom;
  const bool shifted = nc.left != w->nc.left || nc.top != w->nc.top;
  w->nc = nc;
  NoteClientSizeLocked(w);
  RECT now = ClientRectLocked(w);
  if (frameChanged) {
    InvalidateNonClientLocked(w);
    // What the frame gave up (a scroll bar taken away) is client area now
    // that was never painted as such; a client that moved is all new.
    if (shifted) {
      InvalidateLocked(w, nullptr, true);
    } else {
      // Strips in client coordinates. When a bar 26 wide leaves a client of 174, the right strip
      // runs from 174 to 200, and only that part is painted again.
      const RECT right{oldClient.right, 0, now.right, now.bottom}, below{0, oldClient.bottom, now.right, now.bottom};
      if (now.right > oldClient.right) InvalidateLocked(w, &right, true);
      if (now.bottom > oldClient.bottom) InvalidateLocked(w, &below, true);
    }
  }
  return now.right != oldClient.right || now.bottom != oldClient.bottom;
}

// Call with State::mu held. The insets must be up to date, as a window without any is skipped.
void InvalidateNonClientLocked(Window* w) {
  if (!w || !HasFrame(w) || w->ncDirty) return;  // already waiting for its paint
  w->ncDirty = true;
  // Wakes a thread waiting on the queue so that it gets to the paint.
  if (w->queue) w->queue->cv.notify_all();
}

void PaintNonClientIfDirty(HWND hwnd) {
  {
    std::lock_guard<std::mutex> lock(S().mu);
    Window* w = FindLocked(hwnd);
    if (!w || !w->ncDirty) return;
    // Cleared before painting, so that a change made while the frame is drawn marks it again. A
    // hidden window loses its mark without a paint.
    w->ncDirty = false;
    if (!IsVisibleLocked(w)) return;
  }
  SendMessageW(hwnd, WM_NCPAINT, 1, 0);
}

// Returns true when the message was dealt with here, with the answer in *result; false leaves it
// to the caller's other handling.
bool DefNonClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  switch (msg) {
    case WM_NCCALCSIZE: {
      RECT* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return true;
      DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
      DWORD ex = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE));
      FrameInsets f = NonClientOf(style, ex);
      r->left += f.left;
      r->top += f.top;
      // An inset wider than the rectangle leaves it empty at the left edge.
      r->right = std::max(r->left, r->right - f.right);
      r->bottom = std::max(r->top, r->bottom - f.bottom);
      return true;
    }
    case WM_NCHITTEST:
      *result = HitTest(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return true;
    case WM_NCPAINT: PaintFrame(hwnd); return true;
    case WM_NCACTIVATE: {
      std::lock_guard<std::mutex> lock(S().mu);
      // Of the frames, those with a caption are repainted for the new activation colours.
      if (Window* w = FindLocked(hwnd); w && (w->style & WS_CAPTION) == WS_CAPTION) InvalidateNonClientLocked(w);
      *result = TRUE;
      return true;
    }
    case WM_KEYDOWN:
    case WM_KEYUP: {
      if (wParam != VK_F1 && wParam != VK_F2) return false;
      HWND bar = FindSoftKeyBar(GetTopLevelWindow(hwnd));
      // The bar's own keys are not taken here, or it would be sent the same message again and
      // again.
      if (!bar || bar == hwnd) return false;
      // The release is swallowed without being passed on, so one press reaches the bar once.
      if (msg == WM_KEYDOWN) SendMessageW(bar, msg, wParam, lParam);
      return true;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      if (wParam == static_cast<WPARAM>(HTVSCROLL) || wParam == static_cast<WPARAM>(HTHSCROLL))
        TrackWindowScrollBar(hwnd, wParam == static_cast<WPARAM>(HTVSCROLL) ? SB_VERT : SB_HORZ,
                             POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      else if (wParam == static_cast<WPARAM>(HTCLOSE))
        TrackOkButton(hwnd);
      // Presses on the plain border or caption are consumed too, with no effect.
      return true;
    default: return false;
  }
}

TrackEvent NextTrackEvent(HWND hwnd, bool client, const DWORD* deadline, POINT* screen, DWORD* time) {
  // Both ranges end at the button's lift, which leaves double clicks in the queue.
  const UINT lo = client ? WM_MOUSEMOVE : WM_NCMOUSEMOVE, hi = client ? WM_LBUTTONUP : WM_NCLBUTTONUP;
  for (;;) {
    MSG m;
    // Looked at before being removed: an event later than the deadline must stay queued for the
    // next call.
    if (PeekMessageW(&m, hwnd, lo, hi, PM_NOREMOVE)) {
      // An event at the very tick of the deadline comes first.
      if (deadline && static_cast<int32_t>(m.time - *deadline) > 0) {
        if (time) *time = *deadline;
        return TrackEvent::kTimeout;
      }
      PeekMessageW(&m, hwnd, lo, hi, PM_REMOVE);
      POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
      // Client mouse messages carry client coordinates and non-client ones screen coordinates; the
      // caller gets screen coordinates either way.
      if (client) ClientToScreen(hwnd, &p);
      if (screen) *screen = p;
      if (time) *time = m.time;
      if (m.message == (client ? WM_LBUTTONUP : WM_NCLBUTTONUP)) return TrackEvent::kUp;
      if (m.message == (client ? WM_MOUSEMOVE : WM_NCMOUSEMOVE)) return TrackEvent::kMove;
      continue;  // a second down while tracking
    }
    // The lift went elsewhere (the window was hidden or lost the stylus).
    if (!IsWindow(hwnd) || !(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) {
      if (screen) *screen = input::LastStylusPoint();
      if (time) *time = GetTickCount();
      return TrackEvent::kUp;
    }
    DWORD now = GetTickCount();
    if (deadline) {
      int32_t left = static_cast<int32_t>(*deadline - now);
      if (left <= 0) {
        if (time) *time = now;
        return TrackEvent::kTimeout;
      }
      MsgWaitForMessages(static_cast<DWORD>(left));
    } else {
      // Without a deadline the wait is still cut into short pieces, so that the window and the
      // stylus are checked again even if no message comes.
      MsgWaitForMessages(100);
    }
  }
}

}  // namespace win
}  // namespace plat
