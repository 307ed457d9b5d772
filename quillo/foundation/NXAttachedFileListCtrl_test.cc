// The attachment list as a page uses it: filled with files of the device,
// cut short, stepped through with keys and taps, its files opened and saved.
#include "quillo/foundation/NXAttachedFileListCtrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/ListView.h"
#include "platform/drawing/Gdi.h"
#include "platform/drawing/SystemColors.h"
#include "platform/files/Files.h"
#include "platform/framework/WinApp.h"
#include "platform/shell/ShellFiles.h"
#include "platform/shell/ShellTestHooks.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

// A page that records what its list asks and, like the message pages,
// gives the list the height it wants on WM_SIZE.
class Page : public CWnd {
 public:
  // Null until MakeList has the list ready, so WM_SIZE messages that reach the page before then
  // pass it by.
  NXAttachedFileListCtrl* list = nullptr;
  // The questions in the order they came, as wParam and lParam: {4, 0} after Down with no window
  // set on that side, {1, window} after Up with one set.
  std::vector<std::pair<WPARAM, LPARAM>> fieldEdges;
  std::vector<WPARAM> neighbours;
  std::vector<std::pair<HWND, POINT>> menus;
  LRESULT fieldEdgeAnswer = 0;

 protected:
  LRESULT OnFieldEdge(WPARAM w, LPARAM l) {
    fieldEdges.push_back({w, l});
    return fieldEdgeAnswer;
  }
  LRESULT OnNeighbour(WPARAM w, LPARAM) {
    neighbours.push_back(w);
    return 0;
  }
  LRESULT OnContextMenuMsg(WPARAM w, LPARAM l) {
    // The position comes packed in two signed 16-bit halves, in screen coordinates; these macros
    // keep the sign that LOWORD and HIWORD would lose.
    menus.push_back({reinterpret_cast<HWND>(w), POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}});
    return 0;
  }
  // Takes the height from the list's CalcWindowRect and keeps its place and width, so a wish for
  // more rows moves the lower edge alone.
  LRESULT OnSizeMsg(WPARAM, LPARAM) {
    if (list && list->m_hWnd) {
      RECT wanted, window;
      list->CalcWindowRect(&wanted, CWnd::adjustBorder);
      list->GetWindowRect(&window);
      // MoveWindow on a child expects coordinates of the parent's client area, while GetWindowRect
      // gives screen ones.
      ScreenToClient(&window);
      list->MoveWindow(window.left, window.top, window.right - window.left, wanted.bottom - wanted.top);
    }
    return 0;
  }
  BOOL OnEraseBkgnd(CDC* dc) {
    RECT r;
    GetClientRect(&r);
    // A plain background of a known colour, so that the picture captured in the drawing test does
    // not depend on what lay under the page.
    dc->FillSolidRect(&r, GetSysColor(COLOR_WINDOW));
    return TRUE;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Page, CWnd)
  ON_MESSAGE(WM_NX_FIELDEDGE, OnFieldEdge)
  ON_MESSAGE(WM_NX_SHOWNEIGHBOURMESSAGE, OnNeighbour)
  ON_MESSAGE(WM_CONTEXTMENU, OnContextMenuMsg)
  ON_MESSAGE(WM_SIZE, OnSizeMsg)
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

int ItemImage(const CListCtrl& list, int index) {
  LVITEMW item{};
  item.mask = LVIF_IMAGE;
  item.iItem = index;
  list.GetItem(&item);
  return item.iImage;
}

// The pixels of one image of a list drawn over white.
std::vector<COLORREF> Pixels(HIMAGELIST images, int index) {
  // Pixels come row by row, (x, y) at y * cx + x. Drawing over white gives transparent parts one
  // fixed colour, so two images compare equal when they look equal.
  int cx = 0, cy = 0;
  ImageList_GetIconSize(images, &cx, &cy);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, cx, cy);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, cx, cy};
  FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ImageList_Draw(images, index, dc, 0, 0, ILD_NORMAL);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < cy; ++y)
    for (int x = 0; x < cx; ++x) pixels.push_back(GetPixel(dc, x, y));
  // The bitmap has to leave the DC first: one that is still selected cannot be deleted.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// Gives each test a visible 480 x 300 page, a font and a list control that has no window until
