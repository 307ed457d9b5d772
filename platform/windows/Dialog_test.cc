// Dialogs from templates and the dialog manager, driven by injected keys.
#include "platform/windows/Dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/SystemColors.h"
#include "platform/errors/LastError.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/windows/Controls.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Modal.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/Windows.h"

namespace plat {
namespace {

// Stand-ins for the standard controls, answering the dialog manager as they do.
struct ControlLog {
  // Creates dialogs from in-memory templates, drives them with injected keys or dialog messages
  // and checks focus, commands and button styles. TestButtonProc, TestEditProc and
  // RecordingDlgProc write what they receive through g_log, which the fixture points at its own
  // log for the length of a test. Modeless dialogs get their keys from Press, which pumps the
  // queue through IsDialogMessageW. Modal dialogs block the caller, so their keys are injected
  // from the modal-start hook, which has to be set before the dialog is opened.
  std::vector<int> commands;     // WM_COMMAND ids the dialog got
  std::vector<int> selectAll;    // edits that got EM_SETSEL 0, -1
  std::vector<int> styleChanges;  // id * 10 + new button type, from BM_SETSTYLE
  std::vector<std::u16string> initFocus;
};
// Null outside a test, so the window procedures check it before each write.
ControlLog* g_log = nullptr;

// Keeps the button type in the style bits and the check state in GWL_USERDATA, which starts at 0,
// the same as BST_UNCHECKED.
LRESULT TestButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  DWORD type = style & BS_TYPEMASK;
  switch (msg) {
    case WM_GETDLGCODE:
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      // Check boxes and owner-drawn buttons both get this plain answer, so the code alone does not
      // tell which of them Enter should press.
      return DLGC_BUTTON;
    case BM_SETSTYLE:
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG_PTR>((style & ~BS_TYPEMASK) | (wParam & BS_TYPEMASK)));
      // The last digit is the type: Cancel (id 2) becoming BS_DEFPUSHBUTTON (1) is logged as 21.
      if (g_log) g_log->styleChanges.push_back(GetDlgCtrlID(hwnd) * 10 + static_cast<int>(wParam & BS_TYPEMASK));
      return 0;
    case BM_SETCHECK: SetWindowLongW(hwnd, GWL_USERDATA, static_cast<LONG_PTR>(wParam)); return 0;
    case BM_GETCHECK: return GetWindowLongW(hwnd, GWL_USERDATA);
    case BM_CLICK: {
      HWND parent = GetParent(hwnd);
      if (type == BS_AUTORADIOBUTTON) {
        // Walks the group once round and stops on coming back to the clicked button. A click on r2
        // unchecks r3, then r1, and ends at r2; a null answer ends the walk as well.
        for (HWND c = GetNextDlgGroupItem(parent, hwnd, FALSE); c && c != hwnd; c = GetNextDlgGroupItem(parent, c, FALSE))
          SendMessageW(c, BM_SETCHECK, BST_UNCHECKED, 0);
        SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0);
      }
      // Sent after the check marks have changed, so the dialog already sees the new state when it
      // handles the command.
      SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), BN_CLICKED),
                   reinterpret_cast<LPARAM>(hwnd));
      return 0;
    }
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

