// Writing at once, as a person does: a reply to all and an HTML reply given
// from the view window's menu and typed into without a tap, a new mail's
// first line tapped, each sent to the real SMTP server. What arrives: the
// typed text on a line of its own above the quote, the signature on lines
// of its own outside the quote's format, the account's own address in no
// Cc.
#include <gtest/gtest.h>

#include <string>

#include "quillo/journeys/JourneySupport.h"

namespace quillo_test {
namespace {

constexpr plat::UINT kReplyAll = 40121;
constexpr plat::UINT kReply = 2562;
constexpr plat::UINT kNewTextMail = 40187;
constexpr int kToField = 1071;
constexpr int kBodyId = 1070;
constexpr char16_t kSignature[] = u"佐藤\r\n090-0000-1111";

// To, Cc, then the plain text (and the HTML, when there is one) as lines.
constexpr char kReadReply[] = R"py(
import email, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'))
print(m['To'])
print(' '.join(str(m['Cc']).split()))
for p in m.walk():
    if p.get_content_type() in ('text/plain', 'text/html'):
        print(p.get_content_type())
        print(p.get_payload(decode=True).decode(p.get_content_charset()).replace('\r\n', '\n'))
)py";

class ReplyTypingJourney : public JourneyTest {
 protected:
  void SetUp() override {
    JourneyTest::SetUp();
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
    NXAccountSettings settings;
    ASSERT_TRUE(ReadAccountSettings(u"acct", &settings));
    settings.useSignature = 1;
    settings.signatureIndex = 0;
    settings.signatures = {kSignature, u""};
    settings.quoteWhenReplying = 1;
    ASSERT_TRUE(WriteAccountSettings(u"acct", &settings));
  }

  // Opens the only mail with a tap and gives `command` from the view's
  // メニュー; `write` runs in the reply's window.
  void ReplyFromTheView(plat::UINT command, const std::function<void(plat::HWND)>& write) {
    NXMainMessageListCtrl& list = frame_->MessageList();
    ASSERT_EQ(list.GetItemCount(), 1);
    plat::RECT row{};
    ASSERT_TRUE(list.GetItemRect(0, &row, plat::LVIR_LABEL));
    list.ClientToScreen(&row);
    bool opened = false, replied = false;
    driver_->AnswerNextModalWith([&](plat::HWND view) {
      driver_->PumpUntilIdle();
      opened = true;
      driver_->AnswerNextModalWith([&](plat::HWND sheet) {
        driver_->PumpUntilIdle();
        replied = true;
        write(sheet);
      });
      if (command == kReply)
        EXPECT_TRUE(driver_->TapSoftKey(u"返信"));
      else
        MenuCommand(u"メニュー", command);
      driver_->PumpUntilIdle();
      if (plat::IsWindow(view)) driver_->TapTitleOk();
    });
    driver_->TapAt((row.left + row.right) / 2, (row.top + row.bottom) / 2);
    if (!opened) driver_->TapAt((row.left + row.right) / 2, (row.top + row.bottom) / 2);
    driver_->AdvanceClock(300);
    EXPECT_TRUE(replied);
  }

  // Typed at once into the body; otherwise the window is left unsaved (a
  // send would stop at a warning about the address the text went into).
  bool TypeAtOnceIntoTheBody(plat::HWND sheet, std::u16string_view text) {
    driver_->Text(text);
    if (plat::GetFocus() == driver_->FindById(kBodyId, sheet)) return true;
    ADD_FAILURE() << "the typing did not go into the body";
    driver_->AnswerNextModal(plat::IDNO);  // 下書きに保存しますか?
    driver_->Back();
    driver_->PumpUntilIdle();
    return false;
  }

  // How many pixels down from the caret's top its column is drawn inverted
  // (dark on the white page): the caret a person sees.
  int DrawnCaretHeight(plat::HWND body) {
    const plat::RECT caret = HtmlCaretOnScreen(body);
    const plat::Image shot = driver_->Capture();
    int y = caret.top;
    while (y < shot.height && (shot.At(caret.left, y) & 0xFFFFFF) == 0) ++y;
    return y - caret.top;
  }

