// Frames, the work area and scroll bars: the geometry of every style the
// program uses agrees with AdjustWindowRectEx and the metrics; taps on the
// frame reach the caption's OK button and the scroll bars' requests.
#include "platform/windows/NonClient.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/Screen.h"
#include "platform/drawing/SystemColors.h"
#include "platform/testdriver/TestDriver.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Metrics.h"
#include "platform/windows/Paint.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/Windows.h"

namespace plat {
namespace {

// Creates windows with many styles and compares their client areas, hit tests and scroll requests
// with values computed from the metrics. NcProc records scroll and command messages in globals,
// the driver or injected stylus events cause them, and the tests compare the recorded lists. The
// fixture clears those two lists before a test and destroys the windows after it, so a test sees
// only messages from its own windows. Expected positions are derived from GetFrameParts and
// GetSystemMetrics wherever the layout depends on them.
struct Request {
  UINT msg;
  WORD code;
  int pos;
  bool operator==(const Request&) const = default;
};
std::vector<Request> g_requests;
std::vector<WPARAM> g_commands;
// Not cleared by the fixture; a test that reads it sets it to zero first.
int g_sizes;
// The lParam of the last scroll message: 0 from a window's own bar, the control's handle from a
// scroll-bar control.
LPARAM g_scrollControl;

LRESULT NcProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_VSCROLL:
    case WM_HSCROLL:
      // The position is the high word, read as signed 16 bits, so 0xFFFF is recorded as -1 and not
      // 65535.
      g_requests.push_back({msg, LOWORD(wParam), static_cast<int16_t>(HIWORD(wParam))});
      g_scrollControl = lParam;
      return 0;
    case WM_COMMAND: g_commands.push_back(wParam); return 0;
    // Counted and then passed on, so the default handling still runs.
    case WM_SIZE: ++g_sizes; break;
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A frame of its own: 5 pixels everywhere.
LRESULT OwnFrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Answered without the default handling, so the styles have no say in this frame.
  if (msg == WM_NCCALCSIZE) {
    RECT* r = reinterpret_cast<RECT*>(lParam);
    *r = RECT{r->left + 5, r->top + 5, r->right - 5, r->bottom - 5};
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class NonClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A window class stays registered for the process, while SetUp runs for every test, so
    // registration happens once.
    static bool registered = false;
    if (!registered) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = NcProc;
      wc.lpszClassName = u"Nc";
      // A class background may be a system colour index plus one; the added one keeps index 0
      // apart from a null brush.
      wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t{COLOR_WINDOW + 1});
      RegisterClassW(&wc);
      wc.lpfnWndProc = OwnFrameProc;
      wc.lpszClassName = u"OwnFrame";
      RegisterClassW(&wc);
      registered = true;
    }
    g_requests.clear();
    g_commands.clear();
  }
  void TearDown() override {
    for (HWND h : test::LocalTopLevelWindows()) DestroyWindow(h);
    // Puts the screen back upright, since a turn made by one test would change the work area of
    // the next.
    SetScreenLandscape(false);
  }
  test::TestDeviceRoot root_;
  test::TestDriver driver_;
};

