// Hand-built GIF image data for tests: LZW codes packed low bit first, then
// cut into the format's sub-blocks.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

namespace plat::test {

class GifCodes {
 public:
  // One code of size bits (up to 12).
  void Put(uint32_t code, int size) {
    bits_ |= code << nbits_;
    for (nbits_ += size; nbits_ >= 8; nbits_ -= 8, bits_ >>= 8) data_.push_back(uint8_t(bits_));
  }
  // The codes put so far, as sub-blocks of up to 255 bytes and the empty
  // block that ends them.
  void AppendBlocks(std::vector<uint8_t>* out) {
    if (nbits_) data_.push_back(uint8_t(bits_));
    for (size_t i = 0; i < data_.size(); i += 255) {
      const size_t n = std::min<size_t>(255, data_.size() - i);
      out->push_back(uint8_t(n));
      out->insert(out->end(), data_.begin() + long(i), data_.begin() + long(i + n));
    }
    out->push_back(0);
  }

 private:
  std::vector<uint8_t> data_;
  uint32_t bits_ = 0;
  int nbits_ = 0;
};

}  // namespace plat::test
