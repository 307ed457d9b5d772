// Decoding of each format from small fixtures, rotation, resizing, JPEG
// encoding and its failure paths.
#include "platform/images/Image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/files/Files.h"
#include "platform/images/ImageTestHooks.h"
#include "platform/testing/GifCodes.h"
#include "platform/testing/TestDeviceRoot.h"

namespace plat {
namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream f(std::string(IMAGES_TESTDATA) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// The 4 x 3 picture of the fixtures, 0x00RRGGBB.
const uint32_t kColors[3][4] = {
    {Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255), Rgb(255, 255, 255)},
    {Rgb(0, 0, 0), Rgb(255, 255, 0), Rgb(0, 255, 255), Rgb(255, 0, 255)},
    {Rgb(128, 128, 128), Rgb(10, 20, 30), Rgb(200, 100, 50), Rgb(0, 0, 128)},
};

bool Near(uint32_t a, uint32_t b, int tol) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tol) return false;
  return true;
}

// A picture with a different colour at every pixel.
Image Gradient(int w, int h, int bpp) {
  Image img = MakeImage(w, h, bpp);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = img.row(y) + x * (bpp / 8);
      p[0] = uint8_t(x * 7 + y);
      p[1] = uint8_t(y * 5);
      p[2] = uint8_t(x * 3 + y * 11);
    }
  return img;
}

TEST(ImageDecode, EachFormatGivesTheFixturesSizeAndColours) {
  for (const char* name : {"colors.png", "colors24.bmp", "colors8.bmp", "colors.gif"}) {
    for (int bpp : {24, 32}) {
      std::vector<uint8_t> bytes = Fixture(name);
      ASSERT_FALSE(bytes.empty()) << name;
      Image img;
      ASSERT_EQ(DecodeImage(bytes.data(), bytes.size(), bpp, &img), ImageStatus::kOk) << name;
      EXPECT_EQ(img.width, 4);
      EXPECT_EQ(img.height, 3);
      EXPECT_EQ(img.bpp, bpp);
      int w = 0, h = 0;
      EXPECT_EQ(ReadImageSize(bytes.data(), bytes.size(), &w, &h), ImageStatus::kOk) << name;
      EXPECT_EQ(std::make_pair(w, h), std::make_pair(4, 3)) << name;
      bool gif = std::string(name) == "colors.gif";
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
          bool transparent = gif && x == 3 && y == 2;
          EXPECT_EQ(img.At(x, y), transparent ? Rgb(255, 255, 255) : kColors[y][x])
              << name << " " << x << "," << y;
          if (bpp == 32) {
            EXPECT_EQ(img.row(y)[x * 4 + 3], transparent ? 0 : 255);
          }
        }
    }
  }
  std::vector<uint8_t> jpg = Fixture("quadrants.jpg");
  Image img;
  ASSERT_EQ(DecodeImage(jpg.data(), jpg.size(), 24, &img), ImageStatus::kOk);
  EXPECT_EQ(img.width, 16);
  EXPECT_EQ(img.height, 16);
  int w = 0, h = 0;
  EXPECT_EQ(ReadImageSize(jpg.data(), jpg.size(), &w, &h), ImageStatus::kOk);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(16, 16));
  EXPECT_TRUE(Near(img.At(3, 3), Rgb(255, 0, 0), 12));
  EXPECT_TRUE(Near(img.At(12, 3), Rgb(0, 255, 0), 12));
  EXPECT_TRUE(Near(img.At(3, 12), Rgb(0, 0, 255), 12));
  EXPECT_TRUE(Near(img.At(12, 12), Rgb(255, 255, 255), 12));
}

