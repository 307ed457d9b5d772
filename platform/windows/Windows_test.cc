// Windows, message order, queues, timers, paint and modal loops.
#include "platform/windows/WindowInput.h"
#include "platform/windows/Windows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/Region.h"
#include "platform/drawing/Screen.h"
#include "platform/drawing/Surface.h"
#include "platform/drawing/SystemColors.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/time/TimeTestHooks.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Modal.h"
#include "platform/windows/Paint.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/WindowTestHooks.h"

namespace plat {
namespace {

// One message as a window procedure received it. Equality compares the window and the message and
// leaves wParam out, so expected lists write 0 there and a test that cares about wParam checks it
// in a line of its own.
struct Entry {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  bool operator==(const Entry& o) const { return hwnd == o.hwnd && msg == o.msg; }
};

// Points at the running test's log_. SetUp sets it and TearDown clears it; while it is null the
// procedures still work but record nothing.
std::vector<Entry>* g_window_log = nullptr;
// SetUp empties this before each test. A filter set inside a test stays in force until the test
// replaces it, since clearing log_ does not reset it.
std::vector<UINT> g_watch;  // messages the log keeps (empty: all of the table below)

// The default filter. Messages outside this table are dropped, so the exact lists that tests
// compare do not depend on other traffic such as WM_NCCALCSIZE or WM_ERASEBKGND.
const UINT kLogged[] = {WM_NCCREATE, WM_CREATE,  WM_DESTROY,    WM_NCDESTROY, WM_SIZE,   WM_MOVE,
                        WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_ACTIVATE, WM_SETFOCUS,
                        WM_KILLFOCUS, WM_PARENTNOTIFY, WM_ENABLE, WM_PAINT, WM_TIMER, WM_CLOSE,
                        WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_MOUSEMOVE, WM_KEYDOWN,
                        WM_KEYUP, WM_CHAR, WM_USER + 1, WM_USER + 2, WM_COMMAND};

// Records the message before handling it, so the log shows order of arrival: messages that the
// default handling sends from inside come after the one that caused them.
LRESULT CALLBACK_Rec(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_window_log) {
    const auto& watch = g_watch;
    bool keep = watch.empty() ? std::find(std::begin(kLogged), std::end(kLogged), msg) != std::end(kLogged)
                              : std::find(watch.begin(), watch.end(), msg) != watch.end();
    if (keep) g_window_log->push_back(Entry{hwnd, msg, wParam});
  }
  // Gives tests an answer that only this procedure produces: a wParam of 21 returns 42, while a
  // send that reaches no window returns 0.
  if (msg == WM_USER + 2) return static_cast<LRESULT>(wParam * 2);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Connects the log, the "Rec" window class and the message pump for all tests here. Each test gets
// a new fixture object and so an empty log_, but the registered class is shared by the whole
// process.
class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_window_log = &log_;
    g_watch.clear();
    // Static because the class outlives the fixture object: registering "Rec" a second time would
    // return 0 and fail the assertion below.
    static bool registered = false;
    if (!registered) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = CALLBACK_Rec;
      wc.lpszClassName = u"Rec";
      // Without this style the second tap of a quick pair would arrive as a plain WM_LBUTTONDOWN,
      // and the stylus test expects WM_LBUTTONDBLCLK.
      wc.style = CS_DBLCLKS;
      // Room for two 8-byte words at offsets 0 and 8. The tests also use offsets 4 and 12 and rely
      // on the end being exactly at 16.
      wc.cbWndExtra = 16;
      ASSERT_NE(RegisterClassW(&wc), 0);
      registered = true;
    }
  }
  // Stops logging before it destroys windows, so the teardown's own messages are not recorded. The
  // modal hook is dropped as well, because tests install lambdas that refer to their local
  // variables.
  void TearDown() override {
    g_window_log = nullptr;
    test::SetModalStartHook(nullptr);
    std::vector<HWND> tops;
    // Collects the handles first and destroys them afterwards, so the window list does not change
    // while it is being enumerated.
    EnumWindows(+[](HWND h, LPARAM l) -> BOOL {
      reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
      return TRUE;
    }, reinterpret_cast<LPARAM>(&tops));
    // Destroying an owner also destroys the windows it owns, so a later handle in this list may
    // already be gone; DestroyWindow then just refuses it.
    for (HWND h : tops) DestroyWindow(h);
  }
  // The window has no frame unless the style asks for one, so by default its client area starts at
  // screen (0, 0). The owner goes in the parent argument, which means owner for a window without
  // WS_CHILD.
  HWND Top(const char16_t* title = u"top", DWORD style = WS_VISIBLE, HWND owner = nullptr) {
    return CreateWindowExW(0, u"Rec", title, style, 0, 0, 200, 300, owner, nullptr, nullptr, nullptr);
  }
  // The id travels in the menu argument, which holds the control id for a child. Tests depend on
  // the 50 by 40 size, for example when they expect a client width of 50.
  HWND Child(HWND parent, int id, int x = 10, int y = 10) {
    return CreateWindowExW(0, u"Rec", u"child", WS_CHILD | WS_VISIBLE, x, y, 50, 40, parent,
                           reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
  }
  // Handles messages until the queue is empty and never waits, so due timers and pending paints
  // are delivered too. TranslateMessage must run before the dispatch, as it makes WM_CHAR out of
  // key presses.
  void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  // The logged message numbers in order of arrival, for one window, or for all windows when the
  // handle is null.
  std::vector<UINT> Messages(HWND h) {
    std::vector<UINT> out;
    for (auto& e : log_)
      if (!h || e.hwnd == h) out.push_back(e.msg);
    return out;
  }
  test::TestDeviceRoot root_;
  std::vector<Entry> log_;
};

