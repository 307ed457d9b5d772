/*
 * Drives dialogs built from in-memory templates with scroll requests, wheel messages, keys and
 * resizes, then compares the scroll bar, the stored offset and the fields' places. Open creates
 * the scrolling dialog, so a test calls it before the helpers that read dlg_; the small-dialog
 * test makes its own window instead. Scrolled down by n, the bar reads n, scrollOffset() is -n and
 * a field laid out at y sits at y - n.
 */
#include "quillo/foundation/NXScrollDlg.h"

#include <gtest/gtest.h>

#include "platform/windows/DialogTemplate.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/Windows.h"
#include "quillo/foundation/NXUnFullScreenDlg.h"
#include "quillo/foundation/ScrollFunctions.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

std::string Str(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

constexpr int kWidth = 300;
constexpr int kHeight = 200;

// A dialog of kWidth x kHeight pixels whose edits sit at the given tops
// (40 pixels tall each); the template comes from memory.
class TestScrollDlg : public NXScrollDlg {
 public:
  explicit TestScrollDlg(std::vector<int> tops) : NXScrollDlg(1, nullptr), tops_(std::move(tops)) {
    m_bFullScreen = FALSE;
  }
  BOOL OnInitDialog() override {
    NXScrollDlg::OnInitDialog();
    int id = 100;
    // The edits are put in place, in pixels, before the dialog is resized, so the resize already
    // finds them at their final tops.
    for (int top : tops_) ::plat::MoveWindow(::plat::GetDlgItem(m_hWnd, id++), 10, top, 200, 40, TRUE);
    ::plat::SetWindowPos(m_hWnd, nullptr, 0, 0, kWidth, kHeight, SWP_NOZORDER);
    // TRUE leaves the first focus to the dialog, which gives it to the first edit; the focus test
    // starts from there.
    return TRUE;
  }

 protected:
  bool LoadTemplate(DialogTemplate* out) const override {
    out->style = WS_POPUP | WS_VISIBLE | WS_VSCROLL;
    out->cx = 100;
    out->cy = 100;
    for (size_t i = 0; i < tops_.size(); ++i) {
      // Item i gets the id 100 + i, the numbering OnInitDialog counts through. The size given here
      // is replaced there.
      out->items.push_back({WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0, 0, 0, 10, 10, static_cast<int>(100 + i), u"Edit",
                            u"field " + std::u16string(1, static_cast<char16_t>(u'1' + i))});
    }
    return true;
  }

 private:
  std::vector<int> tops_;
};

class ScrollTest : public quillo_test::QuilloTest {
 protected:
  void Open(std::vector<int> tops) {
    dlg_ = std::make_unique<TestScrollDlg>(std::move(tops));
    ASSERT_TRUE(dlg_->Create(1u, nullptr));
    driver_->PumpUntilIdle();
  }
  void TearDown() override {
    // A test that stopped early may have no dialog or no window, hence both checks.
    if (dlg_ && dlg_->m_hWnd) dlg_->DestroyWindow();
    dlg_.reset();
    QuilloTest::TearDown();
  }
  // The position travels in the high word and matters only to the two thumb codes.
  void Request(WORD code, int pos = 0) {
    ::plat::SendMessageW(dlg_->m_hWnd, WM_VSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)), 0);
    driver_->PumpUntilIdle();
  }
  // The program's message loop: each message is pre-translated by the
  // windows it passes through before it is dispatched.
  void PumpLikeTheLoop() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (CWnd::WalkPreTranslateTree(dlg_->m_hWnd, &m)) continue;
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  // Goes through PumpLikeTheLoop because the dialog follows the focus in PreTranslateMessage,
  // which a plain dispatch would bypass.
  void Key(UINT vk) {
    input::InjectKey(vk, true);
    input::InjectKey(vk, false);
    PumpLikeTheLoop();
  }
  int Pos() const { return GetScrollPosition(dlg_->m_hWnd, SB_VERT); }
  // The edit's top in the dialog's client coordinates.
  RECT FieldRect(int id) const {
    RECT r;
    ::plat::GetWindowRect(::plat::GetDlgItem(dlg_->m_hWnd, id), &r);
    // A count of 2 treats the rectangle as two points, so both corners are converted from screen
    // to client coordinates.
    MapWindowPoints(nullptr, dlg_->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  int ClientHeight() const {
    RECT c;
    ::plat::GetClientRect(dlg_->m_hWnd, &c);
    return c.bottom;
  }
  std::unique_ptr<TestScrollDlg> dlg_;
};

TEST_F(ScrollTest, ContentShorterThanTheClientNeverMoves) {
  // The lower edit ends at 60 + 40 = 100, inside the client, so even a thumb position of 100 has
  // nowhere to go.
  Open({10, 60});
  for (WORD code : {SB_LINEDOWN, SB_PAGEDOWN, SB_BOTTOM, SB_THUMBTRACK}) {
    Request(code, 100);
    EXPECT_EQ(Pos(), 0) << code;
    EXPECT_EQ(FieldRect(100).top, 10) << code;
    EXPECT_EQ(dlg_->scrollOffset(), 0) << code;
  }
}

TEST_F(ScrollTest, RequestsStopAtBothEnds) {
  Open({0, 100, 200, 300, 400, 460});  // content 500 tall
  const int end = 500 - ClientHeight();
  // The cases share one dialog, and each starts where the one before stopped: a line is 10 and a
  // page 30, so 0 goes to 10, 40, 30 and back to 0. The thumb request for 900 is cut to the end,
  // and the last page goes from 120 to 150.
  struct Case {
    WORD code;
    int pos;
    int expected;
  } cases[] = {
      {SB_LINEDOWN, 0, 10}, {SB_PAGEDOWN, 0, 40}, {SB_LINEUP, 0, 30},      {SB_PAGEUP, 0, 0},
      {SB_LINEUP, 0, 0},    {SB_BOTTOM, 0, end},  {SB_THUMBTRACK, 900, end}, {SB_TOP, 0, 0},
      {SB_THUMBPOSITION, 120, 120}, {SB_PAGEDOWN, 0, 150},
  };
  for (const Case& c : cases) {
    Request(c.code, c.pos);
    EXPECT_EQ(Pos(), c.expected) << c.code << " " << c.pos;
    EXPECT_EQ(dlg_->scrollOffset(), -c.expected);
    EXPECT_EQ(FieldRect(100).top, -c.expected);
  }
}

TEST_F(ScrollTest, WheelMovesThirtyWhateverTheDeltaAndStopsAtTheTop) {
  Open({0, 460});
  auto wheel = [&](int16_t delta) {
    MSG msg{dlg_->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), 0, 0, {}};
    // The scroll happens during pre-translation, yet the answer is FALSE: the message is not
    // consumed.
    EXPECT_FALSE(dlg_->PreTranslateMessage(&msg));
    driver_->PumpUntilIdle();
  };
  wheel(-1);
  EXPECT_EQ(Pos(), 30);
  wheel(-480);
  EXPECT_EQ(Pos(), 60);
  // From 10, a full step of 30 upwards would pass the start; the view stops at 0.
  Request(SB_THUMBTRACK, 10);
  wheel(120);
  EXPECT_EQ(Pos(), 0);
  EXPECT_EQ(FieldRect(100).top, 0);
}

