// Mail as other programs send it, opened in the view window: a file without
// a name is listed and saved byte for byte; HTML with its picture inside
// multipart/alternative, and an HTML body that carries a file name, are
// shown as the body, not listed as files.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corvane/mime/TransferCodec.h"
#include "platform/files/Files.h"
#include "platform/htmledit/HtmlEditMessages.h"
#include "platform/images/Image.h"
#include "quillo/journeys/JourneySupport.h"

namespace quillo_test {
namespace {

using ReceivedStructureJourney = JourneyTest;

constexpr int kViewBody = 1070;
constexpr int kViewFileList = 1074;
constexpr plat::UINT kSaveFileAs = 57604;

std::string StructureMail(const char* name) {
  return plat::test::ReadHostFile(std::string(CORVANE_SOURCE_DIR "/corvane/mime/testdata/structure/") + name);
}

// The names the view's attachment list shows (none when it has no list).
std::vector<std::u16string> ListedFiles(plat::test::TestDriver& driver, plat::HWND sheet) {
  std::vector<std::u16string> names;
  const plat::HWND list = driver.FindById(kViewFileList, sheet);
  if (!list || !plat::IsWindowVisible(list)) return names;
  const int count = static_cast<int>(plat::SendMessageW(list, plat::LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    char16_t text[128] = {};
    plat::LVITEMW item{};
    item.pszText = text;
    item.cchTextMax = 128;
    plat::SendMessageW(list, plat::LVM_GETITEMTEXTW, static_cast<plat::WPARAM>(i), reinterpret_cast<plat::LPARAM>(&item));
    names.push_back(text);
  }
  return names;
}

// A scanned PDF and a signature, sent without names: both are listed under
// names of their types, and the PDF, saved from its menu into My
// Documents, holds the bytes that were sent.
TEST_F(ReceivedStructureJourney, AnAttachmentWithoutANameIsListedAndSaved) {
  ASSERT_TRUE(plat::CreateDirectory(u"\\My Documents"));
  ASSERT_TRUE(ImportMails(inbox_, {StructureMail("nameless_attachment.eml")}));
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(OpenRow(0, [&](plat::HWND sheet) {
    EXPECT_EQ(ListedFiles(*driver_, sheet), (std::vector<std::u16string>{u"NoName.pdf", u"NoName.pgp"}));
    const plat::HWND list = driver_->FindById(kViewFileList, sheet);
    ASSERT_NE(list, nullptr);
    plat::RECT item{};
    item.left = plat::LVIR_LABEL;
    plat::SendMessageW(list, plat::LVM_GETITEMRECT, 0, reinterpret_cast<plat::LPARAM>(&item));
    plat::MapWindowPoints(list, nullptr, reinterpret_cast<plat::POINT*>(&item), 2);
    driver_->AnswerNextMenu(kSaveFileAs);
    driver_->AnswerNextModalWith([&](plat::HWND) {
      driver_->PumpUntilIdle();
      EXPECT_TRUE(driver_->TapTitleOk());  // the folder offered: My Documents
    });
    driver_->AnswerNextModal(plat::IDOK);  // saved
    driver_->TapAt((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    driver_->PumpUntilIdle();
  }));
  EXPECT_EQ(plat::test::ReadHostFile(root_.Host("\\My Documents\\NoName.pdf")),
            "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n%%EOF\n");
}

// Each mail opens in the HTML view with its text, lists no file, and shows
// the pictures it refers to.
TEST_F(ReceivedStructureJourney, HtmlBodiesAreShownNotListed) {
  const struct {
    const char* file;
    std::u16string text;
    int pictures;
  } cases[] = {
      {"alternative_related.eml", u"Look at the dot.", 1},
      {"named_inline_html.eml", u"The page itself.", 0},
      {"named_alternative_html.eml", u"HTML view.", 0},
  };
  std::vector<std::string> mails;
  for (const auto& c : cases) mails.push_back(StructureMail(c.file));
  ASSERT_TRUE(ImportMails(inbox_, mails));
  ASSERT_NE(Start(), nullptr);
  ASSERT_EQ(Frame()->MessageList().GetItemCount(), 3);
  for (int row = 0; row < 3; ++row) {
    ASSERT_TRUE(OpenRow(row, [&](plat::HWND sheet) {
      const plat::HWND body = driver_->FindById(kViewBody, sheet);
      ASSERT_NE(body, nullptr);
      const std::u16string shown = plat::GetWindowTextString(body);
      bool matched = false;
      for (const auto& c : cases) {
        if (shown.find(c.text) == std::u16string::npos) continue;
        matched = true;
        SCOPED_TRACE(c.file);
        uint64_t bytes = 0;
        EXPECT_EQ(plat::SendMessageW(body, plat::HCM_GETPICTURESIZE, 0, reinterpret_cast<plat::LPARAM>(&bytes)),
                  c.pictures);
        EXPECT_TRUE(ListedFiles(*driver_, sheet).empty());
      }
      EXPECT_TRUE(matched) << plat::WideToUtf8(shown);
    }));
  }
}

// Whether the body's text `what` stands inside the window `sheet` on the
// screen (its line scrolled into view).
bool OnScreen(plat::HWND body, plat::HWND sheet, std::u16string_view what) {
  const std::u16string shown = plat::GetWindowTextString(body);
  const size_t found = shown.find(what);
  if (found == std::u16string::npos) return false;
  // The body counts a paragraph's CR LF as one position.
  size_t position = found;
  for (size_t i = shown.find(u"\r\n"); i < found; i = shown.find(u"\r\n", i + 2)) --position;
  plat::POINTL at{0, 0};
  plat::SendMessageW(body, plat::EM_POSFROMCHAR, reinterpret_cast<plat::WPARAM>(&at),
                     static_cast<plat::LPARAM>(position));
  plat::POINT p{at.x, at.y};
  plat::ClientToScreen(body, &p);
  plat::RECT window{};
  plat::GetWindowRect(sheet, &window);
  return p.y >= window.top && p.y < window.bottom;
}

// A bounce of many lines, with the report's end last, as a hosted mail
// service sends it: beside an HTML alternative of markup only, or with a
// zero byte (=00) after its first line.
std::string BounceMail(bool htmlAlternative) {
  std::string report = "Delivery has failed to these recipients:" + std::string(htmlAlternative ? "" : "=00") + "\r\n";
  for (int i = 1; i <= 40; ++i) report += "Line " + std::to_string(i) + " of the report.\r\n";
  report += "End of the report.\r\n";
  const std::string head = std::string("From: postmaster@example.net\r\nTo: me@example.jp\r\nSubject: ") +
                           (htmlAlternative ? "Undelivered" : "Delivery has failed") +
                           "\r\nDate: Wed, 16 Dec 2026 10:00:00 +0900\r\nMIME-Version: 1.0\r\n";
  if (!htmlAlternative)
    return head + "Content-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
           report;
  return head + "Content-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n--alt\r\n"
                "Content-Type: text/plain; charset=us-ascii\r\n\r\n" + report +
         "--alt\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n"
         "<html><head><style>p { margin: 0 }</style></head><body><div><p>&nbsp;</p><br></div></body></html>\r\n"
         "--alt--\r\n";
}

// Each bounce opens in the text view with its whole report, read to its end
// with Page Down: neither an empty HTML alternative nor a zero byte hides it.
TEST_F(ReceivedStructureJourney, ABouncesReportIsShownAndReadToItsEnd) {
  ASSERT_TRUE(ImportMails(inbox_, {BounceMail(true), BounceMail(false)}));
  ASSERT_NE(Start(), nullptr);
  ASSERT_EQ(Frame()->MessageList().GetItemCount(), 2);
  int ended = 0;
  for (int row = 0; row < 2; ++row) {
    ASSERT_TRUE(OpenRow(row, [&](plat::HWND sheet) {
      const plat::HWND body = driver_->FindById(kViewBody, sheet);
      ASSERT_NE(body, nullptr);
      const std::u16string shown = plat::GetWindowTextString(body);
      const bool nul = shown.starts_with(u"Delivery has failed to these recipients: \r\n");
      EXPECT_TRUE(nul || shown.starts_with(u"Delivery has failed to these recipients:\r\n")) << plat::WideToUtf8(shown);
      ASSERT_NE(shown.find(u"End of the report."), std::u16string::npos) << plat::WideToUtf8(shown);
      for (int i = 0; i < 30; ++i) driver_->Key(plat::VK_NEXT);
      driver_->PumpUntilIdle();
      EXPECT_TRUE(OnScreen(body, sheet, u"End of the report."));
      ScreenMatches(nul ? "bounce_nul_end.png" : "bounce_html_empty_end.png");
      ++ended;
    }));
  }
  EXPECT_EQ(ended, 2);
}

// A picture in one colour, as PNG bytes.
std::vector<uint8_t> Slice(int width, int height, uint8_t shade) {
  plat::Image img = plat::MakeImage(width, height, 24);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      uint8_t* p = img.row(y) + x * 3;
      p[0] = shade, p[1] = static_cast<uint8_t>(255 - shade), p[2] = static_cast<uint8_t>(y * 255 / height);
    }
  std::vector<uint8_t> out;
  EXPECT_EQ(plat::EncodePng(img, &out), plat::ImageStatus::kOk);
  return out;
}

// A newsletter: one picture cut into six slices of a table, each a link,
// wider together than the view, then a few lines, a link and a long text
// below it.
std::string SlicedNewsletter() {
  std::string html = "<html><body><table cellpadding=\"0\" cellspacing=\"0\"><tr><td>";
  for (int i = 0; i < 6; ++i)
    html += "<a href=\"http://example.jp/" + std::to_string(i) + "\"><img src=\"cid:s" + std::to_string(i) + "@x\"></a>";
  html += "</td></tr></table><div>上の絵の説明</div><div><a href=\"http://example.jp/sale\">セールの案内</a></div>";
  for (int i = 1; i <= 40; ++i) html += "<div>お知らせの行 " + std::to_string(i) + "</div>";
  html += "<div>おわりの行</div></body></html>";
  std::string mail = "From: news@example.jp\r\nTo: me@example.jp\r\nSubject: newsletter\r\n"
                     "Date: Wed, 16 Dec 2026 10:00:00 +0900\r\nMIME-Version: 1.0\r\n"
                     "Content-Type: multipart/related; boundary=\"r\"\r\n\r\n"
                     "--r\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n" + html + "\r\n";
  for (int i = 0; i < 6; ++i) {
    const std::vector<uint8_t> png = Slice(200, 120, static_cast<uint8_t>(40 * i));
    mail += "--r\r\nContent-Type: image/png\r\nContent-ID: <s" + std::to_string(i) +
            "@x>\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Encode(png.data(), png.size()) + "\r\n";
  }
  return mail + "--r--\r\n";
}

// The slices stand in rows below each other, no row drawn over the one
// above; Down past the last link pages on to the end of the text.
TEST_F(ReceivedStructureJourney, ANewslettersSlicesStandInRowsAndDownReadsToItsEnd) {
  ASSERT_TRUE(ImportMails(inbox_, {SlicedNewsletter()}));  // the slices are links, as newsletters send them
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(OpenRow(0, [&](plat::HWND sheet) {
    const plat::HWND body = driver_->FindById(kViewBody, sheet);
    ASSERT_NE(body, nullptr);
    ScreenMatches("newsletter_slices.png");
    for (int i = 0; i < 30; ++i) driver_->Key(plat::VK_DOWN);
    driver_->PumpUntilIdle();
    EXPECT_TRUE(OnScreen(body, sheet, u"おわりの行")) << "Down stopped before the end";
    ScreenMatches("newsletter_end.png");
  }));
}

}  // namespace
}  // namespace quillo_test
