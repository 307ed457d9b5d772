// Image lists; see ImageList.h.
#include "platform/drawing/ImageList.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/drawing/Gdi_private.h"
#include "platform/drawing/SystemColors.h"
#include "platform/errors/LastError.h"

namespace plat {

// Keeps equal-sized pictures as plain pixel arrays and paints them into a drawing context. Adding
// and replacing go through AddStrip and Cut, which copy pixels out of a bitmap and turn a mask or
// key colour into one transparency flag per pixel, so the list does not depend on the source
// bitmap afterwards. ImageList_DrawEx combines both arrays with background and blend style only
// when drawing. Icons pass through temporary bitmaps in both directions. An index is a position in
// the vector, so removing an image renumbers those behind it.
struct ListImage {
  std::vector<uint32_t> pixels;  // cx * cy, 0x00RRGGBB
  std::vector<uint8_t> clear;    // 1: transparent
};

class ImageListData {
 public:
  int cx = 0, cy = 0;
  unsigned flags = 0;
  COLORREF bk = CLR_NONE;
  std::vector<ListImage> images;

  // The mask is read at the same strip offset as the image, so both must be laid out alike. Cell
  // parts beyond the bitmap keep pixel 0 and flag 0, which makes them opaque black.
  ListImage Cut(const Surface& s, int x0, const Surface* mask, std::optional<uint32_t> key) const {
    ListImage img;
    img.pixels.assign(size_t(cx) * cy, 0);
    img.clear.assign(size_t(cx) * cy, 0);
    for (int y = 0; y < cy && y < s.height(); ++y)
      for (int x = 0; x < cx && x0 + x < s.width(); ++x) {
        uint32_t p = s.Get(x0 + x, y);
        bool c = false;
        if (mask && x0 + x < mask->width() && y < mask->height()) c = mask->Get(x0 + x, y) != 0;
        if (key && p == *key) c = true;
        // Keyed pixels are stored as 0, so the key colour does not survive in the cell; pixels
        // cleared by a mask alone keep their colour.
        img.pixels[size_t(y) * cx + x] = c && key ? 0 : p;
        img.clear[size_t(y) * cx + x] = c;
      }
    return img;
  }

