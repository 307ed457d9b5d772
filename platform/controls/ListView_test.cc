// The list view and its header, driven as a person uses them: taps with
// Shift and Ctrl, header taps and divider drags, owner data asked only for
// rows on screen, geometry against the painted rows, custom draw.
#include "platform/controls/ListView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "platform/controls/CommonControls_private.h"
#include "platform/controls/ControlsTestFixture.h"
#include "platform/controls/ListControls_test_support.h"
#include "platform/drawing/GdiText.h"
#include "platform/testdriver/TestDriver.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Paint.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/WindowTestHooks.h"

namespace plat {
namespace {

constexpr int kListId = 1078;

// Notifications sent to the parent window arrive in log_, because SetUp points test::g_notify at
// it. A test plays the parent's part by setting log_.answer, whose return value is the reply to
// the notification.
class ListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::g_notify = &log_;
    parent_ = CreateWindowExW(0, test::ParentClass(), u"", WS_POPUP | WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr,
                              nullptr, nullptr);
  }
  // The order matters: the answer goes first because destroying windows can still send
  // notifications, then the windows, then the image lists those windows were using, and the log is
  // unhooked last.
  void TearDown() override {
    log_.answer = nullptr;  // it may point at the test body's locals
    for (HWND h : test::LocalTopLevelWindows()) DestroyWindow(h);
    for (HIMAGELIST l : lists_) ImageList_Destroy(l);
    test::g_notify = nullptr;
  }
  // The list fills the parent's width of 480, which the column sums and hit-test points in the
  // tests rely on. For a child window the menu argument carries the control id.
  HWND MakeList(DWORD style, int height = 600) {
    return CreateWindowExW(0, kListViewClass, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 480, height, parent_,
                           reinterpret_cast<HMENU>(uintptr_t{kListId}), nullptr, nullptr);
  }
  void AddColumn(HWND list, int index, const char16_t* title, int width, int fmt = LVCFMT_LEFT) {
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    col.pszText = const_cast<char16_t*>(title);
    col.cx = width;
    col.fmt = fmt;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&col));
  }
  // LVM_GETITEMRECT takes the wanted LVIR_ code in the left member and writes the rectangle over
  // it, so the code has to be in place before the send.
  RECT ItemRect(HWND list, int item, int code) {
    RECT r{code, 0, 0, 0};
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  // The point is in client coordinates of hwnd and is converted here, since the driver taps in
  // screen coordinates. The modifier is a virtual key held down for the whole tap; 0 means none.
  void TapClient(HWND hwnd, POINT p, UINT modifier = 0) {
    ClientToScreen(hwnd, &p);
    if (modifier) driver_.KeyDown(modifier);
    driver_.TapAt(p.x, p.y);
    if (modifier) driver_.KeyUp(modifier);
  }
  // Taps the centre of the label, so the item has to be on screen; this does not scroll it into
  // view.
  void TapItem(HWND list, int item, UINT modifier = 0) {
    RECT r = ItemRect(list, item, LVIR_LABEL);
    TapClient(list, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, modifier);
  }
  // Each index found becomes the start of the next search. Starting from -1 lets item 0 be found,
  // and -1 coming back ends the loop: with 2 and 5 selected, i goes -1, 2, 5, -1.
  std::set<int> Selected(HWND list) {
    std::set<int> out;
    for (int i = -1; (i = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0;)
      out.insert(i);
    return out;
  }
  // Hands the image list to the fixture, which destroys it in TearDown after the windows, so a
  // test must not destroy it itself.
  HIMAGELIST Keep(HIMAGELIST l) {
    lists_.push_back(l);
    return l;
  }
  // The owner-data answers: "差出人 n" / "件名 n" / "日付 n", image n % 3.
  void AnswerDisplayInfo() {
    log_.answer = [this](NMHDR* h) -> LRESULT {
      if (h->code == LVN_GETDISPINFOW) {
        auto* di = reinterpret_cast<NMLVDISPINFOW*>(h);
        // A set keeps the indexes sorted and free of repeats, so its first and last elements are
        // the lowest and highest rows asked for.
        asked_.insert(di->item.iItem);
        static const char16_t* kNames[] = {u"差出人 ", u"件名 ", u"日付 "};
        std::u16string text = kNames[std::min(di->item.iSubItem, 2)];
        for (char c : std::to_string(di->item.iItem)) text.push_back(static_cast<char16_t>(c));
        if (di->item.mask & LVIF_TEXT) {
          // One place is held back for the terminator. With room for 4, "件名 12" is cut to its
          // first three characters and a zero.
          int n = std::min<int>(static_cast<int>(text.size()), di->item.cchTextMax - 1);
          std::copy_n(text.data(), n, di->item.pszText);
          di->item.pszText[n] = 0;
        }
        if (di->item.mask & LVIF_IMAGE) di->item.iImage = di->item.iItem % 3;
      }
      // customDraw_ is looked up at each notification, so a test may set it after MessageList has
      // already installed this answer.
      if (h->code == NM_CUSTOMDRAW && customDraw_) return customDraw_(reinterpret_cast<NMLVCUSTOMDRAW*>(h));
      return 0;
    };
  }
  // Builds the owner-data list most of the report tests share. Its columns cover x 0 to 150, 150
  // to 340 and 340 to 450, leaving 30 of the 480 pixels free on the right.
  HWND MessageList(int count) {
    HWND list = MakeList(LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    AddColumn(list, 0, u"差出人", 150);
    AddColumn(list, 1, u"件名", 190);
    AddColumn(list, 2, u"日付", 110, LVCFMT_LEFT | LVCFMT_IMAGE | LVCFMT_BITMAP_ON_RIGHT);
    SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL,
                 reinterpret_cast<LPARAM>(Keep(test::MakeImageList({RGB(200, 0, 0), RGB(0, 150, 0), RGB(0, 0, 200)}))));
    // The answers are installed before the count is set, so that once rows exist any request for
    // their text and image gets a reply.
    AnswerDisplayInfo();
    SendMessageW(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), 0);
    return list;
  }

  // Members are built in this order and destroyed in reverse, so the device root exists before the
  // driver and outlives it.
  test::TestDeviceRoot root_;
  test::TestDriver driver_;
  test::NotifyLog log_;
  HWND parent_ = nullptr;
  std::vector<HIMAGELIST> lists_;
  std::set<int> asked_;
  std::function<LRESULT(NMLVCUSTOMDRAW*)> customDraw_;
};

