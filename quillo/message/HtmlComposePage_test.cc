// The HTML compose window as a person uses it: decoration, pictures within
// their limits, the switches to and from text mail, templates, and the
// decorated mail as the SMTP server receives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXSystemInfoInterface.h"
#include "platform/framework/CommandBar.h"
#include "platform/shell/ShellScreen.h"
#include "platform/controls/ListView.h"
#include "platform/drawing/Screen.h"
#include "platform/drawing/SystemColors.h"
#include "platform/files/Files.h"
#include "platform/framework/WinApp.h"
#include "platform/htmledit/HtmlEditMessages.h"
#include "platform/htmledit/Scrivlet.h"
#include "platform/images/Image.h"
#include "platform/modules/Modules.h"
#include "platform/time/TimeTestHooks.h"
#include "platform/windows/Caret.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXAccountSettings.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/message/HtmlMailRules.h"
#include "quillo/message/MessagePages.h"
#include "quillo/message/NXComposeToolPage.h"
#include "quillo/message/NXFormatState.h"
#include "quillo/message/NXHtmlComposePage.h"
#include "quillo/message/NXMessageSheet.h"
#include "quillo/message/NXTemplateFileDlg.h"
#include "quillo/message/NXTextComposePage.h"
#include "quillo/testing/ComposeTestSupport.h"
#include "tests/servers/TestServers.h"

using namespace plat;

namespace html_compose_test {

// MainProc hands this out on WM_NX_GETFOLDERID. It outlives a single test, so tests that open a
// stored mail set it to that mail's folder first.
uint32_t g_folderId = 0;  // the main window's shown folder

// Stands in for the program's main window: it answers the two messages the compose windows may
// send their owner and leaves the rest to the default procedure.
LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NX_GETFOLDERID) return g_folderId;
  if (msg == WM_NX_CLOSEDIALOGS) {
    IsCloseDialogsRequest(msg);
    RunCloseDialogsRequest(hwnd);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Widens byte by byte without decoding, so it is right for ASCII such as the picture numbers it is
// used for.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::string Ascii(const std::u16string& s) {
  std::string out;
  for (char16_t ch : s) out += ch < 0x80 ? static_cast<char>(ch) : '?';
  return out;
}

// A file of `bytes` bytes at a device path; JPEG's start marker first.
std::u16string MakeFile(const std::u16string& path, uint64_t bytes) {
  // The results are not checked, because a test that makes several files finds the folders already
  // there.
  CreateDirectory(u"\\My Documents");
  CreateDirectory(u"\\My Documents\\マイ ピクチャ");
  std::FILE* f = WFopen(path, u"wb");
  EXPECT_NE(f, nullptr);
  if (f) {
    // The marker holds no zero byte, so fputs writes its four bytes in full.
    std::fputs("\xFF\xD8\xFF\xE0", f);
    std::fclose(f);
  }
  // Setting the size stretches the file to exactly the wanted length. Sizes below four would cut
  // into the marker.
  EXPECT_TRUE(SetFileSize(path, bytes));
  return path;
}
// The number becomes the name, so Picture(1, 1000) gives p1.jpg with 1000 bytes. Using a number
// again in one test overwrites the earlier file.
std::u16string Picture(int n, uint64_t bytes) {
  return MakeFile(u"\\My Documents\\マイ ピクチャ\\p" + U16(std::to_string(n)) + u".jpg", bytes);
}

// Drives a compose window from inside its own modal loop. A test first hands its steps to InWindow
// or InHtmlPage, which only queue them; the call that opens the window comes after and returns
// once the window has closed. Steps may therefore refer to the test's locals, and the test checks
// ran_ at the end, since steps that were not reached would otherwise pass unnoticed.
class HtmlComposeTest : public quillo_test::ComposeWindowTest {
 protected:
  const char16_t* MainClass() const override { return u"HtmlComposeTestMain"; }
  WNDPROC MainProc() const override { return html_compose_test::MainProc; }
  void SetUp() override {
    ComposeWindowTest::SetUp();
    ASSERT_TRUE(InitializeHtmlEditCtrl(nullptr, 0));
    driver_->PumpUntilIdle();
  }
  void TearDown() override {
    // A test that stops between its two screen turns would otherwise hand a landscape screen to
    // the next one.
    SetScreenLandscape(false);
    ComposeWindowTest::TearDown();
  }

