/*
 * Runs the real explorer dialog from start to finish, with taps, keys and commands, and checks
 * what it lists, asks and hands back. A modal start blocks its caller, so a test passes Inside a
 * body and a start function: the body is parked in g_inside, kRun is posted to a helper window,
 * and the dialog's own message loop delivers it to HelperProc, which runs the body while the
 * dialog is up. When the body is done, Inside cancels a dialog that is still open, and the start
 * function's result goes back to the test. Files and registry values must be in place before that
 * start.
 */
#include "quillo/foundation/NXFileExplorerDlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls/ListView.h"
#include "platform/files/Files.h"
#include "platform/registry/Registry.h"
#include "platform/windows/Controls.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/foundation/FileSelection.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

constexpr UINT kRun = WM_APP + 7;
constexpr int kIgnoredButton = 0x7F00;  // answers the explorer's own modal start with nothing

// The one body waiting to run. It is global because HelperProc is a plain window procedure and has
// no way to the fixture.
std::function<void()> g_inside;

LRESULT HelperProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kRun && g_inside) {
    // Taken out and cleared before the call, so a running body can park a second one and post kRun
    // again for a nested dialog, as the folder test does.
    auto inside = std::move(g_inside);
    g_inside = nullptr;
    inside();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Makes names printable in failure messages. Each UTF-16 unit is encoded by itself, which is right
// up to U+FFFF without surrogate pairs: U+30DE becomes E3 83 9E.
std::string Utf8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

class ExplorerTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    // The shell's strings sit in \Windows, as on the phone.
    ASSERT_TRUE(CreateDirectory(u"\\Windows"));
    test::WriteHostFile(root_.Host("/Windows/shellres.dll"), test::ReadHostFile(SHELLRES_DLL));
    ASSERT_TRUE(CreateDirectory(u"\\My Documents"));
    WNDCLASSW wc{};
    wc.lpfnWndProc = &HelperProc;
    wc.lpszClassName = u"ExplorerTestHelper";
    RegisterClassW(&wc);
    helper_ = CreateWindowExW(0, u"ExplorerTestHelper", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(helper_, nullptr);
  }
  void TearDown() override {
    // The helper goes first, so no late kRun can start a body; then the body is dropped, since it
    // refers to locals of a test that has ended.
    DestroyWindow(helper_);
    g_inside = nullptr;
    QuilloTest::TearDown();
  }

  // Writes one byte to create the file and lets SetFileSize bring it to the wanted length, so a
  // size near a megabyte needs no real content.
  static void File(const std::u16string& path, uint64_t size = 1) {
    std::FILE* f = WFopen(path, u"wb");
    ASSERT_NE(f, nullptr);
    std::fputc('x', f);
    std::fclose(f);
    ASSERT_TRUE(SetFileSize(path, size));
  }

  // Runs `body` with the explorer once its modal loop is up; whatever the
  // body leaves open is cancelled after it.
  template <typename Start>
  auto Inside(std::function<void(HWND)> body, Start start) {
    // Queued before the start, because the explorer itself counts as the first modal. It uses this
    // answer up, and an answer queued inside the body reaches the message box that follows.
    driver_->AnswerNextModal(kIgnoredButton);
    g_inside = [this, body] {
      HWND dlg = driver_->Find(u"Dialog", kProgramDialogTitle);
      ASSERT_NE(dlg, nullptr);
      body(dlg);
      // An accepted dialog is already gone here. The cancel is posted, so the dialog's loop
      // handles it after this body has returned. A failed ASSERT in the body leaves only the body,
      // so the cancel still comes and the start function returns.
      if (IsWindow(dlg)) PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    };
    // Must be posted before the start: that call does not return until the dialog closes, and the
    // message waits in the queue until the modal loop takes it.
    PostMessageW(helper_, kRun, 0, 0);
    return start();
  }

  static HWND List(HWND dlg) { return GetDlgItem(dlg, 1002); }
  // Asks the list control for the text, so the tests compare what a row displays and not the
  // file's name on disk.
  static std::u16string Cell(HWND list, int row, int column) {
    char16_t text[300] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 300;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
  }
  // Reads the rows from top to bottom, so a comparison checks the sort order too. Column 0 is the
  // name and column 1 the size.
  static std::vector<std::u16string> Column(HWND dlg, int column = 0) {
    std::vector<std::u16string> rows;
    int n = static_cast<int>(SendMessageW(List(dlg), LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) rows.push_back(Cell(List(dlg), i, column));
    return rows;
  }
  static std::u16string FolderLabel(HWND dlg) { return GetWindowTextString(GetDlgItem(dlg, 1003)); }
  static void Select(HWND dlg, int row) {
    LVITEMW item{};
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(List(dlg), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  }
  void Command(HWND dlg, UINT id) {
    SendMessageW(dlg, WM_COMMAND, id, 0);
    // Handles what the command has posted before the test looks at the result.
    driver_->PumpUntilIdle();
  }
  void TypeName(HWND dlg, const std::u16string& text) {
    HWND field = GetDlgItem(dlg, 1052);
    SetFocus(field);
    // Selects the old text, so that the typed text replaces it instead of being inserted. The
    // focus has to be on the field by then, as the driver types like a keyboard.
    SendMessageW(field, EM_SETSEL, 0, -1);
    driver_->Text(text);
  }
  void TapRow(HWND dlg, int row) {
    RECT r{};
    // LVM_GETITEMRECT reads the wanted part from the left member before it fills the rectangle, so
    // this must be set before the call.
    r.left = LVIR_LABEL;
    SendMessageW(List(dlg), LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
    MapWindowPoints(List(dlg), nullptr, reinterpret_cast<POINT*>(&r), 2);
    driver_->AdvanceClock(1000);  // no double tap with an earlier one
    driver_->TapAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // Taps a column title of the details view.
  void TapColumn(HWND dlg, int column) {
    // The titles belong to a header control inside the list. Its rectangles are in its own client
    // coordinates and are mapped to the screen from there, not from the list.
    HWND header = reinterpret_cast<HWND>(SendMessageW(List(dlg), LVM_GETHEADER, 0, 0));
    RECT r{};
    SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&r));
    MapWindowPoints(header, nullptr, reinterpret_cast<POINT*>(&r), 2);
    driver_->AdvanceClock(1000);  // no double tap with an earlier one
    driver_->TapAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }

  HWND helper_ = nullptr;
};

TEST_F(ExplorerTest, ExtensionsAndHiddenFilesFollowTheExplorerSettings) {
  File(u"\\My Documents\\report.txt");
  File(u"\\My Documents\\secret.txt");
  ASSERT_TRUE(SetFileAttributes(u"\\My Documents\\secret.txt", FILE_ATTRIBUTE_HIDDEN));
  struct Case {
    uint32_t showExt, viewAll;
    std::vector<std::u16string> rows;
  } cases[] = {
      {0, 0, {u"report"}},
      {1, 0, {u"report.txt"}},
      {0, 1, {u"report", u"secret"}},
      {1, 1, {u"report.txt", u"secret.txt"}},
  };
  // Each case starts a new dialog after the values are written, so the settings are read afresh.
  // The hidden file depends on ViewAll alone and the endings on ShowExt alone, which the four
  // combinations show.
  for (const Case& c : cases) {
    RegSetDword(HKEY_LOCAL_MACHINE, u"Explorer", u"ShowExt", c.showExt);
    RegSetDword(HKEY_LOCAL_MACHINE, u"Explorer", u"ViewAll", c.viewAll);
    std::vector<std::u16string> rows;
    CString path;
    Inside([&](HWND dlg) { rows = Column(dlg); },
           [&] { return ChooseSingleFile(nullptr, nullptr, u"\\My Documents", kFilterAllFiles, &path); });
    EXPECT_EQ(rows, c.rows) << "ShowExt " << c.showExt << " ViewAll " << c.viewAll;
  }
}

TEST_F(ExplorerTest, PatternsSplitAtCommaAndSemicolonAndAFolderShortcutIsAFolder) {
  for (const char16_t* name : {u"a.jpg", u"b.jpeg", u"c.png", u"d.txt"}) File(std::u16string(u"\\My Documents\\") + name);
  ASSERT_TRUE(CreateDirectory(u"\\Target"));
  File(u"\\Target\\inside.bmp");
  test::WriteHostFile(root_.Host("/My Documents/photos.lnk"), "9#\"\\Target\"");
  RegSetDword(HKEY_LOCAL_MACHINE, u"Explorer", u"ShowExt", 1);
  // One entry matches two patterns of the same type: it is listed twice.
  const char16_t filter[] = u"Pictures\0*.jpg,*.jp*;*.png\0Jpeg\0*.jpg;*.jpeg\0";
  // The literal's own closing zero follows the one written after the last patterns and so ends the
  // filter list. The first type has three patterns, since comma and semicolon both separate: a.jpg
  // fits *.jpg and *.jp*, b.jpeg only *.jp*, c.png only *.png, and d.txt none.
  CString folder;
  CStringArray files;
  Inside(
      [&](HWND dlg) {
        // The shortcut matches no pattern: it is there for its folder.
        EXPECT_EQ(Column(dlg), (std::vector<std::u16string>{u"a.jpg", u"a.jpg", u"b.jpeg", u"c.png", u"photos.lnk"}));
        SendDlgItemMessageW(dlg, 1001, CB_SETCURSEL, 1, 0);
        // CB_SETCURSEL sends no notification when a program uses it, so the test sends the one a
        // user's choice would cause.
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(1001, CBN_SELCHANGE), 0);
        EXPECT_EQ(Column(dlg), (std::vector<std::u16string>{u"a.jpg", u"b.jpeg", u"photos.lnk"}));
        // Row 2 is photos.lnk in the list just checked. One tap goes to its target, where the
        // chosen Jpeg type still applies, so inside.bmp is not listed.
        TapRow(dlg, 2);
        EXPECT_EQ(FolderLabel(dlg), u"\\Target");
        EXPECT_EQ(Column(dlg), (std::vector<std::u16string>{}));
        Command(dlg, 40058);  // up
        EXPECT_EQ(FolderLabel(dlg), u"マイ デバイス");
        // Looked up one by one, because the root holds other folders as well, such as \Windows
        // from the set-up.
        std::vector<std::u16string> root = Column(dlg);
        EXPECT_NE(std::find(root.begin(), root.end(), u"Target"), root.end());
        EXPECT_NE(std::find(root.begin(), root.end(), u"My Documents"), root.end());
      },
      [&] { return ChooseOpenFiles(nullptr, nullptr, u"\\My Documents", filter, &folder, &files, 5); });
}

TEST_F(ExplorerTest, SizeSortKeepsFoldersFirstInBothDirections) {
  ASSERT_TRUE(CreateDirectory(u"\\My Documents\\b"));
  ASSERT_TRUE(CreateDirectory(u"\\My Documents\\a"));
  File(u"\\My Documents\\big.txt", 3000);
  File(u"\\My Documents\\small.txt", 10);
  File(u"\\My Documents\\mid.txt", 200);
  CString path;
  Inside(
      [&](HWND dlg) {
        Command(dlg, 40062);  // details
        // The first tap on a title sorts ascending, here 10, 200, 3000 bytes, and a second tap on
        // the same title reverses it. Folders have no size: they stay in front, by name, in both
        // directions.
        TapColumn(dlg, 1);
        EXPECT_EQ(Column(dlg), (std::vector<std::u16string>{u"a", u"b", u"small", u"mid", u"big"}));
        TapColumn(dlg, 1);
        EXPECT_EQ(Column(dlg), (std::vector<std::u16string>{u"a", u"b", u"big", u"mid", u"small"}));
        // Another title starts ascending again, although the size sort was descending. The files
        // happen to keep their order, as big, mid, small is also alphabetical; the next tap turns
        // folders and files round and so proves that the names are sorted.
        TapColumn(dlg, 0);
        EXPECT_EQ(Column(dlg), (std::vector<std::u16string>{u"a", u"b", u"big", u"mid", u"small"}));
        TapColumn(dlg, 0);
        EXPECT_EQ(Column(dlg), (std::vector<std::u16string>{u"b", u"a", u"small", u"mid", u"big"}))
            << "descending names, folders still first";
      },
      [&] { return ChooseSingleFile(nullptr, nullptr, u"\\My Documents", kFilterAllFiles, &path); });
}

TEST_F(ExplorerTest, SizesBelowAMillionBytesInKilobytesFromThereInMegabytes) {
  File(u"\\My Documents\\a.txt", 1023999);
  File(u"\\My Documents\\b.txt", 1024000);
  File(u"\\My Documents\\c.txt", 512);
  CString path;
  std::vector<std::u16string> sizes;
  Inside([&](HWND dlg) { sizes = Column(dlg, 1); },
         [&] { return ChooseSingleFile(nullptr, nullptr, u"\\My Documents", kFilterAllFiles, &path); });
  // The unit depends on the byte count, not on the rounded text: 1023999 / 1024 is 999.999 and
  // rounds to 1,000.00 KB, while one byte more is divided by 1048576 and gives 0.98 MB.
  EXPECT_EQ(sizes, (std::vector<std::u16string>{u"1,000.00 KB", u"0.98 MB", u"0.50 KB"}));
}

TEST_F(ExplorerTest, SavingOverAFileAsksAndTypingAFolderOpensIt) {
  File(u"\\My Documents\\a.txt");
  ASSERT_TRUE(CreateDirectory(u"\\My Documents\\sub"));
  CString path = u"unchanged";
  bool accepted = Inside(
      [&](HWND dlg) {
        EXPECT_EQ(GetWindowTextString(GetDlgItem(dlg, 1052)), u"a.txt");
        // The answer must be waiting before OK is sent, because the question box runs inside that
        // call.
        driver_->AnswerNextModal(IDNO);
        Command(dlg, IDOK);
        auto boxes = TakeBoxes();
        ASSERT_EQ(boxes.size(), 2u);  // the explorer, then the question
        EXPECT_EQ(boxes[1].caption, u"確認");
        EXPECT_EQ(boxes[1].text, u"\\My Documents\\a.txt は既にあります。\n上書きしますか?");
        ASSERT_TRUE(IsWindow(dlg));

        // The typed name is an existing folder, so OK goes into it and neither closes the dialog
        // nor asks to overwrite.
        TypeName(dlg, u"sub");
        Command(dlg, IDOK);
        EXPECT_EQ(FolderLabel(dlg), u"\\My Documents\\sub");
        EXPECT_TRUE(TakeBoxes().empty());

        // The blanks around the name are cut off, and the file would go into the folder now shown.
        // No new.txt exists there, so OK accepts without a question.
        TypeName(dlg, u" new.txt ");
        Command(dlg, IDOK);
      },
      [&] { return SelectAttachmentSavePath(nullptr, &path, u"a.txt"); });
  EXPECT_TRUE(accepted);
  EXPECT_EQ(path, u"\\My Documents\\sub\\new.txt");

  // Yes on the question accepts; a cancel leaves the output alone.
  accepted = Inside(
      [&](HWND dlg) {
        driver_->AnswerNextModal(IDYES);
        Command(dlg, IDOK);
      },
      [&] { return SelectAttachmentSavePath(nullptr, &path, u"a.txt"); });
  EXPECT_TRUE(accepted);
  // This run began in \My Documents again, although the one before it ended in sub.
  EXPECT_EQ(path, u"\\My Documents\\a.txt");
  // Set back to a known text, so that a cancel that wrote anything would show.
  path = u"unchanged";
  EXPECT_FALSE(Inside([](HWND) {}, [&] { return SelectAttachmentSavePath(nullptr, &path, u"x.txt"); }));
  EXPECT_EQ(path, u"unchanged");
}

TEST_F(ExplorerTest, MoreFilesThanTheMaximumWarnAndKeepTheDialogOpen) {
  for (const char16_t* name : {u"1.txt", u"2.txt", u"3.txt"}) File(std::u16string(u"\\My Documents\\") + name);
  CStringArray files;
  bool accepted = Inside(
      [&](HWND dlg) {
        Command(dlg, 40064);  // select all
        Command(dlg, IDOK);
        // Hands over the boxes recorded so far and empties the record; the first one is the
        // explorer itself.
        auto boxes = TakeBoxes();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].caption, u"警告");
        EXPECT_EQ(boxes[1].text, u"選択できるファイルは 2 個までです。");
        EXPECT_EQ(files.GetSize(), 0);
        EXPECT_TRUE(IsWindow(dlg));
        driver_->AdvanceClock(300);  // the name field follows the selection
        // Each name is put in quotes and followed by a blank, the last one too.
        EXPECT_EQ(GetWindowTextString(GetDlgItem(dlg, 1052)), u"\"1.txt\" \"2.txt\" \"3.txt\" ");
      },
      [&] { return SelectAttachmentFiles(nullptr, &files, 2); });
  EXPECT_FALSE(accepted);

  CString folder;
  accepted = Inside(
      [&](HWND dlg) {
        Command(dlg, 40064);
        Command(dlg, IDOK);
      },
      [&] { return ChooseOpenFiles(nullptr, nullptr, u"\\My Documents", kFilterAllFiles, &folder, &files, 3); });
  // Exactly the maximum is allowed: three files with a limit of 3 pass, where three with a limit
  // of 2 were refused.
  ASSERT_TRUE(accepted);
  EXPECT_EQ(folder, u"\\My Documents");
  ASSERT_EQ(files.GetSize(), 3);
  EXPECT_EQ(files[2], u"\\My Documents\\3.txt");
}

