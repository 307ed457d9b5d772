// A list and a tree shown through the SDL2 presenter in a window of a
// private Xvfb server look as they do offscreen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/controls/ListControls_test_support.h"
#include "platform/controls/ListView.h"
#include "platform/controls/TreeView.h"
#include "platform/display/Presenter.h"
#include "platform/display/ScreenshotCompare.h"
#include "platform/display/SdlPresenter.h"
#include "platform/display/XvfbForTests.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/windows/Messages.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/Windows.h"

namespace plat {
namespace {

// Fills a report list and a tree through window messages and compares the result with one stored
// picture twice, once from CaptureScreen and once from the presenter's own capture. The X server,
// the environment variables and the device root are set up before the presenter, which depends on
// them. PumpAll then dispatches what is queued, so that pending paints are done before Present; it
// returns as soon as the queue is empty and does not wait for more.
void PumpAll() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

TEST(ListsSdlTest, ListAndTreeThroughTheSdlWindowLookAsOffscreen) {
  test::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb could not start";
  // Both variables must be set before SdlPresenter::Create, because SDL reads them when its video
  // part starts. Naming x11 keeps SDL from picking another driver.
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  test::TestDeviceRoot root;
  {
    // The inner block ends the presenter's life before DISPLAY is unset and before the device root
    // and the server, declared outside it, go away.
    auto presenter = SdlPresenter::Create("test");
    ASSERT_NE(presenter, nullptr);
    // The two children fill this height exactly: the list takes rows 0 to 319, the tree 320 to
    // 639.
    SetScreenSize(480, 640);
    HWND parent = CreateWindowExW(0, test::ParentClass(), u"", WS_POPUP | WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr,
                                  nullptr, nullptr);
    HWND list = CreateWindowExW(0, kListViewClass, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0,
                                480, 320, parent, nullptr, nullptr, nullptr);
    HWND tree = CreateWindowExW(0, kTreeViewClass, u"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, 0,
                                320, 480, 320, parent, nullptr, nullptr, nullptr);
    HIMAGELIST images = test::MakeImageList({RGB(200, 0, 0), RGB(0, 150, 0)});
    SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
    SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 220;
    col.pszText = const_cast<char16_t*>(u"差出人");
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
    col.pszText = const_cast<char16_t*>(u"件名");
    SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&col));
    for (int i = 0; i < 6; ++i) {
      LVITEMW it{};
      it.mask = LVIF_TEXT | LVIF_IMAGE;
      it.iItem = i;
      it.iImage = i % 2;
      it.pszText = const_cast<char16_t*>(u"山田 花子");
      SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
      // The same struct serves again: LVM_SETITEMTEXTW takes the row from wParam and reads only
      // the column and the text from it.
      it.iSubItem = 1;
      it.pszText = const_cast<char16_t*>(u"会議の資料について");
      SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
    }
    LVITEMW sel{};
    // Only the bits named in stateMask change. LVS_SHOWSELALWAYS keeps the selected row marked
    // although the list may not have the focus.
    sel.state = sel.stateMask = LVIS_SELECTED;
    SendMessageW(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&sel));
    TVINSERTSTRUCTW ins{};
    ins.hParent = TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    ins.item.pszText = const_cast<char16_t*>(u"受信箱");
    auto inbox = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
    ins.hParent = inbox;
    ins.item.iImage = ins.item.iSelectedImage = 1;
    ins.item.pszText = const_cast<char16_t*>(u"仕事");
    SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins));
    // The child must be in before this, since an item without children has nothing to expand.
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(inbox));
    PumpAll();
    presenter->Present();
    const std::string reference = std::string(CONTROLS_TESTDATA) + "/lists_sdl.png";
    std::string why;
    // EXPECT rather than ASSERT, so a mismatch here still lets the second comparison and the
    // cleanup run.
    EXPECT_TRUE(MatchesReference(CaptureScreen(), reference, kScreenshotTolerance, &why)) << why;
    EXPECT_TRUE(MatchesReference(presenter->Capture(), reference, kScreenshotTolerance, &why)) << why;
    DestroyWindow(parent);
    ImageList_Destroy(images);
  }
  unsetenv("DISPLAY");
}

}  // namespace
}  // namespace plat
