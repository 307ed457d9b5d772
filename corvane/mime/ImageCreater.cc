// Feed picture variants through the image layer. The pixel record points
// into the resized picture that ConvertImageData owns, and is cleared before
// that picture goes. Not shared between threads.
#include "corvane/mime/ImageCreater.h"

#include <cstring>

#include "corvane/mime/FeedItemErrorCodes.h"
#include "corvane/store/CorvaneError.h"
#include "platform/files/Files.h"
#include "platform/images/Image.h"

namespace {
constexpr uint32_t kPixelFormat24bppRGB = 0x22009;
}

ImageCreater::ImageCreater() = default;
ImageCreater::~ImageCreater() = default;

bool ImageCreater::ConvertImageTo1Line(const std::u16string& source, const std::u16string& destination) {
  return ConvertImage(source, destination, kOneLineWidth, kOneLineHeight);
}

bool ImageCreater::ConvertImageTo3Line(const std::u16string& source, const std::u16string& destination) {
  return ConvertImage(source, destination, kThreeLineWidth, kThreeLineHeight);
}

bool ImageCreater::ConvertImage(const std::u16string& source, const std::u16string& destination, uint32_t width,
                                uint32_t height) {
  // A directory counts as a missing source, so the load error is left for paths that exist as
  // files but give no picture.
  uint32_t attributes = plat::GetFileAttributes(source);
  if (attributes == plat::INVALID_FILE_ATTRIBUTES || (attributes & plat::FILE_ATTRIBUTE_DIRECTORY)) {
    SetCorvaneError(CRVN_ERR_FEEDITEM_NO_SOURCE);
    return false;
  }
  return ConvertImageData(source, destination, width, height);
}

bool ImageCreater::ConvertImageData(const std::u16string& source, const std::u16string& destination, uint32_t width,
                                    uint32_t height) {
  plat::Image picture;
  if (plat::LoadImageFile(source, 24, &picture) != plat::ImageStatus::kOk || picture.empty()) {
    SetCorvaneError(CRVN_ERR_FEEDITEM_IMAGE_LOAD);
    return false;
  }
  // Checked only after the load, so an unreadable picture reports its own code even when the size
  // is out of range. Sides from 1 to 4096 pass, which also keeps the casts to int below exact.
  if (width == 0 || height == 0 || width > 4096 || height > 4096) return false;
  plat::Image resized = plat::ResizeImage(picture, static_cast<int>(width), static_cast<int>(height));
  if (resized.empty()) return false;
  MakeResizeBmp(resized);
  bool ok = SaveBmpToJpegFile(destination) == 0;
  // Runs whether or not the save worked: resized is destroyed on return, and scan0 would otherwise
  // keep pointing at its freed pixels.
  record_ = PixelRecord{};
  return ok;
}

// Borrows the pixels instead of copying them, so bitmap must stay alive and unchanged until
// SaveBmpToJpegFile has run.
void ImageCreater::MakeResizeBmp(const plat::Image& bitmap) {
  record_.width = static_cast<uint32_t>(bitmap.width);
  record_.height = static_cast<uint32_t>(bitmap.height);
  record_.stride = bitmap.stride;
  record_.pixelFormat = kPixelFormat24bppRGB;
  record_.scan0 = bitmap.pixels.data();
}

int ImageCreater::SaveBmpToJpegFile(const std::u16string& destination) {
  // A null scan0 means the record is still cleared, with no picture to save.
  if (!record_.scan0) return -1;
  plat::Image out = plat::MakeImage(static_cast<int>(record_.width), static_cast<int>(record_.height), 24);
  // Three bytes a pixel: a row 48 wide copies 144 bytes. The source advances by its own stride,
  // which may differ from that, so the rows are copied one by one.
  const size_t rowBytes = size_t(record_.width) * 3;
  for (uint32_t y = 0; y < record_.height; ++y)
    std::memcpy(out.row(static_cast<int>(y)), record_.scan0 + size_t(y) * size_t(record_.stride), rowBytes);
  plat::ImageStatus status = plat::SaveJpegFile(out, destination);
  return status == plat::ImageStatus::kOk ? 0 : static_cast<int>(status);
}
