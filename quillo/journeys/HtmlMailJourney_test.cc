// An HTML mail as a person writes it: 新規 → HTMLメール, text, a colour from
// the palette, a picture from My Documents, sent to the real SMTP server.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/files/Files.h"
#include "platform/images/Image.h"
#include "platform/windows/Controls.h"
#include "quillo/journeys/JourneySupport.h"

namespace quillo_test {
namespace {

using HtmlMailJourney = JourneyTest;

constexpr char kPicture[] = CORVANE_SOURCE_DIR "/platform/images/testdata/quadrants.jpg";

// The structure, the coloured text in the HTML part, the picture's
// Content-ID against the body's "cid:" reference (and its bytes against the
// file's), and the plain-text part.
constexpr char kReadHtmlMail[] = R"py(
import email, re, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'))
print(m.get_content_type())
parts = [p for p in m.walk() if not p.is_multipart()]
html = [p for p in parts if p.get_content_type() == 'text/html'][0]
body = html.get_payload(decode=True).decode(html.get_content_charset())
print(bool(re.search(r'<font color="#0000ff">[^<]*こんにちは', body, re.I)))
pictures = [p for p in parts if p['Content-ID']]
refs = re.findall(r'cid:([^"]*)"', body, re.I)
jpeg = open(sys.argv[2], 'rb').read()
print(len(pictures), refs == [p['Content-ID'].strip('<>') for p in pictures], pictures[0].get_content_type(),
      pictures[0].get_payload(decode=True) == jpeg)
plain = [p for p in parts if p.get_content_type() == 'text/plain'][0]
print(repr(plain.get_payload(decode=True).decode(plain.get_content_charset())))
)py";

TEST_F(HtmlMailJourney, DecoratedTextAndAPictureReachTheServer) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Smtp}));
  plat::CreateDirectory(u"\\My Documents");
  const std::string jpeg =
      plat::test::ReadHostFile(kPicture);
  plat::test::WriteHostFile(root_.Host("\\My Documents\\flower.jpg"), jpeg);
  ASSERT_NE(Start(), nullptr);
  const bool ran = NewMail(40188, [&](plat::HWND sheet) {
    TypeInto(driver_->FindById(1071, sheet), u"friend@example.jp");
    TypeInto(driver_->FindById(1069, sheet), u"写真");
    driver_->TapAt(240, 300);
    driver_->AnswerNextModalWith([&](plat::HWND palette) {
      driver_->PumpUntilIdle();
      driver_->Tap(driver_->FindById(1183, palette));
    });
    driver_->Tap(driver_->FindById(1190, sheet));
    driver_->Text(u"こんにちは");
    driver_->AnswerNextModalWith([&](plat::HWND files) {
      driver_->PumpUntilIdle();
      driver_->TapAt(100, 230);
      driver_->TapAt(100, 194);
      EXPECT_TRUE(driver_->TapTitleOk());
    });
    driver_->Tap(driver_->FindById(1193, sheet));
    ScreenMatches("html_mail_composed.png");
    TapSend();
  });
  EXPECT_TRUE(ran);
  ASSERT_TRUE(servers_.WaitSmtpMessages(1));
  ExpectOneMailSentTo("friend@example.jp");
  EXPECT_EQ(ReadSentMail(kReadHtmlMail, kPicture),
            "multipart/related\n"
            "True\n"
            "1 True image/jpeg True\n"
            "'こんにちは'\n")
      << servers_.SmtpMessages()[0];
  EXPECT_EQ(SentTrayCount(), 1u) << "the mail kept in the sent tray";
}

