// Decoding (libjpeg-turbo, libpng, giflib, BMP read here) and encoding (JPEG,
// PNG) of pictures; see Image.h. Every decoder checks sizes before it
// allocates and treats damaged input as unreadable.
#include <cstdio>  // before jpeglib.h, which needs FILE

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <atomic>
#include <csetjmp>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/files/Files.h"
#include "platform/images/Image.h"
#include "platform/images/ImageTestHooks.h"

namespace plat {
namespace test {
namespace {
std::atomic<bool> g_jpegEncoder{true};
}
// Read at each new decode only: lowering it takes nothing from pictures already held, it just
// refuses new ones until enough are released.
std::atomic<int64_t> g_decodeBudget{kMaxDecodedBytes};
// Bytes held by living budget shares; TakeBudget adds to it and the last copy of a share subtracts
// the same amount.
std::atomic<int64_t> g_decodedHeld{0};
void SetJpegEncoderInstalled(bool installed) { g_jpegEncoder = installed; }
bool JpegEncoderInstalled() { return g_jpegEncoder; }
void SetDecodeBudget(int64_t bytes) { g_decodeBudget = bytes; }
int64_t DecodedBytesHeld() { return g_decodedHeld; }
}  // namespace test

namespace {

// The budget share for a picture of w x h pixels at 32 bits; empty when the
// pictures already held leave no room for it.
std::shared_ptr<const void> TakeBudget(int64_t w, int64_t h) {
  // The share needs some address that is not null, since callers test the pointer for success;
  // nothing is ever read through it.
  static const char kShare = 0;
  const int64_t bytes = w * h * 4;
  // The bytes are added first and checked after, so two threads cannot both take the last room;
  // the one that goes over gives its part back. With the default budget of 268,435,456 bytes,
  // pictures of 4000 x 3000 take 48,000,000 each: five fit and a sixth is refused.
  if (test::g_decodedHeld.fetch_add(bytes) + bytes > test::g_decodeBudget) {
    test::g_decodedHeld.fetch_sub(bytes);
    return nullptr;
  }
  return std::shared_ptr<const void>(&kShare, [bytes](const void*) { test::g_decodedHeld.fetch_sub(bytes); });
}

// The sides come in as 64 bits, so the product of two 32-bit sizes from a header cannot wrap round
// to a small number.
bool SizeOk(int64_t w, int64_t h) { return w > 0 && h > 0 && w * h <= kMaxImagePixels; }

// The top byte is made unsigned before its shift, as 24 places would carry it into the sign bit of
// an int. Callers check that four bytes are there.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// ---- JPEG ----

struct JpegError {
  // Has to stay the first member: JpegFail gets a pointer to it from the library and casts that to
  // the whole struct.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// The library requires that error_exit does not return, so control goes back to the setjmp of the
// function that made the call.
void JpegFail(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}
// Drops warnings and trace messages, which the library's default handler would print to stderr.
void JpegQuiet(j_common_ptr, int) {}

// The orientation tag (1 to 8) of the EXIF block a camera writes: how the
// stored pixels must be turned or mirrored to stand upright. 1 without one.
int ExifOrientation(const jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
    // Other APP1 blocks, such as XMP, share the marker number, so the search goes on past them.
    // The 14 bytes are the 6 of the name and the 8 of the TIFF header, which keeps the reads up to
    // u32(4) inside the block.
    if (m->marker != JPEG_APP0 + 1 || m->data_length < 14 || std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
    const uint8_t* t = m->data + 6;
    const size_t n = m->data_length - 6;
    const bool le = t[0] == 'I' && t[1] == 'I';
    if (!le && !(t[0] == 'M' && t[1] == 'M')) return 1;
    auto u16 = [&](size_t at) { return le ? Le16(t + at) : uint16_t((t[at] << 8) | t[at + 1]); };
    auto u32 = [&](size_t at) {
      return le ? Le32(t + at) : (uint32_t(t[at]) << 24) | (t[at + 1] << 16) | (t[at + 2] << 8) | t[at + 3];
    };
    const uint32_t ifd = u32(4);
    // Offsets count from t, behind the name. Testing ifd > n first keeps n - ifd from wrapping;
    // two bytes must remain for the entry count.
    if (ifd > n || n - ifd < 2) return 1;
    const size_t count = u16(ifd);
    for (size_t i = 0; i < count; ++i) {
      // An entry takes 12 bytes: tag, type, count, and the value 8 bytes in. With the directory at
      // 8, entry 0 starts at 10 and its value at 18. A count larger than the block holds ends at
      // the break, and the answer is then 1.
      const size_t e = ifd + 2 + i * 12;
      if (e + 12 > n) break;
      if (u16(e) != 0x0112) continue;
      const int o = u16(e + 8);
      return o >= 1 && o <= 8 ? o : 1;
    }
    return 1;
  }
  return 1;
}

Image MirrorImage(const Image& in) {
  Image out = MakeImage(in.width, in.height, in.bpp);
  const int n = in.bpp / 8;
  for (int y = 0; y < in.height; ++y) {
    const uint8_t* s = in.row(y);
    // Writing starts at the row's last pixel and steps back: for three 32-bit pixels the targets
    // are bytes 8, 4 and 0.
    uint8_t* d = out.row(y) + size_t(in.width - 1) * size_t(n);
    for (int x = 0; x < in.width; ++x, s += n, d -= n) std::memcpy(d, s, size_t(n));
  }
  return out;
}

// The mirrored cases are built from a left-right mirror and a turn. For 5, pixel (x, y) of a
// picture W wide goes to (W-1-x, y) and, turned anticlockwise, to (y, x), so rows become columns.
// Cases 5 to 8 swap width and height, which ReadImageSize has to follow.
Image Upright(const Image& in, int orientation) {
  switch (orientation) {
    case 2: return MirrorImage(in);
    case 3: return RotateImage(in, 2);
    case 4: return RotateImage(MirrorImage(in), 2);
    case 5: return RotateImage(MirrorImage(in), -1);
    case 6: return RotateImage(in, 1);
    case 7: return RotateImage(MirrorImage(in), 1);
    case 8: return RotateImage(in, -1);
    default: return in;
  }
}

// A progressive (or otherwise multi-scan) JPEG is held whole, as DCT
// coefficients at its full size, whatever size it is decoded at: two bytes
// a sample. Refused from its header beyond the memory of the largest picture
// decoded whole, twice over.
constexpr uint64_t kMaxJpegCoefficientBytes = uint64_t(kMaxImagePixels) * 4 * 2;
// Each scan of a progressive JPEG passes over the whole picture: a file of
// thousands of tiny scans costs minutes. Real encoders write about ten.
constexpr int kMaxJpegScans = 500;

bool JpegWorkOk(const jpeg_decompress_struct& cinfo) {
  // A single-scan picture is decoded as it is read and needs no store of coefficients. The cast is
  // there because the library's function takes a pointer that is not const.
  if (!jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&cinfo))) return true;
  uint64_t bytes = 0;
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& comp = cinfo.comp_info[c];
    // A block is 64 coefficients of two bytes. Three components at full resolution make 6 bytes a
    // pixel, so the limit of 134,217,728 bytes is reached at about 22 million pixels; with colour
    // halved both ways it is 3 bytes and about 44 million.
    bytes += uint64_t(comp.width_in_blocks) * comp.height_in_blocks * DCTSIZE2 * sizeof(JCOEF);
  }
  return bytes <= kMaxJpegCoefficientBytes;
}

