/*
 * Exercises the menu functions on menus built in place or loaded from the resource library, with a
 * window whose message map decides which commands are enabled. The fixture loads the library and
 * creates that window before a test body runs, and destroys it afterwards. Tests that open a
 * context menu script the answer through the driver beforehand and read what was shown from its
 * record; the others call a function and compare the menu's contents as flattened by Items.
 */
#include "quillo/foundation/MenuFunctions.h"

#include <gtest/gtest.h>

#include "platform/framework/WinApp.h"
#include "platform/framework/Wnd.h"
#include "platform/windows/Input.h"
#include "platform/windows/Menu.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

// A window with handlers for Copy (enabled) and Paste (disabled by its
// update handler); Cut has none.
class EditOwner : public CWnd {
 public:
  // The bodies stay empty because the tests look at item states and posted messages, not at what a
  // command does.
  void OnCopy() {}
  void OnPaste() {}
  void OnUpdatePaste(CCmdUI* ui) { ui->Enable(FALSE); }
  DECLARE_MESSAGE_MAP()
};

// Copy needs no update handler: having a command handler is enough to enable it. The id 57635
// (Cut) has no entry here, so the update disables it.
BEGIN_MESSAGE_MAP(EditOwner, CWnd)
  ON_COMMAND(57634, OnCopy)
  ON_COMMAND(57637, OnPaste)
  ON_UPDATE_COMMAND_UI(57637, OnUpdatePaste)
END_MESSAGE_MAP()

class MenuTest : public quillo_test::QuilloTest {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests can use owner_.m_hWnd
  // without checking it.
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    ASSERT_TRUE(owner_.CreateEx(0, AfxRegisterWndClass(0), u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                                nullptr));
  }
  void TearDown() override {
    owner_.DestroyWindow();
    QuilloTest::TearDown();
  }
  EditOwner owner_;
};

// Flattens one level of a menu into strings: the label, "-" for a separator, and " [grayed]"
// appended to a grayed item. Positions are probed from 0 until the query fails, so no item count
// is needed and an empty menu gives an empty list.
std::vector<std::u16string> Items(HMENU menu) {
  std::vector<std::u16string> out;
  for (UINT pos = 0;; ++pos) {
    // Set up anew for each position, because the query writes its results, including the text
    // length in cch, into the same structure.
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_TYPE | MIIM_STATE;
    char16_t text[64] = {};
    info.dwTypeData = text;
    info.cch = 64;
    if (!GetMenuItemInfoW(menu, pos, TRUE, &info)) break;
    if (info.fType & MFT_SEPARATOR) {
      out.push_back(u"-");
    } else {
      out.push_back(std::u16string(text) + ((info.fState & MF_GRAYED) ? u" [grayed]" : u""));
    }
  }
  return out;
}

// The same sub-menu is shown twice. Read-only leaves Copy alone; otherwise Cut is grayed for want
// of a handler and Paste by its update handler. The driver records an item as its id, a blank and
// its label.
TEST_F(MenuTest, EditMenuOnAReadOnlyFieldHasNoCutAndNoPasteAndTakesItsStates) {
  TrackEditContextMenu(owner_.m_hWnd, 162, POINT{50, 50}, 0, true);
  TrackEditContextMenu(owner_.m_hWnd, 162, POINT{50, 50}, 0, false);
  ASSERT_EQ(driver_->MenusSeen().size(), 2u);
  EXPECT_EQ(driver_->MenusSeen()[0].items, std::vector<std::u16string>{u"57634 コピー"});
  EXPECT_EQ(driver_->MenusSeen()[1].items,
            (std::vector<std::u16string>{u"57635 切り取り [grayed]", u"57634 コピー", u"57637 貼り付け [grayed]"}));
}

