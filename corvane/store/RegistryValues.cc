// Registry values with the library's error codes.
#include "corvane/store/RegistryValues.h"

#include "corvane/store/CorvaneError.h"

namespace {
// The value buffer of the phone's reader: 260 characters with the NUL.
constexpr size_t kValueChars = 260;

bool OpenOrCreate(plat::RegRoot root, const std::u16string& key) {
  return plat::RegOpenKey(root, key) == plat::ERROR_SUCCESS || plat::RegCreateKey(root, key) == plat::ERROR_SUCCESS;
}
}  // namespace

bool GetRegistryValue(const plat::RegRoot& root, const std::u16string& key, const std::u16string& name,
                      std::u16string* value) {
  // The value read alone answers for a present key; the key is looked up
  // only to tell which failure it was.
  plat::RegValue v;
  if (plat::RegQueryValue(root, key, name, &v) != plat::ERROR_SUCCESS) {
    SetCorvaneError(plat::RegOpenKey(root, key) == plat::ERROR_SUCCESS ? CRVN_ERR_REG_VALUE : CRVN_ERR_REG_KEY_OPEN);
    return false;
  }
  if (v.type != plat::REG_SZ || v.text.size() + 1 > kValueChars) {
    SetCorvaneError(CRVN_ERR_REG_VALUE);
    return false;
  }
  const size_t nul = v.text.find(u'\0');
  *value = nul == std::u16string::npos ? v.text : v.text.substr(0, nul);
  return true;
}

bool SetRegistryValue(plat::RegRoot root, const std::u16string& key, const std::u16string& name,
                      const std::u16string& value) {
  if (!OpenOrCreate(root, key) || plat::RegSetString(root, key, name, value) != plat::ERROR_SUCCESS) {
    SetCorvaneError(CRVN_ERR_REG_VALUE);
    return false;
  }
  return true;
}

bool SetRegistryDword(plat::RegRoot root, const std::u16string& key, const std::u16string& name,
                      const uint32_t* value) {
  if (!value || !OpenOrCreate(root, key) || plat::RegSetDword(root, key, name, *value) != plat::ERROR_SUCCESS) {
    SetCorvaneError(CRVN_ERR_REG_VALUE);
    return false;
  }
  return true;
}

bool GetRegistryDword(plat::RegRoot root, const std::u16string& key, const std::u16string& name,
                      uint32_t* value) {
  if (plat::RegOpenKey(root, key) != plat::ERROR_SUCCESS) return false;
  return plat::RegQueryDword(root, key, name, value) == plat::ERROR_SUCCESS;
}
