// Picking a mail address from the phone's contacts. UI thread only.
#pragma once
#include <string>

#include "platform/windows/WinTypes.h"

inline constexpr uint32_t kNoContactWithAddressMessage = 20150;

// True when at least one contact has an e-mail address.
bool HasContactsWithEmail();

// Shows the contact chooser with the contacts' addresses. On a choice the
// text is '"name"<address>' (the name escaped as QuoteContactAddress does)
// or the bare address when the contact has no name; true. False when the
// user cancels, or, after a notice, when no contact has an address.
bool ChooseContactAddress(plat::HWND owner, std::u16string* text);
