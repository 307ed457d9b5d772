// Mail from other mailers received from the real POP3 server as a person
// receives it: the sender's name, written as an encoded word inside quotes,
// is listed, shown and quoted in a reply as the name alone; a European mail
// in Latin-1 reads in its own letters, the accents the Japanese set lacks
// as their base letters; a name with a comma and quotes, and addresses with
// comments in them, read the same in the list, the message window and a
// reply.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "platform/text/CodePage.h"
#include "quillo/journeys/JourneySupport.h"
#include "quillo/message/NXBaseMessagePage.h"

namespace quillo_test {
namespace {

class SenderNameJourney : public JourneyTest {
 protected:
  void QuoteWhenReplying() {
    NXAccountSettings settings;
    ASSERT_TRUE(ReadAccountSettings(u"acct", &settings));
    settings.quoteWhenReplying = 1;
    ASSERT_TRUE(WriteAccountSettings(u"acct", &settings));
  }
  // メニュー → 受信: the one mail of the POP3 server listed.
  void ReceiveWithMenu(NXMainFrame* frame) {
    driver_->LetNextModalRun();
    plat::test::SetClockSpeed(1);
    MenuCommand(u"メニュー", 40117);
    plat::test::SetClockSpeed(0);
    driver_->PumpUntilIdle();
    driver_->AdvanceClock(300);
    ASSERT_EQ(frame->MessageList().GetItemCount(), 1);
  }
  // A tap on the first row opens the mail; `opened` sees its window.
  void OpenFirstRow(NXMainFrame* frame, const std::function<void(plat::HWND)>& opened) {
    plat::RECT row{};
    ASSERT_TRUE(frame->MessageList().GetItemRect(0, &row, plat::LVIR_LABEL));
    frame->MessageList().ClientToScreen(&row);
    bool shown = false;
    driver_->AnswerNextModalWith([&](plat::HWND view) {
      driver_->PumpUntilIdle();
      shown = true;
      opened(view);
    });
    driver_->TapAt((row.left + row.right) / 2, (row.top + row.bottom) / 2);
    if (!shown) driver_->TapAt((row.left + row.right) / 2, (row.top + row.bottom) / 2);
    driver_->AdvanceClock(300);
    EXPECT_TRUE(shown);
  }
  // Opens the first row (`viewed` sees the window), then 返信 there (`reply`
  // sees the reply, in a window of its own or the same one).
  void OpenAndReply(NXMainFrame* frame, const std::function<void(plat::HWND)>& viewed,
                    const std::function<void(plat::HWND)>& reply) {
    bool replied = false;
    auto check = [&](plat::HWND sheet) {
      replied = true;
      reply(sheet);
    };
    OpenFirstRow(frame, [&](plat::HWND view) {
      viewed(view);
      driver_->AnswerNextModalWith([&](plat::HWND sheet) {
        driver_->PumpUntilIdle();
        check(sheet);
      });
      EXPECT_TRUE(driver_->TapSoftKey(u"返信"));
      driver_->PumpUntilIdle();
      if (!replied) check(plat::GetForegroundWindow());
    });
    EXPECT_TRUE(replied);
  }
};

// From 山田太郎 in ISO-2022-JP, Cc 佐藤花子 in UTF-8, both quoted as many
// mailers write them; subject 会議の件.
constexpr char kMail[] =
    "From: \"=?ISO-2022-JP?B?GyRCOzNFREJATzobKEI=?=\" <taro@example.jp>\r\n"
    "To: testuser@localhost\r\n"
    "Cc: \"=?UTF-8?B?5L2Q6Jek6Iqx5a2Q?=\" <hanako@example.jp>\r\n"
    "Subject: =?ISO-2022-JP?B?GyRCMnE1RCRON28bKEI=?=\r\n"
    "Date: Tue, 15 Dec 2026 10:00:00 +0900\r\n"
    "Message-ID: <names1@example.jp>\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: text/plain; charset=ISO-2022-JP\r\n"
    "Content-Transfer-Encoding: 7bit\r\n"
    "\r\n"
    "\x1b$BL@F|$N2q5D$O\x1b(B10\x1b$B;~$+$i$G$9!#\x1b(B\r\n";

std::string FieldText(plat::test::TestDriver& driver, int id, plat::HWND window) {
  plat::HWND field = driver.FindById(id, window);
  return field ? plat::WideToUtf8(plat::GetWindowTextString(field)) : "(no field)";
}

TEST_F(SenderNameJourney, AQuotedEncodedNameIsListedShownAndRepliedToWithoutQuotes) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Pop3}));
  servers_.AddPop3Message(kMail);
  QuoteWhenReplying();
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);

  // メニュー → 受信.
  ReceiveWithMenu(frame);
  EXPECT_EQ(plat::WideToUtf8(frame->MessageList().GetItemText(0, 0).GetString()), "山田太郎");
  ScreenMatches("sender_name_listed.png");

  // A tap on the row opens it; 返信 from there.
  OpenAndReply(
      frame,
      [&](plat::HWND view) {
        EXPECT_EQ(FieldText(*driver_, kSenderFieldId, view), "山田太郎<taro@example.jp>");
        EXPECT_EQ(FieldText(*driver_, kCcFieldId, view), "hanako@example.jp");
        ScreenMatches("sender_name_viewed.png");
      },
      [&](plat::HWND sheet) {
        EXPECT_EQ(FieldText(*driver_, kToFieldId, sheet), "taro@example.jp");
        const std::string body = FieldText(*driver_, kBodyId, sheet);
        EXPECT_NE(body.find("山田太郎さんは書きました。"), std::string::npos) << body;
        EXPECT_EQ(body.find('"'), std::string::npos) << body;
      });
}

