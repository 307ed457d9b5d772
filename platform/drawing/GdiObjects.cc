// Drawing objects, regions and device contexts: creation, selection, state
// and clipping. Stock objects are made once and shared (immutable).
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/drawing/Gdi_private.h"
#include "platform/drawing/Screen.h"
#include "platform/drawing/SystemColors.h"
#include "platform/drawing/WindowDc.h"
#include "platform/errors/LastError.h"

namespace plat {

// ---- rectangles ----

bool SetRect(RECT* r, int left, int top, int right, int bottom) {
  if (!r) return false;
  *r = {left, top, right, bottom};
  return true;
}
bool SetRectEmpty(RECT* r) { return SetRect(r, 0, 0, 0, 0); }
bool CopyRect(RECT* dst, const RECT* src) {
  if (!dst || !src) return false;
  *dst = *src;
  return true;
}
// A null pointer counts as empty, and so does an inverted rectangle, such as left 10 and right 5.
bool IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
// Left and top are inside, right and bottom are not: in {0, 0, 10, 10} the point (9, 9) is in and
// (10, 9) is out.
bool PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
bool EqualRect(const RECT* a, const RECT* b) { return a && b && *a == *b; }
bool IntersectRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return false;
  // Built in a local first, so dst may be the same rectangle as a or b. Rectangles that only touch
  // give an empty result, which is stored as all zeros with a false return.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *dst = {0, 0, 0, 0};
    return false;
  }
  *dst = r;
  return true;
}
bool UnionRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return false;
  // An empty rectangle adds nothing to the union, so its coordinates must not stretch the result.
  // When both are empty, dst receives b and the return is false.
  if (IsRectEmpty(a)) return CopyRect(dst, b) && !IsRectEmpty(b);
  if (IsRectEmpty(b)) return CopyRect(dst, a);
  *dst = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
          std::max(a->bottom, b->bottom)};
  return true;
}
bool OffsetRect(RECT* r, int dx, int dy) {
  if (!r) return false;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return true;
}
bool InflateRect(RECT* r, int dx, int dy) {
  if (!r) return false;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return true;
}

