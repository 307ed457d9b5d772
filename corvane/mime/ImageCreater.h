// Converts a downloaded feed picture into a JPEG of one of two fixed sizes
// (one text line, 48 x 36, and three lines, 104 x 78), stretched to exactly
// that size. Any format the image layer decodes is accepted (JPEG, PNG, GIF,
// BMP). One object per thread; conversions share nothing.
#pragma once
#include <cstdint>
#include <string>

#include "corvane/store/CorvaneApi.h"

namespace plat {
struct Image;
}

class CORVANE_API ImageCreater {
 public:
  ImageCreater();
  ~ImageCreater();
  ImageCreater(const ImageCreater&) = delete;
  ImageCreater& operator=(const ImageCreater&) = delete;

  static constexpr uint32_t kOneLineWidth = 48, kOneLineHeight = 36;
  static constexpr uint32_t kThreeLineWidth = 104, kThreeLineHeight = 78;

  bool ConvertImageTo1Line(const std::u16string& source, const std::u16string& destination);
  bool ConvertImageTo3Line(const std::u16string& source, const std::u16string& destination);
  // True when the JPEG was written. False with the library error set:
  // 0x2000209 source missing, 0x2004704 not a readable picture; a failed
  // encoding or write is false without a code (and leaves no file).
  bool ConvertImage(const std::u16string& source, const std::u16string& destination, uint32_t width,
                    uint32_t height);

 private:
  // The last resized picture (24-bit pixels, top-down rows).
  struct PixelRecord {
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t stride = 0;
    uint32_t pixelFormat = 0;
    const uint8_t* scan0 = nullptr;
    uintptr_t reserved = 0;
  };

  bool ConvertImageData(const std::u16string& source, const std::u16string& destination, uint32_t width,
                        uint32_t height);
  void MakeResizeBmp(const plat::Image& bitmap);
  // 0 on success, else the failing step's value.
  int SaveBmpToJpegFile(const std::u16string& destination);

  PixelRecord record_;
};
