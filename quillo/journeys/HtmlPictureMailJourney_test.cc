// An HTML mail with pictures read to its end: a photo, a tall PNG and the
// text and link below them, reached by keys, the scroll bar and the stylus
// in portrait and landscape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "corvane/mime/TransferCodec.h"
#include "platform/controls/Edit.h"
#include "platform/htmledit/HtmlEditMessages.h"
#include "platform/images/Image.h"
#include "platform/shell/ShellTestHooks.h"
#include "platform/windows/ScrollBar.h"
#include "quillo/journeys/JourneySupport.h"

namespace quillo_test {
namespace {

using HtmlPictureMailJourney = JourneyTest;

constexpr int kBodyId = 1070;

std::string Base64Lines(const std::vector<uint8_t>& bytes) {
  const std::string flat = Base64Encode(bytes.data(), bytes.size());
  std::string out;
  for (size_t i = 0; i < flat.size(); i += 76) out += (i ? "\r\n" : "") + flat.substr(i, 76);
  return out;
}

// A picture in bands of colour, as JPEG or PNG bytes.
std::vector<uint8_t> Bands(int width, int height, bool jpeg) {
  plat::Image img = plat::MakeImage(width, height, 24);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      uint8_t* p = img.row(y) + x * 3;
      const int band = y * 4 / height;
      p[0] = band == 0 ? 0xE0 : 0x30, p[1] = band == 1 ? 0xC0 : 0x40, p[2] = band >= 2 ? 0xD0 : 0x50;
    }
  std::vector<uint8_t> out;
  EXPECT_EQ(jpeg ? plat::EncodeJpeg(img, &out) : plat::EncodePng(img, &out), plat::ImageStatus::kOk);
  return out;
}

// Text, a 640 x 480 photo, a tall PNG (sent as phones send it: no name,
// only its Content-ID), then text and a link below them.
std::string PictureMail() {
  std::string html = "<html><body><div>写真を送ります</div>"
                     "<div><img src=\"cid:photo@x\"></div><div><img src=\"cid:tall@x\"></div>";
  for (int i = 1; i <= 6; ++i) html += "<div>下の文 " + std::to_string(i) + "</div>";
  html += "<div><a href=\"http://example.jp/last\">最後のリンク</a></div><div>おわりの行</div></body></html>";
  return "From: sato@example.jp\r\nTo: me@example.jp\r\nSubject: pictures\r\n"
         "Date: Tue, 15 Dec 2026 08:00:00 +0900\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/related; boundary=\"b0\"\r\n\r\n"
         "--b0\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n" + html + "\r\n"
         "--b0\r\nContent-Type: image/jpeg; name=\"photo.jpg\"\r\nContent-ID: <photo@x>\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(Bands(640, 480, true)) + "\r\n"
         "--b0\r\nContent-Type: image/png\r\nContent-ID: <tall@x>\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(Bands(240, 900, false)) + "\r\n--b0--\r\n";
}

constexpr char16_t kOpenLinkItem[] = u"40086 ";  // the menu item that opens the link

// The screen point of the second character of the body's text `what`, at
// the top of its line; false when the text has no `what`.
bool PointOf(plat::HWND body, std::u16string_view what, plat::POINT* at) {
  const std::u16string text = plat::GetWindowTextString(body);
  const size_t found = text.find(what);
  if (found == std::u16string::npos) return false;
  // The body counts a paragraph's CR LF as one position.
  size_t position = found + 1;
  for (size_t i = text.find(u"\r\n"); i < found; i = text.find(u"\r\n", i + 2)) --position;
  plat::POINTL p{0, 0};
  plat::SendMessageW(body, plat::EM_POSFROMCHAR, reinterpret_cast<plat::WPARAM>(&p), static_cast<plat::LPARAM>(position));
  *at = plat::POINT{p.x, p.y};
  plat::ClientToScreen(body, at);
  return true;
}

// The body's text `what` (its first line) inside what the page shows.
bool Shown(plat::HWND body, std::u16string_view what) {
  plat::POINT top{};
  if (!PointOf(body, what, &top)) return false;
  const plat::RECT page = ClientOnScreen(plat::GetParent(body)), shown = ClientOnScreen(body);
  return top.y >= std::max(page.top, shown.top) && top.y + 16 <= std::min(page.bottom, shown.bottom);
}

// The page's own scroll bar, drawn in its frame at the right.
struct Bar {
  int x, top, bottom, breadth;
};
Bar PageBar(plat::HWND page) {
  plat::RECT window{};
  plat::GetWindowRect(page, &window);
  const plat::RECT client = ClientOnScreen(page);
  return Bar{(client.right + window.right) / 2, client.top, client.bottom, window.right - client.right};
}

struct Way {
  const char* name;
  std::function<void(plat::test::TestDriver&, plat::HWND page)> go;
};

const std::vector<Way>& Ways() {
  static const std::vector<Way> ways = {
      {"Page Down", [](plat::test::TestDriver& d, plat::HWND) { for (int i = 0; i < 30; ++i) d.Key(plat::VK_NEXT); }},
      {"Down", [](plat::test::TestDriver& d, plat::HWND) { for (int i = 0; i < 80; ++i) d.Key(plat::VK_DOWN); }},
      {"Ctrl+End",
       [](plat::test::TestDriver& d, plat::HWND) {
         d.KeyDown(plat::VK_CONTROL);
         d.Key(plat::VK_END);
         d.KeyUp(plat::VK_CONTROL);
       }},
      {"the scroll bar's thumb dragged down",
       [](plat::test::TestDriver& d, plat::HWND page) {
         const Bar bar = PageBar(page);
         d.Drag({bar.x, bar.top + bar.breadth + 2}, {bar.x, bar.bottom - 2}, 8);
       }},
      {"taps on the scroll bar's track",
       [](plat::test::TestDriver& d, plat::HWND page) {
         const Bar bar = PageBar(page);
         for (int i = 0; i < 30; ++i) d.TapAt(bar.x, bar.bottom - bar.breadth - 3);
       }},
  };
  return ways;
}

// Every way reaches the text and the link below the pictures, in both
// orientations, and Page Up goes back to the top; the page has its scroll
// bar from the start.
TEST_F(HtmlPictureMailJourney, TheTextBelowThePicturesIsReachedEveryWay) {
  ASSERT_TRUE(ImportMails(inbox_, {PictureMail()}));
  ASSERT_NE(Start(), nullptr);
  for (const char* orientation : {"portrait", "landscape"}) {
    SCOPED_TRACE(orientation);
    if (std::string(orientation) == "landscape") {
      driver_->Rotate();
      driver_->AdvanceClock(300);
    }
    for (const Way& way : Ways()) {
      SCOPED_TRACE(way.name);
      ASSERT_TRUE(OpenRow(0, [&](plat::HWND sheet) {
        plat::HWND body = driver_->FindById(kBodyId, sheet);
        ASSERT_NE(body, nullptr);
        plat::HWND page = plat::GetParent(body);
        EXPECT_TRUE(plat::GetWindowLongW(page, plat::GWL_STYLE) & plat::WS_VSCROLL);
        EXPECT_FALSE(Shown(body, u"おわりの行"));
        way.go(*driver_, page);
        EXPECT_TRUE(Shown(body, u"最後のリンク"));
        EXPECT_TRUE(Shown(body, u"おわりの行"));
        if (std::string(way.name) == "Page Down")
          ScreenMatches((std::string("html_pictures_end_") + orientation + ".png").c_str());
        for (int i = 0; i < 30; ++i) driver_->Key(plat::VK_PRIOR);
        EXPECT_TRUE(Shown(body, u"写真を送ります")) << "back at the top";
      }));
    }
  }
}

// With the input panel up the page is shorter: Page Down still reaches the
// end, and the end stays in view when the panel goes down again.
TEST_F(HtmlPictureMailJourney, TheEndIsReachedWithTheInputPanelUp) {
  ASSERT_TRUE(ImportMails(inbox_, {PictureMail()}));
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(OpenRow(0, [&](plat::HWND sheet) {
    plat::HWND body = driver_->FindById(kBodyId, sheet);
    driver_->ToggleInputPanel();
    for (int i = 0; i < 30; ++i) driver_->Key(plat::VK_NEXT);
    EXPECT_TRUE(Shown(body, u"おわりの行"));
    driver_->ToggleInputPanel();
    EXPECT_TRUE(Shown(body, u"おわりの行"));
  }));
}

// Both pictures show; a tap on the link, or Enter on it, opens the link's
// menu as in a text mail, a tap on plain text none, and a second Enter opens
// the link; Up goes back to the top.
TEST_F(HtmlPictureMailJourney, ALinkOpensItsMenuByATapAndByEnter) {
  ASSERT_TRUE(ImportMails(inbox_, {PictureMail()}));
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(OpenRow(0, [&](plat::HWND sheet) {
    plat::HWND body = driver_->FindById(kBodyId, sheet);
    uint64_t bytes = 0;
    EXPECT_EQ(plat::SendMessageW(body, plat::HCM_GETPICTURESIZE, 0, reinterpret_cast<plat::LPARAM>(&bytes)), 2)
        << "the photo and the PNG shown";
    driver_->KeyDown(plat::VK_CONTROL);
    driver_->Key(plat::VK_END);
    driver_->KeyUp(plat::VK_CONTROL);
    ASSERT_TRUE(Shown(body, u"最後のリンク"));
    auto tapOn = [&](std::u16string_view what) {
      plat::POINT at{};
      ASSERT_TRUE(PointOf(body, what, &at));
      driver_->TapAt(at.x, at.y + 8);
    };
    auto menusWithOpenLink = [&](size_t from) {
      size_t n = 0;
      for (size_t i = from; i < driver_->MenusSeen().size(); ++i)
        for (const auto& item : driver_->MenusSeen()[i].items)
          if (item.rfind(kOpenLinkItem, 0) == 0) ++n;
      return n;
    };
    size_t before = driver_->MenusSeen().size();
    tapOn(u"おわりの行");
    EXPECT_EQ(driver_->MenusSeen().size(), before) << "a tap on plain text";
    tapOn(u"最後のリンク");
    EXPECT_EQ(menusWithOpenLink(before), 1u) << "a tap on the link";
    before = driver_->MenusSeen().size();
    driver_->Key(plat::VK_RETURN);
    EXPECT_EQ(menusWithOpenLink(before), 1u) << "Enter on the link";
    // Opened from the keys, the menu starts on its first item (開く): a
    // second Enter opens the link.
    plat::test::TakeShellRecords();
    bool firstSelected = false;
    driver_->AnswerNextMenuWithInput([&] {
      const auto windows = plat::test::OpenMenuWindows();
      ASSERT_EQ(windows.size(), 1u);
      const auto items = plat::test::OpenMenuItems(windows[0]);
      firstSelected = !items.empty() && items[0].selected;
      plat::WindowInput keys;
      keys.OnKey(plat::VK_RETURN, true);
      keys.OnKey(plat::VK_RETURN, false);
      if (!firstSelected) {  // Enter chose nothing: back out
        keys.OnKey(plat::VK_ESCAPE, true);
        keys.OnKey(plat::VK_ESCAPE, false);
      }
    });
    driver_->Key(plat::VK_RETURN);
    driver_->PumpUntilIdle();
    EXPECT_TRUE(firstSelected);
    const auto opened = plat::test::TakeShellRecords();
    ASSERT_EQ(opened.size(), 1u) << "the second Enter opens the link";
    EXPECT_EQ(opened[0].file, u"http://example.jp/last");

    // Up from the link goes back through the pictures to the top, then to
    // the fields above.
    for (int i = 0; i < 80 && plat::GetFocus() == body; ++i) driver_->Key(plat::VK_UP);
    EXPECT_TRUE(Shown(body, u"写真を送ります"));
    EXPECT_NE(plat::GetFocus(), body);
  }));
}

// The forwarded mail's HTML refers to both pictures, and the mail carries
// both parts, the PNG among them.
constexpr char kReadForward[] = R"py(
import email, re, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'))
parts = [p for p in m.walk() if not p.is_multipart()]
html = [p for p in parts if p.get_content_type() == 'text/html'][0]
body = html.get_payload(decode=True).decode(html.get_content_charset() or 'iso-2022-jp')
refs = sorted(set(re.findall(r'cid:([^"]*)"', body, re.I)))
pictures = [p for p in parts if p['Content-ID']]
print(len(refs), refs == sorted(p['Content-ID'].strip('<>') for p in pictures),
      sorted(p.get_content_type() for p in pictures))
png = [p for p in pictures if p.get_content_type() == 'image/png'][0].get_payload(decode=True)
print(png[:4] == b'\x89PNG')
)py";

