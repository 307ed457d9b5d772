/*
 * Reads and writes the program's settings in the registry, and the entries that list its accounts
 * under the Inbox key. The named getters and setters pick a key and value name and go through a
 * few shared helpers, which turn platform error codes into true or false and enforce the length
 * limits. Per-user settings live under HKEY_CURRENT_USER, the Inbox entries under
 * HKEY_LOCAL_MACHINE. A failed read leaves the caller's variable as it was, so a default set
 * beforehand survives.
 */
#include "quillo/foundation/ProgramRegistry.h"

#include <vector>

#include "platform/errors/LastError.h"
#include "platform/registry/Registry.h"

namespace {

using plat::RegRoot;

// Ends in a backslash because the account name is appended directly.
constexpr char16_t kAccountsKey[] = u"Software\\Varken\\Quillo\\accounts\\";
constexpr char16_t kDebugKey[] = u"Software\\Varken\\Quillo\\*debug*";
constexpr char16_t kInboxKey[] = u"System\\Inbox\\ExternalAccounts\\";
constexpr char16_t kInboxHandler[] = u"{B93E6627-7CD4-415E-8DFE-5CA41C43573C}";
constexpr char16_t kHandwrittenSuffix[] = u"________-1";
constexpr size_t kMaxKeyPath = 255;

// A missing key fails the query itself: opening it first would read the
// registry file a second time.
bool GetDword(RegRoot root, std::u16string_view key, std::u16string_view name, uint32_t* value) {
  if (!value) return false;
  // Read into a local first, so that *value changes only on success.
  uint32_t v = 0;
  if (plat::RegQueryDword(root, key, name, &v) != plat::ERROR_SUCCESS) return false;
  *value = v;
  return true;
}

bool GetString(RegRoot root, std::u16string_view key, std::u16string_view name, std::u16string* value) {
  if (!value) return false;
  std::u16string text;
  if (plat::RegQueryString(root, key, name, &text) != plat::ERROR_SUCCESS) return false;
  // The reader's buffer holds 2047 characters and the zero; a longer value
  // does not fit and is not read.
  if (text.size() > kMaxRegistryString) return false;
  *value = std::move(text);
  return true;
}

// Refuses text above the limit GetString applies, so that a setting is not stored that could not
// be read back.
bool SetString(RegRoot root, std::u16string_view key, std::u16string_view name, std::u16string_view value) {
  if (value.size() > kMaxRegistryString) return false;
  return plat::RegSetString(root, key, name, value) == plat::ERROR_SUCCESS;
}

bool SetDword(RegRoot root, std::u16string_view key, std::u16string_view name, uint32_t value) {
  return plat::RegSetDword(root, key, name, value) == plat::ERROR_SUCCESS;
}

// False does not mean that both outputs are untouched: x may already hold its stored value while y
// was missing. Callers that need a matching pair must check the result.
bool GetPair(std::u16string_view xName, std::u16string_view yName, uint32_t* x, uint32_t* y) {
  // Each value that was read is kept, even when the other is missing.
  bool gotX = GetRegistryDword(kProgramKey, xName, x);
  bool gotY = GetRegistryDword(kProgramKey, yName, y);
  return gotX && gotY;
}

// Both writes are tried before the results are combined, so false can leave one half of the pair
// updated.
bool SetPair(std::u16string_view xName, std::u16string_view yName, uint32_t x, uint32_t y) {
  bool okX = SetRegistryDword(kProgramKey, xName, x);
  bool okY = SetRegistryDword(kProgramKey, yName, y);
  return okX && okY;
}

// Builds the value name from the orientation and a single digit: column 2 in landscape gives
// "MainColmWidthLS2". Columns outside 0 to 2 are refused and leave the name unchanged.
bool ColumnValueName(int column, bool landscape, std::u16string* name) {
  if (column < 0 || column > 2) return false;
  *name = landscape ? u"MainColmWidthLS" : u"MainColmWidthPR";
  name->push_back(static_cast<char16_t>(u'0' + column));
  return true;
}

// The limit covers the whole path, not just the name. The fixed part takes 32 characters, so an
// account name of 223 still fits and one of 224 is refused. The key is filled in either way;
// callers must check the result before using it.
bool AccountKey(std::u16string_view account, std::u16string* key) {
  *key = kAccountsKey;
  key->append(account);
  return key->size() <= kMaxKeyPath;
}

}  // namespace

