// The HTML view page as a person uses it: the program's main window with
// HTML mail in its inbox, a message opened from the list, and the view
// window driven with keys, taps and its menu commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/mime/TransferCodec.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXFolderInterface.h"
#include "platform/drawing/Screen.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/htmledit/HtmlEditMessages.h"
#include "platform/images/Image.h"
#include "platform/shell/ShellScreen.h"
#include "platform/shell/ShellTestHooks.h"
#include "platform/text/CodePage.h"
#include "platform/time/TimeTestHooks.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Modal.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXApp.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/core/NXMainFrame.h"
#include "quillo/core/StartFlags.h"
#include "quillo/core/TransferRuns.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/message/HtmlMailRules.h"
#include "quillo/message/NXHtmlViewPage.h"
#include "quillo/message/NXMessageSheet.h"
#include "quillo/testing/ProgramTestSupport.h"
#include "tests/servers/TestServers.h"

using namespace plat;

namespace {

// The library's Base64 in lines of 76 characters, as mail carries it.
std::string Base64(const std::vector<uint8_t>& bytes) {
  const std::string flat = Base64Encode(bytes.data(), bytes.size());
  std::string out;
  for (size_t i = 0; i < flat.size(); i += 76) out += (i ? "\r\n" : "") + flat.substr(i, 76);
  return out;
}

// A small picture of one colour, as JPEG or PNG bytes.
std::vector<uint8_t> Picture(bool jpeg, uint32_t rgb) {
  Image img = MakeImage(48, 32, 24);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      uint8_t* p = img.row(y) + x * 3;
      p[0] = rgb & 0xFF, p[1] = (rgb >> 8) & 0xFF, p[2] = (rgb >> 16) & 0xFF;
    }
  std::vector<uint8_t> out;
  EXPECT_EQ(jpeg ? EncodeJpeg(img, &out) : EncodePng(img, &out), ImageStatus::kOk);
  return out;
}

struct Part {
  std::string type;  // "image/jpeg"
  std::string name;
  std::string cid;
  std::vector<uint8_t> bytes;
};

// A multipart/related HTML mail with its parts; `htmlHeaders` are the HTML
// part's, its text given as it goes into the mail.
std::string HtmlMailWithHeaders(const std::string& subject, const std::string& html, const std::vector<Part>& parts,
                                const std::string& htmlHeaders) {
  std::string m = "From: sender@example.jp\r\nTo: me@example.jp\r\nSubject: " + subject +
                  "\r\nDate: Tue, 15 Dec 2026 08:00:00 +0900\r\nMIME-Version: 1.0\r\n"
                  "Content-Type: multipart/related; boundary=\"b0\"\r\n\r\n"
                  "--b0\r\n" + htmlHeaders + "\r\n" +
                  html + "\r\n";
  for (const Part& p : parts)
    m += "--b0\r\nContent-Type: " + p.type + "; name=\"" + p.name + "\"\r\nContent-ID: <" + p.cid +
         ">\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64(p.bytes) + "\r\n";
  return m + "--b0--\r\n";
}