LRESULT TestEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  switch (msg) {
    case WM_GETDLGCODE: {
      // DLGC_WANTARROWS keeps the arrow keys in the edit and DLGC_HASSETSEL asks for its text to
      // be selected on entry. Tab is not claimed, so it still moves the focus.
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if ((style & ES_MULTILINE) && (style & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case EM_SETSEL:
      // Logs just the select-all range, 0 to -1; other selections pass unrecorded.
      if (g_log && wParam == 0 && lParam == -1) g_log->selectAll.push_back(GetDlgCtrlID(hwnd));
      return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// Records the commands and ends the dialog on OK or Cancel, with the id as the result that
// DialogBoxIndirectParamW returns. Other ids, such as 202, leave it open.
INT_PTR RecordingDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      if (g_log) g_log->initFocus.push_back(GetWindowTextString(reinterpret_cast<HWND>(wParam)));
      return lParam;  // the test chooses whether the manager sets the focus
    case WM_COMMAND:
      if (g_log) g_log->commands.push_back(LOWORD(wParam));
      if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) EndDialog(hwnd, LOWORD(wParam));
      return TRUE;
    default: return FALSE;
  }
}

class DialogTest : public ::testing::Test {
 protected:
  // The window classes outlive a test, and registering a name twice fails, so they are registered
  // once per process. The flag is set last, because a failed ASSERT leaves this method early.
  void SetUp() override {
    static bool registered = false;
    if (!registered) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = TestButtonProc;
      wc.lpszClassName = u"TestButton";
      ASSERT_NE(RegisterClassW(&wc), 0);
      wc.lpfnWndProc = TestEditProc;
      wc.lpszClassName = u"TestEdit";
      ASSERT_NE(RegisterClassW(&wc), 0);
      registered = true;
    }
    // gtest builds a new fixture for each test, so log_ starts empty here.
    g_log = &log_;
  }
  void TearDown() override {
    // Cleared before the windows go, so that messages from their destruction are not logged.
    g_log = nullptr;
    // The hooks capture locals of the test by reference and must not be called after it has ended.
    test::SetModalStartHook(nullptr);
    for (HWND h : test::LocalTopLevelWindows()) DestroyWindow(h);
  }

  // The settings-page shape: two edits, a radio group of three, OK (default)
  // and Cancel.
  static DialogTemplate Form(bool withDefault = true) {
    DialogTemplate t;
    // Without WS_VISIBLE the dialog starts hidden. Tests that check the focus add the style; the
    // modal ones are shown by the dialog box call.
    t.style = WS_POPUP | WS_CAPTION | DS_SETFONT;
    t.pointSize = 9;
    t.faceName = u"ＭＳ Ｐゴシック";
    t.x = 10;
    t.y = 10;
    t.cx = 150;
    t.cy = 120;
    t.caption = u"設定";
    auto add = [&](const char16_t* cls, const char16_t* text, int id, DWORD style, int16_t y) {
      // In order: style, extended style, x, y, width, height, id, class and text. The controls
      // form one column, so y is the only coordinate that varies.
      t.items.push_back({style | WS_VISIBLE, 0, 5, y, 60, 12, id, cls, text});
    };
    add(u"TestEdit", u"name", 101, WS_TABSTOP | WS_GROUP, 5);
    add(u"TestEdit", u"server", 102, WS_TABSTOP | WS_GROUP, 20);
    // WS_GROUP here opens the radio group and the one on OK closes it, so the arrows go round r1
    // to r3. WS_TABSTOP is on r1 alone, which makes the group one stop for Tab.
    add(u"TestButton", u"r1", 201, BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 35);
    add(u"TestButton", u"r2", 202, BS_AUTORADIOBUTTON, 50);
    add(u"TestButton", u"r3", 203, BS_AUTORADIOBUTTON, 65);
    add(u"TestButton", u"OK", IDOK, (withDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP | WS_GROUP, 80);
    add(u"TestButton", u"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 95);
    return t;
  }

  // A modeless dialog's loop: injected keys pass through IsDialogMessage.
  void Press(HWND dialog, UINT vk, bool shift = false) {
    // Shift is up again before the loop below reads the first message, so Shift+Tab works only if
    // the navigation uses the key state that belongs to the message.
    if (shift) input::InjectKey(VK_SHIFT, true);
    input::InjectKey(vk, true);
    input::InjectKey(vk, false);
    if (shift) input::InjectKey(VK_SHIFT, false);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      // A message the dialog manager has handled must not be dispatched a second time; the others
      // get the usual translation and dispatch.
      if (!IsDialogMessageW(dialog, &m)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
    }
  }

  // Names the focused control by its window text, so the texts within one dialog must differ.
  static std::u16string FocusText() { return GetWindowTextString(GetFocus()); }

  test::TestDeviceRoot root_;
  ControlLog log_;
};

TEST_F(DialogTest, TemplateMakesTheDialogAndItsControlsInDialogUnits) {
  DialogTemplate t = Form();
  HWND dlg = CreateDialogIndirectParamW(nullptr, &t, nullptr, RecordingDlgProc, TRUE);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(GetClassNameString(dlg), u"Dialog");
  EXPECT_EQ(GetWindowTextString(dlg), u"設定");
  EXPECT_FALSE(IsWindowVisible(dlg));
  HWND ok = GetDlgItem(dlg, IDOK);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(GetClassNameString(ok), u"TestButton");
  // The template does not carry WS_CHILD; creating the control adds it.
  EXPECT_TRUE(GetWindowLongW(ok, GWL_STYLE) & WS_CHILD);
  ASSERT_EQ(log_.initFocus.size(), 1u);
  EXPECT_EQ(log_.initFocus[0], u"name");  // WM_INITDIALOG's wParam: the first tab stop

  // Controls sit where MapDialogRect puts their template rectangles.
  RECT expect{5, 80, 65, 92};
  // The OK row (x 5, y 80, 60 by 12) has the edges 5, 80, 65 and 92, which are turned into pixels
  // in place.
  ASSERT_TRUE(MapDialogRect(dlg, &expect));
  RECT got{};
  GetWindowRect(ok, &got);
  POINT origin{0, 0};
  // GetWindowRect answers in screen coordinates; taking the client origin off removes the dialog's
  // position, caption and frame.
  ClientToScreen(dlg, &origin);
  EXPECT_EQ(got.left - origin.x, expect.left);
  EXPECT_EQ(got.top - origin.y, expect.top);
  EXPECT_EQ(got.right - got.left, expect.right - expect.left);
  EXPECT_GT(expect.bottom - expect.top, 0);
  // The client area is the template's size.
  RECT client{}, size{0, 0, 150, 120};
  GetClientRect(dlg, &client);
  MapDialogRect(dlg, &size);
  EXPECT_EQ(client.right, size.right);
  EXPECT_EQ(client.bottom, size.bottom);
  // A 9-point font at 192 dpi is 24 pixels: base units from it, not the default.
  LONG base = GetDialogBaseUnits();
  EXPECT_GT(LOWORD(static_cast<uintptr_t>(base)), 0);
  EXPECT_GT(HIWORD(static_cast<uintptr_t>(base)), 0);
  // The low word is the default button's id, the high word the mark that there is one.
  EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
  DestroyWindow(dlg);

  // A control of a class that does not exist fails the dialog, unless told not to.
  t.items.push_back({WS_VISIBLE, 0, 0, 0, 10, 10, 300, u"NoSuchClass", u""});
  EXPECT_EQ(CreateDialogIndirectParamW(nullptr, &t, nullptr, RecordingDlgProc, TRUE), nullptr);
  t.style |= DS_NOFAILCREATE;
  HWND lenient = CreateDialogIndirectParamW(nullptr, &t, nullptr, RecordingDlgProc, TRUE);
  ASSERT_NE(lenient, nullptr);
  EXPECT_EQ(GetDlgItem(lenient, 300), nullptr);
  DestroyWindow(lenient);

  // By name: no template source knows it.
  SetLastError(0);
  EXPECT_EQ(CreateDialogParamW(nullptr, MAKEINTRESOURCEW(107), nullptr, RecordingDlgProc, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  SetDialogTemplateSource([](HINSTANCE, const char16_t* name, DialogTemplate* out) {
    // The name is a number in a pointer's place and must not be read as a string, so
    // IS_INTRESOURCE is asked first.
    if (!IS_INTRESOURCE(name) || reinterpret_cast<uintptr_t>(name) != 107) return false;
    *out = Form();
    return true;
  });
  HWND named = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(107), nullptr, RecordingDlgProc, 0);
  EXPECT_NE(named, nullptr);
  // The source is process-wide; left installed, it would answer for template 107 in later tests
  // too.
  SetDialogTemplateSource(nullptr);
  if (named) DestroyWindow(named);
}

// The navigation table: each row a key from the state the rows before left.
TEST_F(DialogTest, NavigationByKeys) {
  DialogTemplate t = Form();
  // A hidden dialog merely remembers the control until its activation, so the focus checks need a
  // visible one.
  t.style |= WS_VISIBLE;
  HWND dlg = CreateDialogIndirectParamW(nullptr, &t, nullptr, RecordingDlgProc, TRUE);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(FocusText(), u"name");
  EXPECT_EQ(log_.selectAll, std::vector<int>{101});  // tab-in selects all

  struct Row {
    UINT vk;
    bool shift;
    const char16_t* focus;  // expected focus afterwards
  } rows[] = {
      {VK_TAB, false, u"server"}, {VK_TAB, false, u"r1"},     {VK_DOWN, false, u"r2"},
      {VK_DOWN, false, u"r3"},    {VK_DOWN, false, u"r1"},     // arrows wrap within the group
      {VK_UP, false, u"r3"},      {VK_TAB, false, u"OK"},      {VK_TAB, false, u"Cancel"},
      {VK_TAB, false, u"name"},   // Tab wraps round
      {VK_TAB, true, u"Cancel"},  {VK_TAB, true, u"OK"},       {VK_TAB, true, u"r1"},
      {VK_TAB, true, u"server"},
  };
  for (const Row& row : rows) {
    Press(dlg, row.vk, row.shift);
    EXPECT_EQ(FocusText(), row.focus) << "after key " << row.vk << (row.shift ? " with Shift" : "");
  }
  // One entry for each arrival at an edit: name on opening, server by the first Tab, name when Tab
  // wraps round, and server again by Shift+Tab.
  EXPECT_EQ(log_.selectAll, (std::vector<int>{101, 102, 101, 102}));
  // Radio buttons reached by arrows were clicked: the last one is checked alone.
  EXPECT_EQ(IsDlgButtonChecked(dlg, 203), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 201), BST_UNCHECKED);
  // The four arrow moves clicked r2, r3, r1 and r3. Tab and Shift+Tab also landed on r1 but
  // clicked nothing, which is why r3 is still the checked one.
  EXPECT_EQ(log_.commands, (std::vector<int>{202, 203, 201, 203}));
  // An edit keeps the arrows for itself.
  Press(dlg, VK_DOWN);
  EXPECT_EQ(FocusText(), u"server");
  DestroyWindow(dlg);
}

TEST_F(DialogTest, EnterAndEscape) {
  struct Case {
    bool withDefault;
    int setDefId;          // DM_SETDEFID before the key (0: none)
    const char16_t* focus;  // control given the focus first
    UINT vk;
    int command;  // WM_COMMAND id the dialog gets
  } cases[] = {
      {true, 0, u"name", VK_RETURN, IDOK},         // the template's default button
      {false, 0, u"name", VK_RETURN, IDOK},        // no default button: IDOK all the same
      {true, 202, u"name", VK_RETURN, 202},        // the default id set by the dialog
      {true, 0, u"Cancel", VK_RETURN, IDCANCEL},   // a focused push button is the default
      {true, 0, u"server", VK_ESCAPE, IDCANCEL},
  };
  for (const Case& c : cases) {
    // Assigning in place keeps g_log valid, as it points at this same object.
    log_ = ControlLog{};
    DialogTemplate t = Form(c.withDefault);
    t.style |= WS_VISIBLE;
    HWND dlg = CreateDialogIndirectParamW(nullptr, &t, nullptr, RecordingDlgProc, TRUE);
    ASSERT_NE(dlg, nullptr);
    // Comes before the focus change, so that the row naming 202 starts from an edit with the new
    // default id in force.
    if (c.setDefId) SendMessageW(dlg, DM_SETDEFID, static_cast<WPARAM>(c.setDefId), 0);
    for (HWND h = GetWindow(dlg, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
      if (GetWindowTextString(h) == c.focus) SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(h), TRUE);
    EXPECT_EQ(FocusText(), c.focus);
    Press(dlg, c.vk);
    EXPECT_EQ(log_.commands, std::vector<int>{c.command}) << "focus " << std::string(c.focus, c.focus + 0)
                                                          << " key " << c.vk << " default " << c.withDefault;
    // The row with command 202 leaves the dialog open, as RecordingDlgProc ends it for OK and
    // Cancel alone.
    if (IsWindow(dlg)) DestroyWindow(dlg);
  }
}

// The action key presses a focused picture button; a check box is no push
// button, and Enter there is the dialog's OK.
TEST_F(DialogTest, EnterPressesAFocusedOwnerDrawnButton) {
  struct Case {
    DWORD style;
    int command;
  } cases[] = {{BS_OWNERDRAW, 301}, {BS_AUTOCHECKBOX, IDOK}};
  for (const Case& c : cases) {
    log_ = ControlLog{};
    DialogTemplate t = Form();
    t.style |= WS_VISIBLE;
    // Stands to the right of the form's column, at x 70, and comes last in the Tab order.
    t.items.push_back({c.style | WS_TABSTOP | WS_VISIBLE, 0, 70, 5, 40, 12, 301, u"TestButton", u"pic"});
    HWND dlg = CreateDialogIndirectParamW(nullptr, &t, nullptr, RecordingDlgProc, TRUE);
    ASSERT_NE(dlg, nullptr);
    SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, 301)), TRUE);
    Press(dlg, VK_RETURN);
    EXPECT_EQ(log_.commands, std::vector<int>{c.command}) << c.style;
    if (IsWindow(dlg)) DestroyWindow(dlg);
  }
}

