/*
 * Turns a mail address into a contact's name and owns the connection and caches used for it. Both
 * public finders go through Find, which inside a session asks the cache and then LookUp on the
 * shared connection, and otherwise connects for that one call. LookUp gets a contact from
 * FindContact and gives its name only if one of its addresses is the one asked for. Cached names
 * outlive a session, so ResetContactNameCaches must follow a change to the contacts.
 */
#include "quillo/foundation/ContactNames.h"

#include <map>

#include "platform/contacts/Pim.h"
#include "platform/windows/Messages.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/ContactConnection.h"

namespace {

using NameCache = std::map<std::u16string, std::u16string, std::less<>>;

plat::IPOutlookApp* g_connection = nullptr;
// On only while g_connection is set; OpenContactSession and CloseContactSession change the two
// together.
bool g_cachesOn = false;
NameCache g_names;         // FindContactName
NameCache g_displayNames;  // FindContactDisplayName

// Takes over the string and frees it, so the caller must not use it afterwards. Null gives an
// empty string.
std::u16string TakeString(plat::BSTR text) {
  std::u16string out = text ? std::u16string(text) : std::u16string();
  plat::SysFreeString(text);
  return out;
}

// The result carries a reference of its own: the caller releases it and still has to release the
// item.
plat::IContact* ContactOf(plat::IUnknown* item) {
  void* contact = nullptr;
  if (!item || plat::FAILED(item->QueryInterface(plat::IID_IContact, &contact))) return nullptr;
  return static_cast<plat::IContact*>(contact);
}

// The contact with the object id, else the one the matching function finds
// for the address.
plat::IContact* FindContact(plat::IPOutlookApp* app, const std::u16string& address,
                            std::optional<uint32_t> objectId) {
  plat::IContact* contact = nullptr;
  // An object id that leads to no contact gives null; the address is not tried after it.
  if (objectId) {
    plat::IDispatch* item = nullptr;
    if (plat::SUCCEEDED(app->GetItemFromOid(*objectId, &item)) && item) {
      contact = ContactOf(item);
      item->Release();
    }
  } else {
    plat::IItem* item = nullptr;
    if (plat::SUCCEEDED(plat::FindMatchingContact(app, address.c_str(), plat::FMCF_FINDEMAIL, &item, nullptr)) &&
        item) {
      contact = ContactOf(item);
      item->Release();
    }
  }
  return contact;
}

// Empty when the display name is missing or cannot be read; LookUp then uses the last and first
// names.
std::u16string DisplayProperty(plat::IContact* contact) {
  void* raw = nullptr;
  if (plat::FAILED(contact->QueryInterface(plat::IID_IItem, &raw))) return {};
  auto* item = static_cast<plat::IItem*>(raw);
  std::u16string shown;
  const plat::CEPROPID id = plat::PIMPR_DISPLAY_NAME;
  plat::CEPROPVAL* values = nullptr;
  plat::ULONG size = 0;
  // The call may succeed although the contact lacks the property, which only the value's flag
  // tells.
  if (plat::SUCCEEDED(item->GetProps(&id, 0, 1, &values, &size, nullptr)) && values &&
      !(values[0].wFlags & plat::CEDB_PROPNOTFOUND) && values[0].val.lpwstr)
    shown = values[0].val.lpwstr;
  item->Release();
  return shown;
}

// The matching function ignores letter case; the name is given only for a
// contact that holds the address exactly.
bool LookUp(plat::IPOutlookApp* app, std::u16string_view address, std::optional<uint32_t> objectId, bool display,
            std::u16string* name) {
  name->clear();
  const std::u16string text(address);
  plat::IContact* contact = FindContact(app, text, objectId);
  if (!contact) return false;
  std::u16string shown = display ? DisplayProperty(contact) : std::u16string();
  plat::BSTR value = nullptr;
  contact->get_FirstName(&value);
  std::u16string first = TakeString(value);
  // Cleared before each getter: if one fails without setting it, TakeString gets null and not the
  // string it has just freed.
  value = nullptr;
  contact->get_LastName(&value);
  std::u16string last = TakeString(value);
  bool holds = false;
  for (auto get : {&plat::IContact::get_Email1Address, &plat::IContact::get_Email2Address,
                   &plat::IContact::get_Email3Address}) {
    value = nullptr;
    (contact->*get)(&value);
    // This check also covers a contact found by object id, which need not hold the address.
    if (TakeString(value) == text) {
      holds = true;
      break;
    }
  }
  contact->Release();
  if (!holds) return false;
  *name = shown.empty() ? last + first : shown;
  // A contact that holds the address but has no name counts as not found.
  return !name->empty();
}

bool Find(NameCache& cache, std::u16string_view address, std::u16string* name, std::optional<uint32_t> objectId,
          bool display) {
  name->clear();
  // An empty address is a message without one, never a contact's.
  if (address.empty()) return false;
  if (g_cachesOn && g_connection) {
    if (auto hit = cache.find(address); hit != cache.end()) {
      *name = hit->second;
      return !name->empty();
    }
    // The object id is not passed on: entries are keyed by address alone, so a cached name must
    // not depend on a caller's choice of contact.
    bool found = LookUp(g_connection, address, std::nullopt, display, name);
    if (found) {
      cache.emplace(std::u16string(address), *name);
      // Checked after the insertion: 100 entries stay, and the 101st empties the cache, itself
      // included. *name already has its own copy.
      if (cache.size() > kContactNameCacheLimit) cache.clear();
    }
    return found;
  }
  plat::IPOutlookApp* app = ConnectToContacts();
  if (!app) return false;
  bool found = LookUp(app, address, objectId, display, name);
  DisconnectFromContacts(app);
  return found;
}

}  // namespace