bool GetRegistryDword(std::u16string_view key, std::u16string_view name, uint32_t* value) {
  return GetDword(plat::HKEY_CURRENT_USER, key, name, value);
}
bool GetRegistryString(std::u16string_view key, std::u16string_view name, std::u16string* value) {
  return GetString(plat::HKEY_CURRENT_USER, key, name, value);
}
bool SetRegistryDword(std::u16string_view key, std::u16string_view name, uint32_t value) {
  return SetDword(plat::HKEY_CURRENT_USER, key, name, value);
}
bool SetRegistryString(std::u16string_view key, std::u16string_view name, std::u16string_view value) {
  return SetString(plat::HKEY_CURRENT_USER, key, name, value);
}
// The machine-wide functions differ from the ones above in the root alone; the length limits are
// the same.
bool GetMachineRegistryString(std::u16string_view key, std::u16string_view name, std::u16string* value) {
  return GetString(plat::HKEY_LOCAL_MACHINE, key, name, value);
}
bool SetMachineRegistryDword(std::u16string_view key, std::u16string_view name, uint32_t value) {
  return SetDword(plat::HKEY_LOCAL_MACHINE, key, name, value);
}
bool SetMachineRegistryString(std::u16string_view key, std::u16string_view name, std::u16string_view value) {
  return SetString(plat::HKEY_LOCAL_MACHINE, key, name, value);
}

bool GetMainSplitPos(uint32_t* x, uint32_t* y) { return GetPair(u"MainSplitX", u"MainSplitY", x, y); }
bool SetMainSplitPos(uint32_t x, uint32_t y) { return SetPair(u"MainSplitX", u"MainSplitY", x, y); }
bool GetSortColumn(uint32_t* sortCode) { return GetRegistryDword(kProgramKey, u"SortColm", sortCode); }
bool SetSortColumn(uint32_t sortCode) { return SetRegistryDword(kProgramKey, u"SortColm", sortCode); }
bool SetDetailCode(uint32_t code) { return SetRegistryDword(kProgramKey, u"DetailCode", code); }

// Each orientation has its own pair of values, so a position saved in portrait does not disturb
// the landscape one.
bool GetPreviewSplitPos(bool landscape, uint32_t* x, uint32_t* y) {
  return landscape ? GetPair(u"MsgPreviewLSX", u"MsgPreviewLSY", x, y)
                   : GetPair(u"MsgPreviewPRX", u"MsgPreviewPRY", x, y);
}
bool SetPreviewSplitPos(bool landscape, uint32_t x, uint32_t y) {
  return landscape ? SetPair(u"MsgPreviewLSX", u"MsgPreviewLSY", x, y)
                   : SetPair(u"MsgPreviewPRX", u"MsgPreviewPRY", x, y);
}
bool GetPreviewShown(uint32_t* shown) { return GetRegistryDword(kProgramKey, u"MsgPreviewShow", shown); }
bool SetPreviewShown(uint32_t shown) { return SetRegistryDword(kProgramKey, u"MsgPreviewShow", shown); }

bool GetLastSelectAccount(std::u16string* name) { return GetRegistryString(kProgramKey, u"LastSelectAccount", name); }
bool SetLastSelectAccount(std::u16string_view name) {
  return SetRegistryString(kProgramKey, u"LastSelectAccount", name);
}
bool GetLastImportDir(std::u16string* folder) { return GetRegistryString(kProgramKey, u"LastImportDir", folder); }
bool SetLastImportDir(std::u16string_view folder) { return SetRegistryString(kProgramKey, u"LastImportDir", folder); }
bool GetLastExportDir(std::u16string* folder) { return GetRegistryString(kProgramKey, u"LastExportDir", folder); }
bool SetLastExportDir(std::u16string_view folder) { return SetRegistryString(kProgramKey, u"LastExportDir", folder); }
bool GetCmdArgs(std::u16string* text) { return GetRegistryString(kProgramKey, u"CmdArgs", text); }
bool SetCmdArgs(std::u16string_view text) { return SetRegistryString(kProgramKey, u"CmdArgs", text); }
bool GetDataPath(std::u16string* folder) { return GetRegistryString(kProgramKey, u"DataPath", folder); }

// The name is built first, and && stops there for a bad column: the registry is not asked and
// *width stays as it was.
bool GetColumnWidth(int column, bool landscape, uint32_t* width) {
  std::u16string name;
  return ColumnValueName(column, landscape, &name) && GetRegistryDword(kProgramKey, name, width);
}
bool SetColumnWidth(int column, bool landscape, uint32_t width) {
  std::u16string name;
  return ColumnValueName(column, landscape, &name) && SetRegistryDword(kProgramKey, name, width);
}