std::string HtmlMail(const std::string& subject, const std::string& html, const std::vector<Part>& parts) {
  return HtmlMailWithHeaders(subject, html, parts, "Content-Type: text/html; charset=us-ascii\r\n");
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class HtmlViewPageTest : public quillo_test::ProgramWindowTest {
 protected:
  void SetUp() override {
    ProgramWindowTest::SetUp();
    test::TakeShellRecords();
  }

  uint32_t Store(const std::string& mail, uint32_t folderId = 0xFFFFFFFF) {
    std::unique_ptr<NXFolderInterface> folder(OpenStoreFolder(folderId == 0xFFFFFFFF ? inbox_ : folderId));
    uint32_t id = kNoMessage;
    EXPECT_TRUE(folder && folder->StoreMessage(MailAttributes(1, true, "sender@example.jp", "me@example.jp", "html"),
                                               mail, &id));
    return id;
  }

  // Opens row `row` of the list with Enter and runs `steps` in the view
  // window; false when none opened.
  bool ViewAny(int row, std::function<void(HWND sheet)> steps) { return OpenRow(row, steps); }
  // The same for an HTML view window.
  bool View(int row, std::function<void(HWND sheet, NXHtmlViewPage& page)> steps) {
    return ViewAny(row, [&](HWND sheet) {
      NXHtmlViewPage* page = PageIn(sheet);
      ASSERT_NE(page, nullptr);
      steps(sheet, *page);
    });
  }
  NXHtmlViewPage* PageIn(HWND sheet) {
    HWND body = driver_->FindById(kBodyId, sheet);
    return body ? dynamic_cast<NXHtmlViewPage*>(CWnd::FromHandlePermanent(GetParent(body))) : nullptr;
  }
  static void Command(NXHtmlViewPage& page, UINT id) { page.SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
  // The texts of the boxes shown since the last call (the progress dialog
  // has none).
  std::vector<std::u16string> BoxTexts() {
    std::vector<std::u16string> texts;
    for (const auto& box : TakeBoxes())
      if (!box.text.empty()) texts.push_back(box.text);
    return texts;
  }

  // Opens the first row with no room on the disk for the parts (after the
  // failure's box); true when the window ended instead of waiting for the
  // user.
  bool OpenEndsWithTheDiskFull() {
    TakeBoxes();
    bool closed = false;
    test::SetFreeSpace(16);
    const bool opened = OpenRow(0, [&](HWND sheet) { closed = !IsInModalLoop(sheet); }, 1);
    test::SetFreeSpace(std::nullopt);
    return opened && closed;
  }

  // The account on the test POP3 server, receiving the first `lines` lines
  // of each mail only.
  void UsePop3Server(uint32_t lines) {
    std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(u"acct", u""));
    NXAccountInfoInterface::Attributes a;
    a.mask0 = (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 7) | (1u << 8) | (1u << 9) | (1u << 10);
    a.strPopServerName = u"127.0.0.1";
    a.uiPopServerPort = 110;
    a.strPopUserName = u"testuser";
    a.strPopPasswd = u"testpass";
    a.bPopPasswdSavingEnabled = true;
    a.bMessageLeavingEnabled = false;  // the mail stays on the server for the rest
    a.bPartialRetrievingEnabled = true;
    a.uiPartialRetrievingLines = lines;
    ASSERT_TRUE(account && account->SetAccountInfoAttributes(a));
  }

};

// GIF, JPEG and PNG pictures show in the body; a part of another type is
// listed as an attachment instead.
TEST_F(HtmlViewPageTest, PicturesShowInlineAndOtherPartsBecomeAttachments) {
  const std::string html = "<html><body>x<IMG SRC=\"CID:Pic1@X\"><img src=\"cid:pic2@x\"><img src=\"cid:pic3@x\">y"
                           "</body></html>";
  Store(HtmlMail("html", html,
                 {{"image/jpeg", "a.jpg", "pic1@x", Picture(true, 0xFF0000)},
                  {"image/png", "b.png", "pic2@x", Picture(false, 0x00FF00)},
                  {"image/bmp", "c.bmp", "pic3@x", {'B', 'M', 0, 0}}}));
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(View(0, [&](HWND sheet, NXHtmlViewPage& page) {
    EXPECT_EQ(SendMessageW(sheet, WM_NX_GETSHEETMODE, 0, 0), kModeHtmlView);
    const NXComposeData& d = *page.Data();
    ASSERT_EQ(d.inlineFiles.size(), 2u);
    for (const NXHtmlFile& f : d.inlineFiles) EXPECT_TRUE(IsInlinePicture(f.GetPath()));
    int shown = 0;
    EXPECT_GT(page.GetPictureSize(&shown), 0u);
    EXPECT_EQ(shown, 2);  // the BMP's reference is an empty frame
    ASSERT_EQ(d.attachments.size(), 1u);
    EXPECT_NE(d.attachments[0].find(u"c.bmp"), std::u16string::npos);
    EXPECT_EQ(page.AttachmentList().GetPathCount(), 1);

    // The control shows the attachment after all: an index past the list is
    // no entry, the cleared one leaves the list with the notice.
    TakeBoxes();
    page.SendMessage(HCN_ITEMCLEARED, kBodyId, 7);
    page.SendMessage(HCN_ITEMCLEARED, kBodyId, -1);
    page.SendMessage(HCN_NOTICE, kBodyId, 1);
    EXPECT_EQ(d.attachments.size(), 1u);
    page.SendMessage(HCN_ITEMCLEARED, kBodyId, 0);
    page.SendMessage(HCN_NOTICE, kBodyId, 1);
    EXPECT_TRUE(d.attachments.empty());
    EXPECT_EQ(page.AttachmentList().GetPathCount(), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>(2, LoadResourceText(kPicturesAsAttachmentsNotice)));
  }));
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Quoted-printable of one line of text, in lines of at most 76 characters.
std::string QuotedPrintable(const std::string& text) {
  std::string out;
  size_t lineLength = 0;
  for (unsigned char c : text) {
    char piece[4];
    if (c == '=' || c < 0x20 || c > 0x7E)
      std::snprintf(piece, sizeof piece, "=%02X", c);
    else
      std::snprintf(piece, sizeof piece, "%c", c);
    const size_t n = std::strlen(piece);
    if (lineLength + n > 75) {
      out += "=\r\n";
      lineLength = 0;
    }
    out += piece;
    lineLength += n;
  }
  return out;
}

// What a browser makes of a file: its encoding ("encoding utf-8"), then
// "element TAG" and "attribute TAG NAME=VALUE" lines in document order
// (html5lib: the WHATWG encoding sniffing and decoders, the HTML5 parser).
std::vector<std::string> BrowserDom(const std::string& hostFile) {
  const std::string command =
      "/usr/bin/python3 '" + std::string(QUILLO_TESTDATA) + "/browser_dom.py' '" + hostFile + "'";
  std::vector<std::string> lines;
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return lines;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
  EXPECT_EQ(pclose(p), 0) << "html5lib (python3-html5lib) is needed";
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The browser gets a copy that neither runs nor fetches anything, whatever
// the sender wrote; the mail's own pictures are files beside it.
TEST_F(HtmlViewPageTest, TheBrowserCopyHoldsNothingThatRunsOrFetches) {
  struct Hostile {
    const char* html;
    const char* forbidden;  // never in the copy (any case)
  } hostile[] = {
      {"<script>document.write('run')</script>", "document.write"},
      {"<SCRIPT src=\"http://evil.example/x.js\"></SCRIPT>", "<script"},
      {"<meta http-equiv=\"refresh\" content=\"0;url=http://evil.example/r\">", "refresh"},
      {"<iframe src=\"http://evil.example/f\"></iframe>", "iframe"},
      {"<frameset><frame src=\"http://evil.example/g\"></frameset>", "frame"},
      {"<object data=\"http://evil.example/o\"></object>", "object"},
      {"<embed src=\"http://evil.example/e\">", "embed"},
      {"<form action=\"http://evil.example/p\"><input name=\"q\"><button>b</button></form>", "<form"},
      {"<img src=\"http://tracker.example/pixel.gif\" width=1 height=1>", "tracker.example"},
      {"<img src=\"//tracker.example/p2.gif\" onerror=\"alert(2)\">", "onerror"},
      {"<a href=\"javascript:alert(4)\">j</a>", "javascript"},
      {"<a href=\"http://example.jp/ok\" onclick=\"alert(5)\">ok</a>", "onclick"},
      {"<div style=\"background:url(http://tracker.example/s.gif)\">s</div>", "url("},
      {"<table background=\"http://tracker.example/t.gif\"><tr><td>t</td></tr></table>", "background"},
      {"<link rel=\"stylesheet\" href=\"http://tracker.example/c.css\">", "stylesheet"},
      {"<style>@import url(http://tracker.example/i.css);</style>", "@import"},
      {"<svg onload=\"alert(6)\"><circle r=\"1\"/></svg>", "svg"},
      {"<img src=\"cid:pic1@x\" onload=\"alert(7)\">", "onload"},
      {"<base href=\"http://evil.example/\">", "<base"},
      {"<img src=\"file:///etc/passwd\">", "passwd"},
      // Escape sequences and shifts that make a stateful decoder (a copy
      // declared ISO-2022-JP) read a quote and a bracket as a character, so
      // that the text after them becomes attributes.
      {"<a href=\"http://a.example/\x1b$B\">one</a> \x1b(B<a href=\"http://b.example/ autofocus "
       "onfocus=alert(document.domain) style=position:fixed;top:0;left:0;width:100%;height:100% x=\">two</a>",
       "\x1b"},
      {"<a href=\"http://c.example/\x1b$@\">three</a>\x1b(J<a href=\"http://d.example/ onfocus=alert(8) x=\">four</a>",
       "\x1b"},
      {"<a href=\"http://e.example/\x0e\">five</a>\x0f<a href=\"http://f.example/ onmouseover=alert(9) x=\">six</a>",
       "\x0e"},
      {"<p title=\"\x01\x1b$B\">seven</p>", "\x1b"},
  };
  std::string html = "<html><head><title>t</title></head><body onload=\"alert(1)\" "
                     "background=\"http://tracker.example/b.gif\">";
  for (const Hostile& h : hostile) html += std::string("<div>") + h.html + "</div>";
  html += "<div><img src=\"cid:pic2@x\">end</div></body></html>";
  // UTF-8 in quoted-printable, as the hostile sender wrote it (the raw
  // control bytes survive the transfer encoding).
  Store(HtmlMailWithHeaders("hostile", QuotedPrintable(html),
                 {{"image/jpeg", "a.jpg", "pic1@x", Picture(true, 0xFF0000)},
                  {"image/png", "b.png", "pic2@x", Picture(false, 0x00FF00)}},
                 "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n"));
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(View(0, [&](HWND, NXHtmlViewPage& page) {
    const size_t inlineFiles = page.Data()->inlineFiles.size();
    Command(page, ID_NX_OPENINBROWSER);
    const auto records = test::TakeShellRecords();
    ASSERT_EQ(records.size(), 1u);
    const std::u16string written = records[0].file;
    std::u16string folder;
    ASSERT_TRUE(GetTempFilesFolder(&folder, kTempSuffixBrowser));
    EXPECT_EQ(written.rfind(folder, 0), 0u) << std::string(written.begin(), written.end());
    EXPECT_EQ(written.size() - folder.size(), std::u16string(u"\\YYYYMMDDhhmmss.html").size());
    const std::string copy = ReadHostFile(HostPath(written));
    const std::string lower = Lower(copy);
    for (const Hostile& h : hostile) EXPECT_EQ(lower.find(Lower(h.forbidden)), std::string::npos) << h.html;
    for (const char* gone : {"evil.example", "tracker.example", "<title"})
      EXPECT_EQ(lower.find(gone), std::string::npos) << gone << "\n" << copy;
    for (char c = 0; c < 0x20; ++c) {
      if (c == '\t' || c == '\r' || c == '\n') continue;
      EXPECT_EQ(copy.find(c), std::string::npos) << int(c);
    }
    // As a browser reads it: UTF-8, and the links' addresses whole, with
    // nothing of them turned into attributes.
    const std::vector<std::string> dom = BrowserDom(HostPath(written));
    ASSERT_FALSE(dom.empty());
    EXPECT_EQ(dom[0], "encoding utf-8");
    std::vector<std::string> links;
    for (const std::string& line : dom) {
      if (line.rfind("attribute a href=", 0) == 0) links.push_back(line.substr(17));
      const std::string name = line.rfind("attribute ", 0) == 0 ? Lower(line.substr(line.find(' ', 10) + 1)) : "";
      EXPECT_NE(name.rfind("on", 0), 0u) << line;
      EXPECT_NE(name.rfind("autofocus", 0), 0u) << line;
      EXPECT_NE(name.rfind("style", 0), 0u) << line;
      for (const char* element : {"script", "iframe", "frame", "object", "embed", "form", "svg", "base", "link", "style"})
        EXPECT_NE(line, std::string("element ") + element);
    }
    EXPECT_EQ(links, (std::vector<std::string>{
                         "http://example.jp/ok",
                         "http://a.example/$B",
                         "http://b.example/ autofocus onfocus=alert(document.domain) "
                         "style=position:fixed;top:0;left:0;width:100%;height:100% x=",
                         "http://c.example/$@",
                         "http://d.example/ onfocus=alert(8) x=",
                         "http://e.example/",
                         "http://f.example/ onmouseover=alert(9) x=",
                     }))
        << copy;
    // What the view shows stays: the link, the texts and the two pictures as files.
    EXPECT_NE(copy.find("href=\"http://example.jp/ok\""), std::string::npos) << copy;
    EXPECT_NE(copy.find("end"), std::string::npos);
    EXPECT_NE(copy.find("<img src=\"a.jpg\">"), std::string::npos) << copy;
    EXPECT_NE(copy.find("<img src=\"b.png\">"), std::string::npos) << copy;
    const std::u16string beside = written.substr(0, written.rfind(u'\\'));
    EXPECT_EQ(ReadHostFile(HostPath(beside + u"\\a.jpg")).substr(0, 2), std::string("\xFF\xD8"));
    EXPECT_EQ(ReadHostFile(HostPath(beside + u"\\b.png")).substr(1, 3), std::string("PNG"));
    EXPECT_EQ(page.Data()->inlineFiles.size(), inlineFiles);
  }));
}

// Emoji of a UTF-8 mail show as the carrier's pictograms in the view, and
// the browser copy writes the view's pictograms as the emoji they stand
// for, not as private-use codes no browser draws.
TEST_F(HtmlViewPageTest, EmojiShowAsPictogramsAndTheBrowserCopyWritesThemAsEmoji) {
  const std::string emoji = "\u2600 \u2665 \U0001F381 \U0001F4F1";
  Store(HtmlMailWithHeaders("emoji", "<html><body><p>晴れ " + emoji + "</p></body></html>", {},
                            "Content-Type: text/html; charset=utf-8\r\n"));
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(View(0, [&](HWND, NXHtmlViewPage& page) {
    const std::u16string& html = page.Data()->htmlBody;
    const std::u16string pictograms = plat::SjisToWide("\xF8\x9F \xF8\xEE \xF8\xE6 \xF8\xE9");
    EXPECT_NE(html.find(pictograms), std::u16string::npos) << plat::WideToUtf8(html);
    EXPECT_EQ(html.find(u'\u3013'), std::u16string::npos) << plat::WideToUtf8(html);
    Command(page, ID_NX_OPENINBROWSER);
    const auto records = test::TakeShellRecords();
    ASSERT_EQ(records.size(), 1u);
    const std::string copy = ReadHostFile(HostPath(records[0].file));
    EXPECT_NE(copy.find("晴れ " + emoji), std::string::npos) << copy;
    for (size_t at = 0; (at = copy.find('\xEE', at)) != std::string::npos; ++at)  // U+E000-U+E7FF
      EXPECT_FALSE(at + 1 < copy.size() && uint8_t(copy[at + 1]) >= 0x80 && uint8_t(copy[at + 1]) <= 0x9F) << copy;
  }));
}

// The parts are written while the window is built: one that cannot be
// written shows its failure once and the window ends; the next open shows
// the mail with its pictures.
TEST_F(HtmlViewPageTest, APartThatCannotBeWrittenEndsTheWindowAfterOneBox) {
  // Read already: marking it read writes nothing to the store.
  std::unique_ptr<NXFolderInterface> inbox(OpenStoreFolder(inbox_));
  uint32_t id = kNoMessage;
  ASSERT_TRUE(inbox && inbox->StoreMessage(
                           MailAttributes(1, false, "sender@example.jp", "me@example.jp", "html"),
                           HtmlMail("html", "<html><body><img src=\"cid:p1@x\"><img src=\"cid:p2@x\"></body></html>",
                                    {{"image/jpeg", "a.jpg", "p1@x", Picture(true, 0xFF0000)},
                                     {"image/jpeg", "b.jpg", "p2@x", Picture(true, 0x0000FF)}}),
                           &id));
  ASSERT_NE(Start(), nullptr);
  EXPECT_TRUE(OpenEndsWithTheDiskFull());
  EXPECT_EQ(BoxTexts().size(), 1u);

  ASSERT_TRUE(View(0, [&](HWND, NXHtmlViewPage& page) {
    int count = 0;
    EXPECT_GT(page.GetPictureSize(&count), 0u);
    EXPECT_EQ(count, 2);
  }));
  EXPECT_TRUE(BoxTexts().empty());
}

// A body that shows an attachment gives its notice once the mail is shown;
// a part that cannot be written ends the window after its failure's box
// alone, the notice never coming.
TEST_F(HtmlViewPageTest, TheNoticeOfAnAttachmentShownInlineFollowsThePartsWritten) {
  Store("From: sender@example.jp\r\nTo: me@example.jp\r\nSubject: html\r\n"
        "Date: Tue, 15 Dec 2026 08:00:00 +0900\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n"
        "--b0\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n"
        "<html><body><img src=\"c.jpg\"></body></html>\r\n"
        "--b0\r\nContent-Type: image/jpeg; name=\"c.jpg\"\r\nContent-Location: c.jpg\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n" +
        Base64(Picture(true, 0xFF0000)) + "\r\n--b0--\r\n");
  ASSERT_NE(Start(), nullptr);
  EXPECT_TRUE(OpenEndsWithTheDiskFull());
  const std::vector<std::u16string> failed = BoxTexts();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0], LoadResourceText(kPicturesAsAttachmentsNotice));

  ASSERT_TRUE(OpenRow(0, [&](HWND sheet) {
    NXHtmlViewPage* page = PageIn(sheet);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->Data()->attachments.empty());
  }, 1));
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{LoadResourceText(kPicturesAsAttachmentsNotice)});
}