  // Looks in the permanent map, so the result is the sheet object itself and not a temporary
  // wrapper; null when the window has none or is of another class.
  static NXMessageSheet* SheetOf(HWND sheet) {
    return dynamic_cast<NXMessageSheet*>(CWnd::FromHandlePermanent(sheet));
  }
  // The page is not a tab itself but is hosted by the third one. Null when that tab is missing or
  // hosts another kind of page; the sheet handle must belong to a message sheet.
  static NXHtmlComposePage* HtmlPage(HWND sheet) {
    auto* tab = dynamic_cast<NXMessageToolPage*>(SheetOf(sheet)->ThirdToolPage());
    return tab ? dynamic_cast<NXHtmlComposePage*>(tab->HostedPage()) : nullptr;
  }
  // The text counterpart of HtmlPage, reached through the second tab.
  static NXTextComposePage* TextPage(HWND sheet) {
    auto* tab = dynamic_cast<NXMessageToolPage*>(SheetOf(sheet)->SecondToolPage());
    return tab ? dynamic_cast<NXTextComposePage*>(tab->HostedPage()) : nullptr;
  }
  // Runs `steps` in the window the next modal loop shows; closes it unsaved
  // unless the steps closed it (sent the mail: closed_ set).
  void InWindow(std::function<void(HWND sheet)> steps) {
    // Cleared when the steps are queued, so a value left by an earlier window in the same test
    // cannot suppress the closing below.
    closed_ = false;
    // The steps are captured by copy because InWindow returns before the window opens.
    driver_->AnswerNextModalWith([this, steps](HWND sheet) {
      driver_->PumpUntilIdle();
      // Set before the steps run: it records that the window opened, while a failed ASSERT inside
      // the steps reports itself.
      ran_ = true;
      steps(sheet);
      driver_->PumpUntilIdle();
      // Once the sheet is closed its handle must not be used, and an answer queued here would wait
      // for some later dialog.
      if (closed_) return;
      // Queued ahead of the command, because SendMessageW does not return until the question it
      // raises has been answered.
      driver_->AnswerNextModal(IDNO);
      SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), kSheetOkCode), 0);
    });
  }
  // InWindow with the HTML page looked up and checked first. A failed ASSERT leaves just this
  // lambda, so the window is still closed afterwards.
  void InHtmlPage(std::function<void(HWND sheet, NXHtmlComposePage* page)> steps) {
    InWindow([steps](HWND sheet) {
      NXHtmlComposePage* page = HtmlPage(sheet);
      ASSERT_NE(page, nullptr);
      steps(sheet, page);
    });
  }
  // The file selection answered with the file of this name (its list shows
  // names without extensions).
  void AnswerFileSelection(const std::u16string& name) {
    // Must be called before the command that opens the selection, since the answer is given inside
    // that dialog's modal loop.
    driver_->AnswerNextModalWith([this, name](HWND dlg) {
      driver_->PumpUntilIdle();
      HWND list = GetDlgItem(dlg, 1002);
      const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
      for (int row = 0; row < rows; ++row) {
        char16_t text[300] = {};
        // The zeroed item asks for subitem 0, the first column, which holds the name.
        LVITEMW item{};
        item.pszText = text;
        item.cchTextMax = 300;
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        // The name is cut at its last dot, so "p1.jpg" is compared as "p1"; a name without a dot
        // is compared whole.
        if (name.substr(0, name.rfind(u'.')) != text) continue;
        LVITEMW state{};
        // Both fields are set: the mask says which state bits the message may change.
        state.state = state.stateMask = LVIS_SELECTED;
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
      }
      // Sent even if no row matched. A wrong name therefore shows up later, in the test's own
      // check of what was chosen.
      SendMessageW(dlg, WM_COMMAND, IDOK, 0);
      driver_->PumpUntilIdle();
    });
  }
  // Inserts a picture straight into the body, as the file selection would;
  // true when the page let it in.
  static bool Insert(NXHtmlComposePage* page, const std::u16string& path) {
    // SendMessage returns after the page has decided, so the path needs to live no longer than
    // this call.
    return page->HtmlBody().SendMessage(HCM_INSERTIMAGE, 0, reinterpret_cast<LPARAM>(path.c_str())) == 1;
  }
  // The record of dialogs grows through the test, so this may be an older box. To prove that none
  // was shown, compare the record's size before and after.
  std::u16string LastBox() { return driver_->ModalsSeen().empty() ? u"" : driver_->ModalsSeen().back().text; }
  static std::u16string Text(HWND hwnd) {
    // The size includes the closing zero, so up to 39999 characters are read and longer text is
    // cut.
    std::u16string buffer(40000, u'\0');
    const int n = GetWindowTextW(hwnd, buffer.data(), 40000);
    // Drops the unused zeros, which would otherwise make comparisons fail; an error or an empty
    // window gives an empty string.
    buffer.resize(static_cast<size_t>(n > 0 ? n : 0));
    return buffer;
  }

  // Set by InWindow and not cleared there: a test that opens several windows resets it before
  // each.
  bool ran_ = false;
  // Set by steps whose command closed the window themselves, such as a successful send.
  bool closed_ = false;
};

TEST_F(HtmlComposeTest, OpensTheHtmlPageWithItsLimitsAndPopup) {
  InHtmlPage([&](HWND sheet, NXHtmlComposePage* page) {
    EXPECT_EQ(SendMessageW(sheet, WM_NX_GETSHEETMODE, 0, 0), kModeHtmlCompose);
    EXPECT_EQ(page->BodyLimit(), 10240);
    EXPECT_NE(page->FormatState(), nullptr);
    // The soft-key popup's decoration submenu lacks the four style items.
    CMenu popup;
    // The popup is built here with a single placeholder item, so the decoration submenu found
    // further down must have come from the page's handling of WM_INITMENUPOPUP.
    ASSERT_TRUE(popup.CreatePopupMenu());
    popup.AppendMenu(MF_STRING, kPopupPlaceholderCommand, u"-");
    page->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup.GetSafeHmenu()), 0);
    CMenu* decoration = nullptr;
    for (int i = 0; i < popup.GetMenuItemCount(); ++i) {
      CString title;
      popup.GetMenuString(i, title, MF_BYPOSITION);
      // The submenu is found by its title, so the check does not depend on its position.
      if (title.str() == u"文字装飾") decoration = popup.GetSubMenu(i);
    }
    ASSERT_NE(decoration, nullptr);
    std::vector<UINT> ids;
    for (int i = 0; i < decoration->GetMenuItemCount(); ++i) ids.push_back(decoration->GetMenuItemID(i));
    // Finding the colour item shows that the right submenu was read; without it the absences below
    // would prove little.
    EXPECT_NE(std::find(ids.begin(), ids.end(), ID_NX_TEXTCOLOR), ids.end());
    // Walks the ids from bold to strikeout, which relies on the four style commands being numbered
    // in a row.
    for (UINT id = ID_NX_BOLD; id <= ID_NX_STRIKEOUT; ++id)
      EXPECT_EQ(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
  });
  ComposeHtmlMessage(&mainObject_, u"b@example.jp");
  EXPECT_TRUE(ran_);
}


// ---- How it looks ----

TEST_F(HtmlComposeTest, BarAndPanelInPortraitAndLandscape) {
  SetScreenLandscape(false);
  InHtmlPage([&](HWND sheet, NXHtmlComposePage* page) {
    // The subject and body are typed through the keyboard, so the focus has to be set before each
    // text.
    page->SubjectField().SetFocus();
    driver_->Text(u"週末の予定");
    page->HtmlBody().SetFocus();
    driver_->Text(u"お花見");
    // Selects the whole body, so the colour, size and alignment commands act on all the text.
    page->HtmlBody().SendMessage(EM_SETSEL, 0, -1);
    driver_->AnswerNextModalWith([&](HWND palette) {
      driver_->PumpUntilIdle();
      // Control 1183 is the palette's blue.
      driver_->Tap(GetDlgItem(palette, 1183));
    });
    page->SendMessage(WM_COMMAND, ID_NX_TEXTCOLOR);
    driver_->PumpUntilIdle();
    // The palette must give the focus back to the body before the commands that follow.
    EXPECT_EQ(GetFocus(), page->HtmlBody().GetSafeHwnd());
    page->SendMessage(WM_COMMAND, ID_NX_SIZE7);
    page->SendMessage(WM_COMMAND, ID_NX_ALIGNCENTRE);
    // The buttons take the focus: the panel shows its focused look.
    page->SendMessage(WM_COMMAND, ID_NX_FOCUSDECORATION);
    driver_->PumpUntilIdle();
    std::string why;
    EXPECT_TRUE(
        test::TestDriver::MatchesReference(driver_->Capture(sheet), QUILLO_TESTDATA "/html_compose_page.png", &why))
        << why;
    // The same window is turned while open, so the second picture tests the new layout with the
    // content and focus already in place.
    RotateScreen();
    driver_->PumpUntilIdle();
    EXPECT_TRUE(test::TestDriver::MatchesReference(driver_->Capture(sheet),
                                                   QUILLO_TESTDATA "/html_compose_page_landscape.png", &why))
        << why;
    // Turned back before the window closes.
    RotateScreen();
    driver_->PumpUntilIdle();
  });
  ComposeHtmlMessage(&mainObject_, u"b@example.jp");
  EXPECT_TRUE(ran_);
}