// The JPEG with an EXIF block holding only the orientation tag, as a camera
// writes it in either byte order.
std::vector<uint8_t> WithOrientation(const std::vector<uint8_t>& jpg, int orientation, bool motorola) {
  auto put16 = [&](std::vector<uint8_t>& v, unsigned x) {
    if (motorola) v.insert(v.end(), {uint8_t(x >> 8), uint8_t(x)});
    else v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)});
  };
  auto put32 = [&](std::vector<uint8_t>& v, unsigned x) {
    if (motorola) put16(v, x >> 16), put16(v, x & 0xFFFF);
    else put16(v, x & 0xFFFF), put16(v, x >> 16);
  };
  std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0};
  exif.insert(exif.end(), motorola ? std::initializer_list<uint8_t>{'M', 'M'} : std::initializer_list<uint8_t>{'I', 'I'});
  put16(exif, 42);
  put32(exif, 8);
  put16(exif, 1);                                    // one entry
  put16(exif, 0x0112), put16(exif, 3), put32(exif, 1);  // orientation, SHORT, 1
  put16(exif, unsigned(orientation)), put16(exif, 0);
  put32(exif, 0);
  std::vector<uint8_t> out(jpg.begin(), jpg.begin() + 2);
  const size_t len = exif.size() + 2;
  out.insert(out.end(), {0xFF, 0xE1, uint8_t(len >> 8), uint8_t(len)});
  out.insert(out.end(), exif.begin(), exif.end());
  out.insert(out.end(), jpg.begin() + 2, jpg.end());
  return out;
}

// A sideways camera picture stands upright; its size says so before decoding.
TEST(ImageDecode, JpegFollowsItsExifOrientation) {
  const uint32_t R = Rgb(255, 0, 0), G = Rgb(0, 255, 0), B = Rgb(0, 0, 255), W = Rgb(255, 255, 255);
  // Corners top-left, top-right, bottom-left, bottom-right of the upright
  // picture; stored, the quadrants are red, green, blue, white.
  const struct {
    int orientation;
    uint32_t corners[4];
  } cases[] = {
      {1, {R, G, B, W}}, {2, {G, R, W, B}}, {3, {W, B, G, R}}, {4, {B, W, R, G}},
      {5, {R, B, G, W}}, {6, {B, R, W, G}}, {7, {W, G, B, R}}, {8, {G, W, R, B}},
      {9, {R, G, B, W}},  // unknown: as stored
  };
  // A non-square picture shows whether width and height were swapped.
  Image wide = MakeImage(32, 16, 24);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      const uint32_t c = y < 8 ? (x < 16 ? R : G) : (x < 16 ? B : W);
      uint8_t* p = wide.row(y) + x * 3;
      p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
    }
  std::vector<uint8_t> jpg;
  ASSERT_EQ(EncodeJpeg(wide, &jpg), ImageStatus::kOk);
  for (const auto& c : cases) {
    for (bool motorola : {false, true}) {
      const std::vector<uint8_t> bytes = WithOrientation(jpg, c.orientation, motorola);
      Image img;
      ASSERT_EQ(DecodeImage(bytes.data(), bytes.size(), 24, &img), ImageStatus::kOk) << c.orientation;
      const bool turned = c.orientation >= 5 && c.orientation <= 8;
      EXPECT_EQ(std::make_pair(img.width, img.height), turned ? std::make_pair(16, 32) : std::make_pair(32, 16))
          << c.orientation;
      int w = 0, h = 0;
      ASSERT_EQ(ReadImageSize(bytes.data(), bytes.size(), &w, &h), ImageStatus::kOk);
      EXPECT_EQ(std::make_pair(w, h), std::make_pair(img.width, img.height)) << c.orientation;
      const int mx = img.width - 3, my = img.height - 3;
      const uint32_t got[4] = {img.At(2, 2), img.At(mx, 2), img.At(2, my), img.At(mx, my)};
      for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Near(got[i], c.corners[i], 16)) << "orientation " << c.orientation << " corner " << i;
    }
  }
}

