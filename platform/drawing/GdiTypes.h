// Geometry, colour and handle types of the drawing layer. The window layer
// shares them (window rectangles, points of stylus messages). Plain values;
// thread-safe as values are.
#pragma once
#include <cstdint>

namespace plat {

// 0x00BBGGRR, as the phone's drawing calls take colours.
using COLORREF = uint32_t;
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
// The control's or image list's own colour.
inline constexpr COLORREF CLR_DEFAULT = 0xFF000000;
constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
}
constexpr uint8_t GetRValue(COLORREF c) { return uint8_t(c); }
constexpr uint8_t GetGValue(COLORREF c) { return uint8_t(c >> 8); }
constexpr uint8_t GetBValue(COLORREF c) { return uint8_t(c >> 16); }

struct POINT {
  int32_t x, y;
};
struct SIZE {
  int32_t cx, cy;
};
// Right and bottom are exclusive.
struct RECT {
  int32_t left, top, right, bottom;
};

inline bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
inline bool operator==(const SIZE& a, const SIZE& b) { return a.cx == b.cx && a.cy == b.cy; }
inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool SetRect(RECT* r, int left, int top, int right, int bottom);
bool SetRectEmpty(RECT* r);
bool CopyRect(RECT* dst, const RECT* src);
bool IsRectEmpty(const RECT* r);  // width or height <= 0
bool PtInRect(const RECT* r, POINT p);
bool EqualRect(const RECT* a, const RECT* b);
// False (and *dst emptied) when the rectangles do not overlap.
bool IntersectRect(RECT* dst, const RECT* a, const RECT* b);
bool UnionRect(RECT* dst, const RECT* a, const RECT* b);
bool OffsetRect(RECT* r, int dx, int dy);
bool InflateRect(RECT* r, int dx, int dy);

// Opaque handles. Every kind of drawing object is its own type and converts
// to HGDIOBJ, so SelectObject and DeleteObject take any of them and a cast
// back, as in (HPEN)SelectObject(dc, pen), is a checked downcast.
class GdiObject {
 public:
  // Each handle says what it is: selecting an object asks this on every
  // call, and a field is far cheaper than a run-time type look-up.
  enum class Kind : uint8_t { kPen, kBrush, kFont, kBitmap, kRegion, kIcon };
  virtual ~GdiObject() = default;
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  Kind kind() const { return kind_; }

 protected:
  explicit GdiObject(Kind kind) : kind_(kind) {}

 private:
  const Kind kind_;
};
class GdiPen : public GdiObject {
 protected:
  GdiPen() : GdiObject(Kind::kPen) {}
};
class GdiBrush : public GdiObject {
 protected:
  GdiBrush() : GdiObject(Kind::kBrush) {}
};
class GdiFont : public GdiObject {
 protected:
  GdiFont() : GdiObject(Kind::kFont) {}
};
class GdiBitmap : public GdiObject {
 protected:
  GdiBitmap() : GdiObject(Kind::kBitmap) {}
};
class GdiRegion : public GdiObject {
 protected:
  GdiRegion() : GdiObject(Kind::kRegion) {}
};
class GdiIcon : public GdiObject {
 protected:
  GdiIcon() : GdiObject(Kind::kIcon) {}
};

using HGDIOBJ = GdiObject*;
using HPEN = GdiPen*;
using HBRUSH = GdiBrush*;
using HFONT = GdiFont*;
using HBITMAP = GdiBitmap*;
using HRGN = GdiRegion*;
using HICON = GdiIcon*;

class DeviceContext;
using HDC = DeviceContext*;
// Gives a window's context its window's present origin and visible area.
using WindowDcRefresh = void (*)(HDC dc, const void* window);

}  // namespace plat