// After a dialog of the page's commands the user types on in the body.
TEST_F(HtmlComposeTest, TypingGoesOnInTheBodyAfterThePreviewAndThePictureSelection) {
  // The file is made before the window opens, so it is there when the selection lists its folder.
  Picture(1, 1000);
  InHtmlPage([&](HWND, NXHtmlComposePage* page) {
    page->HtmlBody().SetFocus();
    driver_->Text(u"あ");
    // Each row runs one command and then types one kana. The kana differ, so a keystroke that went
    // elsewhere can be told from the text that is left.
    struct Case {
      const char* what;
      UINT command;
      // A function rather than a direct call, so the row's answer is queued just before the row's
      // own command.
      std::function<void()> answer;
      const char16_t* typed;
    } cases[] = {
        {"preview", ID_NX_PREVIEW, [&] { driver_->AnswerNextModal(IDOK); }, u"い"},
        {"picture chosen", ID_NX_INSERTPICTURE, [&] { AnswerFileSelection(u"p1.jpg"); }, u"う"},
        {"picture selection cancelled", ID_NX_INSERTPICTURE, [&] { driver_->AnswerNextModal(IDCANCEL); }, u"え"},
    };
    std::u16string typed = u"あ";
    for (const Case& c : cases) {
      c.answer();
      page->SendMessage(WM_COMMAND, c.command);
      driver_->PumpUntilIdle();
      // Checked before typing, so a lost focus is reported as such and not merely as missing text.
      EXPECT_EQ(GetFocus(), page->HtmlBody().GetSafeHwnd()) << c.what;
      driver_->Text(c.typed);
      typed += c.typed;
      // Characters outside あ to ん are dropped below, line breaks included, so the typed samples
      // must stay within that range.
      std::u16string text = Text(page->HtmlBody().GetSafeHwnd());
      // The picture's place holder aside.
      text.erase(std::remove_if(text.begin(), text.end(), [](char16_t ch) { return ch < u'あ' || ch > u'ん'; }),
                 text.end());
      EXPECT_EQ(text, typed) << c.what;
    }
    int pictures = 0;
    page->GetPictureSize(&pictures);
    // The preview and the cancelled selection add no picture.
    EXPECT_EQ(pictures, 1);
  });
  ComposeHtmlMessage(&mainObject_, u"b@example.jp");
  EXPECT_TRUE(ran_);
}

// Text selected to be decorated stays when the picture button is tapped:
// the picture goes in after it.
TEST_F(HtmlComposeTest, APictureInsertedOverASelectionKeepsTheText) {
  Picture(1, 1000);
  InHtmlPage([&](HWND sheet, NXHtmlComposePage* page) {
    RECT body{};
    GetWindowRect(page->HtmlBody().GetSafeHwnd(), &body);
    // Ten pixels inside the corner lands in the body, which takes the focus and the caret as from
    // a person's tap.
    driver_->TapAt(body.left + 10, body.top + 10);
    driver_->Text(u"あいうえ");
    // Two steps left with Shift held select "うえ", the last two of the four characters.
    driver_->KeyDown(VK_SHIFT);
    for (int i = 0; i < 2; ++i) driver_->Key(VK_LEFT);
    driver_->KeyUp(VK_SHIFT);
    AnswerFileSelection(u"p1.jpg");
    // The button is tapped rather than its command sent, so the selection also has to survive the
    // focus leaving the body for the button.
    driver_->Tap(driver_->FindById(1193, sheet));
    driver_->PumpUntilIdle();
    std::u16string text = Text(page->HtmlBody().GetSafeHwnd());
    text.erase(std::remove_if(text.begin(), text.end(), [](char16_t ch) { return ch < u'あ' || ch > u'ん'; }),
               text.end());
    // Had the picture replaced the selection, "あい" would be left.
    EXPECT_EQ(text, u"あいうえ");
    int pictures = 0;
    page->GetPictureSize(&pictures);
    EXPECT_EQ(pictures, 1);
  });
  ComposeHtmlMessage(&mainObject_, u"b@example.jp");
  EXPECT_TRUE(ran_);
}

// The decoration bar shows the colour at the caret as the caret moves in
// and out of coloured text: what the screen shows, not only what the bar
// holds (a context kept from before the bar was placed drew nowhere).
TEST_F(HtmlComposeTest, TheBarFollowsTheCaretInAndOutOfColouredText) {
  InHtmlPage([&](HWND sheet, NXHtmlComposePage* page) {
    RECT body{};
    GetWindowRect(page->HtmlBody().GetSafeHwnd(), &body);
    driver_->TapAt(body.left + 10, body.top + 10);
    driver_->Text(u"abcdef");
    // The caret moves to before "ef"; two more steps with Shift held then select "cd", so the text
    // ends up as black "ab", blue "cd" and black "ef".
    for (int i = 0; i < 2; ++i) driver_->Key(VK_LEFT);
    driver_->KeyDown(VK_SHIFT);
    for (int i = 0; i < 2; ++i) driver_->Key(VK_LEFT);
    driver_->KeyUp(VK_SHIFT);
    driver_->AnswerNextModalWith([&](HWND palette) {
      driver_->PumpUntilIdle();
      driver_->Tap(GetDlgItem(palette, 1183));  // blue
    });
    // The colour button belongs to the tab that hosts the page, hence the parent.
    driver_->Tap(GetDlgItem(GetParent(page->GetSafeHwnd()), 1190));
    auto* tab = dynamic_cast<NXMessageToolPage*>(SheetOf(sheet)->ThirdToolPage());
    ASSERT_NE(tab, nullptr);
    // Blue pixels in the bar's colour icon.
    auto blueInIcon = [&] {
      RECT bar{};
      GetWindowRect(tab->StateBar().GetSafeHwnd(), &bar);
      // A square of 38 by 38 pixels around the icon, in screen coordinates, measured from the
      // bar's top left corner.
      const plat::Image shot = driver_->Capture(RECT{bar.left + 26, bar.top + 3, bar.left + 64, bar.top + 41});
      int n = 0;
      for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
          const uint32_t c = shot.At(x, y);
          // Image pixels hold red in the high byte and blue in the low one. The ranges leave room
          // for softened edges, but black and white both fail: black has too little blue, white
          // too much red.
          n += ((c >> 16) & 0xFF) < 80 && ((c >> 8) & 0xFF) < 80 && (c & 0xFF) > 180;
        }
      return n;
    };
    EXPECT_GT(blueInIcon(), 20) << "the chosen colour";
    driver_->Key(VK_END);  // after the black "ef"
    EXPECT_EQ(page->FormatState()->GetTextColor(), 0u);
    EXPECT_EQ(blueInIcon(), 0) << "black at the end";
    // From the end, three steps left pass "f", "e" and "d", which leaves the caret between the two
    // blue letters.
    for (int i = 0; i < 3; ++i) driver_->Key(VK_LEFT);  // after the blue "c"
    // Blue as a COLORREF, whose byte order is the reverse of the image pixels counted above.
    EXPECT_EQ(page->FormatState()->GetTextColor(), 0xFF0000u);
    EXPECT_GT(blueInIcon(), 20) << "blue again";
  });
  ComposeHtmlMessage(&mainObject_, u"b@example.jp");
  EXPECT_TRUE(ran_);
}