TEST_F(ScrollTest, FocusedFieldEndsFlushWithTheClientEdge) {
  Open({0, 100, 460});
  ASSERT_EQ(::plat::GetFocus(), ::plat::GetDlgItem(dlg_->m_hWnd, 100));
  Key(VK_TAB);
  Key(VK_TAB);
  ASSERT_EQ(::plat::GetFocus(), ::plat::GetDlgItem(dlg_->m_hWnd, 102));
  // The view scrolls only as far as the edit needs, so its bottom, not its top, meets the client's
  // edge.
  EXPECT_EQ(FieldRect(102).bottom, ClientHeight());
  // Tab wraps from the last edit to the first, which pulls the view back to the start.
  Key(VK_TAB);
  EXPECT_EQ(FieldRect(100).top, 0);
}

TEST_F(ScrollTest, GrowingWhileScrolledFillsTheSpaceButNoFurtherThanTheStart) {
  Open({20, 460});
  ::plat::SetFocus(::plat::GetDlgItem(dlg_->m_hWnd, 101));  // the view follows the focus on a resize
  Request(SB_BOTTOM);
  ASSERT_EQ(FieldRect(101).bottom, ClientHeight());
  RECT w;
  ::plat::GetWindowRect(dlg_->m_hWnd, &w);
  ::plat::SetWindowPos(dlg_->m_hWnd, nullptr, 0, 0, kWidth, kHeight + 100, SWP_NOZORDER | SWP_NOMOVE);
  driver_->PumpUntilIdle();
  // The window grew by 100 and the view moved back by as much, so no gap opens below the last
  // edit.
  EXPECT_EQ(FieldRect(101).bottom, ClientHeight());
  // Taller than the content: back at the start and no further.
  ::plat::SetWindowPos(dlg_->m_hWnd, nullptr, 0, 0, kWidth, 700, SWP_NOZORDER | SWP_NOMOVE);
  driver_->PumpUntilIdle();
  // The first edit was laid out at 20, so 20 is its unscrolled place.
  EXPECT_EQ(FieldRect(100).top, 20);
  EXPECT_EQ(dlg_->scrollOffset(), 0);
}

