// Message maps, reflection, command routing with update-UI, dialogs with
// data exchange, and the resource handle.
#include "platform/framework/Wnd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/framework/CommandBar.h"
#include "platform/framework/Dialog.h"
#include "platform/framework/Frame.h"
#include "platform/framework/FrameworkTestSupport.h"
#include "platform/framework/GdiObjects.h"
#include "platform/framework/Menu.h"
#include "platform/framework/WinApp.h"
#include "platform/modules/Modules.h"
#include "platform/msgbox/MessageBoxTestHooks.h"
#include "platform/shell/MenuBar.h"
#include "platform/shell/ShellScreen.h"
#include "platform/testdriver/TestDriver.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Menu.h"
#include "platform/windows/Modal.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"

namespace plat {
namespace {

// Drives the window framework with real windows and messages and checks what its handlers do. The
// test classes below append short strings to this shared log from message handlers, data exchange
// and focus changes. A test clears the log, sends a message or runs a dialog, then usually
// compares the log as a whole, so both the handlers that ran and their order are checked. Tests
// that need dialog templates or menus call UseLibrary before creating windows; others leave it out
// to see how loading fails. Later tests cover command routing, handing a window between objects,
// and the command bar's lifetime.
std::vector<std::string> g_wnd_log;

// Loading the library is left to each test instead of SetUp, so that a test can also run with no
// resource handle set.
class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::RegisterField();
    g_wnd_log.clear();
    StartShellScreen();
  }
  void TearDown() override {
    // The temporary wrapper objects live in maps outside the fixture, so they are dropped here
    // while the shell screen still runs and do not carry over into the next test.
    CWnd::DeleteTempMap();
    CMenu::DeleteTempMap();
    AfxDeleteTempGdiObjects();
    // Cleared before TearDownModules frees the module, so the framework never holds a resource
    // handle into an unloaded library.
    AfxSetResourceHandle(nullptr);
    StopShellScreen();
    TearDownModules();
  }
  // The test library on the module path, made the resource handle.
  void UseLibrary() {
    // The library is loaded by bare file name, so the search path must be set first. The final 1
    // replaces any value already in the environment.
    setenv("CORVANE_MODULE_PATH", FRAMEWORK_MODULE_DIR, 1);
    HMODULE module = LoadLibrary(u"FwTestRes.dll");
    ASSERT_NE(module, nullptr);
    AfxSetResourceHandle(AfxResourceHandleOf(module));
    // Kept so that TearDownModules can match this load with one FreeLibrary.
    modules_.push_back(module);
  }
  void TearDownModules() {
    for (HMODULE m : modules_) FreeLibrary(m);
  }
  // As a member it is built before SetUp and destroyed after TearDown, so it spans the whole life
  // of the shell screen.
  test::TestDeviceRoot root_;
  std::vector<HMODULE> modules_;
};

// ---- Reflection ----

// A control that takes some of its notifications itself.
class ReflectingField : public CWnd {
 public:
  // While this is null, CtlColor gives no answer and the parent is asked as well; the test sets it
  // later to cover the other case.
  HBRUSH brush = nullptr;

 protected:
  void OnChange() { g_wnd_log.push_back("field change"); }
  BOOL OnKill() {
    g_wnd_log.push_back("field kill");
    return FALSE;  // the parent sees it too
  }
  // The 7 stored in result comes back as the return value of the WM_NOTIFY send, which shows that
  // the control's answer reaches the sender.
  void OnClick(NMHDR*, LRESULT* result) {
    g_wnd_log.push_back("field click");
    *result = 7;
  }
  // The brush returned decides the route: a null one lets the parent's OnCtlColor run, any other
  // ends the message here.
  HBRUSH CtlColor(CDC*, UINT ctlColor) {
    g_wnd_log.push_back("field color " + std::to_string(ctlColor));
    return brush;
  }
  void DrawItem(DRAWITEMSTRUCT* dis) { g_wnd_log.push_back("field draw " + std::to_string(dis->itemID)); }
  DECLARE_MESSAGE_MAP()
};

