// List boxes and drop-down combo boxes: selection by keys and taps, the
// notifications in order, owner-drawn items, and texts copied within bounds.
#include "platform/controls/ListBox.h"

#include "platform/controls/ComboBox.h"
#include "platform/controls/ControlsTestFixture.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/NonClient.h"
#include "platform/windows/ScrollBar.h"

namespace plat::test {
namespace {

enum : int { kList = 10, kCombo = 20, kOther = 30 };

class ListBoxTest : public ControlsTest {
 protected:
  HWND Form(DWORD listStyle = LBS_NOTIFY | WS_VSCROLL, DWORD comboStyle = CBS_DROPDOWNLIST) {
    DialogTemplate t = Frame();
    Add(t, u"ComboBox", u"", kCombo, comboStyle | WS_TABSTOP | WS_GROUP, 10, 10, 120, 80);
    Add(t, u"ListBox", u"", kList, listStyle | WS_TABSTOP | WS_GROUP | WS_BORDER, 10, 40, 150, 60);
    Add(t, u"Button", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 10, 150, 60, 20);
    return Show(t);
  }
  void Fill(HWND h, UINT add, int n) {
    for (int i = 0; i < n; ++i) {
      std::u16string s = u"行" + std::u16string(1, static_cast<char16_t>(u'A' + i));
      SendMessageW(h, add, 0, reinterpret_cast<LPARAM>(s.c_str()));
    }
  }
  // The screen point of a list box item's centre.
  static POINT ItemPoint(HWND list, int i) {
    RECT r{};
    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(list, &p);
    return p;
  }
  static HWND DroppedList() {
    for (HWND h : LocalTopLevelWindows())
      if (GetClassNameString(h) == kComboLBoxClass && IsWindowVisible(h)) return h;
    return nullptr;
  }
};

TEST_F(ListBoxTest, KeysMoveTheSelectionAndTapsReportEveryTime) {
  Form();
  HWND list = Item(kList);
  Fill(list, LB_ADDSTRING, 30);
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  SetFocus(list);
  log_.commands.clear();
  // Keys notify only when the selection moves.
  Press(VK_UP);
  EXPECT_TRUE(log_.commands.empty());
  Press(VK_DOWN);
  Press(VK_END);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 29);
  EXPECT_EQ(log_.commands, (std::vector<Command>{{kList, LBN_SELCHANGE}, {kList, LBN_SELCHANGE}}));
  // The last item is in view, the bar at the end of its range.
  const int top = static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
  RECT c{};
  GetClientRect(list, &c);
  const int page = c.bottom / static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  EXPECT_EQ(top, 30 - page);
  EXPECT_EQ(GetScrollPos(list, SB_VERT), top);
  Press(VK_HOME);
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
  // The stylus on the bar's lower arrow scrolls by an item, then a page below the thumb.
  RECT wr{};
  GetWindowRect(list, &wr);
  const int barX = wr.right - 1 - GetSystemMetrics(SM_CXVSCROLL) / 2;
  Tap(POINT{barX, wr.bottom - 4});
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 1);
  EXPECT_EQ(GetScrollPos(list, SB_VERT), 1);
  driver_.AdvanceClock(1000);
  Tap(POINT{barX, wr.bottom - GetSystemMetrics(SM_CYVSCROLL) - 4});
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 1 + page);
  SendMessageW(list, LB_SETTOPINDEX, 0, 0);

  // A tap on the selected item still reports (a second tap takes it); a
  // double tap reports LBN_DBLCLK.
  log_.commands.clear();
  Tap(ItemPoint(list, 0));
  driver_.AdvanceClock(1000);
  Tap(ItemPoint(list, 2));
  driver_.AdvanceClock(1000);
  driver_.DoubleTap(list);
  const int centre = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
  EXPECT_EQ(log_.commands, (std::vector<Command>{{kList, LBN_SELCHANGE}, {kList, LBN_SELCHANGE}, {kList, LBN_SELCHANGE},
                                                 {kList, LBN_DBLCLK}}));
  EXPECT_GT(centre, 0);
  // Selecting by message is silent.
  log_.commands.clear();
  SendMessageW(list, LB_SETCURSEL, 5, 0);
  EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 99, 0), LB_ERR);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_TRUE(log_.commands.empty());
}

