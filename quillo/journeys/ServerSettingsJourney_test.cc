// What a person meets when the account's server settings do not fit the
// server: a certificate refused is named as such, not as a wrong server name,
// port or password; a No to the question about an unknown issuer is kept;
// and a port where another kind of server answers points to the port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillo/core/MainCommands.h"
#include "quillo/journeys/JourneySupport.h"

namespace quillo_test {
namespace {
namespace server_settings {

using ServerSettingsJourney = JourneyTest;
using corvane::test::ServerKind;
using corvane::test::ServerOptions;

// Each refusal names its own reason.
constexpr char16_t kWrongName[] =
    u"サーバー証明書がサーバー名と一致しなかったため、接続を中止しました。\nサーバー名を確認してください。";
constexpr char16_t kExpired[] =
    u"サーバー証明書の有効期限が切れている (または有効期間前の) ため、接続を中止しました。\n"
    u"証明書の期限と端末の日時を確認してください。";
constexpr char16_t kIssuerUnknown[] =
    u"サーバー証明書の発行元を確認できなかったため、接続を中止しました。\n証明書の発行元を確認してください。";
constexpr char16_t kQuestion[] = u"サーバー「127.0.0.1」の証明書は発行元を確認できません。\n続行しますか?";

TEST_F(ServerSettingsJourney, AReceiveOverTlsThatEndsAtTheCertificateSaysSo) {
  CORVANE_REQUIRE_TEST_SERVERS();
  struct Case {
    const char* cert;
    std::vector<std::u16string> boxes;
  };
  // A self-signed certificate is one of an unknown issuer, and the question
  // is answered No.
  const Case cases[] = {
      {"wrongname", {kWrongName}},
      {"expired", {kExpired}},
      {"selfsigned", {kQuestion, kIssuerUnknown}},
  };
  NXAccountSettings settings;
  ASSERT_TRUE(ReadAccountSettings(u"acct", &settings));
  settings.popPort = 995;
  ASSERT_TRUE(WriteAccountSettings(u"acct", &settings));
  ASSERT_NE(Start(), nullptr);
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cert);
    servers_.Stop();
    ServerOptions options;
    options.cert = c.cert;
    ASSERT_TRUE(servers_.Start({ServerKind::Pop3}, options));
    servers_.AddPop3Message(MailText("a@example.jp", "testuser@localhost", "届かない"));

    driver_->LetNextModalRun();  // the progress
    bool answered = false;
    if (c.boxes.size() == 2) {
      // The question over the progress names the host and why, under its own title.
      driver_->AnswerNextModalWith([&](plat::HWND) {
        driver_->PumpUntilIdle();
        ScreenMatches("certificate_question.png");
        answered = driver_->TapSoftKey(u"いいえ");
      });
    }
    driver_->AnswerNextModal(plat::IDOK);  // the error box
    plat::test::SetClockSpeed(1);
    MenuCommand(u"メニュー", kCmdReceive);
    plat::test::SetClockSpeed(0);
    driver_->PumpUntilIdle();

    const auto texts = BoxTexts(*driver_);
    EXPECT_EQ(std::vector<std::u16string>(texts.begin() + static_cast<long>(seen), texts.end()), c.boxes);
    seen = texts.size();
    EXPECT_EQ(answered, c.boxes.size() == 2) << "no いいえ on the soft keys";
    EXPECT_EQ(Frame()->MessageList().GetItemCount(), 0);
  }
}

TEST_F(ServerSettingsJourney, ASendWhoseStartTlsEndsAtTheCertificateDoesNotBlameThePassword) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ServerOptions options;
  options.cert = "wrongname";
  ASSERT_TRUE(servers_.Start({ServerKind::Smtp}, options));
  NXAccountSettings settings;
  ASSERT_TRUE(ReadAccountSettings(u"acct", &settings));
  settings.smtpPort = 587;
  settings.smtpServerAuth = 1;
  settings.smtpAuth = 1;
  settings.separateSmtpUser = 0;
  ASSERT_TRUE(WriteAccountSettings(u"acct", &settings));
  ASSERT_NE(Start(), nullptr);

  const bool ran = SendTextMailAnsweringTheError(u"someone@example.jp", u"届かない");
  EXPECT_TRUE(ran);
  EXPECT_EQ(BoxTexts(*driver_), std::vector<std::u16string>{kWrongName});
  EXPECT_TRUE(servers_.SmtpMessages().empty());
  EXPECT_EQ(CountOutboxMessages(), 1);
}

// The SMTP port set to the POP3 server's: its greeting is no SMTP reply.
TEST_F(ServerSettingsJourney, ASendToAServerOfAnotherKindPointsToTheNameAndPort) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({ServerKind::Pop3}));
  NXAccountSettings settings;
  ASSERT_TRUE(ReadAccountSettings(u"acct", &settings));
  settings.smtpPort = 110;
  ASSERT_TRUE(WriteAccountSettings(u"acct", &settings));
  ASSERT_NE(Start(), nullptr);

  const bool ran = SendTextMailAnsweringTheError(u"someone@example.jp", u"届かない");
  EXPECT_TRUE(ran);
  EXPECT_EQ(BoxTexts(*driver_),
            std::vector<std::u16string>{u"サーバーから予期しない応答がありました。\nサーバー名とポート番号を確認してください。"});
  EXPECT_EQ(CountOutboxMessages(), 1);
}

}  // namespace server_settings
}  // namespace
}  // namespace quillo_test
