/*
 * Exercises the settings half of the data layer through its public calls: accounts with their
 * flags and names, the classification rules, and the device-wide values. Tests create accounts
 * first, change them through the data layer or directly through the library's account object, then
 * read the result back. Rule tests also select an account, because rules are loaded and written
 * for the current one and kept in shared state between calls.
 */
#include <gtest/gtest.h>

#include "corvane/store/NXAccountInfoInterface.h"
#include "quillo/core/DataLayer.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/testing/QuilloTestSupport.h"

namespace {

using Names = std::vector<std::u16string>;

class DataLayerSettingsTest : public quillo_test::QuilloTest {
 protected:
  void TearDown() override {
    ShutdownDataLayer();
    QuilloTest::TearDown();
  }
  static void SetSender(const std::u16string& name, const std::u16string& address) {
    std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(name, u""));
    NXAccountInfoInterface::Attributes a;
    // The mask picks which fields a write touches; bit 1 stands for the sender address, so the
    // account's other settings keep their values.
    a.mask0 = 1u << 1;
    a.strSenderAddress = address;
    // A failed ASSERT_TRUE leaves only this helper: the calling test runs on with the failure
    // recorded.
    ASSERT_TRUE(account && account->SetAccountInfoAttributes(a));
  }
  // A rename as the account list does it: the new name goes into the
  // account's record first.
  static bool RenameAsTheListDoes(const std::u16string& from, const std::u16string& to) {
    std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(from, u""));
    NXAccountInfoInterface::Attributes a;
    a.mask1 = 1u << 10;
    a.strAccountName = to;
    if (!account || !account->SetAccountInfoAttributes(a)) return false;
    // Closes the account before RenameAccount, so that this object does not hold it open under the
    // old name.
    account.reset();
    return RenameAccount(from, to);
  }
  static NXClassifyRule Rule(int n) {
    // Names repeat after 26 rules: Rule(0) and Rule(26) are both "rA".
    return {u"r" + std::u16string(1, static_cast<char16_t>(u'A' + n % 26)), u"From", u"x", 1, 1};
  }
};