TEST_F(ExplorerTest, SaveModeNeverWritesPastTheBuffer) {
  // Folder, "\", name and the terminator: a 250-character folder leaves 8.
  const std::u16string folder = u"\\" + std::u16string(249, u'f');
  ASSERT_TRUE(CreateDirectory(folder));
  struct Case {
    std::u16string name;
    bool accepted;
  } cases[] = {{u"12345678", true}, {u"123456789", false}};
  for (const Case& c : cases) {
    // Four characters more than the dialog is told about. They are filled with a mark and compared
    // afterwards, so a write past nMaxFile is noticed.
    char16_t buffer[260 + 4];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // The buffer is also read as the default name, so it has to start as an empty text.
    buffer[0] = u'\0';
    NXOpenFileName request{};
    request.lStructSize = kOpenFileNameSize;
    request.lpstrFile = buffer;
    request.nMaxFile = 260;
    request.lpstrInitialDir = folder.c_str();
    NXFileExplorerDlg dialog(&request);
    int result = Inside(
        [&](HWND dlg) {
          TypeName(dlg, c.name);
          Command(dlg, IDOK);
        },
        [&] { return dialog.DoModal(NXFileExplorerDlg::kSave); });
    // A name that is too long does not close the dialog; the cancel from Inside then ends it with
    // 2, and the buffer is still empty.
    EXPECT_EQ(result, c.accepted ? 1 : 2) << Utf8(c.name);
    const std::u16string written = c.accepted ? folder + u"\\" + c.name : u"";
    EXPECT_EQ(std::u16string(buffer), written);
    for (int i = 260; i < 264; ++i) EXPECT_EQ(buffer[i], u'#') << Utf8(c.name);
  }
}