TEST_F(NonClientTest, GeometryOfEveryStyleAgreesWithAdjustAndTheMetrics) {
  const int border = GetSystemMetrics(SM_CXBORDER), dlg = GetSystemMetrics(SM_CXDLGFRAME),
            edge = GetSystemMetrics(SM_CXEDGE), cap = GetSystemMetrics(SM_CYCAPTION),
            vbar = GetSystemMetrics(SM_CXVSCROLL), hbar = GetSystemMetrics(SM_CYHSCROLL);
  EXPECT_EQ(cap, 26);
  // side is the inset at the left, right and bottom, and top includes the caption; right and
  // bottom hold only what scroll bars add. WS_CAPTION contains the WS_DLGFRAME bit, so captioned
  // cases expect the dialog frame even where the style does not name it.
  struct Case {
    const char* name;
    DWORD style, ex;
    int side, top;   // frame without scroll bars
    int right, bottom;  // scroll bars
  } cases[] = {
      {"popup", WS_POPUP, 0, 0, 0, 0, 0},
      {"captioned dialog", WS_POPUP | WS_CAPTION, 0, dlg, dlg + cap, 0, 0},
      {"modal frame with caption", WS_POPUP | WS_CAPTION, WS_EX_DLGMODALFRAME, dlg, dlg + cap, 0, 0},
      {"modal frame", WS_POPUP, WS_EX_DLGMODALFRAME, dlg, dlg, 0, 0},
      {"dialog frame", WS_POPUP | WS_DLGFRAME, 0, dlg, dlg, 0, 0},
      {"caption and OK", WS_POPUP | WS_CAPTION, WS_EX_CAPTIONOKBTN | WS_EX_NODRAG, dlg, dlg + cap, 0, 0},
      {"overlapped window", WS_OVERLAPPEDWINDOW, 0, dlg, dlg + cap, 0, 0},
      {"bordered child", WS_CHILD | WS_BORDER, 0, border, border, 0, 0},
      {"client edge", WS_CHILD, WS_EX_CLIENTEDGE, edge, edge, 0, 0},
      {"border and client edge", WS_CHILD | WS_BORDER, WS_EX_CLIENTEDGE, border + edge, border + edge, 0, 0},
      {"static edge", WS_CHILD, WS_EX_STATICEDGE, 1, 1, 0, 0},
      {"scrolling page", WS_CHILD | WS_VSCROLL, 0, 0, 0, vbar, 0},
      {"edit with both bars", WS_CHILD | WS_BORDER | WS_VSCROLL | WS_HSCROLL, 0, border, border, vbar, hbar},
      {"list with a horizontal bar", WS_CHILD | WS_HSCROLL, WS_EX_CLIENTEDGE, edge, edge, 0, hbar},
  };
  // The parent for the cases with WS_CHILD, which cannot be created without one.
  HWND host = CreateWindowExW(0, u"Nc", u"host", WS_POPUP | WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr, nullptr,
                              nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool child = c.style & WS_CHILD;
    HWND w = CreateWindowExW(c.ex, u"Nc", u"t", c.style | WS_VISIBLE, 10, 20, 300, 200, child ? host : nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    RECT wr, cr;
    GetWindowRect(w, &wr);
    GetClientRect(w, &cr);
    EXPECT_EQ(wr.right - wr.left, 300);
    // The side counts twice. For the edit with both bars, a border of 1 and bars of 26 give 300 -
    // 2 - 26, so 272 wide, and 200 - 1 - 1 - 26, so 172 high.
    EXPECT_EQ(cr.right, 300 - 2 * c.side - c.right);
    EXPECT_EQ(cr.bottom, 200 - c.top - c.side - c.bottom);
    POINT o{0, 0};
    ClientToScreen(w, &o);
    // The client origin in screen coordinates shows that the inset is on the correct side, which
    // the size alone would not.
    EXPECT_EQ(o.x - wr.left, c.side);
    EXPECT_EQ(o.y - wr.top, c.top);
    // AdjustWindowRectEx leaves the scroll bars out.
    RECT adj{o.x, o.y, o.x + cr.right, o.y + cr.bottom};
    // The reverse way: growing the client rectangle by the frame must give the window again, short
    // of the bars.
    ASSERT_TRUE(AdjustWindowRectEx(&adj, c.style, FALSE, c.ex));
    EXPECT_EQ(adj.left, wr.left);
    EXPECT_EQ(adj.top, wr.top);
    EXPECT_EQ(adj.right + c.right, wr.right);
    EXPECT_EQ(adj.bottom + c.bottom, wr.bottom);
    DestroyWindow(w);
  }
}

// Compares windows placed by default and by maximising with the work area, then turns the screen
// and checks that the default one was resized with no call on it.
TEST_F(NonClientTest, DefaultAndMaximisedWindowsTakeTheWorkAreaAndFollowATurn) {
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.top, GetSystemMetrics(SM_CYTITLEBAR_PHONE));
  EXPECT_EQ(work.bottom, 640 - GetSystemMetrics(SM_CYSOFTKEYBAR_PHONE));
  EXPECT_EQ(work.right, 480);
  // SM_CYFULLSCREEN has to equal the height between the two shell bars.
  EXPECT_EQ(work.bottom - work.top, GetSystemMetrics(SM_CYFULLSCREEN));
  HWND def = CreateWindowExW(0, u"Nc", u"d", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             nullptr, nullptr, nullptr, nullptr);
  HWND max = CreateWindowExW(0, u"Nc", u"m", WS_POPUP, 5, 5, 50, 50, nullptr, nullptr, nullptr, nullptr);
  // The window was made 50 by 50, so matching the work area can only come from the maximising.
  ShowWindow(max, SW_MAXIMIZE);
  RECT r;
  GetWindowRect(def, &r);
  EXPECT_EQ(r.top, work.top);
  EXPECT_EQ(r.bottom, work.bottom);
  GetWindowRect(max, &r);
  EXPECT_EQ(r.top, work.top);
  EXPECT_EQ(r.bottom, work.bottom);
  SetScreenLandscape(true);
  // Queried again because the rectangle is a copy taken before the turn. Width and height swap,
  // and the bars now come off a height of 480.
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(work.right, 640);
  EXPECT_EQ(work.bottom, 480 - GetSystemMetrics(SM_CYSOFTKEYBAR_PHONE));
  GetWindowRect(def, &r);
  EXPECT_EQ(r.right, 640);
  EXPECT_EQ(r.bottom, work.bottom);
}

