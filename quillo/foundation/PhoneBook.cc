/*
 * Saves one piece of text as a contact through two functions looked up by name in a library that
 * is loaded and freed again within the call. The public functions differ in the kind and the
 * existing flag they hand to SaveToContact, which passes on the window first and then saves.
 */
#include "quillo/foundation/PhoneBook.h"

#include <string>

#include "platform/modules/Modules.h"
#include "quillo/dyncall/QuilloDynCall.h"
#include "quillo/foundation/ContactNames.h"

namespace {

bool SaveToContact(plat::HWND window, std::u16string_view text, int kind, int existing) {
  plat::HMODULE library = plat::LoadLibrary(kDynCallLibrary);
  if (!library) return false;
  auto setApp = reinterpret_cast<CVkPhoneAppExportSetAppFunction>(
      plat::GetProcAddress(library, u"CVkPhoneAppExportSetApp"));
  auto save = reinterpret_cast<CVkPhoneAppExportSaveContactFunction>(
      plat::GetProcAddress(library, u"CVkPhoneAppExportSaveContact"));
  bool saved = false;
  if (setApp && save) {
    // The view need not end in a zero; the copy's c_str() does.
    const std::u16string value(text);
    setApp(kDynCallAppMail, window);
    saved = save(value.c_str(), kind, existing) == 0;
    // Names cached before the save may be out of date now; a failed save keeps the caches.
    if (saved) ResetContactNameCaches();
  }
  plat::FreeLibrary(library);
  return saved;
}

// Folds the caller's value to 0 or 1: 1 stays 1, while 2 or -1 becomes 0.
int ExistingFlag(int existing) { return existing == 1 ? 1 : 0; }

}  // namespace

bool SaveMailAddressToNewContact(plat::HWND window, std::u16string_view address) {
  return SaveToContact(window, address, kContactMailAddress, 0);
}

bool AddMailAddressToContact(plat::HWND window, std::u16string_view address) {
  return SaveToContact(window, address, kContactMailAddress, 1);
}

bool SaveUrlToContact(plat::HWND window, std::u16string_view url, int existing) {
  return SaveToContact(window, url, kContactUrl, ExistingFlag(existing));
}

bool SavePhoneNumberToContact(plat::HWND window, std::u16string_view number, int existing) {
  return SaveToContact(window, number, kContactPhoneNumber, ExistingFlag(existing));
}
