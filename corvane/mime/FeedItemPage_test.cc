// The feed item page and the two picture sizes of a feed item.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>

#include "corvane/mime/Email.h"
#include "corvane/mime/FeedItemErrorCodes.h"
#include "corvane/mime/HtmlCreater.h"
#include "corvane/mime/ImageCreater.h"
#include "corvane/store/CorvaneError.h"
#include "platform/files/Files.h"
#include "platform/images/Image.h"
#include "platform/images/ImageTestHooks.h"
#include "platform/text/CodePage.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

// Checks the HTML page built for a feed item and the two JPEG sizes made from its picture. The
// page tests fill an Email in memory, call CreateHtml and look at htmlBody. The picture tests
// write source files below \Tmp, convert them, load the results back and check size and colours.
// The library error code is shared between calls, so it is cleared before the checks that depend
// on it.
Enclosure Named(const char16_t* name) {
  Enclosure e;
  e.name = name;
  return e;
}

TEST(HtmlCreaterTest, BuildsThePageFromBodyDateAndFirstPicture) {
  Email mail;
  // Markup in the item's text reaches the page unchanged. The date and the picture name are
  // treated differently and get escaped, as a later test shows.
  mail.textBody = u"今日は<b>晴れ</b>";
  mail.dateText = u"Mon, 14 Dec 2026 09:00:00 +0900";
  // Only the first attachment becomes an image, under the fixed feed folder.
  mail.attachments = {Named(u"image.jpg"), Named(u"image_small.jpg")};
  ASSERT_TRUE(HtmlCreater().CreateHtml(mail));
  EXPECT_EQ(u"<html>\r\n<body>\r\n\r\n今日は<b>晴れ</b>\r\n"
            u"<div align=\"right\">Mon, 14 Dec 2026 09:00:00 +0900</div>"
            u"<img src=\"Application Data/Tidewire/Tmp/image.jpg\">\r\n"
            u"\r\n</body>\r\n</html>\r\n",
            mail.htmlBody);

  // Without date and picture, the date block stays but is empty, and no img tag is written.
  Email bare;
  bare.textBody = u"x";
  ASSERT_TRUE(HtmlCreater().CreateHtml(bare));
  EXPECT_EQ(u"<html>\r\n<body>\r\n\r\nx\r\n<div align=\"right\"></div>\r\n</body>\r\n</html>\r\n", bare.htmlBody);
}

TEST(HtmlCreaterTest, LeavesItemsWithoutTextOrWithAPageAlone) {
  Email empty;
  // A date alone is not enough: without text the call fails and leaves the page empty.
  empty.dateText = u"d";
  EXPECT_FALSE(HtmlCreater().CreateHtml(empty));
  EXPECT_TRUE(empty.htmlBody.empty());
  Email done;
  done.textBody = u"t";
  // An existing page counts as success and is not rebuilt from the text.
  done.htmlBody = u"<p>kept</p>";
  EXPECT_TRUE(HtmlCreater().CreateHtml(done));
  EXPECT_EQ(u"<p>kept</p>", done.htmlBody);
}

TEST(HtmlCreaterTest, DateAndPictureNameCannotAddMarkup) {
  Email mail;
  mail.textBody = u"t";
  // Unescaped, this value would close the date block; the quote in the name below would end the
  // src attribute.
  mail.dateText = u"</div><script>alert(1)</script>";
  mail.attachments = {Named(u"a.jpg\" onerror=\"x()")};
  ASSERT_TRUE(HtmlCreater().CreateHtml(mail));
  EXPECT_EQ(std::u16string::npos, mail.htmlBody.find(u"<script"));
  EXPECT_EQ(std::u16string::npos, mail.htmlBody.find(u"\" onerror"));
  EXPECT_NE(std::u16string::npos, mail.htmlBody.find(u"&lt;/div&gt;&lt;script&gt;"));
  EXPECT_NE(std::u16string::npos, mail.htmlBody.find(u"a.jpg&quot; onerror=&quot;x()\">"));
}

// A picture whose left half is red and right half blue.
plat::Image TwoColours(int w, int h) {
  plat::Image im = plat::MakeImage(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Three bytes for each pixel, in the order blue, green, red.
      uint8_t* p = im.row(y) + x * 3;
      bool left = x < w / 2;
      p[0] = left ? 0 : 255;  // B
      p[1] = 0;
      p[2] = left ? 255 : 0;  // R
    }
  return im;
}