// Rows added below the shown page move only the bar; rows added in or above
// it (the shown rows shift) are drawn again.
TEST_F(ListBoxTest, RowsAddedBelowThePageRedrawOnlyTheBar) {
  Form();
  HWND list = Item(kList);
  Fill(list, LB_ADDSTRING, 20);
  SendMessageW(list, LB_SETTOPINDEX, 5, 0);
  RECT client{};
  GetClientRect(list, &client);
  const int page = client.bottom / static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  ASSERT_GE(page, 2);
  struct Case {
    UINT msg;
    int at;  // LB_INSERTSTRING's index; -1 for LB_ADDSTRING
    bool redrawn;
  } cases[] = {
      {LB_ADDSTRING, -1, false},
      {LB_INSERTSTRING, 5 + page + 2, false},
      {LB_INSERTSTRING, 5 + page - 1, true},
      {LB_INSERTSTRING, 2, true},
  };
  int count = 20;
  for (const Case& c : cases) {
    UpdateWindow(list);
    ASSERT_FALSE(GetUpdateRect(list, nullptr, FALSE));
    SendMessageW(list, c.msg, static_cast<WPARAM>(c.at), reinterpret_cast<LPARAM>(u"新"));
    ++count;
    EXPECT_EQ(GetUpdateRect(list, nullptr, FALSE) != FALSE, c.redrawn) << c.at;
    SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &si));
    EXPECT_EQ(si.nMax, count - 1) << c.at;
  }
}

// Rows added with redraw off are drawn, and the bar set, when it comes back.
TEST_F(ListBoxTest, RowsAddedWithRedrawOffAppearWhenItComesBack) {
  Form();
  HWND list = Item(kList);
  UpdateWindow(list);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  Fill(list, LB_ADDSTRING, 20);
  EXPECT_FALSE(GetUpdateRect(list, nullptr, FALSE));
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  EXPECT_TRUE(IsWindowVisible(list));
  EXPECT_TRUE(GetUpdateRect(list, nullptr, FALSE));
  RECT client{};
  GetClientRect(list, &client);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &si));
  EXPECT_EQ(si.nMax, 19);
  EXPECT_EQ(static_cast<int>(si.nPage), client.bottom / static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0)));
  EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL);
}

// The style set after the list has been working is the one it follows.
TEST_F(ListBoxTest, AStyleChangedLaterIsFollowed) {
  Form();
  HWND list = Item(kList);
  Fill(list, LB_ADDSTRING, 5);
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  SetFocus(list);
  log_.commands.clear();
  Press(VK_DOWN);
  EXPECT_EQ(log_.commands, (std::vector<Command>{{kList, LBN_SELCHANGE}}));
  SetWindowLongW(list, GWL_STYLE, GetWindowLongW(list, GWL_STYLE) & ~LBS_NOTIFY);
  log_.commands.clear();
  Press(VK_DOWN);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
  EXPECT_TRUE(log_.commands.empty());
}