void JpegCountScans(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  // Scan 501 is the first one refused. The jump lands in DecodeJpeg, whose status is still
  // kUnreadable by then.
  if (d->input_scan_number > kMaxJpegScans) std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// After the header: a camera's large picture is decoded at 1/2, 1/4 or 1/8
// of its size (cheap in the DCT) rather than refused; false when even 1/8 is
// too large.
bool PlanJpegOutput(jpeg_decompress_struct* cinfo) {
  // Works on the header's sizes alone, so it must run before decompression starts. A picture of
  // 8000 x 6000 has 48 million pixels, over the limit of 16,777,216; at denom 2 it is 4000 x 3000,
  // which fits, and that scale stays set in cinfo.
  for (unsigned denom = 1; denom <= 8; denom *= 2) {
    cinfo->scale_num = 1;
    cinfo->scale_denom = denom;
    jpeg_calc_output_dimensions(cinfo);
    if (SizeOk(cinfo->output_width, cinfo->output_height)) return true;
  }
  return false;
}

ImageStatus DecodeJpeg(const uint8_t* data, size_t size, Image* out) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  err.mgr.emit_message = JpegQuiet;
  // Everything that must be released after a jump lives outside this frame.
  Image img;
  std::shared_ptr<const void> share;
  // Volatile because it changes between setjmp and the jump; an ordinary local would have no
  // certain value afterwards. It starts as kUnreadable, so errors raised by the library need not
  // set it.
  volatile ImageStatus status = ImageStatus::kUnreadable;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return status;
  }
  jpeg_create_decompress(&cinfo);
  // Whatever the header says, the library allocates no more than this.
  cinfo.mem->max_memory_to_use = long(kMaxJpegCoefficientBytes + (64u << 20));
  jpeg_progress_mgr progress{};
  progress.progress_monitor = JpegCountScans;
  cinfo.progress = &progress;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  // Has to come before the header is read, as the library skips markers it was not told to keep.
  // The length limit of 0xFFFF keeps the block whole.
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  // The library has no conversion from these four-colour spaces to the BGRX asked for below, so
  // they end as unreadable.
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK)
    std::longjmp(err.jump, 1);
  cinfo.out_color_space = JCS_EXT_BGRX;
  if (!PlanJpegOutput(&cinfo) || !JpegWorkOk(cinfo)) {
    status = ImageStatus::kTooLarge;
    std::longjmp(err.jump, 1);
  }
  // Taken at the scaled size, and before the library or MakeImage sets aside memory for the
  // picture.
  share = TakeBudget(cinfo.output_width, cinfo.output_height);
  if (!share) {
    status = ImageStatus::kTooLarge;
    std::longjmp(err.jump, 1);
  }
  // Read now because the saved markers belong to cinfo and are gone once decompression is
  // finished.
  const int orientation = ExifOrientation(cinfo);
  jpeg_start_decompress(&cinfo);
  img = MakeImage(int(cinfo.output_width), int(cinfo.output_height), 32);
  // The library moves output_scanline on itself, and each row is decoded straight into its place
  // in the image.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = img.row(int(cinfo.output_scanline));
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  // The library leaves the fourth byte of BGRX undefined, so it is set to opaque here.
  for (size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
  *out = Upright(img, orientation);
  // Attached last: img never had the share, so neither a turned picture nor a plain copy of it
  // brings one along.
  out->budget = std::move(share);
  return ImageStatus::kOk;
}

