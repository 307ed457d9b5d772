// Decoded pictures and the operations on them: decoding JPEG, PNG, GIF and BMP,
// conversion between 24 and 32 bits, exact quarter-turn rotation, resizing to
// an exact size and JPEG encoding at one fixed quality. Independent of the
// window layer: the library uses it to scale feed pictures. Functions are
// thread-safe; an Image is a plain value.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Pixels top-down, bytes B, G, R (24 bits) or B, G, R, A (32 bits; A is 255
// for opaque pixels and 0 for the transparent pixels of GIF and PNG, whose
// colour is then white). Rows are stride bytes apart.
struct Image {
  int width = 0;
  int height = 0;
  int bpp = 32;
  int stride = 0;
  std::vector<uint8_t> pixels;
  // A decoded picture's share of kMaxDecodedBytes, shared by its copies and
  // given back when the last of them goes. Empty for pictures made otherwise.
  std::shared_ptr<const void> budget;

  bool empty() const { return width <= 0 || height <= 0; }
  uint8_t* row(int y) { return pixels.data() + size_t(y) * size_t(stride); }
  const uint8_t* row(int y) const { return pixels.data() + size_t(y) * size_t(stride); }
  // 0x00RRGGBB of a pixel.
  uint32_t At(int x, int y) const;
};

enum class ImageStatus {
  kOk,
  kNotFound,     // no such file
  kUnreadable,   // not a picture of a known format, or a damaged one
  kTooLarge,     // beyond kMaxImagePixels
  kNoEncoder,    // JPEG encoding switched off (test switch)
  kWriteFailed,  // the file could not be written whole; nothing is left behind
  kInvalidArgument,
};

enum class ImageFormat { kUnknown, kJpeg, kPng, kGif, kBmp };

// Pictures above this many pixels are refused rather than decoded (a JPEG is
// first tried at 1/2, 1/4 and 1/8 of its size).
inline constexpr int64_t kMaxImagePixels = 16 * 1024 * 1024;
// Decoded pictures still held take together at most this many bytes (four
// pictures at the pixel limit): a decode beyond it is refused as kTooLarge
// until some are released, so a mail of many large pictures cannot take the
// memory without bound.
inline constexpr int64_t kMaxDecodedBytes = 4 * kMaxImagePixels * 4;
// The quality every JPEG is written with (the platform encoder's default).
inline constexpr int kJpegQuality = 75;

// An image of the size, every pixel opaque white. bpp 24 or 32.
Image MakeImage(int width, int height, int bpp);

ImageFormat DetectImageFormat(const uint8_t* data, size_t size);
// bpp 24 or 32: the layout of the result. The first frame of a GIF. A JPEG
// stands upright as its EXIF orientation says.
ImageStatus DecodeImage(const uint8_t* data, size_t size, int bpp, Image* out);
// The size DecodeImage would give, from the header alone where the format
// allows (JPEG, PNG, GIF): a later decode may still find the rest damaged.
ImageStatus ReadImageSize(const uint8_t* data, size_t size, int* width, int* height);
// A device path (platform/files).
ImageStatus LoadImageFile(std::u16string_view devicePath, int bpp, Image* out);
// The file's bytes as they are.
ImageStatus ReadImageFile(std::u16string_view devicePath, std::vector<uint8_t>* out);

Image ConvertImage(const Image& in, int bpp);
// Quarter turns clockwise (negative: anticlockwise); exact.
Image RotateImage(const Image& in, int quarterTurns);
// Degrees must be a multiple of 90 (clockwise); false otherwise.
bool RotateImageDegrees(const Image& in, float degrees, Image* out);
// To exactly width x height (the aspect ratio is not kept): area averaging
// when shrinking, bilinear when growing. Empty for a size below 1.
Image ResizeImage(const Image& in, int width, int height);

ImageStatus EncodeJpeg(const Image& in, std::vector<uint8_t>* out);
ImageStatus EncodePng(const Image& in, std::vector<uint8_t>* out);
// Write the whole file or nothing (a failed write removes the partial file).
ImageStatus SaveJpegFile(const Image& in, std::u16string_view devicePath);
ImageStatus SavePngFile(const Image& in, std::u16string_view devicePath);
// Host path: screenshots for tests and the test driver.
ImageStatus SavePngHostFile(const Image& in, const std::string& hostPath);

}  // namespace plat
