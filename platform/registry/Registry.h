// The registry: a file-backed store of our own under the device root, one file
// per root key. Key and value names are compared without case and kept as
// written; a value name may be any text. String and 32-bit values.
// Writes rewrite the file under a cross-process lock and replace it whole, so
// values written by one process are seen by the next call of another. Calls return
// a platform error code (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND for a missing key
// or value, ERROR_INVALID_DATA for a value of the other type).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class RegRoot { CurrentUser, LocalMachine, ClassesRoot };
inline constexpr RegRoot HKEY_CURRENT_USER = RegRoot::CurrentUser;
inline constexpr RegRoot HKEY_LOCAL_MACHINE = RegRoot::LocalMachine;
inline constexpr RegRoot HKEY_CLASSES_ROOT = RegRoot::ClassesRoot;

inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_DWORD = 4;

struct RegValue {
  std::u16string name;
  uint32_t type = REG_SZ;
  std::u16string text;  // REG_SZ
  uint32_t dword = 0;   // REG_DWORD
};

// Creates the key and its parents; *created tells whether it was new.
uint32_t RegCreateKey(RegRoot root, std::u16string_view subkey, bool* created = nullptr);
// ERROR_SUCCESS when the key exists.
uint32_t RegOpenKey(RegRoot root, std::u16string_view subkey);
uint32_t RegQueryValue(RegRoot root, std::u16string_view subkey, std::u16string_view name, RegValue* value);
uint32_t RegQueryString(RegRoot root, std::u16string_view subkey, std::u16string_view name, std::u16string* text);
uint32_t RegQueryDword(RegRoot root, std::u16string_view subkey, std::u16string_view name, uint32_t* dword);
// The setters create the key when it is missing.
uint32_t RegSetString(RegRoot root, std::u16string_view subkey, std::u16string_view name, std::u16string_view text);
uint32_t RegSetDword(RegRoot root, std::u16string_view subkey, std::u16string_view name, uint32_t dword);
uint32_t RegDeleteValue(RegRoot root, std::u16string_view subkey, std::u16string_view name);
// Deletes the key with everything below it.
uint32_t RegDeleteKey(RegRoot root, std::u16string_view subkey);
// The direct child keys and the values of a key, in the order written.
uint32_t RegEnumKeys(RegRoot root, std::u16string_view subkey, std::vector<std::u16string>* names);
uint32_t RegEnumValues(RegRoot root, std::u16string_view subkey, std::vector<RegValue>* values);

}  // namespace plat