TEST_F(ListViewTest, OwnerDataAsksOnlyForRowsOnScreen) {
  HWND list = MessageList(5000);
  driver_.PumpUntilIdle();
  int top = static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
  int page = static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
  ASSERT_GT(page, 5);
  ASSERT_FALSE(asked_.empty());
  EXPECT_EQ(*asked_.begin(), top);
  EXPECT_LE(*asked_.rbegin(), top + page);  // the partly shown row below the page

  // Page by page to the end: never a row off screen.
  for (int step = 0; step < 5000 / page + 2; ++step) {
    // Clearing before the scroll and pumping after it means asked_ holds just the rows requested
    // for the new position when it is compared with the new top.
    asked_.clear();
    SendMessageW(list, WM_VSCROLL, SB_PAGEDOWN, 0);
    driver_.PumpUntilIdle();
    top = static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
    for (int i : asked_) ASSERT_TRUE(i >= top && i <= top + page) << i << " asked with top " << top;
  }
  // The last page is a full one: with 30 rows to a page the top stops at 4970, showing 4970 to
  // 4999. This also proves that the loop made enough steps to reach the end.
  EXPECT_EQ(top, 5000 - page);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &si));
  // nMax is the last row's index, not the number of rows.
  EXPECT_EQ(si.nMax, 4999);
  EXPECT_EQ(si.nPos, top);
}

