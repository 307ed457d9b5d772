// The contacts object model the program uses: the application object made by
// its class and interface ids, log on and off, the default contacts folder
// and its items with a find by restriction text, items by object id with
// their names, e-mail addresses and properties, new contacts saved, the
// contact-matching function and the contact chooser. Everything reads and
// writes the one contacts file (ContactStore.h).
//
// Objects are reference counted (AddRef/Release); each is used from the
// thread that made it (the UI thread). Failing calls return an HRESULT below 0.
#pragma once
#include <cstdint>

#include "platform/connmgr/ConnMgr.h"  // GUID
#include "platform/shell/ShellScreen.h"  // HRESULT, S_OK, E_INVALIDARG
#include "platform/windows/WinTypes.h"

namespace plat {

using CLSID = GUID;
using IID = GUID;
using ULONG = uint32_t;
using CEOID = uint32_t;
using CEPROPID = uint32_t;

inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// ---- Strings handed out (free with SysFreeString) ----
using BSTR = char16_t*;
BSTR SysAllocString(const char16_t* text);  // null for null
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);

// ---- COM start and the object factory ----
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
HRESULT CoInitializeEx(void* reserved, DWORD flags);
void CoUninitialize();

inline constexpr CLSID CLSID_Application{0x05058F23, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
inline constexpr IID IID_IPOutlookApp{0xAF7D0DC7, 0x3D35, 0x424B, {0xAA, 0x60, 0x27, 0xA3, 0x8B, 0x8B, 0x62, 0x9E}};
inline constexpr IID IID_IContact{0x7F804E40, 0x2010, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
inline constexpr IID IID_IItem{0x3B3A7C91, 0x5D2E, 0x4C6B, {0x9A, 0x41, 0x6E, 0x2D, 0x0F, 0x58, 0xB1, 0x07}};
inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
  virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};
// Items come back as this and are asked for IID_IContact or IID_IItem.
struct IDispatch : IUnknown {
 protected:
  ~IDispatch() = default;
};

// CLSID_Application with IID_IPOutlookApp gives an IPOutlookApp; REGDB_E_CLASSNOTREG
// for another class, E_NOINTERFACE for another interface, CO_E_NOTINITIALIZED
// before CoInitializeEx.
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid, void** out);

// ---- Properties ----
inline constexpr CEPROPID PIMPR_DISPLAY_NAME = 0x0086001F;  // the name a contact is shown by (the card's FN)
inline constexpr CEPROPID PIMPR_ALL_EMAIL = 0x1801001F;     // any of the e-mail addresses
inline constexpr CEPROPID PIMPR_FIRST_NAME = 0x0041001F;
inline constexpr CEPROPID PIMPR_LAST_NAME = 0x0042001F;
inline constexpr CEPROPID PIMPR_EMAIL1_ADDRESS = 0x0083001F;
inline constexpr CEPROPID PIMPR_EMAIL2_ADDRESS = 0x0084001F;
inline constexpr CEPROPID PIMPR_EMAIL3_ADDRESS = 0x0085001F;

inline constexpr WORD CEDB_PROPNOTFOUND = 0x0400;
struct CEPROPVAL {
  CEPROPID propid;
  WORD wLenData;
  WORD wFlags;  // CEDB_PROPNOTFOUND when the item has no such property
  union {
    const char16_t* lpwstr;
    uint64_t reserved;
  } val;
};

struct IItem : IUnknown {
  // Reads string properties. The values live in a buffer of the item, valid
  // until the next GetProps or the item's last Release; *values points at
  // it, *size is its size in bytes. flags and heap are not used.
  virtual HRESULT GetProps(const CEPROPID* ids, ULONG flags, WORD count, CEPROPVAL** values, ULONG* size,
                           void* heap) = 0;

 protected:
  ~IItem() = default;
};

struct IContact : IDispatch {
  virtual HRESULT get_Oid(long* oid) = 0;  // 0 until a new contact is saved
  virtual HRESULT get_FirstName(BSTR* out) = 0;
  virtual HRESULT get_LastName(BSTR* out) = 0;
  virtual HRESULT get_Email1Address(BSTR* out) = 0;
  virtual HRESULT get_Email2Address(BSTR* out) = 0;
  virtual HRESULT get_Email3Address(BSTR* out) = 0;
  virtual HRESULT put_FirstName(const char16_t* text) = 0;
  virtual HRESULT put_LastName(const char16_t* text) = 0;
  virtual HRESULT put_Email1Address(const char16_t* text) = 0;
  virtual HRESULT put_Email2Address(const char16_t* text) = 0;
  virtual HRESULT put_Email3Address(const char16_t* text) = 0;
  // Writes a new contact, or the changed names and addresses of an existing
  // one, to the contacts file. E_FAIL when the file cannot be written.
  virtual HRESULT Save() = 0;

