// Property sheets as a person uses them: pages made when first shown, a page
// that refuses to be left, pages removed and added while the sheet runs, the
// title callback chained, OK from the caption button, commands and popup
// menus reaching the shown page, the layout after a move.
#include "platform/framework/PropertySheets.h"

#include <memory>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/framework/GdiObjects.h"
#include "platform/framework/WinApp.h"
#include "platform/modules/Modules.h"
#include "platform/shell/ShellScreen.h"
#include "platform/testdriver/TestDriver.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/windows/Menu.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Metrics.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/Windows.h"

namespace plat {
namespace {

std::vector<std::string> g_sheet_log;

LRESULT SheetFieldProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_GETDLGCODE) return DLGC_WANTCHARS;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A page template: a caption (the tab's text) and one focusable field.
DialogTemplate PageTemplate(const char16_t* caption) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = SheetFieldProc;
    wc.lpszClassName = u"SheetField";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t{COLOR_BTNFACE + 1});
    RegisterClassW(&wc);
    registered = true;
  }
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION;
  t.cx = 160;
  t.cy = 120;
  t.caption = caption;
  DialogItemTemplate field;
  field.style = WS_VISIBLE | WS_TABSTOP | WS_BORDER;
  field.x = 8;
  field.y = 8;
  field.cx = 100;
  field.cy = 14;
  field.id = 1000;
  field.className = u"SheetField";
  t.items.push_back(field);
  return t;
}

class TestPage : public CPropertyPage {
 public:
  TestPage(int n, const char16_t* caption, UINT captionId = 0)
      : CPropertyPage(static_cast<UINT>(100 + n), captionId), n_(n), tmpl_(PageTemplate(caption)) {
    m_psp.dwFlags |= PSP_DLGINDIRECT;
    m_psp.pResource = &tmpl_;
  }
  BOOL OnInitDialog() override {
    Log("init");
    return CPropertyPage::OnInitDialog();
  }
  BOOL OnSetActive() override {
    Log("active");
    return CPropertyPage::OnSetActive();
  }
  BOOL OnKillActive() override {
    Log("kill");
    return veto ? FALSE : CPropertyPage::OnKillActive();
  }
  BOOL OnApply() override {
    Log("apply");
    return CPropertyPage::OnApply();
  }
  void OnPopup(CMenu*, UINT, BOOL) { Log("popup"); }
  void OnCommand40001() { Log("command"); }
  bool veto = false;

 private:
  void Log(const char* what) { g_sheet_log.push_back(std::string(what) + " " + std::to_string(n_)); }
  int n_;
  DialogTemplate tmpl_;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestPage, CPropertyPage)
  {WM_INITMENUPOPUP, 0, 0, 0, AFX_THUNK_(self->OnPopup(nullptr, 0, FALSE); c.result = 7; return TRUE;)},
  ON_COMMAND(40001, OnCommand40001)
END_MESSAGE_MAP()

// Logs what OK looks like when it reaches the sheet.
class TestSheet : public CPropertySheet {
 public:
  using CPropertySheet::CPropertySheet;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == IDOK)
      g_sheet_log.push_back("ok code=" + std::to_string(HIWORD(wParam)) + " ctl=" + std::to_string(lParam));
    return CPropertySheet::OnCommand(wParam, lParam);
  }
};

class PropertySheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_sheet_log.clear();
    StartShellScreen();
  }
  void TearDown() override {
    test::SetModalStartHook(nullptr);
    CWnd::DeleteTempMap();
    AfxDeleteTempGdiObjects();  // the reflected colour queries' temporary contexts
    StopShellScreen();
  }
  // Runs `script` inside the sheet's modal loop, once it shows.
  INT_PTR RunSheet(CPropertySheet& sheet, std::function<void(HWND)> script) {
    test::SetModalStartHook([&](HWND dialog) {
      test::SetModalStartHook(nullptr);
      script(dialog);
    });
    return sheet.DoModal();
  }
  void TapTab(CPropertySheet& sheet, int index) {
    CTabCtrl* tab = sheet.GetTabControl();
    ASSERT_NE(tab, nullptr);
    RECT r{};
    ASSERT_TRUE(tab->GetItemRect(index, &r));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(tab->m_hWnd, &p);
    driver_.TapAt(p.x, p.y);
  }
  bool Logged(const std::string& line) { return std::find(g_sheet_log.begin(), g_sheet_log.end(), line) != g_sheet_log.end(); }

  test::TestDeviceRoot root_;
  test::TestDriver driver_;
};