// An HTML mail counts as read only once its parts are all written: a part
// that cannot be written (its box; a busy file is fatal and ends the
// program) or a part folder that cannot be made (no box, as when the parts
// were written before the window) ends the window with the mail unread; the
// next open marks it read.
TEST_F(HtmlViewPageTest, AnHtmlMailStaysUnreadWhenItsPartsCannotBeWritten) {
  const uint32_t id = Store(HtmlMail("html", "<html><body><img src=\"cid:p1@x\"></body></html>",
                                     {{"image/jpeg", "a.jpg", "p1@x", Picture(true, 0xFF0000)}}));
  const auto unread = [&] {
    std::unique_ptr<NXFolderInterface> folder(OpenStoreFolder(inbox_));
    std::unique_ptr<NXMessageInterface> message(folder ? folder->OpenMessage(id) : nullptr);
    NXMessageInterface::Attributes a;
    a.mask = NXMessageInterface::kUnread;
    return message && message->GetAttributes(&a) && a.unread != 0;
  };
  std::u16string folder;
  ASSERT_TRUE(GetTempFilesFolder(&folder, kTempSuffixView));
  char part[32];
  std::snprintf(part, sizeof part, "\\%08X_0\\a.jpg", id);
  const std::u16string partPath = folder + std::u16string(part, part + std::strlen(part));

  const struct {
    const char* name;
    std::function<void()> fault;
    size_t boxes;
  } cases[] = {
      {"part busy", [&] { test::SetFileBusy(partPath, -1); }, 1},
      // A file where the temporary folder goes: no folder below it can be made.
      {"folder blocked", [&] { std::fclose(WFopen(folder, u"wb")); }, 0},
  };
  ASSERT_NE(Start(), nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TakeBoxes();
    c.fault();
    bool closed = false;
    ASSERT_TRUE(OpenRow(0, [&](HWND sheet) { closed = !IsInModalLoop(sheet); }, static_cast<int>(c.boxes)));
    test::ResetFileFaults();
    DeleteFile(folder);
    EXPECT_TRUE(closed);
    EXPECT_EQ(BoxTexts().size(), c.boxes);
    // A fatal failure ends the program: the store is read by a new one.
    TearDownProgram();
    ASSERT_NE(Start(), nullptr);
    EXPECT_TRUE(unread());
  }

  ASSERT_TRUE(View(0, [&](HWND, NXHtmlViewPage& page) { EXPECT_EQ(page.Data()->inlineFiles.size(), 1u); }));
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_FALSE(unread());
}