// ---- PNG ----

ImageStatus DecodePngData(const uint8_t* data, size_t size, Image* out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  // The library wants the struct zeroed with just the version filled in, and refuses another
  // version.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return ImageStatus::kUnreadable;
  if (!SizeOk(image.width, image.height)) {
    png_image_free(&image);
    return ImageStatus::kTooLarge;
  }
  std::shared_ptr<const void> share = TakeBudget(image.width, image.height);
  if (!share) {
    png_image_free(&image);
    return ImageStatus::kTooLarge;
  }
  image.format = PNG_FORMAT_BGRA;
  Image img = MakeImage(int(image.width), int(image.height), 32);
  // From here the image owns the share, so a failed read gives the bytes back when img goes.
  img.budget = std::move(share);
  // No background is passed because alpha is kept for the blend below, and no colour map because
  // the format is not an indexed one.
  if (!png_image_finish_read(&image, nullptr, img.pixels.data(), img.stride, nullptr)) {
    png_image_free(&image);
    return ImageStatus::kUnreadable;
  }
  // Partly transparent pixels are shown over white.
  for (size_t i = 0; i + 3 < img.pixels.size(); i += 4) {
    // Adding 127 rounds the division to the nearest value. Black at alpha 128 becomes (0 + 32385 +
    // 127) / 255 = 127, and at alpha 0 any colour becomes 255, white. The alpha byte itself stays
    // as it was.
    unsigned a = img.pixels[i + 3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c)
      img.pixels[i + size_t(c)] = uint8_t((img.pixels[i + size_t(c)] * a + 255 * (255 - a) + 127) / 255);
  }
  *out = std::move(img);
  return ImageStatus::kOk;
}

// ---- GIF ----

struct GifSource {
  // Borrowed bytes, not a copy: they and this struct must outlive the open GIF, which keeps a
  // pointer to the struct. pos never passes size.
  const uint8_t* data;
  size_t size, pos;
};

int GifRead(GifFileType* gif, GifByteType* buf, int len) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  // Near the end fewer bytes than asked are given, which the library takes as a read error; a
  // negative length counts as zero.
  size_t n = std::min(size_t(std::max(len, 0)), src->size - src->pos);
  std::memcpy(buf, src->data + src->pos, n);
  src->pos += n;
  return int(n);
}