// A camera picture beyond the pixel limit is decoded at a fraction of its size.
TEST(ImageDecode, LargeJpegIsDecodedSmallerNotRefused) {
  Image big = MakeImage(6400, 3200, 24);  // 20.5 million pixels
  for (int y = 0; y < 1600; ++y) std::memset(big.row(y), 0, size_t(big.stride));  // black top half
  std::vector<uint8_t> jpg;
  ASSERT_EQ(EncodeJpeg(big, &jpg), ImageStatus::kOk);
  Image img;
  ASSERT_EQ(DecodeImage(jpg.data(), jpg.size(), 32, &img), ImageStatus::kOk);
  EXPECT_EQ(std::make_pair(img.width, img.height), std::make_pair(3200, 1600));
  EXPECT_TRUE(Near(img.At(100, 100), 0, 8));
  EXPECT_TRUE(Near(img.At(100, 1500), Rgb(255, 255, 255), 8));
  int w = 0, h = 0;
  ASSERT_EQ(ReadImageSize(jpg.data(), jpg.size(), &w, &h), ImageStatus::kOk);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(3200, 1600));
}

TEST(ImageDecode, DamagedOrMissingInputFails) {
  std::vector<uint8_t> png = Fixture("colors.png");
  std::vector<uint8_t> bmp = Fixture("colors24.bmp");
  std::vector<uint8_t> gif = Fixture("colors.gif");
  std::vector<uint8_t> jpg = Fixture("quadrants.jpg");
  // A BMP header that claims 100000 x 100000 pixels.
  std::vector<uint8_t> huge = bmp;
  huge[18] = 0xA0, huge[19] = 0x86, huge[20] = 0x01, huge[21] = 0;
  huge[22] = 0xA0, huge[23] = 0x86, huge[24] = 0x01, huge[25] = 0;
  std::vector<uint8_t> shortBmp(bmp.begin(), bmp.end() - 8);
  struct Case {
    std::vector<uint8_t> bytes;
    ImageStatus expect;
  };
  const Case cases[] = {
      {{png.begin(), png.begin() + 40}, ImageStatus::kUnreadable},
      {shortBmp, ImageStatus::kUnreadable},
      {{gif.begin(), gif.begin() + 20}, ImageStatus::kUnreadable},
      {{jpg.begin(), jpg.begin() + 100}, ImageStatus::kUnreadable},
      {{'h', 'e', 'l', 'l', 'o'}, ImageStatus::kUnreadable},
      {{}, ImageStatus::kUnreadable},
      {huge, ImageStatus::kTooLarge},
  };
  for (const Case& c : cases) {
    Image img;
    EXPECT_EQ(DecodeImage(c.bytes.data(), c.bytes.size(), 32, &img), c.expect) << c.bytes.size();
  }
  // The size alone refuses what a decode would refuse before reading pixels.
  std::vector<uint8_t> hugeGif = gif;
  hugeGif[6] = hugeGif[8] = 0, hugeGif[7] = hugeGif[9] = 0x20;  // 8192 x 8192
  int w = 0, h = 0;
  EXPECT_EQ(ReadImageSize(hugeGif.data(), hugeGif.size(), &w, &h), ImageStatus::kTooLarge);
  EXPECT_EQ(ReadImageSize(huge.data(), huge.size(), &w, &h), ImageStatus::kTooLarge);
  EXPECT_EQ(ReadImageSize(png.data(), 20, &w, &h), ImageStatus::kUnreadable);
  EXPECT_EQ(ReadImageSize(jpg.data(), 3, &w, &h), ImageStatus::kUnreadable);
  EXPECT_EQ(ReadImageSize(nullptr, 0, &w, &h), ImageStatus::kUnreadable);
  EXPECT_EQ(w + h, 0);
  test::TestDeviceRoot root;
  Image img;
  EXPECT_EQ(LoadImageFile(u"\\nothing.jpg", 24, &img), ImageStatus::kNotFound);
}

// A GIF frame as its descriptor declares it, with colour indices (0 to 15)
// for the rows it carries; fewer rows than its height leave it cut short.
struct GifFrame {
  int left, top, width, height;
  bool interlaced;
  std::vector<uint8_t> indices;
};

