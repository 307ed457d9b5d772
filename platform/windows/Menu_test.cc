// Menu handles and items.
#include "platform/windows/Menu.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/errors/LastError.h"
#include "platform/windows/Windows.h"

namespace plat {
namespace {

// The two queries the program builds on GetMenuItemInfo alone.
bool IsMenuHandle(HMENU menu) {
  // Cleared first, so that an error left by an earlier call cannot be taken for this one's.
  SetLastError(0);
  MENUITEMINFOW mi{};
  mi.cbSize = sizeof mi;
  // A failed query still means a menu unless the error names the handle: an empty menu has no item
  // at position 0 but is a menu.
  return GetMenuItemInfoW(menu, 0, TRUE, &mi) || GetLastError() != ERROR_INVALID_MENU_HANDLE;
}
int CountMenuItems(HMENU menu) {
  // -1 keeps a bad handle apart from an empty menu, which gives 0.
  if (!IsMenuHandle(menu)) return -1;
  MENUITEMINFOW mi{};
  mi.cbSize = sizeof mi;
  // Both the position asked for and the count: with three items, positions 0 to 2 succeed, 3 fails
  // and n stays 3. The zero fMask requests no fields.
  int n = 0;
  while (GetMenuItemInfoW(menu, static_cast<UINT>(n), TRUE, &mi)) ++n;
  return n;
}

std::u16string TextOf(HMENU menu, UINT item, BOOL byPosition) {
  char16_t buf[64];
  MENUITEMINFOW mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_TYPE;
  mi.dwTypeData = buf;
  mi.cch = 64;
  if (!GetMenuItemInfoW(menu, item, byPosition, &mi)) return u"<none>";
  return std::u16string(buf, mi.cch);
}

TEST(MenuTest, HandleChecksOnMenusDestroyedMenusAndWindows) {
  HMENU empty = CreatePopupMenu();
  HMENU full = CreatePopupMenu();
  AppendMenuW(full, MF_STRING, 100, u"受信");
  AppendMenuW(full, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(full, MF_STRING | MF_GRAYED, 101, u"送信");
  EXPECT_TRUE(IsMenuHandle(empty));
  EXPECT_EQ(CountMenuItems(empty), 0);
  EXPECT_EQ(CountMenuItems(full), 3);

  MENUITEMINFOW mi{};
  mi.cbSize = sizeof mi;
  SetLastError(0);
  EXPECT_FALSE(GetMenuItemInfoW(full, 3, TRUE, &mi));  // past the last position
  EXPECT_EQ(GetLastError(), ERROR_MENU_ITEM_NOT_FOUND);

  HWND window = CreateWindowExW(0, u"Dialog", u"w", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsMenuHandle(reinterpret_cast<HMENU>(window)));
  // Reads the error that IsMenuHandle left on the line before, so no other call may come between
  // them.
  EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
  EXPECT_EQ(CountMenuItems(reinterpret_cast<HMENU>(window)), -1);
  DestroyWindow(window);

  EXPECT_TRUE(DestroyMenu(full));
  EXPECT_FALSE(IsMenuHandle(full));
  EXPECT_FALSE(DestroyMenu(full));
  EXPECT_FALSE(IsMenuHandle(nullptr));
  EXPECT_FALSE(AppendMenuW(full, MF_STRING, 1, u"x"));
  DestroyMenu(empty);
}

TEST(MenuTest, ItemsByPositionAndByCommandThroughSubMenus) {
  HMENU bar = CreateMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenuW(sub, MF_STRING, 200, u"コピー");
  AppendMenuW(sub, MF_STRING, 201, u"貼り付け");
  AppendMenuW(bar, MF_STRING, 100, u"送信");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"編集");
  EXPECT_EQ(GetSubMenu(bar, 1), sub);
  EXPECT_EQ(GetSubMenu(bar, 0), nullptr);

  // By command reaches into the sub-menu.
  EXPECT_EQ(TextOf(bar, 201, FALSE), u"貼り付け");
  // The return value is the state before the call: this one grays the item and reports enabled,
  // the next enables it and reports grayed.
  EXPECT_EQ(EnableMenuItem(bar, 201, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(EnableMenuItem(bar, 201, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(bar, 999, MF_BYCOMMAND | MF_GRAYED), 0xFFFFFFFFu);
  // Position 0 is command 100, so the next call finds the check mark set here and reports it while
  // clearing it.
  EXPECT_EQ(CheckMenuItem(bar, 0, MF_BYPOSITION | MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(CheckMenuItem(bar, 100, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);

  // Insert before a command, and by position past the end (appends).
  EXPECT_TRUE(InsertMenuW(bar, 201, MF_BYCOMMAND | MF_STRING, 202, u"切り取り"));
  // After the insert above, sub holds 200, 202, 201; position 99 is past the end, so the separator
  // lands at index 3.
  EXPECT_TRUE(InsertMenuW(sub, 99, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));
  EXPECT_EQ(TextOf(sub, 1, TRUE), u"切り取り");
  MENUITEMINFOW mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_TYPE | MIIM_ID | MIIM_SUBMENU | MIIM_STATE;
  ASSERT_TRUE(GetMenuItemInfoW(sub, 3, TRUE, &mi));
  EXPECT_EQ(mi.fType, MFT_SEPARATOR);
  ASSERT_TRUE(GetMenuItemInfoW(bar, 1, TRUE, &mi));
  EXPECT_EQ(mi.hSubMenu, sub);

  // Set by command: new text and id.
  MENUITEMINFOW set{};
  set.cbSize = sizeof set;
  set.fMask = MIIM_TYPE | MIIM_ID;
  set.fType = MFT_STRING;
  set.dwTypeData = const_cast<char16_t*>(u"全て選択");
  set.wID = 203;
  // Found through bar although the item lives in sub. Its command changes from 200 to 203, so
  // later lookups must use 203.
  EXPECT_TRUE(SetMenuItemInfoW(bar, 200, FALSE, &set));
  EXPECT_EQ(TextOf(sub, 0, TRUE), u"全て選択");
  EXPECT_EQ(TextOf(bar, 203, FALSE), u"全て選択");

  // A menu cannot hold itself, directly or below a sub-menu.
  EXPECT_FALSE(AppendMenuW(sub, MF_POPUP, reinterpret_cast<UINT_PTR>(bar), u"loop"));
  EXPECT_FALSE(AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(bar), u"loop"));

  // RemoveMenu keeps the sub-menu; DeleteMenu destroys it.
  EXPECT_TRUE(RemoveMenu(bar, 1, MF_BYPOSITION));
  EXPECT_EQ(GetSubMenu(bar, 1), nullptr);
  EXPECT_EQ(TextOf(sub, 0, TRUE), u"全て選択");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"編集");
  EXPECT_TRUE(DeleteMenu(bar, 1, MF_BYPOSITION));
  EXPECT_EQ(TextOf(sub, 0, TRUE), u"<none>");
  EXPECT_FALSE(DeleteMenu(bar, 5, MF_BYPOSITION));
  DestroyMenu(bar);
}

TEST(MenuTest, TextIsCutToTheBufferAndRadioChecksFollow) {
  HMENU m = CreatePopupMenu();
  AppendMenuW(m, MF_STRING, 1, u"ABCDEFGH");
  AppendMenuW(m, MF_STRING, 2, u"two");
  AppendMenuW(m, MF_STRING, 3, u"three");
  // The last element lies beyond the cch of 5 passed below, so the '#' shows any write past the
  // stated size.
  char16_t buf[6] = {u'x', u'x', u'x', u'x', u'x', u'#'};
  MENUITEMINFOW mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_TYPE;
  mi.dwTypeData = buf;
  // The size counts the terminator: of the eight letters four are copied, and cch comes back as 4.
  mi.cch = 5;
  ASSERT_TRUE(GetMenuItemInfoW(m, 0, TRUE, &mi));
  EXPECT_EQ(std::u16string(buf), u"ABCD");
  EXPECT_EQ(mi.cch, 4u);
  EXPECT_EQ(buf[5], u'#');
  // Without a buffer the call reports the full length, 8, instead of copying.
  mi.dwTypeData = nullptr;
  ASSERT_TRUE(GetMenuItemInfoW(m, 0, TRUE, &mi));
  EXPECT_EQ(mi.cch, 8u);

  EXPECT_TRUE(CheckMenuRadioItem(m, 1, 3, 2, MF_BYCOMMAND));
  // The first call checked command 2, at index 1; this one must move the mark to index 2 and clear
  // the old one.
  EXPECT_TRUE(CheckMenuRadioItem(m, 0, 2, 2, MF_BYPOSITION));
  mi.fMask = MIIM_STATE | MIIM_TYPE;
  for (UINT i = 0; i < 3; ++i) {
    ASSERT_TRUE(GetMenuItemInfoW(m, i, TRUE, &mi));
    EXPECT_EQ((mi.fState & MFS_CHECKED) != 0, i == 2) << i;
  }
  // mi still holds the last item read by the loop, index 2, the checked one.
  EXPECT_TRUE(mi.fType & MFT_RADIOCHECK);
  DestroyMenu(m);
}

TEST(MenuTest, TemplateBuildsNestedMenus) {
  HMENU m = CreateMenuFromTemplate({{MF_POPUP, 0, u"メニュー", {{MF_STRING, 10, u"開く", {}}, {MF_SEPARATOR, 0, u"", {}}, {MF_STRING | MF_GRAYED, 11, u"閉じる", {}}}},
                                    {MF_STRING, 12, u"終了", {}}});
  HMENU sub = GetSubMenu(m, 0);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(TextOf(m, 0, TRUE), u"メニュー");
  EXPECT_EQ(TextOf(m, 11, FALSE), u"閉じる");
  // MF_BYCOMMAND alone carries no gray flag, so this call also enables the item while returning
  // its old grayed state.
  EXPECT_EQ(EnableMenuItem(m, 11, MF_BYCOMMAND), MF_GRAYED);
  EXPECT_EQ(TextOf(m, 12, FALSE), u"終了");
  DestroyMenu(m);
  // Destroying m takes its sub-menu along. The error is cleared because a null result alone could
  // also mean an item without a sub-menu.
  SetLastError(0);
  EXPECT_EQ(GetSubMenu(sub, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
}

}  // namespace
}  // namespace plat