TEST_F(ListViewTest, TapsWithShiftAndCtrlSelectAndReportOwnerDataRanges) {
  HWND list = MessageList(5000);
  driver_.PumpUntilIdle();
  TapItem(list, 2);
  EXPECT_EQ(Selected(list), (std::set<int>{2}));
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 2);
  EXPECT_EQ(log_.CountOf(NM_SETFOCUS), 1);
  EXPECT_EQ(log_.CountOf(NM_CLICK), 1);

  // Forgets the codes of the first tap, so the count below covers the Shift tap alone.
  log_.codes.clear();
  // The plain tap on 2 left the anchor there, so Shift extends from 2 to 5. The whole range
  // arrives as one LVN_ODSTATECHANGED instead of a change for each row.
  TapItem(list, 5, VK_SHIFT);
  EXPECT_EQ(Selected(list), (std::set<int>{2, 3, 4, 5}));
  EXPECT_EQ(log_.CountOf(LVN_ODSTATECHANGED), 1);

  TapItem(list, 7, VK_CONTROL);
  EXPECT_EQ(Selected(list), (std::set<int>{2, 3, 4, 5, 7}));
  // Ctrl on a selected row takes it out and leaves the others alone; it also moves the focus to
  // row 3, which the expected changes further down depend on.
  TapItem(list, 3, VK_CONTROL);
  EXPECT_EQ(Selected(list), (std::set<int>{2, 4, 5, 7}));

  // A plain tap clears every other row: one change for the whole range.
  log_.codes.clear();
  std::vector<int> changedItems;
  // This has to be a copy, because the assignment that follows replaces the function held in
  // log_.answer. The wrapper passes everything on to it, so the rows still get their text.
  auto previous = log_.answer;
  log_.answer = [&](NMHDR* h) -> LRESULT {
    if (h->code == LVN_ITEMCHANGED) changedItems.push_back(reinterpret_cast<NMLISTVIEW*>(h)->iItem);
    return previous(h);
  };
  TapItem(list, 9);
  EXPECT_EQ(Selected(list), (std::set<int>{9}));
  // The range, the old focus (3, the last Ctrl tap), the new row selected and focused at once.
  EXPECT_EQ(changedItems, (std::vector<int>{-1, 3, 9}));

  // Keys: Down moves the selection; Shift+Down extends it; Enter is NM_RETURN.
  driver_.Key(VK_DOWN);
  EXPECT_EQ(Selected(list), (std::set<int>{10}));
  // Shift stays down across the Down key, so row 10 remains the anchor and row 11 joins it instead
  // of replacing it.
  driver_.KeyDown(VK_SHIFT);
  driver_.Key(VK_DOWN);
  driver_.KeyUp(VK_SHIFT);
  EXPECT_EQ(Selected(list), (std::set<int>{10, 11}));
  log_.codes.clear();
  driver_.Key(VK_RETURN);
  // Enter is reported twice over: first as a plain key, then as NM_RETURN.
  EXPECT_EQ(log_.CountOf(LVN_KEYDOWN), 1);
  EXPECT_EQ(log_.CountOf(NM_RETURN), 1);
}

