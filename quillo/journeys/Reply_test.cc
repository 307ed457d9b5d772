// A reply as a person writes it: the mail opened with a tap, 返信 tapped
// where the soft key is drawn, a line typed, 送信 tapped; the real SMTP
// server gets it once, to the sender. The screen turned on the way.
#include <gtest/gtest.h>

#include "platform/drawing/Screen.h"
#include "platform/time/TimeTestHooks.h"
#include "platform/windows/Windows.h"
#include "quillo/testing/ProgramTestSupport.h"
#include "tests/servers/TestServers.h"

namespace quillo_test {
namespace {

using corvane::test::ServerKind;
using plat::HWND;

class ReplyJourney : public LiveProgramTest {
 protected:
  ReplyJourney() { makeAccount_ = false; }
  void SetUp() override {
    LiveProgramTest::SetUp();
    ASSERT_TRUE(CreateAccount(u"acct"));
    NXAccountSettings settings;
    ASSERT_TRUE(ReadAccountSettings(u"acct", &settings));
    settings.accountName = u"acct";
    settings.senderAddress = u"testuser@localhost";
    settings.popServer = u"127.0.0.1";
    settings.popUser = u"testuser";
    settings.smtpServer = u"127.0.0.1";
    settings.smtpPort = 25;
    settings.sendAtOnce = 1;
    ASSERT_TRUE(WriteAccountSettings(u"acct", &settings));
    ASSERT_TRUE(SelectAccount(u"acct"));
    ASSERT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox_));
    ASSERT_TRUE(ImportMails(inbox_, {MailText("a@example.jp", "testuser@localhost", "lunch")}));
  }
};

TEST_F(ReplyJourney, AReplyGoesOnceToTheSenderInBothOrientations) {
  CORVANE_REQUIRE_TEST_SERVERS();
  corvane::test::TestServers servers;
  ASSERT_TRUE(servers.Start({ServerKind::Smtp}));
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->MessageList().GetItemCount(), 1);

  plat::RECT row{};
  ASSERT_TRUE(frame->MessageList().GetItemRect(0, &row, plat::LVIR_LABEL));
  frame->MessageList().ClientToScreen(&row);
  bool opened = false, replied = false;
  auto write = [&] {
    replied = true;
    driver_->Rotate();  // written in landscape
    // The body below the headers, where a person taps to write.
    plat::RECT r{};
    plat::GetWindowRect(plat::GetForegroundWindow(), &r);
    driver_->TapAt((r.left + r.right) / 2, r.bottom - 60);
    driver_->Text(u"了解です");
    ScreenMatches("journey_reply_landscape.png");
    driver_->LetNextModalRun();  // the sending's progress
    plat::test::SetClockSpeed(1);
    EXPECT_TRUE(driver_->TapSoftKey(u"送信"));
    plat::test::SetClockSpeed(0);
    driver_->PumpUntilIdle();
  };
  driver_->AnswerNextModalWith([&](HWND view) {
    driver_->PumpUntilIdle();
    opened = true;
    driver_->AnswerNextModalWith([&](HWND) {
      driver_->PumpUntilIdle();
      write();
    });
    EXPECT_TRUE(driver_->TapSoftKey(u"返信"));
    driver_->PumpUntilIdle();
    if (!replied) write();  // the reply in the same window
    if (plat::IsWindow(view)) driver_->TapTitleOk();
  });
  driver_->TapAt((row.left + row.right) / 2, (row.top + row.bottom) / 2);
  if (!opened) driver_->TapAt((row.left + row.right) / 2, (row.top + row.bottom) / 2);
  driver_->AdvanceClock(300);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(replied);
  ASSERT_TRUE(servers.WaitSmtpMessages(1, std::chrono::seconds(20)));
  const auto envelopes = servers.SmtpEnvelopes();
  ASSERT_EQ(envelopes.size(), 1u) << "sent once";
  EXPECT_NE(envelopes[0].find("RCPT TO:<a@example.jp>"), std::string::npos) << envelopes[0];
  EXPECT_NE(servers.SmtpMessages()[0].find("Subject: Re: lunch"), std::string::npos) << servers.SmtpMessages()[0];
  driver_->Rotate();
  ScreenMatches("journey_reply_sent_portrait.png");
}

}  // namespace
}  // namespace quillo_test
