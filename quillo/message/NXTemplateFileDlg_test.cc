// Templates as a person saves and opens them: the typed name checked and
// given its extension, a save that keeps the old file when refused, and an
// opened template checked for size, trimmed to what a mail may carry and
// shown before it is taken.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "platform/controls/ListView.h"
#include "platform/files/Files.h"
#include "platform/htmledit/HtmlEditMessages.h"
#include "platform/htmledit/Scrivlet.h"
#include "platform/images/Image.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/message/NXHtmlBodyCtrl.h"
#include "quillo/message/NXTemplateFileDlg.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

// Private message that makes the helper window run the waiting test body.
constexpr UINT kRun = WM_APP + 7;
constexpr int kIgnoredButton = 0x7F00;  // lets the explorer's own modal loop run
const std::u16string kFolder = kTemplateFolder;

// The test body waiting to run inside the dialog's modal loop. It is used once.
std::function<void()> g_inside;

LRESULT HelperProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kRun && g_inside) {
    // Taken out and cleared before the call, so another kRun handled while the body pumps messages
    // cannot start it again. The explicit nullptr is needed because a moved-from std::function has
    // no specified content.
    auto inside = std::move(g_inside);
    g_inside = nullptr;
    inside();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Reads a whole device file in blocks of 4096 bytes. A file that cannot be opened gives an empty
// string, just as an empty file does.
std::string ReadDevice(const std::u16string& path) {
  std::string bytes;
  if (std::FILE* f = WFopen(path, u"rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

void WriteDevice(const std::u16string& path, const std::string& bytes) {
  std::FILE* f = WFopen(path, u"wb");
  // A failed assertion leaves only this helper; the calling test goes on.
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

TEST(TemplateNameTest, ForbiddenCharactersAndTheExtension) {
  // 0x1F is the last control character below the space and 0x7F is 127. "a.b.ruz" fails for the
  // dot that remains once the extension is taken off.
  const std::pair<std::u16string, bool> cases[] = {
      {u"Holiday", true},       {u"Holiday.ruz", true}, {u"Holiday.RUZ", true}, {u"夏休み 2026", true},
      {u"a.b", false},          {u"a.b.ruz", false},    {u"a\x1F", false},      {u"a\x7F", false},
      {u"a\"b", false},         {u"a*b", false},        {u"a,b", false},        {u"a/b", false},
      {u"a:b", false},          {u"a;b", false},        {u"a<b", false},        {u"a=b", false},
      {u"a>b", false},          {u"a?b", false},        {u"a\\b", false},       {u"a^b", false},
      {u"a`b", false},          {u"a{b", false},        {u"a|b", false},        {u"a}b", false},
  };
  for (const auto& [name, valid] : cases)
    EXPECT_EQ(NXTemplateFileDlg::IsValidTemplateName(name), valid) << std::string(name.begin(), name.end());
}

// Drives the real modal dialog from within. Since Run blocks until the dialog ends, each test
// hands over a body, which the hidden helper window executes when the dialog's own message loop
// delivers kRun.
class TemplateTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    ASSERT_TRUE(InitializeHtmlEditCtrl(nullptr, 0));
    ASSERT_TRUE(CreateDirectory(u"\\Windows"));
    test::WriteHostFile(root_.Host("/Windows/shellres.dll"), test::ReadHostFile(SHELLRES_DLL));
    // The parent folder has to exist before the template folder can be created in it.
    ASSERT_TRUE(CreateDirectory(u"\\My Documents"));
    ASSERT_TRUE(CreateDirectory(kFolder));
    WNDCLASSW wc{};
    wc.lpfnWndProc = &HelperProc;
    wc.lpszClassName = u"TemplateTestHelper";
    RegisterClassW(&wc);
    helper_ = CreateWindowExW(0, u"TemplateTestHelper", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(helper_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(helper_);
    // Drops a body that never ran, whose captures refer to a finished test.
    g_inside = nullptr;
    QuilloTest::TearDown();
  }

  // Runs the dialog with `body` inside its modal loop; what the body leaves
  // open is cancelled.
  int Run(bool save, std::u16string* path, std::function<void(HWND)> body) {
    // Queued before the dialog opens, so that the explorer takes this answer and stays open for
    // the body.
    driver_->AnswerNextModal(kIgnoredButton);
    g_inside = [this, body] {
      HWND dlg = driver_->Find(u"Dialog", kProgramDialogTitle);
      ASSERT_NE(dlg, nullptr);
      body(dlg);
      // Posted, so the body has returned before the dialog closes. Run then yields 2, the value of
      // IDCANCEL; a dialog the body has already closed keeps its own result.
      if (IsWindow(dlg)) PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    };
    // Has to be in the queue before Run, which does not return until the modal loop is over.
    PostMessageW(helper_, kRun, 0, 0);
    dialog_ = std::make_unique<NXTemplateFileDlg>();  // one run each, as the program uses it
    return dialog_->Run(nullptr, kFolder, path, save);
  }
  void TypeNameAndOk(HWND dlg, const std::u16string& name) {
    // 1052 is the name field that OnOK reads. SendMessageW returns once OK has been handled, and
    // pumping then lets posted messages finish.
    SetDlgItemTextW(dlg, 1052, name.c_str());
    SendMessageW(dlg, WM_COMMAND, IDOK, 0);
    driver_->PumpUntilIdle();
  }
  // Selects the row of `name` and presses OK.
  void OpenFile(HWND dlg, const std::u16string& name) {
    HWND list = GetDlgItem(dlg, 1002);
    // Rows show the name without its extension unless the user asked for them.
    const std::u16string shown = name.substr(0, name.rfind(u'.'));
    int row = -1;
    const auto rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < rows && row < 0; ++i) {
      char16_t text[300] = {};
      LVITEMW cell{};
      cell.pszText = text;
      cell.cchTextMax = 300;
      // The row travels in wParam, while the zeroed iSubItem picks the first column.
      SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&cell));
      if (text == name || text == shown) row = i;
    }
    // Stops here if the file is not listed, as pressing OK with no row chosen would test something
    // else.
    ASSERT_GE(row, 0);
    LVITEMW item{};
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    // Only the bits named in the mask are changed, so selection and focus are both listed.
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    SendMessageW(dlg, WM_COMMAND, IDOK, 0);
    driver_->PumpUntilIdle();
  }
  // A template of `pictures` JPEG pictures referenced as "CID:", saved at `path`.
  static void MakeTemplate(const std::u16string& path, int pictures) {
    NXComposeData record;
    ClearComposeData(&record);
    Image image = MakeImage(16, 16, 24);
    record.htmlBody = u"<html><body>";
    for (int i = 0; i < pictures; ++i) {
      // One letter for each picture: 25 of them give "pa" to "py". The scheme holds for up to 26.
      const std::u16string n = u"p" + std::u16string(1, char16_t(u'a' + i));
      const std::u16string file = u"\\" + n + u".jpg";
      ASSERT_EQ(SaveJpegFile(image, file), ImageStatus::kOk);
      // The content id ends in "@x" while the HTML below refers to it with "CID:" and "@X", so the
      // pictures show only if references are matched without regard to case.
      record.inlineFiles.push_back(n + u"@x", u"", n + u".jpg", file);
      record.htmlBody += u"<img src=\"CID:" + n + u"@X\">";
    }
    record.htmlBody += u"</body></html>";
    ASSERT_TRUE(SaveComposeAsHtmlTemplate(&record, path));
  }

  HWND helper_ = nullptr;
  std::unique_ptr<NXTemplateFileDlg> dialog_;
};

TEST_F(TemplateTest, ASavedNameGetsOneExtensionAndABadNameIsRefused) {
  std::u16string path;
  // OnOK adds the extension and Run checks for it again, so a single ".ruz" shows that the two do
  // not add up. The next case keeps the capitals as typed.
  EXPECT_EQ(Run(true, &path, [&](HWND dlg) { TypeNameAndOk(dlg, u"Holiday"); }), 1);
  EXPECT_EQ(path, kFolder + u"\\Holiday.ruz");
  EXPECT_EQ(Run(true, &path, [&](HWND dlg) { TypeNameAndOk(dlg, u"Trip.RUZ"); }), 1);
  EXPECT_EQ(path, kFolder + u"\\Trip.RUZ");
  // Throws away the boxes of the first two runs, so that index 1 below is the warning of the
  // third.
  TakeBoxes();

  bool stayed = false;
  // A marker value: it must survive, because Run writes *path only when the result is 1.
  path = u"none";
  EXPECT_EQ(Run(true, &path,
                [&](HWND dlg) {
                  TypeNameAndOk(dlg, u"a.b");
                  // Noted before Run's closing cancel, which would otherwise hide whether the
                  // refused name had kept the dialog open.
                  stayed = IsWindow(dlg) != FALSE;
                }),
            2);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(path, u"none");
  auto boxes = TakeBoxes();
  ASSERT_GE(boxes.size(), 2u);  // the explorer, then the warning
  EXPECT_EQ(boxes[1].text, LoadResourceText(kTemplateBadName));
}

TEST_F(TemplateTest, SavingOverAnExistingTemplateAsksFirst) {
  WriteDevice(kFolder + u"\\Holiday.ruz", "old");
  std::u16string path;
  // Answers are used up in order: the first leaves the explorer running, the second says No to the
  // overwrite question.
  driver_->AnswerNextModal(kIgnoredButton);
  driver_->AnswerNextModal(IDNO);
  g_inside = [this] {
    HWND dlg = driver_->Find(u"Dialog", kProgramDialogTitle);
    ASSERT_NE(dlg, nullptr);
    TypeNameAndOk(dlg, u"Holiday");
    if (IsWindow(dlg)) PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
  };
  PostMessageW(helper_, kRun, 0, 0);
  dialog_ = std::make_unique<NXTemplateFileDlg>();
  // The No keeps the explorer open, so it is the posted cancel that ends it with 2.
  EXPECT_EQ(dialog_->Run(nullptr, kFolder, &path, true), 2);
  auto boxes = TakeBoxes();
  for (auto& b : boxes) std::printf("BOX [%s] [%s]\n", std::string(b.caption.begin(), b.caption.end()).c_str(), std::string(b.text.begin(), b.text.end()).c_str());
  ASSERT_EQ(boxes.size(), 2u);
  // Only "Holiday" was typed. The question can name the full file because OnOK adds the extension
  // before the base class looks for an existing one.
  EXPECT_NE(boxes[1].text.find(u"Holiday.ruz"), std::u16string::npos);
}

TEST_F(TemplateTest, ATooLargeSaveKeepsTheOldTemplate) {
  const std::u16string target = kFolder + u"\\Holiday.ruz";
  WriteDevice(target, "the old template");
  NXComposeData record;
  ClearComposeData(&record);
  record.htmlBody = u"<html><body>hi</body></html>";
  // 200000 bytes pass the limit of 153600 by themselves, whatever the template format adds.
  WriteDevice(u"\\tune.mid", std::string(200000, 'm'));
  record.attachments.push_back(u"\\tune.mid");
  EXPECT_EQ(SaveTemplateFile(&record, target), TemplateSaveResult::kTooLarge);
  EXPECT_EQ(ReadDevice(target), "the old template");
  // Invalid attributes mean that no such file exists: the temporary file is gone after a refusal,
  // and below after a success too.
  EXPECT_EQ(GetFileAttributes(target + u".part"), INVALID_FILE_ATTRIBUTES);

  // The same record without the attachment fits, so the refusal was due to the size alone.
  record.attachments.clear();
  EXPECT_EQ(SaveTemplateFile(&record, target), TemplateSaveResult::kSaved);
  EXPECT_NE(ReadDevice(target).find("hi"), std::string::npos);
  EXPECT_EQ(GetFileAttributes(target + u".part"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(TemplateTest, TwentyFivePicturesOpenTrimmedAndPreviewWithTheirFiles) {
  MakeTemplate(kFolder + u"\\many.ruz", 25);
  TakeBoxes();
  std::u16string path;
  int previewPictures = -1;
  LRESULT answer = -1;
  const int result = Run(false, &path, [&](HWND dlg) {
    // Queued inside the body, after the explorer has taken its own answer. The trimming notice
    // comes first and the preview second, as in OpenTemplate.
    driver_->AnswerNextModal(IDOK);  // the trimming notice
    driver_->AnswerNextModalWith([&](HWND preview) {
      uint64_t bytes = 0;
      // The message returns the number of pictures, which is what this test compares; the byte
      // total written through lParam is not used.
      previewPictures = static_cast<int>(
          SendMessageW(GetDlgItem(preview, kHtmlBodyId), HCM_GETPICTURESIZE, 0, reinterpret_cast<LPARAM>(&bytes)));
      answer = IDOK;
      SendMessageW(preview, WM_COMMAND, IDOK, 0);
    });
    OpenFile(dlg, u"many.ruz");
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(path, kFolder + u"\\many.ruz");
  // The dialog object outlives Run in dialog_, so its record can still be read. Five of the 25
  // pictures are gone.
  EXPECT_EQ(dialog_->Record()->inlineFiles.size(), 20u);
  EXPECT_EQ(previewPictures, 20);  // the upper-case references found their files
  // The explorer, the trimming notice and the preview, no message after it:
  // the references of the five pictures taken out show nothing.
  auto boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1].text, LoadResourceText(kTemplateTrimmed));
  EXPECT_EQ(boxes[2].text, u"");
}

TEST_F(TemplateTest, TheFileSizeLimitIsExact) {
  // The limit itself and one byte more. The last digit of the size names the files "t0.ruz" and
  // "t1.ruz".
  for (uint64_t size : {uint64_t{153600}, uint64_t{153601}}) {
    const std::u16string name = u"t" + std::u16string(1, char16_t(u'0' + size % 10)) + u".ruz";
    MakeTemplate(kFolder + u"\\" + name, 1);
    std::string bytes = ReadDevice(kFolder + u"\\" + name);
    // Guards the subtraction below, which is unsigned and would wrap if the template were already
    // larger.
    ASSERT_LT(bytes.size(), size);
    bytes.append(size - bytes.size(), '\n');  // after the last part
    WriteDevice(kFolder + u"\\" + name, bytes);
    TakeBoxes();
    std::u16string path;
    const int result = Run(false, &path, [&](HWND dlg) {
      // A single OK serves both cases. At 153600 bytes it accepts the preview and the dialog ends
      // with 1; at 153601 it dismisses the warning, the explorer stays open and the cancel gives
      // 2.
      driver_->AnswerNextModal(IDOK);  // the preview, or the warning
      OpenFile(dlg, name);
    });
    auto boxes = TakeBoxes();
    ASSERT_GE(boxes.size(), 2u);
    if (size == kMaxTemplateFileBytes) {
      EXPECT_EQ(result, 1);
    } else {
      EXPECT_EQ(result, 2);
      EXPECT_EQ(boxes[1].text, LoadResourceText(kTemplateTooLarge));
    }
  }
}

TEST(TemplateTrimTest, PicturesAndAttachmentsBeyondTheLimits) {
  test::TestDeviceRoot root;
  // Creates an empty file and sets its length, so sizes can be exact without writing any picture
  // data. The kind of each file must therefore be told from its name.
  auto file = [](const std::u16string& path, uint64_t size) {
    std::FILE* f = WFopen(path, u"wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ASSERT_TRUE(SetFileSize(path, size));
  };
  NXComposeData record;
  file(u"\\a.JPG", 40000);
  // Removed for its type, and its 10 bytes do not count: 40000 + 40000 + 12160 is 92160 only
  // without them.
  file(u"\\b.bmp", 10);
  file(u"\\c.gif", 40000);
  file(u"\\d.jpeg", 12160);  // exactly 92160 together
  file(u"\\e.jpg", 1);       // one byte past: removed with all after it
  file(u"\\f.gif", 1);
  for (const char16_t* p : {u"\\a.JPG", u"\\b.bmp", u"\\c.gif", u"\\d.jpeg", u"\\e.jpg", u"\\f.gif"})
    record.inlineFiles.push_back(p, u"", u"", p);
  // The same path 22 times, since attachments are cut by number alone and their files are not
  // looked at.
  for (int i = 0; i < 22; ++i) record.attachments.push_back(u"\\x.mid");
  EXPECT_TRUE(NXTemplateFileDlg::TrimTemplate(&record));
  std::vector<std::u16string> kept;
  for (const auto& f : record.inlineFiles) kept.push_back(f.GetPath());
  EXPECT_EQ(kept, (std::vector<std::u16string>{u"\\a.JPG", u"\\c.gif", u"\\d.jpeg"}));
  EXPECT_EQ(record.attachments.size(), 20u);
  // A second pass finds nothing to remove, which shows that the first result keeps to each limit.
  EXPECT_FALSE(NXTemplateFileDlg::TrimTemplate(&record));

  // A file of another type still counts among the twenty looked at.
  NXComposeData mixed;
  // The bitmap uses up the first of the twenty places. The pictures "pa" to "ps" fill the other
  // 19, and "pt", the 21st entry, is cut although only 19 pictures remain.
  mixed.inlineFiles.push_back(u"\\b.bmp", u"", u"", u"\\b.bmp");
  for (int i = 0; i < 20; ++i) {
    const std::u16string p = u"\\p" + std::u16string(1, char16_t(u'a' + i)) + u".gif";
    file(p, 10);
    mixed.inlineFiles.push_back(p, u"", u"", p);
  }
  EXPECT_TRUE(NXTemplateFileDlg::TrimTemplate(&mixed));
  ASSERT_EQ(mixed.inlineFiles.size(), 19u);
  EXPECT_EQ(mixed.inlineFiles.begin()->GetPath(), u"\\pa.gif");
  EXPECT_EQ(std::prev(mixed.inlineFiles.end())->GetPath(), u"\\ps.gif");
}

TEST(TemplateTrimTest, HtmlCountsInDeviceCodePageBytes) {
  // The limit counts bytes, not characters: 5120 double-byte characters make 10240 and fit, one
  // more letter makes 10241, and 5119 of them with two letters come to 10240 again.
  const std::pair<std::u16string, bool> cases[] = {
      {u"", true},
      {std::u16string(10240, u'a'), true},
      {std::u16string(10241, u'a'), false},
      {std::u16string(5120, u'あ'), true},  // two bytes each
      {std::u16string(5120, u'あ') + u"a", false},
      {std::u16string(5119, u'あ') + u"ab", true},
  };
  for (const auto& [html, fits] : cases) EXPECT_EQ(NXTemplateFileDlg::HtmlFits(html), fits) << html.size();
}

}  // namespace
