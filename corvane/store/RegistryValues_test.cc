/*
 * Stores registry strings of different lengths and checks which can be read back, which error
 * codes failures leave and that a failed read keeps the caller's string. A 32-bit value then makes
 * the same round trip.
 */
#include "corvane/store/RegistryValues.h"

#include <gtest/gtest.h>

#include "corvane/store/CorvaneError.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

using RegistryValuesTest = plat::test::DeviceRootTest;

TEST_F(RegistryValuesTest, StringValuesUpTo259CharactersRead) {
  const std::u16string key = u"Software\\Varken\\Quillo";
  std::u16string v = u"unchanged";
  // No key has been created yet, so the code names the key; once the writes below create it, a
  // missing value gives the value code.
  EXPECT_FALSE(GetRegistryValue(plat::HKEY_CURRENT_USER, key, u"DataPath", &v));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_REG_KEY_OPEN);

  ASSERT_TRUE(SetRegistryValue(plat::HKEY_CURRENT_USER, key, u"A", std::u16string(200, u'a')));
  // 259 characters plus the NUL fill the 260-character limit exactly.
  ASSERT_TRUE(SetRegistryValue(plat::HKEY_CURRENT_USER, key, u"B", std::u16string(259, u'b')));
  ASSERT_TRUE(SetRegistryValue(plat::HKEY_CURRENT_USER, key, u"C", std::u16string(300, u'c')));
  // The explicit length 5 keeps the inner NUL in the string; reading stops there and yields "ab".
  ASSERT_TRUE(SetRegistryValue(plat::HKEY_CURRENT_USER, key, u"Z", std::u16string(u"ab\0cd", 5)));
  EXPECT_TRUE(GetRegistryValue(plat::HKEY_CURRENT_USER, key, u"A", &v));
  EXPECT_EQ(v, std::u16string(200, u'a'));
  EXPECT_TRUE(GetRegistryValue(plat::HKEY_CURRENT_USER, key, u"B", &v));
  EXPECT_EQ(v.size(), 259u);
  EXPECT_TRUE(GetRegistryValue(plat::HKEY_CURRENT_USER, key, u"Z", &v));
  EXPECT_EQ(v, u"ab");

  v = u"unchanged";
  EXPECT_FALSE(GetRegistryValue(plat::HKEY_CURRENT_USER, key, u"C", &v));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_REG_VALUE);
  EXPECT_FALSE(GetRegistryValue(plat::HKEY_CURRENT_USER, key, u"Missing", &v));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_REG_VALUE);
  EXPECT_EQ(v, u"unchanged");

  const uint32_t five = 5;
  ASSERT_TRUE(SetRegistryDword(plat::HKEY_CURRENT_USER, u"Software\\New\\Key", u"D", &five));
  uint32_t d = 0;
  EXPECT_TRUE(GetRegistryDword(plat::HKEY_CURRENT_USER, u"Software\\New\\Key", u"D", &d));
  EXPECT_EQ(d, 5u);
  EXPECT_FALSE(GetRegistryValue(plat::HKEY_CURRENT_USER, u"Software\\New\\Key", u"D", &v));  // not a string
}

}  // namespace