// The menu's command ids, for a failure's message.
std::string Ids(const std::vector<std::u16string>& items) {
  std::string ids;
  for (const auto& item : items) ids += std::string(item.begin(), item.begin() + item.find(u' ') % (item.size() + 1)) + " ";
  return ids;
}

// Walks the body's links with Down until the one at the caret is `link`.
bool MoveToLink(test::TestDriver& driver, NXHtmlBodyCtrl& body, const std::u16string& link) {
  body.SetFocus();
  for (int i = 0; i < 8; ++i) {
    std::u16string text;
    body.GetLinkText(&text);
    if (text == link) return true;
    driver.Key(VK_DOWN);
  }
  return false;
}

TEST_F(HtmlViewPageTest, PicturesAndLinksShowAndTheLinksMenusAct) {
  std::u16string folder;
  ASSERT_TRUE(GetTempFilesFolder(&folder, kTempSuffixView));
  // A file beside the temporary folders, as an account's settings are.
  const std::u16string secret = folder.substr(0, folder.find_last_of(u'\\')) + u"\\secret.ini";
  std::ofstream(HostPath(secret)) << "password=x\n";
  const std::string secretLink = "image:" + std::string(secret.begin(), secret.end());
  const std::string html =
      "<html><body><div><b>Pictures</b> and <font color=\"#ff0000\">links</font></div>"
      "<div><img src=\"cid:red@x\"> <img src=\"cid:blue@x\"></div>"
      "<div><a href=\"mailto:friend@example.jp\">friend@example.jp</a></div>"
      "<div><a href=\"" + secretLink + "\">settings</a></div></body></html>";
  Store(HtmlMail("pictures", html,
                 {{"image/jpeg", "red.jpg", "red@x", Picture(true, 0xE02020)},
                  {"image/jpeg", "blue.jpg", "blue@x", Picture(true, 0x2040E0)}}));
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(View(0, [&](HWND sheet, NXHtmlViewPage& page) {
    EXPECT_EQ(page.Data()->inlineFiles.size(), 2u);
    EXPECT_EQ(page.AttachmentList().GetPathCount(), 0);
    std::string why;
    EXPECT_TRUE(test::TestDriver::MatchesReference(driver_->Capture(sheet),
                                                   std::string(QUILLO_TESTDATA "/html_view.png"), &why))
        << why;

    // The soft-key bar's menu is filled from the page's menu 174.
    CMenu softKey;
    ASSERT_TRUE(softKey.CreatePopupMenu());
    softKey.AppendMenu(MF_STRING, kPopupPlaceholderCommand, u"-");
    page.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(softKey.GetSafeHmenu()), 0);
    std::vector<UINT> ids;
    for (int i = 0; i < softKey.GetMenuItemCount(); ++i) ids.push_back(softKey.GetMenuItemID(i));
    for (UINT id : {ID_NX_OPENINBROWSER, ID_NX_SAVEASTEMPLATE, ID_NX_RECEIVEREST})
      EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;

    const size_t before = driver_->MenusSeen().size();
    NXHtmlBodyCtrl& body = page.HtmlBody();
    ASSERT_TRUE(MoveToLink(*driver_, body, u"mailto:friend@example.jp"));
    RECT link;
    body.GetLinkRange(&link);
    ASSERT_NE(link.left, -1);
    POINT p{(link.left + link.right) / 2, (link.top + link.bottom) / 2};
    body.ClientToScreen(&p);
    driver_->HoldAt(p.x, p.y);
    ASSERT_GT(driver_->MenusSeen().size(), before);
    const auto& items = driver_->MenusSeen().back().items;
    EXPECT_NE(std::find(items.begin(), items.end(), u"40098 メール作成"), items.end()) << Ids(items);

    // A mail to the link's address.
    bool composed = false;
    driver_->AnswerNextModalWith([&](HWND compose) {
      driver_->PumpUntilIdle();
      composed = true;
      auto* other = reinterpret_cast<NXMessageSheet*>(CWnd::FromHandlePermanent(compose));
      ASSERT_NE(other, nullptr);
      ASSERT_EQ(other->Data().to.size(), 1u);
      EXPECT_EQ(other->Data().to[0], u"friend@example.jp");
      PostMessageW(compose, WM_COMMAND, IDCANCEL, 0);
    });
    Command(page, ID_NX_EDITASNEW);
    driver_->PumpUntilIdle();
    EXPECT_TRUE(composed);

    // A picture link to a file that is no part of this message.
    TakeBoxes();
    ASSERT_TRUE(MoveToLink(*driver_, body, std::u16string(secretLink.begin(), secretLink.end())));
    const size_t modals = driver_->ModalsSeen().size();
    Command(page, ID_NX_SAVELINKEDIMAGE);
    const auto boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, LoadResourceText(kImageLinkMissing));
    EXPECT_EQ(driver_->ModalsSeen().size(), modals + 1);  // the box, no save dialog
  }));
}