// Fits the library's close call, which also wants a place for an error code, to the one argument a
// unique_ptr deleter gets.
void CloseGif(GifFileType* gif) {
  int error = 0;
  DGifCloseFile(gif, &error);
}
using GifHandle = std::unique_ptr<GifFileType, void (*)(GifFileType*)>;

// Reads a GIF up to its first frame's descriptor, with the transparent colour
// its control block gives. Only the first frame is shown, so nothing after it
// is read. Each frame declares a size of its own, which may be far beyond the
// screen's: the frame is refused before anything of that size is allocated.
ImageStatus OpenFirstGifFrame(GifSource* src, GifHandle* out, int* transparent) {
  int error = 0;
  GifFileType* gif = DGifOpen(src, GifRead, &error);
  if (!gif) return ImageStatus::kUnreadable;
  // Each early return below closes the GIF through this guard; only success hands it to the
  // caller.
  GifHandle guard(gif, CloseGif);
  if (!SizeOk(gif->SWidth, gif->SHeight)) return ImageStatus::kTooLarge;
  *transparent = NO_TRANSPARENT_COLOR;
  // Extensions are passed over until the first image descriptor. A file that ends without one is
  // unreadable.
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return ImageStatus::kUnreadable;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) return ImageStatus::kUnreadable;
      GraphicsControlBlock gcb;
      // The block's first byte is its length and the data follow it. If several control blocks
      // come before the frame, the last one counts.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
        *transparent = gcb.TransparentColor;
      // The rest of the extension has to be read to its end, or the next record type would be
      // taken from the middle of it.
      while (block) {
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return ImageStatus::kUnreadable;
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) != GIF_OK) return ImageStatus::kUnreadable;
    const GifImageDesc& d = gif->Image;
    // Tested apart from SizeOk, which would make an empty frame look like one that is too large.
    if (d.Width <= 0 || d.Height <= 0) return ImageStatus::kUnreadable;
    if (!SizeOk(d.Width, d.Height)) return ImageStatus::kTooLarge;
    *out = std::move(guard);
    return ImageStatus::kOk;
  }
}

