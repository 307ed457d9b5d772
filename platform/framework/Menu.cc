/*
 * Wraps menu handles in objects and passes the item calls on to the platform's menu functions. A
 * handle enters an object in one of two ways: Attach, which the create and load calls also go
 * through, makes the object its owner, while FromHandle puts it in a temporary wrapper that leaves
 * the menu alone when deleted. The temporary wrappers sit in a map per thread until DeleteTempMap
 * or the end of the thread, so their pointers must not be kept. The text, state and count queries
 * are built on GetMenuItemInfoW.
 */
#include "platform/framework/Menu.h"

#include <unordered_map>

#include "platform/errors/LastError.h"
#include "platform/framework/WinApp.h"
#include "platform/framework/Wnd.h"
#include "platform/resources/Resources.h"
#include "platform/windows/DialogTemplate.h"

namespace plat {

IMPLEMENT_DYNAMIC(CMenu, CObject)

namespace {
// Temporary wrappers of this thread, deleted at idle time or with the thread.
struct TempMenus {
  std::unordered_map<HMENU, CMenu*> map;
  // The map is emptied by the swap before any wrapper is deleted, so nothing can find a
  // half-deleted wrapper in it.
  void Clear() {
    std::unordered_map<HMENU, CMenu*> temps;
    temps.swap(map);
    for (auto& [menu, wrapper] : temps) delete wrapper;
  }
  ~TempMenus() { Clear(); }
};
thread_local TempMenus t_menus;
}  // namespace

// Only the destructor looks at m_temporary. An explicit DestroyMenu on a temporary wrapper does
// destroy the menu.
CMenu::~CMenu() {
  if (!m_temporary) DestroyMenu();
}

CMenu* CMenu::FromHandle(HMENU menu) {
  if (!menu) return nullptr;
  // A new handle gets a null slot, filled just below through the reference; a known one yields the
  // same wrapper until the map is cleared. Owning CMenu objects are not entered here, so their
  // handles get a separate wrapper.
  CMenu*& slot = t_menus.map[menu];
  if (!slot) {
    slot = new CMenu;
    slot->m_hMenu = menu;
    slot->m_temporary = true;
  }
  return slot;
}

void CMenu::DeleteTempMap() { t_menus.Clear(); }

BOOL CMenu::Attach(HMENU menu) {
  // An object that holds a menu refuses another, so the held handle is not overwritten.
  if (!menu || m_hMenu) return FALSE;
  m_hMenu = menu;
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU menu = m_hMenu;
  m_hMenu = nullptr;
  return menu;
}

BOOL CMenu::CreateMenu() { return Attach(::plat::CreateMenu()); }
BOOL CMenu::CreatePopupMenu() { return Attach(::plat::CreatePopupMenu()); }
BOOL CMenu::LoadMenu(UINT id) { return Attach(LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id))); }

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  BOOL ok = ::plat::DestroyMenu(m_hMenu);
  // Cleared even when the call fails, so the destructor won't try the same handle again.
  m_hMenu = nullptr;
  return ok;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const char16_t* text) { return AppendMenuW(m_hMenu, flags, id, text); }
BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR id, const char16_t* text) {
  return InsertMenuW(m_hMenu, position, flags, id, text);
}
BOOL CMenu::DeleteMenu(UINT position, UINT flags) { return ::plat::DeleteMenu(m_hMenu, position, flags); }
// Takes the item out but keeps its sub-menu alive, whereas DeleteMenu destroys the sub-menu too.
BOOL CMenu::RemoveMenu(UINT position, UINT flags) { return ::plat::RemoveMenu(m_hMenu, position, flags); }
UINT CMenu::EnableMenuItem(UINT item, UINT flags) { return ::plat::EnableMenuItem(m_hMenu, item, flags); }
UINT CMenu::CheckMenuItem(UINT item, UINT flags) { return ::plat::CheckMenuItem(m_hMenu, item, flags); }
BOOL CMenu::CheckMenuRadioItem(UINT first, UINT last, UINT check, UINT flags) {
  return ::plat::CheckMenuRadioItem(m_hMenu, first, last, check, flags);
}

// Probes positions upward until one fails: with three items, 0 to 2 succeed, 3 fails and the count
// is 3. Failure at position 0 means an empty menu or a bad handle, which the last error tells
// apart.
int CMenu::GetMenuItemCount() const {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  int count = 0;
  while (::plat::GetMenuItemInfoW(m_hMenu, static_cast<UINT>(count), TRUE, &info)) ++count;
  return count == 0 && GetLastError() == ERROR_INVALID_MENU_HANDLE ? -1 : count;
}

UINT CMenu::GetMenuItemID(int position) const {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_ID | MIIM_SUBMENU;
  // The sign is checked before the cast, which would turn -1 into a huge position. hSubMenu is
  // filled because the mask asks for it.
  if (position < 0 || !::plat::GetMenuItemInfoW(m_hMenu, static_cast<UINT>(position), TRUE, &info) || info.hSubMenu)
    return 0xFFFFFFFFu;
  return info.wID;
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_STATE | MIIM_TYPE;
  if (!::plat::GetMenuItemInfoW(m_hMenu, item, (flags & MF_BYPOSITION) != 0, &info)) return 0xFFFFFFFFu;
  return info.fState | (info.fType & MFT_SEPARATOR);
}

// Asks twice: first without a buffer for the length, then with room for the terminator. A text of
// 5 units gets a buffer of 6 and is cut back to 5. On failure the text is left empty and 0
// returned.
int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_TYPE;
  const BOOL byPosition = (flags & MF_BYPOSITION) != 0;
  text.Empty();
  if (!::plat::GetMenuItemInfoW(m_hMenu, item, byPosition, &info)) return 0;
  std::u16string buffer(info.cch + 1, u'\0');
  info.dwTypeData = buffer.data();
  info.cch = static_cast<UINT>(buffer.size());
  if (!::plat::GetMenuItemInfoW(m_hMenu, item, byPosition, &info)) return 0;
  buffer.resize(info.cch);
  text = CString(buffer);
  return text.GetLength();
}

BOOL CMenu::GetMenuItemInfo(UINT item, MENUITEMINFOW* info, BOOL byPosition) const {
  return ::plat::GetMenuItemInfoW(m_hMenu, item, byPosition, info);
}
BOOL CMenu::SetMenuItemInfo(UINT item, const MENUITEMINFOW* info, BOOL byPosition) {
  return ::plat::SetMenuItemInfoW(m_hMenu, item, byPosition, info);
}
CMenu* CMenu::GetSubMenu(int position) const { return FromHandle(::plat::GetSubMenu(m_hMenu, position)); }
BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* rect) {
  return ::plat::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : nullptr, rect);
}

}  // namespace plat
