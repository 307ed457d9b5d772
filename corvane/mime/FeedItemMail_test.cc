// Feed item text and line information.
#include "corvane/mime/FeedItemMail.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/mime/FeedItemErrorCodes.h"
#include "corvane/store/CorvaneError.h"
#include "platform/files/Files.h"
#include "platform/images/Image.h"
#include "platform/memory/MemoryTestHooks.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/text/CodePage.h"

namespace {

// Composes feed items from filled-in Email values and checks the stored text, then reads line
// information, single parts and the today picture back from such text. Text-only tests compare
// strings directly. Tests that need picture files run on a test device root and share the folder
// "Application Data/Tidewire/Tmp/", where the fixtures put files and the calls under test read and
// write them. The available-memory setting and the library error code outlive a single call, so
// tests restore the first and read the second right after the failing call.
std::string Encode(Email mail) {
  std::string out;
  // EXPECT, not ASSERT: a fatal assertion needs a function that returns void. The Email is passed
  // by value, so the feed flag set here does not reach the caller's copy.
  EXPECT_TRUE(FeedItemMail::RssEncode(&mail, &out));
  EXPECT_TRUE(mail.feed);
  return out;
}

TEST(FeedItemMailTest, PlainItemLineLayout) {
  Email m;
  m.from = u"Tidewire News";
  m.dateText = u"Mon, 14 Dec 2026 09:00:00 +0900";
  m.subject = u"Rain later";
  m.mlName = u"news";
  m.replyTo = u"http://news.example/1";
  m.messageId = u"Top stories";
  m.references = u"http://news.example/";
  m.textBody = u"Line one\r\nLine two";
  // Comparing the whole text pins the order of the headers as well as their values, and shows that
  // nothing, not even a line end, follows the body. No X-Feed-Download line appears, because that
  // field was left unset.
  EXPECT_EQ("X-Vkn-Tidewire\r\n"
            "From: Tidewire News\r\n"
            "Date: Mon, 14 Dec 2026 09:00:00 +0900\r\n"
            "Subject: Rain later\r\n"
            "x-ml-name: news\r\n"
            "Reply-To: http://news.example/1\r\n"
            "Message-Id: Top stories\r\n"
            "In-Reply-To: http://news.example/\r\n"
            "Mime-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=us-ascii\r\n"
            "\r\n"
            "Line one\r\nLine two",
            Encode(m));

  // The Japanese item leaves sender and date unset: both header lines must still be there with
  // empty values. Its charset name is quoted, unlike us-ascii above, and the body must open with
  // the escape sequence ESC $ B.
  Email jp;
  jp.subject = u"雨";
  jp.mlName = u"天気";
  jp.feedDownloadValue = u"abc";
  jp.textBody = u"雨です";
  std::string t = Encode(jp);
  EXPECT_EQ(0u, t.find("X-Vkn-Tidewire\r\nFrom: \r\nDate: \r\nSubject: =?iso-2022-jp?b?"));
  EXPECT_NE(std::string::npos, t.find("\r\nx-ml-name: =?iso-2022-jp?b?"));
  EXPECT_NE(std::string::npos, t.find("\r\nX-Feed-Download: abc\r\n"));
  EXPECT_NE(std::string::npos, t.find("Content-Type: text/plain; charset=\"iso-2022-jp\"\r\n\r\n\x1b$B"));
}

TEST(FeedItemMailTest, FeedFieldsCannotStartHeaderLinesOfTheirOwn) {
  Email m;
  // Each of these values tries to begin a new header line. The checks look for the name directly
  // after CR LF, so the words may survive inside a value but not at the start of a line.
  m.from = u"Chan\r\nBcc: victim@example";
  m.messageId = u"desc\nX-Evil: 1";
  m.subject = u"s\r\nX-Evil: 2";
  m.textBody = u"b";
  std::string t = Encode(m);
  EXPECT_EQ(std::string::npos, t.find("\r\nBcc:"));
  EXPECT_EQ(std::string::npos, t.find("\r\nX-Evil"));
}

TEST(FeedItemMailTest, InformationServiceAddressesBecomeHeaderLinesNotParts) {
  Email m;
  m.textBody = u"b";
  Enclosure contents, picture;
  // The first address sits in fileName and comes out as X-Feed-Contents, the second sits in folder
  // and comes out as X-Feed-Image. Neither entry sets feedImage, which File() below does for
  // pictures that exist on disk.
  contents.fileName = u"http://k.example/contents.eml";
  picture.folder = u"http://k.example/pic.jpg";
  m.attachments = {contents, picture};
  std::string t = Encode(m);
  EXPECT_NE(std::string::npos, t.find("Mime-Version: 1.0\r\nX-Feed-Contents: http://k.example/contents.eml\r\n"
                                      "X-Feed-Image: http://k.example/pic.jpg\r\nContent-Type: text/plain"));
  // Two attachments, yet the item stays a single text part, since addresses add headers only.
  EXPECT_EQ(std::string::npos, t.find("multipart"));
}

class FeedItemFilesTest : public plat::test::DeviceRootTest {
 protected:
  void SetUp() override {
    // Parents come first, because creating a directory makes only the last level of its path.
    plat::CreateDirectory(u"Application Data");
    plat::CreateDirectory(u"Application Data/Tidewire");
    plat::CreateDirectory(u"Application Data/Tidewire/Tmp");
  }
  // Mode "wb" truncates, so putting a name again replaces the old content. A failed ASSERT leaves
  // only this function, and the calling test goes on.
  static void Put(const std::u16string& name, const std::string& bytes) {
    std::FILE* f = plat::WFopen(u"Application Data/Tidewire/Tmp/" + name, u"wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  static Enclosure File(const char16_t* name, bool feedImage) {
    Enclosure e;
    // The folder keeps its trailing slash, so folder plus name gives the path that Put() wrote.
    e.folder = u"Application Data/Tidewire/Tmp/";
    e.name = name;
    e.feedImage = feedImage;
    return e;
  }
};

TEST_F(FeedItemFilesTest, DownloadedPicturesTravelAsMixedParts) {
  Put(u"image.jpg", "JPEGDATA");
  Put(u"image_small.jpg", "abc");
  // 57 bytes are 19 groups of three, which encode to 19 * 4 = 76 characters. The length lands
  // exactly on the line limit, where an extra or a missing line end would show.
  Put(u"image_large.jpg", std::string(57, 'x'));
  Email m;
  m.textBody = u"b";
  m.attachments = {File(u"image.jpg", true), File(u"image_small.jpg", true), File(u"image_large.jpg", true)};
  std::string t = Encode(m);
  EXPECT_NE(std::string::npos,
            t.find("Mime-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n boundary=\"next_bound_m4345\"\r\n\r\n"
                   "This is a multipart message in Mime 1.0 format\r\n\r\n--next_bound_m4345\r\n"
                   "Content-Type: text/plain; charset=us-ascii\r\n\r\nb"));
  // With feedImage set the folder is a path on the device, so it must not leak out as an address
  // header.
  EXPECT_EQ(std::string::npos, t.find("X-Feed-Image"));
  // "YWJj" is the base64 form of "abc". The empty line before the delimiter belongs to the picture
  // that precedes this one.
  EXPECT_NE(std::string::npos,
            t.find("\r\n\r\n--next_bound_m4345\r\nContent-Type: image/jpeg;\r\n name=\"image_small.jpg\"\r\n"
                   "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n"
                   " filename=\"image_small.jpg\"\r\n\r\nYWJj"));
  EXPECT_NE(std::string::npos, t.find("name=\"image.jpg\""));
  // 57 bytes make one full 76-character line.
  EXPECT_NE(std::string::npos, t.find("eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4\r\n"
                                      "\r\n--next_bound_m4345--"));
}

TEST_F(FeedItemFilesTest, HtmlWithInlineFilesNestsRelatedInsideAlternative) {
  Put(u"p.gif", "GIF");
  Email m;
  m.textBody = u"text";
  m.htmlBody = u"<p>x</p>";
  Enclosure e = File(u"p.gif", false);
  e.isInline = true;
  e.contentId = u"p1";
  m.inlineFiles = {e};
  std::string t = Encode(m);
  // Finds each landmark first and compares positions afterwards. The expected nesting is
  // alternative on the outside, holding the plain text and then a related part with the page and
  // its inline file.
  size_t alt = t.find("Content-Type: multipart/alternative;\r\n boundary=\"next_bound_a3234\"");
  // Beside a page, the text part names iso-2022-jp and a 7bit transfer encoding even for plain
  // ASCII text; the text-only item above is labelled us-ascii and has no such line.
  size_t text = t.find("Content-Type: text/plain; charset=iso-2022-jp\r\nContent-Transfer-Encoding: 7bit\r\n\r\ntext");
  size_t rel = t.find("\r\n--next_bound_a3234\r\nContent-Type: multipart/related;\r\n "
                      "boundary=\"-----2123=next_bound=8273----\"\r\n\r\n-------2123=next_bound=8273----\r\n"
                      "Content-Type: text/html; charset=us-ascii\r\n\r\n<p>x</p>");
  // The content id is held bare as "p1" and gains its angle brackets on output. "R0lG" is "GIF" in
  // base64.
  size_t part = t.find("Content-Disposition: inline;\r\n filename=\"p.gif\"\r\nContent-ID: <p1>\r\n\r\nR0lG");
  // The boundary itself ends in four dashes and closing adds two more. The opening delimiter has
  // only four at its end, so this search cannot match it.
  size_t relEnd = t.find("\r\n-------2123=next_bound=8273------");
  size_t altEnd = t.find("\r\n--next_bound_a3234--");
  // Only the two outer positions need an explicit check. A missing inner piece yields npos, the
  // largest size_t, which cannot be less than the position after it, so one of the comparisons
  // fails.
  ASSERT_NE(std::string::npos, alt);
  ASSERT_NE(std::string::npos, altEnd);
  EXPECT_LT(alt, text);
  EXPECT_LT(text, rel);
  EXPECT_LT(rel, part);
  EXPECT_LT(part, relEnd);
  EXPECT_LT(relEnd, altEnd);
  // The text must end with the closing delimiter, without a final CR LF.
  EXPECT_EQ(t.size(), altEnd + std::string("\r\n--next_bound_a3234--").size());
}

TEST_F(FeedItemFilesTest, MissingPictureFailsAndEmptiesTheText) {
  Email m;
  m.textBody = u"b";
  m.attachments = {File(u"gone.jpg", true)};
  // Starts non-empty, so the last check proves that a failure clears the old content.
  std::string out = "old";
  EXPECT_FALSE(FeedItemMail::RssEncode(&m, &out));
  EXPECT_EQ(0x2000902u, GetCorvaneError());
  EXPECT_TRUE(out.empty());
}

// n copies of the two-byte character 0x82A0.
std::string Hiragana(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\x82\xa0";
  return s;
}

// The limit counts bytes, not characters. In the third case 1 + 19 * 2 = 39 bytes fit, and the
// next pair would end at byte 41, so the line stops at 39 instead of being filled up to 40.
TEST(FeedItemLineInfoTest, LineTextIsCutWithoutSplittingACharacter) {
  struct Case {
    std::string body, line;
  } cases[] = {
      {std::string(50, 'a'), std::string(40, 'a')},
      // 39 ASCII bytes, then a two-byte character across the 40-byte mark.
      {std::string(39, 'a') + "\x82\xa0" "bb", std::string(39, 'a')},
      // One ASCII byte, then twenty two-byte characters: the twentieth would be cut.
      {"a" + Hiragana(20), "a" + Hiragana(19)},
      // Half-width kana are single bytes: 40 of them stay 40.
      {std::string(45, '\xb1'), std::string(40, '\xb1')},
      {"short", "short"},
  };
  for (const Case& c : cases) {
    // Subject is present but blank, so the subject must be filled from the line text. That is why
    // both are compared with the same expected value below.
    std::string raw = "X-Vkn-Tidewire\r\nSubject: \r\nx-ml-name: news\r\nReply-To: http://r/\r\n"
                      "Date: D\r\n\r\n" + c.body;
    KInfoData info;
    ASSERT_TRUE(FeedItemMail::RssGetLineInfo(&raw, &info));
    EXPECT_EQ(c.line, info.lineText);
    EXPECT_EQ(c.line, info.subject);
    EXPECT_EQ("http://r/", info.replyTo);
    EXPECT_EQ("D", info.date);
  }
}

TEST(FeedItemLineInfoTest, TakesTheFirstParagraphOfThePartAndKnowsTheCarrierChannel) {
  // The body opens with a delimiter and a part header. The line text must start after the empty
  // line that closes that header and stop at the next empty line, leaving out "second".
  std::string raw = "X-Vkn-Tidewire\r\nSubject: Hello\r\nx-ml-name: news\r\nDate: D\r\n\r\n"
                    "--b\r\nContent-Type: text/plain\r\n\r\nfirst para\r\n\r\nsecond";
  KInfoData info;
  ASSERT_TRUE(FeedItemMail::RssGetLineInfo(&raw, &info));
  EXPECT_EQ("Hello", info.subject);
  EXPECT_EQ("first para", info.lineText);

  // The carrier channel's line text is its first text part, decoded.
  std::string kandori = "X-Vkn-Tidewire\r\nSubject: K\r\nx-ml-name: kandori\r\nDate: D\r\nMime-Version: 1.0\r\n"
                        "Content-Type: text/plain; charset=\"iso-2022-jp\"\r\n\r\n\x1b$B$\"$$\x1b(B body";
  // info is reused on purpose: its date still holds "D" from the call before, and the item has a
  // Date header too, so an empty date shows that this channel clears it.
  ASSERT_TRUE(FeedItemMail::RssGetLineInfo(&kandori, &info));
  EXPECT_TRUE(info.date.empty());
  // The pairs 0x2422 and 0x2424 between the escape sequences become 0x82A0 and 0x82A2 in
  // Shift_JIS.
  EXPECT_EQ("\x82\xa0\x82\xa2 body", info.lineText);

  // No Subject header at all is an error, unlike the blank one in the test above.
  std::string none = "X-Vkn-Tidewire\r\nx-ml-name: news\r\n\r\nbody";
  EXPECT_FALSE(FeedItemMail::RssGetLineInfo(&none, &info));
  EXPECT_EQ(CRVN_ERR_FEEDITEM_NO_HEADER, GetCorvaneError());

  std::u16string path;
  EXPECT_TRUE(FeedItemMail::RssGetDefaultTodayImage(&path, false));
  EXPECT_EQ(u"Windows/KINFO.jpg", path);
}

}  // namespace

namespace {

class FeedItemImageTest : public plat::test::DeviceRootTest {
 protected:
  // Puts back the real memory figure even when a test stops early on an ASSERT.
  void TearDown() override { plat::test::SetAvailablePhysicalMemory(std::nullopt); }
};

TEST_F(FeedItemImageTest, GetImageWritesThePartsDecodedData) {
  // The same item twice, with CR LF as stored and with LF alone. A part's offset and length count
  // in the LF form: the data starts at 32 there but at 37 in raw, because five line ends come
  // before it.
  std::string raw = "X-Vkn-Tidewire\r\nSubject: s\r\n\r\n--b\r\n\r\nSGVsbG8s\r\nIHdvcmxk\r\n--b--\r\n";
  std::string lf = "X-Vkn-Tidewire\nSubject: s\n\n--b\n\nSGVsbG8s\nIHdvcmxk\n--b--\n";
  Enclosure part;
  part.name = u"image.jpg";
  part.transferEncoding = u"base64";
  part.offset = static_cast<uint32_t>(lf.find("SGVs"));
  part.length = static_cast<uint32_t>(lf.find("--b--") - part.offset);
  ASSERT_TRUE(FeedItemMail::RssGetImage(raw, part));
  EXPECT_EQ("Hello, world", plat::test::ReadHostFile(root_.Host("\\Application Data\\Tidewire\\Tmp\\image.jpg")));

  // An offset beyond the end of the text must be refused as a decoding error.
  Enclosure outside = part;
  outside.offset = 1000;
  EXPECT_FALSE(FeedItemMail::RssGetImage(raw, outside));
  EXPECT_EQ(CRVN_ERR_FEEDITEM_DECODE, GetCorvaneError());
  Enclosure escape = part;
  // A name with path steps would leave the feed folder. It is refused with the same code as a file
  // that cannot be created.
  escape.name = u"../../Windows/x.jpg";
  EXPECT_FALSE(FeedItemMail::RssGetImage(raw, escape));
  EXPECT_EQ(CRVN_ERR_FEEDITEM_FILE_OPEN, GetCorvaneError());
  // The same part was written successfully above, so only the memory figure can cause this
  // failure.
  plat::test::SetAvailablePhysicalMemory(100);
  EXPECT_FALSE(FeedItemMail::RssGetImage(raw, part));
  EXPECT_EQ(CRVN_ERR_FEEDITEM_NO_MEMORY, GetCorvaneError());
}

TEST_F(FeedItemImageTest, WeatherImageFallsBackToAMadeDefault) {
  std::u16string path;
  EXPECT_FALSE(FeedItemMail::RssGetWeatherImage(&path, true));  // no built-in picture either
  plat::CreateDirectory(u"Windows");
  ASSERT_EQ(plat::ImageStatus::kOk, plat::SaveJpegFile(plat::MakeImage(200, 150, 24), u"Windows/KINFO.jpg"));
  // 3 * 1024 * 1024 - 1, one byte below the limit for making the default picture. The built-in
  // picture exists by now, so the refusal comes from memory alone.
  plat::test::SetAvailablePhysicalMemory(3145727);
  EXPECT_FALSE(FeedItemMail::RssGetWeatherImage(&path, true));
  EXPECT_TRUE(path.empty());
  plat::test::SetAvailablePhysicalMemory(std::nullopt);
  ASSERT_TRUE(FeedItemMail::RssGetWeatherImage(&path, true));
  EXPECT_EQ(u"Application Data/Tidewire/Tmp/default_small.jpg", path);
  plat::Image made;
  ASSERT_EQ(plat::ImageStatus::kOk, plat::LoadImageFile(path, 24, &made));
  EXPECT_EQ(48, made.width);
  // Once a weather picture exists it wins over the default. The flag selects the file: false asks
  // for the large one.
  ASSERT_EQ(plat::ImageStatus::kOk,
            plat::SaveJpegFile(plat::MakeImage(8, 8, 24), u"Application Data/Tidewire/Tmp/weather_large.jpg"));
  ASSERT_TRUE(FeedItemMail::RssGetWeatherImage(&path, false));
  EXPECT_EQ(u"Application Data/Tidewire/Tmp/weather_large.jpg", path);
}

}  // namespace

namespace {

class FeedItemStoredTest : public FeedItemFilesTest {
 protected:
  void TearDown() override { plat::test::SetAvailablePhysicalMemory(std::nullopt); }
  // Returns a file's content from the feed folder. A file that does not exist reads as an empty
  // string, which the tests use to see that nothing was written.
  std::string Host(const char* name) {
    return plat::test::ReadHostFile(root_.Host(std::string("\\Application Data\\Tidewire\\Tmp\\") + name));
  }
};

// A stored item with downloaded pictures decodes back into its parts; the
// codec saves them into the feed folder and picks the today picture.
TEST_F(FeedItemStoredTest, StoredPicturesComeBackThroughTheCodec) {
  // 300 bytes encode to 400 characters, so this picture spans six base64 lines. None of the three
  // contents is a real JPEG, so matching bytes later prove that pictures are copied and not
  // converted.
  const std::string small(300, '\x11'), large = "LARGE\xff\xd8";
  Put(u"image.jpg", "ORIGINAL");
  Put(u"image_small.jpg", small);
  Put(u"image_large.jpg", large);
  Email m;
  m.textBody = u"本文";
  m.dateText = u"D";
  m.attachments = {File(u"image.jpg", true), File(u"image_small.jpg", true), File(u"image_large.jpg", true)};
  EmlCompose codec;
  std::string raw;
  ASSERT_TRUE(codec.RssEncode(&m, &raw));
  // With the sources gone, whatever turns up in the folder later must come from the stored text.
  for (const char16_t* name : {u"image.jpg", u"image_small.jpg", u"image_large.jpg"})
    plat::DeleteFile(std::u16string(u"Application Data/Tidewire/Tmp/") + name);

  Email back;
  ASSERT_TRUE(codec.Decode(&back, &raw));
  EXPECT_TRUE(back.feed);
  ASSERT_EQ(3u, back.attachments.size());
  EXPECT_NE(std::u16string::npos, back.htmlBody.find(u"<img src=\"Application Data/Tidewire/Tmp/image.jpg\">"));
  // GetEnclosure of a feed item writes into the feed folder, replacing.
  Enclosure part = back.attachments[2];
  // The folder in the part must be ignored for a feed item, and the stale file must be replaced
  // rather than kept beside a renamed copy.
  part.folder = u"Elsewhere/";
  Put(u"image_large.jpg", "stale");
  ASSERT_TRUE(codec.GetEnclosure(raw, part));
  EXPECT_EQ(large, Host("image_large.jpg"));

  std::u16string path;
  // Of three attachments, small picks the second-to-last and otherwise the last is taken. The
  // second call overwrites the today.jpg of the first.
  ASSERT_TRUE(codec.RssGetTodayImage(&raw, &path, true));
  EXPECT_EQ(u"Application Data/Tidewire/Tmp/today.jpg", path);
  EXPECT_EQ(small, Host("today.jpg"));
  ASSERT_TRUE(codec.RssGetTodayImage(&raw, &path, false));
  EXPECT_EQ(large, Host("today.jpg"));
}

TEST_F(FeedItemStoredTest, TodayPictureOfAnItemWithoutPicturesIsTheWeatherPicture) {
  std::string raw;
  Email m;
  m.textBody = u"b";
  ASSERT_TRUE(FeedItemMail::RssEncode(&m, &raw));
  std::u16string path;
  // Neither a weather picture nor the built-in one: nothing to copy.
  EXPECT_FALSE(FeedItemMail::RssGetTodayImage(&raw, &path, false));
  EXPECT_EQ(std::string(), Host("today.jpg"));
  // An item without attachments falls back to the weather picture, copied byte for byte although
  // it is no valid image.
  Put(u"weather_large.jpg", "WEATHER");
  ASSERT_TRUE(FeedItemMail::RssGetTodayImage(&raw, &path, false));
  EXPECT_EQ("WEATHER", Host("today.jpg"));
}

TEST_F(FeedItemStoredTest, GetImageDecodesEachTransferEncoding) {
  struct Case {
    const char16_t* encoding;
    std::string data, bytes;
  } cases[] = {
      {u"base64", "SGVsbG8s\nIHdvcmxk\n", "Hello, world"},
      {u"quoted-printable", "caf=C3=A9 =\nend\n", "caf\xc3\xa9 end"},
      {u"x-uuencode", "begin 644 x\n#86)C\n`\nend\n", "abc"},
      {u"7bit", "two\nlines\n", "two\r\nlines"},
  };
  // The uuencoded line begins with "#", 35 - 32 = 3 data bytes, and decodes to "abc". In
  // quoted-printable a "=" at the line end joins the two lines. For 7bit the inner line end
  // becomes CR LF, while the last one belongs to the delimiter and is dropped.
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::WideToUtf8(c.encoding));
    std::string lf = "X-Vkn-Tidewire\nSubject: s\n\n--b\n\n" + c.data + "--b--\n";
    std::string raw;
    // Builds the stored CR LF form, while offset and length below are still taken from the LF
    // form.
    for (char ch : lf) raw += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    Enclosure part;
    part.name = u"p.bin";
    part.transferEncoding = c.encoding;
    // Searches for the whole seven-character run before the data and steps over it, so the result
    // does not depend on what the data contains.
    part.offset = static_cast<uint32_t>(lf.find("\n\n--b\n\n") + 7);
    part.length = static_cast<uint32_t>(c.data.size());
    ASSERT_TRUE(FeedItemMail::RssGetImage(raw, part));
    EXPECT_EQ(c.bytes, Host("p.bin"));
  }
}

}  // namespace