ImageStatus DecodeGif(const uint8_t* data, size_t size, Image* out) {
  // Declared before the handle, so it is destroyed after the GIF that reads through it is closed.
  GifSource src{data, size, 0};
  GifHandle gif(nullptr, CloseGif);
  int transparent = NO_TRANSPARENT_COLOR;
  const ImageStatus opened = OpenFirstGifFrame(&src, &gif, &transparent);
  if (opened != ImageStatus::kOk) return opened;
  const GifImageDesc& d = gif->Image;
  // The frame's own colour map goes before the screen's; without either the indices mean nothing.
  const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
  if (!map) return ImageStatus::kUnreadable;
  // The picture has the screen's size, not the frame's; the frame itself costs only one line of
  // memory.
  std::shared_ptr<const void> share = TakeBudget(gif->SWidth, gif->SHeight);
  if (!share) return ImageStatus::kTooLarge;
  Image img = MakeImage(gif->SWidth, gif->SHeight, 32);
  img.budget = std::move(share);
  // Outside the first frame the picture is transparent white.
  for (size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 0;
  std::vector<GifPixelType> line(size_t(d.Width));
  // Places a frame row on the screen and clips it, as a frame may reach past any edge. With Left
  // 10 on a screen 16 wide, only the columns 0 to 5 of the line are drawn.
  auto draw = [&](int y) {
    const int Y = d.Top + y;
    if (Y < 0 || Y >= img.height) return;
    for (int x = 0; x < d.Width; ++x) {
      const int X = d.Left + x;
      if (X < 0 || X >= img.width) continue;
      const int idx = line[size_t(x)];
      // A skipped pixel stays transparent white. The index is also checked against the map, which
      // may have fewer colours than a byte can name.
      if (idx == transparent || idx >= map->ColorCount) continue;
      uint8_t* p = img.row(Y) + size_t(X) * 4;
      const GifColorType& c = map->Colors[idx];
      p[0] = c.Blue;
      p[1] = c.Green;
      p[2] = c.Red;
      p[3] = 255;
    }
  };
  // Rows one at a time, an interlaced frame in its four passes. A frame
  // damaged part way keeps the rows before the damage.
  const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  const int passes = d.Interlace ? 4 : 1;
  bool damaged = false;
  for (int pass = 0; pass < passes && !damaged; ++pass) {
    // For an interlaced frame 10 rows high the passes give rows 0 and 8, then 4, then 2 and 6,
    // then 1, 3, 5, 7 and 9.
    for (int y = d.Interlace ? kStart[pass] : 0; y < d.Height; y += d.Interlace ? kStep[pass] : 1) {
      // Lines come in file order, so a row outside the screen is still read here and only then
      // left out by draw.
      if (DGifGetLine(gif.get(), line.data(), d.Width) != GIF_OK) {
        damaged = true;
        break;
      }
      draw(y);
    }
  }
  *out = std::move(img);
  return ImageStatus::kOk;
}

// ---- BMP ----

int Shift(uint32_t mask) {
  // The place of the mask's lowest set bit: 5 for 0x03E0. The test for zero ends the loop for an
  // empty mask.
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}
uint8_t Channel(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  uint32_t x = (v & mask) >> Shift(mask);
  uint32_t max = mask >> Shift(mask);
  // Stretches the channel to 0..255 with rounding: in a 5-bit channel 16 gives (4080 + 15) / 31 =
  // 132, and 31 gives 255. An empty mask has returned above, as max would be zero here.
  return uint8_t((x * 255 + max / 2) / max);
}

ImageStatus DecodeBmp(const uint8_t* data, size_t size, Image* out) {
  // 26 bytes are the file header of 14 and the smallest info header of 12, so the two reads below
  // stay inside the data.
  if (size < 26 || data[0] != 'B' || data[1] != 'M') return ImageStatus::kUnreadable;
  uint32_t offBits = Le32(data + 10);
  uint32_t hsize = Le32(data + 14);
  if (hsize < 12 || 14 + uint64_t(hsize) > size) return ImageStatus::kUnreadable;
  const uint8_t* h = data + 14;
  int64_t width, height;
  int bpp;
  uint32_t compression = 0, clrUsed = 0;
  int paletteEntry = 4;
  // The old 12-byte header has 16-bit sizes, palette entries of three bytes and no compression
  // field.
  if (hsize == 12) {
    width = Le16(h + 4);
    height = int16_t(Le16(h + 6));
    bpp = Le16(h + 10);
    paletteEntry = 3;
  } else {
    // The fields read below reach to byte 36 of the header, so a length between 12 and 40 is
    // refused.
    if (hsize < 40) return ImageStatus::kUnreadable;
    width = int32_t(Le32(h + 4));
    height = int32_t(Le32(h + 8));
    bpp = Le16(h + 14);
    compression = Le32(h + 16);
    clrUsed = Le32(h + 32);
  }
  // A negative height means that the top row is stored first. In 64 bits even the lowest 32-bit
  // value can be negated.
  bool topDown = height < 0;
  if (topDown) height = -height;
  if (width <= 0 || height <= 0) return ImageStatus::kUnreadable;
  if (!SizeOk(width, height)) return ImageStatus::kTooLarge;
  // The layout when the file gives no masks: 8 bits a channel, or 5 bits each in 16-bit pixels.
  uint32_t rMask = 0x00FF0000, gMask = 0x0000FF00, bMask = 0x000000FF;
  if (bpp == 16) {
    rMask = 0x7C00;
    gMask = 0x03E0;
    bMask = 0x001F;
  }
  if (compression == 3) {  // bit fields
    if (bpp != 16 && bpp != 32) return ImageStatus::kUnreadable;
    // The masks stand at the same place whether they follow a 40-byte header or are part of a
    // longer one.
    uint64_t at = 14 + 40;
    if (at + 12 > size) return ImageStatus::kUnreadable;
    rMask = Le32(data + at);
    gMask = Le32(data + at + 4);
    bMask = Le32(data + at + 8);
  } else if (compression != 0) {
    return ImageStatus::kUnreadable;  // run-length and embedded formats
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return ImageStatus::kUnreadable;
  std::vector<uint32_t> palette;
  if (bpp <= 8) {
    // Zero colours used means the full palette, 16 entries for 4 bits.
    uint64_t n = clrUsed ? clrUsed : (1u << bpp);
    if (n > 256) return ImageStatus::kUnreadable;
    uint64_t at = 14 + uint64_t(hsize) + (compression == 3 ? 12 : 0);
    if (at + n * paletteEntry > size) return ImageStatus::kUnreadable;
    for (uint64_t i = 0; i < n; ++i) {
      const uint8_t* p = data + at + i * paletteEntry;
      palette.push_back(p[0] | (p[1] << 8) | (p[2] << 16));
    }
  }
  // Rows are padded to four bytes: three 24-bit pixels are 72 bits, (72 + 31) / 32 = 3 words, so
  // 12 bytes.
  uint64_t stride = ((uint64_t(width) * bpp + 31) / 32) * 4;
  // offBits is tested first so that the subtraction cannot wrap. This one check covers all pixel
  // reads in the loop below.
  if (offBits > size || stride * uint64_t(height) > size - offBits) return ImageStatus::kUnreadable;
  std::shared_ptr<const void> share = TakeBudget(width, height);
  if (!share) return ImageStatus::kTooLarge;
  Image img = MakeImage(int(width), int(height), 32);
  img.budget = std::move(share);
  for (int64_t y = 0; y < height; ++y) {
    // Rows are normally stored from the bottom up, so y = 0 reads the last stored row unless the
    // picture is top-down.
    const uint8_t* src = data + offBits + stride * uint64_t(topDown ? y : height - 1 - y);
    uint8_t* dst = img.row(int(y));
    for (int64_t x = 0; x < width; ++x, dst += 4) {
      uint32_t bgr;
      if (bpp <= 8) {
        int perByte = 8 / bpp;
        unsigned byte = src[x / perByte];
        // The leftmost pixel sits in the highest bits: at 4 bits x = 0 is shifted by 4 and x = 1
        // by 0.
        unsigned shift = unsigned(8 - bpp * (x % perByte + 1));
        unsigned idx = (byte >> shift) & ((1u << bpp) - 1);
        // An index beyond a short palette is drawn black.
        bgr = idx < palette.size() ? palette[idx] : 0;
      } else if (bpp == 24) {
        const uint8_t* p = src + x * 3;
        bgr = p[0] | (p[1] << 8) | (p[2] << 16);
      } else {
        uint32_t v = bpp == 16 ? Le16(src + x * 2) : Le32(src + x * 4);
        bgr = Channel(v, bMask) | (Channel(v, gMask) << 8) | (Channel(v, rMask) << 16);
      }
      dst[0] = uint8_t(bgr);
      dst[1] = uint8_t(bgr >> 8);
      dst[2] = uint8_t(bgr >> 16);
      dst[3] = 255;
    }
  }
  *out = std::move(img);
  return ImageStatus::kOk;
}

bool ReadWhole(std::FILE* f, std::vector<uint8_t>* out) {
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  // A read of zero bytes means either the end or an error, and only ferror tells them apart. After
  // an error the bytes read so far stay in out.
  return !std::ferror(f);
}

// Writes the bytes whole or removes what was written.
ImageStatus WriteFile(std::FILE* f, const std::vector<uint8_t>& bytes,
                      const std::function<void()>& remove) {
  // The file never opened, so remove is not called on a path this write did not touch.
  if (!f) return ImageStatus::kWriteFailed;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close comes first in the expression so that it also happens after a failed write. Its
  // result counts because buffered bytes may reach the disk only then.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    remove();
    return ImageStatus::kWriteFailed;
  }
  return ImageStatus::kOk;
}

}  // namespace