namespace gdi {
namespace {

// The shared objects behind GetStockObject and the defaults of new contexts. The array order
// matters, because GetStockObject turns its argument straight into an index.
struct Stock {
  PenObj* pens[3];
  BrushObj* brushes[6];
  FontObj* systemFont;
  BitmapObj* oneByOne;
};

PenObj* MakePen(int style, int width, COLORREF c) {
  auto* p = new PenObj;
  // Only the low 24 bits of a colour are kept; anything in the top byte is dropped.
  p->lp = {uint32_t(style), {width, 0}, c & 0xFFFFFF};
  return p;
}

BrushObj* MakeSolid(COLORREF c) {
  auto* b = new BrushObj;
  b->lb = {BS_SOLID, c & 0xFFFFFF, 0};
  return b;
}

const Stock& Stocks() {
  // A function-local static is built once, on first use, even if several threads arrive together.
  // The objects stay for the life of the process, since DeleteObject turns away anything marked
  // stock.
  static const Stock stock = [] {
    Stock s{};
    s.pens[0] = MakePen(PS_SOLID, 0, RGB(255, 255, 255));
    s.pens[1] = MakePen(PS_SOLID, 0, 0);
    s.pens[2] = MakePen(PS_NULL, 0, 0);
    const COLORREF greys[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                              RGB(64, 64, 64), 0};
    // Slots 0 to 4 run from white down to black, and slot 5 is the null brush, in the order of the
    // WHITE_BRUSH to NULL_BRUSH range.
    for (int i = 0; i < 5; ++i) s.brushes[i] = MakeSolid(greys[i]);
    s.brushes[5] = new BrushObj;
    s.brushes[5]->lb = {BS_NULL, 0, 0};
    for (auto* p : s.pens) p->stock = true;
    for (auto* b : s.brushes) b->stock = true;
    s.systemFont = new FontObj;
    s.systemFont->stock = true;
    // A negative height asks for a character height rather than a cell height. At the 192 dots per
    // inch that GetDeviceCaps reports, 24 pixels are 24 * 72 / 192 = 9 points.
    s.systemFont->lf.lfHeight = -24;
    s.systemFont->lf.lfWeight = FW_NORMAL;
    s.systemFont->lf.lfCharSet = DEFAULT_CHARSET;
    s.oneByOne = new BitmapObj;
    s.oneByOne->surface = std::make_unique<Surface>(1, 1);
    s.oneByOne->stock = true;
    return s;
  }();
  return stock;
}

// Finds the counter that tells how many context states, current or saved, hold the object. Regions
// have none, because selecting one copies it, so they give null like an unknown object.
std::atomic<int>* SelectCount(HGDIOBJ h) {
  if (auto* p = AsPen(h)) return &p->selected;
  if (auto* b = AsBrush(h)) return &b->selected;
  if (auto* f = AsFont(h)) return &f->selected;
  if (auto* m = AsBitmap(h)) return &m->selected;
  return nullptr;
}

// Adds one hold on every object in a state. Each call must be matched by one Release of the same
// objects, or DeleteObject will refuse them for good. The bitmap is null in contexts that draw on
// a surface directly.
void Acquire(const DcState& s) {
  ++s.pen->selected;
  ++s.brush->selected;
  ++s.font->selected;
  if (s.bitmap) ++s.bitmap->selected;
}
void Release(const DcState& s) {
  --s.pen->selected;
  --s.brush->selected;
  --s.font->selected;
  if (s.bitmap) --s.bitmap->selected;
}

// A new context starts with the black pen, the white brush and the system font. A memory context
// also gets the shared 1x1 bitmap, so SelectObject always has an earlier bitmap to hand back.
DcState DefaultState(bool memory) {
  DcState s{};
  const Stock& st = Stocks();
  s.pen = st.pens[1];
  s.brush = st.brushes[0];
  s.font = st.systemFont;
  s.bitmap = memory ? st.oneByOne : nullptr;
  return s;
}

}  // namespace

BrushObj* BrushFromArg(HBRUSH b) {
  uintptr_t v = reinterpret_cast<uintptr_t>(b);
  // A brush argument may be a system colour index plus one instead of a real handle: the value 6
  // means colour 5. This test must come before AsBrush, which would otherwise be given a small
  // number as if it were an object.
  if (v >= 1 && v <= 64) return AsBrush(GetSysColorBrush(int(v - 1)));
  return AsBrush(b);
}

HGDIOBJ StockFontObject() { return Stocks().systemFont; }

}  // namespace gdi

using namespace gdi;

// ---- objects ----

