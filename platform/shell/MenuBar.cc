// Placeholder until the menu bars are built on menus.
#include "platform/shell/ShellScreen_private.h"

namespace plat::shell {
void ShowMenuBarOf(HWND) {}
void PlaceMenuBars() {}
}  // namespace plat::shell