// The page's preparation alone, on a record without a window.
class PreparedPage : public NXHtmlViewPage {
 public:
  using NXHtmlViewPage::NXHtmlViewPage;
  using NXHtmlViewPage::PrepareRecord;
};

// A mail longer than the window: the page shows its scroll bar, which its
// frame paints, and the tab page around it erases the rest.
TEST_F(HtmlViewPageTest, ALongMailShowsThePagesScrollBar) {
  std::string html = "<html><body>";
  for (int i = 0; i < 40; ++i) html += "<div>line " + std::to_string(i) + " of a long mail</div>";
  Store(HtmlMail("long", html + "</body></html>", {}));
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(View(0, [&](HWND sheet, NXHtmlViewPage& page) {
    EXPECT_TRUE(page.GetStyle() & WS_VSCROLL);
    std::string why;
    EXPECT_TRUE(test::TestDriver::MatchesReference(driver_->Capture(sheet),
                                                   std::string(QUILLO_TESTDATA "/html_view_long.png"), &why))
        << why;
  }));
}

// The soft keys and Back work here as in the main window, from the sender
// field the window opens on and from the body; Right shows the next mail.
TEST_F(HtmlViewPageTest, SoftKeysBackAndRightActWhereverTheFocusIs) {
  Store(HtmlMail("first", "<html><body><p>one</p></body></html>", {}));
  Store(HtmlMail("second", "<html><body><p>two</p></body></html>", {}));
  struct ShellScreenOn {
    ShellScreenOn() { StartShellScreen(); }
    ~ShellScreenOn() { StopShellScreen(); }
  } shell;
  ASSERT_NE(Start(), nullptr);
  for (bool body : {false, true}) {
    SCOPED_TRACE(body);
    size_t menus = 0;
    bool closed = false;
    ASSERT_TRUE(View(0, [&](HWND sheet, NXHtmlViewPage& page) {
      if (body)
        ::plat::SetFocus(driver_->FindById(kBodyId, sheet));
      else
        EXPECT_EQ(GetFocus(), page.SenderField().m_hWnd);
      const size_t before = driver_->MenusSeen().size();
      driver_->Key(VK_F2);
      menus = driver_->MenusSeen().size() - before;
      driver_->Key(VK_ESCAPE);
      closed = !IsInModalLoop(sheet);
    }));
    EXPECT_EQ(menus, 1u);
    EXPECT_TRUE(closed);
    const size_t modals = driver_->ModalsSeen().size();
    ASSERT_TRUE(View(0, [&](HWND sheet, NXHtmlViewPage& page) {
      if (body) ::plat::SetFocus(driver_->FindById(kBodyId, sheet));
      const std::u16string subject = page.Data()->subject;
      driver_->Key(VK_RIGHT);
      NXHtmlViewPage* next = PageIn(sheet);
      ASSERT_NE(next, nullptr);
      EXPECT_NE(next->Data()->subject, subject);
      EXPECT_TRUE(next->IsWindowVisible());
      EXPECT_EQ(GetFocus(), next->SenderField().m_hWnd);
      driver_->Key(VK_F1);
    }));
    ASSERT_EQ(driver_->ModalsSeen().size(), modals + 2);  // the view, then the reply
  }
}