TEST_F(DialogTest, DefaultLookFollowsTheFocusAmongPushButtons) {
  DialogTemplate t = Form();
  t.style |= WS_VISIBLE;
  HWND dlg = CreateDialogIndirectParamW(nullptr, &t, nullptr, RecordingDlgProc, TRUE);
  ASSERT_NE(dlg, nullptr);
  // Reads the style afresh at each call, so the checks below see every change of look.
  auto type = [&](int id) { return GetWindowLongW(GetDlgItem(dlg, id), GWL_STYLE) & BS_TYPEMASK; };
  EXPECT_EQ(type(IDOK), static_cast<LONG_PTR>(BS_DEFPUSHBUTTON));
  SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDCANCEL)), TRUE);
  EXPECT_EQ(type(IDCANCEL), static_cast<LONG_PTR>(BS_DEFPUSHBUTTON));
  EXPECT_EQ(type(IDOK), static_cast<LONG_PTR>(BS_PUSHBUTTON));
  // Cancel is the last tab stop, so Tab wraps round to name.
  Press(dlg, VK_TAB);  // to an edit: the default button looks default again
  EXPECT_EQ(FocusText(), u"name");
  EXPECT_EQ(type(IDCANCEL), static_cast<LONG_PTR>(BS_PUSHBUTTON));
  EXPECT_EQ(type(IDOK), static_cast<LONG_PTR>(BS_DEFPUSHBUTTON));
  // The focus is on an edit here, so no push button holds the look and it moves to the new default
  // button at once.
  SendMessageW(dlg, DM_SETDEFID, IDCANCEL, 0);
  EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0), MAKELONG(IDCANCEL, DC_HASDEFID));
  EXPECT_EQ(type(IDCANCEL), static_cast<LONG_PTR>(BS_DEFPUSHBUTTON));
  EXPECT_EQ(type(IDOK), static_cast<LONG_PTR>(BS_PUSHBUTTON));
  // WM_NEXTDLGCTL by direction.
  SendMessageW(dlg, WM_NEXTDLGCTL, 0, FALSE);
  EXPECT_EQ(FocusText(), u"server");
  // With lParam FALSE, wParam is a direction: 0 went on from name to server, and 1 goes back to
  // name.
  SendMessageW(dlg, WM_NEXTDLGCTL, 1, FALSE);
  EXPECT_EQ(FocusText(), u"name");
  DestroyWindow(dlg);
}

