/*
 * Runs the folder name dialogs modally under a test driver and checks their result, message and
 * final name. Run has the driver answer the dialog with OK, which lands in Tapped::OnOK; this
 * enters the text, calls the real handler and cancels the dialog if a message box appeared, so
 * that DoModal returns. Run then turns the box's text back into a message id. The two table-driven
 * tests go through this path, while the last test creates its dialog without a modal loop to look
 * at its title, size and picture.
 */
#include "quillo/foundation/NXFolderNameDlg.h"

#include <gtest/gtest.h>

#include "platform/files/Files.h"
#include "platform/text/CodePage.h"
#include "platform/windows/Controls.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

// Tapped is not part of the fixture and reaches the driver through this pointer. It is valid only
// between SetUp and TearDown, which clears it before the base fixture is torn down.
plat::test::TestDriver* g_driver = nullptr;

// Runs the dialog's OK as a tap on it would; a refused name leaves the
// dialog open, so the test then cancels it, noting how the field was left.
template <class Dialog>
class Tapped : public Dialog {
 public:
  using Dialog::Dialog;
  bool refused = false;
  bool fieldReady = false;  // focused, its whole text selected
  const char16_t* typed = nullptr;  // what the person typed over the name shown first

  void OnOK() override {
    // Set just before OK is handled, after OnInitDialog has seen the starting name. Setting the
    // text by code also passes by the edit's typing limit, which lets the eleven-character case
    // reach the length check.
    if (typed) ::plat::SetWindowTextW(::plat::GetDlgItem(this->m_hWnd, kFolderNameFieldId), typed);
    // A refusal is recognised by a new modal box. An accepted name and an empty one both leave the
    // count unchanged, and the dialog has then ended itself.
    const size_t boxes = g_driver->ModalsSeen().size();
    Dialog::OnOK();
    if (g_driver->ModalsSeen().size() == boxes) return;
    refused = true;
    HWND field = ::plat::GetDlgItem(this->m_hWnd, kFolderNameFieldId);
    DWORD start = 0, end = 0;
    ::plat::SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // Selecting 0 to -1 reads back as 0 to the text length, so these three conditions together
    // confirm what a refusal must leave behind.
    fieldReady = ::plat::GetFocus() == field && start == 0 &&
                 end == static_cast<DWORD>(::plat::GetWindowTextLengthW(field));
    // The refused dialog is still open; without this its modal loop would go on waiting.
    this->EndDialog(IDCANCEL);
  }
};

struct Outcome {
  INT_PTR result;
  // Holds 1 when a box appeared whose text matches none of the four known messages.
  uint32_t box;  // the refusal's message, 0 when none
  std::u16string name;
};

class FolderNameTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    g_driver = driver_.get();
  }
  void TearDown() override {
    g_driver = nullptr;
    QuilloTest::TearDown();
  }
  template <class Dialog>
  Outcome Run(Tapped<Dialog>& dlg) {
    driver_->AnswerNextModal(IDOK);
    // Braced initialisers are evaluated from left to right, so DoModal has finished before m_name
    // is read.
    Outcome out{dlg.DoModal(), 0, dlg.m_name.str()};
    // The dialog itself, then the box of a refusal.
    auto boxes = TakeBoxes();
    EXPECT_EQ(boxes.size(), dlg.refused ? 2u : 1u);
    if (dlg.refused) {
      EXPECT_TRUE(dlg.fieldReady);
      // The box offers only its text, so each known id is loaded and compared to find the one that
      // was shown.
      for (uint32_t id : {20048u, 20159u, 20160u, 20161u})
        if (boxes.back().text == LoadResourceText(id)) out.box = id;
      if (!out.box) out.box = 1;  // another box (the framework's length check)
    }
    return out;
  }
  // Leaves typed null, so OK reads the name that the dialog showed first.
  Outcome CreateOnFileSystem(const char16_t* parent, const std::u16string& name) {
    Tapped<NXSetFileSystemFolderNameDlg> dlg;
    dlg.m_parentPath = parent;
    dlg.m_name = name;
    return Run(dlg);
  }
};

bool Exists(std::u16string_view path) { return plat::GetFileAttributes(path) != plat::INVALID_FILE_ATTRIBUTES; }

// The cases share one file system and run in order. The first creates a folder that the last check
// of this test relies on to be refused as existing.
TEST_F(FolderNameTest, FileSystemFolderIsCreatedOrRefusedWithTheRightMessage) {
  ASSERT_TRUE(plat::CreateDirectory(u"\\My Documents"));
  ASSERT_TRUE(plat::CreateDirectory(u"\\My Documents\\既存"));
  const std::u16string atLimit(256 - 14, u'a');  // "\My Documents\" + name: 256 characters
  struct Case {
    const char16_t* parent;
    std::u16string name;
    INT_PTR result;
    uint32_t box;
    std::u16string created;  // empty: nothing to look for
  } cases[] = {
      {u"\\My Documents", u"  新しいフォルダ  ", IDOK, 0, u"\\My Documents\\新しいフォルダ"},
      {u"\\My Documents", u"   ", IDCANCEL, 0, u""},
      // Refused before any attempt: the parent does not even exist.
      {u"\\NoSuch", u"a:b", IDCANCEL, 20159, u""},
      {u"\\NoSuch", u"x", IDCANCEL, 20161, u""},
      {u"\\My Documents", u"既存", IDCANCEL, 20048, u""},
      {u"\\My Documents", u"既存 ", IDCANCEL, 20048, u""},
      {u"\\My Documents", atLimit, IDOK, 0, u"\\My Documents\\" + atLimit},
      {u"\\My Documents", atLimit + u"b", IDCANCEL, 20160, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::WideToUtf8(c.name));
    Outcome out = CreateOnFileSystem(c.parent, c.name);
    EXPECT_EQ(out.result, c.result);
    EXPECT_EQ(out.box, c.box);
    // Only accepted names carry a path here; they must be found on the file system under the
    // trimmed name.
    if (!c.created.empty()) {
      EXPECT_TRUE(Exists(c.created));
    }
  }
  // The parent does not exist, so an attempt to create would give 20161. Getting 20159 for each
  // character shows that the name is checked first.
  for (char16_t forbidden : std::u16string_view(u"\\/:*?\"<>|")) {
    SCOPED_TRACE(static_cast<int>(forbidden));
    EXPECT_EQ(CreateOnFileSystem(u"\\NoSuch", std::u16string(u"a") + forbidden).box, 20159u);
  }
  EXPECT_EQ(CreateOnFileSystem(u"\\My Documents", u"  新しいフォルダ  ").name, u"新しいフォルダ")
      << "the trimmed name, here refused as existing, stays in the field";
}