TEST_F(WindowsTest, CreateAndDestroyInOrder) {
  // Style 0 keeps the window hidden, so the expected list ends at WM_MOVE with no showing or
  // activation messages. The visible child below gets the longer list.
  HWND top = Top(u"top", 0);
  ASSERT_TRUE(top);
  EXPECT_EQ(Messages(top), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
  log_.clear();
  HWND child = Child(top, 7);
  ASSERT_TRUE(child);
  EXPECT_EQ(Messages(nullptr),
            (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_PARENTNOTIFY, WM_SHOWWINDOW,
                               WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}));
  // Entry 4 is the WM_PARENTNOTIFY of the list above, and it is the one message there that goes to
  // the parent. Comparing message numbers alone would not show that.
  EXPECT_EQ(log_[4].hwnd, top);
  log_.clear();
  HWND grandchild = Child(child, 8);
  log_.clear();
  ASSERT_TRUE(DestroyWindow(top));
  // WM_DESTROY parent first, WM_NCDESTROY children first.
  std::vector<Entry> destroys;
  // Keeps just the two destruction messages, so whatever else is logged while the tree goes down
  // does not affect the comparison.
  for (auto& e : log_)
    if (e.msg == WM_DESTROY || e.msg == WM_NCDESTROY) destroys.push_back(e);
  EXPECT_EQ(destroys, (std::vector<Entry>{{top, WM_DESTROY, 0},
                                          {child, WM_DESTROY, 0},
                                          {grandchild, WM_DESTROY, 0},
                                          {grandchild, WM_NCDESTROY, 0},
                                          {child, WM_NCDESTROY, 0},
                                          {top, WM_NCDESTROY, 0}}));
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(grandchild));
  // Bit 0 of a handle has to stay clear, because SetForegroundWindow reads a set bit 0 as a
  // request for the last active popup.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(child) & 1, 0u);
}

// Refuses WM_CREATE before the logging procedure sees it, which is why WM_CREATE is absent from
// the expected log although it was sent.
LRESULT CALLBACK_Refuse(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) return -1;
  return CALLBACK_Rec(hwnd, msg, wParam, lParam);
}