TEST_F(PropertySheetTest, PagesComeWhenShownAndOkReachesEveryMadePage) {
  TestPage p1(1, u"送信"), p2(2, u"受信"), p3(3, u"詳細"), p4(4, u"署名");
  TestSheet sheet(u"アカウント設定");
  sheet.AddPage(&p1);
  sheet.AddPage(&p2);
  sheet.AddPage(&p3);
  INT_PTR result = RunSheet(sheet, [&](HWND hwnd) {
    EXPECT_EQ(sheet.m_hWnd, hwnd);
    EXPECT_EQ(GetClassNameString(hwnd), u"Dialog");
    EXPECT_NE(p1.m_hWnd, nullptr);
    EXPECT_EQ(p2.m_hWnd, nullptr);  // not shown yet: not made
    EXPECT_EQ(p3.m_hWnd, nullptr);
    EXPECT_EQ(g_sheet_log, (std::vector<std::string>{"init 1", "active 1"}));

    // The tabs lie at the bottom, the page above them.
    RECT tabRect{}, pageRect{}, work = GetWorkArea();
    GetWindowRect(sheet.GetTabControl()->m_hWnd, &tabRect);
    GetWindowRect(p1.m_hWnd, &pageRect);
    EXPECT_EQ(tabRect.bottom, work.bottom);
    EXPECT_EQ(pageRect.bottom, tabRect.top);

    g_sheet_log.clear();
    TapTab(sheet, 1);
    EXPECT_EQ(g_sheet_log, (std::vector<std::string>{"kill 1", "init 2", "active 2"}));
    EXPECT_EQ(sheet.GetActivePage(), &p2);

    // A page that refuses to be left stays, by tab and by index.
    p2.veto = true;
    g_sheet_log.clear();
    TapTab(sheet, 2);
    EXPECT_EQ(g_sheet_log, (std::vector<std::string>{"kill 2"}));
    EXPECT_FALSE(sheet.SetActivePage(2));
    EXPECT_EQ(sheet.GetActivePage(), &p2);
    EXPECT_EQ(p3.m_hWnd, nullptr);
    EXPECT_EQ(sheet.GetTabControl()->GetCurSel(), 1);
    p2.veto = false;

    // Commands and popup menus go to the shown page.
    g_sheet_log.clear();
    sheet.SendMessage(WM_COMMAND, 40001, 0);
    HMENU popup = CreatePopupMenu();
    EXPECT_EQ(sheet.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0), 7);
    DestroyMenu(popup);
    EXPECT_EQ(g_sheet_log, (std::vector<std::string>{"command 2", "popup 2"}));

    // The shown page removed: its neighbour takes over; one added and shown.
    g_sheet_log.clear();
    sheet.RemovePage(&p2);
    EXPECT_EQ(p2.m_hWnd, nullptr);
    EXPECT_EQ(sheet.GetActivePage(), &p3);
    sheet.AddPage(&p4);
    EXPECT_EQ(sheet.GetTabControl()->GetItemCount(), 3);
    EXPECT_TRUE(sheet.SetActivePage(&p4));
    EXPECT_EQ(g_sheet_log, (std::vector<std::string>{"init 3", "active 3", "kill 3", "init 4", "active 4"}));

    // Moved to its own rectangle, the sheet lays its page out again.
    RECT before{};
    GetWindowRect(p4.m_hWnd, &before);
    SetWindowPos(p4.m_hWnd, nullptr, 0, 0, 10, 10, SWP_NOZORDER);
    RECT own{};
    GetWindowRect(hwnd, &own);
    MoveWindow(hwnd, own.left, own.top, own.right - own.left, own.bottom - own.top, TRUE);
    RECT after{};
    GetWindowRect(p4.m_hWnd, &after);
    EXPECT_TRUE(EqualRect(&before, &after));

    driver_.PumpUntilIdle();
    std::string why;
    EXPECT_TRUE(test::TestDriver::MatchesReference(driver_.Capture(), std::string(FRAMEWORK_TESTDATA) + "/sheet_tabs.png", &why))
        << why;
    g_sheet_log.clear();
    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), BN_CLICKED), 0);  // the caption OK
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(g_sheet_log, (std::vector<std::string>{"ok code=4096 ctl=0", "kill 4", "apply 1", "apply 3", "apply 4"}));
  EXPECT_EQ(sheet.m_hWnd, nullptr);
  EXPECT_EQ(p1.m_hWnd, nullptr);
}

// Two title hooks as a settings launcher installs them: each saves the
// callback it replaces and calls it for every message.
struct TitleHook {
  std::u16string title;
  PFNPROPSHEETCALLBACK saved = nullptr;
  std::vector<std::u16string> seen;  // the buffer after the chain, per PSCB_GETTITLE
};
TitleHook g_outer, g_inner;

int InnerHook(HWND hwnd, UINT msg, LPARAM lParam) {
  if (msg == PSCB_GETTITLE && !g_inner.title.empty())
    std::copy(g_inner.title.begin(), g_inner.title.end() + 1, reinterpret_cast<char16_t*>(lParam));
  return g_inner.saved(hwnd, msg, lParam);
}
int OuterHook(HWND hwnd, UINT msg, LPARAM lParam) {
  if (msg == PSCB_GETTITLE && !g_outer.title.empty())
    std::copy(g_outer.title.begin(), g_outer.title.end() + 1, reinterpret_cast<char16_t*>(lParam));
  int r = g_outer.saved(hwnd, msg, lParam);
  if (msg == PSCB_GETTITLE) g_outer.seen.push_back(reinterpret_cast<const char16_t*>(lParam));
  return r;
}

