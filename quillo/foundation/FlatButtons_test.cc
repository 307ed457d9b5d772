// The flat labels of the message pages, the "..." marker and the menu
// queries, used as a person uses the pages: keys, taps and typing on a label.
#include <gtest/gtest.h>

#include <vector>

#include "platform/controls/CommonControlClasses.h"
#include "platform/controls/ListView.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"
#include "platform/errors/LastError.h"
#include "platform/framework/GdiObjects.h"
#include "platform/framework/WinApp.h"
#include "platform/windows/Ime.h"
#include "platform/windows/Menu.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/MenuQueries.h"
#include "quillo/foundation/NXComEdit.h"
#include "quillo/foundation/NXFlatButton.h"
#include "quillo/foundation/NXFlexibleEdit.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

// A page that records the commands and menu requests of its labels.
class Page : public CWnd {
 public:
  std::vector<UINT> commands;
  std::vector<std::pair<HWND, POINT>> menus;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    // A control's own notification carries its window in lParam; a value of 0 marks a plain
    // command, and only those are recorded.
    if (lParam == 0) commands.push_back(LOWORD(wParam));
    return CWnd::OnCommand(wParam, lParam);
  }
  LRESULT OnContextMenuMsg(WPARAM w, LPARAM l) {
    // The point is unpacked as signed screen coordinates. Returning 0 without calling the base
    // class ends the request here.
    menus.push_back({reinterpret_cast<HWND>(w), POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}});
    return 0;
  }
  // The framework's plain class has no background of its own.
  BOOL OnEraseBkgnd(CDC* dc) {
    RECT r;
    GetClientRect(&r);
    dc->FillSolidRect(&r, GetSysColor(COLOR_WINDOW));
    return TRUE;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Page, CWnd)
  ON_MESSAGE(WM_CONTEXTMENU, OnContextMenuMsg)
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

class FlatButtonsTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    ASSERT_TRUE(page_.CreateEx(0, AfxRegisterWndClass(0), u"page", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 240, 200, nullptr,
                               nullptr));
    LOGFONT lf{};
    lf.lfHeight = 24;
    lf.lfWeight = FW_NORMAL;
    // The face name has exactly 8 characters; the zeroed structure supplies the terminator.
    std::char_traits<char16_t>::copy(lf.lfFaceName, u"ＭＳ Ｐゴシック", 8);
    ASSERT_TRUE(font_.CreateFontIndirect(&lf));
  }
  void TearDown() override {
    page_.DestroyWindow();
    QuilloTest::TearDown();
  }
  // A failed assertion in this helper leaves only the helper, not the test that called it.
  void MakeLabel(NXFlatButton& b, const char16_t* caption, RECT r, UINT id) {
    ASSERT_TRUE(b.Create(caption, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, r, &page_, id));
    b.SetFont(&font_);
  }
  Page page_;
  CFont font_;
};

TEST_F(FlatButtonsTest, TypingOnAnAddressLabelStartsTheAddressInItsFieldInDirectInput) {
  NXAddressButton to;
  MakeLabel(to, u"宛先", RECT{0, 0, 60, 32}, 1);
  NXFlexibleEdit field;
  ASSERT_TRUE(field.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, RECT{60, 0, 240, 32}, &page_, 2));
  // This mapping is the only link between the label and the field, and typed text follows it.
  to.SetArrowKeyTarget(VK_RIGHT, field.m_hWnd);
  HIMC himc = ImmGetContext(field.m_hWnd);
  DWORD conversion = 0, sentence = 0;
  ImmGetConversionStatus(himc, &conversion, &sentence);
  // The field has to start in native input mode, or the switch to direct input checked below would
  // prove nothing.
  ASSERT_TRUE(conversion & IME_CMODE_NATIVE);
  to.SetFocus();
  driver_->PumpUntilIdle();

  // The first letter moves the focus and must also arrive in the field: the full address read
  // below begins with it.
  driver_->Text(u"t");
  EXPECT_EQ(GetFocus(), field.m_hWnd);
  driver_->Text(u"aro@example.jp");
  CString text;
  field.GetWindowText(text);
  EXPECT_EQ(std::u16string(text.GetString()), u"taro@example.jp");
  // Starts at 1 because the expected alphanumeric mode is 0, so a query that wrote nothing could
  // not pass. The sentence mode must come through unchanged.
  DWORD c2 = 1, s2 = 0;
  ImmGetConversionStatus(himc, &c2, &s2);
  EXPECT_EQ(c2, IME_CMODE_ALPHANUMERIC);
  EXPECT_EQ(s2, sentence);
  ImmReleaseContext(field.m_hWnd, himc);

  // Enter and a tap ask the page for the contact picker; Backspace does
  // not move anywhere.
  to.SetFocus();
  driver_->Key(VK_BACK);
  EXPECT_EQ(GetFocus(), to.m_hWnd);
  driver_->Key(VK_RETURN);
  driver_->Tap(to.m_hWnd);
  // Two commands in all, one from Enter and one from the tap; neither typing nor Backspace added
  // any.
  EXPECT_EQ(page_.commands, (std::vector<UINT>{ID_NX_ADDADDRESS, ID_NX_ADDADDRESS}));
}