TEST_F(ListViewTest, GeometryAgreesWithThePaintedRows) {
  HWND list = MessageList(40);
  // The parent selects this font into the list's drawing context while rows are painted, so it
  // must live until the last capture; it is deleted at the end of the test.
  HFONT bold = CreateFont(-24, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"ＭＳ Ｐゴシック");
  customDraw_ = [&](NMLVCUSTOMDRAW* cd) -> LRESULT {
    // Custom draw is asked for stage by stage. Without this answer to the pre-paint stage the item
    // notifications do not come, and neither row 3 nor row 5 would be restyled.
    if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && cd->nmcd.dwItemSpec == 3) {
      SelectObject(cd->nmcd.hdc, bold);
      return CDRF_NEWFONT;
    }
    // Row 5: only its subject (sub-item 1) bold, on yellow.
    if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && cd->nmcd.dwItemSpec == 5) return CDRF_NOTIFYSUBITEMDRAW;
    // The row needs no check here: row 5 is the only one that answered CDRF_NOTIFYSUBITEMDRAW, so
    // sub-item stages come for that row alone.
    if (cd->nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM) && cd->iSubItem == 1) {
      SelectObject(cd->nmcd.hdc, bold);
      cd->clrTextBk = RGB(255, 255, 0);
      return CDRF_NEWFONT;
    }
    return CDRF_DODEFAULT;
  };
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  ASSERT_TRUE(header);
  HIMAGELIST arrows = Keep(test::MakeImageList({RGB(0, 0, 0), RGB(0, 0, 0)}, true));
  SendMessageW(header, HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(arrows));
  HDITEMW hdi{};
  // The mask names only the format and image, so the column's title set by MessageList is left as
  // it was.
  hdi.mask = HDI_FORMAT | HDI_IMAGE;
  hdi.fmt = HDF_STRING | HDF_IMAGE | HDF_BITMAP_ON_RIGHT;
  hdi.iImage = 0;
  SendMessageW(header, HDM_SETITEMW, 2, reinterpret_cast<LPARAM>(&hdi));
  SetFocus(list);
  LVITEMW state{};
  // stateMask says which bits to change and state gives their values, so setting both alike turns
  // the two bits on.
  state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
  driver_.PumpUntilIdle();

  // Rows lie below the header, one row height apart.
  RECT headerRect{};
  GetWindowRect(header, &headerRect);
  RECT r0 = ItemRect(list, 0, LVIR_BOUNDS), r1 = ItemRect(list, 1, LVIR_BOUNDS);
  // The header sits at the top of the list's client area, so its height is where row 0 starts.
  // Taking a difference of screen coordinates makes the window's position irrelevant.
  EXPECT_EQ(r0.top, headerRect.bottom - headerRect.top);
  EXPECT_EQ(r1.top, r0.bottom);
  EXPECT_EQ(r0.right - r0.left, 450);  // the columns

  // The selected row is painted in the highlight colour where its rectangle says.
  HDC dc = GetDC(list);
  // x 300 is in the second column, to the right of its short text, so the pixel shows background.
  // Being outside the first column, it also checks that full-row select paints the highlight
  // across the row.
  EXPECT_EQ(GetPixel(dc, 300, (r1.top + r1.bottom) / 2), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(GetPixel(dc, 300, (r0.top + r0.bottom) / 2), GetSysColor(COLOR_WINDOW));
  RECT icon = ItemRect(list, 0, LVIR_ICON);
  // Row 0 shows image 0 % 3 = 0, the first in the list, which is solid red.
  EXPECT_EQ(GetPixel(dc, (icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2), RGB(200, 0, 0));
  ReleaseDC(list, dc);

  // Hit tests: icon, label, sub-item area (full-row select), below the rows.
  struct Case {
    POINT pt;
    int item;
    UINT flags;
  } cases[] = {
      {{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2}, 0, LVHT_ONITEMICON},
      {{icon.right + 20, r1.top + 5}, 1, LVHT_ONITEMLABEL},
      {{400, r1.bottom + 1}, 2, LVHT_ONITEMLABEL},
      {{10, 5}, -1, LVHT_NOWHERE},  // on the header
  };
  for (const Case& c : cases) {
    LVHITTESTINFO ht{c.pt, 0, -2, 0};
    EXPECT_EQ(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)), c.item) << c.pt.x << "," << c.pt.y;
    EXPECT_EQ(ht.flags, c.flags) << c.pt.x << "," << c.pt.y;
  }
  // Rows past the end are nowhere; so is everything of an empty list.
  SendMessageW(list, LVM_SETITEMCOUNT, 2, 0);
  LVHITTESTINFO below{{50, r1.bottom + 5}, 0, 0, 0};
  EXPECT_EQ(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&below)), -1);
  SendMessageW(list, LVM_SETITEMCOUNT, 40, 0);
  driver_.PumpUntilIdle();

  std::string why;
  EXPECT_TRUE(test::TestDriver::MatchesReference(driver_.Capture(parent_),
                                                 std::string(CONTROLS_TESTDATA) + "/lv_report.png", &why))
      << why;
  DeleteObject(bold);
}

