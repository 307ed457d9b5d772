// Conversion, rotation and resizing of decoded pictures; see Image.h.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/images/Image.h"

namespace plat {

// Reads single pixels and makes changed copies of pictures whose pixels are 3 or 4 bytes, blue
// first. Results are built through MakeImage, or are plain copies of the source when nothing would
// change. Unusable sizes or depths give an empty Image, and so does an empty source. Resizing runs
// in two passes, across and then down, each driven by a table of weights from Taps.
uint32_t Image::At(int x, int y) const {
  const uint8_t* p = row(y) + size_t(x) * size_t(bpp / 8);
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
}

// Rows are packed without padding, so 5 pixels at 24 bits take a stride of 15. The 0xFF fill makes
// a new picture white and, at 32 bits, opaque.
Image MakeImage(int width, int height, int bpp) {
  Image img;
  if (width <= 0 || height <= 0 || (bpp != 24 && bpp != 32)) return img;
  img.width = width;
  img.height = height;
  img.bpp = bpp;
  img.stride = width * (bpp / 8);
  img.pixels.assign(size_t(img.stride) * size_t(height), 0xFF);
  return img;
}

Image ConvertImage(const Image& in, int bpp) {
  if (in.empty() || (bpp != 24 && bpp != 32)) return Image();
  if (bpp == in.bpp) return in;
  Image out = MakeImage(in.width, in.height, bpp);
  int si = in.bpp / 8, di = bpp / 8;
  for (int y = 0; y < in.height; ++y) {
    const uint8_t* s = in.row(y);
    uint8_t* d = out.row(y);
    // Only the three colour bytes are copied: going to 32 bits the fourth keeps MakeImage's 0xFF,
    // going to 24 it is dropped.
    for (int x = 0; x < in.width; ++x, s += si, d += di) std::memcpy(d, s, 3);
  }
  return out;
}

Image RotateImage(const Image& in, int quarterTurns) {
  if (in.empty()) return Image();
  // The second modulo brings negative turns into 0 to 3: -1 becomes 3, one turn anticlockwise.
  int q = ((quarterTurns % 4) + 4) % 4;
  if (q == 0) return in;
  bool swap = q % 2 == 1;
  Image out = MakeImage(swap ? in.height : in.width, swap ? in.width : in.height, in.bpp);
  int n = in.bpp / 8;
  for (int y = 0; y < in.height; ++y) {
    const uint8_t* s = in.row(y);
    for (int x = 0; x < in.width; ++x, s += n) {
      int dx, dy;
      switch (q) {
        // In a 5 x 3 source the top right pixel (4, 0) lands at (2, 4), the bottom right of the 3
        // x 5 result.
        case 1: dx = in.height - 1 - y; dy = x; break;                   // clockwise
        case 2: dx = in.width - 1 - x; dy = in.height - 1 - y; break;
        default: dx = y; dy = in.width - 1 - x; break;                   // anticlockwise
      }
      std::memcpy(out.row(dy) + size_t(dx) * size_t(n), s, size_t(n));
    }
  }
  return out;
}

bool RotateImageDegrees(const Image& in, float degrees, Image* out) {
  if (!out || !std::isfinite(degrees)) return false;
  double turns = degrees / 90.0;
  // Only whole quarter turns pass, and out stays untouched otherwise. Taking the remainder by 4
  // before the cast keeps huge angles within int; 450 degrees is 5 turns, hence 1.
  double r = std::round(turns);
  if (std::fabs(turns - r) > 1e-6) return false;
  *out = RotateImage(in, int(std::fmod(r, 4.0)));
  return true;
}

namespace {

// Weights of source samples for each destination sample along one axis.
struct Tap {
  int first;
  std::vector<float> weights;
};

std::vector<Tap> Taps(int src, int dst) {
  std::vector<Tap> taps(static_cast<size_t>(dst));
  double scale = double(src) / dst;
  for (int i = 0; i < dst; ++i) {
    Tap& t = taps[size_t(i)];
    if (scale >= 1.0) {
      // Shrinking: the average over the source interval the pixel covers.
      double a = i * scale, b = (i + 1) * scale;
      // From 3 samples to 2, pixel 0 covers 0 to 1.5: samples 0 and 1, weighing 2/3 and 1/3.
      int first = int(std::floor(a)), last = std::min(src - 1, int(std::ceil(b)) - 1);
      t.first = first;
      for (int s = first; s <= last; ++s) {
        double w = std::min(b, s + 1.0) - std::max(a, double(s));
        t.weights.push_back(float(w / scale));
      }
    } else {
      // Growing: bilinear between the two nearest source centres.
      double c = (i + 0.5) * scale - 0.5;
      int s0 = int(std::floor(c));
      double f = c - s0;
      int a = std::clamp(s0, 0, src - 1), b = std::clamp(s0 + 1, 0, src - 1);
      t.first = a;
      // Both neighbours clamp to one sample at the borders: from 2 samples to 4, pixel 0 has its
      // centre at -0.25 and takes sample 0 alone.
      if (a == b) {
        t.weights = {1.0f};
      } else {
        t.weights = {float(1 - f), float(f)};
      }
    }
  }
  return taps;
}

}  // namespace

Image ResizeImage(const Image& in, int width, int height) {
  if (in.empty() || width < 1 || height < 1) return Image();
  if (width == in.width && height == in.height) return in;
  int n = in.bpp / 8;
  // The tables depend only on the column or the row, so each is computed once and shared by all
  // channels.
  std::vector<Tap> tx = Taps(in.width, width), ty = Taps(in.height, height);
  // Horizontal pass into floats, then vertical.
  std::vector<float> mid(size_t(width) * size_t(in.height) * size_t(n));
  for (int y = 0; y < in.height; ++y) {
    const uint8_t* s = in.row(y);
    float* m = mid.data() + size_t(y) * size_t(width) * size_t(n);
    for (int x = 0; x < width; ++x) {
      const Tap& t = tx[size_t(x)];
      for (int c = 0; c < n; ++c) {
        float acc = 0;
        for (size_t k = 0; k < t.weights.size(); ++k)
          acc += t.weights[k] * s[size_t(t.first + int(k)) * size_t(n) + size_t(c)];
        m[size_t(x) * size_t(n) + size_t(c)] = acc;
      }
    }
  }
  Image out = MakeImage(width, height, in.bpp);
  for (int y = 0; y < height; ++y) {
    const Tap& t = ty[size_t(y)];
    uint8_t* d = out.row(y);
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < n; ++c) {
        float acc = 0;
        for (size_t k = 0; k < t.weights.size(); ++k)
          acc += t.weights[k] *
                 mid[(size_t(t.first + int(k)) * size_t(width) + size_t(x)) * size_t(n) + size_t(c)];
        // Rounding happens only here, so the first pass loses no fractions. The bounds are long to
        // match lround's result.
        d[size_t(x) * size_t(n) + size_t(c)] = uint8_t(std::clamp(std::lround(acc), 0L, 255L));
      }
  }
  return out;
}

}  // namespace plat