TEST_F(ListBoxTest, ItemsSortFindAndCarryTheirDataThroughDeletes) {
  Form(LBS_NOTIFY | LBS_SORT);
  HWND list = Item(kList);
  for (const char16_t* s : {u"charlie", u"Alpha", u"bravo", u"alpha2"})
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  char16_t buf[32];
  std::vector<std::u16string> order;
  for (int i = 0; i < 4; ++i) {
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    order.push_back(buf);
  }
  EXPECT_EQ(order, (std::vector<std::u16string>{u"Alpha", u"alpha2", u"bravo", u"charlie"}));
  struct Find {
    UINT msg;
    int start;
    const char16_t* text;
    LRESULT want;
  } finds[] = {
      {LB_FINDSTRING, -1, u"ALP", 0},      {LB_FINDSTRING, 0, u"alp", 1},      {LB_FINDSTRING, 1, u"alp", 0},
      {LB_FINDSTRINGEXACT, -1, u"alpha", 0}, {LB_FINDSTRINGEXACT, -1, u"alp", LB_ERR}, {LB_FINDSTRING, -1, u"z", LB_ERR},
  };
  for (const auto& f : finds)
    EXPECT_EQ(SendMessageW(list, f.msg, static_cast<WPARAM>(f.start), reinterpret_cast<LPARAM>(f.text)), f.want);
  EXPECT_EQ(SendMessageW(list, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"br")), 2);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
  for (int i = 0; i < 4; ++i) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(i), 100 + i);
  // Deleting before the selection moves it with its item.
  EXPECT_EQ(SendMessageW(list, LB_DELETESTRING, 0, 0), 3);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 1, 0), 102);
  EXPECT_EQ(SendMessageW(list, LB_DELETESTRING, 1, 0), 2);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessageW(list, LB_DELETESTRING, 7, 0), LB_ERR);
  EXPECT_EQ(SendMessageW(list, LB_INSERTSTRING, 9, reinterpret_cast<LPARAM>(u"x")), LB_ERR);
}

TEST_F(ListBoxTest, TextCopiesStopAtTheCallersCapacity) {
  Form();
  HWND list = Item(kList), combo = Item(kCombo);
  const std::u16string longText(200, u'顔');
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(longText.c_str()));
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(longText.c_str()));
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 0, 0), 200);
  for (int capacity : {1, 2, 128, 200, 201}) {
    SCOPED_TRACE(capacity);
    std::vector<char16_t> buf(static_cast<size_t>(capacity) + 4, u'#');
    const int want = std::min(capacity - 1, 200);
    EXPECT_EQ(GetListBoxText(list, 0, buf.data(), capacity), want);
    EXPECT_EQ(buf[static_cast<size_t>(want)], 0);
    EXPECT_EQ(buf[static_cast<size_t>(capacity)], u'#');  // never past the end
    std::fill(buf.begin(), buf.end(), u'#');
    EXPECT_EQ(GetComboBoxText(combo, 0, buf.data(), capacity), want);
    EXPECT_EQ(buf[static_cast<size_t>(capacity)], u'#');
    std::fill(buf.begin(), buf.end(), u'#');
    EXPECT_EQ(GetWindowTextW(combo, buf.data(), capacity), want);
    EXPECT_EQ(buf[static_cast<size_t>(capacity)], u'#');
  }
  char16_t small[4];
  EXPECT_EQ(GetListBoxText(list, 3, small, 4), LB_ERR);
  EXPECT_EQ(GetListBoxText(Item(IDOK), 0, small, 4), LB_ERR);  // not a list box
  EXPECT_EQ(GetComboBoxText(list, 0, small, 4), CB_ERR);
}

TEST_F(ListBoxTest, OwnerDrawnItemsAreMeasuredOnceAndDrawnWithTheirData) {
  log_.measureHeight = 40;
  Form(LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS);
  HWND list = Item(kList);
  EXPECT_EQ(log_.measures, 1);
  EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), 40);
  Fill(list, LB_ADDSTRING, 5);
  for (int i = 0; i < 5; ++i) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(i), 0x100 + i);
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  SetFocus(list);
  log_.draws.clear();
  RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  RECT c{};
  GetClientRect(list, &c);
  const size_t visible = static_cast<size_t>(std::min(5, (c.bottom + 39) / 40));
  ASSERT_EQ(log_.draws.size(), visible);
  for (size_t i = 0; i < visible; ++i) {
    const DrawRecord& d = log_.draws[i];
    EXPECT_EQ(d.ctlType, ODT_LISTBOX);
    EXPECT_EQ(d.itemId, i);
    EXPECT_EQ(d.data, 0x100 + i);
    EXPECT_EQ(d.rc.top, static_cast<int>(i) * 40);
    EXPECT_EQ(d.rc.bottom - d.rc.top, 40);
    EXPECT_EQ(d.state, i == 1 ? ODS_SELECTED | ODS_FOCUS : 0u);
  }
  char16_t buf[8];
  SendMessageW(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(buf));
  EXPECT_EQ(std::u16string(buf), u"行C");
}