TEST_F(ListViewTest, HeaderTapsAndDividerDragsReachTheList) {
  HWND list = MessageList(10);
  // The list hears its header (its child); record what arrives there.
  static std::vector<UINT> heard;
  // The window procedure below must be a lambda without captures to convert to a plain function
  // pointer, so what it needs is kept in statics. They outlive the test body, hence the clear
  // before use.
  static WNDPROC original = nullptr;
  heard.clear();
  original = reinterpret_cast<WNDPROC>(SetWindowLongW(list, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(
      +[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // Records the code and then passes the message on, so the list's own handling of its
        // header still runs and can be checked as well.
        if (m == WM_NOTIFY) heard.push_back(reinterpret_cast<NMHDR*>(l)->code);
        return CallWindowProcW(original, h, m, w, l);
      })));
  driver_.PumpUntilIdle();
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  RECT item{};
  SendMessageW(header, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));

  std::vector<int> clicked;
  auto previous = log_.answer;
  log_.answer = [&](NMHDR* h) -> LRESULT {
    if (h->code == LVN_COLUMNCLICK) clicked.push_back(reinterpret_cast<NMLISTVIEW*>(h)->iSubItem);
    return previous(h);
  };
  TapClient(header, POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2});
  // The tap travels in two hops: the header tells the list with HDN_ITEMCLICKW, and the list tells
  // the parent with LVN_COLUMNCLICK carrying the column in iSubItem.
  EXPECT_EQ(clicked, (std::vector<int>{1}));
  EXPECT_EQ(std::count(heard.begin(), heard.end(), HDN_ITEMCLICKW), 1);

  // Drag the divider after column 0 by 40 pixels: begin, end, new width.
  POINT from{150, (item.top + item.bottom) / 2}, to{190, from.y};
  ClientToScreen(header, &from);
  ClientToScreen(header, &to);
  heard.clear();
  driver_.Drag(from, to);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), HDN_BEGINTRACKW), 1);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), HDN_ENDTRACKW), 1);
  EXPECT_LT(std::find(heard.begin(), heard.end(), HDN_BEGINTRACKW), std::find(heard.begin(), heard.end(), HDN_ENDTRACKW));
  // The drag runs from x 150 to 190, so the column grows by 40 to 190. Column 0 starts at 0, so
  // its label must end at the same figure.
  EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), 190);
  EXPECT_EQ(ItemRect(list, 0, LVIR_LABEL).right, 190);

  // A double tap on it sizes the column to its contents.
  heard.clear();
  POINT divider{190, from.y - 0};
  ClientToScreen(header, &divider);
  divider.y = to.y;
  // Two taps at one spot make the double click. The divider was dragged to 190, so that is where
  // it has to be tapped.
  driver_.TapAt(divider.x, divider.y);
  driver_.TapAt(divider.x, divider.y);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), HDN_DIVIDERDBLCLICKW), 1);
  int fitted = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
  // The bounds show that the width was fitted to the contents without fixing an exact figure,
  // which would depend on the font.
  EXPECT_LT(fitted, 190);
  EXPECT_GT(fitted, 32);
}