// MakeList is called.
class AttachmentListTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    // Files writes its files here, so the folder has to exist before a test calls it.
    ASSERT_TRUE(CreateDirectory(u"\\Temp"));
    ASSERT_TRUE(page_.CreateEx(0, AfxRegisterWndClass(0), u"page", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                               480, 300, nullptr, nullptr));
    LOGFONT lf{};
    lf.lfHeight = 24;
    lf.lfWeight = FW_NORMAL;
    // Eight characters are copied without a terminator; the zeroed LOGFONT supplies it.
    std::char_traits<char16_t>::copy(lf.lfFaceName, u"ＭＳ Ｐゴシック", 8);
    ASSERT_TRUE(font_.CreateFontIndirect(&lf));
    // Taking the records empties them, so a test counts just the shell calls it causes itself.
    test::TakeShellRecords();
  }
  void TearDown() override {
    // The list's window goes with its parent here, while the font and the C++ objects behind both
    // windows still exist.
    page_.DestroyWindow();
    QuilloTest::TearDown();
  }

  // The page learns of the list last, after the font and the image list are in place, so OnSizeMsg
  // does not resize a half-made list.
  void MakeList(int width) {
    ASSERT_TRUE(list_.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_SMALLICON | LVS_SINGLESEL,
                             RECT{10, 10, 10 + width, 50}, &page_, 1074));
    list_.SetFont(&font_);
    list_.EnsureImageList();
    page_.list = &list_;
  }
  // Device files with one byte each; their paths.
  static CStringArray Files(std::initializer_list<const char16_t*> names) {
    // A failed open is reported with EXPECT, not ASSERT: the fatal form returns without a value
    // and cannot stand in a function that returns one.
    CStringArray paths;
    for (const char16_t* name : names) {
      std::u16string path = std::u16string(u"\\Temp\\") + name;
      std::FILE* f = WFopen(path, u"wb");
      EXPECT_NE(f, nullptr);
      if (f) {
        std::fputc('x', f);
        std::fclose(f);
      }
      paths.Add(CString(path));
    }
    return paths;
  }
  // Texts in row order, the label row included when there is one.
  std::vector<std::u16string> Texts() const {
    std::vector<std::u16string> texts;
    for (int i = 0; i < list_.GetItemCount(); ++i) texts.push_back(list_.GetItemText(i, 0).str());
    return texts;
  }
  void Select(int index) {
    list_.SelectItem(index);
    // Lets messages posted by the selection change run out before the test sends keys or opens the
    // item.
    driver_->PumpUntilIdle();
  }

  Page page_;
  CFont font_;
  NXAttachedFileListCtrl list_;
};