TEST_F(WindowsTest, CreateRefusedDestroysTheWindow) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = CALLBACK_Refuse;
  wc.lpszClassName = u"Refuse";
  RegisterClassW(&wc);
  // The class was registered as "Refuse" and is asked for as "refuse", so this also covers the
  // lookup without case. Despite WS_VISIBLE no showing messages are logged, since creation stops
  // before that step.
  EXPECT_EQ(CreateWindowExW(0, u"refuse", u"x", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(Messages(nullptr), (std::vector<UINT>{WM_NCCREATE, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"x", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  WNDCLASSW again = wc;
  // The name is still registered, so the second registration returns 0 even with identical
  // contents.
  EXPECT_EQ(RegisterClassW(&again), 0);
}

TEST_F(WindowsTest, ShowActivatesAndFocusMovesKillBeforeSet) {
  HWND a = Top(u"a");
  HWND b = Top(u"b");
  // Both windows were created visible, and showing a top-level window activates it, so the later
  // one ends up active and focused.
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), b);
  HWND c1 = Child(b, 1), c2 = Child(b, 2);
  log_.clear();
  g_watch = {WM_SETFOCUS, WM_KILLFOCUS, WM_ACTIVATE};
  SetFocus(c1);
  SetFocus(c2);
  EXPECT_EQ(log_, (std::vector<Entry>{{b, WM_KILLFOCUS, 0}, {c1, WM_SETFOCUS, 0}, {c1, WM_KILLFOCUS, 0}, {c2, WM_SETFOCUS, 0}}));
  log_.clear();
  // Focusing a child of the other window activates it first.
  HWND ca = Child(a, 3);
  log_.clear();
  SetFocus(ca);
  // Activation comes first: b goes inactive, a goes active, and the default handling of
  // WM_ACTIVATE moves the focus from c2 to a. Then the requested change runs and moves it from a
  // to ca, so a gains and loses the focus in one call.
  EXPECT_EQ(log_, (std::vector<Entry>{{b, WM_ACTIVATE, 0}, {a, WM_ACTIVATE, 0}, {c2, WM_KILLFOCUS, 0},
                                      {a, WM_SETFOCUS, 0}, {a, WM_KILLFOCUS, 0}, {ca, WM_SETFOCUS, 0}}));
  // Entry equality ignores wParam, so the direction of the two activations is checked here.
  EXPECT_EQ(LOWORD(log_[0].wParam), WA_INACTIVE);
  EXPECT_EQ(LOWORD(log_[1].wParam), WA_ACTIVE);
  EXPECT_EQ(GetForegroundWindow(), a);
  // Disabling the focus window's parent takes the focus away.
  EnableWindow(a, FALSE);
  // The focus was on ca, whose parent a has just been disabled.
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_FALSE(IsWindowEnabled(a));
  EXPECT_EQ(SetFocus(ca), nullptr);
}

TEST_F(WindowsTest, MoveSizeAndCoordinates) {
  HWND top = CreateWindowExW(0, u"Rec", u"t", WS_CAPTION | WS_VISIBLE, 10, 20, 200, 300, nullptr, nullptr, nullptr,
                             nullptr);
  HWND child = Child(top, 5, 30, 40);
  RECT r;
  GetClientRect(top, &r);
  EXPECT_EQ(r.right, 196);  // the dialog frame of WS_CAPTION is 2 pixels
  // Height loses the caption and 2 pixels of frame at top and bottom: 300 - 26 - 4 = 270.
  EXPECT_EQ(r.bottom, 300 - kCaptionHeight - 4);
  GetWindowRect(child, &r);
  // Window left 10, frame 2 and child offset 30 give 42; likewise the top is 20 + 2 + 26 + 40 =
  // 88.
  EXPECT_EQ(r.left, 10 + 2 + 30);
  EXPECT_EQ(r.top, 20 + 2 + kCaptionHeight + 40);
  POINT p{0, 0};
  ClientToScreen(child, &p);
  EXPECT_EQ(p.x, r.left);
  // Maps from the screen back into the client area of top, whose origin is at (12, 48): (42, 88)
  // becomes (30, 40), the position the child was created with.
  MapWindowPoints(nullptr, top, &p, 1);
  EXPECT_EQ(p.x, 30);
  EXPECT_EQ(p.y, 40);
  log_.clear();
  g_watch = {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE};
  // x goes from 30 to 31, which brings WM_MOVE, and the width from 50 to 60, which brings WM_SIZE.
  MoveWindow(child, 31, 40, 60, 40, TRUE);  // moved and wider
  EXPECT_EQ(Messages(child), (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
  log_.clear();
  // The position pair is sent even when the rectangle stays the same; WM_MOVE and WM_SIZE are left
  // out because the default handling sends them on a real change.
  MoveWindow(child, 31, 40, 60, 40, TRUE);  // nothing changed
  EXPECT_EQ(Messages(child), (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}));
  log_.clear();
  g_watch = {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED};
  EXPECT_TRUE(ShowWindow(child, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(child));
  // ShowWindow returns the earlier visibility, so hiding again gives FALSE. The log below holds
  // one set of three messages, so the second call sent none of them.
  EXPECT_FALSE(ShowWindow(child, SW_HIDE));
  EXPECT_EQ(Messages(child), (std::vector<UINT>{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}));
  EXPECT_EQ(GetDlgItem(top, 5), child);
  EXPECT_EQ(GetDlgCtrlID(child), 5);
  EXPECT_EQ(GetParent(child), top);
  EXPECT_EQ(FindWindowW(u"REC", u"t"), top);
  // Class names match without case but titles must match exactly, so "T" does not find "t".
  EXPECT_EQ(FindWindowW(nullptr, u"T"), nullptr);
}

TEST_F(WindowsTest, TextLongsAndSubclassing) {
  HWND top = Top(u"初め");
  EXPECT_EQ(GetWindowTextString(top), u"初め");
  SetWindowTextW(top, u"T-LUMA5メール ");
  EXPECT_EQ(GetWindowTextString(top), u"T-LUMA5メール ");
  char16_t small[4];
  // The capacity counts the terminating null, so a buffer of 4 takes three characters and the
  // return value is 3.
  EXPECT_EQ(GetWindowTextW(top, small, 4), 3);
  EXPECT_EQ(std::u16string(small), u"T-L");
  SetWindowLongW(top, 8, 0x1234);
  EXPECT_EQ(GetWindowLongW(top, 8), 0x1234);
  // Offset 64 lies beyond the 16 extra bytes of the class and reads as 0.
  EXPECT_EQ(GetWindowLongW(top, 64), 0);
  SetWindowLongW(top, GWL_USERDATA, 99);
  EXPECT_EQ(GetWindowLongW(top, GWL_USERDATA), 99);
  // These are static because the replacement procedure must convert to a plain function pointer,
  // so its lambda cannot capture locals. seen is reset by hand for the same reason: it would keep
  // its value if the test were repeated.
  static WNDPROC original;
  static int seen;
  seen = 0;
  EXPECT_EQ(SendMessageW(top, WM_USER + 2, 4, 0), 8);  // sent before: the new procedure must still be found
  original = reinterpret_cast<WNDPROC>(SetWindowLongW(
      top, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER + 2) ++seen;
        return CallWindowProcW(original, h, m, w, l);
      })));
  // The write returns the procedure it replaced, and the new one needs that pointer to pass
  // messages on.
  EXPECT_EQ(original, CALLBACK_Rec);
  // The message passes through the new procedure, which counts it, and on to the old one, which
  // doubles 21 to 42.
  EXPECT_EQ(SendMessageW(top, WM_USER + 2, 21, 0), 42);
  EXPECT_EQ(seen, 1);
  // The new style leaves WS_VISIBLE out while the window is showing, yet the bit must still read
  // as set afterwards.
  SetWindowLongW(top, GWL_STYLE, WS_CAPTION);
  EXPECT_TRUE(GetWindowLongW(top, GWL_STYLE) & WS_VISIBLE);  // visibility is not a style write
  SetWindowLongW(top, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(original));
  EXPECT_EQ(SendMessageW(top, WM_USER + 2, 21, 0), 42);
  // seen stays at 1, so the send after the restore went straight to the old procedure.
  EXPECT_EQ(seen, 1);
  // A window gone answers nothing, however often it was sent to.
  DestroyWindow(top);
  log_.clear();
  EXPECT_EQ(SendMessageW(top, WM_USER + 2, 21, 0), 0);
  EXPECT_TRUE(log_.empty());
}

// The owner reads its window's words and size without the lock; another
// thread's writes must still show, and slots across words keep both halves.
TEST_F(WindowsTest, WordsAndClientSizeAgreeOnEveryThread) {
  // A slot at offset 4 takes its low half from the high half of word 0 and its high half from the
  // low half of word 8. With the values written below it reads 0x7777888811112222.
  HWND top = Top();
  HWND child = Child(top, 7);
  SetWindowLongW(top, 0, 0x1111222233334444);
  SetWindowLongW(top, 8, 0x5555666677778888);
  EXPECT_EQ(SetWindowLongW(top, 4, 0x0A0B0C0D0E0F1011), 0x7777888811112222);  // across both words
  // The low half of the value written at offset 4, 0x0E0F1011, replaced the upper half of word 0;
  // the lower half 0x33334444 is kept.
  EXPECT_EQ(GetWindowLongW(top, 0), 0x0E0F101133334444);
  // The other half, 0x0A0B0C0D, replaced the lower half of word 8, and 0x55556666 above it is
  // kept.
  EXPECT_EQ(GetWindowLongW(top, 8), 0x555566660A0B0C0D);
  // Only 4 of the 16 bytes are left at offset 12, so the slot is 32 bits wide and returns the
  // upper half of word 8. The negative value must come back sign-extended, as -2.
  EXPECT_EQ(SetWindowLongW(top, 12, -2), 0x55556666);  // the 32-bit slot at the end
  EXPECT_EQ(GetWindowLongW(top, 12), -2);
  LONG_PTR seen[5]{};
  RECT seenClient{};
  // Another thread reads what the owner wrote and then writes itself. The join makes its results
  // visible here before they are compared.
  std::thread([&] {
    seen[0] = GetWindowLongW(top, 0);
    seen[1] = GetWindowLongW(top, 4);
    seen[2] = GetWindowLongW(top, 12);
    seen[3] = GetDlgCtrlID(child);
    seen[4] = IsWindowEnabled(child);
    // Replaces the whole word at offset 8 and with it the slot at offset 12, so the reads of
    // offsets 4 and 12 have to come before it.
    SetWindowLongW(top, 8, 0x77);
    SetWindowLongW(top, GWL_USERDATA, 5);
    SetWindowLongW(child, GWL_ID, 9);
    GetClientRect(child, &seenClient);
  }).join();
  EXPECT_EQ(seen[0], 0x0E0F101133334444);
  EXPECT_EQ(seen[1], 0x0A0B0C0D0E0F1011);
  EXPECT_EQ(seen[2], -2);
  EXPECT_EQ(seen[3], 7);
  EXPECT_EQ(seen[4], TRUE);
  EXPECT_EQ(GetWindowLongW(top, 8), 0x77);
  EXPECT_EQ(GetWindowLongW(top, GWL_USERDATA), 5);
  EXPECT_EQ(GetDlgCtrlID(child), 9);
  // The enabled state was read as TRUE by the other thread above; the owner must now see the
  // change and not a remembered value.
  EnableWindow(child, FALSE);
  EXPECT_FALSE(IsWindowEnabled(child));
  EXPECT_EQ(seenClient.right, 50);
  EXPECT_EQ(seenClient.bottom, 40);

  RECT c{};
  MoveWindow(child, 10, 10, 70, 30, FALSE);
  GetClientRect(child, &c);
  EXPECT_EQ(c.right, 70);
  EXPECT_EQ(c.bottom, 30);
  SetWindowLongW(child, GWL_STYLE, WS_CHILD | WS_VISIBLE | WS_BORDER);  // a frame narrows the client area
  GetClientRect(child, &c);
  // A border takes 1 pixel on each side: 70 - 2 = 68, and the height 30 - 2 = 28.
  EXPECT_EQ(c.right, 68);
  EXPECT_EQ(c.bottom, 28);
  DestroyWindow(child);
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(GetClientRect(child, &c));
  EXPECT_EQ(GetWindowLongW(child, GWL_STYLE), 0);
}

TEST_F(WindowsTest, PeekFiltersAndNoRemove) {
  HWND a = Top(u"a"), b = Top(u"b");
  HWND ac = Child(a, 1);
  // Empties the queue of what creation left behind, such as pending paints, so the peeks below see
  // just the four posted messages. Their wParam values 1 to 4 tell them apart.
  Pump();
  PostMessageW(a, WM_USER + 1, 1, 0);
  PostMessageW(b, WM_USER + 1, 2, 0);
  PostMessageW(ac, WM_COMMAND, 3, 0);
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 4, 0);
  MSG m;
  // Looks without taking, so the next peek finds the same message again. The one after that fails,
  // because b had a single message.
  ASSERT_TRUE(PeekMessageW(&m, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.wParam, 2u);
  ASSERT_TRUE(PeekMessageW(&m, b, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PeekMessageW(&m, b, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PeekMessageW(&m, a, WM_COMMAND, WM_COMMAND, PM_REMOVE));  // a child's message counts for a
  EXPECT_EQ(m.hwnd, ac);
  // A window handle of -1 selects messages posted to the thread itself, which have no window; here
  // that is number 4.
  ASSERT_TRUE(PeekMessageW(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.wParam, 4u);
  // Number 1 was posted first but comes out last, since each filter above passed over it and left
  // it queued.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.wParam, 1u);
  // GetMessageW returns 0 for WM_QUIT, which is what ends a usual message loop, and the exit code
  // arrives in wParam.
  PostQuitMessage(3);
  EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.wParam, 3u);
}

TEST_F(WindowsTest, PaintArrivesOnceForSeveralInvalidations) {
  HWND top = Top();
  HWND child = Child(top, 1);
  Pump();
  log_.clear();
  g_watch = {WM_PAINT};
  RECT r1{0, 0, 5, 5}, r2{20, 20, 30, 30};
  InvalidateRect(child, &r1, TRUE);
  InvalidateRect(child, &r2, TRUE);
  InvalidateRect(child, nullptr, FALSE);
  RECT u;
  ASSERT_TRUE(GetUpdateRect(child, &u, FALSE));
  // The two small rectangles reach only to x = 30, so a right edge of 50 shows that the null
  // rectangle widened the region to the whole client area.
  EXPECT_EQ(u.right, 50);
  Pump();
  EXPECT_EQ(Messages(nullptr), (std::vector<UINT>{WM_PAINT}));
  // The default handling of WM_PAINT validated the window; otherwise the paint would arrive again
  // and Pump would not end.
  EXPECT_FALSE(GetUpdateRect(child, &u, FALSE));
  // Validating part keeps the rest; UpdateWindow paints at once.
  log_.clear();
  InvalidateRect(top, &r2, FALSE);
  // r1 does not overlap the invalid r2, so validating it must leave an update region behind.
  ValidateRect(top, &r1);
  EXPECT_TRUE(GetUpdateRect(top, &u, FALSE));
  UpdateWindow(top);
  EXPECT_EQ(Messages(top), (std::vector<UINT>{WM_PAINT}));
  MSG m;
  // UpdateWindow sent the paint directly and the window is valid again, so no second WM_PAINT
  // waits in the queue.
  EXPECT_FALSE(PeekMessageW(&m, top, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

// Counting from the SetTimer calls, the pumps run at 310, 460 and 660 ms. Timer 1 (300 ms) fires
// at the first and third, timer 5 (450 ms) at the second, which gives 1, 5, 1.
TEST_F(WindowsTest, TimersFireInOrderOnTheTestClock) {
  HWND top = Top();
  Pump();
  log_.clear();
  g_watch = {WM_TIMER};
  SetTimer(top, 1, 300, nullptr);
  SetTimer(top, 5, 450, nullptr);
  SetTimer(top, 1, 300, nullptr);  // replaces, does not add
  Pump();
  EXPECT_TRUE(log_.empty());
  test::AdvanceClock(310);
  Pump();
  test::AdvanceClock(150);
  Pump();
  test::AdvanceClock(200);
  Pump();
  std::vector<WPARAM> ids;
  for (auto& e : log_) ids.push_back(e.wParam);
  EXPECT_EQ(ids, (std::vector<WPARAM>{1, 5, 1}));
  // A late queue gets one WM_TIMER per timer, earliest due first.
  log_.clear();
  test::AdvanceClock(5000);
  Pump();
  ids.clear();
  for (auto& e : log_) ids.push_back(e.wParam);
  // Timer 5 last fired at 460 ms and timer 1 at 660 ms. After the long gap each is delivered once,
  // not once per missed period, and 5 comes first.
  EXPECT_EQ(ids, (std::vector<WPARAM>{5, 1}));
  KillTimer(top, 1);
  KillTimer(top, 5);
  log_.clear();
  test::AdvanceClock(5000);
  Pump();
  EXPECT_TRUE(log_.empty());
}

TEST_F(WindowsTest, GetMessageWaitsForATimerOnTheFastClock) {
  HWND top = Top();
  Pump();
  test::SetClockSpeed(1000);
  SetTimer(top, 3, 8000, nullptr);
  MSG m;
  // Other messages, such as paints, may come first and are skipped. GetMessageW has to wake up for
  // the timer by itself, as no other thread posts anything.
  do {
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  } while (m.message != WM_TIMER);
  EXPECT_EQ(m.wParam, 3u);
}

TEST_F(WindowsTest, WorkerSendIsAnsweredInsideAModalLoop) {
  HWND main = Top(u"main");
  Pump();
  std::atomic<LRESULT> answer{0};
  HWND box = nullptr;
  // Declared outside the hook because the thread starts inside the box's loop but is joined after
  // MessageBoxW has returned.
  std::thread worker;
  test::SetModalStartHook([&](HWND dialog) {
    box = dialog;
    EXPECT_FALSE(IsWindowEnabled(main));
    // The worker sends to the UI thread while it runs the box's loop; what
    // it posts after the box's answer waits for the outer loop.
    worker = std::thread([&, dialog] {
      // Blocks the worker until the UI thread answers. If the modal loop did not serve sent
      // messages, the click on the next line would never be posted and the box would stay open.
      answer = SendMessageW(main, WM_USER + 2, 50, 0);
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
      PostMessageW(main, WM_USER + 1, 77, 0);
    });
  });
  int result = MessageBoxW(main, u"続けますか", u"確認", MB_YESNO | MB_ICONQUESTION);
  worker.join();
  EXPECT_EQ(result, IDNO);
  EXPECT_EQ(answer.load(), 100);
  EXPECT_FALSE(IsWindow(box));
  EXPECT_TRUE(IsWindowEnabled(main));
  EXPECT_EQ(GetActiveWindow(), main);
  // Drops whatever was logged while the box was open, so finding 77 after the next pump shows that
  // the message was still queued when the box ended.
  log_.clear();
  g_watch = {WM_USER + 1};
  Pump();
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0].wParam, 77u);
}

TEST_F(WindowsTest, ModalDialogRunAndEndOrder) {
  HWND main = Top(u"main");
  Pump();
  log_.clear();
  g_watch = {WM_ENABLE, WM_ACTIVATE};
  // Logs just the two watched messages, through the recording procedure, because the dialog does
  // not use the "Rec" class. It has no case for WM_CLOSE: the posted close has to reach it as
  // WM_COMMAND with IDCANCEL, which ends the loop with 55.
  HWND dialog = CreateDialogWindow(main, +[](HWND h, UINT m, WPARAM w, LPARAM l) -> INT_PTR {
    if (m == WM_ENABLE || m == WM_ACTIVATE) CALLBACK_Rec(h, m, w, l);
    if (m == WM_COMMAND && LOWORD(w) == IDCANCEL) {
      EndDialog(h, 55);
      return TRUE;
    }
    return FALSE;
  }, 0, u"dlg", WS_POPUP | WS_CAPTION, RECT{0, 0, 100, 100});
  test::SetModalStartHook([&](HWND d) { PostMessageW(d, WM_CLOSE, 0, 0); });
  EXPECT_EQ(RunModalLoop(dialog), 55);
  // The owner is disabled before the dialog becomes active and enabled again before the dialog
  // goes inactive, so at the end it can take the activation back.
  EXPECT_EQ(log_, (std::vector<Entry>{{main, WM_ENABLE, 0},
                                      {main, WM_ACTIVATE, 0},
                                      {dialog, WM_ACTIVATE, 0},
                                      {main, WM_ENABLE, 0},
                                      {dialog, WM_ACTIVATE, 0},
                                      {main, WM_ACTIVATE, 0}}));
  // Both WM_ENABLE entries compare equal whatever their wParam, so these lines tell the disabling
  // from the enabling.
  EXPECT_EQ(log_[0].wParam, static_cast<WPARAM>(FALSE));
  EXPECT_EQ(log_[3].wParam, static_cast<WPARAM>(TRUE));
  EXPECT_EQ(GetActiveWindow(), main);
  DestroyWindow(dialog);
}

// A window goes away with the thread that created it. The join ensures the thread has ended, and a
// live window would have answered the send with 2.
TEST_F(WindowsTest, SendToAnEndedThreadReturnsZero) {
  HWND other = nullptr;
  std::thread t([&] {
    other = CreateWindowExW(0, u"Rec", u"w", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  });
  t.join();
  EXPECT_FALSE(IsWindow(other));
  EXPECT_EQ(SendMessageW(other, WM_USER + 2, 1, 0), 0);
  EXPECT_FALSE(PostMessageW(other, WM_USER + 1, 0, 0));
}

TEST_F(WindowsTest, StylusTapsDoubleTapsAndKeys) {
  HWND top = Top();
  HWND child = Child(top, 1, 10, 10);
  Pump();
  log_.clear();
  g_watch = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_KEYDOWN, WM_CHAR, WM_KEYUP};
  // Taps are given in screen coordinates. The top window has no frame and sits at (0, 0), so (15,
  // 15) falls in the child at (10, 10).
  ASSERT_TRUE(input::InjectStylus(input::Stylus::kDown, 15, 15));
  input::InjectStylus(input::Stylus::kUp, 15, 15);
  // The clock has not moved and the point is one pixel off, so this tap becomes a double click.
  // After the 600 ms step below, the same tap counts as a first one again.
  input::InjectStylus(input::Stylus::kDown, 16, 15);
  input::InjectStylus(input::Stylus::kUp, 16, 15);
  test::AdvanceClock(600);
  input::InjectStylus(input::Stylus::kDown, 16, 15);
  input::InjectStylus(input::Stylus::kUp, 16, 15);
  Pump();
  EXPECT_EQ(Messages(child), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP,
                                                WM_LBUTTONDOWN, WM_LBUTTONUP}));
  log_.clear();
  SetFocus(child);
  // Shift is held while A goes down, so the translated character is a capital A. The injected text
  // arrives as one WM_CHAR for each character.
  input::InjectKey(VK_SHIFT, true);
  input::InjectKey('A', true);
  input::InjectKey('A', false);
  input::InjectKey(VK_SHIFT, false);
  input::InjectText(u"日本");
  Pump();
  std::u16string typed;
  for (auto& e : log_)
    if (e.msg == WM_CHAR) typed.push_back(static_cast<char16_t>(e.wParam));
  EXPECT_EQ(typed, u"A日本");
  // A negative state would mean the key is still held.
  EXPECT_GE(GetKeyState('A'), 0);
  // A disabled window takes no taps.
  EnableWindow(top, FALSE);
  // The point lies over the child, which is itself enabled, but its disabled parent is enough to
  // have the tap refused.
  EXPECT_FALSE(input::InjectStylus(input::Stylus::kDown, 15, 15));
}

// Paints everything it is allowed to in red, so a test can tell from the screen which pixels the
// paint context let through. EndPaint closes the paint that BeginPaint opened and validated.
LRESULT CALLBACK_PaintRed(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_PAINT) return DefWindowProcW(hwnd, msg, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT all{-1000, -1000, 1000, 1000};  // the context keeps it to the visible area
  FillRect(dc, &all, red);
  DeleteObject(red);
  EndPaint(hwnd, &ps);
  return 0;
}

TEST_F(WindowsTest, PaintDrawsOnlyOnTheVisibleClientArea) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = CALLBACK_PaintRed;
  wc.lpszClassName = u"PaintRed";
  // The result is not checked: another test of this process may have registered the same name with
  // the same procedure, and then this call returns 0.
  RegisterClassW(&wc);
  WNDCLASSW bg{};
  bg.lpfnWndProc = DefWindowProcW;
  bg.lpszClassName = u"White";
  // A class background can be a system colour index plus one in place of a brush handle; the added
  // one keeps index 0 distinct from no background.
  bg.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  RegisterClassW(&bg);
  Surface* screen = GetScreenSurface();
  // Also behind a parent that clips its children: they are windows of their
  // own that the front window uncovers.
  for (DWORD clip : {DWORD{0}, DWORD{WS_CLIPCHILDREN}}) {
    SCOPED_TRACE(clip);
    screen->Fill(0);
    HWND back = CreateWindowExW(0, u"White", u"back", WS_VISIBLE | clip, 0, 0, 200, 200, nullptr, nullptr, nullptr,
                                nullptr);
    HWND child = CreateWindowExW(0, u"PaintRed", u"c", WS_CHILD | WS_VISIBLE, 20, 20, 100, 100, back, nullptr,
                                 nullptr, nullptr);
    HWND front = CreateWindowExW(0, u"White", u"front", WS_VISIBLE, 60, 0, 200, 200, nullptr, nullptr, nullptr,
                                 nullptr);
    Pump();
    // The child covers 20 to 120 on both axes and the front window starts at x = 60, so (30, 30)
    // shows the child and (70, 30) the window over it. The screen surface reads as 0xRRGGBB.
    EXPECT_EQ(screen->Get(30, 30), 0xFF0000u);  // the child, uncovered
    EXPECT_EQ(screen->Get(70, 30), 0xFFFFFFu);  // under the front window
    EXPECT_EQ(screen->Get(10, 10), 0xFFFFFFu);  // the back window's own area
    EXPECT_EQ(screen->Get(300, 300), 0u);       // outside every window
    // Moving the front window away uncovers and repaints the child.
    MoveWindow(front, 300, 0, 100, 100, TRUE);
    Pump();
    EXPECT_EQ(screen->Get(70, 30), 0xFF0000u);
    // So does a window closing over it.
    HWND box = CreateWindowExW(0, u"White", u"box", WS_VISIBLE, 50, 50, 100, 100, nullptr, nullptr, nullptr, nullptr);
    Pump();
    // (80, 80) lies both in the child and in the box, which covers 50 to 150.
    EXPECT_EQ(screen->Get(80, 80), 0xFFFFFFu);
    DestroyWindow(box);
    Pump();
    EXPECT_EQ(screen->Get(80, 80), 0xFF0000u);
    // A child brought up to date while its parent still has the uncovered
    // area to erase keeps its picture when the parent paints afterwards.
    box = CreateWindowExW(0, u"White", u"box", WS_VISIBLE, 50, 50, 100, 100, nullptr, nullptr, nullptr, nullptr);
    Pump();
    DestroyWindow(box);
    // Paints the child ahead of its parent. The parent erases its background in the following pump
    // and must leave the child's pixels alone, also without WS_CLIPCHILDREN.
    UpdateWindow(child);
    Pump();
    EXPECT_EQ(screen->Get(80, 80), 0xFF0000u);
    DestroyWindow(front);
    DestroyWindow(back);
  }
}

// A scroll bar taken away (as a page that fits after the screen turned)
// gives its place to the client area, which is painted there: no strip is
// left showing what the screen held before.
TEST_F(WindowsTest, TheClientAreaAFrameGivesUpIsPainted) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = CALLBACK_PaintRed;
  wc.lpszClassName = u"PaintRed";
  RegisterClassW(&wc);
  Surface* screen = GetScreenSurface();
  HWND w = CreateWindowExW(0, u"PaintRed", u"w", WS_VISIBLE | WS_VSCROLL, 0, 0, 200, 200, nullptr, nullptr, nullptr,
                           nullptr);
  // A range of 0 to 400 with a page of 200 leaves something to scroll, so the bar is needed.
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 400, 200, 0, 0};
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  Pump();
  RECT client{};
  GetClientRect(w, &client);
  ASSERT_LT(client.right, 200) << "the bar takes its place";
  screen->Fill(0);  // what the screen held before, not the window's picture
  ShowScrollBar(w, SB_VERT, FALSE);
  Pump();
  GetClientRect(w, &client);
  ASSERT_EQ(client.right, 200);
  EXPECT_EQ(screen->Get(195, 100), 0xFF0000u) << "where the bar was";
  DestroyWindow(w);
}