// A GIF89a with a 16-colour table (index i is grey 16 * i) and the frames. A
// clear code before every pixel keeps the codes at 5 bits.
std::vector<uint8_t> Gif(int width, int height, const std::vector<GifFrame>& frames) {
  auto put16 = [](std::vector<uint8_t>& v, int x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); };
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  put16(out, width), put16(out, height);
  out.insert(out.end(), {0xF3, 0, 0});
  for (int i = 0; i < 16; ++i) out.insert(out.end(), {uint8_t(16 * i), uint8_t(16 * i), uint8_t(16 * i)});
  for (const GifFrame& f : frames) {
    out.push_back(0x2C);
    put16(out, f.left), put16(out, f.top), put16(out, f.width), put16(out, f.height);
    out.push_back(f.interlaced ? 0x40 : 0);
    out.push_back(4);
    plat::test::GifCodes codes;
    for (uint8_t i : f.indices) codes.Put(16, 5), codes.Put(i, 5);
    codes.Put(17, 5);
    codes.AppendBlocks(&out);
  }
  out.push_back(0x3B);
  return out;
}

// Only the first frame is drawn, so only it is read: a frame declaring more
// pixels than the limit is refused before anything of its size is made,
// whatever the logical screen says (the screen's own limit stands too).
TEST(ImageDecode, GifDrawsItsFirstFrameAndRefusesFramesBeyondTheLimit) {
  const std::vector<uint8_t> rows = {0, 1, 2, 3, 4, 5, 6, 7};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    ImageStatus expect;
  } cases[] = {
      {"frame beyond the limit", Gif(4096, 4096, {{0, 0, 30000, 30000, false, {1, 2, 3}}}), ImageStatus::kTooLarge},
      {"screen beyond the limit", Gif(8192, 8192, {{0, 0, 1, 8, false, rows}}), ImageStatus::kTooLarge},
      {"second frame beyond the limit", Gif(1, 8, {{0, 0, 1, 8, false, rows}, {0, 0, 30000, 30000, false, {1}}}),
       ImageStatus::kOk},
      {"interlaced", Gif(1, 8, {{0, 0, 1, 8, true, {0, 4, 2, 6, 1, 3, 5, 7}}}), ImageStatus::kOk},
      {"frame cut short", Gif(1, 8, {{0, 0, 1, 8, false, {0, 1, 2}}}), ImageStatus::kOk},
      {"frame of no pixels", Gif(1, 8, {{0, 0, 0, 8, false, {}}}), ImageStatus::kUnreadable},
  };
  for (const Case& c : cases) {
    Image img;
    EXPECT_EQ(DecodeImage(c.bytes.data(), c.bytes.size(), 32, &img), c.expect) << c.name;
    int w = 0, h = 0;
    EXPECT_EQ(ReadImageSize(c.bytes.data(), c.bytes.size(), &w, &h), c.expect) << c.name;
    if (c.expect != ImageStatus::kOk) continue;
    ASSERT_EQ(std::make_pair(img.width, img.height), std::make_pair(1, 8)) << c.name;
    const bool cut = std::string(c.name) == "frame cut short";
    for (int y = 0; y < 8; ++y) {
      if (cut && y >= 3) {
        EXPECT_EQ(img.row(y)[3], 0) << c.name << " row " << y << " is transparent";
      } else {
        EXPECT_EQ(img.At(0, y), Rgb(16 * y, 16 * y, 16 * y)) << c.name << " row " << y;
      }
    }
  }
}

// A progressive JPEG is held whole as coefficients at its full size, even
// when it would be decoded at an eighth: one too large for that is refused
// from its header, not after the allocation.
TEST(ImageDecode, ProgressiveJpegTooLargeToHoldIsRefusedFromItsHeader) {
  std::vector<uint8_t> jpg = Fixture("quadrants.jpg");
  size_t sof = 0;
  while (sof + 9 < jpg.size() && !(jpg[sof] == 0xFF && jpg[sof + 1] == 0xC0)) ++sof;
  ASSERT_LT(sof + 9, jpg.size());
  jpg[sof + 1] = 0xC2;                                        // progressive
  jpg[sof + 5] = 0x4E, jpg[sof + 6] = 0x20;                   // 20000 rows
  jpg[sof + 7] = 0x4E, jpg[sof + 8] = 0x20;                   // of 20000
  Image img;
  EXPECT_EQ(DecodeImage(jpg.data(), jpg.size(), 32, &img), ImageStatus::kTooLarge);
  int w = 0, h = 0;
  EXPECT_EQ(ReadImageSize(jpg.data(), jpg.size(), &w, &h), ImageStatus::kTooLarge);
}