TEST_F(AttachmentListTest, DeletingAnItemMovesLaterIconsDownAndEachItemKeepsItsPicture) {
  MakeList(440);
  CStringArray paths = Files({u"a.txt", u"b.jpg", u"c.zip", u"d.pdf", u"e.txt"});
  // An index of -1 appends, so a.txt, b.jpg and c.zip get rows 0 to 2 and icons 0 to 2.
  for (int i = 0; i < 3; ++i) list_.AddAttachment(paths[i], -1, false);
  // Rows and icons now run differently: d.pdf, a.txt, b.jpg, c.zip hold icons 3, 0, 1, 2. Code
  // that took the row number for the icon number would pass without this step.
  list_.AddAttachment(paths[3], 0, false);  // first item, last icon
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"d.pdf", u"a.txt", u"b.jpg", u"c.zip"}));
  EXPECT_EQ(list_.GetSelectedIndex(), 0);
  EXPECT_EQ(list_.GetSelectedCount(), 1u);
  // One icon per extension, fetched once.
  EXPECT_EQ(list_.GetFileIcon(paths[4]), list_.GetFileIcon(paths[0]));
  EXPECT_NE(list_.GetFileIcon(paths[1]), list_.GetFileIcon(paths[0]));

  // The item with icon 2 (c.zip) goes; d.pdf's icon 3 becomes 2.
  list_.DeleteAttachment(3);
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"d.pdf", u"a.txt", u"b.jpg"}));
  EXPECT_EQ(list_.GetPath(0), u"\\Temp\\d.pdf");
  EXPECT_EQ(list_.GetPath(2), u"\\Temp\\b.jpg");
  EXPECT_EQ(list_.GetPathCount(), 3);
  // Four images less the deleted one: the image goes with its item, and the numbers above it close
  // the gap.
  EXPECT_EQ(ImageList_GetImageCount(list_.GetImageList(LVSIL_SMALL)), 3);
  EXPECT_EQ(ItemImage(list_, 0), 2);

  // Each item still shows the shell's picture for its own type.
  CImageList expected;
  // Filled in row order, so image i here belongs to row i, whatever number the control gave its
  // own image.
  ASSERT_TRUE(expected.Create(32, 32, ILC_COLOR32 | ILC_MASK, 0, 4));
  for (int i = 0; i < list_.GetItemCount(); ++i) {
    SHFILEINFO info{};
    ASSERT_TRUE(SHGetFileInfo(list_.GetPath(i), 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON));
    expected.Add(info.hIcon);
    // The image list made a copy; the icon handed out by SHGetFileInfo belongs to the caller and
    // must be destroyed.
    DestroyIcon(info.hIcon);
    EXPECT_EQ(Pixels(list_.GetImageList(LVSIL_SMALL), ItemImage(list_, i)), Pixels(expected, i))
        << "item " << i;
  }
  EXPECT_TRUE(list_.ContainsPath(u"\\Temp\\a.txt"));
  EXPECT_FALSE(list_.ContainsPath(u"\\Temp\\c.zip"));
}

TEST_F(AttachmentListTest, LabelRowLeadsTheListAndStandsAloneWithoutAttachments) {
  MakeList(440);
  CStringArray none;
  list_.SetAttachments(none, true);
  EXPECT_EQ(Texts(), std::vector<std::u16string>{LoadResourceText(20162)});
  // The label takes a row without standing for a file, so its path is empty.
  EXPECT_TRUE(list_.GetPath(0).IsEmpty());
  int cx = 0, cy = 0;
  ImageList_GetIconSize(list_.GetImageList(LVSIL_SMALL), &cx, &cy);
  // With the label alone the images are 1 pixel wide, so hardly any room is kept for a picture
  // left of the text.
  EXPECT_EQ(cx, 1);
  EXPECT_EQ(ItemImage(list_, 0), 0);

  // Filled again for a message with attachments: real icons, none for the label.
  list_.SetAttachments(Files({u"a.txt", u"b.jpg"}), true);
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{LoadResourceText(20162), u"a.txt", u"b.jpg"}));
  EXPECT_TRUE(list_.HasLabelRow());
  ImageList_GetIconSize(list_.GetImageList(LVSIL_SMALL), &cx, &cy);
  EXPECT_EQ(cx, 32);
  // A negative image number means no picture.
  EXPECT_LT(ItemImage(list_, 0), 0);
  // The label uses up a row but no image, so an attachment's image number is its row less one: row
  // 2 shows image 1. Paths, however, are asked for by row.
  EXPECT_EQ(ItemImage(list_, 2), 1);
  EXPECT_EQ(list_.GetPath(2), u"\\Temp\\b.jpg");
}