// The plain entries consume the notification whatever the handler does. The _EX entry lets the
// handler's return value choose, and FALSE passes it on.
BEGIN_MESSAGE_MAP(ReflectingField, CWnd)
  ON_CONTROL_REFLECT(EN_CHANGE, OnChange)
  ON_CONTROL_REFLECT_EX(EN_KILLFOCUS, OnKill)
  ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
  ON_WM_CTLCOLOR_REFLECT()
  ON_WM_DRAWITEM_REFLECT()
END_MESSAGE_MAP()

class HostDialog : public CDialog {
 public:
  HostDialog() : CDialog(100u) { m_bFullScreen = FALSE; }
  ReflectingField field;

 protected:
  // Ties the field object to control 1001 during the first exchange. Without it field.m_hWnd would
  // stay null and there would be no object to reflect messages to.
  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, 1001, field); }
  void OnChange() { g_wnd_log.push_back("parent change"); }
  void OnKill() { g_wnd_log.push_back("parent kill"); }
  void OnClick(NMHDR*, LRESULT*) { g_wnd_log.push_back("parent click"); }
  void OnSetFocus2() { g_wnd_log.push_back("parent setfocus"); }
  HBRUSH OnCtlColor(CDC*, CWnd*, UINT) {
    g_wnd_log.push_back("parent color");
    return reinterpret_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  }
  void OnDrawItem(int id, DRAWITEMSTRUCT*) { g_wnd_log.push_back("parent draw " + std::to_string(id)); }
  DECLARE_MESSAGE_MAP()
};

// Registers the same notifications of control 1001 that the field reflects, so the log tells which
// side took each one. EN_SETFOCUS is handled only here.
BEGIN_MESSAGE_MAP(HostDialog, CDialog)
  ON_EN_CHANGE(1001, OnChange)
  ON_EN_KILLFOCUS(1001, OnKill)
  ON_EN_SETFOCUS(1001, OnSetFocus2)
  ON_NOTIFY(NM_CLICK, 1001, OnClick)
  ON_WM_CTLCOLOR()
  ON_WM_DRAWITEM()
END_MESSAGE_MAP()

TEST_F(FrameworkTest, NotificationsReachTheControlFirstAndOnlyTheExFormPassesThemOn) {
  UseLibrary();
  HostDialog dlg;
  ASSERT_TRUE(dlg.Create(100u));
  HWND field = dlg.field.m_hWnd;
  ASSERT_NE(field, nullptr);
  // The WM_NOTIFY case passes the address of this struct, so it must stay alive until the sends
  // are done.
  NMHDR click{field, 1001, static_cast<UINT>(NM_CLICK)};
  DRAWITEMSTRUCT drawField{ODT_BUTTON, 1001, 3, 0, 0, field, nullptr, {}, 0};
  // DoDataExchange attaches an object to 1001 only. Control 1002 therefore has nothing to reflect
  // to, and its drawing falls to the parent.
  DRAWITEMSTRUCT drawOther{ODT_BUTTON, 1002, 4, 0, 0, GetDlgItem(dlg.m_hWnd, 1002), nullptr, {}, 0};
  // Each case is one raw message and the exact log it must leave. For WM_COMMAND the low word of
  // wParam holds the control id, the high word the notification code, and lParam the control's
  // window.
  struct Case {
    const char* name;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    std::vector<std::string> log;
  } cases[] = {
      {"plain reflect consumes", WM_COMMAND, MAKEWPARAM(1001, EN_CHANGE), reinterpret_cast<LPARAM>(field),
       {"field change"}},
      {"_EX answering FALSE", WM_COMMAND, MAKEWPARAM(1001, EN_KILLFOCUS), reinterpret_cast<LPARAM>(field),
       {"field kill", "parent kill"}},
      {"no reflect entry", WM_COMMAND, MAKEWPARAM(1001, EN_SETFOCUS), reinterpret_cast<LPARAM>(field),
       {"parent setfocus"}},
      {"notify reflect", WM_NOTIFY, 1001, reinterpret_cast<LPARAM>(&click), {"field click"}},
      {"colour without a brush", WM_CTLCOLOREDIT, 0, reinterpret_cast<LPARAM>(field),
       {"field color 1", "parent color"}},
      {"owner-draw reflected", WM_DRAWITEM, 1001, reinterpret_cast<LPARAM>(&drawField), {"field draw 3"}},
      {"owner-draw of a control without an object", WM_DRAWITEM, 1002, reinterpret_cast<LPARAM>(&drawOther),
       {"parent draw 1002"}},
  };
  for (const Case& c : cases) {
    g_wnd_log.clear();
    SendMessageW(dlg.m_hWnd, c.msg, c.wParam, c.lParam);
    EXPECT_EQ(g_wnd_log, c.log) << c.name;
  }
  EXPECT_EQ(SendMessageW(dlg.m_hWnd, WM_NOTIFY, 1001, reinterpret_cast<LPARAM>(&click)), 7);

  // With a brush set the field's answer is final: the send returns that brush and "parent color"
  // is missing from the log.
  dlg.field.brush = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  g_wnd_log.clear();
  EXPECT_EQ(SendMessageW(dlg.m_hWnd, WM_CTLCOLOREDIT, 0, reinterpret_cast<LPARAM>(field)),
            reinterpret_cast<LRESULT>(dlg.field.brush));
  EXPECT_EQ(g_wnd_log, std::vector<std::string>{"field color 1"});
}