// The preview shows the mail as it will be read: no caret, even with
// nothing to show, and keys change nothing in it.
TEST_F(HtmlComposeTest, ThePreviewShowsNoCaretAndTakesNoTyping) {
  InHtmlPage([&](HWND sheet, NXHtmlComposePage* page) {
    page->HtmlBody().SetFocus();
    // An ASSERT that fails inside the preview leaves just that lambda, so the flag tells the outer
    // steps whether the checks there were reached in full.
    bool seen = false;
    driver_->AnswerNextModalWith([&](HWND preview) {
      driver_->PumpUntilIdle();
      HWND body = GetDlgItem(preview, 1070);
      ASSERT_EQ(GetFocus(), body);
      // Counts the pixels that differ from the window colour; a caret or a typed character would
      // make the count positive.
      auto marked = [&] {
        const Image shot = driver_->Capture(body);
        const uint32_t paper = GetSysColor(COLOR_WINDOW);
        // GetSysColor gives blue, green, red from the high byte down, the image red, green, blue,
        // so the outer bytes change places: 0x112233 becomes 0x332211.
        const uint32_t rgb = ((paper & 0xFF) << 16) | (paper & 0xFF00) | ((paper >> 16) & 0xFF);
        int n = 0;
        for (int y = 0; y < shot.height; ++y)
          for (int x = 0; x < shot.width; ++x) n += (shot.At(x, y) & 0xFFFFFF) != rgb;
        return n;
      };
      // A blinking caret is hidden for half the time, so one capture could miss it. Advancing the
      // clock by one blink time covers the other phase.
      for (int phase = 0; phase < 2; ++phase) {
        EXPECT_EQ(marked(), 0) << "blink phase " << phase;
        driver_->AdvanceClock(GetCaretBlinkTime());
      }
      driver_->Text(u"あ");
      driver_->Key(VK_RETURN);
      // The length is checked besides the pixels, since text could be taken in without being
      // drawn.
      EXPECT_EQ(SendMessageW(body, WM_GETTEXTLENGTH, 0, 0), 0);
      EXPECT_EQ(marked(), 0);
      seen = true;
    });
    driver_->Tap(driver_->FindById(1202, sheet));
    EXPECT_TRUE(seen);
    EXPECT_EQ(GetFocus(), page->HtmlBody().GetSafeHwnd());
  });
  ComposeHtmlMessage(&mainObject_, u"b@example.jp");
  EXPECT_TRUE(ran_);
}

// ---- Pictures and text within their limits ----

TEST_F(HtmlComposeTest, TwentyPicturesFitTheTwentyFirstIsRefused) {
  InHtmlPage([&](HWND, NXHtmlComposePage* page) {
    // Each picture is a file of its own. Twenty times 1000 bytes is far below 100 KB, so the
    // refusal that follows comes from the number of pictures and not from their size.
    for (int i = 1; i <= 20; ++i) EXPECT_TRUE(Insert(page, Picture(i, 1000))) << i;
    EXPECT_FALSE(Insert(page, Picture(21, 1000)));
    EXPECT_EQ(LastBox(), LoadResourceText(kPictureLimit));
    // A file that cannot be opened is refused without a word.
    const size_t boxes = driver_->ModalsSeen().size();
    EXPECT_FALSE(Insert(page, u"\\My Documents\\none.jpg"));
    // The boxes are counted because the text of the last one is still the limit message from the
    // picture refused before.
    EXPECT_EQ(driver_->ModalsSeen().size(), boxes);
  });
  ComposeHtmlMessage(&mainObject_, u"b@example.jp");
  EXPECT_TRUE(ran_);
}

TEST_F(HtmlComposeTest, PicturesShareOneHundredKilobytes) {
  InHtmlPage([&](HWND, NXHtmlComposePage* page) {
    EXPECT_TRUE(Insert(page, Picture(1, 90 * 1024)));
    // 90 + 15 KB would make 105 KB.
    EXPECT_FALSE(Insert(page, Picture(2, 15 * 1024)));
    EXPECT_EQ(LastBox(), LoadResourceText(kPictureLimit));
    // The refused picture must not have been counted: 90 + 10 KB fit exactly, while 90 + 15 + 10
    // KB would not.
    EXPECT_TRUE(Insert(page, Picture(3, 10 * 1024)));  // exactly 100 KB
  });
  ComposeHtmlMessage(&mainObject_, u"b@example.jp");
  EXPECT_TRUE(ran_);
}

// The send check measures each picture as it is now: one grown past the
// limit since the last check is refused, and fits again once cut back.
TEST_F(HtmlComposeTest, APictureThatGrewSinceTheLastCheckIsMeasuredAgain) {
  InHtmlPage([&](HWND, NXHtmlComposePage* page) {
    const std::u16string path = Picture(1, 50 * 1024);
    ASSERT_TRUE(Insert(page, path));
    EXPECT_TRUE(page->StoreFields(TRUE));
    // The file grows on disk while the page still holds the same path, so a size remembered from
    // the insertion would let it pass.
    ASSERT_TRUE(SetFileSize(path, 101 * 1024));
    EXPECT_FALSE(page->StoreFields(TRUE));
    EXPECT_EQ(LastBox(), LoadResourceText(kHtmlTooLarge));
    // The refusal must leave no mark: with the file back at 50 KB the same check passes again.
    ASSERT_TRUE(SetFileSize(path, 50 * 1024));
    EXPECT_TRUE(page->StoreFields(TRUE));
  });
  ComposeHtmlMessage(&mainObject_, u"b@example.jp");
  EXPECT_TRUE(ran_);
}