void WriteBytes(const std::u16string& path, const std::string& bytes) {
  std::FILE* f = plat::WFopen(path, u"wb");
  ASSERT_TRUE(f);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A 24-bit bottom-up BMP of the two-colour picture.
std::string Bmp(int w, int h) {
  plat::Image im = TwoColours(w, h);
  // BMP rows are padded to a multiple of four bytes: for w = 30, 90 + 3 = 93 is rounded down to
  // 92.
  int row = (w * 3 + 3) & ~3;
  // 54 is the 14-byte file header plus the 40-byte information header. A 30 x 20 picture gives 54
  // + 92 * 20 = 1894 bytes.
  uint32_t size = 54 + row * h;
  std::string b(size, '\0');
  // Writes the value with its low byte first, as the format requires.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  b[26] = 1;
  b[28] = 24;
  put32(34, row * h);
  // The file stores the bottom row first, so row 0 goes last. The padding bytes keep their zeros.
  for (int y = 0; y < h; ++y) std::memcpy(&b[54 + (h - 1 - y) * row], im.row(y), w * 3);
  return b;
}

class ImageCreaterTest : public plat::test::DeviceRootTest {
 protected:
  void SetUp() override {
    plat::CreateDirectory(u"\\Tmp");
    SetCorvaneError(0);
  }
  // The failure test removes the JPEG encoder, which the other tests need for their own files.
  void TearDown() override { plat::test::SetJpegEncoderInstalled(true); }
  static plat::Image Load(const std::u16string& path) {
    plat::Image im;
    EXPECT_EQ(plat::ImageStatus::kOk, plat::LoadImageFile(path, 24, &im));
    return im;
  }
};

TEST_F(ImageCreaterTest, EveryFeedFormatBecomesAJpegOfBothSizes) {
  // The four sources have different proportions (4:3, 1:3, 3:2 and 2:1), yet each must come out at
  // exactly 48 x 36 and 104 x 78, so proportions are not kept.
  ASSERT_EQ(plat::ImageStatus::kOk, plat::SaveJpegFile(TwoColours(640, 480), u"\\Tmp\\a.jpg"));
  ASSERT_EQ(plat::ImageStatus::kOk, plat::SavePngFile(TwoColours(100, 300), u"\\Tmp\\b.png"));
  WriteBytes(u"\\Tmp\\c.bmp", Bmp(30, 20));
  // 2 x 1 GIF: a red pixel and a blue one.
  static const char kGif[] =
      "GIF89a\x02\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff"
      ",\x00\x00\x00\x00\x02\x00\x01\x00\x00\x02\x02\x44\x0a\x00;";
  WriteBytes(u"\\Tmp\\d.gif", std::string(kGif, sizeof kGif - 1));
  for (const char16_t* source : {u"\\Tmp\\a.jpg", u"\\Tmp\\b.png", u"\\Tmp\\c.bmp", u"\\Tmp\\d.gif"}) {
    SCOPED_TRACE(std::string(plat::WideToUtf8(source)));
    ImageCreater creater;
    ASSERT_TRUE(creater.ConvertImageTo1Line(source, u"\\Tmp\\small.jpg"));
    ASSERT_TRUE(creater.ConvertImageTo3Line(source, u"\\Tmp\\large.jpg"));
    for (auto [path, w, h] : {std::tuple{u"\\Tmp\\small.jpg", 48, 36}, std::tuple{u"\\Tmp\\large.jpg", 104, 78}}) {
      plat::Image out = Load(path);
      ASSERT_EQ(w, out.width);
      ASSERT_EQ(h, out.height);
      // Stretched, not cropped or mirrored: red stays left, blue right.
      uint32_t left = out.At(2, h / 2), right = out.At(w - 3, h / 2);
      // At() packs red into bits 16 to 23 and blue into the lowest eight. The wide limits allow
      // for JPEG loss, and sampling near the edges avoids the blended middle.
      EXPECT_GT((left >> 16) & 0xFF, 180u) << std::hex << left;
      EXPECT_LT(left & 0xFF, 80u) << std::hex << left;
      EXPECT_GT(right & 0xFF, 180u) << std::hex << right;
      EXPECT_LT((right >> 16) & 0xFF, 80u) << std::hex << right;
    }
  }
}

TEST_F(ImageCreaterTest, FailuresSetTheirCodeAndLeaveNoFile) {
  ImageCreater creater;
  EXPECT_FALSE(creater.ConvertImageTo1Line(u"\\Tmp\\none.jpg", u"\\Tmp\\out.jpg"));
  EXPECT_EQ(CRVN_ERR_FEEDITEM_NO_SOURCE, GetCorvaneError());

  // The file exists but holds no picture, which gives a different code from a missing source.
  WriteBytes(u"\\Tmp\\text.jpg", "<html>not a picture</html>");
  EXPECT_FALSE(creater.ConvertImageTo1Line(u"\\Tmp\\text.jpg", u"\\Tmp\\out.jpg"));
  EXPECT_EQ(CRVN_ERR_FEEDITEM_IMAGE_LOAD, GetCorvaneError());

  // A feed picture whose frame claims 30000 x 30000 pixels on a small screen
  // is refused by the decoder's limit, as in mail.
  static const char kBombGif[] =
      "GIF89a\x10\x00\x10\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff"
      ",\x00\x00\x00\x00\x30\x75\x30\x75\x00\x02\x02\x44\x0a\x00;";
  WriteBytes(u"\\Tmp\\bomb.gif", std::string(kBombGif, sizeof kBombGif - 1));
  // The step before left the same code behind; clearing it proves that this call sets it again.
  SetCorvaneError(0);
  EXPECT_FALSE(creater.ConvertImageTo1Line(u"\\Tmp\\bomb.gif", u"\\Tmp\\out.jpg"));
  EXPECT_EQ(CRVN_ERR_FEEDITEM_IMAGE_LOAD, GetCorvaneError());

  ASSERT_EQ(plat::ImageStatus::kOk, plat::SavePngFile(TwoColours(8, 8), u"\\Tmp\\ok.png"));
  SetCorvaneError(0);
  // The source still loads, so only saving can fail. This failure shows in the return value alone:
  // the code stays 0, and no output file may remain.
  plat::test::SetJpegEncoderInstalled(false);
  EXPECT_FALSE(creater.ConvertImageTo3Line(u"\\Tmp\\ok.png", u"\\Tmp\\out.jpg"));
  EXPECT_EQ(0u, GetCorvaneError());
  EXPECT_EQ(plat::INVALID_FILE_ATTRIBUTES, plat::GetFileAttributes(u"\\Tmp\\out.jpg"));
}

}  // namespace
