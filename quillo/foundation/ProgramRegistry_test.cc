/*
 * Runs the registry functions against a test registry, most often writing through one path and
 * reading through another. A value set by a named function is read back with the platform's own
 * calls or the general readers, so the tests pin the exact key and value names as well as the
 * round trip. Refused writes are followed by a look at what is stored.
 */
#include "quillo/foundation/ProgramRegistry.h"

#include <gtest/gtest.h>

#include "platform/registry/Registry.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

using ProgramRegistryTest = plat::test::DeviceRootTest;

TEST_F(ProgramRegistryTest, EmptyProgramKeyLeavesEveryDefaultToTheCaller) {
  // Every seed is nonzero, so a reader that cleared its output before failing would show up in the
  // comparisons below. The three pair reads share x and y, and the four string reads share one
  // text.
  uint32_t x = 220, y = 250, shown = 1, width = 7, sort = 3;
  std::u16string text = u"\\My Documents";
  EXPECT_FALSE(GetMainSplitPos(&x, &y));
  EXPECT_FALSE(GetPreviewSplitPos(false, &x, &y));
  EXPECT_FALSE(GetPreviewSplitPos(true, &x, &y));
  EXPECT_FALSE(GetPreviewShown(&shown));
  EXPECT_FALSE(GetSortColumn(&sort));
  EXPECT_FALSE(GetColumnWidth(0, false, &width));
  EXPECT_FALSE(GetLastImportDir(&text));
  EXPECT_FALSE(GetLastExportDir(&text));
  EXPECT_FALSE(GetLastSelectAccount(&text));
  EXPECT_FALSE(GetCmdArgs(&text));
  EXPECT_EQ(x, 220u);
  EXPECT_EQ(y, 250u);
  EXPECT_EQ(shown, 1u);
  EXPECT_EQ(width, 7u);
  EXPECT_EQ(sort, 3u);
  EXPECT_EQ(text, u"\\My Documents");
}

TEST_F(ProgramRegistryTest, PairReaderKeepsTheHalfThatWasRead) {
  // Only the X half of the landscape pair exists, stored by its raw name. The reader therefore
  // takes 40 into x, leaves y at the caller's 95 and still gives false.
  ASSERT_TRUE(SetRegistryDword(kProgramKey, u"MsgPreviewLSX", 40));
  uint32_t x = 135, y = 95;
  EXPECT_FALSE(GetPreviewSplitPos(true, &x, &y));
  EXPECT_EQ(x, 40u);
  EXPECT_EQ(y, 95u);
  ASSERT_TRUE(SetPreviewSplitPos(false, 1, 2));
  EXPECT_TRUE(GetPreviewSplitPos(false, &x, &y));
  EXPECT_EQ(x, 1u);
  EXPECT_EQ(y, 2u);
  uint32_t value = 0;
  // The getter and setter could agree on a wrong name; this raw read shows that the portrait pair
  // has its own value names.
  EXPECT_TRUE(plat::RegQueryDword(plat::HKEY_CURRENT_USER, kProgramKey, u"MsgPreviewPRY", &value) == 0);
}

TEST_F(ProgramRegistryTest, StringsUpTo2047CharactersRoundTripAndLongerAreRefused) {
  // The limit counts UTF-16 units, not UTF-8 bytes: 2047 units and the terminating zero take 2048
  // * 2 = 4096 bytes, exactly the buffer.
  const std::u16string longest(2047, u'あ');
  ASSERT_TRUE(SetCmdArgs(longest));
  std::u16string back;
  ASSERT_TRUE(GetCmdArgs(&back));
  EXPECT_EQ(back, longest);
  EXPECT_FALSE(SetCmdArgs(longest + u"x"));
  ASSERT_TRUE(GetCmdArgs(&back));
  EXPECT_EQ(back, longest) << "a refused write leaves the old value";
}

TEST_F(ProgramRegistryTest, ColumnWidthsByColumnAndOrientation) {
  ASSERT_TRUE(SetColumnWidth(2, true, 99));
  uint32_t width = 0;
  // The stored name carries the orientation and the column number, here LS and 2.
  EXPECT_TRUE(plat::RegQueryDword(plat::HKEY_CURRENT_USER, kProgramKey, u"MainColmWidthLS2", &width) == 0);
  EXPECT_EQ(width, 99u);
  // The landscape width must not answer for portrait, even for the same column.
  EXPECT_FALSE(GetColumnWidth(2, false, &width));
  // The nearest columns on either side of the valid 0 to 2.
  for (int column : {-1, 3}) {
    EXPECT_FALSE(SetColumnWidth(column, false, 5));
    EXPECT_FALSE(GetColumnWidth(column, false, &width));
  }
  std::vector<plat::RegValue> values;
  plat::RegEnumValues(plat::HKEY_CURRENT_USER, kProgramKey, &values);
  EXPECT_EQ(values.size(), 1u) << "an out-of-range column writes nothing";
}

