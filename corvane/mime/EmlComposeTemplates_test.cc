// HTML templates, mailto URLs, charset output and the media-type table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/store/CorvaneError.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

// The using-declaration makes MimeTypeId public in this struct, so that MediaTypes can call it
// directly.
struct Codec : EmlCompose {
  using EmlCompose::MimeTypeId;
};

class TemplateTest : public plat::test::DeviceRootTest {
 protected:
  Codec codec_;
};

TEST_F(TemplateTest, SaveAndLoadKeepHtmlInlineFileAndAttachment) {
  plat::test::WriteHostFile(root_.Host("\\p.gif"), "GIF89a");
  plat::test::WriteHostFile(root_.Host("\\a.txt"), "att");
  Email in;
  in.htmlBody = u"<p>テンプレート<img src=\"cid:p1\"></p>\r\n";
  Enclosure pic, att;
  pic.folder = att.folder = u"\\";
  pic.name = u"p.gif";
  pic.contentId = u"p1";
  att.name = u"a.txt";
  // pic is not marked inline here; SaveHtmlTemplate sets the flag, and the file must come back in
  // inlineFiles and not among the attachments.
  in.inlineFiles = {pic};
  in.attachments = {att};
  std::u16string path = u"\\t.ruz";
  ASSERT_TRUE(codec_.SaveHtmlTemplate(&in, &path)) << std::hex << GetCorvaneError();
  Email out;
  std::string raw;
  ASSERT_TRUE(codec_.LoadHtmlTemplate(&out, &path, &raw)) << std::hex << GetCorvaneError();
  EXPECT_TRUE(raw.starts_with("K-HTML-MAIL-TEMPLATE\r\nMime-Version: 1.0\r\n"));
  // The line end that closed the HTML is gone after the round trip.
  EXPECT_EQ(u"<p>テンプレート<img src=\"cid:p1\"></p>", out.htmlBody);
  ASSERT_EQ(1u, out.inlineFiles.size());
  EXPECT_EQ(u"p1", out.inlineFiles[0].contentId);
  ASSERT_EQ(1u, out.attachments.size());
  EXPECT_EQ(u"a.txt", out.attachments[0].displayName);

  plat::test::WriteHostFile(root_.Host("\\bad.ruz"), "Subject: x\r\n\r\n");
  std::u16string bad = u"\\bad.ruz", missing = u"\\none.ruz";
  EXPECT_FALSE(codec_.LoadHtmlTemplate(&out, &bad, &raw));
  EXPECT_EQ(0xFFFFFFFFu, GetCorvaneError());
  // out still held the HTML of the first load, so this shows that the email is cleared before the
  // marker is tested.
  EXPECT_TRUE(out.htmlBody.empty());
  EXPECT_FALSE(codec_.LoadHtmlTemplate(&out, &missing, &raw));
  EXPECT_EQ(0x2000209u, GetCorvaneError());
}

TEST_F(TemplateTest, MailtoUrls) {
  Email m;
  ASSERT_TRUE(codec_.ParseMailto("mailto:alpha?cc=beta&subject=%48i&TO=gamma", &m));
  // The address before the '?' comes first and TO= appends to the same list, its name matched
  // without regard to letter case.
  EXPECT_EQ((std::vector<std::u16string>{u"alpha", u"gamma"}), m.to);
  EXPECT_EQ(std::vector<std::u16string>{u"beta"}, m.cc);
  EXPECT_EQ(u"Hi", m.subject);
  ASSERT_TRUE(codec_.ParseMailto("mailto:?body=x%0D%0Ay", &m));
  EXPECT_TRUE(m.to.empty());
  // Unlike a subject, the body keeps its line breaks.
  EXPECT_EQ(u"x\r\ny", m.textBody);
  ASSERT_TRUE(codec_.ParseMailto("mailto:a%0D%0ABcc:evil?subject=s%0D%0AX-Injected:%201", &m));
  for (const auto& a : m.to) EXPECT_EQ(std::u16string::npos, a.find_first_of(u"\r\n"));
  EXPECT_EQ(std::u16string::npos, m.subject.find_first_of(u"\r\n"));
  // Other controls go too: an ESC would reach the sent Subject raw.
  ASSERT_TRUE(codec_.ParseMailto("mailto:a@example.jp?subject=x%1B$B%0E%01y%09z", &m));
  // ESC, 0E and 01 are dropped, while the tab stays.
  EXPECT_EQ(u"x$By\tz", m.subject);
  std::string sent;
  ASSERT_TRUE(codec_.Encode(&m, &sent));
  // The line breaks on both sides prove that the subject goes out as one whole header line.
  EXPECT_NE(sent.find("\r\nSubject: x$By\tz\r\n"), std::string::npos) << sent;
  // Escapes as a browser writes them (UTF-8) and as the phone's links do
  // (Shift_JIS); raw Shift_JIS as the program hands the link over.
  ASSERT_TRUE(codec_.ParseMailto("mailto:a?subject=%E4%BC%9A%E8%AD%B0&body=%E3%81%82%0D%0A%F0%9F%98%80", &m));
  EXPECT_EQ(u"\u4F1A\u8B70", m.subject);
  EXPECT_EQ(u"\u3042\r\n\U0001F600", m.textBody);
  // In Shift_JIS 8B takes the plain letter c as its second byte, so an escaped lead byte pairs
  // with an unescaped character. In the body 82 A0 is one character and B1 a half-width one.
  ASSERT_TRUE(codec_.ParseMailto("mailto:a?subject=%89%EF%8Bc&body=\x82\xA0\xB1", &m));
  EXPECT_EQ(u"\u4F1A\u8B70", m.subject);
  EXPECT_EQ(u"\u3042\uFF71", m.textBody);
  // The scheme is the same in any letter case.
  for (const char* url : {"MAILTO:a?SUBJECT=s", "MailTo:a?subject=s"}) {
    ASSERT_TRUE(codec_.ParseMailto(url, &m)) << url;
    EXPECT_EQ(std::vector<std::u16string>{u"a"}, m.to) << url;
    EXPECT_EQ(u"s", m.subject) << url;
  }
  // Each fails the prefix test: another scheme, a letter missing, no colon, a leading blank.
  for (const char* url : {"http://x", "mailt:a", "mailto", " mailto:a"}) {
    EXPECT_FALSE(codec_.ParseMailto(url, &m)) << url;
    EXPECT_EQ(0x2000803u, GetCorvaneError()) << url;
  }
  EXPECT_FALSE(codec_.ParseMailto("mailto:a", nullptr));
}

