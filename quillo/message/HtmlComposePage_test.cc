// The HTML compose window as a person uses it: decoration, pictures within
// their limits, the switches to and from text mail, templates, and the
// decorated mail as the SMTP server receives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "corvane/store/NXFolderInterface.h"
#include "platform/controls/ListView.h"
#include "platform/drawing/Screen.h"
#include "platform/files/Files.h"
#include "platform/framework/WinApp.h"
#include "platform/htmledit/HtmlEditMessages.h"
#include "platform/htmledit/Scrivlet.h"
#include "platform/modules/Modules.h"
#include "platform/time/TimeTestHooks.h"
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
#include "quillo/message/NXTextComposePage.h"
#include "quillo/testing/QuilloTestSupport.h"
#include "tests/servers/TestServers.h"

using namespace plat;

namespace html_compose_test {

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NX_CLOSEDIALOGS) {
    IsCloseDialogsRequest(msg);
    RunCloseDialogsRequest(hwnd);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A file of `bytes` bytes at a device path; JPEG's start marker first.
std::u16string MakeFile(const std::u16string& path, uint64_t bytes) {
  CreateDirectory(u"\\My Documents");
  CreateDirectory(u"\\My Documents\\マイ ピクチャ");
  std::FILE* f = WFopen(path, u"wb");
  EXPECT_NE(f, nullptr);
  if (f) {
    std::fputs("\xFF\xD8\xFF\xE0", f);
    std::fclose(f);
  }
  EXPECT_TRUE(SetFileSize(path, bytes));
  return path;
}
std::u16string Picture(int n, uint64_t bytes) {
  return MakeFile(u"\\My Documents\\マイ ピクチャ\\p" + U16(std::to_string(n)) + u".jpg", bytes);
}

class HtmlComposeTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    setenv("CORVANE_MODULE_PATH", RICHED20_DIR, 1);
    richEdit_ = LoadLibrary(u"riched20.dll");
    ASSERT_NE(richEdit_, nullptr);
    ASSERT_TRUE(InitializeHtmlEditCtrl(nullptr, 0));
    MessagePageMakers() = DefaultMessagePageMakers();
    WNDCLASSW existing{};
    if (!GetClassInfoW(nullptr, u"HtmlComposeTestMain", &existing)) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = MainProc;
      wc.lpszClassName = u"HtmlComposeTestMain";
      RegisterClassW(&wc);
    }
    mainHwnd_ = CreateWindowExW(0, u"HtmlComposeTestMain", u"main", WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr,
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
    ASSERT_TRUE(GetSpecialFolderId(kFolderOutbox, &outbox_));
    driver_->PumpUntilIdle();
  }
  void TearDown() override {
    SetScreenLandscape(false);
    SetTempFolderSuffix(nullptr);
    ShutdownDataLayer();
    app_.m_pMainWnd = nullptr;
    mainObject_.Detach();
    DestroyWindow(mainHwnd_);
    g_errorsMuted = false;
    g_closingDialogs = false;
    if (richEdit_) FreeLibrary(richEdit_);
    QuilloTest::TearDown();
  }
  virtual void AdjustSettings(NXAccountSettings*) {}

  static NXMessageSheet* SheetOf(HWND sheet) {
    return dynamic_cast<NXMessageSheet*>(CWnd::FromHandlePermanent(sheet));
  }
  static NXHtmlComposePage* HtmlPage(HWND sheet) {
    auto* tab = dynamic_cast<NXMessageToolPage*>(SheetOf(sheet)->ThirdToolPage());
    return tab ? dynamic_cast<NXHtmlComposePage*>(tab->HostedPage()) : nullptr;
  }
  static NXTextComposePage* TextPage(HWND sheet) {
    auto* tab = dynamic_cast<NXMessageToolPage*>(SheetOf(sheet)->SecondToolPage());
    return tab ? dynamic_cast<NXTextComposePage*>(tab->HostedPage()) : nullptr;
  }
  // Runs `steps` in the window the next modal loop shows; closes it unsaved
  // unless the steps closed it.
  void InWindow(std::function<void(HWND sheet)> steps) {
    driver_->AnswerNextModalWith([this, steps](HWND sheet) {
      driver_->PumpUntilIdle();
      ran_ = true;
      steps(sheet);
      driver_->PumpUntilIdle();
      if (!IsWindow(sheet)) return;
      driver_->AnswerNextModal(IDNO);
      SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), kSheetOkCode), 0);
    });
  }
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
    driver_->AnswerNextModalWith([this, name](HWND dlg) {
      driver_->PumpUntilIdle();
      HWND list = GetDlgItem(dlg, 1002);
      const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
      for (int row = 0; row < rows; ++row) {
        char16_t text[300] = {};
        LVITEMW item{};
        item.pszText = text;
        item.cchTextMax = 300;
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        if (name.substr(0, name.rfind(u'.')) != text) continue;
        LVITEMW state{};
        state.state = state.stateMask = LVIS_SELECTED;
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
      }
      SendMessageW(dlg, WM_COMMAND, IDOK, 0);
      driver_->PumpUntilIdle();
    });
  }
  // Inserts a picture straight into the body, as the file selection would;
  // true when the page let it in.
  static bool Insert(NXHtmlComposePage* page, const std::u16string& path) {
    return page->HtmlBody().SendMessage(HCM_INSERTIMAGE, 0, reinterpret_cast<LPARAM>(path.c_str())) == 1;
  }
  std::u16string LastBox() { return driver_->ModalsSeen().empty() ? u"" : driver_->ModalsSeen().back().text; }
  static std::u16string Text(HWND hwnd) {
    std::u16string buffer(40000, u'\0');
    const int n = GetWindowTextW(hwnd, buffer.data(), 40000);
    buffer.resize(static_cast<size_t>(n > 0 ? n : 0));
    return buffer;
  }

  HMODULE richEdit_ = nullptr;
  HWND mainHwnd_ = nullptr;
  CWnd mainObject_;
  CWinApp app_;
  uint32_t outbox_ = 0;
  bool ran_ = false;
};

TEST_F(HtmlComposeTest, OpensTheHtmlPageWithItsLimitsAndPopup) {
  InHtmlPage([&](HWND sheet, NXHtmlComposePage* page) {
    EXPECT_EQ(SendMessageW(sheet, WM_NX_GETSHEETMODE, 0, 0), kModeHtmlCompose);
    EXPECT_EQ(page->BodyLimit(), 10240);
    EXPECT_NE(page->FormatState(), nullptr);
    // The soft-key popup's decoration submenu lacks the four style items.
    CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    popup.AppendMenu(MF_STRING, kPopupPlaceholderCommand, u"-");
    page->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup.GetSafeHmenu()), 0);
    CMenu* decoration = nullptr;
    for (int i = 0; i < popup.GetMenuItemCount(); ++i) {
      CString title;
      popup.GetMenuString(i, title, MF_BYPOSITION);
      if (title.str() == u"文字装飾") decoration = popup.GetSubMenu(i);
    }
    ASSERT_NE(decoration, nullptr);
    std::vector<UINT> ids;
    for (int i = 0; i < decoration->GetMenuItemCount(); ++i) ids.push_back(decoration->GetMenuItemID(i));
    EXPECT_NE(std::find(ids.begin(), ids.end(), ID_NX_TEXTCOLOR), ids.end());
    for (UINT id = ID_NX_BOLD; id <= ID_NX_STRIKEOUT; ++id)
      EXPECT_EQ(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
  });
  ComposeHtmlMessage(&mainObject_, u"b@example.jp");
  EXPECT_TRUE(ran_);
}

}  // namespace html_compose_test