TEST_F(ListViewTest, ItemsKeepTheirDataAndTextCopiesStayWithinTheBuffer) {
  HWND list = MakeList(LVS_REPORT);
  AddColumn(list, 0, u"名前", 200);
  AddColumn(list, 1, u"種類", 200);
  for (int i = 0; i < 3; ++i) {
    LVITEMW it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = i;
    std::u16string text = u"abcdefgh" + std::u16string(1, static_cast<char16_t>(u'0' + i));
    // The string dies at the end of each pass, so the list has to take its own copy of the text;
    // the reads further down would fail if it kept the pointer.
    it.pszText = text.data();
    it.lParam = 100 + i;
    ASSERT_EQ(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)), i);
  }
  LVITEMW sub{};
  sub.iSubItem = 1;
  sub.pszText = const_cast<char16_t*>(u"テキスト文書");
  SendMessageW(list, LVM_SETITEMTEXTW, 1, reinterpret_cast<LPARAM>(&sub));

  char16_t buffer[8];
  // The filler makes a write past the stated capacity visible: with cchTextMax 4, places 0 to 3
  // hold "abc" and the terminator, and place 4 must still be '#'.
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  LVITEMW get{};
  get.pszText = buffer;
  get.cchTextMax = 4;
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&get)), 3);
  EXPECT_EQ(std::u16string(buffer), u"abc");
  EXPECT_EQ(buffer[4], u'#');
  get.iSubItem = 1;
  get.cchTextMax = 8;
  // Six characters and the terminator need 7 of the 8 places, so nothing is cut. The return value
  // counts characters without the terminator.
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMTEXTW, 1, reinterpret_cast<LPARAM>(&get)), 6);
  EXPECT_EQ(std::u16string(buffer), u"テキスト文書");
  LVITEMW full{};
  full.mask = LVIF_TEXT | LVIF_PARAM;
  full.iItem = 2;
  full.pszText = buffer;
  // Room for one character leaves space for the terminator alone, yet the request still succeeds
  // and fills in lParam.
  full.cchTextMax = 1;
  ASSERT_TRUE(SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&full)));
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(full.lParam, 102);

  // Deleting the focused item leaves the focus on the item that moved up.
  LVITEMW focus{};
  focus.stateMask = focus.state = LVIS_FOCUSED | LVIS_SELECTED;
  SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&focus));
  SendMessageW(list, LVM_DELETEITEM, 1, 0);
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 1);
  // The item with data 102 was inserted at index 2 and moves to 1 after the deletion, which shows
  // that data travels with its item. A start of -1 searches from the beginning.
  LVFINDINFOW find{LVFI_PARAM, nullptr, 102, {}, 0};
  EXPECT_EQ(SendMessageW(list, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)), 1);
}

TEST_F(ListViewTest, SmallIconRowsAndTheApproximateView) {
  HWND list = MakeList(LVS_SMALLICON | LVS_SINGLESEL, 200);
  SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL,
               reinterpret_cast<LPARAM>(Keep(test::MakeImageList({RGB(0, 0, 200)}))));
  for (int i = 0; i < 5; ++i) {
    LVITEMW it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE;
    it.iItem = i;
    it.pszText = const_cast<char16_t*>(u"添付ファイル.txt");
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
  }
  RECT r0 = ItemRect(list, 0, LVIR_BOUNDS), r1 = ItemRect(list, 1, LVIR_BOUNDS);
  int rowHeight = r0.bottom - r0.top;
  ASSERT_EQ(r1.top, r0.top);  // two fit a row
  // The count of -1 means all items, and 0xFFFF in each half is -1 as a 16-bit value, meaning the
  // current size.
  LRESULT view = SendMessageW(list, LVM_APPROXIMATEVIEWRECT, static_cast<WPARAM>(-1), MAKELPARAM(0xFFFF, 0xFFFF));
  int perRow = (480 / (r1.left - r0.left));
  // Division rounded up: with 2 cells to a row, 5 items need (5 + 1) / 2 = 3 rows.
  int rows = (5 + perRow - 1) / perRow;
  EXPECT_EQ(HIWORD(static_cast<uintptr_t>(view)) / rowHeight, rows);
  // The first item of the row after two rows.
  LVHITTESTINFO ht{{r0.left + 4, 2 * rowHeight + 4}, 0, 0, 0};
  // The point lies in the third row, whose first item is 2 * 2 = 4. That is the last of the five,
  // so the check depends on two cells fitting a row.
  EXPECT_EQ(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)), 2 * perRow);
  // Switching views re-arranges; single selection keeps one item.
  SetWindowLongW(list, GWL_STYLE, (GetWindowLongW(list, GWL_STYLE) & ~LVS_TYPEMASK) | LVS_ICON | LVS_AUTOARRANGE);
  // Only the view bits are cleared and set, so the other styles, LVS_SINGLESEL among them, survive
  // both switches.
  SetWindowLongW(list, GWL_STYLE, (GetWindowLongW(list, GWL_STYLE) & ~LVS_TYPEMASK) | LVS_SMALLICON);
  EXPECT_EQ(ItemRect(list, 1, LVIR_BOUNDS).top, r0.top);
  TapItem(list, 0);
  TapItem(list, 1, VK_CONTROL);
  // In a single-selection list Ctrl does not add to the selection; item 1 replaces item 0.
  EXPECT_EQ(Selected(list), (std::set<int>{1}));
}