// A French newsletter in ISO-8859-1: name, subject and body in Latin-1, a
// non-breaking space before the time.
constexpr char kLatin1Mail[] =
    "From: =?iso-8859-1?Q?Ren=E9e?= <renee@example.fr>\r\n"
    "To: testuser@localhost\r\n"
    "Subject: =?iso-8859-1?Q?Caf=E9_cr=E8me?=\r\n"
    "Date: Tue, 15 Dec 2026 10:00:00 +0900\r\n"
    "Message-ID: <latin1@example.fr>\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: text/plain; charset=iso-8859-1\r\n"
    "Content-Transfer-Encoding: 8bit\r\n"
    "\r\n"
    "Caf\xe9 cr\xe8me \xe0 10\xa0h, d\xe9j\xe0 pr\xeat.\r\n";

TEST_F(SenderNameJourney, ALatin1MailReadsInTheListAndTheMessageWindow) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Pop3}));
  servers_.AddPop3Message(kLatin1Mail);
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  ReceiveWithMenu(frame);
  EXPECT_EQ(plat::WideToUtf8(frame->MessageList().GetItemText(0, 0).GetString()), "Renee");
  EXPECT_EQ(plat::WideToUtf8(frame->MessageList().GetItemText(0, 1).GetString()), "Cafe creme");
  ScreenMatches("latin1_listed.png");

  OpenFirstRow(frame, [&](plat::HWND view) {
    EXPECT_EQ(FieldText(*driver_, kSenderFieldId, view), "Renee<renee@example.fr>");
    EXPECT_EQ(FieldText(*driver_, kSubjectFieldId, view), "Cafe creme");
    EXPECT_EQ(FieldText(*driver_, kBodyId, view), "Cafe creme a 10 h, deja pret.");
    ScreenMatches("latin1_viewed.png");
    driver_->Back();
    driver_->PumpUntilIdle();
  });
}

// The account named `Taro "T", Sales` writes to itself: the mail as the
// program sends it. List, window and reply show the name as it was typed.
TEST_F(SenderNameJourney, ANameWithACommaAndQuotesReadsTheSameEverywhere) {
  CORVANE_REQUIRE_TEST_SERVERS();
  Email own;
  own.from = u"testuser@localhost";
  own.fromName = u"Taro \"T\", Sales";
  own.to = {u"testuser@localhost"};
  own.subject = u"memo";
  own.textBody = u"to myself";
  std::string raw;
  ASSERT_TRUE(EmlCompose().Encode(&own, &raw));
  const size_t date = raw.find("\r\nDate: ");
  ASSERT_NE(date, std::string::npos);
  raw.replace(date + 2, raw.find("\r\n", date + 2) - date - 2, "Date: Tue, 15 Dec 2026 10:00:00 +0900");
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Pop3}));
  servers_.AddPop3Message(raw);
  QuoteWhenReplying();
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  ReceiveWithMenu(frame);
  EXPECT_EQ(plat::WideToUtf8(frame->MessageList().GetItemText(0, 0).GetString()), "Taro \"T\", Sales");

  OpenAndReply(
      frame,
      [&](plat::HWND view) {
        EXPECT_EQ(FieldText(*driver_, kSenderFieldId, view), "Taro \"T\", Sales<testuser@localhost>");
        ScreenMatches("sender_name_with_comma_viewed.png");
      },
      [&](plat::HWND sheet) {
        const std::string body = FieldText(*driver_, kBodyId, sheet);
        EXPECT_NE(body.find("Taro \"T\", Sales"), std::string::npos) << body;
        EXPECT_EQ(body.find('\\'), std::string::npos) << body;
      });
}

// Comments and escapes in the names and addresses of a mail that follows
// RFC 5322's examples: the window's rows and the reply take the addresses
// without them.
constexpr char kCommentsMail[] =
    "From: Pete(A wonderful \\) chap) <pete(his account)@silly.test(his host)>\r\n"
    "To: c@(Chris's host.)public.example, testuser@localhost\r\n"
    "Subject: comments\r\n"
    "Date: Tue, 15 Dec 2026 10:00:00 +0900\r\n"
    "Message-ID: <comments@silly.test>\r\n"
    "\r\n"
    "Testing.\r\n";

TEST_F(SenderNameJourney, CommentsInAddressesAreLeftOutOfTheRowsAndTheReply) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Pop3}));
  servers_.AddPop3Message(kCommentsMail);
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  ReceiveWithMenu(frame);
  EXPECT_EQ(plat::WideToUtf8(frame->MessageList().GetItemText(0, 0).GetString()), "Pete");

  OpenAndReply(
      frame,
      [&](plat::HWND view) {
        EXPECT_EQ(FieldText(*driver_, kSenderFieldId, view), "Pete<pete@silly.test>");
        EXPECT_EQ(FieldText(*driver_, kToFieldId, view), "c@public.example, testuser@localhost");
        ScreenMatches("sender_comments_viewed.png");
      },
      [&](plat::HWND sheet) { EXPECT_EQ(FieldText(*driver_, kToFieldId, sheet), "pete@silly.test"); });
}

}  // namespace
}  // namespace quillo_test
