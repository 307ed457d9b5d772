// What a person meets when a mail cannot go out or come in: a recipient the
// SMTP server refuses, an attached file that is gone when the mail is sent,
// and a round receive over an account with nothing new and one whose
// password the POP3 server does not take.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillo/core/CommandLine.h"
#include "quillo/core/MainCommands.h"
#include "quillo/journeys/JourneySupport.h"
#include "tests/servers/HeldConnection.h"

namespace quillo_test {
namespace {
namespace transfer_errors {

using TransferErrorJourney = JourneyTest;

std::string Joined(const std::vector<std::u16string>& texts) {
  std::string all;
  for (const auto& t : texts) all += plat::WideToUtf8(t) + " | ";
  return all;
}

TEST_F(TransferErrorJourney, ARefusedRecipientIsNamedAndTheMailStaysInTheOutbox) {
  CORVANE_REQUIRE_TEST_SERVERS();
  corvane::test::ServerOptions o;
  o.postfixRecipientAccess = "nobody@refused.example 550 5.1.1 User unknown\n";
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Postfix}, o));
  ASSERT_NE(Start(), nullptr);

  const bool ran = SendTextMailAnsweringTheError(u"nobody@refused.example", u"届かない");
  EXPECT_TRUE(ran);
  const auto texts = BoxTexts(*driver_);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(),
            u"送信できなかったメールがあります。メールは送信待ちトレイに残っています。\n件名: 届かない\n"
            u"送信サーバーが宛先 nobody@refused.example を受け付けませんでした。\nアドレスを確認してください。\n"
            u"サーバーの応答: 5.1.1 <nobody@refused.example>: Recipient address rejected: User unknown")
      << Joined(texts);
  EXPECT_TRUE(servers_.PostfixMessages().empty());
  EXPECT_EQ(CountOutboxMessages(), 1);
  EXPECT_EQ(SentTrayCount(), 0u);
}

// Port 25 without a login where the provider relays only for logged-in
// senders: the refusal is told as the server's policy with its words (not
// the address), and told again when the person opens the mail left in the
// outbox.
TEST_F(TransferErrorJourney, ARelayRefusalIsToldAsPolicyAndAgainWhenTheMailIsOpened) {
  CORVANE_REQUIRE_TEST_SERVERS();
  corvane::test::ServerOptions o;
  o.postfixMain =
      "mynetworks = 192.0.2.0/24\nvirtual_mailbox_domains = example.jp\n"
      "smtpd_relay_restrictions = permit_mynetworks, permit_sasl_authenticated, reject_unauth_destination\n";
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Postfix}, o));
  ASSERT_NE(Start(), nullptr);

  EXPECT_TRUE(SendTextMailAnsweringTheError(u"friend@other.example", u"外部宛て"));
  const std::u16string reason =
      u"送信サーバーが送信を許可しませんでした。\n送信サーバーの認証の設定と差出人のアドレスを確認してください。\n"
      u"サーバーの応答: 5.7.1 <friend@other.example>: Relay access denied";
  auto texts = BoxTexts(*driver_);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), u"送信できなかったメールがあります。メールは送信待ちトレイに残っています。\n件名: 外部宛て\n" + reason)
      << Joined(texts);
  EXPECT_EQ(CountOutboxMessages(), 1);

  NXMainFolderTreeCtrl& tree = Frame()->FolderTree();
  plat::HTREEITEM outbox = tree.GetRootItem();
  while (outbox && std::u16string(tree.GetItemText(outbox)).find(u"送信待ち") != 0)
    outbox = tree.GetNextSiblingItem(outbox);
  ASSERT_NE(outbox, nullptr);
  plat::RECT r{};
  ASSERT_TRUE(tree.GetItemRect(outbox, &r, true));
  tree.ClientToScreen(&r);
  driver_->TapAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  driver_->AdvanceClock(300);
  ASSERT_EQ(Frame()->MessageList().GetItemCount(), 1);
  const size_t seen = driver_->ModalsSeen().size();
  EXPECT_TRUE(OpenRow(
      0,
      [&](plat::HWND) {
        driver_->AnswerNextModal(plat::IDNO);  // left as it was
        driver_->Back();
      },
      1));
  texts = BoxTexts(*driver_);
  ASSERT_GT(driver_->ModalsSeen().size(), seen);
  EXPECT_EQ(driver_->ModalsSeen()[seen].text, u"このメールは送信できませんでした。\n" + reason) << Joined(texts);
}