// A folder of many files in list view (the file chooser): the labels come
// from the parent, and the cells are as wide as the widest of them.
TEST_F(ListViewTest, ListCellsFollowTheWidestLabelAndFillingMeasuresEachLabelOnce) {
  HWND list = MakeList(LVS_LIST | LVS_SINGLESEL, 300);
  std::vector<std::u16string> names;
  int requests = 0;
  log_.answer = [&](NMHDR* h) -> LRESULT {
    if (h->code != LVN_GETDISPINFOW) return 0;
    auto* di = reinterpret_cast<NMLVDISPINFOW*>(h);
    ++requests;
    // Names are looked up by the item's own lParam rather than its index, so a label stays with
    // its item when positions shift.
    const std::u16string& t = names[static_cast<size_t>(di->item.lParam)];
    if (di->item.mask & LVIF_TEXT) ctl::CopyText(t, di->item.pszText, di->item.cchTextMax);
    return 0;
  };
  auto insert = [&](const std::u16string& name) {
    names.push_back(name);
    LVITEMW it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    // The name is already pushed, so this index is one past the end of the list, and the item is
    // expected to be appended. The later rename at kFiles and deletion at kFiles + 1 rely on that.
    it.iItem = static_cast<int>(names.size());
    it.pszText = LPSTR_TEXTCALLBACKW;
    it.lParam = static_cast<LPARAM>(names.size() - 1);
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
  };
  auto cell = [&] { return static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0)); };
  constexpr int kFiles = 400;
  for (int i = 0; i < kFiles; ++i) insert(u"メール" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u".eml");
  // Measuring every label at every insert asked the parent n * n times.
  EXPECT_LT(requests, 4 * kFiles);
  driver_.PumpUntilIdle();

  const int narrow = cell();
  insert(u"とても長い名前の添付ファイル.eml");
  const int wide = cell();
  EXPECT_GT(wide, narrow);
  // The wide label gone, renamed, or its font changed: the cells are measured again.
  names.back() = u"短い.eml";
  // The item is again given the callback marker, so nothing in the message itself differs. Setting
  // the text must still make the list drop the old width and ask the parent anew.
  LVITEMW rename{};
  rename.mask = LVIF_TEXT;
  rename.iItem = kFiles;
  rename.pszText = LPSTR_TEXTCALLBACKW;
  SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&rename));
  EXPECT_EQ(cell(), narrow);
  insert(u"とても長い名前の添付ファイル.eml");
  EXPECT_EQ(cell(), wide);
  SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(kFiles + 1), 0);
  EXPECT_EQ(cell(), narrow);
}

