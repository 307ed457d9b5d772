// Handle maps and subclassing, runtime classes, the frame class copy other
// processes find, re-layout, files and the exception guard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/framework/Dialog.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/File.h"
#include "platform/framework/Frame.h"
#include "platform/framework/GdiObjects.h"
#include "platform/framework/FrameworkTestSupport.h"
#include "platform/framework/Relayout.h"
#include "platform/framework/WinApp.h"
#include "platform/framework/Wnd.h"
#include "platform/modules/Modules.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/windows/Dialog.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"

namespace plat {
namespace {

// Exercises framework objects against live windows, files and drawing contexts set up under a test
// device root. Probe's overrides and handlers and PlainProc append lines to the shared g_log, so a
// test can compare both the order of calls and which procedure a message reached. The ObjectsTest
// fixture empties the log before a test and drops temporary window objects after it. The window
// tests send WM_TIMER by hand as a marker: "timer" means the object's message map got it, "plain
// timer" that the window's first procedure did.
std::vector<std::string> g_log;

// The id in the "presubclass" line tells windows apart: a popup made without a menu handle logs 0,
// the child made with id 9 logs 9.
class Probe : public CWnd {
  DECLARE_DYNAMIC(Probe)
 public:
  void PreSubclassWindow() override { g_log.push_back("presubclass " + std::to_string(GetDlgCtrlID())); }
  // The border is added before the base class sees cs, so the window is created with it. Two tests
  // depend on this: one reads the style back, the other expects the border to widen a rectangle.
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override {
    g_log.push_back("precreate");
    cs.style |= WS_BORDER;
    return CWnd::PreCreateWindow(cs);
  }

 protected:
  int OnCreate(CREATESTRUCTW* cs) {
    g_log.push_back("create");
    return CWnd::OnCreate(cs);
  }
  void OnTimer(UINT_PTR id) { g_log.push_back("timer " + std::to_string(id)); }
  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNAMIC(Probe, CWnd)

BEGIN_MESSAGE_MAP(Probe, CWnd)
  ON_WM_CREATE()
  ON_WM_TIMER()
END_MESSAGE_MAP()

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // This line is logged only when the message gets past any subclassing object, which is how the
  // tests tell that the old procedure is in charge.
  if (msg == WM_TIMER) g_log.push_back("plain timer");
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class ObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    // The flag is static because the fixture is rebuilt for each test, while the class name needs
    // registering once for the whole run.
    static bool registered = false;
    if (!registered) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = PlainProc;
      wc.lpszClassName = u"Plain";
      RegisterClassW(&wc);
      registered = true;
    }
  }
  // TearDown runs before the fixture's members are destroyed, so the temporary objects go while
  // root_ still exists.
  void TearDown() override { CWnd::DeleteTempMap(); }
  test::TestDeviceRoot root_;
};

TEST_F(ObjectsTest, CreatedAndSubclassedWindowsArePermanentOthersGetTemporaryObjects) {
  Probe made;
  ASSERT_TRUE(made.CreateEx(0, nullptr, u"made", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  // The hook order is the point here: creation data can still be changed first, the object is
  // attached next, and WM_CREATE then already reaches its message map.
  EXPECT_EQ(g_log, (std::vector<std::string>{"precreate", "presubclass 0", "create"}));
  EXPECT_TRUE(made.GetStyle() & WS_BORDER);
  EXPECT_EQ(CWnd::FromHandle(made.m_hWnd), &made);

  // For a child window the menu argument carries the control id, here 9, which PreSubclassWindow
  // later reads back.
  HWND plain = CreateWindowExW(0, u"Plain", u"", WS_CHILD, 0, 0, 10, 10, made.m_hWnd,
                               reinterpret_cast<HMENU>(uintptr_t{9}), nullptr, nullptr);
  CWnd* temp = CWnd::FromHandle(plain);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(CWnd::FromHandle(plain), temp);  // one temporary per handle
  EXPECT_EQ(CWnd::FromHandlePermanent(plain), nullptr);
  CWnd::DeleteTempMap();
  EXPECT_TRUE(IsWindow(plain));  // a temporary object never owned the window

  // Subclassing: PreSubclassWindow first, then the map before the old procedure.
  g_log.clear();
  Probe sub;
  ASSERT_TRUE(sub.SubclassWindow(plain));
  // The refused attempt must also leave no trace: the log compared below holds a single
  // "presubclass 9", so the second Probe is turned away before its hook runs.
  EXPECT_FALSE(Probe().SubclassWindow(plain));  // one object per window
  SendMessageW(plain, WM_TIMER, 4, 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"presubclass 9", "timer 4"}));
  g_log.clear();
  // Unsubclassing hands back the handle and restores PlainProc, so the same message now logs
  // "plain timer" instead of "timer 4".
  EXPECT_EQ(sub.UnsubclassWindow(), plain);
  SendMessageW(plain, WM_TIMER, 4, 0);
  EXPECT_EQ(g_log, std::vector<std::string>{"plain timer"});
  DestroyWindow(plain);

  // The window's end takes it out of the map before the object goes.
  HWND hwnd = made.m_hWnd;
  // The handle was copied beforehand because destruction clears m_hWnd, and the map lookup below
  // still needs the old value.
  made.DestroyWindow();
  EXPECT_EQ(made.m_hWnd, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
}

// A control object that gives the window up when its set-up fails.
class Refusing : public CWnd {
 public:
  void PreSubclassWindow() override { Detach(); }
};

TEST_F(ObjectsTest, AWindowGivenUpInPreSubclassWindowKeepsItsOwnProcedure) {
  HWND plain = CreateWindowExW(0, u"Plain", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  Refusing refusing;
  // SubclassWindow has to notice that the hook detached the object. It then reports FALSE and must
  // not install the framework's procedure, or the timer message below would miss PlainProc.
  EXPECT_FALSE(refusing.SubclassWindow(plain));
  EXPECT_EQ(CWnd::FromHandlePermanent(plain), nullptr);
  SendMessageW(plain, WM_TIMER, 1, 0);
  EXPECT_EQ(g_log, std::vector<std::string>{"plain timer"});
  DestroyWindow(plain);
}

// IsKindOf follows the base records upward from Probe through CWnd to CObject; CDialog is not on
// that path, so the answer for it is FALSE.
TEST_F(ObjectsTest, RuntimeClassesKnowTheirBases) {
  Probe probe;
  EXPECT_TRUE(probe.IsKindOf(RUNTIME_CLASS(Probe)));
  EXPECT_TRUE(probe.IsKindOf(RUNTIME_CLASS(CWnd)));
  EXPECT_TRUE(probe.IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(probe.IsKindOf(RUNTIME_CLASS(CDialog)));
  EXPECT_STREQ(probe.GetRuntimeClass()->m_lpszClassName, "Probe");
  // This frame never gets a window, so it is deleted directly rather than through DestroyWindow.
  CObject* made = RUNTIME_CLASS(CFrameWnd)->CreateObject();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CFrameWnd)));
  delete made;
  EXPECT_EQ(RUNTIME_CLASS(Probe)->CreateObject(), nullptr);  // no DECLARE_DYNCREATE
}

