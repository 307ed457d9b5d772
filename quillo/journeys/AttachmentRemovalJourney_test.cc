// Removing attachments as a person does in the view window: 添付ファイルを削除
// from one attachment's menu (a tap on it) removes that one and keeps the
// others whole; the menu's command that removes every attachment says so,
// and how many, before it does, in the view window and in the main window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "platform/controls/ListView.h"
#include "quillo/journeys/JourneySupport.h"

namespace quillo_test {
namespace {

using AttachmentRemovalJourney = JourneyTest;

constexpr int kAttachmentList = 1074;
constexpr plat::UINT kRemoveThisAttachment = 40206;
constexpr plat::UINT kRemoveAllAttachments = 40154;

std::string Part(const std::string& name, const std::string& base64) {
  return "--B\r\nContent-Type: application/octet-stream; name=\"" + name +
         "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" + name +
         "\"\r\n\r\n" + base64 + "\r\n";
}

// The names of the stored mail's attachments, with their bytes.
std::vector<std::string> StoredAttachments(uint32_t id) {
  Email email;
  std::string raw;
  EXPECT_TRUE(DecodeStoredMessage(id, &email, &raw));
  std::vector<std::string> out;
  for (const Enclosure& part : email.attachments) {
    std::string bytes;
    EmlCompose::EnclosureRun run;
    EmlCompose().GetEnclosureBytes(raw, part, &run, &bytes);
    out.push_back(plat::WideToUtf8(part.fileName) + "=" + bytes);
  }
  EXPECT_NE(raw.find("see the files"), std::string::npos) << "the text stays";
  return out;
}

TEST_F(AttachmentRemovalJourney, OneAttachmentsMenuRemovesThatOneAndTheMenuSaysHowManyGoAtOnce) {
  ASSERT_TRUE(ImportMails(inbox_, {"From: a@example.jp\r\nTo: testuser@localhost\r\nSubject: files\r\n"
                                   "Date: Thu, 17 Dec 2026 09:00:00 +0000\r\n"
                                   "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
                                   "--B\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nsee the files\r\n" +
                                   Part("a.txt", "QUFB") + Part("b.txt", "QkJC") + Part("c.txt", "Q0ND") +
                                   "--B--\r\n"}));
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->MessageList().GetItemCount(), 1);
  std::vector<uint32_t> ids;
  GetMessageIdsWithRepair(inbox_, &ids);
  ASSERT_EQ(ids.size(), 1u);

  plat::RECT row{};
  ASSERT_TRUE(frame->MessageList().GetItemRect(0, &row, plat::LVIR_LABEL));
  frame->MessageList().ClientToScreen(&row);
  int shownAfterOne = -1;
  std::vector<std::u16string> questions;
  bool opened = false;
  driver_->AnswerNextModalWith([&](plat::HWND view) {
    driver_->PumpUntilIdle();
    opened = true;
    const plat::HWND list = driver_->FindById(kAttachmentList, view);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(plat::SendMessageW(list, plat::LVM_GETITEMCOUNT, 0, 0), 3);
    // b.txt tapped: its menu, 添付ファイルを削除, Yes.
    plat::RECT item{};
    item.left = plat::LVIR_LABEL;
    plat::SendMessageW(list, plat::LVM_GETITEMRECT, 1, reinterpret_cast<plat::LPARAM>(&item));
    plat::MapWindowPoints(list, nullptr, reinterpret_cast<plat::POINT*>(&item), 2);
    driver_->AnswerNextMenu(kRemoveThisAttachment);
    driver_->AnswerNextModal(plat::IDYES);
    driver_->TapAt((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    driver_->PumpUntilIdle();
    shownAfterOne = static_cast<int>(plat::SendMessageW(driver_->FindById(kAttachmentList, view),
                                                        plat::LVM_GETITEMCOUNT, 0, 0));
    ScreenMatches("journey_one_attachment_removed.png");
    // Every attachment at once, from メニュー: the question says so; No.
    driver_->AnswerNextModal(plat::IDNO);
    MenuCommand(u"メニュー", kRemoveAllAttachments);
    driver_->TapTitleOk();
  });
  driver_->TapAt((row.left + row.right) / 2, (row.top + row.bottom) / 2);
  if (!opened) driver_->TapAt((row.left + row.right) / 2, (row.top + row.bottom) / 2);
  driver_->AdvanceClock(300);
  ASSERT_TRUE(opened);
  EXPECT_EQ(shownAfterOne, 2);
  EXPECT_EQ(StoredAttachments(ids[0]), (std::vector<std::string>{"a.txt=AAA", "c.txt=CCC"}));
  // The main window's list: the row's menu, 添付ファイルを削除 asks the same; No.
  driver_->AnswerNextMenu(kRemoveAllAttachments);
  driver_->AnswerNextModal(plat::IDNO);
  driver_->HoldAt((row.left + row.right) / 2, (row.top + row.bottom) / 2);
  driver_->AdvanceClock(300);
  EXPECT_EQ(StoredAttachments(ids[0]).size(), 2u);
  const auto texts = BoxTexts(*driver_);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), u"添付ファイル「b.txt」を削除します。\nよろしいですか?"), 1)
      << texts.size();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), u"添付ファイル2件をすべて削除します。\nよろしいですか?"), 2);
}

}  // namespace
}  // namespace quillo_test