TEST_F(NonClientTest, AWindowsOwnFrameAndAStyleChangeSetTheClientArea) {
  HWND own = CreateWindowExW(0, u"OwnFrame", u"o", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80, nullptr, nullptr, nullptr,
                             nullptr);
  RECT r;
  GetClientRect(own, &r);
  // 100 - 5 - 5 leaves 90, and 80 - 5 - 5 leaves 70.
  EXPECT_EQ(r.right, 90);
  EXPECT_EQ(r.bottom, 70);
  POINT o{0, 0};
  ClientToScreen(own, &o);
  EXPECT_EQ(o.x, 5);
  // Adding a border shrinks the client area at once and tells the window.
  HWND w = CreateWindowExW(0, u"Nc", u"w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80, nullptr, nullptr, nullptr, nullptr);
  // Reset after creation, so that only the size message caused by the style change is counted.
  g_sizes = 0;
  SetWindowLongW(w, GWL_STYLE, GetWindowLongW(w, GWL_STYLE) | static_cast<LONG_PTR>(WS_BORDER));
  GetClientRect(w, &r);
  // One pixel of border on either side: 100 - 2.
  EXPECT_EQ(r.right, 98);
  EXPECT_EQ(g_sizes, 1);
  // Hit testing follows the frame.
  EXPECT_EQ(SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(0, 0)), HTBORDER);
  // The window's corner is at 0, 0, so screen and window coordinates are the same here. The next
  // point, at 150, lies beyond its width of 100.
  EXPECT_EQ(SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(50, 40)), HTCLIENT);
  EXPECT_EQ(SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(150, 40)), HTNOWHERE);
}

TEST_F(NonClientTest, TheCaptionOkButtonSendsIdok) {
  HWND dlg = CreateWindowExW(WS_EX_CAPTIONOKBTN, u"Nc", u"確認", WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 100, 400,
                             200, nullptr, nullptr, nullptr, nullptr);
  driver_.PumpUntilIdle();
  FrameParts p;
  ASSERT_TRUE(GetFrameParts(dlg, &p));
  // Parts are in window coordinates, so the window's position of 40, 100 is added to get a screen
  // point. The same holds for the taps below.
  EXPECT_EQ(SendMessageW(dlg, WM_NCHITTEST, 0, MAKELPARAM(40 + p.okButton.left + 2, 100 + p.okButton.top + 2)), HTCLOSE);
  driver_.TapAt(40 + p.caption.left + 20, 100 + p.caption.top + 10);  // the caption itself
  // A tap elsewhere on the caption must send no command, which also makes the single command
  // expected next come from the button.
  EXPECT_TRUE(g_commands.empty());
  driver_.TapAt(40 + (p.okButton.left + p.okButton.right) / 2, 100 + (p.okButton.top + p.okButton.bottom) / 2);
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(LOWORD(g_commands[0]), IDOK);
}

