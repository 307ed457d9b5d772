#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvane/mime/EmlCompose.h"
#include "corvane/store/NXFolderInterface.h"
#include "platform/files/Files.h"
#include "platform/framework/WinApp.h"
#include "platform/images/Image.h"
#include "platform/memory/MemoryTestHooks.h"
#include "platform/time/Time.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXAccountSettings.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/message/MessagePages.h"
#include "quillo/message/NXMessageSheet.h"
#include "quillo/message/NXPictureViewPage.h"
#include "quillo/pads/NXCanvasToolPage.h"
#include "quillo/pads/NXTegakiComposePage.h"
#include "quillo/pads/NXTegakiToolPage.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

uint32_t g_folderId = 0;

LRESULT PictureMainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NX_GETFOLDERID) return g_folderId;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

std::string Ascii(const std::u16string& s) { return std::string(s.begin(), s.end()); }

class PictureMailTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    MessagePageMakers() = DefaultMessagePageMakers();
    WNDCLASSW existing{};
    if (!GetClassInfoW(nullptr, u"PictureTestMain", &existing)) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = PictureMainProc;
      wc.lpszClassName = u"PictureTestMain";
      RegisterClassW(&wc);
    }
    mainHwnd_ = CreateWindowExW(0, u"PictureTestMain", u"main", WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr,
                                nullptr, nullptr);
    mainObject_.Attach(mainHwnd_);
    app_.m_pMainWnd = &mainObject_;
    RegisterMainWindow(mainHwnd_);
    ASSERT_TRUE(CreateAccount(u"acct"));
    SetAccount([](NXAccountSettings& s) {});
    ASSERT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox_));
    ASSERT_TRUE(GetSpecialFolderId(kFolderOutbox, &outbox_));
    g_folderId = inbox_;
    driver_->PumpUntilIdle();
  }
  void TearDown() override {
    plat::test::SetAvailablePhysicalMemory(std::nullopt);
    SetTempFolderSuffix(nullptr);
    ShutdownDataLayer();
    app_.m_pMainWnd = nullptr;
    mainObject_.Detach();
    DestroyWindow(mainHwnd_);
    QuilloTest::TearDown();
  }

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
    driver_->AnswerNextModalWith([this, steps](HWND sheet) {
      driver_->PumpUntilIdle();
      steps(sheet);
      driver_->PumpUntilIdle();
    });
  }

  static NXMessageSheet* SheetOf(HWND sheet) { return dynamic_cast<NXMessageSheet*>(CWnd::FromHandlePermanent(sheet)); }
  static NXTegakiToolPage* TegakiTab(HWND sheet) { return dynamic_cast<NXTegakiToolPage*>(SheetOf(sheet)->FirstToolPage()); }

  // A stroke across the canvas, in canvas coordinates.
  void Stroke(HWND canvas, POINT from, POINT to) {
    RECT rc{};
    GetWindowRect(canvas, &rc);
    driver_->Drag(POINT{rc.left + from.x, rc.top + from.y}, POINT{rc.left + to.x, rc.top + to.y}, 8);
    driver_->PumpUntilIdle();
  }

  std::vector<uint32_t> Ids(uint32_t folder) {
    std::vector<uint32_t> ids;
    GetMessageIdsWithRepair(folder, &ids);
    return ids;
  }
  std::string Raw(uint32_t folder, uint32_t id) {
    std::unique_ptr<NXFolderInterface> f(OpenStoreFolder(folder));
    std::unique_ptr<NXMessageInterface> m(f ? f->OpenMessage(id) : nullptr);
    std::string raw;
    if (m) m->Read(&raw);
    return raw;
  }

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

  HWND mainHwnd_ = nullptr;
  CWnd mainObject_;
  CWinApp app_;
  uint32_t inbox_ = 0, outbox_ = 0;
};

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
    EXPECT_EQ(pageRc.right - pageRc.left, client.right);
    EXPECT_EQ(pageRc.bottom - pageRc.top, Y - 106);
    RECT canvas{};
    GetWindowRect(page->Canvas()->GetSafeHwnd(), &canvas);
    POINT c{canvas.left, canvas.top};
    ScreenToClient(page->GetSafeHwnd(), &c);
    EXPECT_EQ(c.x, kCanvasLeftPortrait);
    EXPECT_EQ(c.y, kCanvasTop);
    EXPECT_EQ(canvas.right - canvas.left, kCanvasSide);
    driver_->AnswerNextModal(IDNO);
    SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), kSheetOkCode), 0);
  });
  ComposeTegakiMessage(&mainObject_);
  EXPECT_TRUE(ran);
}

TEST_F(PictureMailTest, WidthMenuShowsTheCurrentWidthAndOpensOnce) {
  InSheet([&](HWND sheet) {
    NXTegakiToolPage* tab = TegakiTab(sheet);
    ASSERT_NE(tab, nullptr);
    HWND width = tab->Button(2).GetSafeHwnd();
    auto checkedItem = [&]() {
      for (const auto& item : driver_->MenusSeen().back().items)
        if (item.find(u"[checked]") != std::u16string::npos) return Ascii(item.substr(0, 5));
      return std::string();
    };
    // A second press while the menu is open does not open another.
    driver_->AnswerNextMenuWithInput([&] {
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

}  // namespace
