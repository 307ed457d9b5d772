// A block of pixels that drawing writes to: the screen, a bitmap, a device-
// independent bitmap section in the caller's memory. 32-bit pixels are
// 0x00RRGGBB words (bytes B, G, R, X); 24-bit pixels are bytes B, G, R.
// Not thread-safe: a surface belongs to the thread that draws on it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace plat {

class Surface {
 public:
  // Owns zeroed 32-bit pixels, rows top-down without padding.
  Surface(int width, int height);
  // Owns a copy of tightly packed top-down 32-bit rows (any alignment), the
  // fourth byte of each pixel cleared.
  Surface(int width, int height, const void* pixels32);
  // Wraps memory the caller keeps alive: bpp 24 or 32, stride in bytes
  // (>= width * bpp / 8), rows bottom-up when bottomUp is set.
  Surface(int width, int height, int bpp, int stride, bool bottomUp, uint8_t* bits);
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  int bpp() const { return bpp_; }
  int stride() const { return stride_; }
  bool bottomUp() const { return bottomUp_; }
  // First byte of the pixel memory (the bottom row for bottom-up surfaces).
  uint8_t* bits() { return bits_; }
  const uint8_t* bits() const { return bits_; }

  // Row y counted from the top.
  uint8_t* row(int y) { return bits_ + size_t(bottomUp_ ? height_ - 1 - y : y) * stride_; }
  const uint8_t* row(int y) const {
    return bits_ + size_t(bottomUp_ ? height_ - 1 - y : y) * stride_;
  }

  // 0x00RRGGBB; REQUIRES: the point lies inside.
  uint32_t Get(int x, int y) const;
  void Set(int x, int y, uint32_t rgb);
  // n pixels of row y from x, as 0x00RRGGBB words; REQUIRES: inside.
  void ReadSpan(int x, int y, int n, uint32_t* out) const;
  void WriteSpan(int x, int y, int n, const uint32_t* in);
  void Fill(uint32_t rgb);

  // Owned surfaces only: new size, contents cleared to black.
  void Reset(int width, int height);

  // Counts drawing calls that touched the surface, so a presenter can skip
  // unchanged frames.
  uint64_t changes() const { return changes_; }
  void Touch() { ++changes_; }

 private:
  int width_, height_, bpp_, stride_;
  bool bottomUp_;
  bool owns_;
  uint8_t* bits_;
  std::unique_ptr<uint32_t[]> owned_;
  uint64_t changes_ = 0;
};

// 0x00BBGGRR colour <-> 0x00RRGGBB pixel.
inline uint32_t PixelFromColor(uint32_t c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline uint32_t ColorFromPixel(uint32_t p) { return PixelFromColor(p & 0xFFFFFF); }

}  // namespace plat