// The main window's new HTML mail command opens the HTML compose window.
TEST_F(HtmlViewPageTest, TheMainWindowsNewHtmlMailOpensTheHtmlComposeWindow) {
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  int mode = -1;
  driver_->AnswerNextModalWith([&](HWND sheet) {
    driver_->PumpUntilIdle();
    mode = static_cast<int>(SendMessageW(sheet, WM_NX_GETSHEETMODE, 0, 0));
    driver_->AnswerNextModal(IDNO);
    SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), kSheetOkCode), 0);
  });
  frame->SendMessage(WM_COMMAND, ID_NX_NEWHTML, 0);
  driver_->PumpUntilIdle();
  EXPECT_EQ(mode, kModeHtmlCompose);
}

TEST_F(HtmlViewPageTest, PreparationKeepsPicturesAmongTheFirst256AndCutsTheAttachmentsTo256) {
  LoadResourceLibrary();
  struct Case {
    size_t attachments, inlineFiles, keptInline, attachmentsAfter;
    bool notice;
  };
  // Every inline file is a GIF but the second, a BMP.
  for (const Case& c : {Case{10, 300, 255, 55, false}, Case{230, 40, 39, 231, false}, Case{240, 300, 255, 256, true}}) {
    NXComposeData record;
    for (size_t i = 0; i < c.attachments; ++i) record.attachments.push_back(u"\\V\\a" + Utf8ToWide(std::to_string(i)));
    for (size_t i = 0; i < c.inlineFiles; ++i)
      record.inlineFiles.push_back(u"cid:" + Utf8ToWide(std::to_string(i)), u"", u"",
                                   u"\\V\\p" + Utf8ToWide(std::to_string(i)) + (i == 1 ? u".bmp" : u".GIF"));
    PreparedPage page(&record);
    page.PrepareRecord();
    EXPECT_EQ(page.ShownAttachments(), c.attachments);
    EXPECT_EQ(record.inlineFiles.size(), c.keptInline) << c.inlineFiles;
    EXPECT_EQ(record.attachments.size(), c.attachmentsAfter) << c.inlineFiles;
    EXPECT_EQ(record.attachments.at(c.attachments), u"\\V\\p1.bmp");
    const auto texts = BoxTexts();
    EXPECT_EQ(texts.size(), c.notice ? 1u : 0u);
    if (c.notice && !texts.empty()) {
      EXPECT_EQ(texts[0], LoadResourceText(kTooManyFilesNotice));
    }
  }
}

