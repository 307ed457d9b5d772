// Between a combo box and its drop-down list (numbers in the system's own
// message range, so no program message meets them).
#pragma once
#include "platform/windows/WinTypes.h"

namespace plat::ctl {

// wParam TRUE: the item lParam was chosen; FALSE: closed without a choice.
inline constexpr UINT kComboListDone = 0x03F0;

}  // namespace plat::ctl
