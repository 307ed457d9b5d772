// Menu handles and their items. The menus of the process live in one table
// under its own mutex (no window procedure is ever called while it is held).
#include "platform/windows/Menu.h"

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

#include "platform/errors/LastError.h"
#include "platform/windows/Menu_private.h"

namespace plat {
namespace menu {

// Keeps the menus as a table from handle to MenuData and implements the calls that create, fill,
// query and destroy them. A public call typically takes this mutex, resolves the handle with
// FindOrFail, has FindItemLocked turn a position or command id into an owner menu and an index,
// then reads or edits that owner's item list. The mutex is not recursive, so code that holds it
// must not call a public function that locks. Sub-menus are table entries of their own, named by
// handle in their parent's item, so walking or destroying a tree means following handles.
std::mutex& Mutex() {
  static auto* mu = new std::mutex;
  return *mu;
}

namespace {

// Allocated once and never freed, so the table outlives static destruction at process exit. The
// MenuData sits behind a unique_ptr, so a pointer to it stays good while other menus are added,
// until its own entry is erased.
std::unordered_map<HMENU, std::unique_ptr<MenuData>>& Table() {
  static auto* table = new std::unordered_map<HMENU, std::unique_ptr<MenuData>>;
  return *table;
}

// Guarded by Mutex(). It starts at 1 and grows by one for each handle made.
uint32_t g_nextSerial = 1;

// Menu handles have bit 1 set, which window handles never have, and are
// never reused, so a stale or foreign handle is refused rather than mistaken.
HMENU NewHandleLocked() {
  // The process number fills the bits from 32 up, the serial starts at bit 2, and bit 1 is the
  // menu mark. With process 5, serial 1 gives 0x500000006 and serial 2 gives 0x50000000A.
  uintptr_t value = (static_cast<uintptr_t>(ThisProcess()) << 32) | (static_cast<uintptr_t>(g_nextSerial++) << 2) | 2;
  return reinterpret_cast<HMENU>(value);
}

// The new menu starts without a parent. It becomes a sub-menu when an item is given its handle.
HMENU CreateLocked(bool popup) {
  HMENU h = NewHandleLocked();
  auto data = std::make_unique<MenuData>();
  data->popup = popup;
  Table()[h] = std::move(data);
  return h;
}

// Sets the last error itself, so callers just return their failure value on null. The pointer may
// be used only while the mutex is held, since another thread could destroy the menu afterwards.
MenuData* FindOrFail(HMENU menu) {
  MenuData* m = FindLocked(menu);
  if (!m) SetLastError(ERROR_INVALID_MENU_HANDLE);
  return m;
}

// The item text as given by AppendMenu-style calls: MF_POPUP and MF_STRING
// items carry text, separators none.
MenuItem ItemFromFlags(UINT flags, UINT_PTR id, const char16_t* text) {
  MenuItem item;
  if (flags & MF_SEPARATOR) {
    item.type = MFT_SEPARATOR;
  } else {
    // The MFT_ break and owner-draw bits have the same values as their MF_ counterparts, so they
    // can be masked straight out of the call's flags.
    item.type = flags & (MFT_MENUBARBREAK | MFT_MENUBREAK | MFT_OWNERDRAW);
    if (text && !(flags & MF_OWNERDRAW)) item.text = text;
    // For an owner-drawn item the text argument is an opaque value of the application. It is
    // stored as item data and never read as a string.
    if (flags & MF_OWNERDRAW) item.data = reinterpret_cast<uintptr_t>(text);
  }
  item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE);
  if (flags & MF_POPUP) {
    // With MF_POPUP the id argument carries the sub-menu's handle, so the item gets no command id
    // from it. FindItemLocked matches the id of no item that has a sub-menu.
    item.sub = reinterpret_cast<HMENU>(id);
  } else {
    item.id = static_cast<UINT>(id);
  }
  return item;
}

// False when putting `sub` below `menu` would make a cycle.
bool CanHoldLocked(HMENU menu, HMENU sub) {
  // Holds the menus already walked. One sub-menu may hang below several items, and this keeps it
  // from being searched again.
  std::set<HMENU> seen;
  std::function<bool(HMENU)> reaches = [&](HMENU h) {
    // The search starts at `sub` itself, so putting a menu directly into itself is refused too. If
    // A holds B, adding A to B walks from A, reaches B and answers false.
    if (h == menu) return true;
    if (!seen.insert(h).second) return false;
    MenuData* m = FindLocked(h);
    if (!m) return false;
    for (const MenuItem& it : m->items)
      if (it.sub && reaches(it.sub)) return true;
    return false;
  };
  return !reaches(sub);
}

// Run before an item is stored, so a refused item leaves the menu unchanged. An item without a
// sub-menu passes at once. The last error tells an unknown handle from one that would close a
// loop.
bool CheckSubLocked(HMENU menu, const MenuItem& item) {
  if (!item.sub) return true;
  if (!FindLocked(item.sub)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return false;
  }
  if (!CanHoldLocked(menu, item.sub)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// Works from the top down. A handle that is not in the table is skipped, which covers a sub-menu
// named by two items of the same tree: the second visit finds it gone.
void DestroyLocked(HMENU menu) {
  auto it = Table().find(menu);
  if (it == Table().end()) return;
  // The data is taken out and the entry erased before the recursion, so the item list being walked
  // belongs to this call and not to a table that the nested calls change.
  std::unique_ptr<MenuData> data = std::move(it->second);
  Table().erase(it);
  for (const MenuItem& item : data->items)
    if (item.sub) DestroyLocked(item.sub);
}

// On entry *cch is the buffer size including the terminator, on return the units copied without
// it. "Open" into a buffer of 3 copies "Op", adds the zero and sets 2.
void CopyText(const std::u16string& text, char16_t* buffer, UINT* cch) {
  if (!buffer) {
    *cch = static_cast<UINT>(text.size());
    return;
  }
  // A buffer of no units has no room even for the terminator, and *cch - 1 would wrap around to a
  // huge unsigned count.
  if (*cch == 0) return;
  size_t n = std::min<size_t>(text.size(), *cch - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
  *cch = static_cast<UINT>(n);
}

// Changes the fields named in fMask and leaves the others. That lets SetMenuItemInfoW start from a
// copy of the stored item and InsertMenuItemW from a default one.
void ApplyInfo(MenuItem* item, const MENUITEMINFOW& info) {
  if (info.fMask & MIIM_TYPE) {
    item->type = info.fType;
    if (info.fType & MFT_SEPARATOR) {
      item->text.clear();
    } else if (!(info.fType & MFT_OWNERDRAW)) {
      // A null text becomes an empty one, since a string cannot be assigned from a null pointer.
      // An owner-drawn type skips this and keeps the text the item had.
      item->text = info.dwTypeData ? info.dwTypeData : u"";
    }
  }
  if (info.fMask & MIIM_STATE) item->state = info.fState;
  if (info.fMask & MIIM_ID) item->id = info.wID;
  if (info.fMask & MIIM_SUBMENU) item->sub = info.hSubMenu;
  if (info.fMask & MIIM_DATA) item->data = info.dwItemData;
  if (info.fMask & MIIM_CHECKMARKS) {
    item->checked = info.hbmpChecked;
    item->unchecked = info.hbmpUnchecked;
  }
}

}  // namespace

MenuData* FindLocked(HMENU menu) {
  auto it = Table().find(menu);
  return it == Table().end() ? nullptr : it->second.get();
}

// By position it looks at `menu` alone. By command it tries the menu's own items first and then
// its sub-menus in order, so the id nearest the top on a path wins. `owner` is the menu that
// really holds the item and may differ from `menu`. On failure both outputs are left unset.
bool FindItemLocked(HMENU menu, UINT item, UINT flags, HMENU* owner, size_t* index) {
  MenuData* m = FindLocked(menu);
  if (!m) return false;
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return false;
    *owner = menu;
    *index = item;
    return true;
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItem& it = m->items[i];
    if (!it.sub && !(it.type & MFT_SEPARATOR) && it.id == item) {
      *owner = menu;
      *index = i;
      return true;
    }
  }
  // Sub-menus never form a cycle (CanHoldLocked), so the search ends.
  for (const MenuItem& it : m->items) {
    if (it.sub && FindItemLocked(it.sub, item, flags, owner, index)) return true;
  }
  return false;
}

bool ItemEnabled(const MenuItem& item) { return !(item.state & (MF_GRAYED | MF_DISABLED)) && !(item.type & MFT_SEPARATOR); }

}  // namespace menu

using namespace menu;

HMENU CreateMenu() {
  std::lock_guard<std::mutex> lock(Mutex());
  return CreateLocked(false);
}

HMENU CreatePopupMenu() {
  std::lock_guard<std::mutex> lock(Mutex());
  return CreateLocked(true);
}

// Items of other menus that name this handle are not touched. They keep the value, and looking it
// up then gives null.
BOOL DestroyMenu(HMENU menu) {
  std::lock_guard<std::mutex> lock(Mutex());
  if (!FindOrFail(menu)) return FALSE;
  DestroyLocked(menu);
  return TRUE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, const char16_t* text) {
  std::lock_guard<std::mutex> lock(Mutex());
  MenuData* m = FindOrFail(menu);
  if (!m) return FALSE;
  MenuItem item = ItemFromFlags(flags, id, text);
  if (!CheckSubLocked(menu, item)) return FALSE;
  m->items.push_back(std::move(item));
  return TRUE;
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char16_t* text) {
  std::lock_guard<std::mutex> lock(Mutex());
  MenuData* m = FindOrFail(menu);
  if (!m) return FALSE;
  MenuItem item = ItemFromFlags(flags, id, text);
  if (!CheckSubLocked(menu, item)) return FALSE;
  HMENU owner = menu;
  size_t index = m->items.size();
  if (!(flags & MF_BYPOSITION)) {
    if (!FindItemLocked(menu, position, flags, &owner, &index)) {
      SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
      return FALSE;
    }
  } else {
    // A position past the end is cut to the item count, so position 99 in a menu of 3 items
    // inserts at index 3, which appends.
    index = std::min<size_t>(position, m->items.size());
  }
  // The owner is looked up again because a search by command may have ended in a sub-menu, and the
  // index counts in that menu's list.
  auto& items = FindLocked(owner)->items;
  items.insert(items.begin() + static_cast<ptrdiff_t>(index), std::move(item));
  return TRUE;
}

static BOOL Remove(HMENU menu, UINT position, UINT flags, bool destroySub) {
  std::lock_guard<std::mutex> lock(Mutex());
  if (!FindOrFail(menu)) return FALSE;
  HMENU owner;
  size_t index;
  if (!FindItemLocked(menu, position, flags, &owner, &index)) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  auto& items = FindLocked(owner)->items;
  // The handle is copied out before the erase, which destroys the item or moves its successors
  // into its place.
  HMENU sub = items[index].sub;
  items.erase(items.begin() + static_cast<ptrdiff_t>(index));
  if (destroySub && sub) DestroyLocked(sub);
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, false); }

DWORD EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::mutex> lock(Mutex());
  // The failure value has all bits set, so it cannot be confused with a previous state, which is a
  // combination of the two masked bits or 0.
  if (!FindOrFail(menu)) return 0xFFFFFFFF;
  HMENU owner;
  size_t index;
  if (!FindItemLocked(menu, item, flags, &owner, &index)) return 0xFFFFFFFF;
  MenuItem& it = FindLocked(owner)->items[index];
  DWORD previous = it.state & (MF_GRAYED | MF_DISABLED);
  // Clears both bits, then sets those given in flags. MF_ENABLED is 0, so passing it enables the
  // item, while bits outside the mask, such as the check mark, stay.
  it.state = (it.state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return previous;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::mutex> lock(Mutex());
  if (!FindOrFail(menu)) return 0xFFFFFFFF;
  HMENU owner;
  size_t index;
  if (!FindItemLocked(menu, item, flags, &owner, &index)) return 0xFFFFFFFF;
  MenuItem& it = FindLocked(owner)->items[index];
  DWORD previous = it.state & MF_CHECKED;
  it.state = (it.state & ~MF_CHECKED) | (flags & MF_CHECKED);
  return previous;
}

// `check` is looked up first and decides which menu is changed: by command the range applies to
// the items of the menu that holds it, not to other levels.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  std::lock_guard<std::mutex> lock(Mutex());
  if (!FindOrFail(menu)) return FALSE;
  HMENU owner;
  size_t index;
  if (!FindItemLocked(menu, check, flags, &owner, &index)) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  auto& items = FindLocked(owner)->items;
  for (size_t i = 0; i < items.size(); ++i) {
    MenuItem& it = items[i];
    // By command, sub-menu entries and separators are left out, as in FindItemLocked, because
    // their ids do not name a command.
    bool inRange = (flags & MF_BYPOSITION) ? (i >= first && i <= last)
                                           : (!it.sub && !(it.type & MFT_SEPARATOR) && it.id >= first && it.id <= last);
    if (!inRange) continue;
    if (i == index) {
      it.state |= MFS_CHECKED;
      it.type |= MFT_RADIOCHECK;
    } else {
      it.state &= ~MFS_CHECKED;
    }
  }
  return TRUE;
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info) {
  std::lock_guard<std::mutex> lock(Mutex());
  if (!FindOrFail(menu)) return FALSE;
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HMENU owner;
  size_t index;
  if (!FindItemLocked(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &owner, &index)) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  const MenuItem& it = FindLocked(owner)->items[index];
  if (info->fMask & MIIM_TYPE) {
    info->fType = it.type;
    // Neither a separator nor an owner-drawn item has a text to copy, so cch becomes 0. For an
    // owner-drawn one the stored application value is handed back in dwTypeData.
    if (it.type & (MFT_SEPARATOR | MFT_OWNERDRAW)) {
      if (it.type & MFT_OWNERDRAW) info->dwTypeData = reinterpret_cast<char16_t*>(it.data);
      info->cch = 0;
    } else {
      CopyText(it.text, info->dwTypeData, &info->cch);
    }
  }
  if (info->fMask & MIIM_STATE) info->fState = it.state;
  if (info->fMask & MIIM_ID) info->wID = it.id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = it.sub;
  if (info->fMask & MIIM_DATA) info->dwItemData = it.data;
  if (info->fMask & MIIM_CHECKMARKS) {
    info->hbmpChecked = it.checked;
    info->hbmpUnchecked = it.unchecked;
  }
  return TRUE;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info) {
  std::lock_guard<std::mutex> lock(Mutex());
  if (!FindOrFail(menu)) return FALSE;
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HMENU owner;
  size_t index;
  if (!FindItemLocked(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &owner, &index)) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  // The change is made on a copy and stored after the sub-menu check, so a refused handle leaves
  // the item exactly as it was.
  MenuItem updated = FindLocked(owner)->items[index];
  ApplyInfo(&updated, *info);
  if (!CheckSubLocked(owner, updated)) return FALSE;
  FindLocked(owner)->items[index] = std::move(updated);
  return TRUE;
}

BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info) {
  std::lock_guard<std::mutex> lock(Mutex());
  MenuData* m = FindOrFail(menu);
  if (!m) return FALSE;
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HMENU owner = menu;
  size_t index = m->items.size();
  if (byPosition) {
    index = std::min<size_t>(item, m->items.size());
  } else if (!FindItemLocked(menu, item, MF_BYCOMMAND, &owner, &index)) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  MenuItem fresh;
  ApplyInfo(&fresh, *info);
  // Checked against the owner and not `menu`, because by command the item may go into a sub-menu,
  // and a loop has to be looked for from where it will really sit.
  if (!CheckSubLocked(owner, fresh)) return FALSE;
  auto& items = FindLocked(owner)->items;
  items.insert(items.begin() + static_cast<ptrdiff_t>(index), std::move(fresh));
  return TRUE;
}

// Null stands for a bad handle, a position out of range and an item without a sub-menu. Only the
// bad handle sets the last error.
HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard<std::mutex> lock(Mutex());
  MenuData* m = FindOrFail(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
  return m->items[static_cast<size_t>(position)].sub;
}

HMENU CreateMenuFromTemplate(const std::vector<MenuTemplateItem>& items) {
  // A std::function so that the lambda can call itself for nested lists. No lock is held here, as
  // the create and append calls take the mutex themselves.
  std::function<void(HMENU, const std::vector<MenuTemplateItem>&)> fill = [&](HMENU menu,
                                                                                const std::vector<MenuTemplateItem>& list) {
    for (const MenuTemplateItem& t : list) {
      if (t.flags & MF_POPUP) {
        HMENU sub = CreatePopupMenu();
        // The sub-menu is filled before it is attached. Its handle then goes in as the id
        // argument, so the template's own id is not used for such an item.
        fill(sub, t.items);
        AppendMenuW(menu, t.flags, reinterpret_cast<UINT_PTR>(sub), t.text.c_str());
      } else {
        AppendMenuW(menu, t.flags, t.id, t.text.c_str());
      }
    }
  };
  HMENU menu = CreateMenu();
  fill(menu, items);
  return menu;
}

}  // namespace plat