// ---- Dialog creation, data exchange and validation ----

class LoggingField : public CWnd {
 protected:
  // Logs the control id, so the trace shows which of the two fields got the focus, then lets the
  // base class do its normal work.
  void OnSetFocus(CWnd* old) {
    g_wnd_log.push_back("focus " + std::to_string(GetDlgCtrlID()));
    CWnd::OnSetFocus(old);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(LoggingField, CWnd)
  ON_WM_SETFOCUS()
END_MESSAGE_MAP()

class NameDialog : public CDialog {
 public:
  NameDialog() : CDialog(100u) {}
  CString name;
  LoggingField first, second;
  int okCount = 0;

 protected:
  BOOL OnInitDialog() override {
    // Logged before the base call, because CDialog::OnInitDialog runs the filling exchange. That
    // is why "init" comes ahead of "ddx fill" in the expected log.
    g_wnd_log.push_back("init");
    BOOL result = CDialog::OnInitDialog();
    // Read after the base call, when the fill has passed through DDV_MaxChars. The test expects 5
    // here, the maximum given there.
    g_wnd_log.push_back("limit " + std::to_string(GetWindowLongW(second.m_hWnd, GWL_USERDATA)));
    return result;
  }
  void DoDataExchange(CDataExchange* pDX) override {
    g_wnd_log.push_back(pDX->m_bSaveAndValidate ? "ddx save" : "ddx fill");
    DDX_Control(pDX, 1001, first);
    DDX_Control(pDX, 1002, second);
    DDX_Text(pDX, 1002, name);
    // Must directly follow the DDX_Text for the same control: a failed check puts the focus on the
    // control exchanged last, here 1002.
    DDV_MaxChars(pDX, name, 5);
  }
  void OnOK() override {
    // Types the text on the first OK only, and before CDialog::OnOK reads the controls. With an
    // empty text the control keeps what the fill put there.
    if (okCount++ == 0 && text.size()) SetDlgItemText(1002, text.c_str());
    CDialog::OnOK();
    // A refused OK leaves the dialog open; the test then cancels it.
    if (IsWindow(m_hWnd) && IsInModalLoop(m_hWnd)) PostMessage(WM_COMMAND, IDCANCEL);
  }

 public:
  std::u16string text;  // typed before OK
};

TEST_F(FrameworkTest, ModalDialogInitialisesFillsThenFocusesAndSavesOnOk) {
  UseLibrary();
  test::TestDriver driver;
  NameDialog dlg;
  dlg.name = u"山田";
  // Queued in advance, since DoModal does not return until the dialog has closed.
  driver.AnswerNextModal(IDOK);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // The focus entry follows the fill, so a field already holds its text when it gets the focus.
  // "ddx save" comes from the OK.
  EXPECT_EQ(g_wnd_log, (std::vector<std::string>{"init", "ddx fill", "limit 5", "focus 1001", "ddx save"}));
  EXPECT_EQ(dlg.name, u"山田");
  EXPECT_EQ(dlg.m_hWnd, nullptr);
}

// The OK types six characters, the save pass finds more than five, and the box appears. The dialog
// stays open with the focus on 1002 until OnOK posts IDCANCEL, hence the IDCANCEL result.
TEST_F(FrameworkTest, FailedValidationShowsItsBoxFocusesTheFieldAndKeepsTheDialog) {
  UseLibrary();
  test::TestDriver driver;
  NameDialog dlg;
  dlg.text = u"あいうえおか";  // six characters, five allowed
  driver.AnswerNextModal(IDOK);  // the dialog
  driver.AnswerNextModal(IDOK);  // the validation box
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // The modals are listed in the order they opened: index 0 is the dialog, index 1 the validation
  // box.
  ASSERT_EQ(driver.ModalsSeen().size(), 2u);
  EXPECT_EQ(driver.ModalsSeen()[1].text, u"5 文字以内で入力してください。");
  EXPECT_EQ(g_wnd_log.back(), "focus 1002");
}

class ChoiceDialog : public CDialog {
 public:
  ChoiceDialog() : CDialog(102u) {}
  int choice = 2;
  int flag = 1;

 protected:
  // The radio value is a zero-based index counted from the group's first button, 1010. So 2 means
  // 1012, and -1 means that none is checked.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Radio(pDX, 1010, choice);
    DDX_Check(pDX, 1020, flag);
  }
};

TEST_F(FrameworkTest, RadioGroupsAndChecksExchangeWithinTheirGroup) {
  UseLibrary();
  ChoiceDialog dlg;
  ASSERT_TRUE(dlg.Create(102u));
  auto checked = [&](int id) { return SendMessageW(GetDlgItem(dlg.m_hWnd, id), BM_GETCHECK, 0, 0); };
  EXPECT_EQ(checked(1010), 0);
  EXPECT_EQ(checked(1012), 1);
  EXPECT_EQ(checked(1020), 1);  // the next group is the check box, not a fourth radio
  // 1012 is cleared by hand so that 1011 is the only button checked; the save then gives 1011 -
  // 1010 = 1.
  SendMessageW(GetDlgItem(dlg.m_hWnd, 1012), BM_SETCHECK, 0, 0);
  SendMessageW(GetDlgItem(dlg.m_hWnd, 1011), BM_SETCHECK, 1, 0);
  SendMessageW(GetDlgItem(dlg.m_hWnd, 1020), BM_SETCHECK, 0, 0);
  ASSERT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_EQ(dlg.choice, 1);
  EXPECT_EQ(dlg.flag, 0);
  SendMessageW(GetDlgItem(dlg.m_hWnd, 1011), BM_SETCHECK, 0, 0);
  ASSERT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_EQ(dlg.choice, -1);
}

TEST_F(FrameworkTest, DialogsAreFullScreenUnlessTheyTurnItOff) {
  UseLibrary();
  CDialog full(100u), own(100u);
  // Turned off before Create, so the setting is in place when the window is sized.
  own.m_bFullScreen = FALSE;
  ASSERT_TRUE(full.Create(100u));
  ASSERT_TRUE(own.Create(100u));
  RECT f{}, o{};
  full.GetWindowRect(&f);
  own.GetWindowRect(&o);
  EXPECT_EQ(f.left, 0);
  EXPECT_EQ(f.right, GetScreenSize().cx);
  EXPECT_GT(f.top, 0);  // below the title bar
  EXPECT_NE(o.right - o.left, f.right - f.left);  // the template's own size
  EXPECT_NE(o.bottom - o.top, f.bottom - f.top);
}

// ---- Command routing and update-UI ----

class RouteFrame : public CFrameWnd {
 protected:
  void On500() { g_wnd_log.push_back("frame 500"); }
  void On501() { g_wnd_log.push_back("frame 501"); }
  void OnUpdate503(CCmdUI* ui) { ui->Enable(FALSE); }
  DECLARE_MESSAGE_MAP()
};

// 503 shares On500, so a run of command 503 shows up in the log as "frame 500".
BEGIN_MESSAGE_MAP(RouteFrame, CFrameWnd)
  ON_COMMAND(500, On500)
  ON_COMMAND(501, On501)
  ON_COMMAND(503, On500)
  ON_UPDATE_COMMAND_UI(503, OnUpdate503)
END_MESSAGE_MAP()

class RouteDialog : public CDialog {
 public:
  // The parent given here is where commands go next when the dialog has no handler for them.
  explicit RouteDialog(CWnd* parent) : CDialog(100u, parent) { m_bFullScreen = FALSE; }