TEST_F(ScrollTest, ScreenshotOfAScrolledDialog) {
  Open({0, 60, 120, 180, 240, 300});
  // The content ends at 300 + 40 = 340 and the client is at most 200 tall, so 90 is within the
  // range and is not cut back.
  Request(SB_THUMBTRACK, 90);
  std::string why;
  EXPECT_TRUE(test::TestDriver::MatchesReference(driver_->Capture(dlg_->m_hWnd),
                                                 QUILLO_TESTDATA "/scrolled_dialog.png", &why))
      << why;
}

// A dialog of its own size: 200 x 120.
class TestSmallDlg : public NXUnFullScreenDlg {
 public:
  // The size set here, not the 50 x 50 of the template, is the one the dialog must return to.
  TestSmallDlg() : NXUnFullScreenDlg(1, nullptr) { SetSize(200, 120); }

 protected:
  bool LoadTemplate(DialogTemplate* out) const override {
    out->style = WS_POPUP | WS_VISIBLE;
    out->cx = 50;
    out->cy = 50;
    return true;
  }
};

TEST_F(ScrollTest, NotFullScreenDialogReturnsToItsSizeCentred) {
  TestSmallDlg dlg;
  ASSERT_TRUE(dlg.Create(1u, nullptr));
  driver_->PumpUntilIdle();
  const SIZE screen = GetScreenSize();
  // On a screen of 240 x 320 this would be 20, 100, 220, 220.
  const RECT centred{(screen.cx - 200) / 2, (screen.cy - 120) / 2, (screen.cx - 200) / 2 + 200,
                     (screen.cy - 120) / 2 + 120};
  RECT r;
  ::plat::GetWindowRect(dlg.m_hWnd, &r);
  EXPECT_EQ(Str(r), Str(centred));
  EXPECT_EQ(dlg.GetExStyle() & (WS_EX_CAPTIONOKBTN | WS_EX_NODRAG), WS_EX_CAPTIONOKBTN | WS_EX_NODRAG);
  ::plat::SetWindowPos(dlg.m_hWnd, nullptr, 0, 0, 300, 300, SWP_NOZORDER);
  driver_->PumpUntilIdle();
  ::plat::GetWindowRect(dlg.m_hWnd, &r);
  // The resize to 300 x 300 at the corner has been undone, in both size and place.
  EXPECT_EQ(Str(r), Str(centred));
  // A move alone stays.
  ::plat::SetWindowPos(dlg.m_hWnd, nullptr, 5, 7, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
  driver_->PumpUntilIdle();
  ::plat::GetWindowRect(dlg.m_hWnd, &r);
  // The size is kept at the new place: 5 + 200 = 205 and 7 + 120 = 127.
  EXPECT_EQ(Str(r), "5,7,205,127");
  dlg.DestroyWindow();
}

}  // namespace