TEST_F(HtmlViewPageTest, ReceivingTheRestOfAPartialHtmlMailShowsItsHtmlPage) {
  CORVANE_REQUIRE_TEST_SERVERS();
  test::SetClockSpeed(1);  // a real transfer
  corvane::test::TestServers servers;
  ASSERT_TRUE(servers.Start({corvane::test::ServerKind::Pop3}));
  // The first lines hold only the text part: the partial mail is text mail.
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\r\n";
  servers.AddPop3Message(
      "From: sender@example.jp\r\nTo: testuser@localhost\r\nSubject: partial\r\n"
      "Date: Tue, 15 Dec 2026 08:00:00 +0900\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/alternative; boundary=\"b0\"\r\n\r\n"
      "--b0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + text +
      "--b0\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n<html><body><b>whole</b> mail</body></html>\r\n"
      "--b0--\r\n");
  UsePop3Server(5);
  LoadResourceLibrary();
  setenv("CORVANE_MODULE_PATH", QUILLO_RES_DIR ":" RICHED20_DIR, 1);
  driver_->LetNextModalRun();
  const bool received = RunReceiveWithProgress(nullptr);
  const auto boxes = BoxTexts();
  ASSERT_TRUE(received) << (boxes.empty() ? std::string() : WideToUtf8(boxes.back()));
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(ViewAny(0, [&](HWND sheet) {
    EXPECT_EQ(SendMessageW(sheet, WM_NX_GETSHEETMODE, 0, 0), kModeTextView);
    ASSERT_EQ(PageIn(sheet), nullptr);
    auto* record = &reinterpret_cast<NXMessageSheet*>(CWnd::FromHandlePermanent(sheet))->Data();
    EXPECT_TRUE(record->htmlBody.empty());
    driver_->LetNextModalRun();  // the progress dialog ends on the worker's command
    TakeBoxes();
    SendMessageW(GetParent(driver_->FindById(kBodyId, sheet)), WM_COMMAND, MAKEWPARAM(ID_NX_RECEIVEREST, 0), 0);
    driver_->PumpUntilIdle();
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"受信が完了しました。"});
    EXPECT_EQ(SendMessageW(sheet, WM_NX_GETSHEETMODE, 0, 0), kModeHtmlView);
    NXHtmlViewPage* page = PageIn(sheet);
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->Data()->htmlBody.find(u"<b>whole</b>"), std::u16string::npos);
    CString shown;
    page->HtmlBody().GetWindowText(shown);
    EXPECT_NE(std::u16string(shown.str()).find(u"whole mail"), std::u16string::npos);
  }));
}

// A received HTML mail with a zero byte in a link and in the text: each reads
// as U+FFFD and everything after it shows.
TEST_F(HtmlViewPageTest, AZeroByteInTheMailShowsAsAReplacementCharacterAndTheRestFollows) {
  using namespace std::literals;
  const std::string html = "<html><body><a href=\"http://example.jp/a\0b\">link</a> one\0two <b>after</b></body></html>"s;
  Store(HtmlMailWithHeaders("nul", QuotedPrintable(html), {},
                            "Content-Type: text/html; charset=us-ascii\r\nContent-Transfer-Encoding: quoted-printable\r\n"));
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(View(0, [&](HWND, NXHtmlViewPage& page) {
    CString shown;
    page.HtmlBody().GetWindowText(shown);
    EXPECT_NE(std::u16string(shown.str()).find(u"link one\uFFFDtwo after"), std::u16string::npos)
        << WideToUtf8(shown.str());
    EXPECT_TRUE(MoveToLink(*driver_, page.HtmlBody(), u"http://example.jp/a\uFFFDb"));
  }));
}

}  // namespace
