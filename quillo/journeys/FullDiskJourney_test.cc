// The program on a device whose storage is full: what a person can still do.
#include <gtest/gtest.h>

#include "platform/files/FileTestHooks.h"
#include "platform/text/CodePage.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/journeys/JourneySupport.h"

namespace quillo_test {
namespace {

class FullDiskJourney : public JourneyTest {
 protected:
  void TearDown() override {
    plat::test::ResetFileFaults();
    JourneyTest::TearDown();
  }
  // With no byte free (a delete gives back what it frees), the first row's
  // held menu deletes its mail and the question is answered yes.
  void DeleteFirstRowOnAFullDisk(NXMainFrame* frame) {
    plat::test::SetWriteBudget(0);
    plat::test::SetDeletesRefundWriteBudget(true);
    plat::RECT row{};
    ASSERT_TRUE(frame->MessageList().GetItemRect(0, &row, plat::LVIR_LABEL));
    frame->MessageList().ClientToScreen(&row);
    driver_->AnswerNextMenu(ID_NX_DELETE);
    driver_->AnswerNextModal(plat::IDYES);
    driver_->HoldAt((row.left + row.right) / 2, (row.top + row.bottom) / 2);
    driver_->AdvanceClock(300);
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

  // Held, the first mail's menu offers deleting it.
  ASSERT_NO_FATAL_FAILURE(DeleteFirstRowOnAFullDisk(frame));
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

// Saving an account's settings on a full disk tells that the storage is
// full, once, and the program goes on; before, the settings file's failed
// write came as the fatal "cannot read or write" and the program closed.
TEST_F(FullDiskJourney, SavingAccountSettingsSaysTheStorageIsFull) {
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  TakeBoxes();
  bool sheetShown = false;
  driver_->AnswerNextModalWith([&](plat::HWND list) {
    driver_->PumpUntilIdle();
    driver_->AnswerNextModalWith([&](plat::HWND sheet) {
      driver_->PumpUntilIdle();
      sheetShown = true;
      plat::HWND sender = driver_->FindById(1062, sheet);  // the sender's name
      ASSERT_NE(sender, nullptr);
      driver_->Tap(sender);
      driver_->Text(u"山田");
      plat::test::SetWriteBudget(0);
      EXPECT_TRUE(driver_->TapTitleOk());
    });
    driver_->Tap(driver_->FindById(1018, list));  // 編集
    driver_->PumpUntilIdle();
    plat::test::ResetFileFaults();
    if (plat::IsWindow(list)) {
      EXPECT_TRUE(driver_->TapTitleOk());
    }
  });
  // The folder tree's menu holds the account list.
  plat::RECT item{};
  ASSERT_TRUE(frame->FolderTree().GetItemRect(frame->FolderTree().GetRootItem(), &item, true));
  frame->FolderTree().ClientToScreen(&item);
  driver_->TapAt((item.left + item.right) / 2, (item.top + item.bottom) / 2);
  driver_->AdvanceClock(300);
  SubMenuItem(u"メニュー", u"設定", u"アカウント一覧");
  EXPECT_TRUE(sheetShown);
  std::vector<SeenBox> boxes = TakeBoxes();
  std::erase_if(boxes, [](const SeenBox& box) { return box.text.empty(); });  // the sheets
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0].text, u"保存領域が不足しています。\n不要なメールを削除してください。");
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(plat::IsWindow(frameHwnd_)) << "the program closed";
}

// A draft opened and kept again with a few hundred bytes left: the draft is
// stored, and what the person is told says so.
TEST_F(FullDiskJourney, KeepingAnEditedDraftOnANearlyFullDisk) {
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(NewMail(40187, [&](plat::HWND sheet) {  // テキストメール
    TypeInto(driver_->FindById(1071, sheet), u"a@example.jp");
    driver_->AnswerNextModal(plat::IDYES);  // kept as a draft
    EXPECT_TRUE(driver_->TapTitleOk());
  }));
  uint32_t drafts = 0;
  ASSERT_TRUE(GetSpecialFolderId(kFolderDrafts, &drafts));
  NXMainFolderTreeCtrl& tree = frame->FolderTree();
  for (plat::HTREEITEM item = tree.GetRootItem(); item; item = tree.GetNextSiblingItem(item)) {
    if (std::u16string(tree.GetItemText(item)).find(u"下書き") != 0) continue;
    plat::RECT r{};
    ASSERT_TRUE(tree.GetItemRect(item, &r, true));
    tree.ClientToScreen(&r);
    driver_->TapAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    driver_->AdvanceClock(300);
  }
  ASSERT_EQ(frame->MessageList().GetItemCount(), 1);
  TakeBoxes();
  ASSERT_TRUE(OpenRow(0, [&](plat::HWND sheet) {
    TypeInto(driver_->FindById(1069, sheet), u"打ち合わせ");  // the subject
    plat::test::SetWriteBudget(800);
    driver_->AnswerNextModal(plat::IDYES);  // kept as a draft
    EXPECT_TRUE(driver_->TapTitleOk());
  }));
  plat::test::ResetFileFaults();
  std::vector<SeenBox> boxes = TakeBoxes();
  std::erase_if(boxes, [](const SeenBox& box) { return box.text.empty(); });
  ASSERT_EQ(boxes.size(), 2u);  // the question, then what happened
  EXPECT_EQ(boxes[1].text.find(u"メールは保存しましたが"), 0u) << plat::WideToUtf8(boxes[1].text);
  std::vector<uint32_t> ids;
  ASSERT_TRUE(GetMessageIdsWithRepair(drafts, &ids));
  ASSERT_EQ(ids.size(), 1u);
  NXComposeData stored;
  ASSERT_TRUE(LoadMessageForEdit(ids[0], &stored));
  EXPECT_EQ(stored.subject, u"打ち合わせ");
}

// A folder whose mail list is longer than the room a deleted mail frees:
// the mail is gone from the list the person sees and from the store's, and
// every other row still fills, though the list file could not be written
// then. Before, the list went on naming the mail without its file, and the
// rows stopped filling where it stood.
TEST_F(FullDiskJourney, DeletingFromALongListWhoseRewriteFindsNoRoom) {
  constexpr int kMails = 80;
  for (int i = 0; i < kMails; ++i)
    ASSERT_NE(StoreMail(inbox_, 1, true, "a@example.jp", "me@example.jp", "mail " + std::to_string(i)), kNoMessage);
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->MessageList().GetItemCount(), kMails);
  TakeBoxes();

  const std::u16string deleted(frame->MessageList().GetItemText(0, 1));
  ASSERT_NO_FATAL_FAILURE(DeleteFirstRowOnAFullDisk(frame));
  driver_->PumpUntilIdle();
  const std::vector<SeenBox> boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u) << plat::WideToUtf8(boxes.back().text);  // the question alone

  NXMainMessageListCtrl& list = frame->MessageList();
  ASSERT_EQ(list.GetItemCount(), kMails - 1);
  for (int i = 0; i < list.GetItemCount(); ++i) {
    const std::u16string subject(list.GetItemText(i, 1));
    EXPECT_TRUE(subject.starts_with(u"mail ")) << i;
    EXPECT_NE(subject, deleted);
  }
  std::vector<uint32_t> ids;
  ASSERT_TRUE(GetMessageIdsWithRepair(inbox_, &ids));
  EXPECT_EQ(ids.size(), static_cast<size_t>(kMails - 1));
}

}  // namespace
}  // namespace quillo_test
