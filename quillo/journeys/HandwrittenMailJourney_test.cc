// A handwritten mail as a person makes it: 新規 → 手書きメール, two strokes
// drawn with the stylus, the address typed, sent to the real SMTP server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/images/Image.h"
#include "quillo/journeys/JourneySupport.h"

namespace quillo_test {
namespace {

using HandwrittenMailJourney = JourneyTest;

// The structure, the JPEG parts (the first written to the second argument)
// and the recipient.
constexpr char kReadDrawing[] = R"py(
import email, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'))
print(m.get_content_type(), m['To'])
jpegs = [p for p in m.walk() if p.get_content_type() == 'image/jpeg']
print(len(jpegs))
if jpegs:
    open(sys.argv[2], 'wb').write(jpegs[0].get_payload(decode=True))
)py";

// How many pixels of the first JPEG part the SMTP server took are dark.
int DarkPixelsOfSentDrawing(const std::string& jpegPath) {
  const std::string jpeg = plat::test::ReadHostFile(jpegPath);
  plat::Image picture;
  if (plat::DecodeImage(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size(), 24, &picture) !=
      plat::ImageStatus::kOk)
    return -1;
  int dark = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t c = picture.At(x, y);
      if (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 3 * 128) ++dark;
    }
  return dark;
}

TEST_F(HandwrittenMailJourney, TwoStrokesReachTheServerAsAPicture) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Smtp}));
  ASSERT_NE(Start(), nullptr);
  const bool ran = NewMail(40189, [&](plat::HWND sheet) {
    // Two strokes across the canvas, under the address and subject lines.
    driver_->Drag({60, 170}, {400, 260}, 8);
    driver_->Drag({80, 400}, {380, 180}, 8);
    TypeInto(driver_->FindById(1144, sheet), u"friend@example.jp");
    ScreenMatches("handwritten_mail_drawn.png");
    TapSend();
  });
  EXPECT_TRUE(ran);
  ASSERT_TRUE(servers_.WaitSmtpMessages(1));
  EXPECT_EQ(servers_.SmtpMessages().size(), 1u);
  const std::string jpegPath = servers_.dir() + "/drawing.jpg";
  EXPECT_EQ(ReadSentMail(kReadDrawing, jpegPath), "multipart/mixed friend@example.jp\n1\n")
      << servers_.SmtpMessages()[0];
  // The picture shows the strokes: a good share of its pixels are dark.
  EXPECT_GT(DarkPixelsOfSentDrawing(jpegPath), 200);
}

// 送信 pressed while the メール tab is in front still sends the drawing.
TEST_F(HandwrittenMailJourney, SentFromTheMailTabTheDrawingGoesWithIt) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Smtp}));
  ASSERT_NE(Start(), nullptr);
  const bool ran = NewMail(40189, [&](plat::HWND sheet) {
    driver_->Drag({60, 170}, {400, 260}, 8);
    TapTab(driver_.get(), sheet, 1);  // メール
    TypeInto(driver_->FindById(1071, sheet), u"friend@example.jp");
    TapSend();
  });
  EXPECT_TRUE(ran);
  ASSERT_TRUE(servers_.WaitSmtpMessages(1));
  const std::string jpegPath = servers_.dir() + "/drawing.jpg";
  EXPECT_EQ(ReadSentMail(kReadDrawing, jpegPath), "multipart/mixed friend@example.jp\n1\n")
      << servers_.SmtpMessages()[0];
  EXPECT_GT(DarkPixelsOfSentDrawing(jpegPath), 200);
}

