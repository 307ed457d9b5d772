// A folder's mail exported to My Documents as files and imported into
// another folder, through the main window's menus and dialogs.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/controls/ListView.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"
#include "quillo/journeys/JourneySupport.h"

namespace quillo_test {
namespace {

using ExportImportJourney = JourneyTest;

TEST_F(ExportImportJourney, ExportedMailComesBackByImport) {
  ASSERT_NE(StoreMail(inbox_, 1, false, "a@example.jp", "me@example.jp", "first"), kNoMessage);
  ASSERT_NE(StoreMail(inbox_, 1, false, "b@example.jp", "me@example.jp", "second"), kNoMessage);
  uint32_t archive = 0;
  ASSERT_TRUE(CreateUserFolder(inbox_, u"保管", &archive));
  ASSERT_TRUE(plat::CreateDirectory(u"\\My Documents"));
  ASSERT_NE(Start(), nullptr);

  // The list's メニュー → 編集 → すべて選択, then → エクスポート: the export
  // dialog offers My Documents; its OK soft key.
  driver_->TapAt(90, 500);  // the list's empty part beside the popup: the list takes the focus
  SubMenuItem(u"メニュー", u"編集", u"すべて選択");
  bool exportShown = false;
  driver_->AnswerNextModalWith([&](plat::HWND dialog) {
    driver_->PumpUntilIdle();
    exportShown = true;
    EXPECT_EQ(plat::GetWindowTextString(driver_->FindById(1048, dialog)), u"\\My Documents");
    driver_->LetNextModalRun();  // the progress dialog ends on its worker's command
    plat::test::SetClockSpeed(1);
    EXPECT_TRUE(driver_->TapSoftKey(u"OK"));
  });
  SubMenuItem(u"メニュー", u"編集", u"エクスポート");
  plat::test::SetClockSpeed(0);
  ASSERT_TRUE(exportShown);
  EXPECT_EQ(driver_->ModalsSeen().back().text, u"メールをエクスポートしました。");
  std::set<std::string> subjects;
  for (const auto& e : std::filesystem::directory_iterator(root_.Host("\\My Documents"))) {
    EXPECT_EQ(e.path().extension(), ".eml") << e.path();
    const std::string text = plat::test::ReadHostFile(e.path().string());
    const size_t at = text.find("Subject: ");
    if (at != std::string::npos) subjects.insert(text.substr(at + 9, text.find('\r', at) - at - 9));
  }
  EXPECT_EQ(subjects, (std::set<std::string>{"first", "second"}));

  // The tree's メニュー → インポート: the folder 保管 from the drop-down
  // tree, OK; the files' メニュー → すべて選択, the title bar's ok.
  driver_->TapAt(60, 90);  // the inbox in the tree: the tree takes the focus
  bool importShown = false;
  driver_->AnswerNextModalWith([&](plat::HWND dialog) {
    driver_->PumpUntilIdle();
    importShown = true;
    driver_->Tap(driver_->FindById(1128, dialog));
    driver_->TapAt(180, 223);  // 保管, under the inbox
    driver_->AnswerNextModalWith([&](plat::HWND) {
      driver_->PumpUntilIdle();
      MenuCommand(u"メニュー", 40064);  // すべて選択
      driver_->LetNextModalRun();
      plat::test::SetClockSpeed(1);
      EXPECT_TRUE(driver_->TapTitleOk());
    });
    EXPECT_TRUE(driver_->TapSoftKey(u"OK"));
  });
  MenuCommand(u"メニュー", 40105);
  plat::test::SetClockSpeed(0);
  ASSERT_TRUE(importShown);
  EXPECT_EQ(driver_->ModalsSeen().back().text, u"メールをインポートしました。");
  std::vector<uint32_t> imported, kept;
  GetMessageIdsWithRepair(archive, &imported);
  GetMessageIdsWithRepair(inbox_, &kept);
  EXPECT_EQ(imported.size(), 2u);
  EXPECT_EQ(kept.size(), 2u);

  // 保管 tapped in the tree shows the two mails.
  driver_->AdvanceClock(300);
  driver_->TapAt(120, 125);
  driver_->AdvanceClock(300);
  EXPECT_EQ(Frame()->MessageList().GetItemCount(), 2);
  ScreenMatches("export_import_archive.png");
}

// Files from other programs, one of them no mail (no sender): the others
// are imported, a mail without a date among them, and the one passed over
// is named when the import ends.
TEST_F(ExportImportJourney, AFileThatIsNoMailIsNamedAndTheOthersImported) {
  ASSERT_TRUE(plat::CreateDirectory(u"\\My Documents"));
  const std::string noFrom = "To: me@example.jp\r\nSubject: draft\r\nDate: Tue, 15 Dec 2026 10:00:00 +0900\r\n\r\nx\r\n";
  const std::string noDate = "From: c@example.jp\r\nTo: me@example.jp\r\nSubject: undated\r\n\r\nx\r\n";
  for (const auto& [name, text] : {std::pair<std::string, std::string>{"a.eml", MailText("a@example.jp", "me@example.jp", "first")},
                                   {"b.eml", noFrom},
                                   {"c.eml", noDate}})
    plat::test::WriteHostFile(root_.Host("\\My Documents\\" + name), text);
  ASSERT_NE(Start(), nullptr);
  driver_->TapAt(60, 90);  // the inbox in the tree: the tree takes the focus
  bool named = false;
  driver_->AnswerNextModalWith([&](plat::HWND) {
    driver_->PumpUntilIdle();
    driver_->AnswerNextModalWith([&](plat::HWND) {
      driver_->PumpUntilIdle();
      MenuCommand(u"メニュー", 40064);  // すべて選択
      driver_->LetNextModalRun();
      driver_->AnswerNextModalWith([&](plat::HWND) {
        driver_->PumpUntilIdle();
        named = true;
        ScreenMatches("import_file_skipped.png");
      });
      plat::test::SetClockSpeed(1);
      EXPECT_TRUE(driver_->TapTitleOk());
    });
    EXPECT_TRUE(driver_->TapSoftKey(u"OK"));
  });
  MenuCommand(u"メニュー", 40105);
  plat::test::SetClockSpeed(0);
  ASSERT_TRUE(named);
  EXPECT_EQ(driver_->ModalsSeen().back().text, u"1件のファイルを取り込めませんでした: b.eml");
  std::vector<uint32_t> inbox;
  GetMessageIdsWithRepair(inbox_, &inbox);
  EXPECT_EQ(inbox.size(), 2u);
}

TEST_F(ExportImportJourney, TheFolderFieldStaysAFramedEditAfterBrowsing) {
  ASSERT_NE(StoreMail(inbox_, 1, false, "a@example.jp", "me@example.jp", "first"), kNoMessage);
  ASSERT_TRUE(plat::CreateDirectory(u"\\My Documents"));
  ASSERT_TRUE(plat::CreateDirectory(u"\\My Documents\\保存"));
  ASSERT_NE(Start(), nullptr);
  driver_->TapAt(90, 500);
  SubMenuItem(u"メニュー", u"編集", u"すべて選択");
  bool shown = false;
  driver_->AnswerNextModalWith([&](plat::HWND dialog) {
    driver_->PumpUntilIdle();
    shown = true;
    const plat::HWND field = driver_->FindById(1048, dialog);
    // 参照...: the folder chooser opens on My Documents; its OK takes it.
    driver_->AnswerNextModalWith([&](plat::HWND chooser) {
      driver_->PumpUntilIdle();
      EXPECT_TRUE(driver_->TapTitleOk());
    });
    driver_->Tap(driver_->FindById(1072, dialog));
    driver_->PumpUntilIdle();
    EXPECT_TRUE(plat::IsWindowVisible(field));
    EXPECT_EQ(plat::GetFocus(), field) << "the field takes the focus back";
    ScreenMatches("export_after_browse.png");
    driver_->Back();
  });
  SubMenuItem(u"メニュー", u"編集", u"エクスポート");
  EXPECT_TRUE(shown);
}

// In the import's file chooser, "A" typed on the list selects every file,
// also after a tap on one row, as the menu's すべて選択 does.
TEST_F(ExportImportJourney, ATypedOnTheFileListSelectsEveryFile) {
  ASSERT_TRUE(plat::CreateDirectory(u"\\My Documents"));
  for (const char* name : {"a.eml", "b.eml", "c.eml"})
    plat::test::WriteHostFile(root_.Host(std::string("\\My Documents\\") + name),
                              MailText("a@example.jp", "me@example.jp", name));
  ASSERT_NE(Start(), nullptr);
  driver_->TapAt(60, 90);  // the inbox in the tree: the tree takes the focus
  int selected = -1;
  driver_->AnswerNextModalWith([&](plat::HWND dialog) {
    driver_->PumpUntilIdle();
    driver_->AnswerNextModalWith([&](plat::HWND chooser) {
      driver_->PumpUntilIdle();
      const plat::HWND list = driver_->FindById(1002, chooser);
      ASSERT_NE(list, nullptr);
      TapListRow(driver_.get(), list, 1);
      driver_->AdvanceClock(300);
      driver_->Text(u"A");
      driver_->AdvanceClock(300);
      selected = static_cast<int>(plat::SendMessageW(list, plat::LVM_GETSELECTEDCOUNT, 0, 0));
      driver_->Back();
    });
    EXPECT_TRUE(driver_->TapSoftKey(u"OK"));
  });
  MenuCommand(u"メニュー", 40105);
  EXPECT_EQ(selected, 3);
}

}  // namespace
}  // namespace quillo_test
