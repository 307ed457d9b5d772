// Test support for the message window's compose tests: the resource
// library and the rich edit library loaded, the message sheet's pages, a
// stand-in main window whose procedure the test gives, and the account
// "acct" (sender me@example.jp, mail not sent at once) made current.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/framework/WinApp.h"
#include "platform/modules/Modules.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXAccountSettings.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/message/MessagePages.h"
#include "quillo/testing/QuilloTestSupport.h"
#include "quillo/testing/SentMailReader.h"
#include "tests/servers/TestServers.h"

namespace quillo_test {

class ComposeWindowTest : public QuilloTest {
 protected:
  // The main window's class name and procedure (each test follows the
  // messages it needs); the settings of "acct" before they are written.
  virtual const char16_t* MainClass() const = 0;
  virtual plat::WNDPROC MainProc() const = 0;
  virtual void AdjustSettings(NXAccountSettings*) {}

  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    setenv("CORVANE_MODULE_PATH", RICHED20_DIR, 1);
    richEdit_ = plat::LoadLibrary(u"riched20.dll");
    ASSERT_NE(richEdit_, nullptr);
    MessagePageMakers() = DefaultMessagePageMakers();
    plat::WNDCLASSW existing{};
    if (!plat::GetClassInfoW(nullptr, MainClass(), &existing)) {
      plat::WNDCLASSW wc{};
      wc.lpfnWndProc = MainProc();
      wc.lpszClassName = MainClass();
      plat::RegisterClassW(&wc);
    }
    mainHwnd_ = plat::CreateWindowExW(0, MainClass(), u"main", plat::WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr,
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
  }
  void TearDown() override {
    SetTempFolderSuffix(nullptr);
    ShutdownDataLayer();
    app_.m_pMainWnd = nullptr;
    mainObject_.Detach();
    plat::DestroyWindow(mainHwnd_);
    g_errorsMuted = false;
    g_closingDialogs = false;
    if (richEdit_) plat::FreeLibrary(richEdit_);
    QuilloTest::TearDown();
  }

  static size_t Count(uint32_t folderId) {
    std::vector<uint32_t> ids;
    GetMessageIdsWithRepair(folderId, &ids);
    return ids.size();
  }

  // What a Python script prints about the first mail the SMTP test server
  // took (the script is given the mail's file).
  static std::string ReadSentMail(const corvane::test::TestServers& servers, const char* script) {
    return ReadSentMailWith(servers, script);
  }

  plat::HMODULE richEdit_ = nullptr;
  plat::HWND mainHwnd_ = nullptr;
  plat::CWnd mainObject_;
  plat::CWinApp app_;
  uint32_t inbox_ = 0, drafts_ = 0, outbox_ = 0;
};

}  // namespace quillo_test