TEST_F(ListViewTest, CheckBoxesToggleByTapAndSpace) {
  HWND list = MakeList(LVS_REPORT | LVS_NOCOLUMNHEADER, 300);
  // A wParam of 0 applies all the bits in lParam.
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | 0x10000000);
  AddColumn(list, 0, u"", 100);
  for (const char16_t* name : {u"会社", u"自宅"}) {
    LVITEMW it{};
    it.mask = LVIF_TEXT;
    // An index past the end appends, so the names land at 0 and 1 in the order of the loop.
    it.iItem = 99;
    it.pszText = const_cast<char16_t*>(name);
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
  }
  // The fitted label must be wider than its bare text, or the text would have no margin.
  SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE);
  RECT label = ItemRect(list, 1, LVIR_LABEL);
  EXPECT_GT(label.right - label.left, ctl::TextWidth(list, static_cast<HFONT>(GetStockObject(SYSTEM_FONT)), u"自宅"));
  // Nothing set a state here: turning check boxes on gives new items state image 1, the empty box.
  // Image 2 is the ticked one.
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK), static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(1)));

  std::vector<NMLISTVIEW> changes;
  log_.answer = [&](NMHDR* h) -> LRESULT {
    // The structure is copied because the pointer is good only during the notification.
    if (h->code == LVN_ITEMCHANGED) changes.push_back(*reinterpret_cast<NMLISTVIEW*>(h));
    return 0;
  };
  RECT bounds = ItemRect(list, 0, LVIR_BOUNDS);
  TapClient(list, POINT{bounds.left + 16, (bounds.top + bounds.bottom) / 2});
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK), static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(2)));
  // Exactly one change means that tapping the box ticks it without a second report for selecting
  // or focusing the row.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].iItem, 0);
  EXPECT_EQ(changes[0].uChanged, LVIF_STATE);
  EXPECT_EQ(changes[0].uOldState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(1));
  EXPECT_EQ(changes[0].uNewState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2));
  // A tap on the label moves the focus without touching the box. Had it ticked the box, Space
  // would have cleared it again and the check below would fail.
  TapItem(list, 1);
  driver_.Key(VK_SPACE);
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK), static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(2)));
}

// A list of check boxes in a dialog, reached by Tab as a person with keys
// reaches it: its first row shows the focus and the keys start there.
class ListViewInDialogTest : public test::ControlsTest {};

TEST_F(ListViewInDialogTest, TabIntoAListWithNoFocusedRowMarksTheFirst) {
  enum : int { kCheck = 10, kList = 11 };
  DialogTemplate t = Frame();
  // The check box comes before the list in the template, which makes the list the next stop for
  // Tab.
  Add(t, u"Button", u"定期受信する", kCheck, BS_AUTOCHECKBOX | WS_TABSTOP, 4, 4, 120, 10);
  Add(t, kListViewClass, u"", kList, LVS_REPORT | LVS_NOCOLUMNHEADER | WS_BORDER | WS_TABSTOP, 4, 20, 120, 60);
  Show(t);
  HWND list = Item(kList);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | 0x10000000);
  LVCOLUMNW col{};
  col.mask = LVCF_WIDTH;
  col.cx = 120;
  SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
  for (const char16_t* name : {u"会社", u"自宅", u"携帯"}) {
    LVITEMW it{};
    it.mask = LVIF_TEXT;
    it.iItem = 99;
    it.pszText = const_cast<char16_t*>(name);
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
  }
  // Focus starts on the check box, so the first picture shows the row unmarked and Tab then moves
  // into the list.
  SetFocus(Item(kCheck));
  driver_.PumpUntilIdle();
  RECT row{LVIR_BOUNDS, 0, 0, 0};
  SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
  // A RECT is laid out as two POINTs, so both corners are mapped in one call; a null target means
  // screen coordinates, which the capture uses.
  MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&row), 2);
  const Image before = driver_.Capture(row);

  Press(VK_TAB);
  ASSERT_EQ(GetFocus(), list);
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 0);
  EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 0) << "marked, not chosen";
  driver_.PumpUntilIdle();
  const Image after = driver_.Capture(row);
  ASSERT_EQ(before.width, after.width);
  int changed = 0;
  for (int y = 0; y < after.height; ++y)
    for (int x = 0; x < after.width; ++x) changed += (before.At(x, y) & 0xFFFFFF) != (after.At(x, y) & 0xFFFFFF);
  EXPECT_GT(changed, 20) << "the first row shows the focus";

  // Space ticks the marked row; Down goes on from it.
  Press(VK_SPACE);
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK), static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(2)));
  Press(VK_DOWN);
  // Row 1 being selected shows that Down moved on from the marked row 0.
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
}

}  // namespace
}  // namespace plat
