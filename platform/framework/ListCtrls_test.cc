// The framework's image list from a strip resource and the control wrappers
// over their windows.
#include "platform/framework/ListCtrls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/framework/GdiObjects.h"
#include "platform/framework/WinApp.h"
#include "platform/modules/Modules.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/windows/Messages.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/Windows.h"

namespace plat {
namespace {

// Gives each test a visible parent window, and unloads the resource module if the test loaded one.
class ListCtrlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_ = CreateWindowExW(0, AfxRegisterWndClass(0), u"", WS_POPUP | WS_VISIBLE, 0, 0, 480, 600, nullptr, nullptr,
                              nullptr, nullptr);
  }
  void TearDown() override {
    // Windows go first, then the temporary wrappers. The resource handle is cleared before
    // FreeLibrary because it refers to the module being unloaded.
    for (HWND h : test::LocalTopLevelWindows()) DestroyWindow(h);
    CWnd::DeleteTempMap();
    AfxDeleteTempGdiObjects();  // the reflected colour queries' temporary contexts
    AfxSetResourceHandle(nullptr);
    if (module_) FreeLibrary(module_);
  }
  test::TestDeviceRoot root_;
  HWND parent_ = nullptr;
  HMODULE module_ = nullptr;
};

TEST_F(ListCtrlsTest, ImageListFromABitmapStripOfTheResourceHandle) {
  // Set before LoadLibrary, which has to find the test module by its bare name.
  setenv("CORVANE_MODULE_PATH", FRAMEWORK_MODULE_DIR, 1);
  module_ = LoadLibrary(u"FwTestRes.dll");
  ASSERT_NE(module_, nullptr);
  AfxSetResourceHandle(AfxResourceHandleOf(module_));
  CImageList images;
  ASSERT_TRUE(images.Create(301, 16, 1, RGB(255, 0, 255)));
  // Four cells of 16 pixels: the strip is 64 pixels wide.
  EXPECT_EQ(images.GetImageCount(), 4);
  int cx = 0, cy = 0;
  ASSERT_TRUE(images.GetImageSize(&cx, &cy));
  EXPECT_EQ(cx, 16);
  EXPECT_EQ(cy, 16);
  CImageList missing, tooWide;
  EXPECT_FALSE(missing.Create(999, 16, 1, RGB(255, 0, 255)));
  EXPECT_EQ(missing.GetSafeHandle(), nullptr);
  // A cell of 1000 pixels is wider than the strip, so not even one image can be cut.
  EXPECT_FALSE(tooWide.Create(301, 1000, 1, RGB(255, 0, 255)));
}

TEST_F(ListCtrlsTest, WrappersReadWholeTextsAndFollowTheControls) {
  CWnd parent;
  // The wrapper only borrows the fixture's window, hence the Detach at the end of the test.
  ASSERT_TRUE(parent.Attach(parent_));
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{0, 0, 480, 300}, &parent, 1078));
  EXPECT_EQ(list.InsertColumn(0, u"件名", LVCFMT_LEFT, 200), 0);
  // 600 units outgrow a fixed buffer of 256 or 512, so a truncated read would fail the comparisons
  // for both list and tree.
  std::u16string longText(600, u'あ');
  EXPECT_EQ(list.InsertItem(0, longText.c_str()), 0);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(list.GetItemText(0, 0))), longText);
  EXPECT_TRUE(list.SetItemData(0, 4711));
  EXPECT_EQ(list.GetItemData(0), 4711u);
  EXPECT_TRUE(list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED));
  // Starting at -1 lets the search find row 0 itself.
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
  ASSERT_NE(list.GetHeaderCtrl(), nullptr);
  EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), 1);

  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, RECT{0, 300, 480, 600}, &parent, 1104));
  HTREEITEM inbox = tree.InsertItem(u"受信箱", 0, 0);
  // The parent is given here; the inbox above falls back to TVI_ROOT.
  HTREEITEM sub = tree.InsertItem(longText.c_str(), 4, 4, inbox);
  EXPECT_EQ(tree.GetParentItem(sub), inbox);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(tree.GetItemText(sub))), longText);
  EXPECT_TRUE(tree.SelectItem(sub));
  EXPECT_EQ(tree.GetSelectedItem(), sub);
  // The test never expands the inbox itself, so this state can only come from selecting its child.
  EXPECT_TRUE(tree.GetItemState(inbox, TVIS_EXPANDED));  // made visible for the selection
  // Both children are destroyed while their parent window still exists; TearDown destroys the
  // parent later.
  list.DestroyWindow();
  tree.DestroyWindow();
  parent.Detach();
}

}  // namespace
}  // namespace plat