TEST_F(AttachmentListTest, HeightFollowsTheRowsAndTruncationKeepsTheFirstRows) {
  MakeList(100);
  CStringArray paths = Files({u"1.txt", u"2.txt", u"3.txt", u"4.txt", u"5.txt"});
  list_.AddAttachment(paths[0], -1, false);
  // With wParam 1 the message answers for the small-icon view; the low word is the horizontal
  // distance between items.
  const int cell = LOWORD(static_cast<DWORD>(list_.SendMessage(LVM_GETITEMSPACING, 1)));
  RECT window;
  list_.GetWindowRect(&window);
  page_.ScreenToClient(&window);
  // Two and a half cells hold two items but not a third, so five items make rows of 2, 2 and 1.
  list_.MoveWindow(window.left, window.top, 2 * cell + cell / 2, window.bottom - window.top);  // two a row
  for (int i = 1; i < 5; ++i) list_.AddAttachment(paths[i], -1, false);
  list_.AdjustHeight();
  driver_->PumpUntilIdle();
  RECT item;
  list_.GetItemRect(0, &item, LVIR_BOUNDS);
  const int rowHeight = item.bottom - item.top;
  EXPECT_EQ(list_.GetRowCount(), 3);
  list_.GetWindowRect(&window);
  EXPECT_EQ(window.bottom - window.top, 3 * rowHeight);

  // Two rows of two leave four items; the fifth goes together with its path and its image.
  list_.TruncateToRows(2);
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"1.txt", u"2.txt", u"3.txt", u"4.txt"}));
  EXPECT_EQ(list_.GetPathCount(), 4);
  // The files share one extension, yet the images are counted per item: four items, four images.
  EXPECT_EQ(ImageList_GetImageCount(list_.GetImageList(LVSIL_SMALL)), 4);
  EXPECT_TRUE(list_.IsTruncated());
  HWND marker = GetDlgItem(list_.m_hWnd, 0xFFFF);  // the "..." marker
  ASSERT_NE(marker, nullptr);
  EXPECT_TRUE(IsWindowVisible(marker));
  // Resetting clears the flag and hides the marker, but the item that was cut does not come back:
  // the count below is still 4.
  list_.ResetTruncation();
  EXPECT_FALSE(list_.IsTruncated());
  EXPECT_FALSE(IsWindowVisible(marker));

  // Two rows kept of two: nothing to cut.
  list_.TruncateToRows(2);
  EXPECT_EQ(list_.GetItemCount(), 4);
  EXPECT_FALSE(list_.IsTruncated());
}

TEST_F(AttachmentListTest, KeysStepThroughItemsAndHandTheFocusOn) {
  MakeList(440);
  CWnd up, left;
  ASSERT_TRUE(up.CreateEx(0, u"Edit", u"", WS_CHILD | WS_VISIBLE, RECT{10, 200, 100, 230}, &page_, 2));
  ASSERT_TRUE(left.CreateEx(0, u"Edit", u"", WS_CHILD | WS_VISIBLE, RECT{110, 200, 200, 230}, &page_, 3));
  // The list hands the focus to these windows when a key leads out of it; none is set for the
  // lower side, which is why Down reports 0 as its window.
  list_.SetUpFocusWnd(up.m_hWnd);
  list_.SetLeftFocusWnd(left.m_hWnd);
  list_.SetAttachments(Files({u"a.txt", u"b.txt", u"c.txt"}), false);
  list_.SetFocus();
  Select(2);

  driver_->Key(VK_RIGHT);  // past the end: the first
  EXPECT_EQ(list_.GetSelectedIndex(), 0);
  driver_->Key(VK_DOWN);
  EXPECT_EQ(list_.GetSelectedIndex(), 1);
  // Right asked nothing. Down put its question with code 4 and, answered 0, still went on to the
  // next item.
  EXPECT_EQ(page_.fieldEdges, (std::vector<std::pair<WPARAM, LPARAM>>{{4, 0}}));
  driver_->Key(VK_LEFT);
  EXPECT_EQ(list_.GetSelectedIndex(), 0);
  // Left does not wrap round as Right does: from the first item it leaves the list.
  driver_->Key(VK_LEFT);
  EXPECT_EQ(GetFocus(), left.m_hWnd);

  // Up on the first item: the page is asked; answering 0 lets the list move the focus.
  list_.SetFocus();
  page_.fieldEdges.clear();
  // An answer other than 0 says that the page has dealt with the key, so the focus must stay where
  // it is.
  page_.fieldEdgeAnswer = 1;
  driver_->Key(VK_UP);
  EXPECT_EQ(GetFocus(), list_.m_hWnd);
  page_.fieldEdgeAnswer = 0;
  driver_->Key(VK_UP);
  EXPECT_EQ(GetFocus(), up.m_hWnd);
  // One question for each press of Up, whichever way the page answers; the window the focus would
  // go to travels in lParam.
  ASSERT_EQ(page_.fieldEdges.size(), 2u);
  EXPECT_EQ(page_.fieldEdges[1], (std::pair<WPARAM, LPARAM>{1, reinterpret_cast<LPARAM>(up.m_hWnd)}));

  // The key that brings the focus in from above or below picks the nearer end.
  MSG key{};
  key.hwnd = up.m_hWnd;
  key.message = WM_KEYDOWN;
  key.wParam = VK_UP;
  list_.PreTranslateMessage(&key);
  EXPECT_EQ(list_.GetSelectedIndex(), 2);
  key.wParam = VK_DOWN;
  list_.PreTranslateMessage(&key);
  EXPECT_EQ(list_.GetSelectedIndex(), 0);

  // View mode: Left and Right ask for the neighbouring message, not with Shift.
  list_.SetViewMode(true);
  list_.SetFocus();
  driver_->Key(VK_LEFT);
  driver_->Key(VK_RIGHT);
  // The third Left comes with Shift held and must add nothing, so just 1 for Left and 0 for Right
  // are recorded.
  driver_->KeyDown(VK_SHIFT);
  driver_->Key(VK_LEFT);
  driver_->KeyUp(VK_SHIFT);
  EXPECT_EQ(page_.neighbours, (std::vector<WPARAM>{1, 0}));
  EXPECT_EQ(list_.GetSelectedIndex(), 0);

  // A tap asks the page for its menu where the stylus went down.
  RECT second;
  list_.GetItemRect(1, &second, LVIR_ICON);
  // Five pixels inside the icon, so that the tap hits the item itself; the tap and the menu
  // position are both in screen coordinates.
  POINT at{second.left + 5, second.top + 5};
  list_.ClientToScreen(&at);
  driver_->TapAt(at.x, at.y);
  EXPECT_EQ(list_.GetSelectedIndex(), 1);
  ASSERT_EQ(page_.menus.size(), 1u);
  EXPECT_EQ(page_.menus[0].first, list_.m_hWnd);
  EXPECT_EQ(page_.menus[0].second.x, at.x);
  EXPECT_EQ(page_.menus[0].second.y, at.y);
}