// A name too long for a key path gives false before anything is written.
bool SetAccountNoRead(std::u16string_view account, uint32_t unread) {
  std::u16string key;
  return AccountKey(account, &key) && SetRegistryDword(key, u"NoRead", unread);
}
// Any code but ERROR_SUCCESS gives false, a missing key included; UnregisterInboxAccounts, by
// contrast, accepts a missing key.
bool DeleteAccountRegistryKey(std::u16string_view account) {
  std::u16string key;
  return AccountKey(account, &key) &&
         plat::RegDeleteKey(plat::HKEY_CURRENT_USER, key) == plat::ERROR_SUCCESS;
}

// An empty value counts as not set: the result is false and *address keeps its content.
bool GetInitialMailto(std::u16string* address) {
  std::u16string text;
  if (!GetRegistryString(kDebugKey, u"Initmailto", &text) || text.empty()) return false;
  *address = std::move(text);
  return true;
}

// Each account gets two keys, one named after it and one with the suffix added: "Home" and
// "Home________-1". Both carry the same address, handler and account name; they differ in the
// display name and in SendMode, which only the second has. Calling this again with the same data
// writes nothing that is already in place.
bool RegisterInboxAccounts(std::u16string_view account, std::u16string_view address) {
  std::u16string first = std::u16string(kInboxKey).append(account);
  std::u16string second = first + kHandwrittenSuffix;
  std::u16string name(account);
  // Each write is a flush of the whole registry: a value already in place
  // is left alone (an account's settings are saved far more often than its
  // name or address change).
  std::vector<plat::RegValue> firstHas, secondHas;
  // The return codes are not needed: a value that is not found in the lists is simply written.
  plat::RegEnumValues(plat::HKEY_LOCAL_MACHINE, first, &firstHas);
  plat::RegEnumValues(plat::HKEY_LOCAL_MACHINE, second, &secondHas);
  // True only if the name, the type and the content all match, so a value of the right name but
  // another type is written anew.
  auto has = [](const std::vector<plat::RegValue>& values, std::u16string_view valueName, const plat::RegValue& want) {
    for (const plat::RegValue& v : values)
      if (v.name == valueName)
        return v.type == want.type && (want.type == plat::REG_DWORD ? v.dword == want.dword : v.text == want.text);
    return false;
  };
  // Succeeds without a write when the value is already there; otherwise the result is that of the
  // write.
  auto text = [&](const std::u16string& key, const std::vector<plat::RegValue>& values, std::u16string_view valueName,
                  std::u16string_view value) {
    plat::RegValue want;
    want.text = value;
    return has(values, valueName, want) || SetMachineRegistryString(key, valueName, value);
  };
  // The &= operator evaluates its right side even when ok is already false; && would skip the
  // remaining writes.
  bool ok = true;
  // Every value is written even after a failure; the result is their AND.
  ok &= text(first, firstHas, u"DisplayName", u"T-LUMA5メールで送信 (" + name + u")");
  ok &= text(first, firstHas, u"Address", address);
  ok &= text(first, firstHas, u"Handler", kInboxHandler);
  ok &= text(first, firstHas, u"AccountName", account);
  ok &= text(second, secondHas, u"DisplayName", u"手書きメールを送信 (" + name + u")");
  ok &= text(second, secondHas, u"Address", address);
  ok &= text(second, secondHas, u"Handler", kInboxHandler);
  ok &= text(second, secondHas, u"AccountName", account);
  plat::RegValue sendMode;
  sendMode.type = plat::REG_DWORD;
  sendMode.dword = 1;
  // The same check before writing as for the texts, but on a DWORD, where has compares the number
  // instead of the text.
  ok &= has(secondHas, u"SendMode", sendMode) || SetMachineRegistryDword(second, u"SendMode", 1);
  return ok;
}

// Must build the same two key names as RegisterInboxAccounts, or an entry would stay behind.
bool UnregisterInboxAccounts(std::u16string_view account) {
  std::u16string first = std::u16string(kInboxKey).append(account);
  std::u16string second = first + kHandwrittenSuffix;
  bool ok = true;
  for (const std::u16string& key : {first, second}) {
    uint32_t rc = plat::RegDeleteKey(plat::HKEY_LOCAL_MACHINE, key);
    // A key that is already gone counts as removed, so a repeated call, or one for an account that
    // was not registered, still gives true. An error on the first key does not keep the second
    // from being deleted.
    ok &= rc == plat::ERROR_SUCCESS || rc == plat::ERROR_FILE_NOT_FOUND;
  }
  return ok;
}

// Looks at the first key only, and just for a readable AccountName; its text is not compared with
// the account. After a partly failed registration this can be true although other values are
// missing.
bool IsInboxAccountRegistered(std::u16string_view account) {
  std::u16string key = std::u16string(kInboxKey).append(account);
  std::u16string name;
  return GetMachineRegistryString(key, u"AccountName", &name);
}
