// Shared fixture of the account tests: a data root in the registry and a
// stand-in message store that hands out folder ids 1, 2, 3, ... per store.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "corvane/store/NXAccountInfoSet.h"
#include "corvane/store/NXAccountStorage.h"
#include "corvane/store/RegistryValues.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"

namespace account_test {

// Stores "made" by the stand-in, the folders created in each, and the ones
// reported open.
inline std::map<std::u16string, std::vector<std::u16string>>& Stores() {
  static std::map<std::u16string, std::vector<std::u16string>> stores;
  return stores;
}
inline std::set<std::u16string>& OpenStores() {
  static std::set<std::u16string> open;
  return open;
}

inline NXAccountStorageOps FakeStore() {
  NXAccountStorageOps ops{};
  ops.create = [](const std::u16string& path) {
    Stores()[path];
    return true;
  };
  ops.isOpen = [](const std::u16string& path) { return OpenStores().count(path) != 0; };
  ops.createFolders = [](const std::u16string& path, uint32_t, const std::vector<std::u16string>& names,
                         std::vector<uint32_t>* ids) {
    auto it = Stores().find(path);
    if (it == Stores().end()) return false;
    for (const auto& n : names) {
      it->second.push_back(n);
      ids->push_back(static_cast<uint32_t>(it->second.size()));
    }
    return true;
  };
  return ops;
}

class AccountTest : public plat::test::DeviceRootTest {
 protected:
  void SetUp() override {
    NXAccountForgetNames();
    Stores().clear();
    OpenStores().clear();
    NXSetAccountStorage(FakeStore());
    ASSERT_TRUE(SetRegistryValue(plat::HKEY_CURRENT_USER, kNXProgramKey, u"DataPath", u"\\Accounts\\"));
    ASSERT_TRUE(plat::CreateDirectory(u"\\Accounts"));
  }
  void TearDown() override {
    NXResetAccountStorage();
    NXAccountForgetNames();
  }
  std::string Host(const std::string& rel) { return root_.Host("/Accounts/" + rel); }
};

}  // namespace account_test
