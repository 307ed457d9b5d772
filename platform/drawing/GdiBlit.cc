// Bit-block transfers: raster operations, stretching (nearest pixel), the
// colour-keyed transparent copy, device-independent bitmaps and icons.
#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/drawing/Gdi_private.h"
#include "platform/errors/LastError.h"

namespace plat {
namespace gdi {
namespace {

// A raster code's third byte holds one result bit for each index P<<2 | S<<1 | D. The source
// matters only if flipping S changes a result, so the four bits with S set are moved down by 2 and
// compared with the four with S clear. SRCCOPY (0xCC) gives 0x33 against 0x00, so it reads the
// source; PATCOPY (0xF0) gives 0x30 twice, so it does not.
bool UsesSource(uint32_t rop) {
  unsigned t = (rop >> 16) & 0xFF;
  return ((t >> 2) & 0x33) != (t & 0x33);
}
// The same test for P, whose two halves are the high and low nibbles: 0xF0 compares F with 0 and
// needs the brush, 0xCC compares C with C and does not.
bool UsesPattern(uint32_t rop) {
  unsigned t = (rop >> 16) & 0xFF;
  return ((t >> 4) & 0x0F) != (t & 0x0F);
}

// Copies src[x, y, w, h] (clamped to it) into a new surface at the same
// offsets, for transfers whose source and destination overlap.
struct SourceView {
  // Not owned: either the caller's surface or the one held by copy. It stays valid when the view
  // is moved, since the copy lives on the heap.
  const Surface* s = nullptr;
  int ox = 0, oy = 0;  // source coordinates of s's (0, 0)
  std::unique_ptr<Surface> copy;
};

// With no overlap between the rectangle and src, the view stays on src itself with zero offsets.
// Transfer then finds every source pixel out of range and reads none. Otherwise a source column
// becomes a column of the copy by subtracting ox: with x = 3, source column 5 is column 2 of the
// copy.
SourceView Snapshot(const Surface* src, int x, int y, int w, int h) {
  SourceView v;
  v.s = src;
  int l = std::max(x, 0), t = std::max(y, 0);
  int r = std::min(x + w, src->width()), b = std::min(y + h, src->height());
  if (r <= l || b <= t) return v;
  v.copy = std::make_unique<Surface>(r - l, b - t);
  std::vector<uint32_t> line(size_t(r - l));
  for (int yy = t; yy < b; ++yy) {
    src->ReadSpan(l, yy, r - l, line.data());
    v.copy->WriteSpan(0, yy - t, r - l, line.data());
  }
  v.s = v.copy.get();
  v.ox = l;
  v.oy = t;
  return v;
}

// A copy at the same size between 32-bit surfaces, the commonest transfer
// (glyph strips, icons, back buffers): rows straight from memory. The
// source starts at (sx, sy) of src; pixels whose source falls outside src,
// and with a key the pixels of the key colour, are left alone.
void CopyUnscaled32(const Region& clip, Surface* out, int x, int y, int w, int h, const Surface& src, int sx,
                    int sy, std::optional<uint32_t> key) {
  // Limits the destination to columns that have a source. Column x - sx is where source column 0
  // lands: x = 10 and sx = -3 start the copy at 13. With x = 10, sx = 5, w = 30 and a source 20
  // wide, the right limit is 25, and column 24 reads source column 19, the last one.
  const int left = std::max(x, x - sx), right = std::min(x + w, x - sx + src.width());
  const int top = std::max(y, y - sy), bottom = std::min(y + h, y - sy + src.height());
  for (const RECT& c : clip.rects()) {
    const int l = std::max(left, int(c.left)), r = std::min(right, int(c.right));
    const int t = std::max(top, int(c.top)), b = std::min(bottom, int(c.bottom));
    if (l >= r || t >= b) continue;
    const size_t n = size_t(r - l);
    for (int yy = t; yy < b; ++yy) {
      // Both rows are read as whole 32-bit words, so the two surfaces must have 32 bits per pixel;
      // Transfer checks this before it comes here.
      const uint32_t* from = reinterpret_cast<const uint32_t*>(src.row(yy - y + sy)) + (l - x + sx);
      uint32_t* to = reinterpret_cast<uint32_t*>(out->row(yy)) + l;
      if (key) {
        const uint32_t k = *key;
        for (size_t i = 0; i < n; ++i) {
          // The top byte is dropped before the comparison, so a source pixel matches the key by
          // its colour alone, and the stored pixel has a zero top byte.
          const uint32_t p = from[i] & 0xFFFFFF;
          if (p != k) to[i] = p;
        }
      } else {
        for (size_t i = 0; i < n; ++i) to[i] = from[i] & 0xFFFFFF;
      }
    }
  }
}

// Destination rectangle in device coordinates; source in source surface
// coordinates. Pixels whose source falls outside the source are left alone.
bool Transfer(HDC dst, int x, int y, int w, int h, const Surface* src, int sx, int sy, int sw,
              int sh, uint32_t rop, std::optional<uint32_t> key) {
  // An empty rectangle counts as success, while a negative size fails. Callers that accept
  // negative sizes, such as PatBlt, must turn them round first.
  if (!dst || w <= 0 || h <= 0) return w == 0 || h == 0;
  // A colour key has to look at the source whatever the raster code says. Without either need, src
  // may be null and the source size is ignored, which is how PatBlt calls this.
  bool needSrc = UsesSource(rop) || key.has_value();
  if (needSrc && (!src || sw <= 0 || sh <= 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  SpanWriter wr(dst);
  // Having nowhere to draw is not an error for the caller.
  if (!wr.ok()) return true;
  Surface* out = wr.surface();
  SourceView view;
  view.s = src;
  // When a surface is copied onto itself, rows already written could be read again as source.
  // Reading from a snapshot makes the order of the rows irrelevant. From here on, source
  // coordinates must have view.ox and view.oy subtracted.
  if (needSrc && src == out) view = Snapshot(src, sx, sy, sw, sh);
  // SRCCOPY uses the source, so view.s was checked for null above. The depth is tested on view.s
  // and not on src, because a snapshot may have replaced it.
  if (rop == SRCCOPY && sw == w && sh == h && out->bpp() == 32 && view.s->bpp() == 32) {
    CopyUnscaled32(wr.clip(), out, x, y, w, h, *view.s, sx - view.ox, sy - view.oy, key);
    return true;
  }
  const BrushObj* brush = dst->state.brush;
  bool needPat = UsesPattern(rop);
  std::vector<uint32_t> line;
  std::vector<int> srcX(static_cast<size_t>(w));
  // Takes the source pixel under the centre of each destination pixel: (2i + 1) * sw / 2w.
  // Stretching 2 columns to 4 gives 0, 0, 1, 1; shrinking 4 to 2 gives 1, 3; equal widths give i
  // itself. The product is formed in 64 bits so that large sizes do not overflow.
  for (int i = 0; i < w; ++i) srcX[size_t(i)] = sx + int((int64_t(i) * 2 + 1) * sw / (int64_t(w) * 2));
  if (rop == SRCCOPY) {
    // A plain or colour-keyed copy (glyph strips, icons): each source row is
    // read once as a span, and no raster operation runs per pixel.
    std::vector<uint32_t> from;
    std::vector<int> pick;
    for (const RECT& c : wr.clip().rects()) {
      int l = std::max(x, int(c.left)), r = std::min(x + w, int(c.right));
      int t = std::max(y, int(c.top)), b = std::min(y + h, int(c.bottom));
      if (l >= r || t >= b) continue;
      // Source columns only grow along the row.
      const int lo = std::max(0, srcX[size_t(l - x)] - view.ox);
      const int hi = std::min(view.s->width() - 1, srcX[size_t(r - 1 - x)] - view.ox);
      // The whole clip piece maps to columns outside the source, so it is left as it is.
      if (lo > hi) continue;
      line.resize(size_t(r - l));
      from.resize(size_t(hi - lo + 1));
      // Every pixel of the row has its source: the row is not read first,
      // and at the same width it is the source span itself.
      const bool covered = srcX[size_t(l - x)] - view.ox == lo && srcX[size_t(r - 1 - x)] - view.ox == hi;
      // At equal widths the columns are consecutive, so hi - lo + 1 equals r - l and the span can
      // be read straight into line.
      const bool whole = covered && sw == w;
      // Each pixel's place in the source span, -1 outside the source.
      pick.resize(size_t(r - l));
      for (int xx = l; xx < r; ++xx) {
        int vcol = srcX[size_t(xx - x)] - view.ox;
        // The -1 entries occur only when the row is not covered; the branches for covered rows
        // rely on this and index without a test.
        pick[size_t(xx - l)] = vcol >= lo && vcol <= hi ? vcol - lo : -1;
      }
      for (int yy = t; yy < b; ++yy) {
        // The centre rule of srcX, applied to rows. A row without a source is skipped and keeps
        // its pixels.
        int vrow = sy + int((int64_t(yy - y) * 2 + 1) * sh / (int64_t(h) * 2)) - view.oy;
        if (vrow < 0 || vrow >= view.s->height()) continue;
        if (key) {
          view.s->ReadSpan(lo, vrow, hi - lo + 1, from.data());
          // The destination is read first because the whole span is written back, and pixels
          // matching the key must return unchanged.
          out->ReadSpan(l, yy, r - l, line.data());
          for (size_t i = 0; i < line.size(); ++i)
            if (pick[i] >= 0 && from[size_t(pick[i])] != *key) line[i] = from[size_t(pick[i])];
        } else if (whole) {
          view.s->ReadSpan(lo, vrow, r - l, line.data());
        } else if (covered) {
          view.s->ReadSpan(lo, vrow, hi - lo + 1, from.data());
          for (size_t i = 0; i < line.size(); ++i) line[i] = from[size_t(pick[i])];
        } else {
          view.s->ReadSpan(lo, vrow, hi - lo + 1, from.data());
          // Columns without a source need their old pixels in line before the span is written
          // back.
          out->ReadSpan(l, yy, r - l, line.data());
          for (size_t i = 0; i < line.size(); ++i)
            if (pick[i] >= 0) line[i] = from[size_t(pick[i])];
        }
        out->WriteSpan(l, yy, r - l, line.data());
      }
    }
    return true;
  }
  // The general path for the remaining raster codes. The destination row is always read, both as
  // the D operand and so that skipped pixels are written back unchanged.
  for (const RECT& c : wr.clip().rects()) {
    int l = std::max(x, int(c.left)), r = std::min(x + w, int(c.right));
    int t = std::max(y, int(c.top)), b = std::min(y + h, int(c.bottom));
    if (l >= r || t >= b) continue;
    line.resize(size_t(r - l));
    for (int yy = t; yy < b; ++yy) {
      int srow = needSrc ? sy + int((int64_t(yy - y) * 2 + 1) * sh / (int64_t(h) * 2)) : 0;
      int vrow = srow - view.oy;
      if (needSrc && (vrow < 0 || vrow >= view.s->height())) continue;
      out->ReadSpan(l, yy, r - l, line.data());
      for (int xx = l; xx < r; ++xx) {
        uint32_t s = 0;
        if (needSrc) {
          int vcol = srcX[size_t(xx - x)] - view.ox;
          if (vcol < 0 || vcol >= view.s->width()) continue;
          s = view.s->Get(vcol, vrow);
          if (key && s == *key) continue;
        }
        // The pattern is looked up by device position, so neighbouring clip pieces continue the
        // same tiling. With no brush the pattern operand is 0.
        uint32_t p = needPat && brush ? BrushPixelAt(brush, dst, xx, yy) : 0;
        uint32_t& d = line[size_t(xx - l)];
        // d is both the old destination operand and the place of the result.
        d = Rop3(rop, p, s, d);
      }
      out->WriteSpan(l, yy, r - l, line.data());
    }
  }
  return true;
}

// A view of caller DIB memory as a surface.
std::optional<Surface> DibSurface(const void* bits, const BITMAPINFO* info) {
  if (!bits || !info) return std::nullopt;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // Only uncompressed 24- and 32-bit bitmaps with a positive width and a nonzero height pass; the
  // callers turn the empty result into ERROR_INVALID_PARAMETER.
  if ((h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != BI_RGB ||
      h.biWidth <= 0 || h.biHeight == 0)
    return std::nullopt;
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // DIB rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words,
  // so 16 bytes. The caller's memory must hold height rows of this size.
  int stride = ((h.biWidth * h.biBitCount + 31) / 32) * 4;
  // The const is cast away only to build the surface; both callers pass it to Transfer as a
  // source, which is only read.
  return std::optional<Surface>(std::in_place, h.biWidth, height, int(h.biBitCount), stride,
                                h.biHeight > 0,
                                const_cast<uint8_t*>(static_cast<const uint8_t*>(bits)));
}

}  // namespace
}  // namespace gdi

using namespace gdi;

// A negative size extends left or up from the point: x = 10, w = -4 covers columns 6 to 9. There
// is no source here, so a raster code that needs one fails in Transfer with
// ERROR_INVALID_PARAMETER.
bool PatBlt(HDC dc, int x, int y, int w, int h, uint32_t rop) {
  if (!dc) return false;
  if (w < 0) {
    x += w;
    w = -w;
  }
  if (h < 0) {
    y += h;
    h = -h;
  }
  return Transfer(dc, x + dc->dx(), y + dc->dy(), w, h, nullptr, 0, 0, 0, 0, rop, std::nullopt);
}

// src may be null if the raster code ignores the source. Each context adds its own origin.
// Negative sizes are not turned round as in PatBlt but fail.
bool BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, uint32_t rop) {
  if (!dst) return false;
  const Surface* s = src ? src->target() : nullptr;
  int sox = src ? src->dx() : 0, soy = src ? src->dy() : 0;
  return Transfer(dst, x + dst->dx(), y + dst->dy(), w, h, s, sx + sox, sy + soy, w, h, rop,
                  std::nullopt);
}

// As BitBlt, but with a separate source size. When the source is used, sw and sh must be positive,
// so mirroring is not available.
bool StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                uint32_t rop) {
  if (!dst) return false;
  const Surface* s = src ? src->target() : nullptr;
  int sox = src ? src->dx() : 0, soy = src ? src->dy() : 0;
  return Transfer(dst, x + dst->dx(), y + dst->dy(), w, h, s, sx + sox, sy + soy, sw, sh, rop,
                  std::nullopt);
}

// The key is compared after scaling has picked a source pixel. Nothing is blended, so a stretched
// image has no fringe of mixed colours.
bool TransparentImage(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw,
                      int sh, COLORREF transparent) {
  if (!dst || !src) return false;
  return Transfer(dst, x + dst->dx(), y + dst->dy(), w, h, src->target(), sx + src->dx(),
                  sy + src->dy(), sw, sh, SRCCOPY, PixelFromColor(transparent));
}

// A bitmap has no origin of its own, so sx and sy count directly from its first pixel.
bool TransparentImage(HDC dst, int x, int y, int w, int h, HBITMAP src, int sx, int sy, int sw,
                      int sh, COLORREF transparent) {
  BitmapObj* b = AsBitmap(src);
  if (!dst || !b) return false;
  return Transfer(dst, x + dst->dx(), y + dst->dy(), w, h, b->surface.get(), sx, sy, sw, sh,
                  SRCCOPY, PixelFromColor(transparent));
}

// The result is the source height sh, not the number of destination rows. An unusable header fails
// even for raster codes that ignore the source.
int StretchDIBits(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                  const void* bits, const BITMAPINFO* info, uint32_t, uint32_t rop) {
  std::optional<Surface> s = DibSurface(bits, info);
  if (!dc || !s) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!Transfer(dc, x + dc->dx(), y + dc->dy(), w, h, &*s, sx, sy, sw, sh, rop, std::nullopt))
    return 0;
  return sh;
}

int SetDIBitsToDevice(HDC dc, int x, int y, int w, int h, int sx, int sy, unsigned startScan,
                      unsigned lines, const void* bits, const BITMAPINFO* info, uint32_t) {
  std::optional<Surface> s = DibSurface(bits, info);
  if (!dc || !s || startScan != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // sy counts from the bottom for bottom-up bitmaps, as the phone's does.
  int top = info->bmiHeader.biHeight > 0 ? s->height() - sy - h : sy;
  // For a bottom-up bitmap of height 10, sy = 0 and h = 4 give top = 6, the lowest four rows.
  if (!Transfer(dc, x + dc->dx(), y + dc->dy(), w, h, &*s, sx, top, w, h, SRCCOPY, std::nullopt))
    return 0;
  return int(std::min<unsigned>(lines, unsigned(s->height())));
}

// ---- icons ----

namespace {
// Copying through spans lets the source have another depth or row order than the new surface. The
// copy shares no memory with s.
std::unique_ptr<Surface> CopyOf(const Surface& s) {
  auto c = std::make_unique<Surface>(s.width(), s.height());
  std::vector<uint32_t> line(size_t(s.width()));
  for (int y = 0; y < s.height(); ++y) {
    s.ReadSpan(0, y, s.width(), line.data());
    c->WriteSpan(0, y, s.width(), line.data());
  }
  return c;
}
// Null for a null handle and for objects of another kind, so callers need one test.
IconObj* AsIcon(HICON h) {
  return h && h->kind() == GdiObject::Kind::kIcon ? static_cast<IconObj*>(h) : nullptr;
}
}  // namespace

// One of the two bitmaps is enough. The icon keeps copies, so the caller may change or delete its
// bitmaps afterwards; the icon itself lives until DestroyIcon.
HICON CreateIconIndirect(const ICONINFO* info) {
  BitmapObj* color = info ? AsBitmap(info->hbmColor) : nullptr;
  BitmapObj* mask = info ? AsBitmap(info->hbmMask) : nullptr;
  if (!color && !mask) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* icon = new IconObj;
  icon->isIcon = info->fIcon;
  icon->hotX = info->xHotspot;
  icon->hotY = info->yHotspot;
  if (color) icon->color = CopyOf(*color->surface);
  if (mask) icon->mask = CopyOf(*mask->surface);
  // A mask alone still gets a colour surface of the same size. DrawIconEx dereferences color
  // without a test and takes the icon's size from it.
  if (!icon->color) icon->color = std::make_unique<Surface>(mask->surface->width(), mask->surface->height());
  return icon;
}

bool DestroyIcon(HICON icon) {
  IconObj* i = AsIcon(icon);
  if (!i) return false;
  delete i;
  return true;
}

// Each call makes fresh copies, so changes to them do not reach the icon. hbmMask is null for an
// icon without a mask.
bool GetIconInfo(HICON icon, ICONINFO* info) {
  IconObj* i = AsIcon(icon);
  if (!i || !info) return false;
  auto toBitmap = [](const Surface* s) -> HBITMAP {
    if (!s) return nullptr;
    auto* b = new BitmapObj;
    b->surface = CopyOf(*s);
    return b;
  };
  *info = {i->isIcon, i->hotX, i->hotY, toBitmap(i->mask.get()), toBitmap(i->color.get())};
  return true;
}

bool DrawIconEx(HDC dc, int x, int y, HICON icon, int w, int h, unsigned, HBRUSH,
                unsigned flags) {
  IconObj* i = AsIcon(icon);
  if (!dc || !i) return false;
  const Surface& c = *i->color;
  // A size of zero or less means the icon's own size, for each direction separately.
  if (w <= 0) w = c.width();
  if (h <= 0) h = c.height();
  int X = x + dc->dx(), Y = y + dc->dy();
  if ((flags & DI_NORMAL) == DI_MASK && i->mask)
    return Transfer(dc, X, Y, w, h, i->mask.get(), 0, 0, c.width(), c.height(), SRCCOPY,
                    std::nullopt);
  // With no mask to apply, the colour bitmap is copied as an opaque block. This also catches
  // DI_MASK for an icon that has no mask.
  if ((flags & DI_MASK) == 0 || !i->mask)
    return Transfer(dc, X, Y, w, h, &c, 0, 0, c.width(), c.height(), SRCCOPY, std::nullopt);
  // Copy only where the mask is clear.
  Surface keyed(c.width(), c.height());
  for (int yy = 0; yy < c.height(); ++yy)
    for (int xx = 0; xx < c.width(); ++xx) {
      // The mask may be smaller than the colour bitmap; pixels beyond it count as clear and are
      // drawn.
      bool clear = yy >= i->mask->height() || xx >= i->mask->width() || i->mask->Get(xx, yy) == 0;
      keyed.Set(xx, yy, clear ? c.Get(xx, yy) : 0xFF00FF);
    }
  // Magenta stands for "transparent" in the keyed copy; genuine magenta
  // pixels of the icon are drawn through a second pass.
  Transfer(dc, X, Y, w, h, &keyed, 0, 0, c.width(), c.height(), SRCCOPY, 0xFF00FF);
  // Here 0 is the key, so only the magenta pixels are copied. A clear magenta pixel is skipped by
  // the first pass and drawn by this one; a masked pixel is skipped by both. Both passes must use
  // the same rectangles so that scaling picks the same source pixels.
  Surface magenta(c.width(), c.height());
  bool any = false;
  for (int yy = 0; yy < c.height(); ++yy)
    for (int xx = 0; xx < c.width(); ++xx) {
      bool clear = yy >= i->mask->height() || xx >= i->mask->width() || i->mask->Get(xx, yy) == 0;
      bool mag = clear && c.Get(xx, yy) == 0xFF00FF;
      any |= mag;
      magenta.Set(xx, yy, mag ? 0xFF00FF : 0);
    }
  if (any) Transfer(dc, X, Y, w, h, &magenta, 0, 0, c.width(), c.height(), SRCCOPY, 0);
  return true;
}

// Zero sizes make DrawIconEx use the icon's own size.
bool DrawIcon(HDC dc, int x, int y, HICON icon) {
  return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
}

}  // namespace plat
