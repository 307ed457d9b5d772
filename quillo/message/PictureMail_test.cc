/*
 * Drives the drawing and picture-view tabs of the message sheet through a test driver, from
 * opening a sheet to decoding the mail it stored. A test first queues its steps with InSheet and
 * then makes the call that opens the sheet; the steps run inside that call's modal loop and close
 * the sheet, after which the test reads the outbox or the saved files. The test pictures have
 * known colours at known points, so a check reads single pixels, with wide limits where JPEG has
 * blurred them. StorePictureMail makes a received mail, while Raw and DecodeStored turn a stored
 * one back into a mail and an image. The fixture supplies the main window, the account and the two
 * folder ids they all rely on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/mime/Enclosure.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXFolderInterface.h"
#include "platform/files/Files.h"
#include "platform/framework/WinApp.h"
#include "platform/images/Image.h"
#include "platform/connmgr/ConnMgrTestHooks.h"
#include "platform/memory/MemoryTestHooks.h"
#include "platform/time/TimeTestHooks.h"
#include "platform/time/Time.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/DataLayerTransfers.h"
#include "quillo/core/NXConnectionHolder.h"
#include "quillo/core/NXAccountSettings.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/FileFunctions.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/message/NXBaseMessagePage.h"
#include "quillo/message/NXSetImageRotationDlg.h"
#include "quillo/message/MessagePages.h"
#include "quillo/message/NXMessageSheet.h"
#include "quillo/message/NXPictureViewPage.h"
#include "quillo/pads/NXCanvasToolPage.h"
#include "quillo/pads/NXTegakiComposePage.h"
#include "quillo/pads/NXTegakiToolPage.h"
#include "quillo/testing/QuilloTestSupport.h"
#include "tests/servers/TestServers.h"

using namespace plat;

namespace {

// What the main window reports as the current folder. It is a global because a window procedure
// has no fixture to ask; SetUp sets it to the inbox once that id is known.
uint32_t g_folderId = 0;

// Stands in for the real main window: it answers the folder query and leaves everything else to
// the default procedure.
LRESULT PictureMainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NX_GETFOLDERID) return g_folderId;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Narrows code unit by code unit, so it is right for ASCII only. The callers pass it the five
// digits that start a menu item's text.
std::string Ascii(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Gives a test a main window, an account that does not send at once and the ids of the inbox and
// outbox. TearDown undoes it in roughly the opposite order, with the base class set up first and
// torn down last.
class PictureMailTest : public quillo_test::QuilloTest {
 protected:
  // The order matters: the rich edit library and the page makers must be in place before a sheet
  // is opened, and the main window must exist before it can be attached and registered. The folder
  // ids are read only after the account has been created and selected.
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    // The text tabs are rich edit controls.
    setenv("CORVANE_MODULE_PATH", RICHED20_DIR, 1);
    // The module path set just above is where this load finds the library, so the two lines must
    // keep their order.
    richEdit_ = LoadLibrary(u"riched20.dll");
    ASSERT_NE(richEdit_, nullptr);
    MessagePageMakers() = DefaultMessagePageMakers();
    WNDCLASSW existing{};
    // A window class stays registered after its windows are gone, so a later test in the same
    // process finds it here and does not register it twice.
    if (!GetClassInfoW(nullptr, u"PictureTestMain", &existing)) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = PictureMainProc;
      wc.lpszClassName = u"PictureTestMain";
      RegisterClassW(&wc);
    }
    mainHwnd_ = CreateWindowExW(0, u"PictureTestMain", u"main", WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr,
                                nullptr, nullptr);
    // The object only borrows the window made above; TearDown detaches it again before the window
    // is destroyed.
    mainObject_.Attach(mainHwnd_);
    app_.m_pMainWnd = &mainObject_;
    RegisterMainWindow(mainHwnd_);
    ASSERT_TRUE(CreateAccount(u"acct"));
    // The empty change still has an effect: SetAccount writes its own sender address and turns off
    // sending at once, then selects the account.
    SetAccount([](NXAccountSettings& s) {});
    ASSERT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox_));
    ASSERT_TRUE(GetSpecialFolderId(kFolderOutbox, &outbox_));
    g_folderId = inbox_;
    driver_->PumpUntilIdle();
  }
  void TearDown() override {
    // The memory and temp folder overrides are cleared whether or not the test set them, so that
    // none carries over into the next test.
    plat::test::SetAvailablePhysicalMemory(std::nullopt);
    SetTempFolderSuffix(nullptr);
    ShutdownDataLayer();
    app_.m_pMainWnd = nullptr;
    // Detached first, so that the object, which outlives this function as a member, does not keep
    // the handle of a destroyed window.
    mainObject_.Detach();
    DestroyWindow(mainHwnd_);
    if (richEdit_) FreeLibrary(richEdit_);
    QuilloTest::TearDown();
  }

  // Reads the stored settings, puts the common test values in, then applies the caller's change,
  // which can therefore override them, as the server test does with the sender address. An ASSERT
  // that fails here leaves only this helper, and the calling test goes on.
  void SetAccount(const std::function<void(NXAccountSettings&)>& change) {
    NXAccountSettings settings;
    ASSERT_TRUE(ReadAccountSettings(u"acct", &settings));
    settings.senderAddress = u"me@example.jp";
    settings.sendAtOnce = 0;
    change(settings);
    ASSERT_TRUE(WriteAccountSettings(u"acct", &settings));
    ASSERT_TRUE(SelectAccount(u"acct"));
  }

  // Runs `steps` in the next modal loop (the sheet), pumping around them.
  void InSheet(std::function<void(HWND sheet)> steps) {
    // Nothing runs yet: the steps are only queued, and the call that opens the sheet must follow.
    // The steps are copied, but what they capture by reference must live until that call returns.
    // An ASSERT inside them ends the steps, not the test, which is why some tests keep a flag to
    // prove that the steps ran.
    driver_->AnswerNextModalWith([this, steps](HWND sheet) {
      driver_->PumpUntilIdle();
      steps(sheet);
      driver_->PumpUntilIdle();
    });
  }

  // Null when the window has no permanent object or that object is not a message sheet.
  static NXMessageSheet* SheetOf(HWND sheet) { return dynamic_cast<NXMessageSheet*>(CWnd::FromHandlePermanent(sheet)); }
  // Goes through SheetOf without a check, so the handle must be a message sheet's. The result is
  // null when the first tool page is of another class, or when there is none.
  static NXTegakiToolPage* TegakiTab(HWND sheet) { return dynamic_cast<NXTegakiToolPage*>(SheetOf(sheet)->FirstToolPage()); }

  // The canvas lies wholly inside the page's client area, clear of its
  // scroll bar.
  static ::testing::AssertionResult CanvasInside(NXBasePictureCanvasPage* page) {
    // Only the left and right edges are compared, since the page scrolls and the canvas may run on
    // below what is shown. The client area leaves out the window's scroll bar: a canvas 450 wide
    // at x 5 needs a client area at least 455 wide.
    RECT client{}, canvas{};
    GetClientRect(page->GetSafeHwnd(), &client);
    GetWindowRect(page->Canvas()->GetSafeHwnd(), &canvas);
    POINT tl{canvas.left, canvas.top};
    ScreenToClient(page->GetSafeHwnd(), &tl);
    const LONG right = tl.x + (canvas.right - canvas.left);
    if (tl.x >= 0 && right <= client.right) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "canvas x " << tl.x << "-" << right << " in a client area " << client.right
                                         << " wide";
  }

  // A stroke across the canvas, in canvas coordinates.
  void Stroke(HWND canvas, POINT from, POINT to) {
    RECT rc{};
    // The driver works in screen coordinates, so both points are moved by the canvas's corner.
    // They must lie in the part of the canvas that is on screen, or the drag lands on something
    // else.
    GetWindowRect(canvas, &rc);
    driver_->Drag(POINT{rc.left + from.x, rc.top + from.y}, POINT{rc.left + to.x, rc.top + to.y}, 8);
    driver_->PumpUntilIdle();
  }

  // The listing's result is not checked, so after a failure the caller simply sees the ids
  // gathered so far, perhaps none.
  std::vector<uint32_t> Ids(uint32_t folder) {
    std::vector<uint32_t> ids;
    GetMessageIdsWithRepair(folder, &ids);
    return ids;
  }
  // Empty when the folder or the message cannot be opened. The message is declared after its
  // folder and so is released before it.
  std::string Raw(uint32_t folder, uint32_t id) {
    std::unique_ptr<NXFolderInterface> f(OpenStoreFolder(folder));
    std::unique_ptr<NXMessageInterface> m(f ? f->OpenMessage(id) : nullptr);
    std::string raw;
    if (m) m->Read(&raw);
    return raw;
  }

  // Lists plain files only and skips directories. A missing folder gives an empty list too, just
  // as an empty folder does.
  static std::vector<std::u16string> VolatileFiles() {
    std::vector<std::u16string> names;
    FindData data{};
    if (FindHandle* h = FindFirstFile(u"\\Application Data\\Volatile\\*", &data)) {
      do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
      } while (FindNextFile(h, &data));
      FindClose(h);
    }
    return names;
  }

  // A received picture mail: left half red, right half blue as stored; a
  // camera's EXIF orientation tag (1 to 8) when one is given.
  uint32_t StorePictureMail(uint32_t folderId, int exifOrientation = 0);

  // Owned by the fixture: made in SetUp and destroyed in TearDown, after mainObject_ has let go of
  // it.
  HWND mainHwnd_ = nullptr;
  HMODULE richEdit_ = nullptr;
  CWnd mainObject_;
  CWinApp app_;
  uint32_t inbox_ = 0, outbox_ = 0;
};

// Checks the layout in portrait and again after a turn of the screen, then turns it back. The flag
// shows that the sheet really opened, since without it none of the checks would run and the test
// would pass.
TEST_F(PictureMailTest, NewHandwrittenMailLaysOutTheCanvasTabAndFocusesTheToButton) {
  bool ran = false;
  InSheet([&](HWND sheet) {
    ran = true;
    EXPECT_EQ(SendMessageW(sheet, WM_NX_GETSHEETMODE, 0, 0), kModeHandwrittenCompose);
    NXTegakiToolPage* tab = TegakiTab(sheet);
    ASSERT_NE(tab, nullptr);
    NXTegakiComposePage* page = tab->ComposePage();
    ASSERT_TRUE(page && page->GetSafeHwnd());
    HWND toButton = GetDlgItem(page->GetSafeHwnd(), kCanvasPageToButton);
    EXPECT_EQ(GetFocus(), toButton) << driver_->DumpTree(sheet);
    driver_->Screenshot("/tmp/tegaki_new.png");
    RECT client{};
    GetClientRect(tab->GetSafeHwnd(), &client);
    // The buttons hang from the bottom edge of the tab, 65 above it, and stand 95 apart: 6, 101,
    // 196 and so on.
    const int Y = client.bottom;
    const int xs[] = {6, 101, 196, 291, 386};
    for (size_t i = 0; i < 5; ++i) {
      RECT rc{};
      GetWindowRect(tab->Button(i).GetSafeHwnd(), &rc);
      POINT pt{rc.left, rc.top};
      ScreenToClient(tab->GetSafeHwnd(), &pt);
      EXPECT_EQ(pt.x, xs[i]) << i;
      EXPECT_EQ(pt.y, Y - 65) << i;
      EXPECT_TRUE(IsWindowEnabled(tab->Button(i).GetSafeHwnd()));
    }
    RECT pageRc{};
    GetWindowRect(page->GetSafeHwnd(), &pageRc);
    // The page takes the tab's full width, because the tools lie below it and not beside it.
    EXPECT_EQ(pageRc.right - pageRc.left, client.right);
    // The page ends where the pen state bar begins, none of it under the bar.
    RECT barRc{};
    GetWindowRect(GetDlgItem(tab->GetSafeHwnd(), 1164), &barRc);
    EXPECT_EQ(pageRc.bottom, barRc.top);
    RECT canvas{};
    GetWindowRect(page->Canvas()->GetSafeHwnd(), &canvas);
    POINT c{canvas.left, canvas.top};
    ScreenToClient(page->GetSafeHwnd(), &c);
    // The page scrolls: its bar takes the room right of the canvas.
    EXPECT_LE(c.x, kCanvasLeftPortrait);
    EXPECT_TRUE(CanvasInside(page));
    EXPECT_EQ(c.y, kCanvasTop);
    EXPECT_EQ(canvas.right - canvas.left, kCanvasSide);
    // Turned, a column beside the page would leave it narrower than the
    // canvas and the scroll bar together: bar and buttons stay below, and
    // the canvas keeps its landscape place, whole.
    RotateScreen();
    driver_->PumpUntilIdle();
    EXPECT_TRUE(tab->ToolsBelowPage());
    GetWindowRect(page->Canvas()->GetSafeHwnd(), &canvas);
    c = POINT{canvas.left, canvas.top};
    ScreenToClient(page->GetSafeHwnd(), &c);
    EXPECT_EQ(c.x, kCanvasLeftLandscape);
    EXPECT_EQ(c.y, kCanvasTop);
    EXPECT_TRUE(CanvasInside(page));
    RotateScreen();
    driver_->PumpUntilIdle();
    // The answer is queued before OK is sent: SendMessage does not return until the sheet has
    // dealt with OK, including the question it asks on the way, so afterwards would be too late.
    driver_->AnswerNextModal(IDNO);
    SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), kSheetOkCode), 0);
  });
  ComposeTegakiMessage(&mainObject_);
  EXPECT_TRUE(ran);
}

// Opens the menu three times: with the starting width, to choose width 10, and to see that the
// check mark has moved. The tab's state and the canvas's pen are both compared, as each holds the
// width for itself.
TEST_F(PictureMailTest, WidthMenuShowsTheCurrentWidthAndOpensOnce) {
  InSheet([&](HWND sheet) {
    NXTegakiToolPage* tab = TegakiTab(sheet);
    ASSERT_NE(tab, nullptr);
    HWND width = tab->Button(2).GetSafeHwnd();
    // Looks at the menu seen last and returns the first five characters of its checked item, or an
    // empty string when no item is checked.
    auto checkedItem = [&]() {
      for (const auto& item : driver_->MenusSeen().back().items)
        if (item.find(u"[checked]") != std::u16string::npos) return Ascii(item.substr(0, 5));
      return std::string();
    };
    // A second press while the menu is open does not open another.
    driver_->AnswerNextMenuWithInput([&] {
      // This runs while the first menu is still open. Escape then closes that menu, and the count
      // of one below shows that the nested press added none.
      SendMessageW(tab->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(kWidthButton, BN_CLICKED), reinterpret_cast<LPARAM>(width));
      input::InjectKey(VK_ESCAPE, true);
      input::InjectKey(VK_ESCAPE, false);
    });
    SendMessageW(tab->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(kWidthButton, BN_CLICKED), reinterpret_cast<LPARAM>(width));
    driver_->PumpUntilIdle();
    ASSERT_EQ(driver_->MenusSeen().size(), 1u);
    EXPECT_EQ(checkedItem(), "40193");
    driver_->AnswerNextMenu(ID_NX_PENWIDTH10);
    SendMessageW(tab->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(kWidthButton, BN_CLICKED), reinterpret_cast<LPARAM>(width));
    driver_->PumpUntilIdle();
    EXPECT_EQ(tab->PenState().width, 10u);
    EXPECT_EQ(tab->ComposePage()->Canvas()->penWidth(), 10);
    // Escape closes the menu without a choice, so the width stays as it was and only the check
    // mark is read.
    driver_->AnswerNextMenuWithInput([&] {
      input::InjectKey(VK_ESCAPE, true);
      input::InjectKey(VK_ESCAPE, false);
    });
    SendMessageW(tab->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(kWidthButton, BN_CLICKED), reinterpret_cast<LPARAM>(width));
    driver_->PumpUntilIdle();
    ASSERT_EQ(driver_->MenusSeen().size(), 3u);
    EXPECT_EQ(checkedItem(), "40194");
    driver_->AnswerNextModal(IDNO);
    SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), kSheetOkCode), 0);
  });
  ComposeTegakiMessage(&mainObject_);
}

// Walks the focus by keyboard through the fields, the canvas and the five buttons, round to the
// start and backwards. Enter is tried on the second button and the result read from the pen state.
TEST_F(PictureMailTest, TabReachesTheToolButtonsAndEnterPressesThem) {
  InSheet([&](HWND sheet) {
    NXTegakiToolPage* tab = TegakiTab(sheet);
    ASSERT_NE(tab, nullptr);
    NXTegakiComposePage* page = tab->ComposePage();
    HWND toButton = GetDlgItem(page->GetSafeHwnd(), kCanvasPageToButton);
    HWND canvas = page->Canvas()->GetSafeHwnd();
    ASSERT_EQ(GetFocus(), toButton);
    // The page's fields, then the canvas, then the five buttons below it.
    HWND before = nullptr;
    // Stops after eight presses, so a focus that never reaches the buttons fails the test instead
    // of hanging it. When the loop ends well, the variable set inside holds the window that had
    // the focus just before the first button.
    for (int i = 0; i < 8 && GetFocus() != tab->Button(0).GetSafeHwnd(); ++i) {
      before = GetFocus();
      driver_->Key(VK_TAB);
    }
    ASSERT_EQ(GetFocus(), tab->Button(0).GetSafeHwnd()) << driver_->DumpTree(sheet);
    EXPECT_EQ(before, canvas);
    driver_->Key(VK_TAB);
    ASSERT_EQ(GetFocus(), tab->Button(1).GetSafeHwnd());
    // The focused button is framed; the others show their plain pictures.
    RECT strip{}, last{};
    GetWindowRect(tab->Button(0).GetSafeHwnd(), &strip);
    GetWindowRect(tab->Button(4).GetSafeHwnd(), &last);
    // Stretches the first button's rectangle to the right edge of the last, so one capture takes
    // in all five, framed and plain.
    strip.right = last.right;
    std::string why;
    EXPECT_TRUE(test::TestDriver::MatchesReference(driver_->Capture(strip),
                                                   QUILLO_TESTDATA "/tool_button_focused.png", &why))
        << why;
    driver_->Key(VK_RETURN);
    EXPECT_EQ(tab->PenState().mode, 2u) << "the eraser";
    for (size_t i = 2; i < 5; ++i) {
      driver_->Key(VK_TAB);
      EXPECT_EQ(GetFocus(), tab->Button(i).GetSafeHwnd()) << i;
    }
    driver_->Key(VK_TAB);
    EXPECT_EQ(GetFocus(), toButton) << "round again";
    // Shift is held across the Tab to go backwards, from the To button to the last tool button. It
    // is released before the Up key, which is meant to arrive without it.
    driver_->KeyDown(VK_SHIFT);
    driver_->Key(VK_TAB);
    EXPECT_EQ(GetFocus(), tab->Button(4).GetSafeHwnd());
    driver_->KeyUp(VK_SHIFT);
    // Up leaves the buttons for the subject field.
    driver_->Key(VK_UP);
    EXPECT_EQ(GetFocus(), GetDlgItem(page->GetSafeHwnd(), kCanvasPageSubjectField));
    driver_->AnswerNextModal(IDNO);
    SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), kSheetOkCode), 0);
  });
  ComposeTegakiMessage(&mainObject_);
}

// The first item of the context menu a field of the page opens; empty when
// none opens.
std::string ContextMenuOf(plat::test::TestDriver* driver, HWND page, int field) {
  // The count taken here tells a new menu from an old one: the driver keeps all menus seen, so its
  // last entry alone could come from an earlier call. A field of 0 asks for the menu of the page
  // itself.
  const size_t before = driver->MenusSeen().size();
  HWND target = field ? GetDlgItem(page, field) : page;
  SetFocus(target);
  // As Windows sends it, the message goes to the page and names the field in its first parameter;
  // the second is the position, packed into one value.
  SendMessageW(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(target), MAKELPARAM(100, 100));
  driver->PumpUntilIdle();
  if (driver->MenusSeen().size() == before) return "";
  return Ascii(driver->MenusSeen().back().items.front().substr(0, 5));
}

// Tries an entry that is no address and one that is far too long. The warning has to come from
// leaving the field, so the focus is moved by a tap, as a user would.
TEST_F(PictureMailTest, LeavingABadToFieldWarnsAndFocusesItAgain) {
  std::u16string many;
  // Gives 65 addresses of eight characters with their comma, 520 in all. The second letter runs
  // from a to z and starts again, so the 27th address is the first one repeated.
  for (int i = 0; i < 65; ++i) many += u"a" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"@b.jp,";
  const std::u16string inputs[] = {u"abc", many};
  for (const std::u16string& input : inputs) {
    InSheet([&](HWND sheet) {
      HWND page = TegakiTab(sheet)->ComposePage()->GetSafeHwnd();
      HWND to = GetDlgItem(page, kCanvasPageToField);
      HWND subject = GetDlgItem(page, kCanvasPageSubjectField);
      driver_->Tap(to);
      driver_->PumpUntilIdle();
      ASSERT_EQ(GetFocus(), to);
      driver_->Text(input);
      const size_t before = driver_->ModalsSeen().size();
      driver_->Tap(subject);
      driver_->PumpUntilIdle();
      // Exactly one more dialog: putting the focus back into the bad field must not set off a
      // second warning.
      ASSERT_EQ(driver_->ModalsSeen().size(), before + 1);
      EXPECT_FALSE(driver_->ModalsSeen().back().text.empty());
      EXPECT_EQ(GetFocus(), to);
      driver_->AnswerNextModal(IDNO);
      SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), kSheetOkCode), 0);
    });
    ComposeTegakiMessage(&mainObject_);
  }
}

// Checks the compose page first and the view page after it, as the address and subject fields have
// different menus in the two. The canvas opens none in either.
TEST_F(PictureMailTest, FieldsOpenTheirPagesContextMenus) {
  InSheet([&](HWND sheet) {
    HWND page = TegakiTab(sheet)->ComposePage()->GetSafeHwnd();
    EXPECT_EQ(ContextMenuOf(driver_.get(), page, kCanvasPageToField), "40083");
    EXPECT_EQ(ContextMenuOf(driver_.get(), page, kCanvasPageSubjectField), "57635");
    EXPECT_EQ(ContextMenuOf(driver_.get(), page, kCanvasPageCanvas), "");
    driver_->AnswerNextModal(IDNO);
    SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), kSheetOkCode), 0);
  });
  ComposeTegakiMessage(&mainObject_);
  // Stored only now, after the compose sheet has closed, for the second half of the test.
  const uint32_t id = StorePictureMail(inbox_);
  InSheet([&](HWND sheet) {
    auto* tab = dynamic_cast<NXCanvasToolPage*>(SheetOf(sheet)->FirstToolPage());
    ASSERT_TRUE(tab && tab->HostedPage());
    HWND page = tab->HostedPage()->GetSafeHwnd();
    EXPECT_EQ(ContextMenuOf(driver_.get(), page, kCanvasPageAddressField), "40098");
    EXPECT_EQ(ContextMenuOf(driver_.get(), page, kCanvasPageSubjectField), "57634");
    EXPECT_EQ(ContextMenuOf(driver_.get(), page, kCanvasPageCanvas), "");
    // No answer is queued this time, unlike on the compose sheets: a mail that was only viewed
    // closes without a question.
    SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), kSheetOkCode), 0);
  });
  ViewStoredMessage(id);
}

// The stored mail decoded, with its first attachment written to `folder`.
struct StoredPicture {
  Email mail;
  // Stays an empty image when the mail has no attachment, so callers check the attachments or the
  // picture's width before they read pixels.
  Image picture;
};

// The folder must end in a backslash: the file's path is made by joining folder and name, while
// the directory is created from the same text without its last character. The checks in here do
// not stop the caller.
StoredPicture DecodeStored(const std::string& raw, const std::u16string& folder) {
  StoredPicture out;
  EmlCompose codec;
  EXPECT_TRUE(codec.Decode(&out.mail, &raw));
  if (out.mail.attachments.empty()) return out;
  // A copy, so that the folder to write to can be filled in while the returned mail keeps its
  // attachment as decoded.
  Enclosure part = out.mail.attachments.front();
  part.folder = folder;
  CreateDirectory(u"\\Temp");
  CreateDirectory(folder.substr(0, folder.size() - 1));
  EXPECT_TRUE(codec.GetEnclosure(raw, part)) << " err " << std::hex << GetCorvaneError();
  EXPECT_EQ(LoadImageFile(folder + part.name, 32, &out.picture), ImageStatus::kOk);
  return out;
}

// True when red, green and blue are all below 80. Pen strokes come back from JPEG as nearly black,
// not exactly so, which rules out a comparison with 0.
bool Dark(uint32_t rgb) { return ((rgb >> 16) & 0xFF) < 80 && ((rgb >> 8) & 0xFF) < 80 && (rgb & 0xFF) < 80; }

// Sends one drawing without a signature and one with it, then decodes what reached the outbox. The
// account is changed before the sheet opens, because the notice and the signature are already in
// the body by the time the steps run.
TEST_F(PictureMailTest, NewHandwrittenMailGoesToTheOutboxAsAPictureWithTheNotice) {
  const std::u16string notice = kHandwrittenNotice;
  for (bool signature : {false, true}) {
    SCOPED_TRACE(signature ? "auto-signature" : "no signature");
    SetAccount([&](NXAccountSettings& s) {
      s.useSignature = signature;
      s.signatureIndex = 0;
      s.signatures = {u"--\r\nme", u""};
    });
    // The second round starts with the first round's mail still in the outbox, so the ids present
    // now are taken out of the later list to leave the new one.
    const std::vector<uint32_t> before = Ids(outbox_);
    InSheet([&](HWND sheet) {
      NXTegakiComposePage* page = TegakiTab(sheet)->ComposePage();
      EXPECT_EQ(SheetOf(sheet)->Data().textBody, signature ? notice + u"\r\n--\r\nme" : notice);
      Stroke(page->Canvas()->GetSafeHwnd(), POINT{100, 100}, POINT{300, 100});
      SetWindowTextW(GetDlgItem(page->GetSafeHwnd(), kCanvasPageToField), u"b@example.jp");
      driver_->AnswerNextModal(IDYES);  // store the picture
      SendMessageW(page->GetSafeHwnd(), WM_COMMAND, ID_NX_SEND, 0);
    });
    ComposeTegakiMessage(&mainObject_);
    std::vector<uint32_t> added = Ids(outbox_);
    std::erase_if(added, [&](uint32_t id) { return std::find(before.begin(), before.end(), id) != before.end(); });
    ASSERT_EQ(added.size(), 1u);
    // A folder per round: the attachment is never written over a file of its name.
    StoredPicture stored = DecodeStored(Raw(outbox_, added[0]), signature ? u"\\Temp\\sig\\" : u"\\Temp\\out\\");
    EXPECT_TRUE(stored.mail.pictureMail);
    ASSERT_FALSE(stored.mail.attachments.empty());
    EXPECT_EQ(stored.mail.attachments.front().subtype, u"jpeg");
    ASSERT_EQ(stored.mail.to.size(), 1u);
    // Looks for the address within the entry, so a form with a display name or brackets around it
    // would pass as well.
    EXPECT_EQ(stored.mail.to[0].find(u"b@example.jp") != std::u16string::npos, true);
    EXPECT_EQ(stored.mail.textBody.substr(0, notice.size()), notice);
    EXPECT_EQ(stored.mail.textBody.find(u"--\r\nme") != std::u16string::npos, signature);
    ASSERT_EQ(stored.picture.width, 450);
    ASSERT_EQ(stored.picture.height, 450);
    // The stroke ran from x 100 to 300 at y 100. The point (200, 100) is therefore on it, and
    // (200, 200) is 100 below it on bare canvas.
    EXPECT_TRUE(Dark(stored.picture.At(200, 100)));
    EXPECT_FALSE(Dark(stored.picture.At(200, 200)));
    // The picture's file in the shared folder went with the store.
    EXPECT_TRUE(VolatileFiles().empty());
  }
}

// Puts a file where the drawing would be saved and checks that the page takes another name and
// later deletes only its own file. The clock is held still because the name is made from the local
// time, and a second's difference would avoid the clash.
TEST_F(PictureMailTest, AFileOfTheSameNameInVolatileSurvivesTheSaveAndTheDelete) {
  FILETIME fixed{};
  SYSTEMTIME at{2009, 1, 1, 5, 9, 7, 3, 0};
  SystemTimeToFileTime(&at, &fixed);
  plat::test::SetFixedSystemTime(fixed);
  SYSTEMTIME local{};
  GetLocalTime(&local);
  // The path without its extension, got from the page's own naming function in the same frozen
  // moment, so it is the name the save will try first.
  const std::u16string base = NXTegakiComposePage::PictureNameFor(local);
  CreateDirectory(u"\\Application Data");
  CreateDirectory(u"\\Application Data\\Volatile");
  if (std::FILE* f = WFopen(base + u".jpg", u"wb")) {
    std::fputs("someone else's", f);
    std::fclose(f);
  }
  std::u16string written;
  InSheet([&](HWND sheet) {
    NXTegakiComposePage* page = TegakiTab(sheet)->ComposePage();
    ASSERT_TRUE(page->SaveTegakiImage());
    written = page->PicturePath();
    EXPECT_EQ(SheetOf(sheet)->Data().handwrittenImages.front(), written);
    // Called right after the save, so that the checks below see which of the two files it removed.
    page->DeleteTempImage();
    driver_->AnswerNextModal(IDNO);
    SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), kSheetOkCode), 0);
  });
  ComposeTegakiMessage(&mainObject_);
  // Lets the clock run again before the checks, so that one that ends the test early cannot leave
  // it frozen.
  plat::test::SetFixedSystemTime(std::nullopt);
  EXPECT_EQ(written, base + u"_2.jpg");
  EXPECT_EQ(GetFileAttributes(written), INVALID_FILE_ATTRIBUTES);
  uint64_t size = 0;
  ASSERT_TRUE(GetFileSize(base + u".jpg", &size));
  // The text written above has 14 characters, and fputs adds no terminator. The same size means
  // that the file was neither replaced nor emptied.
  EXPECT_EQ(size, 14u);
}

// A received picture mail: a 450 x 450 picture, left half red, right half blue.
uint32_t PictureMailTest::StorePictureMail(uint32_t folderId, int exifOrientation) {
  // Paints the picture, encodes it as JPEG, adds the orientation if asked, writes the file, then
  // builds a mail around it and stores that as received. The checks do not stop it, so after a
  // failure the caller may get kNoMessage back.
  Image picture = MakeImage(450, 450, 32);
  for (int y = 0; y < 450; ++y)
    for (int x = 0; x < 450; ++x) {
      uint8_t* p = picture.row(y) + x * 4;
      // The bytes of a pixel run blue, green, red. Column 224 is the last red one and column 225
      // the first blue one.
      p[0] = x < 225 ? 0 : 255;
      p[1] = 0;
      p[2] = x < 225 ? 255 : 0;
    }
  CreateDirectory(u"\\Temp");
  CreateDirectory(u"\\Temp\\pic");
  std::vector<uint8_t> jpeg;
  EXPECT_EQ(EncodeJpeg(picture, &jpeg), ImageStatus::kOk);
  std::string bytes(jpeg.begin(), jpeg.end());
  if (exifOrientation) {
    // APP1 "Exif", little-endian TIFF, one IFD entry: orientation (SHORT).
    std::string app1("\xFF\xE1\x00\x22" "Exif\0\0" "II*\0\x08\0\0\0" "\x01\0" "\x12\x01\x03\0\x01\0\0\0", 28);
    // The value takes four bytes, the orientation and its padding, and four zeros end the list of
    // entries. With the 28 bytes before, that makes 36: the two of the marker and the 34 (0x22)
    // that the segment's length field states, itself included. The 28 is passed explicitly because
    // the literal contains zero bytes.
    app1 += std::string{char(exifOrientation), 0, 0, 0, 0, 0, 0, 0};
    // Position 2 is right behind the JPEG's two-byte start marker, ahead of the segments the
    // encoder wrote.
    bytes.insert(2, app1);
  }
  bool opened = false;
  EXPECT_TRUE(WriteWholeFile(u"\\Temp\\pic\\20261215.jpg", {bytes}, &opened));
  Email e;
  e.from = u"a@example.jp";
  e.to = {u"me@example.jp"};
  e.subject = u"絵です";
  e.textBody = std::u16string(kHandwrittenNotice) + u"\r\n";
  e.pictureMail = true;
  Enclosure part;
  part.folder = u"\\Temp\\pic\\";
  // Must match the file written above, since folder and name are all the mail gets to find its
  // picture by. The name also comes back as the one offered when the picture is saved.
  part.name = u"20261215.jpg";
  e.attachments.push_back(part);
  std::string raw;
  EXPECT_TRUE(EmlCompose().Encode(&e, &raw));
  std::unique_ptr<NXFolderInterface> folder(OpenStoreFolder(folderId));
  uint32_t id = kNoMessage;
  // If the folder cannot be opened, the check fails without touching it and the id keeps its
  // starting value.
  EXPECT_TRUE(folder && folder->StoreMessage(MailAttributes(
                                                 NXMessageInterface::kOriginReceived, true, "a@example.jp",
                                                 "me@example.jp", "picture"),
                                             raw, &id));
  return id;
}

// Wide limits allow for JPEG and scaling. Green is not looked at, but white still fails both this
// and Bluish, as each demands one channel below 80.
bool Reddish(uint32_t rgb) { return ((rgb >> 16) & 0xFF) > 180 && (rgb & 0xFF) < 80; }
bool Bluish(uint32_t rgb) { return (rgb & 0xFF) > 180 && ((rgb >> 16) & 0xFF) < 80; }

// With quoting off, the original picture must not show in the reply. Both places that would be red
// and blue in it are read as pure white before anything is drawn.
TEST_F(PictureMailTest, ReplyWithoutQuotationOpensABlankCanvasAndSendsTheDrawing) {
  SetAccount([](NXAccountSettings& s) { s.quoteWhenReplying = 0; });
  const uint32_t id = StorePictureMail(inbox_);
  InSheet([&](HWND sheet) {
    EXPECT_EQ(SendMessageW(sheet, WM_NX_GETSHEETMODE, 0, 0), kModeHandwrittenCompose);
    NXTegakiComposePage* page = TegakiTab(sheet)->ComposePage();
    const Image blank = page->Canvas()->Picture();
    ASSERT_EQ(blank.width, 450);
    EXPECT_EQ(blank.At(100, 225), 0xFFFFFFu);
    EXPECT_EQ(blank.At(350, 225), 0xFFFFFFu);
    // Within the part of the canvas the page shows unscrolled.
    Stroke(page->Canvas()->GetSafeHwnd(), POINT{50, 250}, POINT{400, 250});
    driver_->AnswerNextModal(IDYES);
    SendMessageW(page->GetSafeHwnd(), WM_COMMAND, ID_NX_SEND, 0);
  });
  ReplyToMessage(&mainObject_, id, false);
  const std::vector<uint32_t> ids = Ids(outbox_);
  // The outbox starts empty in this test, so its one mail is the reply.
  ASSERT_EQ(ids.size(), 1u);
  StoredPicture stored = DecodeStored(Raw(outbox_, ids[0]), u"\\Temp\\reply\\");
  EXPECT_TRUE(stored.mail.pictureMail);
  ASSERT_EQ(stored.mail.attachments.size(), 1u);
  ASSERT_EQ(stored.picture.width, 450);
  EXPECT_TRUE(Dark(stored.picture.At(200, 250)));
  // This point is off the stroke and lies in the half that was red in the original, so it would
  // show the old picture if that had been sent along.
  EXPECT_FALSE(Reddish(stored.picture.At(100, 100)));
}

TEST_F(PictureMailTest, PictureMailOpensOnTheCanvasAndItsPictureCanBeSaved) {
  const uint32_t id = StorePictureMail(inbox_);
  CreateDirectory(u"\\My Documents");  // where the save starts, as on a device
  bool ran = false;
  InSheet([&](HWND sheet) {
    ran = true;
    EXPECT_EQ(SendMessageW(sheet, WM_NX_GETSHEETMODE, 0, 0), kModePictureView);
    auto* tab = dynamic_cast<NXCanvasToolPage*>(SheetOf(sheet)->FirstToolPage());
    ASSERT_TRUE(tab && tab->HostedPage());
    NXBasePictureCanvasPage* page = tab->HostedPage();
    const Image shown = page->Canvas()->Picture();
    ASSERT_EQ(shown.width, 450);
    EXPECT_TRUE(Reddish(shown.At(100, 225)));
    EXPECT_TRUE(Bluish(shown.At(350, 225)));
    // The drawing tools are there but disabled, as a received picture is only looked at.
    for (size_t i = 0; i < 5; ++i) EXPECT_FALSE(IsWindowEnabled(tab->Button(i).GetSafeHwnd()));
    EXPECT_TRUE(CanvasInside(page));
    std::string why;
    EXPECT_TRUE(plat::test::TestDriver::MatchesReference(driver_->Capture(sheet),
                                                         QUILLO_TESTDATA "/picture_view.png", &why))
        << why;
    // The picture goes to a file of the user's choice under its own name.
    driver_->AnswerNextModalWith([](HWND explorer) { PostMessageW(explorer, WM_COMMAND, IDOK, 0); });
    SendMessageW(page->GetSafeHwnd(), WM_COMMAND, ID_NX_SAVETEGAKIIMAGE, 0);
    driver_->PumpUntilIdle();
    SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), kSheetOkCode), 0);
  });
  ViewStoredMessage(id);
  EXPECT_TRUE(ran);
  Image saved;
  // The name was not typed anywhere: it is the attachment's own, in the folder where the dialog
  // started.
  ASSERT_EQ(LoadImageFile(u"\\My Documents\\20261215.jpg", 32, &saved), ImageStatus::kOk);
  EXPECT_EQ(saved.width, 450);
  EXPECT_TRUE(Reddish(saved.At(100, 225)));
}

// A picture taken with the phone held sideways carries the camera's turn in
// its EXIF block: it opens upright (what was stored on the left is on top).
TEST_F(PictureMailTest, SidewaysCameraPictureOpensUpright) {
  // Orientation 6 calls for a quarter turn clockwise, which brings the stored left edge to the
  // top. Red left and blue right become red above and blue below.
  const uint32_t id = StorePictureMail(inbox_, 6);
  bool ran = false;
  InSheet([&](HWND sheet) {
    ran = true;
    auto* tab = dynamic_cast<NXCanvasToolPage*>(SheetOf(sheet)->FirstToolPage());
    ASSERT_TRUE(tab && tab->HostedPage());
    RECT canvas{};
    GetWindowRect(tab->HostedPage()->Canvas()->GetSafeHwnd(), &canvas);
    // Reads the screen and not the canvas's image, so the check covers what is really drawn. On a
    // canvas 450 high the colours meet at 225: 60 down is red and 300 down is blue.
    const Image shot = driver_->Capture();
    const int x = (canvas.left + canvas.right) / 2;
    EXPECT_TRUE(Reddish(shot.At(x, canvas.top + 60)));
    EXPECT_TRUE(Bluish(shot.At(x, canvas.top + 300)));
    SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), kSheetOkCode), 0);
  });
  ViewStoredMessage(id);
  EXPECT_TRUE(ran);
}

// A photo straight from a camera (over twenty million pixels) chosen with the
// picture button fills the canvas's width, as any smaller picture does.
TEST_F(PictureMailTest, ACameraSizedPhotoLoadsFromThePictureButton) {
  // 6400 by 3200 is 20,480,000 pixels, at three bytes each here. Fitted to a width of 450, the
  // picture becomes 225 high and its colours meet in the middle, at x 225.
  Image photo = MakeImage(6400, 3200, 24);
  for (int y = 0; y < photo.height; ++y)
    for (int x = 0; x < photo.width; ++x) {
      uint8_t* p = photo.row(y) + x * 3;
      p[0] = x < 3200 ? 0 : 255;
      p[1] = 0;
      p[2] = x < 3200 ? 255 : 0;
    }
  CreateDirectory(u"\\My Documents");
  CreateDirectory(u"\\My Documents\\マイ ピクチャ");
  ASSERT_EQ(SaveJpegFile(photo, u"\\My Documents\\マイ ピクチャ\\photo.jpg"), ImageStatus::kOk);
  bool chose = false;
  InSheet([&](HWND sheet) {
    NXTegakiToolPage* tab = TegakiTab(sheet);
    ASSERT_NE(tab, nullptr);
    driver_->AnswerNextModalWith([&](HWND explorer) {
      driver_->PumpUntilIdle();
      // A tap on the photo's row (the folder holds only it), then OK.
      HWND list = GetDlgItem(explorer, 1002);
      ASSERT_NE(list, nullptr);
      RECT row{};
      // The list view reads this field as the part of the row that is wanted and then overwrites
      // the whole rectangle with the answer.
      row.left = LVIR_LABEL;
      SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
      // Treats the rectangle as two points, hence the count of 2, and turns both from list into
      // screen coordinates, which the tap needs.
      MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&row), 2);
      driver_->TapAt((row.left + row.right) / 2, (row.top + row.bottom) / 2);
      driver_->PumpUntilIdle();
      chose = true;
      // Then the question of the turn: none.
      driver_->AnswerNextModalWith([](HWND dialog) { PostMessageW(dialog, WM_COMMAND, kRotationConfirmId, 0); });
      SendMessageW(explorer, WM_COMMAND, IDOK, 0);
    });
    driver_->Tap(tab->Button(4).GetSafeHwnd());
    driver_->PumpUntilIdle();
    RECT canvas{};
    GetWindowRect(tab->ComposePage()->Canvas()->GetSafeHwnd(), &canvas);
    const Image shot = driver_->Capture();
    // The middle row of the canvas. Points 60 from either side are read, so a picture shown too
    // small to fill the width would fail.
    const int y = canvas.top + 225;
    EXPECT_TRUE(Reddish(shot.At(canvas.left + 60, y))) << std::hex << shot.At(canvas.left + 60, y);
    EXPECT_TRUE(Bluish(shot.At(canvas.left + 390, y))) << std::hex << shot.At(canvas.left + 390, y);
    driver_->AnswerNextModal(IDNO);
    SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), kSheetOkCode), 0);
  });
  ComposeTegakiMessage(&mainObject_);
  EXPECT_TRUE(chose);
}

// Takes one sheet from text to handwritten and back. The subject is changed on each side, so that
// the values must come from the page being left and not from what the sheet was opened with.
TEST_F(PictureMailTest, SwitchingBetweenTextAndHandwrittenKeepsAddressesAndSubject) {
  InSheet([&](HWND sheet) {
    NXMessageSheet* s = SheetOf(sheet);
    HWND textSubject = driver_->FindById(kSubjectFieldId, sheet);
    ASSERT_NE(textSubject, nullptr);
    SetWindowTextW(textSubject, u"件名");
    driver_->AnswerNextModal(IDYES);  // to handwritten
    SendMessageW(sheet, WM_COMMAND, ID_NX_TOHANDWRITTEN, 0);
    driver_->PumpUntilIdle();
    ASSERT_EQ(s->Mode(), kModeHandwrittenCompose);
    NXTegakiComposePage* page = TegakiTab(sheet)->ComposePage();
    ASSERT_TRUE(page && page->GetSafeHwnd());
    char16_t text[64] = {};
    GetWindowTextW(GetDlgItem(page->GetSafeHwnd(), kCanvasPageToField), text, 64);
    // This address was never typed in: it is the one given to ComposeTextMessage below, carried
    // over from the text tab.
    EXPECT_EQ(std::u16string(text), u"b@example.jp");
    GetWindowTextW(GetDlgItem(page->GetSafeHwnd(), kCanvasPageSubjectField), text, 64);
    EXPECT_EQ(std::u16string(text), u"件名");
    EXPECT_EQ(GetFocus(), GetDlgItem(page->GetSafeHwnd(), kCanvasPageToButton));
    SetWindowTextW(GetDlgItem(page->GetSafeHwnd(), kCanvasPageSubjectField), u"新しい件名");
    driver_->AnswerNextModal(IDYES);  // back to text: the picture goes
    SendMessageW(sheet, WM_COMMAND, ID_NX_TOTEXT, 0);
    driver_->PumpUntilIdle();
    EXPECT_EQ(s->Mode(), kModeTextCompose);
    // Text mode has no tool page, so the compose page fetched earlier is not used after this
    // switch.
    EXPECT_EQ(s->FirstToolPage(), nullptr);
    EXPECT_EQ(s->Data().pictureMail, 0u);
    EXPECT_EQ(s->Data().to, std::vector<std::u16string>{u"b@example.jp"});
    EXPECT_EQ(s->Data().subject, u"新しい件名");
    driver_->AnswerNextModal(IDNO);
    SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), kSheetOkCode), 0);
  });
  ComposeTextMessage(&mainObject_, u"b@example.jp");
}

// The picture comes in through a list file in the temp folder, which has to be written before the
// command line call that reads it. It must become the drawing's background and not an attachment.
TEST_F(PictureMailTest, CommandLinePictureIsTheBackgroundAndOffersRotationOnce) {
  // A 100 x 80 green picture, shown centred at its own size.
  Image green = MakeImage(100, 80, 32);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x) {
      uint8_t* p = green.row(y) + x * 4;
      p[0] = 0;
      p[1] = 200;
      p[2] = 0;
    }
  CreateDirectory(u"\\My Documents");
  ASSERT_EQ(SavePngFile(green, u"\\My Documents\\green.png"), ImageStatus::kOk);
  // The folder's path is taken first and the file name appended, so the path is expected to end in
  // a separator.
  CString listPath;
  GetTempFolderPath(listPath);
  listPath += kAttachListFileName;
  CStringArray lines;
  lines.Add(CString(u"\\My Documents\\green.png"));
  ASSERT_TRUE(WriteLinesToFile(listPath, lines));
  int rotations = 0;
  InSheet([&](HWND sheet) {
    NXMessageSheet* s = SheetOf(sheet);
    EXPECT_TRUE(s->Data().attachments.empty());
    ASSERT_EQ(s->Data().handwrittenImages.size(), 1u);
    NXTegakiComposePage* page = TegakiTab(sheet)->ComposePage();
    // Later paints and clock steps open no second dialog.
    const size_t modalsBefore = driver_->ModalsSeen().size();
    // Queued before the first repaint, since the rotation dialog opens during the loop below. Only
    // a dialog that has the confirm button is counted, so another one would not pass for it.
    driver_->AnswerNextModalWith([&](HWND dialog) {
      if (GetDlgItem(dialog, kRotationConfirmId)) ++rotations;
      PostMessageW(dialog, WM_COMMAND, kRotationConfirmId, 0);
    });
    // Three rounds of painting and clock steps, of which only one may bring up the dialog; the
    // count after the loop must have grown by exactly one.
    for (int i = 0; i < 3; ++i) {
      RedrawWindow(sheet, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      driver_->AdvanceClock(5);
      driver_->PumpUntilIdle();
    }
    EXPECT_EQ(driver_->ModalsSeen().size(), modalsBefore + 1);
    const Image shown = page->Canvas()->Picture();
    ASSERT_EQ(shown.width, 450);
    // Centred, the 100 x 80 picture covers x 175 to 274 and y 185 to 264, so (225, 225) is inside
    // it and (10, 10) is not. PNG loses nothing, so the green can be compared exactly: 200 is
    // 0xC8.
    EXPECT_EQ(shown.At(225, 225) & 0x00FF00, 0x00C800u & 0x00FF00) << std::hex << shown.At(225, 225);
    EXPECT_EQ(shown.At(10, 10), 0xFFFFFFu);
    EXPECT_EQ(GetFocus(), GetDlgItem(page->GetSafeHwnd(), kCanvasPageToButton));
    driver_->AnswerNextModal(IDNO);
    SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), kSheetOkCode), 0);
  });
  ComposeFromCommandLine(&mainObject_, u"mailto:b@example.jp", true);
  EXPECT_EQ(rotations, 1);
}

// Sends a drawing to a test SMTP server, hands the captured message to the POP3 server and
// receives it again, so the mail that is opened has gone through both transfers.
TEST_F(PictureMailTest, SentPictureMailComesBackFromTheServersAndOpensOnTheCanvas) {
  CORVANE_REQUIRE_TEST_SERVERS();
  plat::test::SetClockSpeed(1);  // the transfers wait on the clock as real time
  plat::test::ResetConnMgr();
  corvane::test::TestServers servers;
  ASSERT_TRUE(servers.Start({corvane::test::ServerKind::Smtp, corvane::test::ServerKind::Pop3}));
  SetAccount([](NXAccountSettings& s) {
    s.senderAddress = u"testuser@localhost";
    s.popServer = u"127.0.0.1";
    s.popPort = 110;
    s.popUser = u"testuser";
    s.popPassword = u"testpass";
    s.savePopPassword = 1;
    s.smtpServer = u"127.0.0.1";
    s.smtpPort = 25;
    s.leaveOnServer = 1;
  });
  InSheet([&](HWND sheet) {
    NXTegakiComposePage* page = TegakiTab(sheet)->ComposePage();
    Stroke(page->Canvas()->GetSafeHwnd(), POINT{100, 100}, POINT{300, 100});
    SetWindowTextW(GetDlgItem(page->GetSafeHwnd(), kCanvasPageToField), u"friend@example.jp");
    SetWindowTextW(GetDlgItem(page->GetSafeHwnd(), kCanvasPageSubjectField), u"手書き");
    driver_->AnswerNextModal(IDYES);
    SendMessageW(page->GetSafeHwnd(), WM_COMMAND, ID_NX_SEND, 0);
  });
  ComposeTegakiMessage(&mainObject_);
  ASSERT_EQ(Ids(outbox_).size(), 1u);

  // The same holder is passed to the sending and the receiving below.
  NXConnectionHolder holder(0);
  uint32_t code = 0;
  long detail = 0;
  ASSERT_TRUE(SendOutbox(mainHwnd_, &code, &detail, &holder)) << std::hex << code;
  // The sending side can be done before the server has filed the message, so the test waits for it
  // before taking the first one.
  ASSERT_TRUE(servers.WaitSmtpMessages(1));
  servers.AddPop3Message(servers.SmtpMessages().front());
  ASSERT_TRUE(ReceiveAccountMail(u"acct", mainHwnd_, &code, &detail, &holder)) << std::hex << code;
  driver_->PumpUntilIdle();
  const std::vector<uint32_t> received = Ids(inbox_);
  ASSERT_EQ(received.size(), 1u);
  // Ends the real-time clock once the transfers are over, before the sheet is opened.
  plat::test::SetClockSpeed(0);

  bool ran = false;
  InSheet([&](HWND sheet) {
    ran = true;
    NXMessageSheet* s = SheetOf(sheet);
    EXPECT_EQ(s->Mode(), kModePictureView);
    auto* tab = dynamic_cast<NXCanvasToolPage*>(s->FirstToolPage());
    ASSERT_TRUE(tab && tab->HostedPage());
    const Image shown = tab->HostedPage()->Canvas()->Picture();
    ASSERT_EQ(shown.width, 450);
    EXPECT_TRUE(Dark(shown.At(200, 100)));
    // The stroke was drawn at y 100, so a point 200 below it has to be bare canvas even after the
    // JPEG's blurring.
    EXPECT_FALSE(Dark(shown.At(200, 300)));
    std::string why;
    EXPECT_TRUE(plat::test::TestDriver::MatchesReference(driver_->Capture(sheet),
                                                         QUILLO_TESTDATA "/picture_mail_received.png", &why))
        << why;
    // The mail's text is the second tab's.
    EXPECT_EQ(s->Data().textBody.substr(0, std::u16string(kHandwrittenNotice).size()), kHandwrittenNotice);
    // The text was already checked in the sheet's data; this shows that its tab can be brought to
    // the front as well.
    s->SetActivePage(s->SecondToolPage());
    driver_->PumpUntilIdle();
    EXPECT_EQ(s->GetActivePage(), s->SecondToolPage());
    SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), kSheetOkCode), 0);
  });
  ViewStoredMessage(received[0]);
  EXPECT_TRUE(ran);
}

}  // namespace
