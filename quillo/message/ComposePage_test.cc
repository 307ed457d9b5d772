#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvane/store/NXFolderInterface.h"
#include "platform/framework/WinApp.h"
#include "platform/modules/Modules.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXAccountSettings.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/message/MessagePages.h"
#include "quillo/message/NXBaseComposePage.h"
#include "quillo/message/NXComposeToolPage.h"
#include "quillo/message/NXMessageSheet.h"
#include "quillo/message/NXTextComposePage.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

// ---- A main window that answers what the message window asks ----

struct MainState {
  UINT flags = 0;
  int hooks = 0;
  uint32_t folderId = 0;
};
MainState* g_main = nullptr;

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_main) {
    switch (msg) {
      case WM_NX_SETWINDOWFLAGS:
        g_main->flags |= static_cast<UINT>(wParam);
        return 0;
      case WM_NX_CLEARWINDOWFLAGS:
        g_main->flags &= ~static_cast<UINT>(wParam);
        return 0;
      case WM_NX_GETFOLDERID:
        return g_main->folderId;
      case WM_NX_CLOSEDIALOGS:
        IsCloseDialogsRequest(msg);
        RunCloseDialogsRequest(hwnd);
        return 0;
      case WM_NX_HOOK:
        ++g_main->hooks;
        return 0;
      default:
        break;
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class ComposePageTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    setenv("CORVANE_MODULE_PATH", RICHED20_DIR, 1);
    richEdit_ = LoadLibrary(u"riched20.dll");
    ASSERT_NE(richEdit_, nullptr);
    g_main = &main_;
    MessagePageMakers() = DefaultMessagePageMakers();
    WNDCLASSW existing{};
    if (!GetClassInfoW(nullptr, u"ComposeTestMain", &existing)) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = MainProc;
      wc.lpszClassName = u"ComposeTestMain";
      RegisterClassW(&wc);
    }
    mainHwnd_ = CreateWindowExW(0, u"ComposeTestMain", u"main", WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr,
                                nullptr, nullptr);
    mainObject_.Attach(mainHwnd_);
    app_.m_pMainWnd = &mainObject_;
    RegisterMainWindow(mainHwnd_);
    ASSERT_TRUE(CreateAccount(u"acct"));
    NXAccountSettings settings;
    ASSERT_TRUE(ReadAccountSettings(u"acct", &settings));
    settings.senderAddress = u"me@example.jp";
    settings.sendAtOnce = 0;
    AdjustSettings(&settings);
    ASSERT_TRUE(WriteAccountSettings(u"acct", &settings));
    ASSERT_TRUE(SelectAccount(u"acct"));
    ASSERT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox_));
    ASSERT_TRUE(GetSpecialFolderId(kFolderDrafts, &drafts_));
    ASSERT_TRUE(GetSpecialFolderId(kFolderOutbox, &outbox_));
    main_.folderId = inbox_;
    driver_->PumpUntilIdle();
  }
  void TearDown() override {
    SetTempFolderSuffix(nullptr);
    ShutdownDataLayer();
    app_.m_pMainWnd = nullptr;
    mainObject_.Detach();
    DestroyWindow(mainHwnd_);
    g_main = nullptr;
    g_errorsMuted = false;
    g_closingDialogs = false;
    if (richEdit_) FreeLibrary(richEdit_);
    QuilloTest::TearDown();
  }
  virtual void AdjustSettings(NXAccountSettings*) {}

  static size_t Count(uint32_t folderId) {
    std::vector<uint32_t> ids;
    GetMessageIdsWithRepair(folderId, &ids);
    return ids.size();
  }
  // Runs `steps` on the compose page of the next modal loop (the sheet).
  void InPage(std::function<void(HWND sheet, NXTextComposePage* page)> steps) {
    driver_->AnswerNextModalWith([this, steps](HWND sheet) {
      driver_->PumpUntilIdle();
      NXTextComposePage* page = nullptr;
      if (auto* s = dynamic_cast<NXMessageSheet*>(CWnd::FromHandlePermanent(sheet)))
        if (auto* tab = dynamic_cast<NXMessageToolPage*>(s->SecondToolPage()))
          page = dynamic_cast<NXTextComposePage*>(tab->HostedPage());
      ASSERT_NE(page, nullptr);
      steps(sheet, page);
      driver_->PumpUntilIdle();
    });
  }
  static void SendOk(HWND sheet) {
    SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), kSheetOkCode), 0);
  }
  static std::u16string Text(HWND hwnd) {
    char16_t buffer[40000] = {};
    GetWindowTextW(hwnd, buffer, 40000);
    return buffer;
  }

  MainState main_;
  HMODULE richEdit_ = nullptr;
  HWND mainHwnd_ = nullptr;
  CWnd mainObject_;
  CWinApp app_;
  uint32_t inbox_ = 0, drafts_ = 0, outbox_ = 0;
};

TEST_F(ComposePageTest, NewTextMailOpensTheComposePage) {
  bool ran = false;
  InPage([&](HWND sheet, NXTextComposePage* page) {
    ran = true;
    EXPECT_EQ(main_.flags & kComposeWindowOpen, kComposeWindowOpen);
    EXPECT_EQ(Text(page->GetSafeHwnd()), kProgramDialogTitle);
    EXPECT_EQ(page->BodyLimit(), kTextComposeBodyLimit);
    driver_->AnswerNextModal(IDNO);
    SendOk(sheet);
  });
  ComposeTextMessage(&mainObject_, u"b@example.jp");
  EXPECT_TRUE(ran);
  EXPECT_EQ(main_.flags, 0u);
  EXPECT_EQ(Count(drafts_), 0u);
}

}  // namespace
