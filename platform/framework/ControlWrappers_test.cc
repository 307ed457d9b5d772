// The control wrappers: bitmap buttons from the resource library, owner
// drawing reflected to the control or left to the parent, and the text
// reads of list and combo boxes that never write past their buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/framework/BarCtrls.h"
#include "platform/framework/ButtonCtrls.h"
#include "platform/framework/GdiObjects.h"
#include "platform/framework/ListBoxCtrls.h"
#include "platform/framework/WinApp.h"
#include "platform/drawing/SystemColors.h"
#include "platform/modules/Modules.h"
#include "platform/testdriver/TestDriver.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/windows/Dialog.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/Windows.h"

namespace plat {
namespace {

std::vector<std::string> g_drawn;

// A parent that draws owner-drawn items nobody else drew.
class Host : public CWnd {
 protected:
  void OnDrawItem(int id, DRAWITEMSTRUCT*) { g_drawn.push_back("parent " + std::to_string(id)); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Host, CWnd)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

class SelfDrawn : public CButton {
 public:
  void DrawItem(DRAWITEMSTRUCT* dis) override { g_drawn.push_back("self " + std::to_string(dis->CtlID)); }
};

// A label that paints nothing of its own: what shows is the dialog's.
class BlankLabel : public CStatic {
 protected:
  void OnPaint() {
    PAINTSTRUCT ps;
    BeginPaint(m_hWnd, &ps);
    EndPaint(m_hWnd, &ps);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(BlankLabel, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

// Labels 3 get a hollow brush from the dialog, so it shows through them.
INT_PTR HollowLabelProc(HWND, UINT msg, WPARAM, LPARAM lParam) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_CTLCOLORSTATIC && GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == 3)
    return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
  return FALSE;
}

class ControlWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_drawn.clear();
    SetScreenSize(480, 640);
    setenv("CORVANE_MODULE_PATH", FRAMEWORK_MODULE_DIR, 1);
    module_ = LoadLibrary(u"CtlTestRes.dll");
    ASSERT_NE(module_, nullptr);
    AfxSetResourceHandle(AfxResourceHandleOf(module_));
    ASSERT_TRUE(host_.CreateEx(0, AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(uintptr_t{6})), u"",
                               WS_POPUP | WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr));
  }
  void TearDown() override {
    host_.DestroyWindow();
    CWnd::DeleteTempMap();
    AfxDeleteTempGdiObjects();
    AfxSetResourceHandle(nullptr);
    if (module_) FreeLibrary(module_);
  }
  // The colour at a control's centre as the screen shows it.
  uint32_t Centre(const CWnd& w) {
    driver_.PumpUntilIdle();
    Image shot = driver_.Capture(w.m_hWnd);
    return shot.empty() ? 0xFFFFFFFF : shot.At(shot.width / 2, shot.height / 2);
  }