ImageFormat DetectImageFormat(const uint8_t* data, size_t size) {
  if (!data) return ImageFormat::kUnknown;
  // Each test checks the size before it looks at the bytes, so short or empty data falls through
  // to kUnknown.
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageFormat::kJpeg;
  if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return ImageFormat::kPng;
  if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
    return ImageFormat::kGif;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return ImageFormat::kBmp;
  return ImageFormat::kUnknown;
}

ImageStatus DecodeImage(const uint8_t* data, size_t size, int bpp, Image* out) {
  if (!out || (bpp != 24 && bpp != 32)) return ImageStatus::kInvalidArgument;
  // Decoded into a local first, so out is left alone when anything fails.
  Image img;
  ImageStatus s;
  switch (DetectImageFormat(data, size)) {
    case ImageFormat::kJpeg: s = DecodeJpeg(data, size, &img); break;
    case ImageFormat::kPng: s = DecodePngData(data, size, &img); break;
    case ImageFormat::kGif: s = DecodeGif(data, size, &img); break;
    case ImageFormat::kBmp: s = DecodeBmp(data, size, &img); break;
    default: return ImageStatus::kUnreadable;
  }
  if (s != ImageStatus::kOk) return s;
  if (bpp == 32) {
    *out = std::move(img);
  } else {
    *out = ConvertImage(img, 24);
    // Carried over by hand so that the 24-bit picture goes on counting against the budget, still
    // at the 32-bit size it was charged.
    out->budget = std::move(img.budget);
  }
  return ImageStatus::kOk;
}

