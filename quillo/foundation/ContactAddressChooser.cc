/*
 * Lets the user pick a mail address from the contacts and gives it back as text, with the
 * contact's name where there is one. ChooseContactAddress first asks HasContactsWithEmail, so that
 * the chooser is not opened with nothing to choose. That check borrows the session's connection or
 * opens one just for itself. After a choice FindContactName supplies the name and
 * QuoteContactAddress joins the two.
 */
#include "quillo/foundation/ContactAddressChooser.h"

#include "platform/contacts/Pim.h"
#include "platform/framework/WaitCursor.h"
#include "platform/windows/Windows.h"
#include "quillo/foundation/ContactConnection.h"
#include "quillo/foundation/ContactNames.h"
#include "quillo/foundation/MessageBoxes.h"

namespace {

constexpr const char16_t* kAnyEmailRestriction =
    u" [Email1Address] <> \"\" OR [Email2Address] <> \"\" OR [Email3Address] <> \"\" ";

bool AnyContactWithEmail(plat::IPOutlookApp* app) {
  plat::IFolder* folder = nullptr;
  if (plat::FAILED(app->GetDefaultFolder(plat::olFolderContacts, &folder)) || !folder) return false;
  plat::IPOutlookItemCollection* items = nullptr;
  bool found = false;
  if (plat::SUCCEEDED(folder->get_Items(&items)) && items) {
    plat::IDispatch* item = nullptr;
    // Only S_OK together with an item counts as a match.
    found = items->Find(kAnyEmailRestriction, &item) == plat::S_OK && item;
    if (item) item->Release();
    items->Release();
  }
  folder->Release();
  return found;
}

}  // namespace

bool HasContactsWithEmail() {
  plat::CWaitCursor wait;
  plat::IPOutlookApp* app = CurrentContactConnection();
  // Stays null when the session's connection is used; the disconnect below then does nothing and
  // the session stays open.
  plat::IPOutlookApp* temporary = nullptr;
  if (!app) app = temporary = ConnectToContacts();
  if (!app) return false;
  bool found = AnyContactWithEmail(app);
  DisconnectFromContacts(temporary);
  return found;
}

bool ChooseContactAddress(plat::HWND owner, std::u16string* text) {
  if (!HasContactsWithEmail()) {
    ShowNotice(owner, kNoContactWithAddressMessage);
    return false;
  }
  const plat::CEPROPID required = plat::PIMPR_ALL_EMAIL;
  plat::CHOOSECONTACT choose{};
  choose.cbSize = sizeof(choose);
  plat::HWND active = plat::GetActiveWindow();
  choose.hwndOwner = active ? active : owner;
  choose.dwFlags = plat::CCF_RETURNCONTACTNAME | plat::CCF_RETURNPROPERTYVALUE;
  choose.lpstrTitle = u"連絡先選択";
  choose.lpstrChoosePropertyText = u"E-Mail選択";
  choose.rgpropidRequiredProperties = &required;
  choose.cRequiredProperties = 1;
  if (plat::ChooseContact(&choose) != plat::S_OK) return false;
  plat::SysFreeString(choose.bstrContactName);
  // Copied before the chooser's string is freed.
  std::u16string address = choose.bstrPropertyValueSelected ? choose.bstrPropertyValueSelected : u"";
  plat::SysFreeString(choose.bstrPropertyValueSelected);
  // *text is written only once an address is known, so a cancelled choice leaves the caller's text
  // as it was.
  if (address.empty()) return false;
  std::u16string name;
  *text = FindContactName(address, &name, choose.oidContactID) ? QuoteContactAddress(name, address) : address;
  return true;
}
