// Internals shared by the drawing layer's sources: the objects behind the
// handles, the context state and the span writer every shape draws through.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/Region.h"
#include "platform/drawing/Surface.h"

namespace plat::gdi {

struct PenObj final : GdiPen {
  LOGPEN lp{};
  bool stock = false;
  std::atomic<int> selected{0};  // contexts it is selected into (stock objects are shared)
};

struct BitmapObj final : GdiBitmap {
  std::unique_ptr<Surface> surface;
  std::vector<uint8_t> dibBits;  // DIB sections: memory in the header's layout
  bool dib = false;
  bool stock = false;
  std::atomic<int> selected{0};
};

struct BrushObj final : GdiBrush {
  LOGBRUSH lb{};
  std::unique_ptr<Surface> pattern;  // BS_PATTERN
  int sysColor = -1;                 // system colour brushes follow the colour
  bool stock = false;
  std::atomic<int> selected{0};
};

struct RealFont;  // a face at one size and style, GdiText.cc

struct FontObj final : GdiFont {
  LOGFONT lf{};
  RealFont* real = nullptr;  // shared, cached for the process
  bool stock = false;
  std::atomic<int> selected{0};
};

struct RegionObj final : GdiRegion {
  Region region;
};

struct IconObj final : GdiIcon {
  std::unique_ptr<Surface> color;
  std::unique_ptr<Surface> mask;  // nonzero pixel: transparent
  uint32_t hotX = 0, hotY = 0;
  bool isIcon = true;
};

struct DcState {
  PenObj* pen;
  BrushObj* brush;
  FontObj* font;
  BitmapObj* bitmap;  // memory contexts
  COLORREF textColor = 0;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  unsigned textAlign = 0;
  POINT viewport{0, 0};
  POINT brushOrg{0, 0};
  POINT pos{0, 0};
  bool hasUserClip = false;
  Region userClip;  // device coordinates
};

}  // namespace plat::gdi

namespace plat {

class DeviceContext {
 public:
  bool memory = false;
  Surface* surface = nullptr;  // window contexts; memory ones use state.bitmap
  // Kept up to date by Follow for a context that follows its window.
  mutable POINT origin{0, 0};
  mutable Region visible;  // device coordinates, window contexts only
  gdi::DcState state;
  std::vector<gdi::DcState> saved;
  // A context of a window asks it for origin and visible area again once the
  // windows' layout has changed since it last asked (FollowWindow).
  const void* window = nullptr;
  WindowDcRefresh refresh = nullptr;
  mutable uint64_t layoutSeen = 0;

  // Brings a following context up to the windows' present layout.
  void Follow() const;
  Surface* target() const;
  // Device offset of logical (0, 0).
  int dx() const {
    Follow();
    return origin.x + state.viewport.x;
  }
  int dy() const {
    Follow();
    return origin.y + state.viewport.y;
  }
  // The area drawing may touch, device coordinates, within the surface.
  // Built once and kept until the clip, the visible area or the target
  // changes: every drawing call asks for it.
  const Region& Clip() const;
  void ClipChanged() { clipBuilt_ = false; }
  // Clip().Contains(x, y) without building the region.
  bool ClipContains(int x, int y) const;

 private:
  mutable Region clip_;
  mutable bool clipBuilt_ = false;
  mutable const Surface* clipTarget_ = nullptr;
  mutable int clipWidth_ = 0, clipHeight_ = 0;
};

}  // namespace plat

namespace plat::gdi {

// The object behind a handle when it is of that kind, else null.
inline PenObj* AsPen(HGDIOBJ h) {
  return h && h->kind() == GdiObject::Kind::kPen ? static_cast<PenObj*>(h) : nullptr;
}
inline BrushObj* AsBrush(HGDIOBJ h) {
  return h && h->kind() == GdiObject::Kind::kBrush ? static_cast<BrushObj*>(h) : nullptr;
}
inline FontObj* AsFont(HGDIOBJ h) {
  return h && h->kind() == GdiObject::Kind::kFont ? static_cast<FontObj*>(h) : nullptr;
}
inline BitmapObj* AsBitmap(HGDIOBJ h) {
  return h && h->kind() == GdiObject::Kind::kBitmap ? static_cast<BitmapObj*>(h) : nullptr;
}
inline RegionObj* AsRegion(HGDIOBJ h) {
  return h && h->kind() == GdiObject::Kind::kRegion ? static_cast<RegionObj*>(h) : nullptr;
}
BrushObj* BrushFromArg(HBRUSH b);  // also 1..31 = system colour + 1

// Bitwise result of a two-operand mix mode.
inline uint32_t Rop2(int mode, uint32_t pen, uint32_t dst) {
  unsigned t = unsigned(mode - 1) & 15;
  uint32_t r = 0;
  if (t & 1) r |= ~pen & ~dst;
  if (t & 2) r |= ~pen & dst;
  if (t & 4) r |= pen & ~dst;
  if (t & 8) r |= pen & dst;
  return r & 0xFFFFFF;
}

// Bitwise result of a ternary raster operation.
inline uint32_t Rop3(uint32_t rop, uint32_t p, uint32_t s, uint32_t d) {
  unsigned t = (rop >> 16) & 0xFF;
  if (t == 0xCC) return s;
  if (t == 0xF0) return p;
  uint32_t r = 0;
  for (unsigned i = 0; i < 8; ++i) {
    if (!(t & (1u << i))) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r & 0xFFFFFF;
}

// Writes clipped spans with a brush or a colour through a mix mode.
class SpanWriter {
 public:
  SpanWriter(HDC dc);
  bool ok() const { return surface_ != nullptr && !clip_->IsEmpty(); }
  // Device coordinates, x1 exclusive.
  void Fill(int y, int x0, int x1, uint32_t pixel, int rop2);
  // A rectangle in device coordinates, clip rectangle by clip rectangle.
  void Fill(const RECT& r, uint32_t pixel, int rop2);
  void FillBrush(int y, int x0, int x1, const BrushObj* brush, int rop2);
  void Plot(int x, int y, uint32_t pixel, int rop2);
  const Region& clip() const { return *clip_; }
  Surface* surface() const { return surface_; }

 private:
  HDC dc_;
  Surface* surface_;
  // Row y from a to b, inside the clip.
  void Span(int y, int a, int b, uint32_t pixel, int rop2);

  const Region* clip_;  // the context's, unchanged while drawing
  std::vector<uint32_t> line_;
};

uint32_t BrushPixelAt(const BrushObj* brush, HDC dc, int x, int y);

}  // namespace plat::gdi