ImageStatus ReadImageSize(const uint8_t* data, size_t size, int* width, int* height) {
  if (!width || !height) return ImageStatus::kInvalidArgument;
  int64_t w = 0, h = 0;
  switch (DetectImageFormat(data, size)) {
    case ImageFormat::kJpeg: {
      jpeg_decompress_struct cinfo;
      JpegError err;
      cinfo.err = jpeg_std_error(&err.mgr);
      err.mgr.error_exit = JpegFail;
      err.mgr.emit_message = JpegQuiet;
      if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return ImageStatus::kUnreadable;
      }
      jpeg_create_decompress(&cinfo);
      jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
      jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
      jpeg_read_header(&cinfo, TRUE);
      // Colour space and fit are noted here but answered after the struct is destroyed, so one
      // destroy serves all three results. The order is that of DecodeJpeg, so both give the same
      // status.
      const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
      cinfo.out_color_space = JCS_EXT_BGRX;
      const bool fits = PlanJpegOutput(&cinfo) && JpegWorkOk(cinfo);
      // Orientations 5 to 8 turn the picture on its side: 4000 x 3000 with orientation 6 is
      // reported as 3000 x 4000.
      const bool turned = ExifOrientation(cinfo) >= 5;
      w = turned ? cinfo.output_height : cinfo.output_width;
      h = turned ? cinfo.output_width : cinfo.output_height;
      jpeg_destroy_decompress(&cinfo);
      if (cmyk) return ImageStatus::kUnreadable;
      if (!fits) return ImageStatus::kTooLarge;
      break;
    }
    case ImageFormat::kPng: {
      png_image image;
      std::memset(&image, 0, sizeof image);
      image.version = PNG_IMAGE_VERSION;
      if (!png_image_begin_read_from_memory(&image, data, size)) return ImageStatus::kUnreadable;
      w = image.width;
      h = image.height;
      png_image_free(&image);
      break;
    }
    case ImageFormat::kGif: {
      GifSource src{data, size, 0};
      GifHandle gif(nullptr, CloseGif);
      int transparent = 0;
      const ImageStatus opened = OpenFirstGifFrame(&src, &gif, &transparent);
      if (opened != ImageStatus::kOk) return opened;
      w = gif->SWidth;
      h = gif->SHeight;
      break;
    }
    default: {
      // Rare in mail: decoded for its size.
      Image img;
      // BMP and unknown data come here. The decode takes a budget share until img goes, so a full
      // budget answers kTooLarge even for a small BMP.
      const ImageStatus s = DecodeImage(data, size, 32, &img);
      if (s != ImageStatus::kOk) return s;
      w = img.width;
      h = img.height;
    }
  }
  // For PNG this is the first size check; the other branches have made it already.
  if (!SizeOk(w, h)) return ImageStatus::kTooLarge;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return ImageStatus::kOk;
}

ImageStatus ReadImageFile(std::u16string_view devicePath, std::vector<uint8_t>* out) {
  if (!out) return ImageStatus::kInvalidArgument;
  std::FILE* f = WFopen(devicePath, u"rb");
  if (!f) return ImageStatus::kNotFound;
  // Cleared only once the file is open, so a missing file leaves the caller's bytes as they were.
  out->clear();
  bool ok = ReadWhole(f, out);
  std::fclose(f);
  return ok ? ImageStatus::kOk : ImageStatus::kUnreadable;
}

ImageStatus LoadImageFile(std::u16string_view devicePath, int bpp, Image* out) {
  std::vector<uint8_t> bytes;
  const ImageStatus s = ReadImageFile(devicePath, &bytes);
  if (s != ImageStatus::kOk) return s;
  // An empty file gives no known format and ends as kUnreadable; bpp and out are checked in this
  // call, after the read.
  return DecodeImage(bytes.data(), bytes.size(), bpp, out);
}