// A sheet that owns its pages deletes them before its base class goes.
class OwningSheet : public CPropertySheet {
 public:
  OwningSheet() : CPropertySheet(u"owner") {
    for (int i = 0; i < 2; ++i) {
      pages_[i] = new CPropertyPage(100u);
      AddPage(pages_[i]);
    }
  }
  ~OwningSheet() override {
    for (CPropertyPage* p : pages_) delete p;
  }
  CPropertyPage* pages_[2];
};

// The sheet is active from its making to its end: its owner is never
// activated in between, which would send every window of both the
// activation messages twice and write the session's foreground each time.
TEST_F(PropertySheetTest, ModalSheetOpensWithoutActivatingItsOwnerAgain) {
  static int ownerActivations = 0;
  WNDCLASSW wc{};
  wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (msg == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) ++ownerActivations;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  };
  wc.lpszClassName = u"SheetOwner";
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, u"SheetOwner", u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  SetActiveWindow(owner);
  ownerActivations = 0;
  TestPage p1(1, u"送信");
  TestSheet sheet(u"アカウント設定", CWnd::FromHandle(owner));
  sheet.AddPage(&p1);
  RunSheet(sheet, [&](HWND hwnd) {
    EXPECT_EQ(ownerActivations, 0);
    EXPECT_EQ(GetActiveWindow(), hwnd);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(ownerActivations, 1);  // back when the sheet ends
  DestroyWindow(owner);
}

TEST_F(PropertySheetTest, PagesDeletedBeforeTheirSheetLeaveItsList) {
  auto sheet = std::make_unique<OwningSheet>();
  EXPECT_EQ(sheet->GetPageCount(), 2);
  delete sheet->pages_[0];
  sheet->pages_[0] = nullptr;
  EXPECT_EQ(sheet->GetPageCount(), 1);
  EXPECT_EQ(sheet->GetPage(0), sheet->pages_[1]);
  sheet.reset();  // under the sanitizers: the base never reaches a freed page
}

TEST_F(PropertySheetTest, TitleCallbackChainsThroughReplacedCallbacks) {
  TestPage page(1, u"署名");
  CPropertySheet sheet(u"署名設定");
  sheet.AddPage(&page);
  g_inner = TitleHook{u"署名：会社", sheet.m_psh.pfnCallback, {}};
  sheet.m_psh.pfnCallback = InnerHook;
  g_outer = TitleHook{u"", sheet.m_psh.pfnCallback, {}};  // an empty title leaves the buffer alone
  sheet.m_psh.pfnCallback = OuterHook;
  INT_PTR result = RunSheet(sheet, [&](HWND hwnd) {
    EXPECT_EQ(sheet.m_hWnd, hwnd);  // the framework callback at the end of the chain attached it
    EXPECT_EQ(GetWindowTextString(hwnd), u"署名設定");
    driver_.PumpUntilIdle();
    std::string why;
    EXPECT_TRUE(test::TestDriver::MatchesReference(driver_.Capture(hwnd),
                                                   std::string(FRAMEWORK_TESTDATA) + "/sheet_title.png", &why))
        << why;
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(g_outer.seen, (std::vector<std::u16string>{u"署名：会社"}));
}

TEST_F(PropertySheetTest, TabTextComesFromTheCaptionStringOverTheTemplate) {
  setenv("CORVANE_MODULE_PATH", FRAMEWORK_MODULE_DIR, 1);
  HMODULE module = LoadLibrary(u"FwTestRes.dll");
  ASSERT_NE(module, nullptr);
  AfxSetResourceHandle(AfxResourceHandleOf(module));
  TestPage titled(1, u"テンプレート", 20001), plain(2, u"詳細");
  CPropertySheet sheet(u"設定");
  sheet.AddPage(&titled);
  sheet.AddPage(&plain);
  std::vector<std::u16string> tabs;
  RunSheet(sheet, [&](HWND hwnd) {
    CTabCtrl* tab = sheet.GetTabControl();
    for (int i = 0; i < tab->GetItemCount(); ++i) {
      char16_t text[64] = {};
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = text;
      item.cchTextMax = 64;
      tab->GetItem(i, &item);
      tabs.push_back(text);
    }
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
  });
  AfxSetResourceHandle(nullptr);
  FreeLibrary(module);
  EXPECT_EQ(tabs, (std::vector<std::u16string>{u"ソケットを初期化できません。", u"詳細"}));
}

}  // namespace
}  // namespace plat
