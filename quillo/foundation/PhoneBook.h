// Saving a mail address, link or phone number found in a message to the
// phone book, through the maker's dynamic-call library. Each call is true
// when the library reported success; the lists then show the new names.
// A missing library or export, or a refused save, gives false and shows
// nothing. UI thread only.
#pragma once
#include <string_view>

#include "platform/windows/WinTypes.h"

bool SaveMailAddressToNewContact(plat::HWND window, std::u16string_view address);
bool AddMailAddressToContact(plat::HWND window, std::u16string_view address);
// existing 1: to a contact the phone book has; anything else: a new one.
bool SaveUrlToContact(plat::HWND window, std::u16string_view url, int existing);
bool SavePhoneNumberToContact(plat::HWND window, std::u16string_view number, int existing);