// Each item's escapes read as UTF-8 when they are whole UTF-8 holding more
// than ASCII, else as Shift_JIS; addresses as well as texts.
TEST_F(TemplateTest, MailtoEscapesReadAsUtf8OnlyWhenTheyAreUtf8) {
  struct Case {
    std::string url;
    std::u16string subject;
    std::vector<std::u16string> to;
  } cases[] = {
      {"mailto:a@example.jp?subject=%E4%BC%9A%E8%AD%B0", u"会議", {u"a@example.jp"}},
      {"mailto:a@example.jp?subject=%89%EF%8Bc", u"会議", {u"a@example.jp"}},
      {"mailto:a@example.jp?subject=Hello%20World", u"Hello World", {u"a@example.jp"}},
      {"mailto:a@example.jp?subject=%E4%BC", u"莨", {u"a@example.jp"}},      // cut short
      {"mailto:a@example.jp?subject=%C0%AF", u"ﾀｯ", {u"a@example.jp"}},      // overlong
      {"mailto:%E5%B1%B1%E7%94%B0@example.jp?to=%E5%B1%B1%E7%94%B0%20%3Cb@example.jp%3E,%8ER%93c@example.jp",
       u"",
       {u"山田@example.jp", u"b@example.jp", u"山田@example.jp"}},
  };
  for (const Case& c : cases) {
    Email m;
    ASSERT_TRUE(codec_.ParseMailto(c.url, &m)) << c.url;
    EXPECT_EQ(m.subject, c.subject) << c.url;
    EXPECT_EQ(m.to, c.to) << c.url;
  }
  // The library sets no length limit of its own.
  Email m;
  const std::string body(5000, 'x');
  ASSERT_TRUE(codec_.ParseMailto("mailto:a@example.jp?body=" + body, &m));
  EXPECT_EQ(m.textBody.size(), body.size());
}

TEST_F(TemplateTest, ConvertFromUtf16ByNameOrMetaTag) {
  struct {
    std::u16string text;
    std::u16string charset;
    std::string bytes;
  } cases[] = {
      {u"日本", u"ISO-2022-JP", "\x1b$BF|K\\\x1b(B"},
      {u"日本", u"shift_jis", "\x93\xfa\x96\x7b"},
      {u"日本", u"euc-jp", "\xc6\xfc\xcb\xdc"},
      {u"<meta charset=Shift_JIS>日", u"", "<meta charset=Shift_JIS>\x93\xfa"},
  };
  for (auto& c : cases) {
    char out[64] = {};
    codec_.ConvertFromUTF16(out, &c.text, &c.charset);
    EXPECT_EQ(c.bytes, std::string(out));
  }
}

TEST_F(TemplateTest, MediaTypes) {
  EXPECT_EQ(u"image/jpeg", codec_.MimeTypeId(u"photo.JPG"));
  // The last extension decides, so .tar.gz goes by gz. Below, a name with no dot gets the general
  // binary type, and text/HTML, already a media type, comes back in lower case.
  EXPECT_EQ(u"application/x-gzip", codec_.MimeTypeId(u"archive.tar.gz"));
  EXPECT_EQ(u"application/octet-stream", codec_.MimeTypeId(u"README"));
  EXPECT_EQ(u"text/html", codec_.MimeTypeId(u"text/HTML"));
  EXPECT_EQ(u"application/x-msdos-program", codec_.MimeTypeId(u"a.exe"));
  EXPECT_EQ(u"ebook/qvdf", codec_.MimeTypeId(u"a.kbf"));
  EXPECT_EQ(u"x-world/x-vrml", codec_.MimeTypeId(u"a.wrl"));
}

}  // namespace
