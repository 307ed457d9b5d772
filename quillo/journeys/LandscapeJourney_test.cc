// The screen turned with F9: a mail opened, answered and kept as a draft in
// landscape, then the screen turned back.
#include <gtest/gtest.h>

#include <vector>

#include "platform/windows/Metrics.h"
#include "platform/windows/Modal.h"
#include "quillo/journeys/JourneySupport.h"

namespace quillo_test {
namespace {

using LandscapeJourney = JourneyTest;

TEST_F(LandscapeJourney, AMailIsReadAndAnsweredInLandscape) {
  ASSERT_TRUE(ImportMails(inbox_, {MailText("sato@example.jp", "me@example.jp", "landscape")}));
  ASSERT_NE(Start(), nullptr);
  driver_->Rotate();
  driver_->AdvanceClock(300);
  plat::RECT work = plat::GetWorkArea();
  ASSERT_GT(work.right - work.left, work.bottom - work.top) << "F9 turned the screen";

  bool opened = false, replied = false;
  driver_->AnswerNextModalWith([&](plat::HWND view) {
    driver_->PumpUntilIdle();
    opened = true;
    ScreenMatches("landscape_view.png");
    driver_->AnswerNextModalWith([&](plat::HWND compose) {
      driver_->PumpUntilIdle();
      replied = true;
      EXPECT_EQ(plat::GetWindowTextString(driver_->FindById(1071, compose)), u"sato@example.jp");
      driver_->TapAt(320, 300);  // the body, under the headers
      driver_->Text(u"了解です");
      ScreenMatches("landscape_reply.png");
      driver_->AnswerNextModal(plat::IDYES);  // kept as a draft
      EXPECT_TRUE(driver_->TapTitleOk());
    });
    EXPECT_TRUE(driver_->TapSoftKey(u"返信"));
    EXPECT_TRUE(driver_->TapTitleOk());
    EXPECT_FALSE(plat::IsInModalLoop(view)) << "the view stayed open";
  });
  // The row's date: the detail popup of the selected mail covers the rest.
  driver_->TapAt(540, 130);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(replied);
  uint32_t drafts = 0;
  ASSERT_TRUE(GetSpecialFolderId(kFolderDrafts, &drafts));
  std::vector<uint32_t> ids;
  GetMessageIdsWithRepair(drafts, &ids);
  EXPECT_EQ(ids.size(), 1u);

  driver_->Rotate();
  driver_->AdvanceClock(300);
  work = plat::GetWorkArea();
  EXPECT_LT(work.right - work.left, work.bottom - work.top);
  plat::RECT frame{};
  Frame()->GetWindowRect(&frame);
  EXPECT_EQ(frame.right - frame.left, work.right - work.left) << "the main window follows the screen back";
}

}  // namespace
}  // namespace quillo_test