// Pictures held together stay within the decoding budget: one more is
// refused until one is let go (its last copy), in every format and depth.
TEST(ImageDecode, HeldPicturesStayWithinTheDecodingBudget) {
  const int64_t before = test::DecodedBytesHeld();
  test::SetDecodeBudget(before + 3 * 4 * 3 * 4);  // three 4 x 3 pictures
  {
    std::vector<Image> held;
    for (const char* name : {"colors.png", "colors24.bmp", "colors.gif"}) {
      std::vector<uint8_t> bytes = Fixture(name);
      Image img;
      ASSERT_EQ(DecodeImage(bytes.data(), bytes.size(), 24, &img), ImageStatus::kOk) << name;
      held.push_back(img);  // a copy shares the picture's part
    }
    std::vector<uint8_t> bmp = Fixture("colors8.bmp");
    Image img;
    EXPECT_EQ(DecodeImage(bmp.data(), bmp.size(), 32, &img), ImageStatus::kTooLarge);
    held.erase(held.begin());
    EXPECT_EQ(DecodeImage(bmp.data(), bmp.size(), 32, &img), ImageStatus::kOk);
    EXPECT_EQ(img.At(0, 0), kColors[0][0]);
  }
  EXPECT_EQ(test::DecodedBytesHeld(), before);
  test::SetDecodeBudget(kMaxDecodedBytes);
}

// Damaged downloads must fail or decode, never read outside the input: each
// fixture with bytes changed at random (a fixed seed), checked under the
// sanitizers.
TEST(ImageDecode, MutatedFixturesNeverCrash) {
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  std::vector<std::pair<std::string, std::vector<uint8_t>>> fixtures;
  for (const char* name : {"colors.png", "colors24.bmp", "colors8.bmp", "colors.gif", "quadrants.jpg"})
    fixtures.emplace_back(name, Fixture(name));
  // With an EXIF block, whose offsets and counts the changes mostly hit.
  fixtures.emplace_back("exif II", WithOrientation(Fixture("quadrants.jpg"), 6, false));
  fixtures.emplace_back("exif MM", WithOrientation(Fixture("quadrants.jpg"), 8, true));
  for (const auto& [name, original] : fixtures) {
    const bool exif = name.rfind("exif", 0) == 0;
    for (int round = 0; round < 200; ++round) {
      std::vector<uint8_t> bytes = original;
      int changes = 1 + int(next() % 4);
      for (int c = 0; c < changes; ++c) {
        const size_t span = exif && next() % 4 != 0 ? 42 : bytes.size();
        bytes[next() % span] = uint8_t(next());
      }
      if (next() % 4 == 0) bytes.resize(next() % bytes.size());
      Image img;
      ImageStatus st = DecodeImage(bytes.data(), bytes.size(), 24, &img);
      int w = 0, h = 0;
      const ImageStatus sized = ReadImageSize(bytes.data(), bytes.size(), &w, &h);
      if (st == ImageStatus::kOk) {
        EXPECT_FALSE(img.empty());
        EXPECT_EQ(img.pixels.size(), size_t(img.stride) * size_t(img.height));
        // What decodes was sized first, to the same size.
        EXPECT_EQ(sized, ImageStatus::kOk) << name;
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(img.width, img.height)) << name;
      }
    }
  }
}

