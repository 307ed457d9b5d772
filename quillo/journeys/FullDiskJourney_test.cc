// The program on a device whose storage is full: what a person can still do.
#include <gtest/gtest.h>

#include "platform/files/FileTestHooks.h"
#include "platform/text/CodePage.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/testing/ProgramTestSupport.h"

namespace quillo_test {
namespace {

class FullDiskJourney : public LiveProgramTest {
 protected:
  void TearDown() override {
    plat::test::ResetFileFaults();
    LiveProgramTest::TearDown();
  }
};

// With no byte free, deleting the chosen mail from the main window's menu
// makes room instead of failing for want of it: the files of the mail go
// before its folder's list is written again.
TEST_F(FullDiskJourney, DeletingMailWorksWithNoRoomLeft) {
  ASSERT_NE(StoreMail(inbox_, 1, true, "a@example.jp", "me@example.jp", "first"), kNoMessage);
  ASSERT_NE(StoreMail(inbox_, 1, true, "b@example.jp", "me@example.jp", "second"), kNoMessage);
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->MessageList().GetItemCount(), 2);
  TakeBoxes();

  plat::test::SetWriteBudget(0);
  plat::test::SetDeletesRefundWriteBudget(true);
  // Held, the first mail's menu offers deleting it.
  plat::RECT row{};
  ASSERT_TRUE(frame->MessageList().GetItemRect(0, &row, plat::LVIR_LABEL));
  frame->MessageList().ClientToScreen(&row);
  driver_->AnswerNextMenu(ID_NX_DELETE);
  driver_->AnswerNextModal(plat::IDYES);
  driver_->HoldAt((row.left + row.right) / 2, (row.top + row.bottom) / 2);
  driver_->AdvanceClock(300);
  bool asked = false;
  for (const SeenBox& box : TakeBoxes()) {
    if (!asked && box.text.find(u"削除") != std::u16string::npos) {
      asked = true;  // the question
      continue;
    }
    ADD_FAILURE() << plat::WideToUtf8(box.text);
  }
  EXPECT_TRUE(asked);
  EXPECT_EQ(frame->MessageList().GetItemCount(), 1);

  // The store itself agrees once there is room again.
  plat::test::ResetFileFaults();
  std::vector<uint32_t> ids;
  ASSERT_TRUE(GetMessageIdsWithRepair(inbox_, &ids));
  EXPECT_EQ(ids.size(), 1u);
}

}  // namespace
}  // namespace quillo_test