 protected:
  ~IContact() = default;
};

struct IPOutlookItemCollection : IUnknown {
  virtual HRESULT get_Count(int* count) = 0;
  virtual HRESULT Item(int index, IDispatch** item) = 0;  // 1-based; E_INVALIDARG outside
  // The first item that matches the restriction, or S_FALSE with a null item
  // when none does. A restriction is comparisons joined by AND and OR (AND
  // binds closer), each [Property] = or <> a double-quoted text ("" inside
  // stands for one quote), compared without case; properties FirstName,
  // LastName, FileAs, Email1Address, Email2Address, Email3Address. A text
  // that is none of this gives E_INVALIDARG.
  virtual HRESULT Find(const char16_t* restriction, IDispatch** item) = 0;

 protected:
  ~IPOutlookItemCollection() = default;
};

struct IFolder : IUnknown {
  virtual HRESULT get_Items(IPOutlookItemCollection** items) = 0;

 protected:
  ~IFolder() = default;
};

inline constexpr int olFolderContacts = 10;
inline constexpr int olContactItem = 2;
struct IPOutlookApp : IUnknown {
  // Reads the contacts file; E_FAIL when it cannot be read. Every other call
  // fails with E_ACCESSDENIED until then and after Logoff.
  virtual HRESULT Logon(HWND owner) = 0;
  virtual HRESULT Logoff() = 0;
  // olFolderContacts only; E_INVALIDARG for another kind.
  virtual HRESULT GetDefaultFolder(int kind, IFolder** folder) = 0;
  // E_FAIL when no contact has the id.
  virtual HRESULT GetItemFromOid(CEOID oid, IDispatch** item) = 0;
  // A new contact (olContactItem), written by its Save.
  virtual HRESULT CreateItem(int kind, IDispatch** item) = 0;

 protected:
  ~IPOutlookApp() = default;
};

// ---- The contact-matching function ----
// FMCF_FINDEMAIL: the first contact with an e-mail address equal to `text`
// without regard to case. S_OK with the item and its object id (either out
// may be null); E_FAIL when none matches.
inline constexpr DWORD FMCF_FINDEMAIL = 0x2;
HRESULT FindMatchingContact(IPOutlookApp* app, const char16_t* text, DWORD flags, IItem** item, CEOID* oid);

// ---- The contact chooser ----
// A modal top-level window of class "MSContactChooser" titled lpstrTitle,
// owned by hwndOwner, headed by lpstrChoosePropertyText and listing one row
// per e-mail address of every contact that has one (and matches the
// restriction, when given). A tap on a row (WM_COMMAND with its id,
// kChooserFirstRow + index) or Enter on the focused row chooses it; Escape,
// IDCANCEL or WM_CLOSE cancel.
struct CHOOSECONTACT {
  UINT cbSize;
  HWND hwndOwner;
  DWORD dwFlags;                           // CCF_*
  const char16_t* lpstrTitle;
  const char16_t* lpstrChoosePropertyText;
  const char16_t* lpstrRestrictContacts;   // null: every contact
  const CEPROPID* rgpropidRequiredProperties;  // PIMPR_ALL_EMAIL: rows are the addresses
  UINT cRequiredProperties;
  // Out, on S_OK:
  CEOID oidContactID;
  BSTR bstrContactName;            // CCF_RETURNCONTACTNAME: the name shown
  CEPROPID propidSelected;         // CCF_RETURNPROPERTYVALUE: the address's property
  BSTR bstrPropertyValueSelected;  // CCF_RETURNPROPERTYVALUE: the address
};
inline constexpr DWORD CCF_RETURNCONTACTNAME = 0x01;
inline constexpr DWORD CCF_RETURNPROPERTYVALUE = 0x10;
inline constexpr int kChooserFirstRow = 1000;
// S_OK when a row was chosen (free the BSTRs); S_FALSE when cancelled;
// E_INVALIDARG for a bad record, a required property other than
// PIMPR_ALL_EMAIL; E_FAIL when the contacts cannot be read.
HRESULT ChooseContact(CHOOSECONTACT* choose);

}  // namespace plat