  test::TestDeviceRoot root_;
  test::TestDriver driver_;
  HMODULE module_ = nullptr;
  Host host_;
};

TEST_F(ControlWrapperTest, BitmapButtonShowsTheBitmapOfEachState) {
  CBitmapButton b, other;
  ASSERT_TRUE(b.Create(u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{10, 10, 200, 100}, &host_, 1166));
  ASSERT_TRUE(other.Create(u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{10, 200, 100, 250}, &host_, 1167));
  b.SetButtonStyle(BS_OWNERDRAW);
  ASSERT_TRUE(b.LoadBitmaps(401, 402, 403, 404));
  b.SizeToContent();
  RECT r{};
  b.GetWindowRect(&r);
  EXPECT_EQ(r.right - r.left, 40);
  EXPECT_EQ(r.bottom - r.top, 30);
  other.SetFocus();
  EXPECT_EQ(Centre(b), 0xC80000u);  // up
  b.SetFocus();
  EXPECT_EQ(Centre(b), 0x0000C8u);  // focused
  b.SetState(TRUE);
  EXPECT_EQ(Centre(b), 0x00A000u);  // pressed
  b.SetState(FALSE);
  b.EnableWindow(FALSE);
  EXPECT_EQ(Centre(b), 0x808080u);  // disabled
  // A state without its own bitmap shows the up one; a missing bitmap fails.
  b.EnableWindow(TRUE);
  ASSERT_TRUE(b.LoadBitmaps(401));
  b.SetFocus();
  EXPECT_EQ(Centre(b), 0xC80000u);
  EXPECT_FALSE(b.LoadBitmaps(401, 999));
  EXPECT_FALSE(b.LoadBitmaps(998));
}

// The dialog leaves the area of a control that fills itself to it, and
// fills under one that does not: a label painted by its own class or given
// a hollow brush shows the dialog, not what the screen held before.
TEST_F(ControlWrapperTest, DialogBackgroundShowsUnderControlsThatDoNotFill) {
  HDC screen = GetDC(nullptr);
  RECT all{0, 0, 480, 640};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(screen, &all, red);
  ReleaseDC(nullptr, screen);
  DeleteObject(red);

  DialogTemplate t;
  t.style = WS_POPUP | WS_VISIBLE;
  t.cx = 200;
  t.cy = 120;
  auto add = [&t](const char16_t* cls, int id, int16_t y, DWORD style) {
    t.items.push_back({WS_CHILD | WS_VISIBLE | style, 0, 4, y, 180, 12, id, cls, u"a"});
  };
  add(u"Static", 1, 4, SS_LEFT);
  add(u"Static", 2, 20, SS_LEFT);
  add(u"Static", 3, 36, SS_LEFT);
  add(u"Edit", 4, 52, WS_BORDER);
  add(u"Button", 5, 68, BS_AUTOCHECKBOX);
  HWND dialog = CreateDialogIndirectParamW(nullptr, &t, host_.m_hWnd, HollowLabelProc, 0);
  ASSERT_NE(dialog, nullptr);
  BlankLabel blank;
  ASSERT_TRUE(blank.SubclassDlgItem(2, CWnd::FromHandle(dialog)));
  InvalidateRect(dialog, nullptr, TRUE);
  driver_.PumpUntilIdle();

  auto rgb = [](int index) {  // a system colour as the screen shows it
    const COLORREF c = GetSysColor(index);
    return uint32_t((c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF));
  };
  const uint32_t background = rgb(COLOR_WINDOW);
  auto right = [&](int id) {  // a point right of the label's text
    Image shot = driver_.Capture(GetDlgItem(dialog, id));
    return shot.empty() ? 0xFFFFFFFFu : shot.At(shot.width - 4, shot.height / 2) & 0xFFFFFF;
  };
  Image whole = driver_.Capture(dialog);
  ASSERT_FALSE(whole.empty());
  EXPECT_EQ(whole.At(whole.width - 2, whole.height - 2) & 0xFFFFFF, background);
  EXPECT_EQ(right(1), rgb(COLOR_STATIC));
  EXPECT_EQ(right(2), background);
  EXPECT_EQ(right(3), background);
  EXPECT_NE(right(4), 0xFF0000u);
  EXPECT_NE(right(5), 0xFF0000u);
  blank.UnsubclassWindow();
  DestroyWindow(dialog);
}

TEST_F(ControlWrapperTest, OwnerDrawingGoesToTheControlThatDrawsElseToTheParent) {
  CButton plain;
  SelfDrawn self;
  ASSERT_TRUE(plain.Create(u"a", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, RECT{0, 0, 50, 20}, &host_, 5));
  ASSERT_TRUE(self.Create(u"b", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, RECT{0, 30, 50, 50}, &host_, 6));
  driver_.PumpUntilIdle();
  EXPECT_EQ(g_drawn, (std::vector<std::string>{"parent 5", "self 6"}));
}

TEST_F(ControlWrapperTest, TextReadsStopAtTheBufferAndTheBarsClamp) {
  CListBox list;
  CComboBox combo;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL, RECT{0, 0, 200, 100}, &host_, 7));
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, RECT{0, 120, 200, 300}, &host_, 8));
  // A 127-character line whole, a longer one cut and terminated.
  const std::u16string line127(127, u'顔'), line300(300, u'字');
  for (const auto* s : {&line127, &line300}) {
    list.AddString(s->c_str());
    combo.AddString(s->c_str());
  }
  CString got;
  list.GetText(0, got);
  EXPECT_EQ(got.str(), line127);
  combo.GetLBText(1, got);
  EXPECT_EQ(got.str(), line300);
  char16_t buf[128 + 2];
  buf[128] = u'#';
  EXPECT_EQ(list.GetText(1, buf, 128), 127);
  EXPECT_EQ(buf[127], 0);
  EXPECT_EQ(buf[128], u'#');
  EXPECT_EQ(combo.GetLBText(1, buf, 128), 127);
  EXPECT_EQ(buf[128], u'#');
  list.GetText(5, got);
  EXPECT_TRUE(got.IsEmpty());
  combo.SetItemDataPtr(0, &got);
  EXPECT_EQ(combo.GetItemDataPtr(0), &got);

  CProgressCtrl bar;
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, RECT{0, 320, 200, 340}, &host_, 9));
  bar.SetRange(0, 100);
  bar.SetPos(30);
  EXPECT_EQ(bar.OffsetPos(25), 30);
  EXPECT_EQ(bar.OffsetPos(-100), 55);
  EXPECT_EQ(bar.GetPos(), 0);
  int lo = -1, hi = -1;
  bar.GetRange(lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 100);

  CScrollBar sb;
  ASSERT_TRUE(sb.Create(WS_CHILD | WS_VISIBLE | SBS_HORZ, RECT{0, 360, 200, 380}, &host_, 10));
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 500, 0};
  sb.SetScrollInfo(&si);
  EXPECT_EQ(sb.GetScrollLimit(), 90);
  EXPECT_EQ(sb.GetScrollPos(), 90);  // max - page + 1
}

}  // namespace
}  // namespace plat