TEST_F(ExplorerTest, FolderChoiceAndTheCloseRequest) {
  ASSERT_TRUE(CreateDirectory(u"\\My Documents\\sub"));
  File(u"\\My Documents\\a.txt");
  CString folder = u"unchanged";
  bool accepted = Inside(
      [&](HWND dlg) {
        // a.txt is missing from the rows because a folder choice lists folders only.
        EXPECT_EQ(Column(dlg), (std::vector<std::u16string>{u"sub"}));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 1052)));
        // A new folder is named in its own dialog and joins the list.
        g_inside = [] {
          HWND named = GetActiveWindow();
          SetDlgItemTextW(named, 1052, u"新規");
          SendMessageW(named, WM_COMMAND, IDOK, 0);
        };
        PostMessageW(helper_, kRun, 0, 0);
        // The naming dialog is a modal start too and needs an answer of its own.
        driver_->AnswerNextModal(kIgnoredButton);
        Command(dlg, 40060);
        EXPECT_EQ(Column(dlg), (std::vector<std::u16string>{u"sub", u"新規"}));
        EXPECT_NE(GetFileAttributes(u"\\My Documents\\新規") & FILE_ATTRIBUTE_DIRECTORY, 0u);
        Command(dlg, IDOK);
      },
      [&] { return SelectExportFolder(nullptr, u"\\My Documents", &folder); });
  EXPECT_TRUE(accepted);
  // The result is the folder shown, not the one just made in it, and here it ends in a backslash;
  // the folder from ChooseOpenFiles does not.
  EXPECT_EQ(folder, u"\\My Documents\\");

  NXOpenFileName request{};
  char16_t buffer[260] = {};
  request.lpstrFile = buffer;
  request.nMaxFile = 260;
  NXFileExplorerDlg dialog(&request);
  int result = Inside(
      [&](HWND dlg) {
        SendMessageW(dlg, WM_NX_CLOSEDIALOGS, 0, 0);
        driver_->PumpUntilIdle();
      },
      [&] { return dialog.DoModal(NXFileExplorerDlg::kOpen); });
  EXPECT_EQ(result, 0);
  // The flag is global and outlives the dialog, so it is put back before the next run.
  g_closingDialogs = false;
  // The same object runs again (its label font is made anew, the old one let go).
  result = Inside([&](HWND dlg) { Command(dlg, IDCANCEL); },
                  [&] { return dialog.DoModal(NXFileExplorerDlg::kOpen); });
  EXPECT_EQ(result, 2);
  // Returns at once without showing a dialog, so no body is needed to close it.
  EXPECT_EQ(NXFileExplorerDlg().DoModal(NXFileExplorerDlg::kOpen), 2) << "no request";
}