// Sets up one account with two user folders under the inbox, one under the sent folder and none
// under the drafts, so that the cases can tell the folder families apart. The account is selected
// before its folders are looked up. A failed ASSERT in SetUp keeps the test body from running.
class MailFolderNameTest : public FolderNameTest {
 protected:
  void SetUp() override {
    FolderNameTest::SetUp();
    ASSERT_TRUE(CreateAccount(u"仕事"));
    ASSERT_TRUE(SelectAccount(u"仕事"));
    ASSERT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox_));
    ASSERT_TRUE(GetSpecialFolderId(kFolderSent, &sent_));
    ASSERT_TRUE(GetSpecialFolderId(kFolderDrafts, &drafts_));
    ASSERT_TRUE(CreateUserFolder(inbox_, u"会議", &meetings_));
    ASSERT_TRUE(CreateUserFolder(inbox_, u"Private", &personal_));
    ASSERT_TRUE(CreateUserFolder(sent_, u"送信済A", &sentA_));
  }
  // The start text is in m_name when the dialog opens and decides which sibling name stays
  // allowed; the typed text replaces it at OK. An empty typed text is not null, so it does clear
  // the field.
  Outcome Name(uint32_t folderId, const char16_t* start, const char16_t* typed) {
    Tapped<NXSetMessageFolderNameDlg> dlg;
    dlg.m_value = folderId;
    dlg.m_name = start;
    dlg.typed = typed;
    return Run(dlg);
  }
  uint32_t inbox_ = 0, sent_ = 0, drafts_ = 0, meetings_ = 0, personal_ = 0, sentA_ = 0;
};

// Covers both roles of the folder id, parent when creating and the folder itself when renaming.
// The value 1 expected for eleven characters stands for the framework's own length message, which
// is not among the four ids.
TEST_F(MailFolderNameTest, NameIsCheckedAgainstTheFolderFamilyOnly) {
  struct Case {
    const char* what;
    uint32_t folder;
    const char16_t* start;
    const char16_t* typed;
    INT_PTR result;
    uint32_t box;
  } cases[] = {
      {"new under the inbox, a sibling's name", inbox_, u"", u"会議", IDCANCEL, 20048},
      {"new under a user folder: the whole inbox family", personal_, u"", u"会議", IDCANCEL, 20048},
      {"letter case makes another name", inbox_, u"", u"private", IDOK, 0},
      {"the sent family is another family", sent_, u"", u"会議", IDOK, 0},
      {"the sent family's own names", sentA_, u"", u"送信済A", IDCANCEL, 20048},
      {"no list under the drafts", drafts_, u"", u"会議", IDOK, 0},
      {"renamed to its own name", meetings_, u"会議", u"会議", IDOK, 0},
      {"renamed to a sibling's name", meetings_, u"会議", u"Private", IDCANCEL, 20048},
      {"left empty", inbox_, u"", u"", IDCANCEL, 0},
      {"ten characters", inbox_, u"", u"0123456789", IDOK, 0},
      {"eleven: the framework's length check", inbox_, u"", u"0123456789A", IDCANCEL, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome out = Name(c.folder, c.start, c.typed);
    EXPECT_EQ(out.result, c.result);
    EXPECT_EQ(out.box, c.box);
    if (c.result == IDOK) {
      // Compared for accepted names only, since a cancelled dialog takes none.
      EXPECT_EQ(out.name, c.typed);
    }
  }
}

TEST_F(MailFolderNameTest, CaptionReplacesTheTitleAndTheDialogKeepsItsSize) {
  Tapped<NXSetMessageFolderNameDlg> dlg;
  dlg.m_value = inbox_;
  dlg.SetCaption(u"フォルダ作成");
  // Created without a modal loop so that the test can go on while the window exists; it therefore
  // has to destroy the window itself at the end.
  ASSERT_TRUE(dlg.Create(kFolderNameTemplate, nullptr));
  driver_->PumpUntilIdle();
  EXPECT_EQ(plat::GetWindowTextString(dlg.m_hWnd), u"フォルダ作成");
  RECT r{};
  plat::GetWindowRect(dlg.m_hWnd, &r);
  EXPECT_EQ(r.right - r.left, 400);
  EXPECT_EQ(r.bottom - r.top, 160);
  dlg.ShowWindow(SW_SHOW);
  // Pending messages are handled first, so that the capture shows a fully painted dialog.
  driver_->PumpUntilIdle();
  std::string why;
  EXPECT_TRUE(plat::test::TestDriver::MatchesReference(driver_->Capture(dlg.m_hWnd),
                                                       QUILLO_TESTDATA "/folder_name.png", &why))
      << why;
  dlg.DestroyWindow();
}

}  // namespace