TEST_F(ListBoxTest, ComboDropsOnATapAndTakesTheTappedItem) {
  Form();
  HWND combo = Item(kCombo);
  Fill(combo, CB_ADDSTRING, 4);
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  // The window keeps one line's height; the template height is the dropped one.
  RECT wr{}, dropped{};
  GetWindowRect(combo, &wr);
  SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  EXPECT_EQ(wr.bottom - wr.top, SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
  EXPECT_GT(dropped.bottom - dropped.top, 4 * (wr.bottom - wr.top));

  Tap(At(combo));
  EXPECT_EQ(GetFocus(), combo);
  EXPECT_EQ(log_.commands, (std::vector<Command>{{kCombo, CBN_DROPDOWN}}));  // it had the focus already
  EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE);
  HWND drop = DroppedList();
  ASSERT_NE(drop, nullptr);
  RECT lr{};
  GetWindowRect(drop, &lr);
  EXPECT_EQ(lr.top, wr.bottom);
  EXPECT_EQ(GetFocus(), combo);  // the list never takes the focus
  log_.commands.clear();
  Tap(ItemPoint(drop, 2));
  EXPECT_EQ(log_.commands, (std::vector<Command>{{kCombo, CBN_SELCHANGE}, {kCombo, CBN_SELENDOK}, {kCombo, CBN_CLOSEUP}}));
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(GetWindowTextString(combo), u"行C");
  EXPECT_EQ(DroppedList(), nullptr);

  // A tap outside the list closes it without a choice.
  driver_.AdvanceClock(1000);
  Tap(At(combo));
  log_.commands.clear();
  Tap(At(Item(IDOK)));
  EXPECT_EQ(log_.commands, (std::vector<Command>{{kCombo, CBN_SELENDCANCEL}, {kCombo, CBN_CLOSEUP}}));
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(DroppedList(), nullptr);
}

// The scroll-bar style is the dropped list's: the closed combo box shows
// its field and arrow to its right edge, and a tap there drops the list.
TEST_F(ListBoxTest, AComboBoxsScrollBarIsOnlyOnItsDroppedList) {
  Form(LBS_NOTIFY | WS_VSCROLL, CBS_DROPDOWNLIST | WS_VSCROLL);
  HWND combo = Item(kCombo);
  Fill(combo, CB_ADDSTRING, 12);
  FrameParts parts{};
  ASSERT_TRUE(GetFrameParts(combo, &parts));
  EXPECT_TRUE(IsRectEmpty(&parts.vscroll));
  EXPECT_EQ(parts.client.right, parts.window.right);
  RECT wr{};
  GetWindowRect(combo, &wr);
  Tap(POINT{wr.right - 3, (wr.top + wr.bottom) / 2});
  EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE);
  HWND drop = DroppedList();
  ASSERT_NE(drop, nullptr);
  ASSERT_TRUE(GetFrameParts(drop, &parts));
  EXPECT_FALSE(IsRectEmpty(&parts.vscroll));
}