// Postfix allows one connection per client and one is held: the 421 it
// greets with is a busy server, told with its words, and the mail waits.
TEST_F(TransferErrorJourney, ABusyServerIsToldAsBusyNotAsARadioFault) {
  CORVANE_REQUIRE_TEST_SERVERS();
  corvane::test::ServerOptions o;
  o.postfixMain = "smtpd_client_connection_count_limit = 1\nsmtpd_client_event_limit_exceptions =\n";
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Postfix}, o));
  ASSERT_NE(Start(), nullptr);
  corvane::test::HeldConnection held(25);
  ASSERT_TRUE(held.Greeted());

  EXPECT_TRUE(SendTextMailAnsweringTheError(u"b@example.jp", u"混雑"));
  const auto texts = BoxTexts(*driver_);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(),
            u"送信サーバーが混雑しているか停止中のため、送信できませんでした。\nしばらくしてから送信してください。\n"
            u"サーバーの応答: 4.7.0 mail.example.test Error: too many connections from 127.0.0.1")
      << Joined(texts);
  EXPECT_EQ(CountOutboxMessages(), 1);
}

// Another program hands over a mail with a file that is no longer there.
TEST_F(TransferErrorJourney, AnAttachedFileThatIsGoneIsNamedAndTheMailStaysOpen) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Smtp}));
  ASSERT_NE(Start(), nullptr);
  bool stayedOpen = false;
  driver_->AnswerNextModalWith([&](plat::HWND sheet) {
    driver_->PumpUntilIdle();
    driver_->AnswerNextModal(plat::IDOK);
    plat::test::SetClockSpeed(1);
    EXPECT_TRUE(driver_->TapSoftKey(u"送信"));
    plat::test::SetClockSpeed(0);
    driver_->PumpUntilIdle();
    stayedOpen = plat::IsWindow(sheet);
  });
  plat::AfxGetApp()->m_lpCmdLine = plat::CString(u"mailto:a@example.jp -attach \"\\My Documents\\gone.txt\"");
  HandleCommandLine(frameHwnd_);
  driver_->PumpUntilIdle();

  const auto texts = BoxTexts(*driver_);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), u"添付ファイルを読み込めませんでした。\nファイルがあるか確認してください。") << Joined(texts);
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(servers_.SmtpMessages().empty());
}

TEST_F(TransferErrorJourney, RoundReceiveGoesOnWithoutAQuestionAfterNoNewMail) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Pop3}));
  // "acct" finds nothing new; "bad" has a password the server refuses.
  ASSERT_TRUE(CreateAccount(u"bad"));
  NXAccountSettings bad;
  ASSERT_TRUE(ReadAccountSettings(u"acct", &bad));
  bad.accountName = u"bad";
  bad.popPassword = u"wrongpass";
  ASSERT_TRUE(WriteAccountSettings(u"bad", &bad));
  ASSERT_TRUE(SetAccountsReceiveFlag({u"acct", u"bad"}, kReceiveFlagRound));
  ASSERT_NE(Start(), nullptr);

  std::string results;
  driver_->LetNextModalRun();  // acct's progress
  // bad's progress, which ignores the button; a question after acct would
  // take it as a yes.
  driver_->AnswerNextModal(plat::IDYES);
  driver_->AnswerNextModal(plat::IDOK);  // bad's error
  driver_->AnswerNextModalWith([&](plat::HWND sheet) {
    driver_->PumpUntilIdle();
    results = driver_->DumpTree(sheet);
  });
  plat::test::SetClockSpeed(1);
  MenuCommand(u"メニュー", kCmdRoundReceive);
  plat::test::SetClockSpeed(0);
  driver_->PumpUntilIdle();

  const auto texts = BoxTexts(*driver_);
  ASSERT_EQ(texts.size(), 1u) << Joined(texts);
  // Named: several accounts are received in turn.
  EXPECT_EQ(texts[0], u"アカウント名: bad\n認証に失敗しました。\nユーザー名とパスワードを確認してください。");
  const size_t acct = results.find("・acct"), none = results.find(":0件");
  const size_t failed = results.find("・bad"), error = results.find(":エラー");
  ASSERT_NE(acct, std::string::npos) << results;
  ASSERT_NE(failed, std::string::npos) << results;
  EXPECT_LT(acct, none) << results;
  EXPECT_LT(failed, error) << results;
  EXPECT_NE(error, std::string::npos) << results;
}

}  // namespace transfer_errors
}  // namespace
}  // namespace quillo_test
