// The tree view: expand and collapse notifications in order, hit-test flags,
// sorting, selection by stylus and keys, custom draw, the painted tree.
#include "platform/controls/TreeView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/ListControls_test_support.h"
#include "platform/testdriver/TestDriver.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Paint.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/WindowTestHooks.h"

namespace plat {
namespace {

// Fixture with a 480 by 400 popup as parent, a tree filling it and three images. Notifications
// arrive in log_ through test::g_notify; a test sets log_.answer to record them or to give the
// reply the tree acts on.
class TreeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log is in place before the windows are created, so it also sees what they send during
    // creation.
    test::g_notify = &log_;
    parent_ = CreateWindowExW(0, test::ParentClass(), u"", WS_POPUP | WS_VISIBLE, 0, 0, 480, 400, nullptr, nullptr,
                              nullptr, nullptr);
    // TVS_LINESATROOT is left out, so a test that needs a button on a root item adds the style
    // itself.
    tree_ = CreateWindowExW(0, kTreeViewClass, u"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_SHOWSELALWAYS, 0, 0,
                            480, 400, parent_, reinterpret_cast<HMENU>(uintptr_t{1104}), nullptr, nullptr);
    images_ = test::MakeImageList({RGB(200, 150, 0), RGB(0, 120, 200), RGB(120, 120, 120)});
    SendMessageW(tree_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images_));
  }
  void TearDown() override {
    // The answer lambdas capture locals of the test body by reference, and those are gone by now.
    // Clearing the answer first keeps notifications sent during DestroyWindow from reaching them.
    log_.answer = nullptr;
    for (HWND h : test::LocalTopLevelWindows()) DestroyWindow(h);
    ImageList_Destroy(images_);
    // Cleared last, since destroying the windows may still notify; afterwards the pointer would
    // outlive log_.
    test::g_notify = nullptr;
  }
  // Appends an item as the last child of parent. The same picture serves the selected and the
  // plain state, and data goes into lParam, by which the tests recognise an item later.
  HTREEITEM Insert(const char16_t* text, HTREEITEM parent = TVI_ROOT, int image = 0, LPARAM data = 0) {
    TVINSERTSTRUCTW ins{};
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    ins.item.pszText = const_cast<char16_t*>(text);
    ins.item.iImage = ins.item.iSelectedImage = image;
    ins.item.lParam = data;
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  }
  RECT ItemRect(HTREEITEM item, bool textOnly) {
    RECT r{};
    // TVM_GETITEMRECT takes the handle in the first bytes of the RECT that it then overwrites.
    // Copying the bytes avoids writing a pointer through a RECT.
    std::memcpy(&r, &item, sizeof item);
    EXPECT_TRUE(SendMessageW(tree_, TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(&r)));
    return r;
  }
  // Returns the hit flags; the item comes from the message result, null when the point is on no
  // row.
  UINT HitFlags(POINT pt, HTREEITEM* item) {
    TVHITTESTINFO ht{pt, 0, nullptr};
    *item = reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)));
    return ht.flags;
  }
  // Takes client coordinates of the tree, as ItemRect gives them, and converts them because the
  // driver taps at screen positions.
  void Tap(POINT p) {
    ClientToScreen(tree_, &p);
    driver_.TapAt(p.x, p.y);
  }
  std::u16string Text(HTREEITEM item) {
    char16_t buffer[64] = {};
    TVITEMW it{};
    it.mask = TVIF_TEXT;
    it.hItem = item;
    it.pszText = buffer;
    it.cchTextMax = 64;
    SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    return buffer;
  }
  // Item stays null for codes that need no starting item, such as TVGN_CARET.
  HTREEITEM Next(UINT code, HTREEITEM item = nullptr) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
  }

  test::TestDeviceRoot root_;
  test::TestDriver driver_;
  test::NotifyLog log_;
  HWND parent_ = nullptr, tree_ = nullptr;
  HIMAGELIST images_ = nullptr;
};

