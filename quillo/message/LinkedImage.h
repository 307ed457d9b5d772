// Saving the picture behind an "image:" link of a shown HTML mail. The link
// comes from a received mail, so only this message's own parts (the view
// window's temporary folder) may be copied out. UI thread only.
#pragma once
#include <string_view>

#include "platform/windows/WinTypes.h"

// Asks where to save the linked picture and copies it there; a link to
// anything but a part of the shown message is reported as missing (20113).
void SaveLinkedImage(plat::HWND owner, std::u16string_view link);