  // A negative value for at appends each cell; otherwise only the strip's first cell is used, and
  // the caller must have checked the index.
  int AddStrip(HBITMAP image, HBITMAP mask, std::optional<uint32_t> key, int at) {
    Surface* s = GetBitmapSurfaceOf(image);
    if (!s || cx <= 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    Surface* m = mask ? GetBitmapSurfaceOf(mask) : nullptr;
    // Only whole cells count: a strip 50 wide with cx 16 gives 3 cells and its last 2 columns are
    // dropped. One narrower than a cell still gives one.
    int n = std::max(1, s->width() / cx);
    if (at >= 0) {
      images[size_t(at)] = Cut(*s, 0, m, key);
      return at;
    }
    int first = int(images.size());
    for (int i = 0; i < n; ++i) images.push_back(Cut(*s, i * cx, m, key));
    return first;
  }

  // The surface still belongs to the bitmap. Null when the handle is null or of another kind.
  static Surface* GetBitmapSurfaceOf(HBITMAP b) {
    gdi::BitmapObj* o = gdi::AsBitmap(b);
    return o ? o->surface.get() : nullptr;
  }
};

namespace {
bool Valid(HIMAGELIST l, int i) { return l && i >= 0 && i < int(l->images.size()); }

// Mixes channel by channel, adding 50 to round to nearest: 200 and 100 at 25 percent give (15000 +
// 2500 + 50) / 100 = 175. A result stays within 255, so nothing carries into the next channel.
uint32_t BlendPercent(uint32_t a, uint32_t b, unsigned percentB) {
  uint32_t out = 0;
  for (int sh = 0; sh < 24; sh += 8) {
    unsigned x = (a >> sh) & 0xFF, y = (b >> sh) & 0xFF;
    out |= ((x * (100 - percentB) + y * percentB + 50) / 100) << sh;
  }
  return out;
}
}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, unsigned flags, int initial, int) {
  if (cx <= 0 || cy <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* l = new ImageListData;
  l->cx = cx;
  l->cy = cy;
  l->flags = flags;
  // Only reserves room. A negative count is raised to 0 first, as the cast would make it huge.
  l->images.reserve(size_t(std::max(initial, 0)));
  return l;
}

bool ImageList_Destroy(HIMAGELIST list) {
  if (!list) return false;
  delete list;
  return true;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  if (!list) return -1;
  return list->AddStrip(image, (list->flags & ILC_MASK) ? mask : nullptr, std::nullopt, -1);
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
  if (!list) return -1;
  return list->AddStrip(image, nullptr, PixelFromColor(mask), -1);
}

bool ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask) {
  if (!Valid(list, index)) return false;
  // AddStrip returns the index on success and -1 on failure, and Valid has already ruled out -1.
  return list->AddStrip(image, mask, std::nullopt, index) == index;
}

int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
  if (!list || (index != -1 && !Valid(list, index))) return -1;
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return -1;
  // Scale the icon to the cell through a memory context.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP color = CreateCompatibleBitmap(dc, list->cx, list->cy);
  HBITMAP mask = CreateCompatibleBitmap(dc, list->cx, list->cy);
  HDC src = CreateCompatibleDC(nullptr);
  BITMAP bm{};
  GetObject(info.hbmColor, sizeof bm, &bm);
  // Only the first selection into each context returns its original bitmap, so o1 and o2 are kept
  // from here and the later return values are ignored.
  HGDIOBJ o1 = SelectObject(dc, color);
  HGDIOBJ o2 = SelectObject(src, info.hbmColor);
  StretchBlt(dc, 0, 0, list->cx, list->cy, src, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  SelectObject(dc, mask);
  if (info.hbmMask) {
    SelectObject(src, info.hbmMask);
    StretchBlt(dc, 0, 0, list->cx, list->cy, src, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  }
  // The originals go back first, so that the four bitmaps are no longer selected when they are
  // deleted below.
  SelectObject(src, o2);
  SelectObject(dc, o1);
  DeleteDC(src);
  DeleteDC(dc);
  int r;
  if (index == -1) {
    // The bitmap is exactly one cell wide, so this appends a single image.
    r = list->AddStrip(color, mask, std::nullopt, -1);
  } else {
    r = list->AddStrip(color, mask, std::nullopt, index);
  }
  DeleteObject(color);
  DeleteObject(mask);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return r;
}

HICON ImageList_GetIcon(HIMAGELIST list, int index, unsigned) {
  if (!Valid(list, index)) return nullptr;
  const ListImage& img = list->images[size_t(index)];
  HBITMAP color = CreateBitmap(list->cx, list->cy, 1, 32, img.pixels.data());
  std::vector<uint32_t> m(img.clear.size());
  // Widens the flags to pixels, since in an icon's mask a nonzero pixel means transparent.
  for (size_t i = 0; i < m.size(); ++i) m[i] = img.clear[i] ? 0xFFFFFF : 0;
  HBITMAP mask = CreateBitmap(list->cx, list->cy, 1, 32, m.data());
  ICONINFO info{true, 0, 0, mask, color};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(color);
  DeleteObject(mask);
  return icon;
}

bool ImageList_Remove(HIMAGELIST list, int index) {
  if (!list) return false;
  if (index == -1) {
    list->images.clear();
    return true;
  }
  if (!Valid(list, index)) return false;
  list->images.erase(list->images.begin() + index);
  return true;
}

int ImageList_GetImageCount(HIMAGELIST list) { return list ? int(list->images.size()) : 0; }

bool ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  if (!list || !cx || !cy) return false;
  *cx = list->cx;
  *cy = list->cy;
  return true;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color) {
  if (!list) return CLR_NONE;
  return std::exchange(list->bk, color);
}
COLORREF ImageList_GetBkColor(HIMAGELIST list) { return list ? list->bk : CLR_NONE; }

bool ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int dx, int dy,
                      COLORREF bk, COLORREF, unsigned style) {
  if (!Valid(list, index) || !dc) return false;
  const ListImage& img = list->images[size_t(index)];
  // Must come before the test below: a list background of CLR_NONE then also counts as
  // transparent.
  if (bk == CLR_DEFAULT) bk = list->bk;
  bool transparent = (style & ILD_TRANSPARENT) || bk == CLR_NONE;
  unsigned blend = (style & ILD_BLEND50) ? 50 : (style & ILD_BLEND25) ? 25 : 0;
  uint32_t hl = PixelFromColor(GetSysColor(COLOR_HIGHLIGHT));
  // Zero or less means the whole cell, and larger sizes are cut to it, so reads stay inside the
  // image.
  int w = dx > 0 ? std::min(dx, list->cx) : list->cx;
  int h = dy > 0 ? std::min(dy, list->cy) : list->cy;
  gdi::SpanWriter out(dc);
  Surface* surface = out.surface();
  if (!surface) return true;
  // The pixel of image cell i, or none for a clear one drawn transparent.
  auto pixel = [&](size_t i, uint32_t* p) {
    // Tested first, so the mask style ignores transparency, background and blending.
    if (style & ILD_MASK) {
      *p = img.clear[i] ? 0xFFFFFF : 0;
    } else if (img.clear[i]) {
      if (transparent) return false;
      *p = PixelFromColor(bk);
    } else {
      *p = blend ? BlendPercent(img.pixels[i], hl, blend) : img.pixels[i];
    }
    return true;
  };
  // Clip rectangle by clip rectangle, not a containment test per pixel; a
  // pixel in two rectangles gets the same value twice. 32-bit rows, as
  // every window and memory bitmap has, are written in place.
  const int ox = x + dc->dx(), oy = y + dc->dy();
  const bool rows32 = surface->bpp() == 32;
  for (const RECT& c : out.clip().rects()) {
    // With ox 10, a cell 16 wide and a clip from 14 to 20, x runs from 14 to 19 and reads image
    // columns 4 to 9.
    const int x0 = std::max(ox, int(c.left)), x1 = std::min(ox + w, int(c.right));
    const int y1 = std::min(oy + h, int(c.bottom));
    for (int yy = std::max(oy, int(c.top)); yy < y1; ++yy) {
      // The stride is the full cell width, even when only a part w wide is drawn.
      const size_t row = size_t(yy - oy) * list->cx;
      uint32_t* line = rows32 ? reinterpret_cast<uint32_t*>(surface->row(yy)) : nullptr;
      for (int xx = x0; xx < x1; ++xx) {
        uint32_t p;
        if (!pixel(row + size_t(xx - ox), &p)) continue;
        if (line) line[xx] = p & 0xFFFFFF;
        else surface->Set(xx, yy, p);
      }
    }
  }
  return true;
}

bool ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, unsigned style) {
  return ImageList_DrawEx(list, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

}  // namespace plat
