// An area of the plane as a list of disjoint rectangles: clip areas of device
// contexts, the visible part of a window, update regions. A plain value; not
// shared between threads.
#pragma once
#include <vector>

#include "platform/drawing/GdiTypes.h"

namespace plat {

class Region {
 public:
  Region() = default;
  explicit Region(const RECT& r);

  bool IsEmpty() const { return rects_.empty(); }
  const std::vector<RECT>& rects() const { return rects_; }
  RECT Bounds() const;  // all zero when empty
  bool Contains(int x, int y) const;
  bool Intersects(const RECT& r) const;

  void Clear() { rects_.clear(); }
  void Union(const RECT& r);
  void Union(const Region& other);
  void Intersect(const RECT& r);
  void Intersect(const Region& other);
  void Subtract(const RECT& r);
  void Subtract(const Region& other);
  void Offset(int dx, int dy);

  bool operator==(const Region& other) const;  // same area

 private:
  std::vector<RECT> rects_;
};

}  // namespace plat