TEST_F(DataLayerSettingsTest, ReceiveFlagsCompareNamesExactlyAndStayApart) {
  for (auto name : {u"Alpha", u"beta", u"Gamma"}) ASSERT_TRUE(CreateAccount(name));
  // Writes the flag to each listed account, on or off. "Beta" matches none, so "beta" is switched
  // off without an error.
  ASSERT_TRUE(SetAccountsReceiveFlag({u"Alpha", u"Beta", u"Gamma"}, kReceiveFlagRound));
  ASSERT_TRUE(SetAccountsReceiveFlag({u"beta"}, kReceiveFlagTimed));
  Names round, timed;
  ASSERT_TRUE(ListAccountsByReceiveFlag(&round, kReceiveFlagRound));
  ASSERT_TRUE(ListAccountsByReceiveFlag(&timed, kReceiveFlagTimed));
  Names all;
  ASSERT_TRUE(LoadAccountNames(&all));
  Names expectRound;  // in the library's list order; "Beta" is not "beta"
  for (const auto& n : all)
    if (n != u"beta") expectRound.push_back(n);
  // The timed write also went to Alpha and Gamma, as off. Their round flag survives because the
  // mask names just the one bit.
  EXPECT_EQ(round, expectRound);
  EXPECT_EQ(timed, Names{u"beta"});

  ASSERT_TRUE(SetAccountReceiveFlag(u"Gamma", false, kReceiveFlagRound));
  ASSERT_TRUE(ListAccountsByReceiveFlag(&round, kReceiveFlagRound));
  EXPECT_EQ(round, Names{u"Alpha"});
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(DataLayerSettingsTest, AccountListRegistersTheInboxAndRenameFollowsTheCurrentAccount) {
  ASSERT_TRUE(CreateAccount(u"home"));
  ASSERT_TRUE(CreateAccount(u"work"));
  SetSender(u"home", u"me@example.jp");
  Names names;
  ASSERT_TRUE(LoadAccountNames(&names));
  EXPECT_EQ(names.size(), 2u);
  EXPECT_TRUE(IsInboxAccountRegistered(u"home"));
  std::u16string address;
  ASSERT_TRUE(GetAccountSenderAddress(u"home", &address));
  EXPECT_EQ(address, u"me@example.jp");

  ASSERT_TRUE(SelectAccount(u"home"));
  ASSERT_TRUE(RenameAsTheListDoes(u"work", u"job"));
  EXPECT_EQ(GetCurrentAccountName(), u"home");
  ASSERT_TRUE(RenameAsTheListDoes(u"home", u"house"));
  EXPECT_EQ(GetCurrentAccountName(), u"house");
  // Renaming drops the old name's Inbox entry but adds none for the new one; the next
  // LoadAccountNames does that.
  EXPECT_FALSE(IsInboxAccountRegistered(u"home"));
  ASSERT_TRUE(LoadAccountNames(&names));
  EXPECT_TRUE(IsInboxAccountRegistered(u"house"));
  EXPECT_EQ(CountAccounts(), 2);

  ASSERT_TRUE(DeleteAccount(u"job"));
  EXPECT_EQ(CountAccounts(), 1);
}

TEST_F(DataLayerSettingsTest, RulesStopAt256AndThe257thWritesNothing) {
  ASSERT_TRUE(CreateAccount(u"acct"));
  ASSERT_TRUE(SelectAccount(u"acct"));
  std::vector<NXClassifyRule> rules;
  for (int i = 0; i < 255; ++i) rules.push_back(Rule(i));
  ASSERT_TRUE(WriteClassifyRules(rules));
  ASSERT_TRUE(LoadClassifyRules());
  ASSERT_TRUE(AddClassifyRule({u"last", u"件名", u"至急", 1, 3}));
  // Refused on the count of kept rules, before the rule file is opened.
  EXPECT_FALSE(AddClassifyRule({u"over", u"From", u"x", 1, 1}));

  ASSERT_TRUE(SelectAccount(u"acct"));  // reads the stored rules again
  std::vector<NXClassifyRule> stored;
  GetClassifyRules(&stored);
  ASSERT_EQ(stored.size(), 256u);
  EXPECT_EQ(stored.back().name, u"last");
  EXPECT_EQ(stored.back().headerField, u"件名");
  EXPECT_EQ(stored.back().type, 3u);
  Names names;
  // Appends to the vector, unlike GetClassifyRules, which replaces its contents; the count holds
  // because names starts empty.
  GetClassifyRuleNames(&names);
  EXPECT_EQ(names.size(), 256u);
}

// After a write the kept rules are the file's: texts cut to their limits and
// without the control characters a line cannot hold, as a fresh read gives.
TEST_F(DataLayerSettingsTest, WrittenRulesAreKeptAsTheFileHoldsThem) {
  ASSERT_TRUE(CreateAccount(u"acct"));
  ASSERT_TRUE(SelectAccount(u"acct"));
  // Limits are 10, 9 and 128 characters. The first rule exceeds all three: its field becomes
  // "X-ML-name" and its keyword loses two of 130 characters. The third is left with an empty name
  // yet still counts as a rule. The fourth name is exactly 10 long and stays whole.
  const std::vector<NXClassifyRule> written = {
      {u"振り分け規則の名前が長すぎる", u"X-ML-name-long", std::u16string(130, u'鍵'), 7, 3},
      {u"a\tb", u"Fr\rom", u"line\r\nnext\x01", 0xFFFFFFF0u, 2},
      {u"\t\t\t", u"", u"", 1, 1},
      {u"十文字ちょうどの名前", u"件名", u"至急", 2, 1},
  };
  ASSERT_TRUE(WriteClassifyRules(written));
  std::vector<NXClassifyRule> kept, read;
  // Must be copied before LoadClassifyRules, which replaces the kept rules; afterwards both
  // vectors would come from the file.
  GetClassifyRules(&kept);
  ASSERT_TRUE(LoadClassifyRules());
  GetClassifyRules(&read);
  ASSERT_EQ(kept.size(), written.size());
  ASSERT_EQ(read.size(), written.size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(kept[i].name, read[i].name) << i;
    EXPECT_EQ(kept[i].headerField, read[i].headerField) << i;
    EXPECT_EQ(kept[i].keyword, read[i].keyword) << i;
    EXPECT_EQ(kept[i].folderId, read[i].folderId) << i;
    EXPECT_EQ(kept[i].type, read[i].type) << i;
  }
  EXPECT_EQ(kept[0].name, u"振り分け規則の名前が");
  EXPECT_EQ(kept[1].keyword, u"linenext");
}

TEST_F(DataLayerSettingsTest, DeviceSettingsAndSavedPasswords) {
  ASSERT_TRUE(SetPeriodicRetrievalSetting(1, 30));
  uint32_t enabled = 0, minutes = 0;
  ASSERT_TRUE(GetPeriodicRetrievalSetting(&enabled, &minutes));
  EXPECT_EQ(enabled, 1u);
  EXPECT_EQ(minutes, 30u);

  ASSERT_TRUE(CreateAccount(u"saved"));
  ASSERT_TRUE(CreateAccount(u"asks"));
  {
    // The block closes this account before the listing below opens it again.
    std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(u"saved", u""));
    NXAccountInfoInterface::Attributes a;
    a.mask0 = 1u << 7;
    a.bPopPasswdSavingEnabled = true;
    ASSERT_TRUE(account && account->SetAccountInfoAttributes(a));
  }
  Names without;
  ASSERT_TRUE(ListAccountsWithoutSavedPassword(&without));
  EXPECT_EQ(without, Names{u"asks"});
  EXPECT_FALSE(IsPartialRetrievalEnabled(u"asks"));
  // An account that cannot be opened reads as off, the same answer as a cleared flag.
  EXPECT_FALSE(IsPartialRetrievalEnabled(u"missing"));
  // A handler that is absent counts as success. LoadAccountNames returns this result, so a failure
  // here would fail the account listing too.
  EXPECT_TRUE(RegisterExtAccountHandler());  // none installed
}

}  // namespace