// A window two levels down in a moved top-level: windows in front at each
// level cover it, ones beside it, hidden or transparent do not.
TEST_F(WindowsTest, VisibleAreaOfANestedChildLeavesOutWindowsInFront) {
  HWND top = CreateWindowExW(0, u"Rec", u"top", WS_VISIBLE | WS_CAPTION, 100, 50, 300, 300, nullptr, nullptr,
                             nullptr, nullptr);
  // The style is added to WS_CHILD, so passing 0 makes a hidden child. Among siblings the one
  // created first is in front, so the order of the calls below matters.
  auto make = [](HWND parent, DWORD style, DWORD exStyle, int x, int y, int w, int h) {
    return CreateWindowExW(exStyle, u"Rec", u"c", WS_CHILD | style, x, y, w, h, parent, nullptr, nullptr, nullptr);
  };
  HWND over = make(top, WS_VISIBLE, 0, 60, 100, 40, 40);  // in front of the container
  HWND container = make(top, WS_VISIBLE, 0, 10, 20, 200, 200);
  HWND front = make(container, WS_VISIBLE, 0, 0, 0, 50, 50);
  make(container, WS_VISIBLE, 0, 150, 150, 20, 20);  // beside
  make(container, 0, 0, 40, 40, 30, 30);              // hidden
  make(container, WS_VISIBLE, WS_EX_TRANSPARENT, 40, 40, 30, 30);
  // Covers 30 to 130 in the container. In its own coordinates, front takes the corner from (0, 0)
  // to (20, 20) and over takes (20, 50) to (60, 90); the sibling at 150 does not reach it.
  HWND target = make(container, WS_VISIBLE, 0, 30, 30, 100, 100);
  POINT origin{0, 0};
  ASSERT_TRUE(ClientToScreen(target, &origin));
  const Region whole(RECT{origin.x, origin.y, origin.x + 100, origin.y + 100});
  Region expected = whole;
  // GetWindowRect gives screen coordinates, the same as the region built from the target's origin,
  // so the rectangles can be subtracted directly.
  for (HWND covering : {over, front}) {
    RECT r{};
    GetWindowRect(covering, &r);
    expected.Subtract(r);
  }
  // Makes sure the two windows really cover part of the target; otherwise the comparison below
  // would prove nothing.
  EXPECT_FALSE(expected == whole);
  EXPECT_EQ(GetVisibleClientRegion(target), expected);
  // Moving the container's parent moves the whole area along.
  SetWindowPos(top, nullptr, 120, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // The top window went from (100, 50) to (120, 60).
  expected.Offset(20, 10);
  EXPECT_EQ(GetVisibleClientRegion(target), expected);
}

// A context a window keeps from GetDC (a state bar, a drawing canvas) draws
// where its window is now: shown after it was taken, moved, scrolled with
// its parent's children, covered, and nowhere once the window is gone.
TEST_F(WindowsTest, AKeptContextFollowsItsWindow) {
  Surface* screen = GetScreenSurface();
  screen->Fill(0);
  HWND top = CreateWindowExW(0, u"Rec", u"top", WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
  HWND bar = CreateWindowExW(0, u"Rec", u"bar", WS_CHILD, 0, 0, 20, 20, top, nullptr, nullptr, nullptr);
  HDC dc = GetDC(bar);  // taken while hidden and not yet placed
  ASSERT_NE(dc, nullptr);
  // A colour value holds red in its lowest byte, while the screen surface reads the same red back
  // as 0xFF0000.
  HBRUSH red = CreateSolidBrush(0x0000FF);
  const RECT square{0, 0, 10, 10};
  // Wipes the screen before drawing, so a square left by an earlier case cannot be taken for the
  // new one.
  auto paint = [&](uint32_t background) {
    screen->Fill(background);
    FillRect(dc, &square, red);
  };
  // The cases run in order and each starts from where the last one left the windows. The bar goes
  // to (100, 200), scrolls to (100, 150) and with its parent reaches (110, 170); the checked point
  // is 5 pixels further in.
  struct Case {
    const char* what;
    std::function<void()> change;
    POINT drawn;  // screen point inside the square; (-1, -1): drawn nowhere
  } cases[] = {
      {"shown and placed", [&] { SetWindowPos(bar, nullptr, 100, 200, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW); }, {105, 205}},
      {"scrolled", [&] { ScrollWindowEx(top, 0, -50, nullptr, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN); },
       {105, 155}},
      {"parent moved", [&] { MoveWindow(top, 10, 20, 300, 300, FALSE); }, {115, 175}},
      {"covered",
       [&] {
         CreateWindowExW(0, u"Rec", u"over", WS_VISIBLE, 100, 160, 50, 50, nullptr, nullptr, nullptr, nullptr);
       },
       {-1, -1}},
      {"destroyed", [&] { DestroyWindow(bar); }, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    paint(0);
    if (c.drawn.x < 0) {
      // Steps of 2 are fine enough, as a drawn square of 10 by 10 pixels could not slip between
      // the sampled points.
      for (int y = 0; y < 300; y += 2)
        for (int x = 0; x < 400; x += 2) ASSERT_EQ(screen->Get(x, y), 0u) << x << "," << y;
    } else {
      EXPECT_EQ(screen->Get(c.drawn.x, c.drawn.y), 0xFF0000u);
      // This point is 15 pixels into the bar, inside its 20 by 20 area but outside the square, so
      // it must keep the background.
      EXPECT_EQ(screen->Get(c.drawn.x + 10, c.drawn.y + 10), 0u);
    }
  }
  DeleteObject(red);
  // The window is already destroyed, so the context is given back without one.
  ReleaseDC(nullptr, dc);
}

}  // namespace
}  // namespace plat

namespace plat {
namespace {

// The presenter's window closed (or the process told to end): the close
// goes to the program's own window, not to a box it shows just then.
TEST_F(WindowsTest, QuitClosesTheOwnerOfTheActiveBox) {
  HWND main = Top(u"main");
  // Passing main as the owner ties the box to it; showing the box makes it the active window,
  // which is the case under test.
  HWND box = Top(u"box", WS_VISIBLE, main);
  ASSERT_EQ(GetActiveWindow(), box);
  log_.clear();
  g_watch = {WM_CLOSE};
  WindowInput().OnQuit();
  Pump();
  // The one WM_CLOSE goes to main, and the active box gets none of its own.
  EXPECT_EQ(log_, (std::vector<Entry>{{main, WM_CLOSE, 0}}));
}

}  // namespace
}  // namespace plat