// 送信 on the 手書き tab with no address, or one that is no address, warns
// and keeps the mail open: nothing goes into the outbox that could never be
// sent.
TEST_F(HandwrittenMailJourney, SendWithoutAGoodAddressWarnsAndStoresNothing) {
  // Kept in the outbox, not sent at once: a mail that slips through stays
  // where the check below finds it.
  NXAccountSettings settings;
  ASSERT_TRUE(ReadAccountSettings(u"acct", &settings));
  settings.sendAtOnce = 0;
  ASSERT_TRUE(WriteAccountSettings(u"acct", &settings));
  ASSERT_NE(Start(), nullptr);
  const struct {
    std::u16string typed;
    const char* warning;
  } cases[] = {{u"", "宛先を入力してください。"}, {u"friend", "メールアドレスが正しくありません。"}};
  for (const auto& c : cases) {
    plat::HWND focusAfter = nullptr, toField = nullptr;
    const size_t seen = driver_->ModalsSeen().size();
    const bool ran = NewMail(40189, [&](plat::HWND sheet) {
      driver_->Drag({60, 170}, {400, 260}, 8);
      toField = driver_->FindById(1144, sheet);
      if (!c.typed.empty()) TypeInto(toField, c.typed);
      driver_->AnswerNextModalWith([](plat::HWND) {});  // closed, whatever it asks
      EXPECT_TRUE(driver_->TapSoftKey(u"送信"));
      driver_->PumpUntilIdle();
      focusAfter = plat::GetFocus();
      EXPECT_TRUE(plat::IsWindow(sheet));  // still open
      driver_->AnswerNextModal(plat::IDNO);  // leave it unsaved
      driver_->Back();
    });
    EXPECT_TRUE(ran);
    ASSERT_GE(driver_->ModalsSeen().size(), seen + 2);
    EXPECT_EQ(driver_->ModalsSeen()[seen + 1].text, plat::Utf8ToWide(c.warning)) << plat::WideToUtf8(c.typed);
    EXPECT_EQ(focusAfter, toField);
  }
  uint32_t outbox = 0;
  ASSERT_TRUE(GetSpecialFolderId(kFolderOutbox, &outbox));
  std::vector<uint32_t> ids;
  GetMessageIdsWithRepair(outbox, &ids);
  EXPECT_TRUE(ids.empty());
}

// The address typed on the メール tab of a handwritten mail is the mail's:
// the 手書き tab shows it, and the picture goes to it.
TEST_F(HandwrittenMailJourney, AnAddressTypedOnTheMailTabIsKeptForThePicture) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Smtp}));
  ASSERT_NE(Start(), nullptr);
  std::u16string shown;
  const bool ran = NewMail(40189, [&](plat::HWND sheet) {
    auto tapTab = [&](int index) { TapTab(driver_.get(), sheet, index); };
    driver_->Drag({60, 170}, {400, 260}, 8);
    tapTab(1);  // メール
    TypeInto(driver_->FindById(1071, sheet), u"friend@example.jp");
    tapTab(0);  // 手書き
    shown = plat::GetWindowTextString(driver_->FindById(1144, sheet));
    TapSend();
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(shown, u"friend@example.jp");
  ASSERT_TRUE(servers_.WaitSmtpMessages(1));
  ExpectOneMailSentTo("friend@example.jp");
}

// The page's own commands sit in the menu's 編集: すべて消去 there, answered
// Yes, leaves the canvas blank.
TEST_F(HandwrittenMailJourney, ClearAllFromTheMenuBlanksTheCanvas) {
  ASSERT_NE(Start(), nullptr);
  int before = -1, after = -1;
  const bool ran = NewMail(40189, [&](plat::HWND) {
    driver_->Drag({60, 200}, {400, 300}, 8);
    const plat::RECT stroke{60, 190, 400, 310};
    auto dark = [&] {
      const plat::Image shot = driver_->Capture(stroke);
      int n = 0;
      for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
          const uint32_t c = shot.At(x, y);
          n += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 3 * 100;
        }
      return n;
    };
    before = dark();
    driver_->AnswerNextModal(plat::IDYES);
    SubMenuItem(u"メニュー", u"編集", u"すべて消去");
    after = dark();
  });
  EXPECT_TRUE(ran);
  EXPECT_GT(before, 100);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(driver_->ModalsSeen().size(), 2u);  // the sheet and the question
}

}  // namespace
}  // namespace quillo_test
