// Region arithmetic on disjoint rectangle lists; see Region.h.
#include "platform/drawing/Region.h"

#include <algorithm>

namespace plat {
namespace {

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Right and bottom edges are excluded, so with these strict comparisons rectangles that merely
// share an edge count as apart.
bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Pushes the parts of a that lie outside b (at most four pieces).
void Cut(const RECT& a, const RECT& b, std::vector<RECT>* out) {
  if (!Overlap(a, b)) {
    out->push_back(a);
    return;
  }
  // The strips above and below take a's full width and the side pieces only the overlap's height,
  // so no corner lands in two pieces. Cutting {4,4,6,6} from {0,0,10,10} gives {0,0,10,4},
  // {0,6,10,10}, {0,4,4,6} and {6,4,10,6}.
  if (a.top < b.top) out->push_back({a.left, a.top, a.right, b.top});
  if (b.bottom < a.bottom) out->push_back({a.left, b.bottom, a.right, a.bottom});
  int top = std::max(a.top, b.top), bottom = std::min(a.bottom, b.bottom);
  if (a.left < b.left) out->push_back({a.left, top, b.left, bottom});
  if (b.right < a.right) out->push_back({b.right, top, a.right, bottom});
}

}  // namespace

Region::Region(const RECT& r) {
  if (!Empty(r)) rects_.push_back(r);
}

RECT Region::Bounds() const {
  if (rects_.empty()) return {0, 0, 0, 0};
  RECT b = rects_[0];
  for (const RECT& r : rects_) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

bool Region::Contains(int x, int y) const {
  for (const RECT& r : rects_)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

bool Region::Intersects(const RECT& r) const {
  for (const RECT& a : rects_)
    if (Overlap(a, r)) return true;
  return false;
}

void Region::Union(const RECT& r) {
  if (Empty(r)) return;
  // Only the part of r not yet covered gets added: it is cut by each stored rectangle in turn,
  // which keeps the list disjoint.
  std::vector<RECT> pieces{r};
  for (const RECT& a : rects_) {
    std::vector<RECT> next;
    for (const RECT& p : pieces) Cut(p, a, &next);
    pieces.swap(next);
    if (pieces.empty()) return;
  }
  rects_.insert(rects_.end(), pieces.begin(), pieces.end());
}

void Region::Union(const Region& other) {
  for (const RECT& r : other.rects_) Union(r);
}

void Region::Intersect(const RECT& r) {
  std::vector<RECT> out;
  for (const RECT& a : rects_) {
    RECT i{std::max(a.left, r.left), std::max(a.top, r.top), std::min(a.right, r.right),
           std::min(a.bottom, r.bottom)};
    if (!Empty(i)) out.push_back(i);
  }
  rects_.swap(out);
}

void Region::Intersect(const Region& other) {
  std::vector<RECT> out;
  for (const RECT& b : other.rects_) {
    // Intersecting with a rectangle narrows the region in place, so each b needs a fresh copy of
    // the whole region.
    Region part = *this;
    part.Intersect(b);
    out.insert(out.end(), part.rects_.begin(), part.rects_.end());
  }
  rects_.swap(out);  // pieces of disjoint b are disjoint
}

void Region::Subtract(const RECT& r) {
  // An empty r such as {5,5,5,8} inside {0,0,10,10} would still pass Overlap, and Cut would split
  // that rectangle without removing any area.
  if (Empty(r)) return;
  std::vector<RECT> out;
  for (const RECT& a : rects_) Cut(a, r, &out);
  rects_.swap(out);
}

void Region::Subtract(const Region& other) {
  for (const RECT& r : other.rects_) Subtract(r);
}

void Region::Offset(int dx, int dy) {
  for (RECT& r : rects_) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
}

bool Region::operator==(const Region& other) const {
  // The same area can be split differently, as {0,0,4,2} or as {0,0,2,2} with {2,0,4,2}, so the
  // lists are not compared directly; the areas match when neither leaves anything after the other
  // is subtracted.
  Region a = *this, b = other;
  a.Subtract(other);
  b.Subtract(*this);
  return a.IsEmpty() && b.IsEmpty();
}

}  // namespace plat