TEST_F(TreeViewTest, ExpandAndCollapseNotifyInOrder) {
  HTREEITEM inbox = Insert(u"受信箱");
  HTREEITEM work = Insert(u"仕事", inbox, 2);
  Insert(u"送信済み", TVI_ROOT, 1);
  // Work left over from the inserts is finished before recording starts.
  driver_.PumpUntilIdle();

  std::vector<std::pair<UINT, UINT>> seen;  // code, action
  // Keeps just the four codes whose order matters, so painting and other traffic cannot disturb
  // the comparison. Answering 0 lets each change go ahead.
  log_.answer = [&](NMHDR* h) -> LRESULT {
    if (h->code == TVN_ITEMEXPANDINGW || h->code == TVN_ITEMEXPANDEDW || h->code == TVN_SELCHANGINGW ||
        h->code == TVN_SELCHANGEDW)
      seen.emplace_back(h->code, reinterpret_cast<NMTREEVIEWW*>(h)->action);
    return 0;
  };
  EXPECT_TRUE(SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(inbox)));
  EXPECT_EQ(seen, (std::vector<std::pair<UINT, UINT>>{{TVN_ITEMEXPANDINGW, TVE_EXPAND}, {TVN_ITEMEXPANDEDW, TVE_EXPAND}}));
  EXPECT_TRUE(SendMessageW(tree_, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(inbox), TVIS_EXPANDED));
  EXPECT_FALSE(SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(work)));  // no children

  // Collapsing over the selected child moves the selection to the collapsed item.
  SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(work));
  // Drops the pair recorded while selecting the child, so that the list below holds the collapse
  // alone.
  seen.clear();
  SendMessageW(tree_, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(inbox));
  // The selection change is nested between the two expand notifications, and its action is
  // TVC_UNKNOWN because neither stylus nor key caused it.
  EXPECT_EQ(seen, (std::vector<std::pair<UINT, UINT>>{{TVN_ITEMEXPANDINGW, TVE_COLLAPSE},
                                                      {TVN_SELCHANGINGW, TVC_UNKNOWN},
                                                      {TVN_SELCHANGEDW, TVC_UNKNOWN},
                                                      {TVN_ITEMEXPANDEDW, TVE_COLLAPSE}}));
  EXPECT_EQ(Next(TVGN_CARET), inbox);

  // A refused expansion changes nothing; a tap on the button toggles.
  log_.answer = [&](NMHDR* h) -> LRESULT { return h->code == TVN_ITEMEXPANDINGW ? TRUE : 0; };
  // The item is collapsed from the step above, so a refusal must return FALSE and leave
  // TVIS_EXPANDED clear.
  EXPECT_FALSE(SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(inbox)));
  EXPECT_FALSE(SendMessageW(tree_, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(inbox), TVIS_EXPANDED));
  log_.answer = nullptr;
  // Gives the root item its button cell. The rectangles are read after this, because the style can
  // move the label.
  SetWindowLongW(tree_, GWL_STYLE, GetWindowLongW(tree_, GWL_STYLE) | TVS_LINESATROOT);
  RECT row = ItemRect(inbox, false), label = ItemRect(inbox, true);
  HTREEITEM hit = nullptr;
  // 52 pixels left of the label passes over the icon; the y is the middle of the row.
  POINT button{label.left - 32 - 20, (row.top + row.bottom) / 2};  // left of the icon: the button cell
  // Stops the test here if the point misses the button, since the tap would then prove nothing.
  ASSERT_EQ(HitFlags(button, &hit), TVHT_ONITEMBUTTON);
  Tap(button);
  EXPECT_TRUE(SendMessageW(tree_, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(inbox), TVIS_EXPANDED));
  // Expanded, the item is followed by its child; still collapsed, it would be followed by the next
  // root item.
  EXPECT_EQ(Next(TVGN_NEXTVISIBLE, inbox), work);
}

