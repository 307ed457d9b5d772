// A classification rule as a person sets it up and then sees it work on
// mail received from the real POP3 server.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXClassificationParamInterface.h"
#include "quillo/journeys/JourneySupport.h"

namespace quillo_test {
namespace {

using RuleJourney = JourneyTest;

TEST_F(RuleJourney, AReceivedMailMatchingTheRuleLandsInItsFolder) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Pop3}));
  // "請求書のお知らせ" and "こんにちは" in ISO-2022-JP.
  servers_.AddPop3Message(MailText("a@example.jp", "testuser@localhost",
                                   "=?ISO-2022-JP?B?GyRCQEE1YT1xJE4kKkNOJGkkOxsoQg==?="));
  servers_.AddPop3Message(MailText("b@example.jp", "testuser@localhost", "=?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?="));
  uint32_t work = 0;
  ASSERT_TRUE(CreateUserFolder(inbox_, u"仕事", &work));
  ASSERT_NE(Start(), nullptr);

  // メニュー → 設定 → 振り分け設定, 新規作成: the rule's page.
  bool ruleShown = false;
  driver_->AnswerNextModalWith([&](plat::HWND sheet) {
    driver_->PumpUntilIdle();
    driver_->AnswerNextModalWith([&](plat::HWND rule) {
      driver_->PumpUntilIdle();
      ruleShown = true;
      TypeInto(driver_->FindById(1047, rule), u"請求");
      driver_->Tap(driver_->FindById(1027, rule));
      driver_->TapAt(240, 327);  // 件名 in the list that dropped down
      TypeInto(driver_->FindById(1050, rule), u"請求書");
      // 選択...: the existing folder 仕事 from the tree under the drop-down.
      driver_->AnswerNextModalWith([&](plat::HWND chooser) {
        driver_->PumpUntilIdle();
        driver_->Tap(driver_->FindById(1128, chooser));
        driver_->TapAt(180, 223);
        EXPECT_TRUE(driver_->TapSoftKey(u"OK"));
      });
      driver_->Tap(driver_->FindById(1120, rule));
      ScreenMatches("rule_filled.png");
      EXPECT_TRUE(driver_->TapSoftKey(u"OK"));
    });
    driver_->Tap(driver_->FindById(1009, sheet));
    EXPECT_EQ(plat::SendMessageW(driver_->FindById(1076, sheet), plat::LB_GETCOUNT, 0, 0), 1);
    EXPECT_TRUE(driver_->TapSoftKey(u"OK"));
  });
  SubMenuItem(u"メニュー", u"設定", u"振り分け設定");
  ASSERT_TRUE(ruleShown);
  for (const auto& m : driver_->ModalsSeen()) EXPECT_TRUE(m.text.empty()) << plat::WideToUtf8(m.text);

  // The rule as the account's rule file holds it.
  std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(u"acct", u""));
  ASSERT_NE(account, nullptr);
  std::unique_ptr<NXClassificationParamInterface> rules(account->OpenClassificationParamInterface());
  ASSERT_NE(rules, nullptr);
  std::vector<NXClassificationParamInterface::Attributes> stored;
  ASSERT_TRUE(rules->GetAttributes(&stored));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name, u"請求");
  EXPECT_EQ(stored[0].field, u"件名");
  EXPECT_EQ(stored[0].keyword, u"請求書");
  EXPECT_EQ(stored[0].folderId, work);

  // メニュー → 受信: the matching mail goes to 仕事, the other stays.
  driver_->LetNextModalRun();
  plat::test::SetClockSpeed(1);
  MenuCommand(u"メニュー", 40117);
  plat::test::SetClockSpeed(0);
  driver_->PumpUntilIdle();
  std::vector<uint32_t> inWork, inInbox;
  GetMessageIdsWithRepair(work, &inWork);
  GetMessageIdsWithRepair(inbox_, &inInbox);
  EXPECT_EQ(inWork.size(), 1u);
  EXPECT_EQ(inInbox.size(), 1u);
  driver_->AdvanceClock(300);
  // A tap on the inbox opens it in the tree; a tap on 仕事 lists its mail.
  driver_->TapAt(60, 90);
  driver_->AdvanceClock(300);
  driver_->TapAt(100, 125);
  driver_->AdvanceClock(300);
  ASSERT_EQ(Frame()->MessageList().GetItemCount(), 1);
  ScreenMatches("rule_after_receive.png");
}

}  // namespace
}  // namespace quillo_test