TEST_F(HtmlComposeTest, TheHtmlLimitHoldsAtSend) {
  // The body's length that makes the mail's HTML exactly `bytes` counted
  // bytes: the markup around the text is measured, not assumed.
  auto fill = [](NXHtmlComposePage* page, uint64_t bytes) {
    // The starting length is arbitrary; the first measurement corrects it.
    size_t n = 1000;
    for (int round = 0; round < 4; ++round) {
      page->HtmlBody().SetWindowText(std::u16string(n, u'a').c_str());
      // The record's HTML is brought up to date by the store, so measuring without it would count
      // the previous round's text.
      page->StoreFields(FALSE);
      const uint64_t counted = HtmlSendBytes(page->Data()->htmlBody);
      if (counted == bytes) return true;
      // Moves the length by the bytes still missing. With markup of, say, 200 bytes and a target
      // of 10000, the first round counts 1200 and n becomes 9800. The sum is signed because the
      // count may exceed the target.
      n = static_cast<size_t>(static_cast<int64_t>(n) + static_cast<int64_t>(bytes) - static_cast<int64_t>(counted));
    }
    return false;
  };
  // The limit itself and one byte more, so the test pins the exact border between sending and
  // refusing.
  for (const uint64_t bytes : {kHtmlMailMaxHtmlBytes, kHtmlMailMaxHtmlBytes + 1}) {
    // Taken anew for each window, as the mail sent in the first round is still in the outbox in
    // the second.
    const size_t before = Count(outbox_);
    ran_ = false;
    InWindow([&](HWND sheet) {
      NXHtmlComposePage* page = HtmlPage(sheet);
      ASSERT_NE(page, nullptr);
      ASSERT_TRUE(fill(page, bytes));
      // Storing in the outbox waits a moment on the clock.
      test::SetClockSpeed(1);
      page->SendMessage(WM_COMMAND, ID_NX_SEND);
      driver_->PumpUntilIdle();
      // A mail within the limit is stored and its window closes. A refused one leaves the window
      // open, and InWindow has to close it.
      closed_ = bytes <= kHtmlMailMaxHtmlBytes;
      if (bytes > kHtmlMailMaxHtmlBytes) {
        EXPECT_EQ(LastBox(), LoadResourceText(kHtmlTooLarge));
      }
    });
    ComposeHtmlMessage(&mainObject_, u"b@example.jp");
    EXPECT_TRUE(ran_);
    EXPECT_EQ(Count(outbox_), before + (bytes <= kHtmlMailMaxHtmlBytes ? 1 : 0)) << bytes;
  }
}

TEST_F(HtmlComposeTest, StoringAgainAfterTheBodyAndCcShrankKeepsNothingOfTheEarlierStore) {
  InHtmlPage([&](HWND, NXHtmlComposePage* page) {
    HWND cc = GetDlgItem(page->m_hWnd, kCcFieldId);
    // The marker stands at the end of a long text, where a shorter text written over it would
    // leave it behind.
    page->HtmlBody().SetWindowText((std::u16string(3000, u'x') + u"END").c_str());
    SetWindowTextW(cc, u"c@example.jp");
    ASSERT_TRUE(page->StoreFields(FALSE));
    EXPECT_EQ(page->Data()->cc, std::vector<std::u16string>{u"c@example.jp"});
    ASSERT_NE(page->Data()->htmlBody.find(u"END"), std::u16string::npos);

    // Far shorter than the first body, so anything kept from the earlier store would stick out
    // behind it.
    page->HtmlBody().SetWindowText(u"short");
    SetWindowTextW(cc, u"");
    ASSERT_TRUE(page->StoreFields(FALSE));
    const NXComposeData& d = *page->Data();
    EXPECT_EQ(d.textBody, u"short");
    EXPECT_NE(d.htmlBody.find(u"short"), std::u16string::npos);
    EXPECT_EQ(d.htmlBody.find(u"END"), std::u16string::npos);
    // A buffer kept at its earlier length would show up here as zeros after the shorter HTML.
    EXPECT_EQ(d.htmlBody.find(u'\0'), std::u16string::npos);
    // An emptied field must clear the list and not leave the address stored before.
    EXPECT_TRUE(d.cc.empty());
  });
  ComposeHtmlMessage(&mainObject_, u"b@example.jp");
  EXPECT_TRUE(ran_);
}

// The same window with a carrier account selected, for which ComposeSizeLimitFor gives 1 MB
// instead of 3.
class CarrierAccountTest : public HtmlComposeTest {
 protected:
  void SetUp() override {
    HtmlComposeTest::SetUp();
    const std::u16string number = u"09012345678";
    std::unique_ptr<NXSystemInfoInterface> info(NXSystemInfoInterface::GetSystemInfo());
    NXAccountInfoInterface::Attributes a;
    a.mask0 = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 11);
    a.strSenderAddress = number + u"@carrier.example.jp";
    a.strPopServerName = u"pop.carrier.example.jp";
    a.strPopUserName = number;
    a.strSmtpServerName = u"smtp.carrier.example.jp";
    // The account has to be stored before it can be selected by its number in the next step.
    ASSERT_TRUE(info && info->SetKAccount(number, a, u""));
    ASSERT_TRUE(SelectAccount(number));
  }
};

TEST_F(CarrierAccountTest, ANineHundredFiftyKilobyteAttachmentLeavesNoRoomForPictures) {
  // Without this the test could run on an ordinary account, whose limit is larger.
  ASSERT_TRUE(IsKAccountSelected());
  MakeFile(u"\\My Documents\\big.bin", 950 * 1024);
  InHtmlPage([&](HWND, NXHtmlComposePage* page) {
    AnswerFileSelection(u"big.bin");
    page->SendMessage(WM_COMMAND, ID_NX_ATTACH);
    driver_->PumpUntilIdle();
    // 950 KB are within 1 MB, so the attachment itself is accepted.
    ASSERT_EQ(page->AttachmentList().GetPathCount(), 1);
    // By plain addition the picture would fit, with 74 KB of the 1024 left. The refusal therefore
    // does not wait for the sum of the sizes to pass the limit.
    EXPECT_FALSE(Insert(page, Picture(1, 1000)));
    EXPECT_EQ(LastBox(), LoadResourceText(kPictureRoomWarningK));
  });
  ComposeHtmlMessage(&mainObject_, u"b@example.jp");
  EXPECT_TRUE(ran_);
}

// ---- Switching between text and HTML ----