TEST_F(FlatButtonsTest, RightOnTheAttachmentLabelPicksAFileWhileTheListIsEmpty) {
  NXAttachedFileButton label;
  MakeLabel(label, u"添付", RECT{0, 40, 60, 72}, 1);
  HWND list = CreateWindowExW(0, kListViewClass, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 60, 40, 180, 60,
                              page_.m_hWnd, nullptr, nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  label.SetFocus();
  driver_->PumpUntilIdle();

  driver_->Key(VK_RIGHT);  // no window mapped: stays
  EXPECT_EQ(GetFocus(), label.m_hWnd);
  EXPECT_TRUE(page_.commands.empty());

  label.SetArrowKeyTarget(VK_RIGHT, list);
  // The list is mapped but has no items, so Right asks for a file and the focus stays on the
  // label.
  driver_->Key(VK_RIGHT);
  EXPECT_EQ(page_.commands, std::vector<UINT>{ID_NX_ATTACH});
  EXPECT_EQ(GetFocus(), label.m_hWnd);

  char16_t name[] = u"photo.jpg";
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.pszText = name;
  // The message answers the new item's index, 0 for the first.
  ASSERT_EQ(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), 0);
  // With an item to go to, Right now moves the focus and sends no command.
  driver_->Key(VK_RIGHT);
  EXPECT_EQ(GetFocus(), list);
  label.SetFocus();
  // Enter asks for a file even when the list has items. The recorded total of two is one from the
  // first mapped Right and one from here.
  driver_->Key(VK_RETURN);
  EXPECT_EQ(page_.commands, (std::vector<UINT>{ID_NX_ATTACH, ID_NX_ATTACH}));
}

TEST_F(FlatButtonsTest, ClickMenuFocusRectangleAndKeyTargets) {
  NXFlatButton label;
  MakeLabel(label, u"CC", RECT{10, 80, 70, 120}, 1);
  HWND first = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE, 80, 80, 100, 30, page_.m_hWnd, nullptr,
                               nullptr, nullptr);
  HWND second = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE, 80, 120, 100, 30, page_.m_hWnd, nullptr,
                                nullptr, nullptr);
  label.SetArrowKeyTarget(VK_DOWN, first);
  label.SetArrowKeyTarget(VK_DOWN, second);  // the first stays
  EXPECT_EQ(label.FindArrowKeyTarget(VK_DOWN), first);
  EXPECT_EQ(label.FindArrowKeyTarget(VK_UP), nullptr);

  label.SetMenuOnClick(true);
  label.SetFocus();
  // With no tap point yet, the menu is placed at the label's top left corner, (10, 80). The tap
  // that follows supplies its own point, (15, 86).
  driver_->Key(VK_SPACE);  // clicked by key before any tap
  driver_->TapAt(15, 86);
  ASSERT_EQ(page_.menus.size(), 2u);
  EXPECT_EQ(page_.menus[0].first, label.m_hWnd);
  EXPECT_EQ(page_.menus[0].second.x, 10);
  EXPECT_EQ(page_.menus[0].second.y, 80);
  EXPECT_EQ(page_.menus[1].second.x, 15);
  EXPECT_EQ(page_.menus[1].second.y, 86);

  label.SetFocus();
  // The label runs from 80 to 120, so a height of 20 leaves the lower part, 100 to 120, in the
  // page's coordinates.
  label.SetFocusRectHeight(20);
  RECT r;
  label.GetFocusRect(&r);
  EXPECT_EQ(r.top, 100);
  EXPECT_EQ(r.bottom, 120);
  driver_->Key(VK_DOWN);
  EXPECT_EQ(GetFocus(), first);
  // With the focus gone from the label, the rectangle is back to the full height and its top is 80
  // again.
  label.GetFocusRect(&r);
  EXPECT_EQ(r.top, 80);
}