TEST_F(NonClientTest, ScrollInfoIsClampedAndShowsOrHidesTheBar) {
  HWND w = CreateWindowExW(0, u"Nc", u"s", WS_POPUP | WS_VISIBLE, 0, 0, 200, 300, nullptr, nullptr, nullptr, nullptr);
  // The highest position is max - page + 1 when there is a page: 100 - 10 + 1 gives 91. A page is
  // cut to the number of positions, 101 for 0 to 100, which leaves only position 0 and nothing to
  // scroll, so the bar goes. The range 0 to 300 has 301 positions, so a page of 301 just fills it.
  struct Case {
    int min, max;
    UINT page;
    int pos;
    int wantPos;
    UINT wantPage;
    bool shown;
  } cases[] = {
      {0, 100, 10, 50, 50, 10, true},    // inside
      {0, 100, 10, 200, 91, 10, true},   // max - page + 1
      {0, 100, 10, -5, 0, 10, true},     // below min
      {0, 100, 0, 100, 100, 0, true},    // no page: up to max
      {0, 100, 500, 30, 0, 101, false},  // page larger than the range: cut, bar hidden
      {0, 300, 301, 0, 0, 301, false},   // content as tall as the page
      {10, 10, 0, 0, 10, 0, false},      // empty range
  };
  for (const Case& c : cases) {
    SCROLLINFO si{sizeof si, SIF_ALL, c.min, c.max, c.page, c.pos, 0};
    // The call returns the position after clamping, not the one asked for.
    EXPECT_EQ(SetScrollInfo(w, SB_VERT, &si, TRUE), c.wantPos);
    SCROLLINFO got{sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(w, SB_VERT, &got));
    EXPECT_EQ(got.nPos, c.wantPos);
    EXPECT_EQ(got.nPage, c.wantPage);
    // The style bit is what says whether the bar is shown, and the client width below must agree
    // with it.
    EXPECT_EQ((GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL) != 0, c.shown) << c.max << " " << c.page;
    RECT cr;
    GetClientRect(w, &cr);
    EXPECT_EQ(cr.right, c.shown ? 200 - GetSystemMetrics(SM_CXVSCROLL) : 200);
  }
  // A page of 50 exceeds the 11 positions of 0 to 10 and would hide the bar; SIF_DISABLENOSCROLL
  // keeps it.
  SCROLLINFO keep{sizeof keep, SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 10, 50, 0, 0};
  SetScrollInfo(w, SB_VERT, &keep, TRUE);
  EXPECT_TRUE(GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL);
  SetScrollRange(w, SB_HORZ, 0, 50, TRUE);
  // SetScrollPos answers with the previous position, here 0.
  EXPECT_EQ(SetScrollPos(w, SB_HORZ, 20, TRUE), 0);
  EXPECT_EQ(GetScrollPos(w, SB_HORZ), 20);
  ShowScrollBar(w, SB_BOTH, FALSE);
  EXPECT_FALSE(GetWindowLongW(w, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL));
  EXPECT_EQ(GetScrollPos(nullptr, SB_VERT), 0);
}

// A window whose bar scrolls 0..100 by a page of 20, at 40.
HWND ScrollingWindow(DWORD bars) {
  HWND w = CreateWindowExW(0, u"Nc", u"s", WS_POPUP | WS_VISIBLE | bars, 100, 100, 200, 300, nullptr, nullptr, nullptr,
                           nullptr);
  // The highest position is 100 - 20 + 1, so 81; the drag test relies on that number.
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 100, 20, 40, 0};
  if (bars & WS_VSCROLL) SetScrollInfo(w, SB_VERT, &si, TRUE);
  if (bars & WS_HSCROLL) SetScrollInfo(w, SB_HORZ, &si, TRUE);
  return w;
}