TEST_F(HtmlComposeTest, TextToHtmlAndBackKeepsTheText) {
  StartShellScreen();  // the soft keys shown follow the page in front
  InWindow([&](HWND sheet) {
    NXTextComposePage* text = TextPage(sheet);
    ASSERT_NE(text, nullptr);
    text->BodyView().SetFocus();
    driver_->Text(u"本文です");
    // From the page's soft-key menu, which hands the switches to the sheet.
    driver_->AnswerNextModal(IDYES);
    text->SendMessage(WM_COMMAND, ID_NX_TOHTML, 0);
    // The page passes the switch on to the sheet, so the messages have to run out before the
    // question and the new mode are read.
    driver_->PumpUntilIdle();
    EXPECT_EQ(LastBox(), LoadResourceText(kToHtmlQuestion));
    ASSERT_EQ(SendMessageW(sheet, WM_NX_GETSHEETMODE, 0, 0), kModeHtmlCompose);
    // The page is looked up again after a switch; a pointer taken before it is not used further.
    NXHtmlComposePage* html = HtmlPage(sheet);
    ASSERT_NE(html, nullptr);
    // Its soft keys are the ones shown.
    ASSERT_NE(html->MenuBar(), nullptr);
    EXPECT_TRUE(IsWindowVisible(html->MenuBar()->GetSafeHwnd()));
    EXPECT_EQ(Text(html->HtmlBody().GetSafeHwnd()), u"本文です");
    // The record holds the body in one form at a time: going to HTML empties the text, and going
    // back empties the HTML.
    EXPECT_EQ(html->Data()->textBody, u"");
    driver_->AnswerNextModal(IDYES);
    html->SendMessage(WM_COMMAND, ID_NX_TOTEXT, 0);
    driver_->PumpUntilIdle();
    EXPECT_EQ(LastBox(), LoadResourceText(kHtmlToTextQuestion));
    ASSERT_EQ(SendMessageW(sheet, WM_NX_GETSHEETMODE, 0, 0), kModeTextCompose);
    text = TextPage(sheet);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->MenuBar(), nullptr);
    EXPECT_TRUE(IsWindowVisible(text->MenuBar()->GetSafeHwnd()));
    EXPECT_EQ(Text(text->BodyView().GetSafeHwnd()), u"本文です");
    EXPECT_EQ(text->Data()->htmlBody, u"");
  });
  ComposeTextMessage(&mainObject_, u"b@example.jp");
  StopShellScreen();
  EXPECT_TRUE(ran_);
}

TEST_F(HtmlComposeTest, ToHtmlInAViewWindowDoesNothing) {
  uint32_t inbox = 0;
  ASSERT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox));
  // The main window has to report the inbox before the stored mail is opened from it.
  g_folderId = inbox;
  const uint32_t id = StoreMail(inbox, 1, true, "a@example.jp", "me@example.jp", "plain");
  ASSERT_NE(id, kNoMessage);
  InWindow([&](HWND sheet) {
    // Makes sure that the window opened for viewing; in a compose window the command below would
    // ask its question.
    ASSERT_EQ(SendMessageW(sheet, WM_NX_GETSHEETMODE, 0, 0), kModeTextView);
    const size_t boxes = driver_->ModalsSeen().size();
    SendMessageW(sheet, WM_COMMAND, ID_NX_TOHTML, 0);
    driver_->PumpUntilIdle();
    EXPECT_EQ(SendMessageW(sheet, WM_NX_GETSHEETMODE, 0, 0), kModeTextView);
    // The command must not even ask, which the number of boxes shows and the last box's text could
    // not.
    EXPECT_EQ(driver_->ModalsSeen().size(), boxes);
    EXPECT_EQ(SheetOf(sheet)->ThirdToolPage(), nullptr);
    PostMessageW(sheet, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), 0), 0);
    driver_->PumpUntilIdle();
  });
  ViewStoredMessage(id);
  EXPECT_TRUE(ran_);
}

// ---- Replying to HTML mail ----

class HtmlReplyTest : public HtmlComposeTest {
 protected:
  // Replies quote the mail and carry a signature: index 0 picks the first of the two, and the
  // second is empty.
  void AdjustSettings(NXAccountSettings* s) override {
    s->quoteWhenReplying = 1;
    s->useSignature = 1;
    s->signatureIndex = 0;
    s->signatures = {u"-- 署名", u""};
  }
};

TEST_F(HtmlReplyTest, OnePictogramQuestionAndTheSignatureGoesIntoTheHtmlOnce) {
  uint32_t inbox = 0;
  ASSERT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox));
  g_folderId = inbox;
  struct Case {
    const char* subject;  // F040 is the carrier's first pictogram
    int questions;
  };
  // The body holds the pictogram in both cases, the subject in the first one alone. One question
  // is expected either way, so subject and body must not ask separately.
  for (const Case& k : {Case{"=?Shift_JIS?B?8EBtZWV0aW5n?=", 1}, Case{"meeting", 1}}) {
    const std::string raw = std::string("From: a@example.jp\r\nTo: me@example.jp\r\nSubject: ") + k.subject +
                            "\r\nDate: Tue, 15 Dec 2026 10:00:00 +0900\r\nMIME-Version: 1.0\r\n"
                            "Content-Type: text/html; charset=Shift_JIS\r\n\r\n"
                            "<html><body>see \xF0\x40 you</body></html>\r\n";
    std::unique_ptr<NXFolderInterface> folder(OpenStoreFolder(inbox));
    uint32_t id = kNoMessage;
    ASSERT_TRUE(folder && folder->StoreMessage(MailAttributes(1, false, "a@example.jp", "me@example.jp", "m"), raw,
                                               &id));
    // The folder is let go before the reply opens the mail.
    folder.reset();
    // Marks where this round's dialogs begin, because the record also holds those of the round
    // before.
    const size_t seen = driver_->ModalsSeen().size();
    // Queued before the window's steps because the pictogram question comes up first and the
    // compose window after it.
    driver_->AnswerNextModal(IDYES);
    ran_ = false;
    InHtmlPage([&](HWND, NXHtmlComposePage* page) {
      EXPECT_EQ(page->Data()->signatureToHtml, 0u);
      const std::u16string body = Text(page->HtmlBody().GetSafeHwnd());
      const size_t at = body.find(u"-- 署名");
      EXPECT_NE(at, std::u16string::npos) << Ascii(body);
      // The search for a second copy starts one past the first. If there is none at all, the
      // position wraps round to 0, the whole body is searched, and the check above reports the
      // failure.
      EXPECT_EQ(body.find(u"-- 署名", at + 1), std::u16string::npos);
    });
    ReplyToMessage(&mainObject_, id, false);
    EXPECT_TRUE(ran_) << k.subject;
    int questions = 0;
    // The compose window is a modal too, so the dialogs are told apart by their text.
    for (size_t i = seen; i < driver_->ModalsSeen().size(); ++i)
      questions += driver_->ModalsSeen()[i].text == LoadResourceText(kPictogramQuestion);
    EXPECT_EQ(questions, k.questions) << k.subject;
  }
}