TEST_F(HtmlPictureMailJourney, AForwardKeepsThePngPicture) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Smtp}));
  ASSERT_TRUE(ImportMails(inbox_, {PictureMail()}));
  ASSERT_NE(Start(), nullptr);
  bool forwarded = false;
  ASSERT_TRUE(OpenRow(0, [&](plat::HWND sheet) {
    auto* view = reinterpret_cast<NXMessageSheet*>(plat::CWnd::FromHandlePermanent(sheet));
    ASSERT_NE(view, nullptr);
    size_t pngs = 0;
    for (const NXHtmlFile& f : view->Data().inlineFiles) pngs += f.GetPath().find(u".png") != std::u16string::npos;
    EXPECT_EQ(view->Data().inlineFiles.size(), 2u);
    EXPECT_EQ(pngs, 1u) << "the PNG listed with the inline pictures";
    driver_->AnswerNextModalWith([&](plat::HWND compose) {
      driver_->PumpUntilIdle();
      forwarded = true;
      TypeInto(driver_->FindById(1071, compose), u"friend@example.jp");
      TapSend();
    });
    MenuCommand(u"メニュー", 2539);  // 転送
  }));
  ASSERT_TRUE(forwarded);
  ASSERT_TRUE(servers_.WaitSmtpMessages(1));
  ExpectOneMailSentTo("friend@example.jp");
  EXPECT_EQ(ReadSentMail(kReadForward), "2 True ['image/jpeg', 'image/png']\nTrue\n") << servers_.SmtpMessages()[0];
}

