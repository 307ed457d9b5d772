// A dialog with every standard control, as the offscreen presenter shows
// it and, once, through the SDL2 presenter in a private X server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/controls/Button.h"
#include "platform/controls/ComboBox.h"
#include "platform/controls/ControlsTestFixture.h"
#include "platform/controls/Edit.h"
#include "platform/controls/ListBox.h"
#include "platform/controls/Progress.h"
#include "platform/controls/Static.h"
#include "platform/display/SdlPresenter.h"
#include "platform/display/XvfbForTests.h"
#include "platform/modules/Modules.h"
#include "platform/windows/ScrollBar.h"

namespace plat::test {
namespace {

class ControlsScreenshotTest : public ControlsTest {
 protected:
  enum : int { kCombo = 10, kCombo2, kList, kCheck, kTri, kRadio1, kRadio2, kOwner, kProgress, kBar, kPush, kEdit, kRich };

  void SetUp() override {
    ControlsTest::SetUp();
    // The rich edit's module, where the device set-up puts it.
    std::filesystem::create_directories(root_.Host("\\Windows"));
    // copy_file without an overwrite option throws when the target exists, so this relies on each
    // test having a device root of its own.
    std::filesystem::copy_file(RICHEDIT_MODULE_FILE, root_.Host("\\Windows\\riched20.dll"));
    // Has to come before any dialog is made: the template names the rich edit's class, which the
    // module brings with it.
    richEdit_ = LoadLibrary(kRichEditModule);
    ASSERT_TRUE(richEdit_);
  }
  void TearDown() override {
    // The base goes first because it destroys the windows. Freed earlier, the module would take
    // the rich edit's window procedure away while its window still gets messages.
    ControlsTest::TearDown();
    FreeLibrary(richEdit_);
  }
  // Builds, fills and settles the dialog both tests compare. The template's numbers are dialog
  // units; the MoveWindow below then sizes the frame in pixels to the 480 by 640 screen that the
  // base SetUp chose.
  HWND Everything() {
    DialogTemplate t = Frame(136, 190);
    Add(t, u"Static", u"アカウント名: テスト", 1, SS_LEFT, 4, 2, 90, 9);
    Add(t, u"Static", u"右寄せ", 2, SS_RIGHT | SS_NOTIFY, 96, 2, 36, 9);
    Add(t, u"ComboBox", u"", kCombo, CBS_DROPDOWNLIST | WS_TABSTOP, 4, 13, 62, 50);
    // The height of 50 is the dropped one, so an open list may reach from 13 down to 63, over the
    // list box that lies at 27 to 63.
    Add(t, u"ComboBox", u"", kCombo2, CBS_DROPDOWNLIST | WS_TABSTOP, 70, 13, 62, 50);
    Add(t, u"ListBox", u"", kList, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 4, 27, 128, 36);
    Add(t, u"Button", u"受信後にサーバーから削除", kCheck, BS_AUTOCHECKBOX | WS_TABSTOP, 4, 66, 128, 10);
    Add(t, u"Button", u"一部", kTri, BS_AUTO3STATE | WS_TABSTOP, 4, 77, 128, 10);
    Add(t, u"Button", u"受信間隔", 3, BS_GROUPBOX, 4, 88, 128, 34);
    // WS_GROUP opens the radio group here and the next WS_GROUP, on kPush, ends it.
    Add(t, u"Button", u"10分", kRadio1, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 8, 97, 50, 10);
    Add(t, u"Button", u"30分", kRadio2, BS_AUTORADIOBUTTON, 8, 109, 50, 10);
    Add(t, u"Button", u"", kOwner, BS_OWNERDRAW, 70, 99, 56, 16);
    Add(t, kProgressClass, u"", kProgress, 0, 4, 126, 128, 8);
    Add(t, kScrollBarClass, u"", kBar, SBS_HORZ, 4, 138, 128, 8);
    Add(t, u"Button", u"適用", kPush, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 4, 152, 40, 14);
    Add(t, u"Button", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 48, 152, 40, 14);
    Add(t, u"Button", u"キャンセル", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 92, 152, 40, 14);
    Add(t, kEditClass, u"件名テスト", kEdit, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 4, 170, 62, 13);
    Add(t, kRichEditClass, u"本文です", kRich, ES_MULTILINE | WS_BORDER | WS_TABSTOP, 70, 170, 62, 13);
    HWND dlg = Show(t);
    MoveWindow(dlg, 0, 0, 480, 640, TRUE);
    for (const char16_t* s : {u"受信", u"送信済み", u"受信・送信済み"}) {
      SendDlgItemMessageW(dlg, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      SendDlgItemMessageW(dlg, kCombo2, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    }
    SendDlgItemMessageW(dlg, kCombo, CB_SETCURSEL, 1, 0);
    SendDlgItemMessageW(dlg, kCombo2, CB_SETCURSEL, 0, 0);
    for (const char16_t* s : {u"(^_^)", u"(*_*)", u"ありがとう〓", u"よろしくお願いします", u"了解です", u"(T_T)"})
      SendDlgItemMessageW(dlg, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendDlgItemMessageW(dlg, kList, LB_SETCURSEL, 2, 0);
    CheckDlgButton(dlg, kCheck, BST_CHECKED);
    CheckDlgButton(dlg, kTri, BST_INDETERMINATE);
    CheckDlgButton(dlg, kRadio2, BST_CHECKED);
    SendDlgItemMessageW(dlg, kProgress, PBM_SETPOS, 60, 0);
    // Range 0 to 99 with a page of 20 gives a highest position of 99 - 20 + 1 = 80, so 40 puts the
    // thumb halfway.
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 20, 40, 0};
    SetScrollInfo(GetDlgItem(dlg, kBar), SB_CTL, &si, TRUE);
    // A fixed focus makes the focus marks repeatable, and it keeps the edit field from creating
    // its caret, which it does on WM_SETFOCUS.
    SetFocus(GetDlgItem(dlg, kPush));
    driver_.PumpUntilIdle();
    return dlg;
  }
  static std::string Reference(const char* name) { return std::string(CONTROLS_TESTDATA) + "/" + name + ".png"; }
  HMODULE richEdit_ = nullptr;
  static void ExpectLooksLike(const Image& shot, const char* name) {
    std::string why;
    EXPECT_TRUE(TestDriver::MatchesReference(shot, Reference(name), &why, 8)) << why;
  }
};

TEST_F(ControlsScreenshotTest, EveryControlAsTheOffscreenPresenterShowsIt) {
  Everything();
  ExpectLooksLike(driver_.Capture(), "ctl_dialog");
  // The second combo dropped over what lies below it.
  driver_.Tap(Item(kCombo2));
  // Stops here if the tap did not open the list, so a failing picture below is about drawing and
  // not about input.
  ASSERT_EQ(SendMessageW(Item(kCombo2), CB_GETDROPPEDSTATE, 0, 0), TRUE);
  ExpectLooksLike(driver_.Capture(), "ctl_combo_dropped");
}

SdlPresenter* g_presenter = nullptr;

TEST_F(ControlsScreenshotTest, TheSameDialogThroughTheSdlPresenter) {
  // Declared outside the block below, so the server is still running when the presenter is
  // destroyed.
  Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb could not start";
  // Both variables must be set before the presenter is made, as SDL reads them when its video part
  // starts. The 1 replaces a value already there.
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  {
    auto presenter = SdlPresenter::Create("controls");
    ASSERT_NE(presenter, nullptr);
    g_presenter = presenter.get();
    Everything();
    // Marks the dialog and its children for a full repaint; the pump carries it out before
    // Present.
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    driver_.PumpUntilIdle();
    presenter->Present();
    // The same reference picture as in the offscreen test, which is how the two presenters are
    // held to one look.
    ExpectLooksLike(presenter->Capture(), "ctl_dialog");
    // The dialog goes while the presenter still exists; dialog_ is cleared so that no later helper
    // uses the dead handle.
    DestroyWindow(dialog_);
    dialog_ = nullptr;
    g_presenter = nullptr;
  }
  unsetenv("DISPLAY");
}

}  // namespace
}  // namespace plat::test