  NXMainFrame* frame_ = nullptr;
};

// A mail to a long list of people, an HTML one.
std::string LongListHtmlMail(const char* html) {
  std::string to = "testuser@localhost", cc;
  for (int i = 0; i < 24; ++i) to += ", member" + std::to_string(i) + "@example.jp";
  for (int i = 0; i < 24; ++i) cc += (i ? ", " : "") + ("copy" + std::to_string(i) + "@example.jp");
  return "From: chief@example.jp\r\nTo: " + to + "\r\nCc: " + cc +
         "\r\nSubject: plan\r\nDate: Thu, 17 Dec 2026 15:42:05 +0900\r\nMIME-Version: 1.0\r\n"
         "Content-Type: text/html; charset=us-ascii\r\n\r\n" + html + "\r\n";
}

TEST_F(ReplyTypingJourney, AReplyToAllTypedAtOnceGoesAboveTheQuoteAndLeavesTheAccountOut) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Smtp}));
  ASSERT_TRUE(ImportMails(inbox_, {"From: a@example.jp\r\nTo: TestUser@localhost, b@example.jp\r\n"
                                   "Cc: c@example.jp, testuser@localhost\r\nSubject: lunch\r\n"
                                   "Date: Thu, 17 Dec 2026 15:42:05 +0000\r\n\r\nwhere?\r\nwhen?\r\n"}));
  frame_ = Start();
  ASSERT_NE(frame_, nullptr);
  ReplyFromTheView(kReplyAll, [&](plat::HWND sheet) {
    if (!TypeAtOnceIntoTheBody(sheet, u"了解です")) return;
    ScreenMatches("journey_reply_all_typed.png");
    TapSend();
  });
  ASSERT_TRUE(servers_.WaitSmtpMessages(1));
  // The sender's footer follows.
  EXPECT_EQ(ReadSentMail(kReadReply).rfind(
                "a@example.jp\n"
            "b@example.jp, c@example.jp\n"
            "text/plain\n"
            "了解です\n"
            "2026年12月17日15時42分05秒\n"
            "a@example.jpさんは書きました。\n"
            ">where?\n"
            ">when?\n"
            "佐藤\n"
            "090-0000-1111\n", 0),
            0u)
      << servers_.SmtpMessages()[0];
}

TEST_F(ReplyTypingJourney, AnHtmlReplyKeepsTheTypedTextAndTheSignatureOutOfTheQuotesFormat) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Smtp}));
  ASSERT_TRUE(ImportMails(inbox_, {"From: a@example.jp\r\nTo: testuser@localhost\r\nSubject: news\r\n"
                                   "Date: Thu, 17 Dec 2026 15:42:05 +0900\r\nMIME-Version: 1.0\r\n"
                                   "Content-Type: text/html; charset=us-ascii\r\n\r\n"
                                   "<html><body><font size=\"5\" color=\"#ff0000\">monthly news</font>"
                                   "<br>second line</body></html>\r\n"}));
  frame_ = Start();
  ASSERT_NE(frame_, nullptr);
  ReplyFromTheView(kReply, [&](plat::HWND sheet) {
    if (!TypeAtOnceIntoTheBody(sheet, u"了解です")) return;
    ScreenMatches("journey_html_reply_typed.png");
    TapSend();
  });
  ASSERT_TRUE(servers_.WaitSmtpMessages(1));
  const std::string sent = ReadSentMail(kReadReply);
  const size_t html = sent.find("text/html\n");
  ASSERT_NE(html, std::string::npos) << sent;
  const std::string body = sent.substr(html);
  // Each on a line of its own, none inside the quote's font.
  EXPECT_NE(body.find("<div>了解です</div>\n<div>佐藤</div>\n<div>090-0000-1111</div>\n"
                      "<div><font size=\"5\" color=\"#ff0000\">monthly news</font>"),
            std::string::npos)
      << body;
  EXPECT_EQ(sent.substr(0, sent.find("text/html")).find("<font"), std::string::npos) << sent;
}