ImageStatus EncodeJpeg(const Image& in, std::vector<uint8_t>* out) {
  if (!test::JpegEncoderInstalled()) return ImageStatus::kNoEncoder;
  if (!out || in.empty() || (in.bpp != 24 && in.bpp != 32)) return ImageStatus::kInvalidArgument;
  jpeg_compress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  err.mgr.emit_message = JpegQuiet;
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return ImageStatus::kWriteFailed;
  }
  jpeg_create_compress(&cinfo);
  // Given a null buffer, the library allocates one and leaves it to the caller to free. Pointer
  // and size are final only after jpeg_finish_compress.
  jpeg_mem_dest(&cinfo, &mem, &memSize);
  cinfo.image_width = JDIMENSION(in.width);
  cinfo.image_height = JDIMENSION(in.height);
  cinfo.input_components = in.bpp / 8;
  // The fourth byte is ignored, so transparent pixels are written in the colour they hold.
  cinfo.in_color_space = in.bpp == 32 ? JCS_EXT_BGRX : JCS_EXT_BGR;
  // The defaults depend on the input colour space, so that is set before them; the quality comes
  // after, or they would overwrite it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, kJpegQuality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(in.row(int(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  out->assign(mem, mem + memSize);
  jpeg_destroy_compress(&cinfo);
  std::free(mem);
  return ImageStatus::kOk;
}

namespace {
void AppendPngBytes(png_structp png, png_bytep data, png_size_t size) {
  // The vector given to png_set_write_fn comes back as the io pointer.
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
// Nothing to do, but it must be passed: without a flush function the library uses its own, which
// takes the io pointer for a FILE.
void FlushPngBytes(png_structp) {}
}  // namespace

// Screenshots and canvases are mostly flat colour: unfiltered rows at zlib's
// fastest level come out nearly as small as the default settings make them,
// in a fraction of the time.
ImageStatus EncodePng(const Image& in, std::vector<uint8_t>* out) {
  if (!out || in.empty() || (in.bpp != 24 && in.bpp != 32)) return ImageStatus::kInvalidArgument;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return ImageStatus::kWriteFailed;
  png_infop info = png_create_info_struct(png);
  // Library errors in the calls below jump back here, and out is emptied so that no partial PNG is
  // left in it.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    out->clear();
    return ImageStatus::kWriteFailed;
  }
  out->clear();
  // Only a first guess to save regrowing: 480 x 640 reserves 39,424 bytes, and the vector grows if
  // more is needed.
  out->reserve(size_t(in.width) * size_t(in.height) / 8 + 1024);
  png_set_write_fn(png, out, AppendPngBytes, FlushPngBytes);
  png_set_IHDR(png, info, png_uint_32(in.width), png_uint_32(in.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  // The header promises RGB while rows are held as B, G, R; the library swaps them as it writes.
  png_set_bgr(png);
  // Opaque pictures: the fourth byte of 32-bit pixels is dropped.
  if (in.bpp == 32) png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int y = 0; y < in.height; ++y) png_write_row(png, const_cast<png_bytep>(in.row(y)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return ImageStatus::kOk;
}

ImageStatus SaveJpegFile(const Image& in, std::u16string_view devicePath) {
  std::vector<uint8_t> bytes;
  // Encoded in memory before the path is opened, so a failed encode leaves an existing file as it
  // was.
  ImageStatus s = EncodeJpeg(in, &bytes);
  if (s != ImageStatus::kOk) return s;
  std::u16string path(devicePath);
  return WriteFile(WFopen(path, u"wb"), bytes, [&] { DeleteFile(path); });
}

ImageStatus SavePngFile(const Image& in, std::u16string_view devicePath) {
  std::vector<uint8_t> bytes;
  ImageStatus s = EncodePng(in, &bytes);
  if (s != ImageStatus::kOk) return s;
  std::u16string path(devicePath);
  return WriteFile(WFopen(path, u"wb"), bytes, [&] { DeleteFile(path); });
}

ImageStatus SavePngHostFile(const Image& in, const std::string& hostPath) {
  std::vector<uint8_t> bytes;
  ImageStatus s = EncodePng(in, &bytes);
  if (s != ImageStatus::kOk) return s;
  // Same order as for device paths, but through the host's own file calls.
  return WriteFile(std::fopen(hostPath.c_str(), "wb"), bytes, [&] { std::remove(hostPath.c_str()); });
}

}  // namespace plat
