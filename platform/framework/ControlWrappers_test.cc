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
#include "platform/modules/Modules.h"
#include "platform/testdriver/TestDriver.h"
#include "platform/testing/TestDeviceRoot.h"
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
