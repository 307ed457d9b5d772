// The demo of scripts/run.sh: what its setup tool prepares is an account that
// really receives the sample mails and sends its outbox through the servers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/connmgr/ConnMgrTestHooks.h"
#include "platform/contacts/ContactStore.h"
#include "platform/text/CodePage.h"
#include "platform/time/TimeTestHooks.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/core/TransferRuns.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/testing/QuilloTestSupport.h"
#include "tests/servers/TestServers.h"

namespace {

using corvane::test::ServerKind;

class DemoSetupTest : public quillo_test::QuilloTest {
 protected:
  void TearDown() override {
    ShutdownDataLayer();
    plat::test::ResetConnMgr();
    QuilloTest::TearDown();
  }
  corvane::test::TestServers servers_;
};

TEST_F(DemoSetupTest, DemoAccountReceivesTheSamplesAndSendsItsOutbox) {
  CORVANE_REQUIRE_TEST_SERVERS();
  plat::test::SetClockSpeed(1);
  LoadResourceLibrary();
  ASSERT_TRUE(servers_.Start({ServerKind::Pop3, ServerKind::Smtp}));
  const std::string maildir = servers_.dir() + "/pop3/home/testuser/Maildir";
  const std::string command = "CORVANE_DEVICE_ROOT='" + root_.host() + "' '" QUILLO_DEMO_SETUP "' '" + maildir +
                              "' && chown -R 65534:65534 '" + maildir + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);

  std::u16string last;
  ASSERT_TRUE(GetLastSelectAccount(&last));
  EXPECT_EQ(last, u"デモ");
  ASSERT_TRUE(SelectAccount(last));
  plat::ContactStore contacts;
  ASSERT_TRUE(contacts.Refresh());
  EXPECT_EQ(contacts.cards().size(), 2u);

  driver_->LetNextModalRun();
  ASSERT_TRUE(RunReceiveWithProgress(nullptr)) << servers_.Pop3Log();
  uint32_t inbox = 0;
  std::vector<uint32_t> ids;
  ASSERT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox));
  ASSERT_TRUE(GetMessageIdsWithRepair(inbox, &ids));
  std::vector<std::u16string> subjects;
  for (uint32_t id : ids) {
    NXComposeData record;
    ASSERT_TRUE(LoadMessageHeaderOnly(id, &record, 337));
    subjects.push_back(record.subject);
  }
  std::sort(subjects.begin(), subjects.end());
  std::vector<std::u16string> expected{u"今月のお知らせ", u"晴れたね", u"来週の打ち合わせについて", u"議事録を送ります"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(subjects, expected);

  driver_->LetNextModalRun();
  ASSERT_TRUE(RunSendWithProgress(nullptr)) << [&] {
    std::string texts;
    for (const auto& box : TakeBoxes()) texts += plat::WideToUtf8(box.text) + "\n";
    return texts;
  }();
  ASSERT_TRUE(servers_.WaitSmtpMessages(1));
  ASSERT_EQ(servers_.SmtpEnvelopes().size(), 1u);
  EXPECT_NE(servers_.SmtpEnvelopes()[0].find("tanaka@example.jp"), std::string::npos);
}

}  // namespace