TEST(ImageOps, RotationIsExactAndFourTurnsReturnTheOriginal) {
  Image src = Gradient(5, 3, 32);
  Image once = RotateImage(src, 1);
  ASSERT_EQ(once.width, 3);
  ASSERT_EQ(once.height, 5);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(once.At(3 - 1 - y, x), src.At(x, y));
  Image r = src;
  for (int i = 0; i < 4; ++i) r = RotateImage(r, 1);
  EXPECT_EQ(r.pixels, src.pixels);
  EXPECT_EQ(RotateImage(RotateImage(src, 1), -1).pixels, src.pixels);
  Image by;
  ASSERT_TRUE(RotateImageDegrees(src, 270.0f, &by));
  EXPECT_EQ(by.pixels, RotateImage(src, 3).pixels);
  EXPECT_FALSE(RotateImageDegrees(src, 45.0f, &by));
}

TEST(ImageOps, ResizeAveragesWhenShrinkingAndKeepsFlatColours) {
  Image checker = MakeImage(4, 4, 24);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      if ((x + y) % 2) std::fill_n(checker.row(y) + x * 3, 3, 0);
  Image half = ResizeImage(checker, 2, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_TRUE(Near(half.At(x, y), Rgb(128, 128, 128), 1));
  Image flat = MakeImage(100, 300, 32);
  for (size_t i = 0; i < flat.pixels.size(); i += 4) flat.pixels[i + 1] = 40;
  Image grown = ResizeImage(flat, 413, 17);
  EXPECT_EQ(grown.width, 413);
  EXPECT_EQ(grown.height, 17);
  EXPECT_EQ(grown.At(200, 9), Rgb(255, 40, 255));
  EXPECT_TRUE(ResizeImage(flat, 0, 10).empty());
}

// The library's feed pictures: any source to 48 x 36 and 104 x 78 JPEGs.
TEST(ImageEncode, ResizedJpegsHaveTheExactSize) {
  test::TestDeviceRoot root;
  for (auto [sw, sh] : {std::pair{640, 480}, std::pair{100, 300}}) {
    Image src = Gradient(sw, sh, 24);
    for (auto [w, h] : {std::pair{48, 36}, std::pair{104, 78}}) {
      Image small = ResizeImage(src, w, h);
      ASSERT_EQ(SaveJpegFile(small, u"\\pic.jpg"), ImageStatus::kOk);
      Image back;
      ASSERT_EQ(LoadImageFile(u"\\pic.jpg", 24, &back), ImageStatus::kOk);
      EXPECT_EQ(back.width, w);
      EXPECT_EQ(back.height, h);
      std::vector<uint8_t> bytes;
      ASSERT_EQ(EncodeJpeg(small, &bytes), ImageStatus::kOk);
      EXPECT_EQ(DetectImageFormat(bytes.data(), bytes.size()), ImageFormat::kJpeg);
    }
  }
}

TEST(ImageEncode, WithoutTheEncoderSavingFailsAndWritesNothing) {
  test::TestDeviceRoot root;
  Image img = Gradient(8, 8, 32);
  test::SetJpegEncoderInstalled(false);
  EXPECT_EQ(SaveJpegFile(img, u"\\none.jpg"), ImageStatus::kNoEncoder);
  std::vector<uint8_t> bytes;
  EXPECT_EQ(EncodeJpeg(img, &bytes), ImageStatus::kNoEncoder);
  test::SetJpegEncoderInstalled(true);
  EXPECT_EQ(GetFileAttributes(u"\\none.jpg"), INVALID_FILE_ATTRIBUTES);
  // A folder that does not exist: the write fails, nothing is reported saved.
  EXPECT_EQ(SaveJpegFile(img, u"\\no\\such\\folder\\x.jpg"), ImageStatus::kWriteFailed);
  // PNG round trip, as the screenshots use it.
  ASSERT_EQ(SavePngFile(img, u"\\shot.png"), ImageStatus::kOk);
  Image back;
  ASSERT_EQ(LoadImageFile(u"\\shot.png", 32, &back), ImageStatus::kOk);
  EXPECT_EQ(ConvertImage(back, 24).pixels, ConvertImage(img, 24).pixels);
}

}  // namespace
}  // namespace plat
