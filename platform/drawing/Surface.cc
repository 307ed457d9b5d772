// Pixel access of Surface; see Surface.h.
#include "platform/drawing/Surface.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace plat {

Surface::Surface(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), bpp_(32),
      stride_(std::max(width, 0) * 4), bottomUp_(false), owns_(true), bits_(nullptr) {
  // make_unique zeroes the array, so new pixels are black; a negative size was clamped to 0 above
  // and gives an empty surface.
  owned_ = std::make_unique<uint32_t[]>(size_t(width_) * height_);
  bits_ = reinterpret_cast<uint8_t*>(owned_.get());
}

Surface::Surface(int width, int height, const void* pixels32)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), bpp_(32),
      stride_(std::max(width, 0) * 4), bottomUp_(false), owns_(true), bits_(nullptr) {
  // Written once: no zeroing pass before the copy.
  const size_t n = size_t(width_) * height_;
  owned_ = std::make_unique_for_overwrite<uint32_t[]>(n);
  const auto* src = static_cast<const uint8_t*>(pixels32);
  uint32_t* out = owned_.get();
  // Four pixels a step: -O2 leaves the plain loop scalar.
  typedef uint32_t Four __attribute__((vector_size(16)));
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Four v;
    // memcpy makes the load work at any source alignment, where a direct read through a Four
    // pointer would need an aligned address.
    std::memcpy(&v, src + i * 4, sizeof v);
    v &= 0xFFFFFF;
    std::memcpy(out + i, &v, sizeof v);
  }
  // Handles the up to three pixels left over: with n = 10 the vector loop does 0 to 7 and this one
  // 8 and 9.
  for (; i < n; ++i) {
    uint32_t v;
    std::memcpy(&v, src + i * 4, 4);
    out[i] = v & 0xFFFFFF;
  }
  bits_ = reinterpret_cast<uint8_t*>(owned_.get());
}

// The size is taken as given, without clamping, and owns_ = false makes Reset do nothing, as the
// memory belongs to the caller.
Surface::Surface(int width, int height, int bpp, int stride, bool bottomUp, uint8_t* bits)
    : width_(width), height_(height), bpp_(bpp), stride_(stride), bottomUp_(bottomUp),
      owns_(false), bits_(bits) {}

uint32_t Surface::Get(int x, int y) const {
  const uint8_t* p = row(y);
  if (bpp_ == 32) {
    uint32_t v;
    std::memcpy(&v, p + x * 4, 4);
    return v & 0xFFFFFF;
  }
  // 24-bit pixels lie blue first, so the bytes 0x33, 0x22, 0x11 read back as 0x112233.
  p += x * 3;
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
}

void Surface::Set(int x, int y, uint32_t rgb) {
  uint8_t* p = row(y);
  if (bpp_ == 32) {
    rgb &= 0xFFFFFF;
    std::memcpy(p + x * 4, &rgb, 4);
    return;
  }
  p += x * 3;
  p[0] = uint8_t(rgb);
  p[1] = uint8_t(rgb >> 8);
  p[2] = uint8_t(rgb >> 16);
}

void Surface::ReadSpan(int x, int y, int n, uint32_t* out) const {
  if (bpp_ == 32) {
    std::memcpy(out, row(y) + x * 4, size_t(n) * 4);
    // The fourth byte of wrapped memory may hold anything; masking it gives the same words as Get.
    for (int i = 0; i < n; ++i) out[i] &= 0xFFFFFF;
    return;
  }
  for (int i = 0; i < n; ++i) out[i] = Get(x + i, y);
}

void Surface::WriteSpan(int x, int y, int n, const uint32_t* in) {
  if (bpp_ == 32) {
    uint32_t* p = reinterpret_cast<uint32_t*>(row(y)) + x;
    for (int i = 0; i < n; ++i) p[i] = in[i] & 0xFFFFFF;
    return;
  }
  for (int i = 0; i < n; ++i) Set(x + i, y, in[i]);
}

void Surface::Fill(uint32_t rgb) {
  std::vector<uint32_t> line(size_t(width_), rgb);
  for (int y = 0; y < height_; ++y) WriteSpan(0, y, width_, line.data());
  // WriteSpan and Set do not count changes themselves, so one Touch covers the whole fill.
  Touch();
}

void Surface::Reset(int width, int height) {
  if (!owns_) return;
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  stride_ = width_ * 4;
  // The old array is freed here, so pointers taken earlier from bits() or row() must be fetched
  // again, even when the size stays the same.
  owned_ = std::make_unique<uint32_t[]>(size_t(width_) * height_);
  bits_ = reinterpret_cast<uint8_t*>(owned_.get());
  Touch();
}

}  // namespace plat