TEST_F(HtmlReplyTest, TypingAndTheSignatureStandAboveTheQuoteInThePlainFormat) {
  uint32_t inbox = 0;
  ASSERT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox));
  g_folderId = inbox;
  // The quote's first line is centred, red and of size 5, so formatting that leaks into the text
  // above it can be recognised.
  const std::string raw =
      "From: a@example.jp\r\nTo: me@example.jp\r\nSubject: news\r\n"
      "Date: Tue, 15 Dec 2026 10:00:00 +0900\r\nMIME-Version: 1.0\r\n"
      "Content-Type: text/html; charset=us-ascii\r\n\r\n"
      "<html><body><div align=\"center\"><font size=\"5\" color=\"#ff0000\">news</font></div>"
      "<div>second</div></body></html>\r\n";
  std::unique_ptr<NXFolderInterface> folder(OpenStoreFolder(inbox));
  uint32_t id = kNoMessage;
  ASSERT_TRUE(folder && folder->StoreMessage(MailAttributes(1, false, "a@example.jp", "me@example.jp", "m"), raw, &id));
  folder.reset();
  // Reply and forward are run on the same stored mail and must lay out the body alike.
  for (const bool forward : {false, true}) {
    ran_ = false;
    InHtmlPage([&](HWND, NXHtmlComposePage* page) {
      const HWND body = page->HtmlBody().GetSafeHwnd();
      EXPECT_EQ(GetFocus(), body) << (forward ? "forward" : "reply");
      driver_->Text(u"ok");
      // Fifteen characters: two typed, a line break, five of the signature, a line break and the
      // four of "news".
      EXPECT_EQ(Text(body).substr(0, 15), u"ok\r\n-- 署名\r\nnews");
      std::u16string html;
      ASSERT_TRUE(page->HtmlBody().GetHtml(&html, true));
      const size_t typed = html.find(u"ok"), signature = html.find(u"-- 署名"), quote = html.find(u"news");
      ASSERT_NE(quote, std::u16string::npos) << Ascii(html);
      // Positions in the HTML are compared as well, since the visible text alone says nothing
      // about the markup.
      EXPECT_LT(typed, signature) << Ascii(html);
      EXPECT_LT(signature, quote) << Ascii(html);
      // Nothing of the quote's first line (its paragraph and its font)
      // reaches the typed text or the signature.
      const std::u16string above = html.substr(0, html.rfind(u"<div", quote));
      // The search starts at the typed text, so markup ahead of it is not looked at.
      for (const char16_t* part : {u"size=", u"color=", u"center", u"<font"})
        EXPECT_EQ(above.find(part, typed), std::u16string::npos) << Ascii(part) << " in " << Ascii(html);
    });
    if (forward)
      ForwardMessage(&mainObject_, id);
    else
      ReplyToMessage(&mainObject_, id, false);
    EXPECT_TRUE(ran_);
  }
}

// ---- Templates ----

TEST_F(HtmlComposeTest, ATemplateReplacesAttachmentsAndBodyButKeepsSubjectAndAddresses) {
  ASSERT_TRUE(CreateDirectory(u"\\Windows"));
  test::WriteHostFile(root_.Host("/Windows/shellres.dll"), test::ReadHostFile(SHELLRES_DLL));
  // Two different names: memo.txt is attached by hand and tune.mid comes with the template, so the
  // list shows later which one stayed.
  MakeFile(u"\\My Documents\\memo.txt", 100);
  MakeFile(u"\\My Documents\\tune.mid", 300);
  ASSERT_TRUE(CreateDirectory(kTemplateFolder));
  {
    NXComposeData record;
    ClearComposeData(&record);
    ASSERT_EQ(SaveJpegFile(MakeImage(16, 16, 24), u"\\pa.jpg"), ImageStatus::kOk);
    // The content id and the reference in the HTML differ in case; the picture count of 1 at the
    // end shows that they are matched all the same.
    record.inlineFiles.push_back(u"pa@x", u"", u"pa.jpg", u"\\pa.jpg");
    record.htmlBody = u"<html><body>テンプレート<img src=\"CID:pa@X\"></body></html>";
    record.attachments.push_back(u"\\My Documents\\tune.mid");
    ASSERT_TRUE(SaveComposeAsHtmlTemplate(&record, std::u16string(kTemplateFolder) + u"\\t.ruz"));
  }
  InHtmlPage([&](HWND, NXHtmlComposePage* page) {
    page->SubjectField().SetFocus();
    driver_->Text(u"件名");
    // Attached before the template is applied, so that there is something to replace.
    AnswerFileSelection(u"memo.txt");
    page->SendMessage(WM_COMMAND, ID_NX_ATTACH);
    page->HtmlBody().SetFocus();
    driver_->Text(u"消える本文");
    // The three answers are queued in the order in which the one command asks: the question about
    // the body, the file selection and the preview.
    driver_->AnswerNextModal(IDYES);  // the body goes
    AnswerFileSelection(u"t.ruz");
    driver_->AnswerNextModal(IDOK);  // the preview takes it
    page->SendMessage(WM_COMMAND, ID_NX_TEMPLATE);
    driver_->PumpUntilIdle();
    const std::u16string body = Text(page->HtmlBody().GetSafeHwnd());
    EXPECT_NE(body.find(u"テンプレート"), std::u16string::npos) << Ascii(body);
    EXPECT_EQ(body.find(u"消える本文"), std::u16string::npos);
    // One file and not two: the template's attachment takes the place of the one added by hand.
    ASSERT_EQ(page->AttachmentList().GetPathCount(), 1);
    EXPECT_NE(page->AttachmentList().GetPath(0).str().find(u"tune.mid"), std::u16string::npos);
    int pictures = 0;
    page->GetPictureSize(&pictures);
    EXPECT_EQ(pictures, 1);
    // The subject was typed and the address came with the call that opened the window; the
    // template touches neither.
    EXPECT_EQ(Text(page->SubjectField().GetSafeHwnd()), u"件名");
    EXPECT_EQ(Text(page->ToField().GetSafeHwnd()), u"b@example.jp");
  });
  ComposeHtmlMessage(&mainObject_, u"b@example.jp");
  EXPECT_TRUE(ran_);
  // The question was followed by other dialogs, so the whole record is searched and not just the
  // last box.
  bool asked = false;
  for (const auto& m : driver_->ModalsSeen()) asked |= m.text == LoadResourceText(kTemplateReplaceQuestion);
  EXPECT_TRUE(asked);
}

// ---- Decorated mail to the real SMTP server ----

class HtmlSendTest : public HtmlComposeTest {
 protected:
  // Points the account at the local test server. With sendAtOnce set, the send command delivers
  // the mail itself, so the test can wait for it at the server.
  void AdjustSettings(NXAccountSettings* s) override {
    s->senderAddress = u"testuser@localhost";
    s->smtpServer = u"127.0.0.1";
    s->smtpPort = 25;
    s->sendAtOnce = 1;
  }
  // Idle until a test starts the kinds of server it needs.
  corvane::test::TestServers servers_;
};

