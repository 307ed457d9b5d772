// Internal state of menus, shared by the handle calls (Menu.cc) and the
// tracking loop (MenuTrack.cc). menu::Mutex() guards the table.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "platform/windows/Menu.h"

namespace plat::menu {

struct MenuItem {
  UINT type = MFT_STRING;
  UINT state = 0;
  UINT id = 0;
  HMENU sub = nullptr;
  std::u16string text;
  uintptr_t data = 0;
  HBITMAP checked = nullptr;
  HBITMAP unchecked = nullptr;
};

struct MenuData {
  bool popup = false;
  std::vector<MenuItem> items;
};

std::mutex& Mutex();
MenuData* FindLocked(HMENU menu);
// The item by position in `menu`, or by command in `menu` and its sub-menus:
// the menu that holds it and its index there.
bool FindItemLocked(HMENU menu, UINT item, UINT flags, HMENU* owner, size_t* index);
bool ItemEnabled(const MenuItem& item);

// A tracking flag of ours beside the TPM_ ones: the menu was opened by a key,
// so it starts with its first item marked (a person using keys needs a mark
// to move from, and the action key then chooses at once).
constexpr UINT kTrackFromKey = 0x40000000;

}  // namespace plat::menu