// A runnable name stays runnable with dots or blanks after it, as the file
// system takes it; a page or a picture a browser would run is only saved.
TEST_F(AttachmentListTest, OpeningAsksFirstRefusesStoredMessagesAndReportsTheShellsRefusal) {
  MakeList(440);
  // The names differ in case, in trailing dots and blanks, and in extensions that merely begin
  // like a refused one, such as .emlx beside .eml.
  list_.SetAttachments(Files({u"a.EML", u"b.emlx", u"noext", u"doc.txt", u"run.exe", u"run.desktop.",
                              u"x.desktop  ", u"page.html", u"logo.SVG", u"page.htm. ", u"invoice"}),
                       false);
  // A page under a name that says nothing: the desktop would take it by its content.
  test::WriteHostFile(root_.Host("/Temp/invoice"), "\xEF\xBB\xBF\r\n  <html><script>");
  // What opening one item must lead to: the message boxes in order, whether the shell is called,
  // and whether it accepts the file.
  struct Case {
    int index;
    int answer;  // 0: no question expected
    std::vector<std::u16string> boxes;
    bool shellAsked;
    bool accepted;
  };
  const std::u16string eml = u"このファイルは開くことが\r\nできません。\r\nファイルを保存して、\r\nインポートしてください。";
  const std::u16string saveOnly = u"このファイルは開くことが\r\nできません。\r\nファイルを保存してください。";
  auto ask = [](const char16_t* name) { return FormatResourceText(LoadResourceText(20054), name); };
  // Three outcomes: refused with a notice and no question (0 and 7 to 10), asked and declined (1,
  // 2), asked and passed to the shell (3 to 6). Where the shell refuses, a second box names the
  // file exactly as attached, blanks included.
  const Case cases[] = {
      {0, 0, {eml}, false, false},
      {1, IDNO, {ask(u"b.emlx")}, false, false},
      {2, IDNO, {ask(u"noext")}, false, false},
      {3, IDYES, {ask(u"doc.txt")}, true, true},
      {4, IDYES, {ask(u"run.exe"), FormatResourceText(LoadResourceText(20142), u"run.exe")}, true, false},
      {5, IDYES, {ask(u"run.desktop."), FormatResourceText(LoadResourceText(20142), u"run.desktop.")}, true, false},
      {6, IDYES, {ask(u"x.desktop  "), FormatResourceText(LoadResourceText(20142), u"x.desktop  ")}, true, false},
      {7, 0, {saveOnly}, false, false},
      {8, 0, {saveOnly}, false, false},
      {9, 0, {saveOnly}, false, false},
      {10, 0, {saveOnly}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    Select(c.index);
    // An answer is prepared only where a question is due, so none is left over for the next case.
    if (c.answer) driver_->AnswerNextModal(c.answer);
    list_.OpenSelected();
    std::vector<std::u16string> texts;
    for (const auto& box : TakeBoxes()) texts.push_back(box.text);
    EXPECT_EQ(texts, c.boxes);
    auto records = test::TakeShellRecords();
    // Fatal, because records[0] is read below.
    ASSERT_EQ(records.size(), c.shellAsked ? 1u : 0u);
    if (!c.shellAsked) continue;
    EXPECT_EQ(records[0].verb, u"Open");
    EXPECT_EQ(records[0].file, list_.GetPath(c.index).str());
    EXPECT_EQ(records[0].accepted, c.accepted);
  }
}

TEST_F(AttachmentListTest, SavingOverAnExistingFileAsksFirstAndCopiesEveryByte) {
  MakeList(440);
  ASSERT_TRUE(CreateDirectory(u"\\Windows"));
  // The explorer dialog loads this library for its column titles and its fallback folder, so it
  // must be on the device before the dialog opens.
  test::WriteHostFile(root_.Host("/Windows/shellres.dll"), test::ReadHostFile(SHELLRES_DLL));
  ASSERT_TRUE(CreateDirectory(u"\\My Documents"));
  // The length is given because the first byte is zero and would end the string at once. The line
  // ends and the 0x1A show whether the copy treats the file as text.
  const std::string bytes("\x00\xFF\r\n\x1A mail \x82\xA0", 13);
  test::WriteHostFile(root_.Host("/Temp/report.bin"), bytes);
  // Longer than the 13 new bytes, so a copy that failed to shorten the old file would leave a tail
  // behind.
  test::WriteHostFile(root_.Host("/My Documents/report.bin"), "older and longer content");
  CStringArray paths;
  paths.Add(u"\\Temp\\report.bin");
  list_.SetAttachments(paths, false);
  Select(0);

  // The answer to the inner question is prepared before OK is sent: SendMessageW does not return
  // until that question has been answered.
  driver_->AnswerNextModalWith([this](HWND dialog) {
    driver_->AnswerNextModal(IDYES);  // the explorer's overwrite question
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
  });
  list_.SaveSelectedAs();
  auto boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 3u);  // the explorer, its question, the notice
  EXPECT_EQ(boxes[1].text, u"\\My Documents\\report.bin は既にあります。\n上書きしますか?");
  EXPECT_EQ(boxes[2].text, LoadResourceText(20059));
  EXPECT_EQ(test::ReadHostFile(root_.Host("/My Documents/report.bin")), bytes);

  // The attachment gone from its folder: the copy fails and says so.
  ASSERT_TRUE(DeleteFile(u"\\Temp\\report.bin"));
  driver_->AnswerNextModalWith([this](HWND dialog) {
    driver_->AnswerNextModal(IDYES);
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
  });
  list_.SaveSelectedAs();
  boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[2].text, LoadResourceText(20060));
  // The user agreed to overwrite, yet the failed copy leaves the file saved earlier whole.
  EXPECT_EQ(test::ReadHostFile(root_.Host("/My Documents/report.bin")), bytes);
}

TEST_F(AttachmentListTest, ItemsAsDrawnWithAPictogramInAName) {
  MakeList(300);
  // Three names for one picture: plain ASCII, one with a private-use character that needs its own
  // drawing, and a Japanese one.
  list_.SetAttachments(Files({u"memo.txt", u"晴れ\uE63E.jpg", u"予定表.pdf"}), false);
  list_.SetFocus();
  Select(1);
  list_.AdjustHeight();
  // Painting has to be finished before the page is captured.
  driver_->PumpUntilIdle();
  std::string why;
  EXPECT_TRUE(test::TestDriver::MatchesReference(driver_->Capture(page_.m_hWnd),
                                                 QUILLO_TESTDATA "/attachment_list.png", &why))
      << why;
}

}  // namespace