// What Python's email package reads: the structure, the HTML part's
// charset and META tag, the decoration, each "cid:" reference against the
// pictures' Content-IDs, and the plain-text part.
constexpr char kReadHtmlMail[] = R"py(
import email, re, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'))
print(m.get_content_type(), m.is_multipart())
parts = [p for p in m.walk() if not p.is_multipart()]
html = [p for p in parts if p.get_content_type() == 'text/html'][0]
body = html.get_payload(decode=True).decode(html.get_content_charset())
print(html.get_content_charset(), 'charset=iso-2022-jp' in body, 'こんにちは' in body)
print(bool(re.search(r'<div align="center"><font size="7" color="#[0-9a-f]{6}"><b>こんにちは</b>', body, re.I)))
ids = [p['Content-ID'].strip('<>') for p in parts if p['Content-ID']]
refs = re.findall(r'cid:([^"]*)"', body, re.I)
print(len(ids), sorted(ids) == sorted(refs), all(i == i.lower() and len(i) <= 63 for i in ids))
print(sorted(p.get_content_type() for p in parts if p['Content-ID']))
plain = [p for p in parts if p.get_content_type() == 'text/plain'][0]
print(repr(plain.get_payload(decode=True).decode(plain.get_content_charset())))
)py";

TEST_F(HtmlSendTest, DecoratedTextAndTwoPicturesReachTheServer) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Smtp}));
  Picture(1, 3000);
  Picture(2, 4000);
  InHtmlPage([&](HWND, NXHtmlComposePage* page) {
    page->SubjectField().SetFocus();
    driver_->Text(u"装飾");
    page->HtmlBody().SetFocus();
    driver_->Text(u"こんにちは");
    // Bold, colour, size and alignment are applied to the same selection, so the script can look
    // for them nested around one text.
    page->HtmlBody().SendMessage(EM_SETSEL, 0, -1);
    page->SendMessage(WM_COMMAND, ID_NX_BOLD);
    driver_->AnswerNextModalWith([&](HWND palette) {
      driver_->PumpUntilIdle();
      driver_->Tap(GetDlgItem(palette, 1183));
    });
    page->SendMessage(WM_COMMAND, ID_NX_TEXTCOLOR);
    page->SendMessage(WM_COMMAND, ID_NX_SIZE7);
    page->SendMessage(WM_COMMAND, ID_NX_ALIGNCENTRE);
    driver_->PumpUntilIdle();
    const NXFormatState& state = *page->FormatState();
    // The format state is read while the text is still selected, and it must already show what the
    // four commands did: 700 is bold, 0xFF0000 blue as a COLORREF, and 3 centred.
    EXPECT_EQ(state.GetWeight(), 700);
    EXPECT_EQ(state.GetTextColor(), 0xFF0000u);
    EXPECT_EQ(state.GetSize(), 7);
    EXPECT_EQ(state.GetAlignment(), 3);
    // Drops the selection, so the pictures are not inserted over the decorated text.
    page->HtmlBody().SendMessage(EM_SETSEL, -1, -1);
    for (const char16_t* name : {u"p1.jpg", u"p2.jpg"}) {
      AnswerFileSelection(name);
      page->SendMessage(WM_COMMAND, ID_NX_INSERTPICTURE);
      driver_->PumpUntilIdle();
    }
    int pictures = 0;
    // 3000 + 4000 bytes of the two files.
    EXPECT_EQ(page->GetPictureSize(&pictures), 7000u);
    EXPECT_EQ(pictures, 2);
    // The dialog that sending brings up is left to finish by itself instead of being answered.
    driver_->LetNextModalRun();
    test::SetClockSpeed(1);
    page->SendMessage(WM_COMMAND, ID_NX_SEND);
    closed_ = true;
  });
  ComposeHtmlMessage(&mainObject_, u"b@example.jp");
  ASSERT_TRUE(ran_);
  // Delivery is awaited here, because the mail can be read back only once the server holds it.
  ASSERT_TRUE(servers_.WaitSmtpMessages(1));
  const std::string out = ReadSentMail(servers_, kReadHtmlMail);
  // One line for each print of the script. "2 True True" means two content ids, the same set as
  // the references in the HTML, and all in lower case with at most 63 characters.
  EXPECT_EQ(out,
            "multipart/related True\n"
            "iso-2022-jp True True\n"
            "True\n"
            "2 True True\n"
            "['image/jpeg', 'image/jpeg']\n"
            "'こんにちは'\n")  // the pictures leave no mark in the plain text
      << servers_.SmtpMessages()[0];
  // A mail that was delivered must not stay behind in the outbox.
  EXPECT_EQ(Count(outbox_), 0u);
}

// Looks for the numeric references in the HTML as sent, then strips the tags and resolves the
// references to print what a reader sees, and last prints the plain text.
constexpr char kReadSigns[] = R"py(
import email, html, re, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'))
parts = [p for p in m.walk() if not p.is_multipart()]
page = [p for p in parts if p.get_content_type() == 'text/html'][0]
body = page.get_payload(decode=True).decode(page.get_content_charset())
print(page.get_content_charset(), '&#8482; &#8364;5 &#8211;' in body)
print(repr(re.search('会議.*資料', html.unescape(re.sub('<[^>]*>', '', body))).group(0)))
plain = [p for p in parts if p.get_content_type() == 'text/plain'][0]
print(repr(plain.get_payload(decode=True).decode(plain.get_content_charset())))
)py";

// Signs ISO-2022-JP lacks, typed into an HTML mail, reach the reader as
// numeric character references, which every reader shows as the signs;
// the plain-text alternative keeps its '?' for them.
TEST_F(HtmlSendTest, SignsOutsideTheCharsetGoOutAsReferences) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Smtp}));
  InHtmlPage([&](HWND, NXHtmlComposePage* page) {
    page->SubjectField().SetFocus();
    driver_->Text(u"記号");
    page->HtmlBody().SetFocus();
    // The three signs are 8482, 8364 and 8211 in decimal, the numbers the script looks for. The
    // words around them mark the stretch that it cuts out.
    driver_->Text(u"会議\u2122 \u20AC5 \u2013 資料");
    driver_->PumpUntilIdle();
    driver_->LetNextModalRun();
    test::SetClockSpeed(1);
    page->SendMessage(WM_COMMAND, ID_NX_SEND);
    closed_ = true;
  });
  ComposeHtmlMessage(&mainObject_, u"b@example.jp");
  ASSERT_TRUE(ran_);
  ASSERT_TRUE(servers_.WaitSmtpMessages(1));
  // The first line shows the references in the raw HTML, the second the signs restored from them,
  // and the third the plain text with one '?' for each sign.
  EXPECT_EQ(ReadSentMail(servers_, kReadSigns),
            "iso-2022-jp True\n"
            "'会議\u2122 \u20AC5 \u2013 資料'\n"
            "'会議? ?5 ? 資料'\n")
      << servers_.SmtpMessages()[0];
}

}  // namespace html_compose_test