 protected:
  void On500() { g_wnd_log.push_back("dialog 500"); }
  void OnRange(UINT id) { g_wnd_log.push_back("dialog range " + std::to_string(id)); }
  void OnUpdate504(CCmdUI* ui) { ui->SetCheck(1); }
  DECLARE_MESSAGE_MAP()
};

// 504 has an update handler but no command handler, which tests that an update handler alone keeps
// an item enabled.
BEGIN_MESSAGE_MAP(RouteDialog, CDialog)
  ON_COMMAND(500, On500)
  ON_COMMAND_RANGE(510, 512, OnRange)
  ON_UPDATE_COMMAND_UI(504, OnUpdate504)
END_MESSAGE_MAP()

UINT StateOf(HMENU menu, UINT id) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_STATE;
  GetMenuItemInfoW(menu, id, FALSE, &info);
  return info.fState;
}

TEST_F(FrameworkTest, CommandsGoToTheDialogThenItsFrameAndUpdateUiDisablesWhatNobodyHandles) {
  UseLibrary();
  auto* frame = new RouteFrame;
  ASSERT_TRUE(frame->Create(nullptr, u"frame"));
  RouteDialog dlg(frame);
  ASSERT_TRUE(dlg.Create(100u, frame));

  struct Case {
    UINT id;
    std::vector<std::string> log;
  } cases[] = {
      {500, {"dialog 500"}},  // both handle it: the dialog wins
      {501, {"frame 501"}},   // only the frame
      {511, {"dialog range 511"}},
      {503, {}},  // its update handler keeps it disabled
      {502, {}},  // nobody
  };
  for (const Case& c : cases) {
    g_wnd_log.clear();
    // With no sender window the command counts as a menu choice, so its update handler is asked
    // first. 503 is disabled there and never runs.
    SendMessageW(dlg.m_hWnd, WM_COMMAND, c.id, 0);
    EXPECT_EQ(g_wnd_log, c.log) << c.id;
    // The same posted by the dialog to itself, naming itself as the sender.
    g_wnd_log.clear();
    // With a window as the sender the update check does not hold the command back: 503 now reaches
    // the frame's handler, while the other ids give the same log as before.
    SendMessageW(dlg.m_hWnd, WM_COMMAND, c.id, reinterpret_cast<LPARAM>(dlg.m_hWnd));
    EXPECT_EQ(g_wnd_log, c.id == 503 ? std::vector<std::string>{"frame 500"} : c.log) << c.id;
  }

  HMENU popup = CreatePopupMenu();
  for (UINT id : {500u, 501u, 502u, 503u, 504u, 511u, 0xF010u}) AppendMenuW(popup, MF_STRING, id, u"x");
  // Opening a popup makes the dialog run an update pass over its items, which grays 502, as nobody
  // handles it, and 503, as its update handler says so.
  SendMessageW(dlg.m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
  EXPECT_FALSE(StateOf(popup, 500) & MF_GRAYED);
  EXPECT_FALSE(StateOf(popup, 501) & MF_GRAYED);
  EXPECT_TRUE(StateOf(popup, 502) & MF_GRAYED);
  EXPECT_TRUE(StateOf(popup, 503) & MF_GRAYED);
  EXPECT_EQ(StateOf(popup, 504) & (MF_GRAYED | MF_CHECKED), MF_CHECKED);  // its handler only checked it
  EXPECT_FALSE(StateOf(popup, 511) & MF_GRAYED);
  EXPECT_FALSE(StateOf(popup, 0xF010) & MF_GRAYED);  // system commands stay
  DestroyMenu(popup);

  HMENU keys = CreateMenu();
  AppendMenuW(keys, MF_STRING, 502, u"左");
  AppendMenuW(keys, MF_STRING, 501, u"右");
  HWND bar = CreateSoftKeyBar(dlg.m_hWnd, keys);
  ASSERT_NE(bar, nullptr);
  // The TRUE asks for buttons without a handler to be disabled. 502 has none, while 501 is found
  // in the frame, so routing past the dialog works for the bar too.
  SendMessageW(dlg.m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
  EXPECT_FALSE(SendMessageW(bar, TB_ISBUTTONENABLED, 502, 0));
  EXPECT_TRUE(SendMessageW(bar, TB_ISBUTTONENABLED, 501, 0));

  frame->DestroyWindow();  // takes the owned dialog with it; the frame deletes itself
  EXPECT_EQ(dlg.m_hWnd, nullptr);
}

// Two objects answering one message each their own way.
class AnswerA : public CWnd {
 protected:
  LRESULT OnAsk(WPARAM, LPARAM) { return 1; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(AnswerA, CWnd)
  ON_MESSAGE(WM_USER + 7, OnAsk)
END_MESSAGE_MAP()
class AnswerB : public CWnd {
 protected:
  LRESULT OnAsk(WPARAM, LPARAM) { return 2; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(AnswerB, CWnd)
  ON_MESSAGE(WM_USER + 7, OnAsk)
END_MESSAGE_MAP()

// A window handed from one object to another, and let go, answers through
// whichever holds it now, however often it was asked before.
TEST_F(FrameworkTest, AWindowAnswersThroughTheObjectThatHoldsItNow) {
  HWND hwnd = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  AnswerA a;
  AnswerB b;
  ASSERT_TRUE(a.SubclassWindow(hwnd));
  EXPECT_EQ(SendMessageW(hwnd, WM_USER + 7, 0, 0), 1);
  EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), &a);
  a.UnsubclassWindow();
  EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
  // No object holds the window now, so the message falls to the STATIC class's own procedure,
  // which returns 0 for it.
  EXPECT_EQ(SendMessageW(hwnd, WM_USER + 7, 0, 0), 0);
  ASSERT_TRUE(b.SubclassWindow(hwnd));
  EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), &b);
  // The result is 2 and not the earlier 1, so nothing remembered from the time a held the window
  // is used.
  EXPECT_EQ(SendMessageW(hwnd, WM_USER + 7, 0, 0), 2);
  b.DestroyWindow();
  EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
}

// A dialog hosting a page that it asks first, as a tool page hosts a message page.
class HostingDialog : public CDialog {
 public:
  HostingDialog() : CDialog(100u) { m_bFullScreen = FALSE; }
  RouteDialog* inner = nullptr;
  // Asks the page first, then the host's own route. The null check matters because commands can
  // arrive before inner is set.
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override {
    if (inner && inner->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return CDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
  }
};

TEST_F(FrameworkTest, AHostedPageDoesNotRouteBackToItsHost) {
  UseLibrary();
  HostingDialog host;
  ASSERT_TRUE(host.Create(100u));
  // The host is also the page's parent, so ordinary routing from the page would lead back into
  // HostingDialog::OnCmdMsg and recurse without end.
  RouteDialog page(&host);
  ASSERT_TRUE(page.Create(103u, &host));
  host.inner = &page;
  g_wnd_log.clear();
  SendMessageW(host.m_hWnd, WM_COMMAND, 510, 0);  // the page's
  SendMessageW(host.m_hWnd, WM_COMMAND, 999, 0);  // nobody's: must come back, not loop
  EXPECT_EQ(g_wnd_log, std::vector<std::string>{"dialog range 510"});
}

// ---- The resource handle ----

TEST_F(FrameworkTest, WithoutTheLibraryOnlyTheProgramsOwnResourcesLoad) {
  CString title;
  // The title is one of the program's own strings, so it loads with no library present.
  EXPECT_TRUE(title.LoadString(AFX_IDS_APP_TITLE));
  EXPECT_EQ(title, u"T-LUMA5メール");
  CString message;
  EXPECT_FALSE(message.LoadString(20001));
  EXPECT_TRUE(message.IsEmpty());
  CDialog dlg(100u);
  // A missing template makes DoModal return -1 at once, which differs from any button's id.
  EXPECT_EQ(dlg.DoModal(), -1);
  EXPECT_FALSE(dlg.Create(100u));
  CMenu menu;
  EXPECT_FALSE(menu.LoadMenu(167));
  CBitmap bitmap;
  EXPECT_FALSE(bitmap.LoadBitmap(301));
}

TEST_F(FrameworkTest, WithTheLibraryItsResourcesLoadAndTheProgramTitleStill) {
  UseLibrary();
  CString title;
  EXPECT_TRUE(title.LoadString(AFX_IDS_APP_TITLE));
  EXPECT_EQ(title, u"T-LUMA5メール");
  CString question;
  // The first argument is a string id: the pattern comes from the library and the folder name is
  // put into it.
  question.Format(20100u, u"受信箱");
  EXPECT_EQ(question, u"受信箱 を削除しますか?");
  CMenu menu;
  EXPECT_TRUE(menu.LoadMenu(167));
  EXPECT_EQ(menu.GetMenuItemID(0), 40001u);
  // Both positions count from zero, so this is the second item of the second popup.
  EXPECT_EQ(menu.GetSubMenu(1)->GetMenuItemID(1), 40003u);
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.LoadBitmap(301));
  BITMAP bm{};
  bitmap.GetBitmap(&bm);
  EXPECT_EQ(bm.bmHeight, 16);
  CDialog dlg(100u);
  dlg.m_bFullScreen = FALSE;
  ASSERT_TRUE(dlg.Create(100u));
  EXPECT_EQ(GetClassNameString(dlg.m_hWnd), u"Dialog");
  EXPECT_TRUE(CWnd::FromHandlePermanent(dlg.m_hWnd) == &dlg);
}

TEST_F(FrameworkTest, TheFramesCommandBarTakesAMenuBarFromTheLibraryOrStaysEmpty) {
  auto* frame = new CFrameWnd;
  ASSERT_TRUE(frame->Create(nullptr, u"frame"));
  CCommandBar direct;  // made with its menu at once
  // There is no library yet, so menu 167 cannot be found. The failed call must leave neither a
  // window nor a bar registered for the frame.
  EXPECT_FALSE(direct.CreateWithMenuBar(frame, 167));
  EXPECT_EQ(direct.m_hWnd, nullptr);
  EXPECT_EQ(SHFindMenuBar(frame->m_hWnd), nullptr);
  {
    // Scoped in its own block so that the destructor runs while the frame is still alive.
    CCommandBar bar;
    ASSERT_TRUE(bar.Create(frame));
    // Saved because a successful InsertMenuBar replaces the window: bar.m_hWnd changes and this
    // old one is destroyed. A failed insert leaves it in place.
    HWND empty = bar.m_hWnd;
    EXPECT_EQ(SHFindMenuBar(frame->m_hWnd), empty);
    EXPECT_FALSE(bar.InsertMenuBar(167));  // no library yet
    EXPECT_EQ(bar.m_hWnd, empty);
    UseLibrary();
    ASSERT_TRUE(bar.InsertMenuBar(167));
    EXPECT_FALSE(IsWindow(empty));
    EXPECT_EQ(SHFindMenuBar(frame->m_hWnd), bar.m_hWnd);
    EXPECT_EQ(CMenu::FromHandle(bar.GetMenu())->GetMenuItemID(0), 40001u);
  }
  EXPECT_EQ(SHFindMenuBar(frame->m_hWnd), nullptr);  // the bar went with its object
  // The same object that failed above can be created once the library is loaded.
  ASSERT_TRUE(direct.CreateWithMenuBar(frame, 167));
  EXPECT_EQ(SHFindMenuBar(frame->m_hWnd), direct.m_hWnd);
  EXPECT_EQ(CMenu::FromHandle(direct.GetMenu())->GetMenuItemID(0), 40001u);
  // Removes this bar before the next one is made for the same frame.
  direct.DestroyWindow();

  // A bar whose owner goes first leaves no stale object behind.
  CCommandBar orphan;
  ASSERT_TRUE(orphan.Create(frame));
  // Kept aside because the object's own m_hWnd becomes null when the frame is destroyed, and the
  // map is looked up by the old handle.
  HWND bar = orphan.m_hWnd;
  frame->DestroyWindow();
  EXPECT_EQ(orphan.m_hWnd, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(bar), nullptr);
}

}  // namespace
}  // namespace plat