HGDIOBJ GetStockObject(int which) {
  const Stock& s = Stocks();
  if (which >= WHITE_BRUSH && which <= NULL_BRUSH) return s.brushes[which];
  if (which >= WHITE_PEN && which <= NULL_PEN) return s.pens[which - WHITE_PEN];
  if (which == SYSTEM_FONT || which == DEFAULT_GUI_FONT) return s.systemFont;
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

HPEN CreatePen(int style, int width, COLORREF color) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A negative width becomes 0 rather than an error.
  return MakePen(style, std::max(width, 0), color);
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
  if (!lp) return nullptr;
  return CreatePen(int(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF color) { return MakeSolid(color); }

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  BitmapObj* bm = AsBitmap(bitmap);
  if (!bm || !bm->surface || bm->surface->width() == 0 || bm->surface->height() == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto* b = new BrushObj;
  b->lb = {BS_PATTERN, 0, 0};
  const Surface& src = *bm->surface;
  // The pixels are copied row by row into the brush's own surface, so the caller may change or
  // delete the bitmap afterwards.
  b->pattern = std::make_unique<Surface>(src.width(), src.height());
  std::vector<uint32_t> line(size_t(src.width()));
  for (int y = 0; y < src.height(); ++y) {
    src.ReadSpan(0, y, src.width(), line.data());
    b->pattern->WriteSpan(0, y, src.width(), line.data());
  }
  return b;
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  if (lb->lbStyle == BS_SOLID) return CreateSolidBrush(lb->lbColor);
  // This hands out the shared stock brush, not a new one; a later DeleteObject on it returns false
  // and does no harm.
  if (lb->lbStyle == BS_NULL) return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  if (lb->lbStyle == BS_PATTERN)
    return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

HBITMAP CreateBitmap(int width, int height, unsigned planes, unsigned bpp, const void* bits) {
  // Zero sizes are accepted here, which is why CreatePatternBrush checks for an empty surface
  // itself.
  if (width < 0 || height < 0 || planes != 1 || (bpp != 1 && bpp != 24 && bpp != 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* b = new BitmapObj;
  if (bits && bpp == 32) {
    // Same layout as the surface's rows.
    b->surface = std::make_unique<Surface>(width, height, bits);
    return b;
  }
  b->surface = std::make_unique<Surface>(width, height);
  if (bits) {
    const auto* src = static_cast<const uint8_t*>(bits);
    // Source rows are padded to a multiple of two bytes. At 24 bits, a width of 3 needs 9 bytes
    // and takes (72 + 15) / 16 * 2 = 10.
    int stride = ((width * int(bpp) + 15) / 16) * 2;
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = src + size_t(y) * stride;
      for (int x = 0; x < width; ++x) {
        uint32_t px;
        // In one-bit rows the highest bit is the leftmost pixel: x = 10 reads byte 1 with mask
        // 0x20, and a set bit becomes white. In 24-bit rows the bytes come blue, green, red and
        // are packed as 0xRRGGBB.
        if (bpp == 1)
          px = (row[x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFF : 0;
        else
          px = row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16);
        b->surface->Set(x, y, px);
      }
    }
  }
  return b;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  if (width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The context argument is ignored: the bitmap is 32 bits per pixel whatever it is compatible
  // with.
  return CreateBitmap(width, height, 1, 32, nullptr);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, uint32_t, void** bits, void*, uint32_t) {
  // Cleared before any check, so a caller never sees a stale pointer after a failure.
  if (bits) *bits = nullptr;
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  int bpp = h.biBitCount;
  // The size limits are checked before the arithmetic below, which keeps the negated height and
  // the stride times height in range.
  if ((bpp != 24 && bpp != 32) || h.biCompression != BI_RGB || h.biWidth <= 0 ||
      h.biHeight == 0 || h.biWidth > 16384 || h.biHeight > 16384 || h.biHeight < -16384) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int width = h.biWidth, height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // DIB rows are padded to four bytes: 10 pixels at 24 bits need 30 bytes and take (240 + 31) / 32
  // * 4 = 32. A positive height means the rows are stored bottom-up, a negative one top-down.
  int stride = ((width * bpp + 31) / 32) * 4;
  auto* b = new BitmapObj;
  b->dib = true;
  b->dibBits.assign(size_t(stride) * height, 0);
  b->surface =
      std::make_unique<Surface>(width, height, bpp, stride, h.biHeight > 0, b->dibBits.data());
  // The caller gets a pointer into the bitmap's own buffer, the same one the surface was given.
  // dibBits must therefore not be resized later, and the pointer ends with the bitmap.
  if (bits) *bits = b->dibBits.data();
  return b;
}

bool GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size) {
  BitmapObj* b = AsBitmap(bitmap);
  if (!b || !size) return false;
  *size = {b->surface->width(), b->surface->height()};
  return true;
}

Surface* GetBitmapSurface(HBITMAP bitmap) {
  BitmapObj* b = AsBitmap(bitmap);
  return b ? b->surface.get() : nullptr;
}

bool DeleteObject(HGDIOBJ obj) {
  if (!obj) return false;
  // Regions are handled first because they have no selection count: contexts keep copies, so a
  // region can go at any time.
  if (auto* r = AsRegion(obj)) {
    delete r;
    return true;
  }
  std::atomic<int>* sel = SelectCount(obj);
  if (!sel) return false;
  bool stock = false;
  if (auto* p = AsPen(obj)) stock = p->stock;
  if (auto* b = AsBrush(obj)) stock = b->stock;
  if (auto* f = AsFont(obj)) stock = f->stock;
  if (auto* m = AsBitmap(obj)) stock = m->stock;
  // An object held by a context, even only in a state kept by SaveDC, is not deleted. Select
  // another object or restore the state first, then delete.
  if (stock || *sel > 0) return false;
  delete obj;
  return true;
}

// With a null out, returns the size needed for that kind of object. A buffer that is too small
// gets nothing and the result is 0; otherwise the structure is copied and its size returned.
int GetObject(HGDIOBJ obj, int size, void* out) {
  if (auto* b = AsBitmap(obj)) {
    if (!out) return int(sizeof(BITMAP));
    if (size < int(sizeof(BITMAP))) return 0;
    const Surface& s = *b->surface;
    // Only a DIB section exposes its bits and real stride. Other bitmaps report a null pointer and
    // rows of width * 4 bytes.
    BITMAP bm{0,
              s.width(),
              s.height(),
              b->dib ? s.stride() : s.width() * 4,
              1,
              uint16_t(s.bpp()),
              b->dib ? static_cast<void*>(b->dibBits.data()) : nullptr};
    std::memcpy(out, &bm, sizeof bm);
    return int(sizeof bm);
  }
  if (auto* p = AsPen(obj)) {
    if (!out) return int(sizeof(LOGPEN));
    if (size < int(sizeof(LOGPEN))) return 0;
    std::memcpy(out, &p->lp, sizeof p->lp);
    return int(sizeof p->lp);
  }
  if (auto* br = AsBrush(obj)) {
    if (!out) return int(sizeof(LOGBRUSH));
    if (size < int(sizeof(LOGBRUSH))) return 0;
    LOGBRUSH lb = br->lb;
    // A system colour brush reports the colour as it is now. The lookup goes into the local copy,
    // leaving the brush itself unchanged.
    if (br->sysColor >= 0) lb.lbColor = GetSysColor(br->sysColor);
    std::memcpy(out, &lb, sizeof lb);
    return int(sizeof lb);
  }
  if (auto* f = AsFont(obj)) {
    if (!out) return int(sizeof(LOGFONT));
    if (size < int(sizeof(LOGFONT))) return 0;
    std::memcpy(out, &f->lf, sizeof f->lf);
    return int(sizeof f->lf);
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

// ---- regions ----

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto* r = new RegionObj;
  // Corners may come in either order; they are sorted here, so (10, 10, 0, 0) gives the region
  // from 0 to 10.
  r->region = Region(RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                          std::max(top, bottom)});
  return r;
}
HRGN CreateRectRgnIndirect(const RECT* r) {
  return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr;
}
const Region* RegionOf(HRGN rgn) {
  auto* r = AsRegion(rgn);
  return r ? &r->region : nullptr;
}
Region* MutableRegionOf(HRGN rgn) {
  auto* r = AsRegion(rgn);
  return r ? &r->region : nullptr;
}

namespace {
int Kind(const Region& r) {
  if (r.IsEmpty()) return NULLREGION;
  return r.rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
}  // namespace

// Combines a and b into dst, which must already be a region. The work is done in a copy, so dst
// may also be a or b, and an unknown mode leaves it untouched. RGN_COPY ignores b, which may then
// be null.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  Region* d = MutableRegionOf(dst);
  const Region* ra = RegionOf(a);
  const Region* rb = RegionOf(b);
  if (!d || !ra || (mode != RGN_COPY && !rb)) return ERROR_REGION;
  Region result = *ra;
  switch (mode) {
    case RGN_AND: result.Intersect(*rb); break;
    case RGN_OR: result.Union(*rb); break;
    case RGN_DIFF: result.Subtract(*rb); break;
    // Builds (a minus b) plus (b minus a). With a spanning 0 to 10 and b 5 to 15 on one axis, the
    // result is 0 to 5 and 10 to 15.
    case RGN_XOR: {
      Region other = *rb;
      other.Subtract(*ra);
      result.Subtract(*rb);
      result.Union(other);
      break;
    }
    case RGN_COPY: break;
    default: return ERROR_REGION;
  }
  *d = result;
  return Kind(*d);
}

int GetRgnBox(HRGN rgn, RECT* box) {
  const Region* r = RegionOf(rgn);
  if (!r || !box) return ERROR_REGION;
  *box = r->Bounds();
  return Kind(*r);
}
bool PtInRegion(HRGN rgn, int x, int y) {
  const Region* r = RegionOf(rgn);
  return r && r->Contains(x, y);
}
bool SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
  Region* r = MutableRegionOf(rgn);
  if (!r) return false;
  *r = Region(RECT{left, top, right, bottom});
  return true;
}
int OffsetRgn(HRGN rgn, int dx, int dy) {
  Region* r = MutableRegionOf(rgn);
  if (!r) return ERROR_REGION;
  r->Offset(dx, dy);
  return Kind(*r);
}

// ---- contexts ----

namespace {
// Bumped on every change of the windows' layout; starts above the 0 a new
// following context has seen.
std::atomic<uint64_t> g_layoutGeneration{1};
}  // namespace

// Only the counter moves here. Each following context notices the new value the next time Follow
// runs and refreshes then, so many layout changes in a row cost it one refresh.
void NoteWindowLayoutChanged() { g_layoutGeneration.fetch_add(1, std::memory_order_relaxed); }

void DeviceContext::Follow() const {
  if (!refresh) return;
  const uint64_t now = g_layoutGeneration.load(std::memory_order_relaxed);
  if (now == layoutSeen) return;
  // Recorded before the callback runs, so that a call to target() from inside the refresh returns
  // at once instead of starting it again.
  layoutSeen = now;
  refresh(const_cast<DeviceContext*>(this), window);
}

// The surface to draw on now, brought up to date with the window first. Callers must allow for
// null and should not keep the pointer across a layout change or a new bitmap selection.
Surface* DeviceContext::target() const {
  Follow();
  if (memory) return state.bitmap ? state.bitmap->surface.get() : nullptr;
  return surface;
}

const Region& DeviceContext::Clip() const {
  // This has to come first: following the window may replace the visible region and drop the
  // cached clip, which the test below then sees.
  Surface* s = target();
  const int w = s ? s->width() : 0, h = s ? s->height() : 0;
  // The cache notices a different surface or size by itself. It can't notice a new visible region
  // or user clip, so code that changes either must call ClipChanged.
  if (clipBuilt_ && clipTarget_ == s && clipWidth_ == w && clipHeight_ == h) return clip_;
  // The clip is in surface coordinates: the whole surface, cut by the window's visible part unless
  // this is a memory context, then by the user clip. Without a surface it is empty, so nothing is
  // drawn.
  clip_ = s ? Region(RECT{0, 0, w, h}) : Region();
  if (s && !memory) clip_.Intersect(visible);
  if (s && state.hasUserClip) clip_.Intersect(state.userClip);
  clipBuilt_ = true;
  clipTarget_ = s;
  clipWidth_ = w;
  clipHeight_ = h;
  return clip_;
}

// Gives the same answer as Clip() for one point, but tests the parts directly and so doesn't have
// to build the combined region.
bool DeviceContext::ClipContains(int x, int y) const {
  Surface* s = target();
  if (!s || x < 0 || y < 0 || x >= s->width() || y >= s->height()) return false;
  if (!memory && !visible.Contains(x, y)) return false;
  return !state.hasUserClip || state.userClip.Contains(x, y);
}

HDC CreateCompatibleDC(HDC) {
  auto* dc = new DeviceContext;
  dc->memory = true;
  dc->state = DefaultState(true);
  Acquire(dc->state);
  return dc;
}

HDC CreateSurfaceDC(Surface* surface, POINT origin, const Region& visible) {
  if (!surface) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* dc = new DeviceContext;
  // The pointer is kept as given, so the surface must stay alive for as long as the context draws
  // on it.
  dc->surface = surface;
  dc->origin = origin;
  dc->visible = visible;
  dc->state = DefaultState(false);
  Acquire(dc->state);
  return dc;
}

void FollowWindow(HDC dc, const void* window, WindowDcRefresh refresh) {
  if (!dc || dc->memory) return;
  dc->window = window;
  dc->refresh = refresh;
  // Marks the present layout as already seen, so the first refresh comes with the next change. The
  // origin and visible region must be right when this is called.
  dc->layoutSeen = g_layoutGeneration.load(std::memory_order_relaxed);
}

bool SetSurfaceDCArea(HDC dc, POINT origin, const Region& visible) {
  if (!dc || dc->memory) return false;
  // Clips set by the window hold to the window.
  const int dx = origin.x - dc->origin.x, dy = origin.y - dc->origin.y;
  if (dx != 0 || dy != 0) {
    if (dc->state.hasUserClip) dc->state.userClip.Offset(dx, dy);
    for (gdi::DcState& saved : dc->saved)
      if (saved.hasUserClip) saved.userClip.Offset(dx, dy);
  }
  dc->origin = origin;
  dc->visible = visible;
  dc->ClipChanged();
  return true;
}

Surface* GetDCSurface(HDC dc) { return dc ? dc->target() : nullptr; }

bool DeleteDC(HDC dc) {
  if (!dc) return false;
  // The current state and each saved one hold their objects separately, so all are released;
  // otherwise the objects could never be deleted.
  Release(dc->state);
  for (const DcState& s : dc->saved) Release(s);
  delete dc;
  return true;
}

int SaveDC(HDC dc) {
  if (!dc) return 0;
  dc->saved.push_back(dc->state);
  // The saved copy takes its own hold, so its pen, brush, font and bitmap outlive being replaced
  // in the current state. The level returned counts from 1.
  Acquire(dc->state);
  return int(dc->saved.size());
}

bool RestoreDC(HDC dc, int level) {
  if (!dc) return false;
  int n = int(dc->saved.size());
  // Negative levels count back from the newest: with three saved, -1 becomes 3 and -3 becomes 1.
  if (level < 0) level = n + 1 + level;
  if (level < 1 || level > n) return false;
  // The current state's hold is given up, while the restored state brings along the one it took in
  // SaveDC, so no Acquire follows. The loop starts at level, past the restored entry, and releases
  // just the newer ones being thrown away.
  Release(dc->state);
  dc->state = dc->saved[size_t(level - 1)];
  dc->ClipChanged();
  for (int i = level; i < n; ++i) Release(dc->saved[size_t(i)]);
  dc->saved.resize(size_t(level - 1));
  return true;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj) {
  if (!dc || !obj) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DcState& s = dc->state;
  HGDIOBJ old = nullptr;
  if (auto* p = AsPen(obj)) {
    old = s.pen;
    // The old object loses its hold here and the new one gains it at the end. Selecting the object
    // already in place therefore leaves its count as it was.
    --s.pen->selected;
    s.pen = p;
  } else if (auto* b = AsBrush(obj)) {
    old = s.brush;
    --s.brush->selected;
    s.brush = b;
  } else if (auto* f = AsFont(obj)) {
    old = s.font;
    --s.font->selected;
    s.font = f;
  } else if (auto* m = AsBitmap(obj)) {
    // A bitmap draws in one memory context at a time.
    if (!dc->memory || (m->selected > 0 && m != s.bitmap && !m->stock)) {
      // Refused in a surface context, and for a bitmap already held elsewhere. The context's
      // current bitmap may be selected again, and the stock one is exempt because every new memory
      // context shares it.
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    old = s.bitmap;
    --s.bitmap->selected;
    s.bitmap = m;
    // The bitmap's size sets the limits of the clip.
    dc->ClipChanged();
  } else if (auto* r = AsRegion(obj)) {
    // For a region the result is the region kind as a number in pointer form, not an earlier
    // object, so it must not be selected back or deleted.
    return reinterpret_cast<HGDIOBJ>(uintptr_t(SelectClipRgn(dc, r)));
  } else {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ++*SelectCount(obj);
  return old;
}

HGDIOBJ GetCurrentObject(HDC dc, unsigned type) {
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return dc->state.pen;
    case OBJ_BRUSH: return dc->state.brush;
    case OBJ_FONT: return dc->state.font;
    case OBJ_BITMAP: return dc->state.bitmap;
  }
  return nullptr;
}

int GetDeviceCaps(HDC dc, int index) {
  Surface* s = dc ? dc->target() : nullptr;
  switch (index) {
    // With no context or no surface, the sizes are those of the screen.
    case HORZRES: return s ? s->width() : GetScreenSurface()->width();
    case VERTRES: return s ? s->height() : GetScreenSurface()->height();
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 192;
  }
  return 0;
}

COLORREF SetTextColor(HDC dc, COLORREF c) {
  if (!dc) return CLR_INVALID;
  // Setters of this kind return the previous value, so a caller can put it back later. The top
  // byte of the colour is dropped.
  return std::exchange(dc->state.textColor, c & 0xFFFFFF);
}
COLORREF GetTextColor(HDC dc) { return dc ? dc->state.textColor : CLR_INVALID; }
COLORREF SetBkColor(HDC dc, COLORREF c) {
  if (!dc) return CLR_INVALID;
  return std::exchange(dc->state.bkColor, c & 0xFFFFFF);
}
COLORREF GetBkColor(HDC dc) { return dc ? dc->state.bkColor : CLR_INVALID; }
int SetBkMode(HDC dc, int mode) {
  // Zero means failure and leaves the mode as it was; it can't be mistaken for an earlier valid
  // mode.
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return std::exchange(dc->state.bkMode, mode);
}
int GetBkMode(HDC dc) { return dc ? dc->state.bkMode : 0; }
int SetROP2(HDC dc, int mode) {
  if (!dc || mode < R2_BLACK || mode > R2_WHITE) return 0;
  return std::exchange(dc->state.rop2, mode);
}
int GetROP2(HDC dc) { return dc ? dc->state.rop2 : 0; }
unsigned SetTextAlign(HDC dc, unsigned align) {
  if (!dc) return 0xFFFFFFFF;
  return std::exchange(dc->state.textAlign, align);
}
unsigned GetTextAlign(HDC dc) { return dc ? dc->state.textAlign : 0; }

bool SetViewportOrgEx(HDC dc, int x, int y, POINT* old) {
  if (!dc) return false;
  if (old) *old = dc->state.viewport;
  // The clip needs no rebuild, because it is held in surface coordinates and does not depend on
  // the viewport.
  dc->state.viewport = {x, y};
  return true;
}
bool GetViewportOrgEx(HDC dc, POINT* org) {
  if (!dc || !org) return false;
  *org = dc->state.viewport;
  return true;
}
bool SetBrushOrgEx(HDC dc, int x, int y, POINT* old) {
  if (!dc) return false;
  if (old) *old = dc->state.brushOrg;
  dc->state.brushOrg = {x, y};
  return true;
}

// ---- clipping ----

int GetClipBox(HDC dc, RECT* box) {
  if (!dc || !box) return ERROR_REGION;
  Region c = dc->Clip();
  *box = c.Bounds();
  // Converts the box from surface to drawing coordinates: with dx() at 10, a clip from 10 to 50 is
  // reported as 0 to 40. An empty box is left unshifted.
  if (!c.IsEmpty()) OffsetRect(box, -dc->dx(), -dc->dy());
  return Kind(c);
}

namespace {
// Gives the user clip for editing and drops the cached one. If none was set, it starts as the
// whole surface, so that intersecting or subtracting has something to work on. Make the edit
// before the next call to Clip(), which caches what it finds.
Region& UserClip(HDC dc) {
  dc->ClipChanged();
  if (!dc->state.hasUserClip) {
    Surface* s = dc->target();
    dc->state.userClip = Region(RECT{0, 0, s ? s->width() : 0, s ? s->height() : 0});
    dc->state.hasUserClip = true;
  }
  return dc->state.userClip;
}
}  // namespace

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  if (!dc) return ERROR_REGION;
  // The rectangle comes in drawing coordinates and is moved to surface ones: with dx() at 10, 0 to
  // 20 cuts the clip to 10 to 30. Repeated calls can only narrow it.
  UserClip(dc).Intersect(RECT{left + dc->dx(), top + dc->dy(), right + dc->dx(), bottom + dc->dy()});
  return Kind(dc->Clip());
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  if (!dc) return ERROR_REGION;
  UserClip(dc).Subtract(RECT{left + dc->dx(), top + dc->dy(), right + dc->dx(), bottom + dc->dy()});
  return Kind(dc->Clip());
}

int SelectClipRgn(HDC dc, HRGN rgn) {
  if (!dc) return ERROR_REGION;
  dc->ClipChanged();
  if (!rgn) {
    // A null region removes the user clip, leaving only the surface and visible limits.
    dc->state.hasUserClip = false;
    dc->state.userClip.Clear();
    return Kind(dc->Clip());
  }
  const Region* r = RegionOf(rgn);
  if (!r) return ERROR_REGION;
  // The region is given relative to the window's origin, like the phone's.
  Region moved = *r;
  // The origin may be out of date until the window is followed, so this comes before it is read.
  // The viewport is not added, unlike in IntersectClipRect. The context keeps its own copy, and
  // the caller still owns the region.
  dc->Follow();
  moved.Offset(dc->origin.x, dc->origin.y);
  dc->state.userClip = moved;
  dc->state.hasUserClip = true;
  return Kind(dc->Clip());
}

bool PtVisible(HDC dc, int x, int y) {
  return dc && dc->ClipContains(x + dc->dx(), y + dc->dy());
}

}  // namespace plat
