// Window device contexts on the screen surface: visible areas, BeginPaint
// and EndPaint. Geometry is read under State::mu; drawing happens on the
// calling (UI) thread.
#include "platform/windows/Paint.h"

#include "platform/drawing/Gdi.h"
#include "platform/drawing/Region.h"
#include "platform/drawing/Screen.h"
#include "platform/drawing/Surface.h"
#include "platform/drawing/SystemColors.h"
#include "platform/drawing/WindowDc.h"
#include "platform/windows/Messages.h"
#include "platform/windows/NonClient.h"
#include "platform/windows/Windows.h"
#include "platform/windows/WindowSystem_private.h"

namespace plat {
using namespace win;

namespace win {
std::vector<RECT> TakeUpdateRegion(HWND hwnd, bool* erase);
void CaretBeginPaint(const RECT& screenBounds);  // Caret.cc
void CaretEndPaint();
}

namespace {

RECT ScreenWindowRectLocked(const Window* w) {
  RECT r = w->rect;
  if (w->style & WS_CHILD)
    if (const Window* p = FindLocked(w->parent)) {
      POINT o = ClientOriginLocked(p);
      r = RECT{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
    }
  return r;
}

RECT ScreenClientRectLocked(const Window* w) {
  POINT o = ClientOriginLocked(w);
  RECT c = ClientRectLocked(w);
  return RECT{o.x, o.y, o.x + c.right, o.y + c.bottom};
}

bool Overlaps(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The screen rectangle of a window of a sibling list whose children sit at
// `origin`, the parent's client origin (read once for the whole list).
RECT ScreenRectAt(const Window* w, POINT origin) {
  RECT r = w->rect;
  if (w->style & WS_CHILD) r = RECT{r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y};
  return r;
}

// Subtracts the visible windows in front of `hwnd` in a sibling list; a
// WS_EX_TRANSPARENT one (a group box round its buttons) covers nothing.
// Windows beside the region, as the fields round a body are, cost only a
// rectangle test.
void SubtractFrontSiblingsLocked(Region* region, const std::vector<HWND>& siblings, HWND hwnd, POINT origin) {
  const RECT bounds = region->Bounds();
  for (HWND s : siblings) {
    if (s == hwnd) break;
    const Window* sw = FindLocked(s);
    if (!sw || !(sw->style & WS_VISIBLE) || sw->messageOnly || (sw->exStyle & WS_EX_TRANSPARENT)) continue;
    const RECT r = ScreenRectAt(sw, origin);
    if (Overlaps(r, bounds)) region->Subtract(r);
  }
}

// The visible part of `area` (screen coordinates) of a window: inside its
// parents' client areas, not under windows in front.
Region VisibleAreaLocked(const Window* w, const RECT& area) {
  Region region(area);
  if (w->style & WS_CLIPCHILDREN) {
    const POINT origin = ClientOriginLocked(w);
    for (HWND c : w->children)
      if (const Window* cw = FindLocked(c); cw && (cw->style & WS_VISIBLE)) region.Subtract(ScreenRectAt(cw, origin));
  }
  // Up the chain: each parent's client area clips, siblings in front cover.
  const Window* cur = w;
  while (cur && (cur->style & WS_CHILD)) {
    const Window* p = FindLocked(cur->parent);
    if (!p) break;
    const POINT origin = ClientOriginLocked(p);
    const RECT client = ClientRectLocked(p);
    region.Intersect(RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom});
    if (region.IsEmpty()) return region;
    SubtractFrontSiblingsLocked(&region, p->children, cur->hwnd, origin);
    cur = p;
  }
  if (cur && !region.IsEmpty()) SubtractFrontSiblingsLocked(&region, S().topLevels, cur->hwnd, POINT{0, 0});
  Surface* screen = GetScreenSurface();
  if (screen) region.Intersect(RECT{0, 0, screen->width(), screen->height()});
  return region;
}

Region VisibleClientLocked(HWND hwnd) {
  const Window* w = FindLocked(hwnd);
  if (!w || !IsVisibleLocked(w)) return Region();
  return VisibleAreaLocked(w, ScreenClientRectLocked(w));
}

bool IsSysColorBrush(HBRUSH brush) { return reinterpret_cast<uintptr_t>(brush) <= 64; }

}  // namespace

Region GetVisibleClientRegion(HWND hwnd) {
  std::lock_guard<std::mutex> lock(S().mu);
  return VisibleClientLocked(hwnd);
}

namespace {

// The client area's origin and visible part; false when there is no window.
bool ClientArea(HWND hwnd, POINT* origin, Region* visible) {
  std::lock_guard<std::mutex> lock(S().mu);
  Window* w = FindLocked(hwnd);
  if (!w) return false;
  *visible = VisibleClientLocked(hwnd);
  *origin = ClientOriginLocked(w);
  return true;
}

// The whole window's origin and visible part.
bool WindowArea(HWND hwnd, POINT* origin, Region* visible) {
  std::lock_guard<std::mutex> lock(S().mu);
  Window* w = FindLocked(hwnd);
  if (!w) return false;
  const RECT wr = ScreenWindowRectLocked(w);
  *origin = POINT{wr.left, wr.top};
  *visible = IsVisibleLocked(w) ? VisibleAreaLocked(w, wr) : Region();
  return true;
}

// A context kept past a move, a scroll or a show goes on drawing where its
// window is now, as the phone's does; a destroyed window's draws nowhere.
template <bool (*Area)(HWND, POINT*, Region*)>
void FollowArea(HDC dc, const void* window) {
  POINT origin{0, 0};
  Region visible;
  if (!Area(static_cast<HWND>(const_cast<void*>(window)), &origin, &visible)) visible = Region();
  SetSurfaceDCArea(dc, origin, visible);
}

}  // namespace

HDC GetDC(HWND hwnd) {
  Surface* screen = GetScreenSurface();
  if (!screen) return nullptr;
  if (!hwnd) return CreateSurfaceDC(screen, POINT{0, 0}, Region(RECT{0, 0, screen->width(), screen->height()}));
  Region visible;
  POINT origin;
  if (!ClientArea(hwnd, &origin, &visible)) return nullptr;
  HDC dc = CreateSurfaceDC(screen, origin, visible);
  FollowWindow(dc, hwnd, &FollowArea<ClientArea>);
  return dc;
}

HDC GetWindowDC(HWND hwnd) {
  Surface* screen = GetScreenSurface();
  if (!screen) return nullptr;
  if (!hwnd) return GetDC(nullptr);
  Region visible;
  POINT origin;
  if (!WindowArea(hwnd, &origin, &visible)) return nullptr;
  HDC dc = CreateSurfaceDC(screen, origin, visible);
  FollowWindow(dc, hwnd, &FollowArea<WindowArea>);
  return dc;
}

int ReleaseDC(HWND, HDC dc) { return dc && DeleteDC(dc) ? 1 : 0; }

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  if (!ps) return nullptr;
  *ps = PAINTSTRUCT{};
  bool erase = false;
  std::vector<RECT> update = TakeUpdateRegion(hwnd, &erase);
  Surface* screen = GetScreenSurface();
  if (!screen || !IsWindow(hwnd)) return nullptr;
  Region visible, paint;
  POINT origin;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    Window* w = FindLocked(hwnd);
    if (!w) return nullptr;
    visible = VisibleClientLocked(hwnd);
    origin = ClientOriginLocked(w);
  }
  for (const RECT& r : update) paint.Union(RECT{r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y});
  visible.Intersect(paint);
  HDC dc = CreateSurfaceDC(screen, origin, visible);
  if (dc) CaretBeginPaint(visible.Bounds());  // off the screen until EndPaint where painted
  RECT box = paint.Bounds();
  ps->hdc = dc;
  ps->rcPaint = RECT{box.left - origin.x, box.top - origin.y, box.right - origin.x, box.bottom - origin.y};
  ps->fErase = FALSE;
  if (erase && dc) ps->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (ps && ps->hdc) {
    DeleteDC(ps->hdc);
    CaretEndPaint();
  }
  return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
  if (!region) return InvalidateRect(hwnd, nullptr, erase);
  const Region* r = RegionOf(region);
  if (!r || !IsWindow(hwnd)) return FALSE;
  for (const RECT& part : r->rects()) InvalidateRect(hwnd, &part, erase);
  return TRUE;
}

int GetUpdateRgn(HWND hwnd, HRGN region, BOOL) {
  Region* out = MutableRegionOf(region);
  if (!out) return 0;
  Region update;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    Window* w = FindLocked(hwnd);
    if (!w) return 0;
    for (const RECT& r : w->update) update.Union(r);
  }
  *out = update;
  if (update.IsEmpty()) return NULLREGION;
  return update.rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

namespace win {
// WM_ERASEBKGND's default: the class background over the client area.
LRESULT EraseBackground(HWND hwnd, HDC dc) {
  HBRUSH brush = nullptr;
  RECT client{};
  {
    std::lock_guard<std::mutex> lock(S().mu);
    Window* w = FindLocked(hwnd);
    if (!w) return 0;
    brush = w->cls->background;
    client = ClientRectLocked(w);
  }
  if (!brush || !dc) return 0;
  if (IsSysColorBrush(brush)) brush = GetSysColorBrush(static_cast<int>(reinterpret_cast<uintptr_t>(brush)) - 1);
  if (!brush) return 0;
  FillRect(dc, &client, brush);
  return 1;
}
}  // namespace win

}  // namespace plat