TEST_F(ObjectsTest, CalcWindowRectAddsTheFrameForTheBorderCase) {
  Probe probe;
  ASSERT_TRUE(probe.CreateEx(0, nullptr, u"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
  RECT r{10, 10, 60, 40};
  probe.CalcWindowRect(&r, CWnd::adjustBorder);
  RECT want{10, 10, 60, 40};
  // The expected rectangle comes from the window layer with the same styles and no menu, so the
  // test holds whatever the border width is.
  AdjustWindowRectEx(&want, probe.GetStyle(), FALSE, probe.GetExStyle());
  EXPECT_EQ(r.left, want.left);
  EXPECT_EQ(r.bottom, want.bottom);
  EXPECT_LT(r.left, 10);  // WS_BORDER from PreCreateWindow
}

class NamedFrame : public CFrameWnd {
 public:
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override {
    CFrameWnd::PreCreateWindow(cs);
    WNDCLASSW wc{};
    // The lookup fails the first time only. The copy then takes the framework class's settings and
    // changes nothing but the name; later calls find it registered.
    if (!GetClassInfoW(AfxGetInstanceHandle(), u"TestMainFrame", &wc)) {
      GetClassInfoW(AfxGetInstanceHandle(), AfxRegisterFrameClass(), &wc);
      wc.lpszClassName = u"TestMainFrame";
      RegisterClassW(&wc);
    }
    cs.lpszClass = u"TestMainFrame";
    return TRUE;
  }
};

TEST_F(ObjectsTest, AProgramCopyOfTheFrameClassIsMadeUnderItsWceName) {
  // The frame must come from the heap since destroying its window deletes the object; after
  // DestroyWindow only the saved handle may be used.
  auto* frame = new NamedFrame;
  ASSERT_TRUE(frame->Create(nullptr, u"T-LUMA5メール "));
  HWND hwnd = frame->m_hWnd;
  EXPECT_EQ(GetClassNameString(hwnd), u"WCE_TestMainFrame");
  EXPECT_EQ(FindWindowW(u"WCE_TestMainFrame", u"T-LUMA5メール "), hwnd);
  EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), frame);
  frame->DestroyWindow();  // deletes the frame (the leak check would see it otherwise)
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(ObjectsTest, RelayoutMovesControlsToTheOtherTemplatesRectangles) {
  // The module path has to be set before LoadLibrary looks for the resource module.
  setenv("CORVANE_MODULE_PATH", FRAMEWORK_MODULE_DIR, 1);
  HMODULE module = LoadLibrary(u"FwTestRes.dll");
  ASSERT_NE(module, nullptr);
  HINSTANCE res = AfxResourceHandleOf(module);
  test::RegisterField();
  HWND dlg = CreateDialogParamW(res, MAKEINTRESOURCEW(100), nullptr,
                                [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(DRA::RelayoutDialog(res, dlg, MAKEINTRESOURCEW(101)));
  // The rectangles are in dialog units as position and size. Control 1001 becomes 20, 40, 80, 60,
  // which MapDialogRect then turns into pixels.
  for (auto [id, x, y, cx, cy] : {std::tuple{1001, 20, 40, 60, 20}, std::tuple{1002, 100, 80, 50, 10}}) {
    RECT want{x, y, x + cx, y + cy};
    MapDialogRect(dlg, &want);
    RECT got{};
    HWND control = GetDlgItem(dlg, id);
    GetWindowRect(control, &got);
    // GetWindowRect answers in screen coordinates; treating the rectangle as two points moves both
    // corners into the dialog's client area, where the expected values lie.
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&got), 2);
    EXPECT_EQ(got.left, want.left) << id;
    EXPECT_EQ(got.top, want.top) << id;
    EXPECT_EQ(got.right, want.right) << id;
    EXPECT_EQ(got.bottom, want.bottom) << id;
  }
  // A template that does not exist makes the call return FALSE.
  EXPECT_FALSE(DRA::RelayoutDialog(res, dlg, MAKEINTRESOURCEW(999)));
  DestroyWindow(dlg);
  FreeLibrary(module);
}

TEST_F(ObjectsTest, FilesReadBackWhatWasWrittenAndMissingOnesFailInTheirCall) {
  {
    // The enclosing block destroys the writing object before the same path is opened for reading.
    CFile file;
    ASSERT_TRUE(file.Open(u"\\pad.txt", CFile::modeCreate | CFile::modeWrite));
    const char16_t text[] = u"顔\r\n";
    // Six bytes are three UTF-16 units of two bytes each: the character, the carriage return and
    // the line feed. The terminator is not written.
    file.Write(text, 6);
    EXPECT_EQ(file.GetLength(), 6u);
  }
  CFile file(u"\\pad.txt", CFile::modeRead);
  char16_t back[4] = {};
  // The buffer offers 8 bytes but the file has 6, so a short count is returned. The next read, at
  // the end of the file, gives 0 and does not throw.
  EXPECT_EQ(file.Read(back, sizeof(back)), 6u);
  EXPECT_EQ(std::u16string(back, 3), u"顔\r\n");
  EXPECT_EQ(file.Read(back, 2), 0u);

  CFile missing;
  CFileException error;
  // Open reports a failure through its return value and the error object, whereas the constructor
  // below throws for the same missing path.
  EXPECT_FALSE(missing.Open(u"\\none.txt", CFile::modeRead, &error));
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);

  bool caught = false;
  TRY {
    CFile thrown(u"\\none.txt", CFile::modeRead);
  }
  CATCH(CFileException, e) {
    caught = e->m_cause == CFileException::fileNotFound;
    // The handler releases the caught exception object itself, so the needed cause is read first.
    e->Delete();
  }
  END_CATCH
  EXPECT_TRUE(caught);
}