TEST_F(DialogTest, ModalDialogEndsByKeyAndGivesTheFocusBack) {
  HWND owner = CreateWindowExW(0, u"Dialog", u"owner", WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  DialogTemplate t = Form();
  // The person tabs twice, then presses Enter on the default button.
  test::SetModalStartHook([&](HWND dialog) {
    EXPECT_EQ(FocusText(), u"name");
    EXPECT_FALSE(IsWindowEnabled(owner));
    EXPECT_TRUE(IsWindowVisible(dialog));
    // All the keys are queued at once and read later by the modal loop. The two Tabs go to server
    // and then r1; r1 is a radio button, not a push button, so Enter clicks the default OK.
    for (UINT vk : {VK_TAB, VK_TAB, VK_RETURN}) {
      input::InjectKey(vk, true);
      input::InjectKey(vk, false);
    }
  });
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &t, owner, RecordingDlgProc, TRUE), IDOK);
  EXPECT_EQ(log_.commands, std::vector<int>{IDOK});
  // Name on opening and server by the first Tab; the second Tab lands on a radio button, which has
  // no text to select.
  EXPECT_EQ(log_.selectAll, (std::vector<int>{101, 102}));
  // The owner must be usable again and active once the call has returned, not merely visible.
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
  // Escape through the modal loop.
  test::SetModalStartHook([&](HWND) {
    input::InjectKey(VK_ESCAPE, true);
    input::InjectKey(VK_ESCAPE, false);
  });
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &t, owner, RecordingDlgProc, TRUE), IDCANCEL);
  DestroyWindow(owner);
}

