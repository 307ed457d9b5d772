// Stand-in for the maker's dynamic-call library on a machine without it: a
// save adds the text to the phone's contacts, to a new contact or to the
// first one the phone book lists, without asking anyone. It reaches the
// contacts through the platform layer of the program that loads it.
//
// Only mail addresses are kept: the contacts hold no links or numbers, so
// those saves are refused. UI thread only, like its caller.
#include "quillo/dyncall/QuilloDynCall.h"

#include <string>

#include "platform/contacts/Pim.h"

#define DYNCALL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kSaved = 0;
constexpr int kRefused = 1;      // bad text or kind, or no contact to add to
constexpr int kNoRoom = 2;       // the contact has three addresses already
constexpr int kUnreachable = 3;  // the contacts cannot be read or written

plat::HWND g_owner = nullptr;

template <typename T>
T* As(plat::IUnknown* object, const plat::IID& iid) {
  void* out = nullptr;
  if (!object || plat::FAILED(object->QueryInterface(iid, &out))) return nullptr;
  return static_cast<T*>(out);
}

std::u16string TakeString(plat::BSTR text) {
  std::u16string out = text ? std::u16string(text) : std::u16string();
  plat::SysFreeString(text);
  return out;
}

plat::IContact* FirstContact(plat::IPOutlookApp* app) {
  plat::IFolder* folder = nullptr;
  if (plat::FAILED(app->GetDefaultFolder(plat::olFolderContacts, &folder)) || !folder) return nullptr;
  plat::IContact* contact = nullptr;
  plat::IPOutlookItemCollection* items = nullptr;
  if (plat::SUCCEEDED(folder->get_Items(&items)) && items) {
    plat::IDispatch* item = nullptr;
    if (plat::SUCCEEDED(items->Item(1, &item)) && item) {
      contact = As<plat::IContact>(item, plat::IID_IContact);
      item->Release();
    }
    items->Release();
  }
  folder->Release();
  return contact;
}

plat::IContact* NewContact(plat::IPOutlookApp* app) {
  plat::IDispatch* item = nullptr;
  if (plat::FAILED(app->CreateItem(plat::olContactItem, &item)) || !item) return nullptr;
  plat::IContact* contact = As<plat::IContact>(item, plat::IID_IContact);
  item->Release();
  return contact;
}

// Into the first free address field; an address the contact has already
// counts as saved.
int AddAddress(plat::IContact* contact, const std::u16string& address) {
  using Get = plat::HRESULT (plat::IContact::*)(plat::BSTR*);
  using Put = plat::HRESULT (plat::IContact::*)(const char16_t*);
  const struct {
    Get get;
    Put put;
  } fields[] = {{&plat::IContact::get_Email1Address, &plat::IContact::put_Email1Address},
                {&plat::IContact::get_Email2Address, &plat::IContact::put_Email2Address},
                {&plat::IContact::get_Email3Address, &plat::IContact::put_Email3Address}};
  for (const auto& field : fields) {
    plat::BSTR value = nullptr;
    (contact->*field.get)(&value);
    std::u16string held = TakeString(value);
    if (held == address) return kSaved;
    if (!held.empty()) continue;
    if (plat::FAILED((contact->*field.put)(address.c_str()))) return kUnreachable;
    return plat::SUCCEEDED(contact->Save()) ? kSaved : kUnreachable;
  }
  return kNoRoom;
}

int Save(const std::u16string& text, int existing) {
  void* out = nullptr;
  if (plat::FAILED(plat::CoCreateInstance(plat::CLSID_Application, nullptr, plat::CLSCTX_INPROC_SERVER,
                                          plat::IID_IPOutlookApp, &out)) ||
      !out)
    return kUnreachable;
  auto* app = static_cast<plat::IPOutlookApp*>(out);
  int result = kUnreachable;
  if (plat::SUCCEEDED(app->Logon(g_owner))) {
    plat::IContact* contact = existing ? FirstContact(app) : NewContact(app);
    if (contact) {
      result = AddAddress(contact, text);
      contact->Release();
    } else {
      result = existing ? kRefused : kUnreachable;
    }
    app->Logoff();
  }
  app->Release();
  return result;
}

}  // namespace

DYNCALL_EXPORT int CVkPhoneAppExportSetApp(int, plat::HWND window) {
  g_owner = window;
  return kSaved;
}

DYNCALL_EXPORT int CVkPhoneAppExportSaveContact(const char16_t* text, int kind, int existing) {
  if (!text || !*text || kind != kContactMailAddress || (existing != 0 && existing != 1)) return kRefused;
  // The caller's thread may not have started COM.
  plat::CoInitializeEx(nullptr, plat::COINIT_MULTITHREADED);
  int result = Save(text, existing);
  plat::CoUninitialize();
  return result;
}