TEST_F(NonClientTest, TapsOnAWindowsScrollBarSendEveryRequest) {
  HWND w = ScrollingWindow(WS_VSCROLL | WS_HSCROLL);
  driver_.PumpUntilIdle();
  FrameParts p;
  ASSERT_TRUE(GetFrameParts(w, &p));
  // Screen coordinates, from the window's corner at 100, 100.
  const int x = 100 + (p.vscroll.left + p.vscroll.right) / 2, top = 100 + p.vscroll.top,
            bottom = 100 + p.vscroll.bottom, bar = GetSystemMetrics(SM_CXVSCROLL);
  // Track 300-26-2*26 pixels long, thumb a fifth of 101 positions, at 40.
  const int track = p.vscroll.bottom - p.vscroll.top - 2 * bar;
  // With bars of 26 the track is 300 - 26 - 52, so 222. The thumb is 222 * 20 / 101, so 43 long,
  // and starts 40 * 179 / 81, so 88 pixels below the up arrow. 81 is the highest position, reached
  // when the thumb has crossed the free 179 pixels.
  const int thumbLen = track * 20 / 101, thumbTop = top + bar + 40 * (track - thumbLen) / 81;
  using R = Request;
  const UINT V = WM_VSCROLL;
  // The held arrow sends one request at the press and six more at 400, 500, 600, 700, 800 and 900
  // ms. The lift falls on 1000 ms, the tick of the next repeat, and goes first, so seven are
  // expected.
  struct Case {
    const char* name;
    std::function<void()> act;
    std::vector<Request> want;
  } cases[] = {
      {"up arrow", [&] { driver_.TapAt(x, top + 3); }, {R{V, SB_LINEUP, 0}, R{V, SB_ENDSCROLL, 0}}},
      {"down arrow", [&] { driver_.TapAt(x, bottom - 3); }, {R{V, SB_LINEDOWN, 0}, R{V, SB_ENDSCROLL, 0}}},
      {"above the thumb", [&] { driver_.TapAt(x, top + bar + 2); }, {R{V, SB_PAGEUP, 0}, R{V, SB_ENDSCROLL, 0}}},
      {"below the thumb", [&] { driver_.TapAt(x, bottom - bar - 2); }, {R{V, SB_PAGEDOWN, 0}, R{V, SB_ENDSCROLL, 0}}},
      // Held for a second: first repeat at 400 ms, then every 100 ms.
      {"held arrow",
       [&] { driver_.HoldAt(x, bottom - 3, 1000); },
       {R{V, SB_LINEDOWN, 0}, R{V, SB_LINEDOWN, 0}, R{V, SB_LINEDOWN, 0}, R{V, SB_LINEDOWN, 0}, R{V, SB_LINEDOWN, 0},
        R{V, SB_LINEDOWN, 0}, R{V, SB_LINEDOWN, 0}, R{V, SB_ENDSCROLL, 0}}},
      // Dragged past the end and back beyond the top (the position stays
      // where the owner left it: 40).
      {"thumb dragged",
       [&] {
         // The four events are queued before anything is pumped, so the press finds its moves and
         // lift waiting. Both moves go beyond the track, and the positions stop at 81 and 0.
         input::InjectStylus(input::Stylus::kDown, x, thumbTop + 2);
         input::InjectStylus(input::Stylus::kMove, x, bottom + 40);
         input::InjectStylus(input::Stylus::kMove, x, top - 40);
         input::InjectStylus(input::Stylus::kUp, x, top - 40);
         driver_.PumpUntilIdle();
       },
       {R{V, SB_THUMBTRACK, 81}, R{V, SB_THUMBTRACK, 0}, R{V, SB_THUMBPOSITION, 0}, R{V, SB_ENDSCROLL, 0}}},
      {"thumb tapped", [&] { driver_.TapAt(x, thumbTop + 2); }, {R{V, SB_THUMBPOSITION, 40}, R{V, SB_ENDSCROLL, 0}}},
      {"left arrow",
       [&] { driver_.TapAt(100 + p.hscroll.left + 3, 100 + p.hscroll.top + 3); },
       {R{WM_HSCROLL, SB_LINELEFT, 0}, R{WM_HSCROLL, SB_ENDSCROLL, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one window and one list. NcProc never sets a new position, so the bar is
    // still at 40 for the next case.
    g_requests.clear();
    c.act();
    EXPECT_EQ(g_requests, c.want);
    // Names the entry that differs when the lists do not match; bounded by both lengths because
    // the check above does not stop the test.
    for (size_t i = 0; i < g_requests.size() && i < c.want.size(); ++i)
      EXPECT_EQ(g_requests[i].code, c.want[i].code) << i << " pos " << g_requests[i].pos;
  }
  EXPECT_EQ(g_scrollControl, 0);
  // Disabled arrows take no taps.
  EnableScrollBar(w, SB_VERT, ESB_DISABLE_DOWN);
  g_requests.clear();
  driver_.TapAt(x, bottom - 3);
  EXPECT_TRUE(g_requests.empty());
}

TEST_F(NonClientTest, TheScrollBarControlTellsItsParent) {
  HWND parent = CreateWindowExW(0, u"Nc", u"p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr, nullptr,
                                nullptr);
  // For a child window the menu argument carries its id, here 77.
  HWND bar = CreateWindowExW(0, kScrollBarClass, u"", WS_CHILD | WS_VISIBLE | SBS_VERT, 250, 0, 26, 300, parent,
                             reinterpret_cast<HMENU>(uintptr_t{77}), nullptr, nullptr);
  ASSERT_NE(bar, nullptr);
  // Without a page the position may go up to max itself, so 5 of 0 to 10 is kept as it is.
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 10, 0, 5, 0};
  EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &si, TRUE), 5);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 5);
  EXPECT_EQ(GetScrollPos(parent, SB_CTL), 0);  // not a scroll-bar control
  // The control is 300 high and starts at the top of the parent, so 3 falls in its upper arrow and
  // 296 in its lower one.
  driver_.TapAt(260, 3);
  driver_.TapAt(260, 296);
  // Keys go to the window with the focus, so the control must have it before Home and End.
  SetFocus(bar);
  driver_.Key(VK_HOME);
  driver_.Key(VK_END);
  using R = Request;
  // Taps and keys alike are followed by SB_ENDSCROLL, and the messages arrive at the parent, whose
  // procedure records them.
  EXPECT_EQ(g_requests, (std::vector<Request>{R{WM_VSCROLL, SB_LINEUP, 0}, R{WM_VSCROLL, SB_ENDSCROLL, 0},
                                              R{WM_VSCROLL, SB_LINEDOWN, 0}, R{WM_VSCROLL, SB_ENDSCROLL, 0},
                                              R{WM_VSCROLL, SB_TOP, 0}, R{WM_VSCROLL, SB_ENDSCROLL, 0},
                                              R{WM_VSCROLL, SB_BOTTOM, 0}, R{WM_VSCROLL, SB_ENDSCROLL, 0}}));
  // The parent can tell which control scrolled by its handle.
  EXPECT_EQ(g_scrollControl, reinterpret_cast<LPARAM>(bar));
}