// A worker thread asks over a window of the UI thread (a password prompt
// over the progress dialog): the owner is disabled meanwhile and the UI
// thread keeps running.
TEST_F(DialogTest, ModalDialogOfAWorkerOverAWindowOfTheUiThread) {
  HWND owner = CreateWindowExW(0, u"Dialog", u"progress", WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  // These carry results between the worker and this thread, hence the atomics.
  std::atomic<bool> ownerDisabled{false};
  std::atomic<INT_PTR> result{0};
  std::atomic<bool> done{false};
  test::SetModalStartHook([&](HWND) {
    ownerDisabled = !IsWindowEnabled(owner);
    input::InjectKey(VK_RETURN, true);
    input::InjectKey(VK_RETURN, false);
  });
  std::thread worker([&] {
    DialogTemplate t = Form();
    result = DialogBoxIndirectParamW(nullptr, &t, owner, RecordingDlgProc, TRUE);
    // Set before the message is posted, so the loop below finds it true when it wakes.
    done = true;
    // WM_NULL does nothing but wake GetMessageW, which could otherwise wait for ever after the
    // worker has finished.
    PostMessageW(owner, WM_NULL, 0, 0);
  });
  MSG m;
  while (!done && GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
  // The worker is joined before the results are checked, so nothing is still changing.
  worker.join();
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
}

TEST_F(DialogTest, ItemTextsNumbersAndChecks) {
  DialogTemplate t = Form();
  HWND dlg = CreateDialogIndirectParamW(nullptr, &t, nullptr, RecordingDlgProc, FALSE);
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(SetDlgItemTextW(dlg, 101, u"アカウント名"));
  // One element longer than the capacity passed below: 4 allows three characters and the
  // terminator, and the last '#' shows that nothing was written beyond.
  char16_t buf[5] = {u'#', u'#', u'#', u'#', u'#'};
  EXPECT_EQ(GetDlgItemTextW(dlg, 101, buf, 4), 3u);
  EXPECT_EQ(std::u16string(buf), u"アカウ");
  EXPECT_EQ(buf[4], u'#');
  EXPECT_EQ(GetDlgItemTextW(dlg, 999, buf, 4), 0u);
  // A missing control still leaves an empty, terminated string in the buffer, not its old content.
  EXPECT_EQ(buf[0], 0);
  EXPECT_FALSE(SetDlgItemTextW(dlg, 999, u"x"));

  struct IntCase {
    const char16_t* text;
    BOOL isSigned;
    BOOL ok;
    UINT value;
  } ints[] = {
      {u"110", FALSE, TRUE, 110},          {u" 25 ", FALSE, TRUE, 25},
      {u"-5", TRUE, TRUE, static_cast<UINT>(-5)}, {u"-5", FALSE, FALSE, 0},
      {u"4294967295", FALSE, TRUE, 4294967295u},  {u"4294967296", FALSE, FALSE, 0},
      {u"2147483648", TRUE, FALSE, 0},     {u"12a", FALSE, FALSE, 0},
      {u"", FALSE, FALSE, 0},
  };
  // The rows sit on the limits: 4294967295 is the largest 32-bit value and one more fails, while
  // 2147483648 is one past the signed maximum. Surrounding spaces are accepted, trailing letters
  // are not.
  for (const IntCase& c : ints) {
    SetDlgItemTextW(dlg, 102, c.text);
    // Neither TRUE nor FALSE, so a call that left the flag alone would fail the check.
    BOOL ok = 2;
    EXPECT_EQ(GetDlgItemInt(dlg, 102, &ok, c.isSigned), c.value);
    EXPECT_EQ(ok, c.ok);
  }
  EXPECT_TRUE(SetDlgItemInt(dlg, 102, static_cast<UINT>(-42), TRUE));
  EXPECT_EQ(GetWindowTextString(GetDlgItem(dlg, 102)), u"-42");
  // Above the signed maximum, so it would come out negative if isSigned were ignored.
  EXPECT_TRUE(SetDlgItemInt(dlg, 102, 4000000000u, FALSE));
  EXPECT_EQ(GetWindowTextString(GetDlgItem(dlg, 102)), u"4000000000");

  EXPECT_TRUE(CheckRadioButton(dlg, 201, 203, 202));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 202), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 201), BST_UNCHECKED);
  EXPECT_TRUE(CheckDlgButton(dlg, 201, BST_CHECKED));
  EXPECT_EQ(SendDlgItemMessageW(dlg, 201, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
  EXPECT_FALSE(CheckDlgButton(dlg, 999, BST_CHECKED));
  DestroyWindow(dlg);
}

TEST_F(DialogTest, TabWalksIntoAPageInsideASheet) {
  DialogTemplate sheet;
  sheet.style = WS_POPUP | WS_VISIBLE;
  sheet.cx = 200;
  sheet.cy = 200;
  sheet.items.push_back({WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 5, 180, 60, 14, IDOK, u"TestButton", u"OK"});
  HWND dlg = CreateDialogIndirectParamW(nullptr, &sheet, nullptr, RecordingDlgProc, TRUE);
  ASSERT_NE(dlg, nullptr);
  DialogTemplate page;
  // DS_CONTROL gives the page WS_EX_CONTROLPARENT, which lets the sheet's Tab order go into it.
  page.style = WS_CHILD | WS_VISIBLE | DS_CONTROL;
  page.cx = 200;
  page.cy = 150;
  page.items.push_back({WS_VISIBLE | WS_TABSTOP, 0, 5, 5, 60, 12, 1052, u"TestEdit", u"name"});
  page.items.push_back({WS_VISIBLE | WS_TABSTOP, 0, 5, 25, 60, 12, 1053, u"TestEdit", u"password"});
  // The page becomes a child of the sheet after OK was made, so its controls follow OK in the Tab
  // order.
  HWND inner = CreateDialogIndirectParamW(nullptr, &page, dlg, RecordingDlgProc, FALSE);
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(GetWindowLongW(inner, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
  SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDOK)), TRUE);
  // Starts at OK, goes through both edits of the page, back to the sheet's OK and into the page
  // again.
  for (const char16_t* expected : {u"name", u"password", u"OK", u"name"}) {
    Press(dlg, VK_TAB);
    EXPECT_EQ(FocusText(), expected);
  }
  Press(dlg, VK_TAB, true);
  EXPECT_EQ(FocusText(), u"OK");
  DestroyWindow(dlg);
}