TEST_F(MenuTest, ContextMenuChoiceReachesTheOwnerAndASecondCallWhileOpenShowsNothing) {
  int inner = -1;
  // The callback runs while the outer menu is open, so the inner call meets the one-menu-at-a-time
  // rule. The Escape press and release then close the outer menu; without them it would stay open
  // and the outer call would not return.
  driver_->AnswerNextMenuWithInput([&] {
    inner = TrackContextMenu(owner_.m_hWnd, 162, POINT{60, 60}, 0);
    input::InjectKey(VK_ESCAPE, true);
    input::InjectKey(VK_ESCAPE, false);
  });
  TrackContextMenu(owner_.m_hWnd, 162, POINT{50, 50}, 0);
  EXPECT_EQ(inner, 0);
  EXPECT_EQ(driver_->MenusSeen().size(), 1u);
  // A missing resource or sub-menu shows nothing.
  EXPECT_EQ(TrackContextMenu(owner_.m_hWnd, 9999, POINT{50, 50}, 0), 0);
  EXPECT_EQ(TrackContextMenu(owner_.m_hWnd, 162, POINT{50, 50}, 3), 0);
  EXPECT_EQ(driver_->MenusSeen().size(), 1u);
  driver_->AnswerNextMenu(57634);
  EXPECT_NE(TrackContextMenu(owner_.m_hWnd, 162, POINT{50, 50}, 0), 0);
  // The choice is read from the queue after the call has returned. The first peek takes WM_COMMAND
  // alone; the second takes whatever comes next for the window.
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, owner_.m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(LOWORD(msg.wParam), 57634);
  // The end of the menu reaches the owner after the choice.
  ASSERT_TRUE(PeekMessageW(&msg, owner_.m_hWnd, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_NULL);
}

// Two branches: one holds a disabled item and a separator, which does not count as enabled; the
// other reaches an enabled Copy two levels down, which must keep the entry at the top enabled.
TEST_F(MenuTest, SubMenusWithoutEnabledItemsAreGrayed) {
  HMENU top = CreatePopupMenu();
  HMENU empty = CreatePopupMenu();
  HMENU deep = CreatePopupMenu();
  HMENU deeper = CreatePopupMenu();
  AppendMenuW(empty, MF_STRING, 57635, u"切り取り");  // no handler: disabled
  AppendMenuW(empty, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(deeper, MF_STRING, 57634, u"コピー");
  AppendMenuW(deep, MF_POPUP, reinterpret_cast<UINT_PTR>(deeper), u"さらに");
  AppendMenuW(top, MF_POPUP, reinterpret_cast<UINT_PTR>(empty), u"空");
  AppendMenuW(top, MF_POPUP, reinterpret_cast<UINT_PTR>(deep), u"深い");
  UpdateMenuItemStates(&owner_, top);
  EXPECT_EQ(Items(top), (std::vector<std::u16string>{u"空 [grayed]", u"深い"}));
  EXPECT_EQ(GetMenuItemState(top, 0, MF_BYPOSITION) & (MF_GRAYED | MF_POPUP), MF_GRAYED | MF_POPUP);
  EXPECT_EQ(GetMenuItemState(top, 57634, MF_BYCOMMAND), 0u);
  EXPECT_EQ(GetMenuItemState(top, 4711, MF_BYCOMMAND), 0u);
  EXPECT_FALSE(DisableEmptySubMenus(empty));
  RemoveAllMenuItems(deep);
  EXPECT_TRUE(Items(deep).empty());
  // Destroying a menu also destroys the sub-menus still attached to it, so one call is enough for
  // the tree.
  DestroyMenu(top);
}

TEST_F(MenuTest, InsertSubmenuItemsKeepsOnlyNewEntriesAndNoLoneSeparator) {
  HMENU bar = CreateMenu();
  HMENU tools = CreatePopupMenu();
  AppendMenuW(tools, MF_STRING, 100, u"設定");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(tools), u"ツール");

  // Id 100 is already in the sub-menu, so both lists end up empty and no separator is added.
  std::vector<std::u16string> texts{u"設定"};
  std::vector<UINT> ids{100};
  InsertSubmenuItems(texts, ids, bar, u"ツール", 0);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(Items(tools), std::vector<std::u16string>{u"設定"});

  // 100 is dropped from the middle of both lists, which must stay in step: 201 and 202 remain with
  // A and B, and go in front of the old item with one separator between.
  texts = {u"A", u"設定", u"B"};
  ids = {201, 100, 202};
  InsertSubmenuItems(texts, ids, bar, u"ツール", 0);
  EXPECT_EQ(ids, (std::vector<UINT>{201, 202}));
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"A", u"B"}));
  EXPECT_EQ(Items(tools), (std::vector<std::u16string>{u"A", u"B", u"-", u"設定"}));

  texts = {u"C"};
  ids = {203};
  InsertSubmenuItems(texts, ids, bar, u"ツー", 0);  // titles match exactly
  EXPECT_EQ(Items(tools).size(), 4u);
  DestroyMenu(bar);
}

TEST_F(MenuTest, FillPopupCopiesTheSourceUnlessItIsOneOfItsOwn) {
  HMENU source = CreateMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenuW(sub, MF_STRING, 1, u"一");
  AppendMenuW(source, MF_STRING, 10, u"受信");
  AppendMenuW(source, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(source, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"表示");
  HMENU popup = CreatePopupMenu();
  AppendMenuW(popup, MF_STRING, 99, u"古い");
  FillPopupFromMenu(popup, source);
  EXPECT_EQ(Items(popup), (std::vector<std::u16string>{u"受信", u"-", u"表示"}));
  EXPECT_EQ(GetSubMenu(popup, 2), sub);
  // The popup is a sub-menu of the source here. Copying would empty it and then make it contain
  // itself, so it must stay as it was.
  FillPopupFromMenu(sub, source);
  EXPECT_EQ(Items(sub), std::vector<std::u16string>{u"一"});
  EXPECT_EQ(FindSubMenuByTitle(source, u"表示"), sub);
  // An ordinary item with the title is no match; the lookup answers sub-menus.
  EXPECT_EQ(FindSubMenuByTitle(source, u"受信"), nullptr);
  // The popup is emptied before it is destroyed, or its destruction would take along the sub-menu
  // that the source still owns and destroys on the next lines.
  RemoveAllMenuItems(popup);  // shares the sub-menu
  DestroyMenu(popup);
  DestroyMenu(source);
}

TEST_F(MenuTest, PostCommandCarriesTheWindowAndAMissingBarIsFatal) {
  PostCommand(40079, owner_.m_hWnd);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, owner_.m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 40079u);
  EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(owner_.m_hWnd));
  // Command 0 counts as no command, so the queue stays empty.
  PostCommand(0, owner_.m_hWnd);
  EXPECT_FALSE(PeekMessageW(&msg, owner_.m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));

  EXPECT_FALSE(CreateDialogMenuBar(owner_.m_hWnd, AfxGetResourceHandle(), 9999));
  auto boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
}

}  // namespace