TEST_F(NonClientTest, UpdateRegionAsARegion) {
  HWND w = CreateWindowExW(0, u"Nc", u"r", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
  driver_.PumpUntilIdle();
  // GetUpdateRgn fills a region that must already exist, so an empty one is made to receive the
  // result.
  HRGN got = CreateRectRgn(0, 0, 0, 0);
  // Pumping has painted the new window, so nothing is left to update.
  EXPECT_EQ(GetUpdateRgn(w, got, FALSE), NULLREGION);
  HRGN a = CreateRectRgn(10, 10, 20, 20), b = CreateRectRgn(50, 50, 60, 70);
  // The result may replace one of the sources. Two rectangles that do not touch make a complex
  // region.
  CombineRgn(a, a, b, RGN_OR);
  ASSERT_TRUE(InvalidateRgn(w, a, FALSE));
  EXPECT_EQ(GetUpdateRgn(w, got, FALSE), COMPLEXREGION);
  EXPECT_TRUE(PtInRegion(got, 55, 65));
  // The point lies inside the box round both rectangles but in neither, so this fails if only the
  // bounding box were kept.
  EXPECT_FALSE(PtInRegion(got, 30, 30));
  EXPECT_EQ(GetUpdateRgn(nullptr, got, FALSE), 0);
  // InvalidateRgn leaves the region with its caller, who still has to delete it.
  DeleteObject(a);
  DeleteObject(b);
  DeleteObject(got);
}

}  // namespace
}  // namespace plat