// A dialog placed inside a page (the page's own child) shares the page's Tab
// order: Tab leaves it for the page's controls and comes back; the sheet
// around the page stays out, as its page's order is the page's own.
TEST_F(DialogTest, TabFromADialogInsideAPageGoesOnThroughThePage) {
  DialogTemplate sheet;
  sheet.style = WS_POPUP | WS_VISIBLE;
  sheet.cx = 200;
  sheet.cy = 200;
  sheet.items.push_back({WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 5, 180, 60, 14, IDOK, u"TestButton", u"OK"});
  HWND dlg = CreateDialogIndirectParamW(nullptr, &sheet, nullptr, RecordingDlgProc, TRUE);
  ASSERT_NE(dlg, nullptr);
  DialogTemplate page;
  page.style = WS_CHILD | WS_VISIBLE | DS_CONTROL;
  page.cx = 200;
  page.cy = 170;
  page.items.push_back({WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 5, 150, 60, 14, 301, u"TestButton", u"pen"});
  HWND outer = CreateDialogIndirectParamW(nullptr, &page, dlg, RecordingDlgProc, FALSE);
  ASSERT_NE(outer, nullptr);
  DialogTemplate fields;
  fields.style = WS_CHILD | WS_VISIBLE | DS_CONTROL;
  fields.cx = 200;
  fields.cy = 140;
  fields.items.push_back({WS_VISIBLE | WS_TABSTOP, 0, 5, 5, 60, 12, 1052, u"TestEdit", u"to"});
  fields.items.push_back({WS_VISIBLE | WS_TABSTOP, 0, 5, 25, 60, 12, 1053, u"TestEdit", u"subject"});
  // The nesting is now sheet (OK), page (pen), inner dialog (to, subject). The inner dialog was
  // made after pen, so the page's order is pen, to, subject.
  HWND inner = CreateDialogIndirectParamW(nullptr, &fields, outer, RecordingDlgProc, FALSE);
  ASSERT_NE(inner, nullptr);
  SetFocus(GetDlgItem(inner, 1052));
  // Each window's own translation, as a page and the dialog inside it give.
  struct Step {
    // The window handed to IsDialogMessageW, which need not be the direct parent of the focused
    // control.
    HWND translating;
    bool shift;
    const char16_t* expected;
  } steps[] = {{inner, false, u"subject"}, {inner, false, u"pen"}, {outer, false, u"to"},
               {inner, true, u"pen"},      {outer, true, u"subject"}};
  // From to, the inner dialog goes on to subject and then out to pen; the page goes from pen back
  // to to. With Shift the inner dialog goes from to to pen, and the page wraps from pen to
  // subject. The sheet's OK never gets the focus.
  for (const Step& step : steps) {
    Press(step.translating, VK_TAB, step.shift);
    EXPECT_EQ(FocusText(), step.expected);
  }
  DestroyWindow(dlg);
}

