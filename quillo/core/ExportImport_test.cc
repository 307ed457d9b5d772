/*
 * Drives the export and import dialogs as a user would and checks the files, folders and
 * remembered directories they leave behind. Each modal dialog blocks the call that opens it, so a
 * test first queues handlers with the driver and then runs the command; the handlers fill in
 * fields and post button commands from inside. The fixture supplies an account, its inbox, a
 * device folder and three mail texts that serve as both input and expected output. Boxes are
 * drained by each reading, so the order of the checks matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/Files.h"
#include "platform/shell/ShellScreen.h"
#include "platform/time/TimeTestHooks.h"
#include "platform/windows/Controls.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXExportDlg.h"
#include "quillo/core/TargetFolderChoice.h"
#include "quillo/foundation/NXSetTargetFolderPage.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

constexpr int kExplorerSelectAll = 40064;
// Answers the progress dialog's start with nothing, so the run is not cancelled.
constexpr int kIgnoredButton = 0x7F00;

// A file that cannot be opened reads as empty text, so a comparison with a mail text fails. `c` is
// an int to keep EOF apart from a byte 0xFF.
std::string ReadDeviceFile(const std::u16string& path) {
  std::string text;
  if (std::FILE* f = WFopen(path, u"rb")) {
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    std::fclose(f);
  }
  return text;
}

// The ASSERT returns from this helper alone; the calling test goes on after a failure.
void WriteDeviceFile(const std::u16string& path, const std::string& text) {
  std::FILE* f = WFopen(path, u"wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

class ExportImportTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    StartShellScreen();
    // The transfers run on worker threads that the dialog waits for.
    test::SetClockSpeed(1);
    ASSERT_TRUE(CreateAccount(u"仕事"));
    ASSERT_TRUE(SelectAccount(u"仕事"));
    ASSERT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox_));
    ASSERT_TRUE(CreateDirectory(u"\\My Documents"));
    // texts_[0] holds subject 件名1 and texts_[2] holds 件名3. The export test stores mails with the
    // same arguments, so its files can be compared with these texts directly.
    for (int i = 1; i <= 3; ++i) texts_.push_back(MailText("a@example.jp", "me@example.jp", "件名" + std::to_string(i)));
  }
  void TearDown() override {
    StopShellScreen();
    QuilloTest::TearDown();
  }
  // The texts of the boxes shown since the last call.
  std::vector<std::u16string> BoxTexts() {
    std::vector<std::u16string> out;
    for (const auto& box : TakeBoxes())
      if (!box.text.empty()) out.push_back(box.text);
    return out;
  }
  // Posted, not sent: the command is handled when messages are next pumped, so a handler can
  // return or pump while the dialog acts on it.
  static void Ok(HWND dialog, WPARAM code = IDOK) {
    PostMessageW(dialog, WM_COMMAND, code, 0);
  }

  uint32_t inbox_ = 0;
  std::vector<std::string> texts_;
};

TEST_F(ExportImportTest, ExportRefusesWhatIsNotAFolderWritesEachMessageAndStartsNextTimeWhereItWent) {
  std::vector<uint32_t> ids;
  for (int i = 1; i <= 3; ++i) {
    ids.push_back(StoreMail(inbox_, 1, false, "a@example.jp", "me@example.jp", "件名" + std::to_string(i)));
    ASSERT_NE(ids.back(), kNoMessage);
  }
  ASSERT_TRUE(CreateDirectory(u"\\My Documents\\out"));
  WriteDeviceFile(u"\\My Documents\\note.txt", "x");

  std::vector<std::u16string> refusals;
  std::u16string shownFirst;
  driver_->AnswerNextModalWith([&](HWND dialog) {
    driver_->PumpUntilIdle();
    HWND field = GetDlgItem(dialog, kExportFolderFieldId);
    shownFirst = GetWindowTextString(field);
    // The browse button keeps off the right edge by the field's left margin.
    RECT frame{}, edit{}, browse{};
    GetWindowRect(dialog, &frame);
    GetWindowRect(field, &edit);
    GetWindowRect(GetDlgItem(dialog, kExportBrowseCommand), &browse);
    // The right margin of the button must be at least the left margin of the field. With a frame
    // from 0 to 240 and the field starting at 8, the button may reach 232 at most.
    EXPECT_GE(frame.right - browse.right, edit.left - frame.left);
    EXPECT_GT(browse.left, edit.right);
    std::string why;
    EXPECT_TRUE(test::TestDriver::MatchesReference(driver_->Capture(), QUILLO_TESTDATA "/export_dialog.png", &why))
        << why;
    // A file, a path that does not exist and an empty field must each be refused with the dialog
    // left open. Draining the boxes in every round collects the three texts compared later.
    for (const char16_t* wrong : {u"\\My Documents\\note.txt", u"\\My Documents\\nosuch", u""}) {
      SetWindowTextW(field, wrong);
      Ok(dialog);
      driver_->PumpUntilIdle();
      ASSERT_TRUE(IsWindow(dialog));
      for (auto& text : BoxTexts()) refusals.push_back(text);
    }
    SetWindowTextW(field, u"\\My Documents\\out");
    // The answer is queued before OK is posted, because the progress dialog opens while the
    // messages are pumped.
    driver_->AnswerNextModal(kIgnoredButton);
    Ok(dialog);
    driver_->PumpUntilIdle();
  });
  EXPECT_EQ(RunExportDialog(nullptr, ids), IDOK);
  EXPECT_EQ(shownFirst, u"\\My Documents");
  EXPECT_EQ(refusals, std::vector<std::u16string>(3, LoadResourceText(20140)));
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{LoadResourceText(20047)});
  // Files are numbered from 0 in the order of `ids`: i = 1 reads EML00001.eml and expects
  // texts_[1], the mail with subject 件名2.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ReadDeviceFile(u"\\My Documents\\out\\EML0000" + std::u16string(1, u'0' + i) + u".eml"), texts_[i]) << i;
  std::u16string remembered;
  EXPECT_TRUE(GetLastExportDir(&remembered));
  EXPECT_EQ(remembered, u"\\My Documents\\out");

  // The next export starts there; browsing starts there too; cancelled, it
  // writes nothing.
  std::u16string browsed;
  driver_->AnswerNextModalWith([&](HWND dialog) {
    driver_->PumpUntilIdle();
    shownFirst = GetWindowTextString(GetDlgItem(dialog, kExportFolderFieldId));
    // SendMessageW below does not return until the browse window has closed, so the handler for
    // that window must be queued first.
    driver_->AnswerNextModalWith([&](HWND explorer) {
      driver_->PumpUntilIdle();
      Ok(explorer);
      driver_->PumpUntilIdle();
    });
    SendMessageW(dialog, WM_COMMAND, kExportBrowseCommand, 0);
    driver_->PumpUntilIdle();
    browsed = GetWindowTextString(GetDlgItem(dialog, kExportFolderFieldId));
    Ok(dialog, IDCANCEL);
  });
  EXPECT_EQ(RunExportDialog(nullptr, ids), IDCANCEL);
  EXPECT_EQ(shownFirst, u"\\My Documents\\out");
  EXPECT_EQ(browsed, u"\\My Documents\\out\\");
  // The first export used the numbers 0 to 2, so a further file would show up as EML00003.eml.
  EXPECT_EQ(GetFileAttributes(u"\\My Documents\\out\\EML00003.eml"), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(BoxTexts().empty());
}

// Runs the import twice, first without choosing files and then with a new target folder, and
// finally opens the folder choice to see the new folder there.
TEST_F(ExportImportTest, ImportGoesIntoAFolderMadeOnTheTargetPageAndRemembersTheFolderOnlyWhenFilesWereChosen) {
  for (int i = 0; i < 3; ++i)
    WriteDeviceFile(u"\\My Documents\\EML0000" + std::u16string(1, u'0' + i) + u".eml", texts_[i]);
  WriteDeviceFile(u"\\My Documents\\note.txt", "not mail");

  // Cancelled file choice: nothing imported, nothing remembered, no notice.
  driver_->AnswerNextModal(IDOK);  // the sheet, on the inbox
  EXPECT_FALSE(RunImportCommand(nullptr));
  std::u16string remembered;
  EXPECT_FALSE(GetLastImportDir(&remembered));
  std::vector<uint32_t> inboxIds;
  ASSERT_TRUE(GetMessageIdsWithRepair(inbox_, &inboxIds));
  EXPECT_TRUE(inboxIds.empty());
  EXPECT_TRUE(BoxTexts().empty());

  driver_->AnswerNextModalWith([&](HWND sheet) {
    driver_->PumpUntilIdle();
    EXPECT_EQ(GetWindowTextString(driver_->FindById(kTargetExistingChoiceId, sheet)), u"既存のフォルダにインポートする");
    driver_->Tap(driver_->FindById(kTargetNewChoiceId, sheet));
    driver_->Tap(driver_->FindById(kTargetNewNameId, sheet));
    driver_->Text(u"取込");
    PostMessageW(sheet, WM_COMMAND, MAKEWPARAM(IDOK, kSheetOkCode), 0);
    driver_->PumpUntilIdle();
  });
  // Queued answers are used in the order the dialogs open: the target sheet, then the file window.
  // The one for the progress dialog is added from inside the latter.
  driver_->AnswerNextModalWith([&](HWND explorer) {
    driver_->PumpUntilIdle();
    // Sent, so the selection is complete before OK is posted.
    SendMessageW(explorer, WM_COMMAND, kExplorerSelectAll, 0);
    driver_->PumpUntilIdle();
    driver_->AnswerNextModal(kIgnoredButton);
    Ok(explorer);
    driver_->PumpUntilIdle();
  });
  EXPECT_TRUE(RunImportCommand(nullptr));
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{LoadResourceText(20049)});
  EXPECT_TRUE(GetLastImportDir(&remembered));
  EXPECT_EQ(remembered, u"\\My Documents");

  std::vector<NXFolderInfo> folders;
  ASSERT_TRUE(ListUserFolders(0, &folders));
  // Exactly one folder also shows that the cancelled first run created none. The count of three
  // below shows that note.txt did not become a message.
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0].name, u"取込");
  std::vector<uint32_t> imported;
  ASSERT_TRUE(GetMessageIdsWithRepair(folders[0].folderId, &imported));
  EXPECT_EQ(imported.size(), 3u);

  // The next choice offers it in the tree.
  bool inTree = false;
  driver_->AnswerNextModalWith([&](HWND sheet) {
    driver_->PumpUntilIdle();
    // The cast is unchecked and relies on the control with this id being a folder tree.
    // FromHandlePermanent gives null when no lasting object is attached to the window.
    auto* tree = static_cast<NXFolderTreeCtrl*>(CWnd::FromHandlePermanent(driver_->FindById(kTargetFolderTreeId, sheet)));
    ASSERT_NE(tree, nullptr);
    // The new folder must hang below the top-level item that holds the inbox, not merely exist in
    // the store. If the handler stops early, `inTree` stays false and the test fails.
    inTree = tree->FindChildItem(folders[0].folderId, tree->FindTopLevelItem(inbox_)) != nullptr;
  });
  uint32_t target = 0;
  EXPECT_FALSE(ChooseMoveTarget(nullptr, &target));
  EXPECT_TRUE(inTree);
}

}  // namespace
