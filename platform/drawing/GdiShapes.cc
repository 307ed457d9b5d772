// Shapes: lines with thin, wide and dashed pens, rectangles, ellipses, round
// rectangles, polygons, pixels and rectangle fills. Every shape is cut into
// horizontal spans so that each pixel is written once (XOR drawing undoes).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <functional>
#include <limits>

#include "platform/drawing/Gdi_private.h"
#include "platform/drawing/SystemColors.h"

namespace plat {
namespace gdi {

// Draws lines, rectangles, ellipses, round rectangles, polygons and pixels into the surface of a
// device context. The public calls move logical coordinates to device ones with dx() and dy(),
// take pen, brush and raster operation from dc->state, and hand spans to a SpanWriter, which cuts
// them to the clip. Lines go through StrokeLine to ThinLine or WideLine, while closed shapes with
// solid borders go through FillRing, which asks for an outer and an inner span per row. MoveToEx
// and LineTo share the current position in dc->state.pos. SetPixel, GetPixel and DrawFocusRect
// reach the surface directly and do their own clipping.
uint32_t BrushPixelAt(const BrushObj* b, HDC dc, int x, int y) {
  if (b->lb.lbStyle == BS_PATTERN && b->pattern) {
    int w = b->pattern->width(), h = b->pattern->height();
    int px = (x - dc->origin.x - dc->state.brushOrg.x) % w;
    int py = (y - dc->origin.y - dc->state.brushOrg.y) % h;
    // C++ keeps the sign of the dividend in %, so left of or above the brush origin the remainder
    // is negative. With a tile 8 wide, -3 becomes 5, which keeps the tiling unbroken across the
    // origin.
    return b->pattern->Get(px < 0 ? px + w : px, py < 0 ? py + h : py);
  }
  // A system colour is looked up at each use instead of being stored, so a brush made earlier
  // follows a later colour change.
  COLORREF c = b->sysColor >= 0 ? GetSysColor(b->sysColor) : b->lb.lbColor;
  return PixelFromColor(c);
}

namespace {
// Stands in for the clip when there is no surface, so clip_ always points at a region. The object
// is static because the writer keeps its address.
const Region& NoArea() {
  static const Region none;
  return none;
}

// n pixels of p from row. Four pixels a store: -O2 leaves a word loop
// scalar, and a call per short span costs more than its stores. Long runs
// (backgrounds) go to the C library's wide fill, a cache line a step.
inline void FillWords(uint32_t* row, int n, uint32_t p) {
  // The wide fill below treats pixels as wchar_t, which only works where that type has 32 bits.
  // Elsewhere the build stops here.
  static_assert(sizeof(wchar_t) == sizeof(uint32_t));
  if (n >= 64) {
    std::wmemset(reinterpret_cast<wchar_t*>(row), wchar_t(p), size_t(n));
    return;
  }
  typedef uint32_t Four __attribute__((vector_size(16)));
  const Four four = {p, p, p, p};
  int i = 0;
  // memcpy is used because row + i need not lie on a 16-byte boundary. For n = 7 this stores one
  // group of four and the next loop the remaining three.
  for (; i + 4 <= n; i += 4) std::memcpy(row + i, &four, sizeof four);
  for (; i < n; ++i) row[i] = p;
}
}  // namespace

SpanWriter::SpanWriter(HDC dc)
    : dc_(dc), surface_(dc ? dc->target() : nullptr), clip_(surface_ ? &dc->Clip() : &NoArea()) {
  // Called once for the whole writer, so the span methods leave it out. SetPixel has no writer and
  // calls Touch itself.
  if (surface_) surface_->Touch();
}

// Paints [x0, x1) of row y, cut to each clip rectangle. With clip parts [0, 10) and [20, 40), a
// span [2, 30) becomes [2, 10) and [20, 30). The parts must not overlap, or XOR would undo itself
// where they do.
void SpanWriter::Fill(int y, int x0, int x1, uint32_t pixel, int rop2) {
  if (!surface_ || x1 <= x0 || rop2 == R2_NOP) return;
  for (const RECT& c : clip_->rects()) {
    if (y < c.top || y >= c.bottom) continue;
    int a = std::max(x0, int(c.left)), b = std::min(x1, int(c.right));
    if (a < b) Span(y, a, b, pixel, rop2);
  }
}

void SpanWriter::Fill(const RECT& r, uint32_t pixel, int rop2) {
  if (!surface_ || rop2 == R2_NOP) return;
  // Only a plain copy into 32-bit pixels can be stored as words. Any other operation has to read
  // the old pixels, and other depths go through WriteSpan, so both take the Span path.
  const bool plain = rop2 == R2_COPYPEN && surface_->bpp() == 32;
  // The fourth byte of a stored pixel is written as zero, whatever the caller passed in it.
  const uint32_t p = pixel & 0xFFFFFF;
  for (const RECT& c : clip_->rects()) {
    const int a = std::max(r.left, c.left), b = std::min(r.right, c.right);
    const int top = std::max(r.top, c.top), bottom = std::min(r.bottom, c.bottom);
    if (a >= b || top >= bottom) continue;
    if (!plain) {
      for (int y = top; y < bottom; ++y) Span(y, a, b, pixel, rop2);
      continue;
    }
    const int n = b - a;
    // Both tests are needed: the part must span the full width, and the rows must have no padding
    // between them, or the single fill would run into bytes that are not pixels.
    if (n == surface_->width() && surface_->stride() == n * 4) {
      // Whole rows lie end to end: one fill.
      uint8_t* first = surface_->row(surface_->bottomUp() ? bottom - 1 : top);
      FillWords(reinterpret_cast<uint32_t*>(first), n * (bottom - top), p);
      continue;
    }
    uint8_t* row = surface_->row(top);
    // One row further down the picture is one stride back in memory when the surface is bottom-up,
    // so the step is negative.
    const ptrdiff_t step = surface_->bottomUp() ? -ptrdiff_t(surface_->stride()) : surface_->stride();
    for (int y = top; y < bottom; ++y, row += step) FillWords(reinterpret_cast<uint32_t*>(row) + a, n, p);
  }
}

// Expects a span already cut to the clip with a < b, since it checks neither. Both Fill methods
// guarantee this before calling.
void SpanWriter::Span(int y, int a, int b, uint32_t pixel, int rop2) {
  const int n = b - a;
  if (rop2 == R2_COPYPEN && surface_->bpp() == 32) {
    FillWords(reinterpret_cast<uint32_t*>(surface_->row(y)) + a, n, pixel & 0xFFFFFF);
    return;
  }
  // line_ is a member so that its storage is reused from span to span instead of being allocated
  // for each row.
  line_.resize(size_t(n));
  if (rop2 == R2_COPYPEN) {
    std::fill(line_.begin(), line_.end(), pixel);
  } else {
    // The old pixels are fetched first because Rop2 combines each of them with the new one. The
    // whole line is then written back at once.
    surface_->ReadSpan(a, y, n, line_.data());
    for (uint32_t& d : line_) d = Rop2(rop2, pixel, d);
  }
  surface_->WriteSpan(a, y, n, line_.data());
}

// A missing or hollow brush leaves the pixels alone. A brush of one colour needs a single lookup
// for the whole span, while a pattern can change at every x and goes pixel by pixel through Plot,
// which clips each one.
void SpanWriter::FillBrush(int y, int x0, int x1, const BrushObj* brush, int rop2) {
  if (!brush || brush->lb.lbStyle == BS_NULL) return;
  if (brush->lb.lbStyle != BS_PATTERN) {
    Fill(y, x0, x1, BrushPixelAt(brush, dc_, x0, y), rop2);
    return;
  }
  for (int x = x0; x < x1; ++x) Plot(x, y, BrushPixelAt(brush, dc_, x, y), rop2);
}

void SpanWriter::Plot(int x, int y, uint32_t pixel, int rop2) {
  if (!surface_ || !clip_->Contains(x, y)) return;
  // The old pixel is read only when the operation needs it; a copy skips the read.
  surface_->Set(x, y, rop2 == R2_COPYPEN ? pixel : Rop2(rop2, pixel, surface_->Get(x, y)));
}

namespace {

// Dash lengths in pixels, on and off alternately.
std::vector<int> DashPattern(int style) {
  switch (style) {
    case PS_DASH: return {6, 3};
    case PS_DOT: return {1, 1};
    case PS_DASHDOT: return {6, 3, 1, 3};
    case PS_DASHDOTDOT: return {6, 3, 1, 3, 1, 3};
  }
  // Solid and inside-frame pens end up here, and so does any style not listed above. DashOn and
  // DashRun take the empty pattern as a line without gaps.
  return {};
}

// Used by WideLine, where the position is a fractional distance from the start. With the pattern
// {12, 6}, position 13 leaves 1 after the first dash, falls in entry 1 and is off; position 19
// wraps to 1 and is on.
bool DashOn(const std::vector<int>& pattern, double pos) {
  if (pattern.empty()) return true;
  int period = 0;
  for (int p : pattern) period += p;
  double m = std::fmod(pos, double(period));
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (m < pattern[i]) return i % 2 == 0;
    m -= pattern[i];
  }
  return true;
}

// Width 0 or less counts as one pixel. The pointer is not checked, so callers ask PenVisible
// first.
int PenWidth(const PenObj* p) { return std::max(1, int(p->lp.lopnWidth.x)); }
bool PenVisible(const PenObj* p) { return p && p->lp.lopnStyle != PS_NULL; }

// The dash state `pos` whole pixels along a line, and in `run` how many
// pixels from there keep it; an empty pattern is one endless dash.
bool DashRun(const std::vector<int>& pattern, int pos, int* run) {
  if (pattern.empty()) {
    *run = std::numeric_limits<int>::max();
    return true;
  }
  int period = 0;
  for (int p : pattern) period += p;
  // pos must not be negative. With {6, 3} and pos 7, m drops to 1 in the second entry, so the
  // answer is off with a run of 2.
  int m = pos % period;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (m < pattern[i]) {
      *run = pattern[i] - m;
      return i % 2 == 0;
    }
    m -= pattern[i];
  }
  *run = 1;
  return true;
}

// A thin line in device coordinates, the end point left out. A row (the
// rules and frames of most windows) goes as one span per dash.
void ThinLine(SpanWriter& w, int x0, int y0, int x1, int y1, uint32_t px, int rop2,
              const std::vector<int>& dash) {
  // A line of no length also lands here: n is 0 and nothing is drawn.
  if (y0 == y1) {
    const int n = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    for (int step = 0; step < n;) {
      int run = 0;
      const bool on = DashRun(dash, step, &run);
      // The last dash is cut to the pixels left, which keeps the end point out and also bounds the
      // endless run of a solid line.
      run = std::min(run, n - step);
      if (on) {
        // a and b are the first and last pixel of the dash in drawing direction, so a leftward
        // line needs them reordered. Going from 40 towards 2, a first dash of 6 gives a = 40 and b
        // = 35, filled as [35, 41).
        const int a = x0 + sx * step, b = x0 + sx * (step + run - 1);
        w.Fill(y0, std::min(a, b), std::max(a, b) + 1, px, rop2);
      }
      step += run;
    }
    return;
  }
  // Integer error stepping with dy kept negative. From (0, 0) to (3, 1), err starts at 2 and the
  // loop plots (0, 0), (1, 0) and (2, 1), then stops on reaching the end point.
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int step = 0, left = 0;
  bool on = true;
  while (x0 != x1 || y0 != y1) {
    // left starts at 0, so the first pixel fetches the first dash. After that the pattern is
    // consulted only when a run is used up.
    if (left == 0) on = DashRun(dash, step, &left);
    if (on) w.Plot(x0, y0, px, rop2);
    ++step;
    --left;
    // Both tests below must see the error as it was before this step. Reading err again after the
    // x move would spoil diagonal steps, where both apply.
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// A wide line with round ends: every pixel whose centre lies within half the
// width of the segment between the two pixel centres.
void WideLine(SpanWriter& w, int x0, int y0, int x1, int y1, int width, uint32_t px, int rop2,
              const std::vector<int>& dash) {
  double r = width / 2.0;
  double ax = x0 + 0.5, ay = y0 + 0.5, bx = x1 + 0.5, by = y1 + 0.5;
  double vx = bx - ax, vy = by - ay, len2 = vx * vx + vy * vy, len = std::sqrt(len2);
  int left = int(std::floor(std::min(ax, bx) - r)), right = int(std::ceil(std::max(ax, bx) + r));
  int top = int(std::floor(std::min(ay, by) - r)), bottom = int(std::ceil(std::max(ay, by) + r));
  std::vector<int> scaled = dash;
  // Dash lengths grow with the pen: {6, 3} at width 2 becomes 12 on and 6 off.
  for (int& d : scaled) d *= width;
  for (int y = top; y <= bottom; ++y) {
    int runStart = 0;
    bool inRun = false;
    // Goes one column past the box, where in stays false, so a run still open at the right edge
    // gets written.
    for (int x = left; x <= right + 1; ++x) {
      bool in = false;
      if (x <= right) {
        double cx = x + 0.5, cy = y + 0.5;
        // t is the nearest point of the segment as a fraction of its length. Clamping it to 0..1
        // makes the ends round, and a segment of no length keeps t = 0 and gives a dot.
        double t = len2 > 0 ? std::clamp(((cx - ax) * vx + (cy - ay) * vy) / len2, 0.0, 1.0) : 0;
        double ex = cx - (ax + t * vx), ey = cy - (ay + t * vy);
        in = ex * ex + ey * ey <= r * r && DashOn(scaled, t * len);
      }
      if (in && !inRun) {
        runStart = x;
        inRun = true;
      } else if (!in && inRun) {
        w.Fill(y, runStart, x, px, rop2);
        inRun = false;
      }
    }
  }
}

// Takes logical coordinates and adds the offset itself, so callers must not add it first. Each
// call starts the dash pattern afresh, so it restarts at every corner of a polyline.
void StrokeLine(HDC dc, SpanWriter& w, int x0, int y0, int x1, int y1) {
  const PenObj* pen = dc->state.pen;
  if (!PenVisible(pen)) return;
  uint32_t px = PixelFromColor(pen->lp.lopnColor);
  std::vector<int> dash = DashPattern(int(pen->lp.lopnStyle));
  int ox = dc->dx(), oy = dc->dy();
  if (PenWidth(pen) <= 1)
    ThinLine(w, x0 + ox, y0 + oy, x1 + ox, y1 + oy, px, dc->state.rop2, dash);
  else
    WideLine(w, x0 + ox, y0 + oy, x1 + ox, y1 + oy, PenWidth(pen), px, dc->state.rop2, dash);
}

// A span of a row: [a, b); empty when b <= a.
struct Span {
  int a, b;
};

// Fills a closed shape given by its outer and inner span per row (device
// coordinates): the ring between them with the pen, the inner part with the
// brush. Each pixel is written once.
void FillRing(HDC dc, SpanWriter& w, int top, int bottom, const std::function<Span(int)>& outer,
              const std::function<Span(int)>& inner, bool withPen) {
  uint32_t penPx = PixelFromColor(dc->state.pen->lp.lopnColor);
  int rop2 = dc->state.rop2;
  for (int y = top; y < bottom; ++y) {
    Span o = outer(y);
    // Callers may pass more rows than the shape has; Ellipse adds a margin row at each end and
    // relies on this test.
    if (o.b <= o.a) continue;
    Span i = inner(y);
    // A row without an inner part, such as the top edge of a frame or a shape thinner than its
    // pen, is all pen.
    if (i.b <= i.a) {
      if (withPen) w.Fill(y, o.a, o.b, penPx, rop2);
      continue;
    }
    // With the inner span held inside the outer one, pen, brush and pen meet without overlapping.
    // An outer [0, 20) and inner [3, 17) give pen on [0, 3) and [17, 20) and brush between.
    i.a = std::max(i.a, o.a);
    i.b = std::min(i.b, o.b);
    if (withPen) {
      w.Fill(y, o.a, i.a, penPx, rop2);
      w.Fill(y, i.b, o.b, penPx, rop2);
    }
    w.FillBrush(y, i.a, i.b, dc->state.brush, rop2);
  }
}

// Pixels of row y whose centres lie inside the ellipse with centre (cx, cy)
// and radii (rx, ry), device coordinates.
Span EllipseSpan(double cx, double cy, double rx, double ry, int y) {
  // The inner ellipse has no positive radius when the pen is thicker than the shape. The empty
  // span makes FillRing paint the row with the pen.
  if (rx <= 0 || ry <= 0) return {0, 0};
  double t = (y + 0.5 - cy) / ry;
  if (t * t > 1) return {0, 0};
  // Half the width of the ellipse at the centre of this row. For centre (10, 8), radii 5 and 3 and
  // row 7 it is about 4.93, which gives [5, 15).
  double hw = rx * std::sqrt(1 - t * t);
  // Pixel x is inside when cx - hw <= x + 0.5 <= cx + hw.
  int a = int(std::ceil(cx - hw - 0.5)), b = int(std::floor(cx + hw - 0.5)) + 1;
  return {a, b};
}

void Normalise(int* l, int* t, int* r, int* b) {
  if (*l > *r) std::swap(*l, *r);
  if (*t > *b) std::swap(*t, *b);
}

}  // namespace
}  // namespace gdi

using namespace gdi;

bool MoveToEx(HDC dc, int x, int y, POINT* old) {
  if (!dc) return false;
  if (old) *old = dc->state.pos;
  dc->state.pos = {x, y};
  return true;
}

bool GetCurrentPositionEx(HDC dc, POINT* p) {
  if (!dc || !p) return false;
  *p = dc->state.pos;
  return true;
}

bool LineTo(HDC dc, int x, int y) {
  if (!dc) return false;
  SpanWriter w(dc);
  StrokeLine(dc, w, dc->state.pos.x, dc->state.pos.y, x, y);
  // The position moves even when the pen is invisible. A thin line leaves its end point to the
  // next LineTo, which starts there.
  dc->state.pos = {x, y};
  return true;
}

// Neither uses nor moves the current position, unlike LineTo.
bool Polyline(HDC dc, const POINT* pts, int count) {
  if (!dc || !pts || count < 2) return false;
  SpanWriter w(dc);
  for (int i = 1; i < count; ++i) StrokeLine(dc, w, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y);
  return true;
}

bool Polygon(HDC dc, const POINT* pts, int count) {
  if (!dc || !pts || count < 2) return false;
  SpanWriter w(dc);
  int ox = dc->dx(), oy = dc->dy();
  int top = pts[0].y, bottom = pts[0].y;
  for (int i = 0; i < count; ++i) {
    top = std::min(top, int(pts[i].y));
    bottom = std::max(bottom, int(pts[i].y));
  }
  // Even-odd fill at pixel centres.
  std::vector<double> xs;
  for (int y = top; y < bottom; ++y) {
    double cy = y + 0.5;
    xs.clear();
    for (int i = 0; i < count; ++i) {
      const POINT& a = pts[i];
      const POINT& b = pts[(i + 1) % count];
      // cy lies halfway between whole coordinates, so no corner falls exactly on it. Horizontal
      // edges are skipped here too, which keeps the division below away from zero.
      if ((a.y <= cy) == (b.y <= cy)) continue;
      xs.push_back(a.x + (cy - a.y) * double(b.x - a.x) / double(b.y - a.y));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      // Both ends round the same way, so two polygons sharing an edge neither overlap nor leave a
      // gap in their fills. A crossing at 3.75 makes pixel 4 the first one, as the centre of pixel
      // 3 lies left of it.
      int a = int(std::ceil(xs[i] - 0.5)), b = int(std::ceil(xs[i + 1] - 0.5));
      w.FillBrush(y + oy, a + ox, b + ox, dc->state.brush, dc->state.rop2);
    }
  }
  // The outline comes after the fill so that it lies on top, and the modulo adds the closing edge
  // from the last point to the first.
  for (int i = 0; i < count; ++i) {
    const POINT& a = pts[i];
    const POINT& b = pts[(i + 1) % count];
    StrokeLine(dc, w, a.x, a.y, b.x, b.y);
  }
  return true;
}

bool Rectangle(HDC dc, int l, int t, int r, int b) {
  if (!dc) return false;
  Normalise(&l, &t, &r, &b);
  SpanWriter w(dc);
  l += dc->dx();
  r += dc->dx();
  t += dc->dy();
  b += dc->dy();
  const PenObj* pen = dc->state.pen;
  if (!PenVisible(pen)) {
    // Without a pen the filled area is one pixel smaller each way.
    for (int y = t; y < b - 1; ++y) w.FillBrush(y, l, r - 1, dc->state.brush, dc->state.rop2);
    return true;
  }
  int pw = PenWidth(pen);
  int style = int(pen->lp.lopnStyle);
  // A thin dashed border is drawn as four lines. The brush stays inside it, so the gaps between
  // dashes keep what was there before.
  if (style != PS_SOLID && style != PS_INSIDEFRAME && pw <= 1) {
    for (int y = t + 1; y < b - 1; ++y)
      w.FillBrush(y, l + 1, r - 1, dc->state.brush, dc->state.rop2);
    uint32_t px = PixelFromColor(pen->lp.lopnColor);
    std::vector<int> dash = DashPattern(style);
    // The sides run clockwise, and each leaves its end point to the next one as its start, so
    // every corner is plotted once.
    ThinLine(w, l, t, r - 1, t, px, dc->state.rop2, dash);
    ThinLine(w, r - 1, t, r - 1, b - 1, px, dc->state.rop2, dash);
    ThinLine(w, r - 1, b - 1, l, b - 1, px, dc->state.rop2, dash);
    ThinLine(w, l, b - 1, l, t, px, dc->state.rop2, dash);
    return true;
  }
  // The pen is centred on the edge; an inside-frame pen stays within.
  int out = style == PS_INSIDEFRAME ? 0 : (pw - 1) / 2;
  RECT o{l - out, t - out, r + (style == PS_INSIDEFRAME ? 0 : pw / 2), b + (style == PS_INSIDEFRAME ? 0 : pw / 2)};
  RECT in{o.left + pw, o.top + pw, o.right - pw, o.bottom - pw};
  FillRing(
      dc, w, o.top, o.bottom, [&](int) { return Span{o.left, o.right}; },
      [&](int y) {
        return (y >= in.top && y < in.bottom) ? Span{in.left, in.right} : Span{0, 0};
      },
      true);
  return true;
}

bool Ellipse(HDC dc, int l, int t, int r, int b) {
  if (!dc) return false;
  Normalise(&l, &t, &r, &b);
  SpanWriter w(dc);
  int ox = dc->dx(), oy = dc->dy();
  const PenObj* pen = dc->state.pen;
  bool withPen = PenVisible(pen);
  double h = withPen ? PenWidth(pen) / 2.0 : 0;
  double cx = (l + r) / 2.0 + ox, cy = (t + b) / 2.0 + oy;
  double rx = (r - l) / 2.0, ry = (b - t) / 2.0;
  if (r - l == 0 && b - t == 0) {
    // A zero-size ellipse is the pen's round dot, centred on the pixel.
    cx += 0.5;
    cy += 0.5;
  }
  // With a pen the ring runs from h outside the edge to h inside it. Without one the radius
  // shrinks by half a pixel. For the zero-size dot of a pen 5 wide the outer radius is 2.5 and the
  // inner -2.5, so it is all pen.
  double orx = rx + (withPen ? h : 0) - (withPen ? 0.5 : 0);
  double ory = ry + (withPen ? h : 0) - (withPen ? 0.5 : 0);
  if (withPen && rx == 0 && ry == 0) orx = ory = h;
  double irx = orx - (withPen ? 2 * h : 0), iry = ory - (withPen ? 2 * h : 0);
  int top = int(std::floor(cy - ory)) - 1, bottom = int(std::ceil(cy + ory)) + 1;
  FillRing(
      dc, w, top, bottom, [&](int y) { return EllipseSpan(cx, cy, orx, ory, y); },
      [&](int y) { return withPen ? EllipseSpan(cx, cy, irx, iry, y) : EllipseSpan(cx, cy, orx, ory, y); },
      withPen);
  return true;
}

bool RoundRect(HDC dc, int l, int t, int r, int b, int ew, int eh) {
  if (!dc) return false;
  Normalise(&l, &t, &r, &b);
  SpanWriter w(dc);
  l += dc->dx();
  r += dc->dx();
  t += dc->dy();
  b += dc->dy();
  const PenObj* pen = dc->state.pen;
  bool withPen = PenVisible(pen);
  int pw = withPen ? PenWidth(pen) : 0;
  auto shape = [](int L, int T, int R, int B, double rx, double ry) {
    return [=](int y) -> Span {
      if (y < T || y >= B || R <= L) return {0, 0};
      double inset = 0;
      double cy = y + 0.5;
      double dy = 0;
      // dy tells how far the centre of the row reaches into a rounded corner; between the corners
      // it stays 0 and the row has its full width.
      if (cy < T + ry) dy = T + ry - cy;
      if (cy > B - ry) dy = cy - (B - ry);
      if (dy > 0 && ry > 0 && rx > 0) {
        double u = std::min(1.0, dy / ry);
        // Height on the corner ellipse turned into an indent. With radii of 4, the top row has dy
        // = 3.5 and an inset of about 2.06, so it loses 2 pixels at each end.
        inset = rx - rx * std::sqrt(1 - u * u);
      }
      return {L + int(std::lround(inset)), R - int(std::lround(inset))};
    };
  };
  // ew and eh are whole corner diameters, cut to the size of the box before halving. A box 100 by
  // 20 with corners of 40 by 40 gets radii 20 and 10.
  double rx = std::min(ew, r - l) / 2.0, ry = std::min(eh, b - t) / 2.0;
  auto outer = shape(l, t, r, b, rx, ry);
  // The pen lies wholly inside the box here, unlike in Rectangle. Once it is thicker than the
  // corner radius, the inner shape has square corners.
  auto inner = shape(l + pw, t + pw, r - pw, b - pw, std::max(0.0, rx - pw), std::max(0.0, ry - pw));
  FillRing(dc, w, t, b, outer, withPen ? std::function<Span(int)>(inner) : std::function<Span(int)>(outer), withPen);
  return true;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  if (!dc) return CLR_INVALID;
  int X = x + dc->dx(), Y = y + dc->dy();
  if (!dc->ClipContains(X, Y)) return CLR_INVALID;
  Surface* s = dc->target();
  s->Set(X, Y, PixelFromColor(color));
  s->Touch();
  // Returns the colour asked for without its top byte; it is not read back from the surface.
  return color & 0xFFFFFF;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  if (!dc) return CLR_INVALID;
  int X = x + dc->dx(), Y = y + dc->dy();
  if (!dc->ClipContains(X, Y)) return CLR_INVALID;
  return ColorFromPixel(dc->target()->Get(X, Y));
}

int FillRect(HDC dc, const RECT* rc, HBRUSH brush) { return FillRects(dc, rc, rc ? 1 : 0, brush); }

int FillRects(HDC dc, const RECT* rects, int count, HBRUSH brush) {
  BrushObj* b = BrushFromArg(brush);
  if (!dc || !rects || count <= 0 || !b) return 0;
  SpanWriter w(dc);
  int ox = dc->dx(), oy = dc->dy();
  if (b->lb.lbStyle == BS_NULL) return 1;
  for (const RECT* rc = rects; rc != rects + count; ++rc) {
    if (b->lb.lbStyle != BS_PATTERN) {
      // One colour: the rectangle's part in each clip rectangle at once.
      const RECT r{rc->left + ox, rc->top + oy, rc->right + ox, rc->bottom + oy};
      // These fills always copy and ignore the raster operation of the context. Any point serves
      // for the lookup, as the brush has one colour.
      w.Fill(r, BrushPixelAt(b, dc, r.left, r.top), R2_COPYPEN);
      continue;
    }
    for (int y = rc->top; y < rc->bottom; ++y)
      w.FillBrush(y + oy, rc->left + ox, rc->right + ox, b, R2_COPYPEN);
  }
  return 1;
}

int FrameRect(HDC dc, const RECT* rc, HBRUSH brush) {
  BrushObj* b = BrushFromArg(brush);
  if (!dc || !rc || !b) return 0;
  if (IsRectEmpty(rc)) return 1;
  SpanWriter w(dc);
  int ox = dc->dx(), oy = dc->dy();
  int l = rc->left + ox, r = rc->right + ox, t = rc->top + oy, bt = rc->bottom + oy;
  if (b->lb.lbStyle == BS_NULL) return 1;
  if (b->lb.lbStyle != BS_PATTERN) {
    // One colour: the four sides as rectangles, not row by row.
    const uint32_t pixel = BrushPixelAt(b, dc, l, t);
    w.Fill(RECT{l, t, r, t + 1}, pixel, R2_COPYPEN);
    // The tests keep sides from being drawn twice when the frame is one pixel high or wide. A
    // frame 2 by 2 is complete after its top and bottom rows.
    if (bt - 1 > t) w.Fill(RECT{l, bt - 1, r, bt}, pixel, R2_COPYPEN);
    if (bt - 1 > t + 1) {
      w.Fill(RECT{l, t + 1, l + 1, bt - 1}, pixel, R2_COPYPEN);
      if (r - 1 > l) w.Fill(RECT{r - 1, t + 1, r, bt - 1}, pixel, R2_COPYPEN);
    }
    return 1;
  }
  for (int y = t; y < bt; ++y) {
    if (y == t || y == bt - 1) {
      w.FillBrush(y, l, r, b, R2_COPYPEN);
    } else {
      w.FillBrush(y, l, l + 1, b, R2_COPYPEN);
      if (r - 1 > l) w.FillBrush(y, r - 1, r, b, R2_COPYPEN);
    }
  }
  return 1;
}

bool InvertRect(HDC dc, const RECT* rc) {
  if (!dc || !rc) return false;
  SpanWriter w(dc);
  int ox = dc->dx(), oy = dc->dy();
  // R2_NOT does not use the pixel value, so the 0 passed below has no effect. A second call
  // restores the picture.
  for (int y = rc->top; y < rc->bottom; ++y)
    w.Fill(y + oy, rc->left + ox, rc->right + ox, 0, R2_NOT);
  return true;
}

bool DrawFocusRect(HDC dc, const RECT* rc) {
  if (!dc || !rc || IsRectEmpty(rc)) return false;
  SpanWriter w(dc);
  Surface* s = w.surface();
  if (!s) return true;
  const int ox = dc->dx(), oy = dc->dy();
  const int l = rc->left + ox, r = rc->right - 1 + ox, t = rc->top + oy, b = rc->bottom - 1 + oy;
  // Every other pixel of the frame, those whose logical x + y is even, so
  // each is touched once; a row or column at a time, cut to each (disjoint)
  // clip rectangle rather than looked up pixel by pixel.
  const int shift = ox + oy;
  auto flip = [&](int x, int y) { s->Set(x, y, Rop2(R2_XORPEN, 0xFFFFFF, s->Get(x, y))); };
  auto row = [&](int y, int x0, int x1) {  // x1 inclusive
    for (const RECT& c : w.clip().rects()) {
      if (y < c.top || y >= c.bottom) continue;
      int x = std::max(x0, int(c.left));
      const int end = std::min(x1 + 1, int(c.right));
      // The parity is settled anew in each clip rectangle, so the dots stay in step after a gap
      // whatever column the next part starts at.
      if (((x + y - shift) & 1) != 0) ++x;
      for (; x < end; x += 2) flip(x, y);
    }
  };
  auto column = [&](int x, int y0, int y1) {  // y1 inclusive
    for (const RECT& c : w.clip().rects()) {
      if (x < c.left || x >= c.right) continue;
      int y = std::max(y0, int(c.top));
      const int end = std::min(y1 + 1, int(c.bottom));
      if (((x + y - shift) & 1) != 0) ++y;
      for (; y < end; y += 2) flip(x, y);
    }
  };
  row(t, l, r);
  // A second XOR would wipe the dots out again, so a frame of one row or column draws that line
  // once, and the columns leave the corners to the rows.
  if (b != t) row(b, l, r);
  if (b - t >= 2) {
    column(l, t + 1, b - 1);
    if (r != l) column(r, t + 1, b - 1);
  }
  return true;
}

}  // namespace plat