TEST(GdiObjectsTest, AMemoryContextDrawsOnItsBitmapAndWrappersFreeWhatTheyMade) {
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(8, 8, 1, 32, nullptr));
  // The previous bitmap is kept because it must go back into the context before the CBitmap and
  // the context are destroyed.
  CBitmap* old = dc.SelectObject(&bitmap);
  ASSERT_NE(old, nullptr);
  dc.FillSolidRect(0, 0, 8, 8, RGB(255, 0, 0));
  CBrush blue(RGB(0, 0, 255));
  // Right and bottom are exclusive: the blue square covers pixels 2 and 3 in both directions, so
  // (3,3) is blue and (4,4) is still red.
  RECT inner{2, 2, 4, 4};
  dc.FillRect(&inner, &blue);
  EXPECT_EQ(dc.GetPixel(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(dc.GetPixel(3, 3), RGB(0, 0, 255));
  EXPECT_EQ(dc.GetPixel(4, 4), RGB(255, 0, 0));
  dc.SelectObject(old);
  AfxDeleteTempGdiObjects();  // the temporary wrapper of the old bitmap owns nothing
}

TEST(ExceptionsTest, CatchAllHoldsForeignExceptionsToo) {
  struct Case {
    void (*thrower)();
    const CRuntimeClass* kind;
  } cases[] = {
      {[] { AfxThrowUserException(); }, RUNTIME_CLASS(CUserException)},
      {[] { throw std::bad_alloc(); }, RUNTIME_CLASS(CMemoryException)},
      {[] { throw std::runtime_error("plug-in"); }, RUNTIME_CLASS(CException)},
  };
  // A framework exception keeps its own class, std::bad_alloc appears as CMemoryException, and
  // another standard exception as plain CException. Since seen starts null, a case that caught
  // nothing would fail.
  for (const Case& c : cases) {
    const CRuntimeClass* seen = nullptr;
    TRY {
      c.thrower();
    }
    CATCH_ALL(e) {
      seen = e->GetRuntimeClass();
      e->Delete();
    }
    END_CATCH_ALL
    EXPECT_EQ(seen, c.kind);
  }
}

}  // namespace
}  // namespace plat
