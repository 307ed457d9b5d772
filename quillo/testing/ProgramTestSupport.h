// Test support for the program's window tests: the real program started on
// the account "acct" (sender me@example.jp), its main window's list showing
// the inbox, and a list row opened with Enter while a script runs in the
// window that opens. LiveProgramTest starts it as the live program does,
// with the phone's screen (the shell's bars; the driver stands in for the
// presenter), so screenshots show what a person sees.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/drawing/Screen.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXAccountSettings.h"
#include "quillo/core/NXApp.h"
#include "quillo/core/NXMainFrame.h"
#include "quillo/core/ProgramScreen.h"
#include "quillo/core/StartFlags.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/message/NXMessageSheet.h"
#include "quillo/testing/QuilloTestSupport.h"

namespace quillo_test {

class ProgramWindowTest : public QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    DropQuit();
    SetProgramModulePath();
    RegisterTextMessages();
    InstallMessageWindow();
    g_startForKmail = g_startUnattended = 0;
    g_closingDialogs = false;
    g_closeCancelled = false;
    plat::SetScreenLandscape(false);
    setenv("CORVANE_MODULE_PATH", QUILLO_RES_DIR ":" RICHED20_DIR, 1);
    if (!makeAccount_) return;
    ASSERT_TRUE(CreateAccount(u"acct"));
    NXAccountSettings settings;
    settings.accountName = u"acct";
    settings.senderAddress = u"me@example.jp";
    ASSERT_TRUE(WriteAccountSettings(u"acct", &settings));
    ASSERT_TRUE(SelectAccount(u"acct"));
    ASSERT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox_));
  }
  void TearDown() override {
    TearDownProgram();
    StopProgramScreen();
    plat::SetScreenLandscape(false);
    unsetenv("CORVANE_MODULE_PATH");
    QuilloTest::TearDown();
  }
  // Ends the program Start() began, when it runs.
  void TearDownProgram() {
    if (!app_) return;
    if (app_->m_pMainWnd && plat::IsWindow(frameHwnd_)) app_->m_pMainWnd->DestroyWindow();
    driver_->PumpUntilIdle();
    DropQuit();
    app_->ExitInstance();
    app_.reset();
  }
  static void DropQuit() {
    plat::MSG m;
    while (plat::PeekMessageW(&m, nullptr, plat::WM_QUIT, plat::WM_QUIT, plat::PM_REMOVE)) {
    }
  }

  // The program started on the account; the list shows the inbox.
  NXMainFrame* Start() {
    CloseCurrentAccount();
    app_ = std::make_unique<NXApp>();
    if (liveScreen_) app_->SetScreenStarter([] { StartProgramScreen(nullptr); });
    EXPECT_TRUE(StartWithoutLoop(app_.get(), u""));
    driver_->PumpUntilIdle();
    driver_->AdvanceClock(300);
    auto* frame = static_cast<NXMainFrame*>(app_->m_pMainWnd);
    frameHwnd_ = frame ? frame->GetSafeHwnd() : nullptr;
    if (frame && makeAccount_) frame->FolderTree().SelectItem(frame->FolderTree().GetRootItem());
    driver_->AdvanceClock(300);
    return frame;
  }
  NXMainFrame* Frame() const { return static_cast<NXMainFrame*>(app_->m_pMainWnd); }

  // Opens row `row` of the list (alone selected) with Enter and runs
  // `steps` in the window that opens, after answering `boxesFirst` boxes it
  // shows while it opens; false when no window opened.
  bool OpenRow(int row, std::function<void(plat::HWND sheet)> steps, int boxesFirst = 0) {
    NXMainMessageListCtrl& list = Frame()->MessageList();
    list.SetFocus();
    for (int other = 0; other < list.GetItemCount(); ++other)
      list.SetItemState(other, 0, plat::LVIS_SELECTED | plat::LVIS_FOCUSED);
    list.SetItemState(row, plat::LVIS_SELECTED | plat::LVIS_FOCUSED, plat::LVIS_SELECTED | plat::LVIS_FOCUSED);
    bool ran = false;
    for (int i = 0; i < boxesFirst; ++i) driver_->AnswerNextModal(plat::IDOK);
    driver_->AnswerNextModalWith([&](plat::HWND sheet) {
      driver_->PumpUntilIdle();
      ran = true;
      steps(sheet);
      driver_->PumpUntilIdle();
    });
    driver_->Key(plat::VK_RETURN);
    driver_->PumpUntilIdle();
    if (!ran) ADD_FAILURE() << "rows " << list.GetItemCount();
    return ran;
  }

  // The whole screen against a reference of the program's test data.
  bool ScreenMatches(const char* name) {
    std::string why;
    bool ok = plat::test::TestDriver::MatchesReference(driver_->Capture(), std::string(QUILLO_TESTDATA "/") + name,
                                                       &why);
    EXPECT_TRUE(ok) << name << ": " << why;
    return ok;
  }

  std::unique_ptr<NXApp> app_;
  plat::HWND frameHwnd_ = nullptr;
  uint32_t inbox_ = 0;
  bool liveScreen_ = false;  // start with the phone's screen, as the live program
  bool makeAccount_ = true;  // false: a fresh device, as at the first start
};

class LiveProgramTest : public ProgramWindowTest {
 protected:
  LiveProgramTest() { liveScreen_ = true; }
};

}  // namespace quillo_test