// In an HTML mail the pictogram pad serves the subject: the pictogram tapped
// in it lands there, not in the body.
TEST_F(HtmlMailJourney, APictogramFromThePadGoesIntoTheSubject) {
  ASSERT_NE(Start(), nullptr);
  std::u16string subject, body;
  const bool ran = NewMail(40188, [&](plat::HWND sheet) {
    TypeInto(driver_->FindById(1071, sheet), u"friend@example.jp");
    TypeInto(driver_->FindById(1069, sheet), u"件");
    driver_->AnswerNextModalWith([&](plat::HWND pad) {
      driver_->PumpUntilIdle();
      // The first cell is the current one: one tap sends its pictogram.
      plat::POINT cell{17, 17};
      plat::ClientToScreen(pad, &cell);
      driver_->TapAt(cell.x, cell.y);
      EXPECT_TRUE(driver_->TapSoftKey(u"閉じる"));
    });
    SubMenuItem(u"メニュー", u"編集", u"絵文字");
    subject = plat::GetWindowTextString(driver_->FindById(1069, sheet));
    body = plat::GetWindowTextString(driver_->FindById(1070, sheet));
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(subject, u"件\uE000");
  EXPECT_EQ(body.find(u'\uE000'), std::u16string::npos);
}

// The pictogram in the subject reaches the reader as the emoji it stands
// for (a UTF-8 encoded word), the rest of the subject in ISO-2022-JP.
TEST_F(HtmlMailJourney, APictogramInTheSubjectArrivesAsItsEmoji) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Smtp}));
  ASSERT_NE(Start(), nullptr);
  const bool ran = NewMail(40188, [&](plat::HWND sheet) {
    TypeInto(driver_->FindById(1071, sheet), u"friend@example.jp");
    TypeInto(driver_->FindById(1069, sheet), u"件");
    driver_->AnswerNextModalWith([&](plat::HWND pad) {
      driver_->PumpUntilIdle();
      plat::POINT cell{17, 17};  // the heart
      plat::ClientToScreen(pad, &cell);
      driver_->TapAt(cell.x, cell.y);
      EXPECT_TRUE(driver_->TapSoftKey(u"閉じる"));
    });
    SubMenuItem(u"メニュー", u"編集", u"絵文字");
    driver_->TapAt(240, 300);  // the body
    driver_->Text(u"本文");
    TapSend();
  });
  EXPECT_TRUE(ran);
  ASSERT_TRUE(servers_.WaitSmtpMessages(1));
  EXPECT_EQ(ReadSentMail(R"py(
import email, email.policy, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)
print(repr(str(m['subject'])))
)py"),
            "'件\u2764'\n")
      << servers_.SmtpMessages()[0];
  const std::string sent = servers_.SmtpMessages()[0];
  EXPECT_NE(sent.find("Subject: =?iso-2022-jp?b?"), std::string::npos) << sent;
  EXPECT_NE(sent.find("=?UTF-8?B?4p2k?="), std::string::npos) << sent;
}

// How many pixels of the rectangle (screen coordinates) are clearly
// coloured, neither grey nor white: an emoji has many, the stand-in 〓 none.
int ColouredPixels(const plat::Image& screen, const plat::RECT& r) {
  int n = 0;
  for (int y = std::max(0L, long(r.top)); y < std::min(long(screen.height), long(r.bottom)); ++y)
    for (int x = std::max(0L, long(r.left)); x < std::min(long(screen.width), long(r.right)); ++x) {
      const uint8_t* p = screen.row(y) + x * (screen.bpp / 8);
      const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
      if (hi - lo > 60) ++n;
    }
  return n;
}

// A web pictogram typed into text of size 大 shows as its picture, as at
// 標準 size, in portrait and in landscape.
TEST_F(HtmlMailJourney, AWebPictogramInLargeTextShowsItsPicture) {
  ASSERT_NE(Start(), nullptr);
  int checked = 0;
  const bool ran = NewMail(40188, [&](plat::HWND sheet) {
    const plat::HWND body = driver_->FindById(1070, sheet);
    driver_->TapAt(240, 300);
    driver_->AnswerNextMenu(40160);              // 大
    driver_->Tap(driver_->FindById(1163, sheet));  // the size button
    driver_->Text(u"晴れ");
    driver_->AnswerNextModalWith([&](plat::HWND pad) {
      driver_->PumpUntilIdle();
      plat::POINT cell{17, 17};  // the first web pictogram, the sun
      plat::ClientToScreen(pad, &cell);
      driver_->TapAt(cell.x, cell.y);
      EXPECT_TRUE(driver_->TapSoftKey(u"閉じる"));
    });
    SubMenuItem(u"メニュー", u"編集", u"Web絵文字");
    const std::u16string text = plat::GetWindowTextString(body);
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(text[2], u'\uE63E');
    for (const char* shot : {"html_large_pictogram_portrait.png", "html_large_pictogram_landscape.png"}) {
      plat::POINTL at{0, 0};
      plat::SendMessageW(body, plat::EM_POSFROMCHAR, reinterpret_cast<plat::WPARAM>(&at), 2);
      plat::POINT cell{at.x, at.y};
      plat::ClientToScreen(body, &cell);
      // Size 大 is over 60 pixels high: the picture fills most of that.
      EXPECT_GT(ColouredPixels(driver_->Capture(), plat::RECT{cell.x, cell.y, cell.x + 64, cell.y + 72}), 600) << shot;
      ScreenMatches(shot);
      ++checked;
      driver_->Rotate();
      driver_->AdvanceClock(300);
    }
    driver_->AnswerNextModal(plat::IDNO);
    driver_->Back();
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(checked, 2);
}

}  // namespace
}  // namespace quillo_test