// A reply to all of a long list opens where the person types: the caret's
// line in sight in every orientation, above the decoration buttons.
TEST_F(ReplyTypingJourney, AnHtmlReplyToAllOfALongListOpensWithTheCaretInSight) {
  ASSERT_TRUE(ImportMails(inbox_, {LongListHtmlMail("<html><body><div>the plan</div></body></html>")}));
  frame_ = Start();
  ASSERT_NE(frame_, nullptr);
  ReplyFromTheView(kReplyAll, [&](plat::HWND sheet) {
    const plat::HWND body = driver_->FindById(kBodyId, sheet);
    ASSERT_EQ(plat::GetFocus(), body);
    const auto expectCaretShown = [&](const char* when) {
      const plat::RECT caret = HtmlCaretOnScreen(body), view = ClientOnScreen(plat::GetParent(body));
      EXPECT_TRUE(caret.top >= view.top && caret.bottom <= view.bottom)
          << when << ": caret " << caret.top << ".." << caret.bottom << " in " << view.top << ".." << view.bottom;
    };
    expectCaretShown("opened");
    ScreenMatches("reply_all_long_list_portrait.png");
    driver_->Rotate();
    driver_->AdvanceClock(300);
    expectCaretShown("landscape");
    ScreenMatches("reply_all_long_list_landscape.png");
    driver_->ToggleInputPanel();
    driver_->AdvanceClock(300);
    expectCaretShown("landscape with the panel");
    ScreenMatches("reply_all_long_list_landscape_panel.png");
    driver_->ToggleInputPanel();
    driver_->Rotate();
    driver_->AdvanceClock(300);
    driver_->AnswerNextModal(plat::IDNO);  // not kept
    driver_->Back();
  });
}

// A reply to a mail written in the largest size: the caret on the typing
// line is as high as that line, before and while typing.
TEST_F(ReplyTypingJourney, AnHtmlReplyToLargeTextHasACaretOfItsLine) {
  ASSERT_TRUE(ImportMails(inbox_, {"From: a@example.jp\r\nTo: testuser@localhost\r\nSubject: big\r\n"
                                   "Date: Thu, 17 Dec 2026 15:42:05 +0900\r\nMIME-Version: 1.0\r\n"
                                   "Content-Type: text/html; charset=us-ascii\r\n\r\n"
                                   "<html><body><font size=\"7\">BIG NEWS</font></body></html>\r\n"}));
  frame_ = Start();
  ASSERT_NE(frame_, nullptr);
  ReplyFromTheView(kReply, [&](plat::HWND sheet) {
    const plat::HWND body = driver_->FindById(kBodyId, sheet);
    ASSERT_EQ(plat::GetFocus(), body);
    const int line = HtmlCaretOnScreen(body).bottom - HtmlCaretOnScreen(body).top;
    EXPECT_LT(line, 40) << "the typing line is a normal one";
    EXPECT_EQ(DrawnCaretHeight(body), line) << "opened";
    driver_->Text(u"了解");
    EXPECT_EQ(DrawnCaretHeight(body), HtmlCaretOnScreen(body).bottom - HtmlCaretOnScreen(body).top) << "typed";
    ScreenMatches("reply_large_text_typed.png");
    // Turned, and with the input panel up: the caret keeps its line's height.
    driver_->Rotate();
    driver_->ToggleInputPanel();
    driver_->AdvanceClock(300);
    EXPECT_EQ(DrawnCaretHeight(body), line) << "landscape with the panel";
    ScreenMatches("reply_large_text_landscape_panel.png");
    driver_->ToggleInputPanel();
    driver_->Rotate();
    driver_->AdvanceClock(300);
    driver_->AnswerNextModal(plat::IDNO);  // not kept
    driver_->Back();
  });
}

TEST_F(ReplyTypingJourney, ANewMailsFirstLineIsForTheTextAboveTheSignature) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Smtp}));
  frame_ = Start();
  ASSERT_NE(frame_, nullptr);
  const bool ran = NewMail(kNewTextMail, [&](plat::HWND sheet) {
    TypeInto(driver_->FindById(kToField, sheet), u"friend@example.jp");
    // The body's first line, tapped at its right: the caret goes to its end.
    const plat::HWND body = driver_->FindById(kBodyId, sheet);
    ASSERT_NE(body, nullptr);
    plat::RECT r{};
    plat::GetWindowRect(body, &r);
    driver_->TapAt(r.right - 20, r.top + 8);
    driver_->Text(u"こんにちは");
    TapSend();
  });
  ASSERT_TRUE(ran);
  ASSERT_TRUE(servers_.WaitSmtpMessages(1));
  EXPECT_EQ(ReadSentMail(kReadReply).rfind("friend@example.jp\nNone\ntext/plain\nこんにちは\n佐藤\n090-0000-1111\n", 0), 0u)
      << servers_.SmtpMessages()[0];
}

}  // namespace
}  // namespace quillo_test