plat::IPOutlookApp* ConnectToContacts() {
  void* out = nullptr;
  if (plat::FAILED(plat::CoCreateInstance(plat::CLSID_Application, nullptr, plat::CLSCTX_INPROC_SERVER,
                                          plat::IID_IPOutlookApp, &out)) ||
      !out)
    return nullptr;
  auto* app = static_cast<plat::IPOutlookApp*>(out);
  if (plat::FAILED(app->Logon(nullptr))) {
    // Without a logon there is nothing to log off, so the object is only released.
    app->Release();
    return nullptr;
  }
  return app;
}

void DisconnectFromContacts(plat::IPOutlookApp* app) {
  if (!app) return;
  app->Logoff();
  app->Release();
}

plat::IPOutlookApp* CurrentContactConnection() { return g_connection; }

void OpenContactSession() {
  // Opening again keeps the connection there is. Openings are not counted, so the first
  // CloseContactSession ends the session for all.
  if (!g_connection) g_connection = ConnectToContacts();
  g_cachesOn = g_connection != nullptr;
}

void CloseContactSession() {
  g_cachesOn = false;
  DisconnectFromContacts(g_connection);
  g_connection = nullptr;
}

bool FindContactName(std::u16string_view address, std::u16string* name, std::optional<uint32_t> objectId) {
  return Find(g_names, address, name, objectId, false);
}

bool FindContactDisplayName(std::u16string_view address, std::u16string* name) {
  return Find(g_displayNames, address, name, std::nullopt, true);
}

void ResetContactNameCaches() {
  ClearHeaderCache();
  g_names.clear();
  g_displayNames.clear();
  // Posted, so the refill comes after the current message; without a main window nothing is asked.
  if (plat::HWND main = GetMainWindowHandle()) plat::PostMessageW(main, WM_NX_REFRESHLIST, 0, 0);
}

std::u16string QuoteContactAddress(std::u16string_view name, std::u16string_view address) {
  std::u16string out = u"\"";
  for (char16_t c : name) {
    if (c == u'\\' || c == u'"') out += u'\\';
    out += c;
  }
  out += u"\"<";
  out += address;
  out += u'>';
  return out;
}