TEST_F(ListBoxTest, ComboKeysDropMoveTakeAndCancel) {
  Form();
  HWND combo = Item(kCombo);
  Fill(combo, CB_ADDSTRING, 4);
  for (int i = 0; i < 4; ++i) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(i), 7 * i);
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  SetFocus(combo);
  log_.commands.clear();
  // Closed: an arrow selects and the choice is made at once.
  Press(VK_DOWN);
  EXPECT_EQ(log_.commands, (std::vector<Command>{{kCombo, CBN_SELCHANGE}, {kCombo, CBN_SELENDOK}}));
  Press(VK_UP);
  Press(VK_UP);  // at the top: nothing
  log_.commands.clear();
  // Dropped: arrows move, Enter takes (and stays away from the default button).
  Press(VK_F4);
  Press(VK_DOWN);
  Press(VK_DOWN);
  EXPECT_EQ(SendMessageW(DroppedList(), LB_GETCURSEL, 0, 0), 2);
  Press(VK_RETURN);
  EXPECT_EQ(log_.commands, (std::vector<Command>{{kCombo, CBN_DROPDOWN}, {kCombo, CBN_SELCHANGE}, {kCombo, CBN_SELCHANGE},
                                                 {kCombo, CBN_SELENDOK}, {kCombo, CBN_CLOSEUP}}));
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, SendMessageW(combo, CB_GETCURSEL, 0, 0), 0), 14);
  // Escape puts back the selection of before the drop; the dialog stays.
  log_.commands.clear();
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  Press(VK_DOWN);
  Press(VK_ESCAPE);
  EXPECT_EQ(log_.commands, (std::vector<Command>{{kCombo, CBN_DROPDOWN}, {kCombo, CBN_SELCHANGE}, {kCombo, CBN_SELENDCANCEL},
                                                 {kCombo, CBN_SELCHANGE}, {kCombo, CBN_CLOSEUP}}));
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  // The focus leaving closes it too.
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  log_.commands.clear();
  Press(VK_TAB);
  EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE);
  EXPECT_EQ(log_.commands, (std::vector<Command>{{kCombo, CBN_SELENDCANCEL}, {kCombo, CBN_CLOSEUP}, {kCombo, CBN_KILLFOCUS},
                                                 {kList, LBN_SETFOCUS}}));
  EXPECT_NE(IsWindow(dialog_), FALSE);
}

TEST_F(ListBoxTest, DropDownComboTakesTypedTextAndShowsChosenItems) {
  Form(LBS_NOTIFY, CBS_DROPDOWN);
  HWND combo = Item(kCombo);
  HWND field = GetWindow(combo, GW_CHILD);
  ASSERT_NE(field, nullptr);
  for (const char16_t* s : {u"From", u"To", u"Cc", u"件名", u"X-ML-name"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageW(combo, CB_SETCURSEL, 3, 0);
  EXPECT_EQ(GetWindowTextString(combo), u"件名");
  SendMessageW(combo, WM_CLEAR, 0, 0);  // the field's selection: all of it
  EXPECT_EQ(GetWindowTextString(combo), u"");
  SendMessageW(combo, CB_SETCURSEL, 3, 0);
  log_.commands.clear();

  // The focus goes into the field; typing replaces its selected text.
  SetFocus(Item(kList));
  log_.commands.clear();
  SetFocus(combo);
  EXPECT_EQ(GetFocus(), field);
  EXPECT_EQ(log_.commands, (std::vector<Command>{{kList, LBN_KILLFOCUS}, {kCombo, CBN_SETFOCUS}}));
  log_.commands.clear();
  driver_.Text(u"Sender");
  EXPECT_EQ(GetWindowTextString(combo), u"Sender");
  ASSERT_FALSE(log_.commands.empty());
  EXPECT_EQ(log_.commands.front(), (Command{kCombo, CBN_EDITUPDATE}));
  EXPECT_EQ(log_.commands.back(), (Command{kCombo, CBN_EDITCHANGE}));
  // Keys in the field still choose items, and Enter on the dropped list
  // takes one instead of pressing the default button.
  log_.commands.clear();
  Press(VK_DOWN);
  EXPECT_EQ(GetWindowTextString(combo), u"X-ML-name");
  EXPECT_EQ(log_.commands, (std::vector<Command>{{kCombo, CBN_SELCHANGE}, {kCombo, CBN_SELENDOK}}));
  log_.commands.clear();
  Press(VK_F4);
  Press(VK_UP);
  Press(VK_RETURN);
  EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE);
  EXPECT_EQ(GetWindowTextString(combo), u"件名");
  EXPECT_EQ(log_.commands, (std::vector<Command>{{kCombo, CBN_DROPDOWN}, {kCombo, CBN_SELCHANGE}, {kCombo, CBN_SELENDOK},
                                                 {kCombo, CBN_CLOSEUP}}));
  // Tab leaves the combo box as a whole.
  log_.commands.clear();
  Press(VK_TAB);
  EXPECT_EQ(GetFocus(), Item(kList));
  EXPECT_EQ(log_.commands.front(), (Command{kCombo, CBN_KILLFOCUS}));
}

}  // namespace
}  // namespace plat::test