// A decorated mail whose photo alone passes the 100 KB the pictures of a
// mail may take.
std::string HeavyPictureMail() {
  plat::Image img = plat::MakeImage(640, 480, 24);
  uint32_t seed = 12345;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width * 3; ++x) {
      seed = seed * 1103515245u + 12345u;
      img.row(y)[x] = static_cast<uint8_t>(seed >> 16);
    }
  std::vector<uint8_t> jpeg;
  EXPECT_EQ(plat::EncodeJpeg(img, &jpeg), plat::ImageStatus::kOk);
  EXPECT_GT(jpeg.size(), 102400u);
  return "From: sato@example.jp\r\nTo: me@example.jp\r\nSubject: heavy\r\n"
         "Date: Tue, 15 Dec 2026 08:00:00 +0900\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/related; boundary=\"b0\"\r\n\r\n"
         "--b0\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n"
         "<html><body><div>大きな写真</div><div><img src=\"cid:big@x\"></div></body></html>\r\n"
         "--b0\r\nContent-Type: image/jpeg; name=\"big.jpg\"\r\nContent-ID: <big@x>\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(jpeg) + "\r\n--b0--\r\n";
}

// Forwarding it says at once that it cannot be sent as it is, and the
// person can still keep it as a draft.
TEST_F(HtmlPictureMailJourney, AForwardOverThePictureLimitSaysSoAtOnceAndIsKeptAsADraft) {
  ASSERT_TRUE(ImportMails(inbox_, {HeavyPictureMail()}));
  ASSERT_NE(Start(), nullptr);
  const std::u16string tooLarge = u"HTMLメールのサイズが上限を超えるため送信できません。";
  bool forwarded = false;
  std::vector<std::u16string> atOpen, atClose;
  ASSERT_TRUE(OpenRow(0, [&](plat::HWND) {
    driver_->AnswerNextModalWith([&](plat::HWND) {
      // The notice as the forward opens, over the window; closed.
      driver_->AnswerNextModalWith([&](plat::HWND) {
        driver_->PumpUntilIdle();
        ScreenMatches("forward_too_large_notice.png");
      });
      driver_->PumpUntilIdle();
      forwarded = true;
      atOpen = BoxTexts(*driver_);
      ScreenMatches("forward_too_large_opened.png");
      const size_t seen = driver_->ModalsSeen().size();
      driver_->AnswerNextModal(plat::IDYES);  // 下書きに保存しますか?
      driver_->Back();
      driver_->PumpUntilIdle();
      for (size_t i = seen; i < driver_->ModalsSeen().size(); ++i) atClose.push_back(driver_->ModalsSeen()[i].text);
    });
    MenuCommand(u"メニュー", 2539);  // 転送
  }));
  ASSERT_TRUE(forwarded);
  EXPECT_NE(std::find(atOpen.begin(), atOpen.end(), tooLarge), atOpen.end()) << "said as the forward opened";
  EXPECT_EQ(std::find(atClose.begin(), atClose.end(), tooLarge), atClose.end()) << "the draft is kept without it";
  uint32_t drafts = 0;
  ASSERT_TRUE(GetSpecialFolderId(kFolderDrafts, &drafts));
  std::vector<uint32_t> ids;
  GetMessageIdsWithRepair(drafts, &ids);
  EXPECT_EQ(ids.size(), 1u) << "kept as a draft";
}

}  // namespace
}  // namespace quillo_test