TEST_F(DialogTest, DefaultControlColoursAndRedrawSwitch) {
  HWND dlg = CreateWindowExW(0, u"Dialog", u"d", WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(dlg, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  struct ColourCase {
    UINT msg;
    int back, text;
  } cases[] = {
      {WM_CTLCOLOREDIT, COLOR_WINDOW, COLOR_WINDOWTEXT}, {WM_CTLCOLORLISTBOX, COLOR_WINDOW, COLOR_WINDOWTEXT},
      {WM_CTLCOLORBTN, COLOR_BTNFACE, COLOR_BTNTEXT},     {WM_CTLCOLORSTATIC, COLOR_STATIC, COLOR_STATICTEXT},
      {WM_CTLCOLORDLG, COLOR_WINDOW, COLOR_WINDOWTEXT},   {WM_CTLCOLORSCROLLBAR, COLOR_SCROLLBAR, COLOR_WINDOWTEXT},
  };
  for (const ColourCase& c : cases) {
    // An odd colour first, so that one left by the case before cannot pass for the right answer.
    SetTextColor(dc, RGB(1, 2, 3));
    // Called directly, so this tests the default answer: the returned brush paints the background,
    // and the DC must carry matching text and background colours.
    EXPECT_EQ(DefWindowProcW(dlg, c.msg, reinterpret_cast<WPARAM>(dc), 0),
              reinterpret_cast<LRESULT>(GetSysColorBrush(c.back)));
    EXPECT_EQ(GetTextColor(dc), GetSysColor(c.text));
    EXPECT_EQ(GetBkColor(dc), GetSysColor(c.back));
  }
  DeleteDC(dc);

  // Redraw off: invalidating brings no paint until it is on again.
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  SendMessageW(dlg, WM_SETREDRAW, FALSE, 0);
  InvalidateRect(dlg, nullptr, TRUE);
  // Looks for WM_PAINT alone and leaves it queued, so the look itself changes nothing.
  EXPECT_FALSE(PeekMessageW(&m, dlg, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  SendMessageW(dlg, WM_SETREDRAW, TRUE, 0);
  // On Windows, switching redraw off hides the window from painting by dropping WS_VISIBLE, so
  // switching it on has to bring the style back.
  EXPECT_TRUE(IsWindowVisible(dlg));
  InvalidateRect(dlg, nullptr, TRUE);
  EXPECT_TRUE(PeekMessageW(&m, dlg, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  DestroyWindow(dlg);
}

}  // namespace
}  // namespace plat