TEST_F(TreeViewTest, HitTestFlagsAndSelectionByStylusAndKeys) {
  HTREEITEM inbox = Insert(u"受信箱", TVI_ROOT, 0, 10);
  HTREEITEM sent = Insert(u"送信済み", TVI_ROOT, 1, 11);
  HTREEITEM sub = Insert(u"私用", inbox, 2, 12);
  // The third item is hidden under the collapsed first one, so this is the second and last visible
  // row.
  RECT label = ItemRect(sent, true), row = ItemRect(sent, false);
  int y = (row.top + row.bottom) / 2;
  struct Case {
    int x;
    UINT flags;
  } cases[] = {
      {label.left - 16, TVHT_ONITEMICON},
      {label.left + 5, TVHT_ONITEMLABEL},
      {label.right + 10, TVHT_ONITEMRIGHT},
  };
  for (const Case& c : cases) {
    HTREEITEM item = nullptr;
    EXPECT_EQ(HitFlags(POINT{c.x, y}, &item), c.flags) << c.x;
    EXPECT_EQ(item, sent);
  }
  HTREEITEM none = nullptr;
  // Two rows are showing: y 380 is below them but inside the 400 pixel client area, hence
  // TVHT_NOWHERE, while y 500 is outside it, hence TVHT_BELOW.
  EXPECT_EQ(HitFlags(POINT{10, 380}, &none), TVHT_NOWHERE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(HitFlags(POINT{10, 500}, &none), TVHT_BELOW);

  std::vector<UINT> actions;
  log_.answer = [&](NMHDR* h) -> LRESULT {
    if (h->code == TVN_SELCHANGEDW) actions.push_back(reinterpret_cast<NMTREEVIEWW*>(h)->action);
    return 0;
  };
  Tap(POINT{label.left + 5, y});
  EXPECT_EQ(Next(TVGN_CARET), sent);
  driver_.Key(VK_UP);
  EXPECT_EQ(Next(TVGN_CARET), inbox);
  // The caret stays where it is, so this key adds a TVN_KEYDOWN but no selection change.
  driver_.Key(VK_RIGHT);  // expands
  EXPECT_TRUE(SendMessageW(tree_, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(inbox), TVIS_EXPANDED));
  driver_.Key(VK_RIGHT);  // to the child
  EXPECT_EQ(Next(TVGN_CARET), sub);
  driver_.Key(VK_BACK);
  EXPECT_EQ(Next(TVGN_CARET), inbox);
  // The four changes are the tap, Up, the second Right and Backspace. The key count below is also
  // four, but made of Up, both Rights and Backspace.
  EXPECT_EQ(actions, (std::vector<UINT>{TVC_BYMOUSE, TVC_BYKEYBOARD, TVC_BYKEYBOARD, TVC_BYKEYBOARD}));
  EXPECT_EQ(log_.CountOf(NM_CLICK), 1);
  EXPECT_EQ(log_.CountOf(TVN_KEYDOWN), 4);

  // Text copies stay within the caller's buffer.
  char16_t small[3] = {u'#', u'#', u'#'};
  TVITEMW it{};
  it.mask = TVIF_TEXT | TVIF_PARAM;
  it.hItem = sent;
  it.pszText = small;
  // A capacity of 2 leaves room for one character and the terminator, so the third unit must keep
  // its '#'.
  it.cchTextMax = 2;
  ASSERT_TRUE(SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
  EXPECT_EQ(small[0], u'送');
  EXPECT_EQ(small[1], 0);
  EXPECT_EQ(small[2], u'#');
  EXPECT_EQ(it.lParam, 11);
}

TEST_F(TreeViewTest, SortChildrenAndEnsureVisible) {
  HTREEITEM inbox = Insert(u"受信箱");
  for (const char16_t* name : {u"b-list", u"A-list", u"仕事", u"a-news"}) Insert(name, inbox, 2);
  SendMessageW(tree_, TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(inbox));
  std::vector<std::u16string> order;
  // Walks the siblings from the first child until TVGN_NEXT gives null, so a lost or repeated item
  // would show as well as a wrong order.
  for (HTREEITEM c = Next(TVGN_CHILD, inbox); c; c = Next(TVGN_NEXT, c)) order.push_back(Text(c));
  EXPECT_EQ(order, (std::vector<std::u16string>{u"A-list", u"a-news", u"b-list", u"仕事"}));

  // Making a hidden child visible expands its parent and scrolls to it.
  for (int i = 0; i < 20; ++i) Insert(u"フォルダ");
  // The inner call makes the parent, which stays collapsed, so the child has no visible row until
  // TVM_ENSUREVISIBLE expands it.
  HTREEITEM last = Insert(u"最後", Insert(u"親"), 1);
  ASSERT_TRUE(SendMessageW(tree_, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(last)));
  RECT r = ItemRect(last, false);
  RECT c{};
  GetClientRect(tree_, &c);
  // The whole row has to lie in the client area, not just a part of it.
  EXPECT_GE(r.top, 0);
  EXPECT_LE(r.bottom, c.bottom);
  SendMessageW(tree_, WM_HSCROLL, SB_LEFT, 0);
  EXPECT_EQ(GetScrollPos(tree_, SB_HORZ), 0);
}

TEST_F(TreeViewTest, PaintsFoldersWithCustomDrawnItems) {
  // The data values 1 to 5 identify the items in the custom draw answer below, where they arrive
  // as lItemlParam.
  HTREEITEM inbox = Insert(u"受信箱 (3)", TVI_ROOT, 0, 1);
  Insert(u"仕事", inbox, 2, 2);
  Insert(u"私用", inbox, 2, 3);
  HTREEITEM sent = Insert(u"送信済み", TVI_ROOT, 1, 4);
  Insert(u"下書き", TVI_ROOT, 2, 5);
  TVITEMW bold{};
  bold.mask = TVIF_STATE;
  bold.hItem = inbox;
  // With state and mask both TVIS_BOLD, the other state bits keep their values.
  bold.state = bold.stateMask = TVIS_BOLD;
  SendMessageW(tree_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&bold));
  SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(inbox));
  SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(sent));
  // Custom draw: the selected folder (4) answered as CDIS_DEFAULT on white is
  // drawn as not selected; the drafts (5) in blue.
  int postPaints = 0;
  log_.answer = [&](NMHDR* h) -> LRESULT {
    if (h->code != NM_CUSTOMDRAW) return 0;
    auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(h);
    // Without this answer to the first stage the tree would send no item stages, and none of the
    // branches below would run.
    if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && cd->nmcd.lItemlParam == 4) {
      // The tree has to report the item as selected first; the answer then takes that state away
      // and supplies the background.
      EXPECT_TRUE(cd->nmcd.uItemState & CDIS_SELECTED);
      cd->nmcd.uItemState = CDIS_DEFAULT;
      cd->clrTextBk = RGB(255, 255, 255);
      return CDRF_DODEFAULT;
    }
    if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && cd->nmcd.lItemlParam == 5) {
      cd->clrText = RGB(0, 0, 255);
      // This is the one item that asks for a call after it is painted, so a single painting of the
      // tree raises postPaints by one.
      return CDRF_NOTIFYPOSTPAINT;
    }
    if (cd->nmcd.dwDrawStage == CDDS_ITEMPOSTPAINT) ++postPaints;
    return CDRF_DODEFAULT;
  };
  SetWindowLongW(tree_, GWL_STYLE, GetWindowLongW(tree_, GWL_STYLE) | TVS_LINESATROOT);
  // The selected item is painted with the tree focused, so a highlight would show if the custom
  // draw answer were ignored.
  SetFocus(tree_);
  driver_.PumpUntilIdle();
  EXPECT_EQ(postPaints, 1);
  RECT sentLabel = ItemRect(sent, true);
  HDC dc = GetDC(tree_);
  // One pixel in and two down from the label's corner tests the background near its edge: white as
  // answered, not the selection colour.
  EXPECT_EQ(GetPixel(dc, sentLabel.left + 1, sentLabel.top + 2), RGB(255, 255, 255));
  ReleaseDC(tree_, dc);
  std::string why;
  EXPECT_TRUE(test::TestDriver::MatchesReference(driver_.Capture(parent_),
                                                 std::string(CONTROLS_TESTDATA) + "/tv_folders.png", &why))
      << why;
}

}  // namespace
}  // namespace plat
