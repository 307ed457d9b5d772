// Shared fixture of the account tests: a data root in the registry; accounts
// get real message stores.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "corvane/store/NXAccountInfoSet.h"
#include "corvane/store/RegistryValues.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"

namespace account_test {

class AccountTest : public plat::test::DeviceRootTest {
 protected:
  void SetUp() override {
    NXAccountForgetNames();
    ASSERT_TRUE(SetRegistryValue(plat::HKEY_CURRENT_USER, kNXProgramKey, u"DataPath", u"\\Accounts\\"));
    ASSERT_TRUE(plat::CreateDirectory(u"\\Accounts"));
  }
  void TearDown() override { NXAccountForgetNames(); }
  std::string Host(const std::string& rel) { return root_.Host("/Accounts/" + rel); }
};

}  // namespace account_test