TEST_F(ProgramRegistryTest, InboxKeysByteForByte) {
  ASSERT_TRUE(RegisterInboxAccounts(u"仕事", u"me@example.jp"));
  const std::u16string base = u"System\\Inbox\\ExternalAccounts\\";
  std::vector<plat::RegValue> first, second;
  ASSERT_EQ(plat::RegEnumValues(plat::HKEY_LOCAL_MACHINE, base + u"仕事", &first), 0u);
  ASSERT_EQ(plat::RegEnumValues(plat::HKEY_LOCAL_MACHINE, base + u"仕事________-1", &second), 0u);
  // Flattens a key into "name=value|" pieces in enumeration order, so one comparison covers names,
  // values, their order and the absence of extra values. A number becomes a single character
  // counted from '0', which reads properly only for 0 to 9.
  auto text = [](const std::vector<plat::RegValue>& values) {
    std::u16string all;
    for (const auto& v : values) {
      all += v.name + u"=";
      all += v.type == plat::REG_DWORD ? std::u16string(1, static_cast<char16_t>(u'0' + v.dword)) : v.text;
      all += u"|";
    }
    return all;
  };
  EXPECT_EQ(text(first),
            u"DisplayName=T-LUMA5メールで送信 (仕事)|Address=me@example.jp|"
            u"Handler={B93E6627-7CD4-415E-8DFE-5CA41C43573C}|AccountName=仕事|");
  EXPECT_EQ(text(second),
            u"DisplayName=手書きメールを送信 (仕事)|Address=me@example.jp|"
            u"Handler={B93E6627-7CD4-415E-8DFE-5CA41C43573C}|AccountName=仕事|SendMode=1|");
  // The flattened text shows the number 1 and the string "1" alike, so the type of SendMode, the
  // last value, needs its own check.
  EXPECT_EQ(second.back().type, plat::REG_DWORD);
  EXPECT_TRUE(IsInboxAccountRegistered(u"仕事"));

  // Again with another address: the values in place stay, the address follows.
  ASSERT_TRUE(RegisterInboxAccounts(u"仕事", u"new@example.jp"));
  ASSERT_EQ(plat::RegEnumValues(plat::HKEY_LOCAL_MACHINE, base + u"仕事", &first), 0u);
  ASSERT_EQ(plat::RegEnumValues(plat::HKEY_LOCAL_MACHINE, base + u"仕事________-1", &second), 0u);
  EXPECT_EQ(text(first),
            u"DisplayName=T-LUMA5メールで送信 (仕事)|Address=new@example.jp|"
            u"Handler={B93E6627-7CD4-415E-8DFE-5CA41C43573C}|AccountName=仕事|");
  EXPECT_EQ(text(second),
            u"DisplayName=手書きメールを送信 (仕事)|Address=new@example.jp|"
            u"Handler={B93E6627-7CD4-415E-8DFE-5CA41C43573C}|AccountName=仕事|SendMode=1|");

  EXPECT_TRUE(UnregisterInboxAccounts(u"仕事"));
  EXPECT_FALSE(IsInboxAccountRegistered(u"仕事"));
  // IsInboxAccountRegistered looks at the first key only; the second one has to be opened directly
  // to prove that it is gone.
  EXPECT_NE(plat::RegOpenKey(plat::HKEY_LOCAL_MACHINE, base + u"仕事________-1"), 0u);
  EXPECT_TRUE(UnregisterInboxAccounts(u"never registered"));
}

TEST_F(ProgramRegistryTest, RegisteredOnlyWithAnAccountNameValue) {
  const std::u16string key = u"System\\Inbox\\ExternalAccounts\\a";
  ASSERT_TRUE(SetMachineRegistryString(key, u"Address", u"x@example.jp"));
  // The key exists by now but holds just an Address, so the existence of the key alone must not
  // count as registered.
  EXPECT_FALSE(IsInboxAccountRegistered(u"a"));
  ASSERT_TRUE(SetMachineRegistryString(key, u"AccountName", u"a"));
  EXPECT_TRUE(IsInboxAccountRegistered(u"a"));
}

TEST_F(ProgramRegistryTest, AccountKeyHoldsNoReadAndGoesWithTheAccount) {
  ASSERT_TRUE(SetAccountNoRead(u"a", 12));
  uint32_t unread = 0;
  ASSERT_TRUE(GetRegistryDword(u"Software\\Varken\\Quillo\\accounts\\a", u"NoRead", &unread));
  EXPECT_EQ(unread, 12u);
  EXPECT_TRUE(DeleteAccountRegistryKey(u"a"));
  EXPECT_FALSE(GetRegistryDword(u"Software\\Varken\\Quillo\\accounts\\a", u"NoRead", &unread));
  // The program key has 22 characters and "\accounts\" adds 10, so a 240-character name makes a
  // path of 272. The longest name that fits is 223.
  EXPECT_FALSE(SetAccountNoRead(std::u16string(240, u'a'), 1)) << "the key path is at most 255 characters";
}

}  // namespace