TEST_F(FlatButtonsTest, FieldsAndLabelsAsDrawn) {
  NXAddressButton to, cc;
  NXAttachedFileButton attach;
  MakeLabel(to, u"宛先", RECT{0, 0, 60, 32}, 1);
  MakeLabel(cc, u"CC", RECT{0, 36, 60, 68}, 2);
  MakeLabel(attach, u"添付", RECT{0, 72, 60, 104}, 3);
  NXFlexibleEdit body;
  // Three lines of text are collapsed to two, so that the picture includes the marker for hidden
  // text.
  ASSERT_TRUE(body.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, RECT{60, 36, 240, 104}, &page_, 4));
  body.SetFont(&font_);
  body.SetWindowText(u"一行目\r\n二行目\r\n三行目");
  body.CreateEllipsis();
  body.CollapseToLines(2);
  NXComEdit server;
  ASSERT_TRUE(server.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{10, 120, 230, 150}, &page_, 5));
  server.SetWindowText(u"pop.example.jp");
  // The reference picture includes a focused label, so the focus is set first and pending painting
  // is finished before the capture.
  to.SetFocus();
  driver_->PumpUntilIdle();
  std::string why;
  EXPECT_TRUE(test::TestDriver::MatchesReference(driver_->Capture(page_.m_hWnd),
                                                 QUILLO_TESTDATA "/fields_and_labels.png", &why))
      << why;
}

TEST_F(FlatButtonsTest, MenuQueriesTellMenusFromOtherHandles) {
  // The inner menu is made first because its handle is passed in place of an item id when the
  // sub-menu is appended.
  HMENU popup = CreatePopupMenu();
  AppendMenuW(popup, MF_STRING, 21, u"inner");
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 10, u"ten");
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), u"sub");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, 30, u"thirty");
  HMENU empty = CreatePopupMenu();

  EXPECT_TRUE(IsMenuHandle(menu));
  EXPECT_TRUE(IsMenuHandle(empty));
  // The sub-menu entry and the separator count as items, but the entry inside the sub-menu does
  // not.
  EXPECT_EQ(CountMenuItems(menu), 4);
  EXPECT_EQ(CountMenuItems(empty), 0);
  EXPECT_EQ(GetMenuItemId(menu, 0), 10u);
  EXPECT_EQ(GetMenuItemId(menu, 1), 0xFFFFFFFFu);  // opens a sub-menu
  EXPECT_EQ(GetMenuItemId(menu, 3), 30u);
  // Positions run from 0 to 3, so 4 is just past the end and gives the same answer as a sub-menu
  // entry.
  EXPECT_EQ(GetMenuItemId(menu, 4), 0xFFFFFFFFu);

  // A live handle of the wrong kind, which the queries must tell from a menu.
  auto window = reinterpret_cast<HMENU>(page_.m_hWnd);
  EXPECT_FALSE(IsMenuHandle(window));
  // The last error is checked right after each query, before another call can replace it. The two
  // queries leave different codes for the same handle.
  EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
  EXPECT_EQ(CountMenuItems(window), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetMenuItemId(window, 0), 0xFFFFFFFFu);

  // Destroying a menu also destroys the sub-menus attached to it, so the inner one needs no call
  // of its own.
  DestroyMenu(menu);
  DestroyMenu(empty);
  EXPECT_FALSE(IsMenuHandle(menu));
  // A destroyed menu gives -1, which keeps it apart from the 0 that the same menu gave while it
  // was alive and empty.
  EXPECT_EQ(CountMenuItems(empty), -1);
}

}  // namespace