TEST_F(ExplorerTest, ScreenshotsOfTheOpenAndSaveForms) {
  ASSERT_TRUE(CreateDirectory(u"\\My Documents\\写真"));
  File(u"\\My Documents\\memo.txt", 2048);
  File(u"\\My Documents\\mail.eml", 5000);
  struct Shot {
    const char* name;
    bool save;
  } shots[] = {{"explorer_open.png", false}, {"explorer_save.png", true}};
  for (const Shot& s : shots) {
    CStringArray files;
    CString path;
    Inside(
        [&](HWND dlg) {
          // Lets pending painting finish before the picture is taken.
          driver_->PumpUntilIdle();
          std::string why;
          EXPECT_TRUE(test::TestDriver::MatchesReference(driver_->Capture(dlg),
                                                         std::string(QUILLO_TESTDATA "/") + s.name, &why))
              << why;
        },
        [&] {
          return s.save ? SelectAttachmentSavePath(nullptr, &path, u"memo.txt")
                        : SelectAttachmentFiles(nullptr, &files, 5);
        });
  }
}

TEST_F(ExplorerTest, EnterOnAFileChoosesItAndOnAFolderOpensIt) {
  ASSERT_TRUE(CreateDirectory(u"\\My Documents\\sub"));
  File(u"\\My Documents\\a.txt");
  File(u"\\My Documents\\sub\\x.txt");
  File(u"\\My Documents\\sub\\y.txt");
  CString path = u"unchanged";
  bool accepted = Inside(
      [&](HWND dlg) {
        ASSERT_EQ(Column(dlg), (std::vector<std::u16string>{u"sub", u"a"}));
        // The keys below go to the focused window, so they work only because the list has the
        // focus from the start.
        ASSERT_EQ(GetFocus(), List(dlg));
        driver_->Key(VK_DOWN);  // a.txt
        driver_->Key(VK_UP);    // sub
        driver_->Key(VK_RETURN);
        EXPECT_EQ(FolderLabel(dlg), u"\\My Documents\\sub");
        ASSERT_TRUE(IsWindow(dlg));
        // The new folder starts on its first row, x.txt, so one Down reaches y.txt.
        driver_->Key(VK_DOWN);
        driver_->Key(VK_RETURN);
      },
      [&] { return ChooseSingleFile(nullptr, nullptr, u"\\My Documents", kFilterAllFiles, &path); });
  EXPECT_TRUE(accepted);
  EXPECT_EQ(path, u"\\My Documents\\sub\\y.txt");

  // Saving takes the name of the file Enter was pressed on, at once.
  TakeBoxes();
  accepted = Inside(
      [&](HWND dlg) {
        // From sub, the first row, to a.txt. Enter then puts that name in place of the suggested
        // new.txt, so the overwrite question names a.txt.
        driver_->Key(VK_DOWN);
        driver_->AnswerNextModal(IDYES);
        driver_->Key(VK_RETURN);
        auto boxes = TakeBoxes();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].text, u"\\My Documents\\a.txt は既にあります。\n上書きしますか?");
      },
      [&] { return SelectAttachmentSavePath(nullptr, &path, u"new.txt"); });
  EXPECT_TRUE(accepted);
  EXPECT_EQ(path, u"\\My Documents\\a.txt");
}

}  // namespace
