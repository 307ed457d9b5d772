/*
 * Exercises the common settings, the SystemInfo.ini handling, the K account and the feed account
 * against a registry and a device file tree mapped to host folders. The fixture first creates the
 * folders and the registry paths through which the store finds them; a test then calls the
 * interface and checks the outcome by another route, such as raw file bytes, registry values or a
 * newly opened account. The account tests run the set-up more than once, because what a repeated
 * call keeps, rewrites or retires is as much a part of the contract as the first result.
 */
#include "corvane/store/NXSystemInfoInterface.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "corvane/store/AccountErrorCodes.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountTestSupport_test.h"
#include "corvane/store/NXClassificationParamInterface.h"
#include "corvane/store/NXCommonSettingInterface.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXStorageInterface.h"

namespace {

namespace fs = std::filesystem;
using plat::test::ReadHostFile;
using plat::test::WriteHostFile;
using Attr = NXAccountInfoInterface::Attributes;
using Common = NXCommonSettingInterface::Attributes;

// Low byte first, with neither a byte-order mark nor a terminator, which is how SystemInfo.ini is
// compared: "Server" becomes 12 bytes starting 53 00 65 00.
std::string Utf16(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

class SystemInfoTest : public account_test::AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    // create_directories also makes the parents, so the Pelagon folder itself, where ProgramIni()
    // points, exists before any name is written there.
    for (const char* dir : {"/Application Data/Pelagon/System", "/Application Data/Tidewire/System",
                            "/Application Data/Tidewire/Accounts"})
      fs::create_directories(root_.Host(dir));
    // The two keys differ in depth: the program key names the Pelagon folder itself, while the
    // feed key below names its System sub-folder. Each value ends in a backslash.
    ASSERT_TRUE(SetRegistryValue(plat::HKEY_CURRENT_USER, kNXProgramKey, u"SystemInfoPath",
                                 u"\\Application Data\\Pelagon\\"));
    ASSERT_TRUE(SetRegistryValue(plat::HKEY_CURRENT_USER, kNXFeedKey, u"SystemInfoPath",
                                 u"\\Application Data\\Tidewire\\System\\"));
    ASSERT_TRUE(SetRegistryValue(plat::HKEY_CURRENT_USER, kNXFeedKey, u"DataPath",
                                 u"\\Application Data\\Tidewire\\Accounts\\"));
  }
  std::string ProgramIni() { return root_.Host("/Application Data/Pelagon/SystemInfo.ini"); }
  // Opens a fresh handle, so the values come from the store and not from the record a test passed
  // in. The masks choose the fields to fetch; one left out keeps the initial value of Attr, so a
  // check on it would prove nothing. A failed open or read is reported with the account name and
  // the record is still returned.
  static Attr Read(const std::u16string& name, const std::u16string& key, uint32_t mask0, uint32_t mask1) {
    std::unique_ptr<NXAccountInfoInterface> a(NXAccountInfoInterface::OpenAccountInfo(name, key));
    Attr r;
    r.mask0 = mask0;
    r.mask1 = mask1;
    EXPECT_TRUE(a && a->GetAccountInfoAttributes(&r)) << std::string(name.begin(), name.end());
    return r;
  }
  // The query's result code is dropped, so a failed read is noticed only through the string the
  // caller compares.
  static std::u16string Reg(plat::RegRoot root, const std::u16string& key, const std::u16string& name) {
    std::u16string v;
    plat::RegQueryString(root, key, name, &v);
    return v;
  }
};

TEST_F(SystemInfoTest, CommonSettingsDefaultsMasksAndErrors) {
  NXCommonSettingInterface common(u"");
  Common c;
  // Seven bits for the seven fields checked below, none of which has been stored yet, so the
  // defaults must come back. The getter clears the bits it has served, hence the test for zero
  // masks.
  c.mask0 = 0x7F;
  ASSERT_TRUE(common.GetCommonSettingAttributes(&c));
  EXPECT_EQ(c.mask0 | c.mask1, 0u);
  EXPECT_FALSE(c.bPeriodicRetrievingEnabledModule);
  EXPECT_EQ(c.uiPeriodicRetrievingMin, 15u);
  EXPECT_EQ(c.uiTodayDispLinesTidewire, 3u);
  EXPECT_TRUE(c.bDispTodayRefresh1Line && c.bDispTodayRefresh3Line);
  EXPECT_EQ(c.uiDispTodayRefresh1LineSec, 4u);
  EXPECT_EQ(c.uiDispTodayRefresh3LineSec, 12u);

  Common w;
  // Bit 0x2 selects uiPeriodicRetrievingMin alone; the flag belongs to bit 0x1.
  w.mask0 = 0x2;
  w.uiPeriodicRetrievingMin = 30;
  w.bPeriodicRetrievingEnabledModule = true;  // not masked: not written
  ASSERT_TRUE(common.SetCommonSettingAttributes(w));
  // The setter clears the bits it has written in the caller's record, so a mask must be filled in
  // again before the record is reused.
  EXPECT_EQ(w.mask0, 0u);
  Common r;
  // Asks for both bits: the 30 must have been stored, the unmasked true must not.
  r.mask0 = 0x3;
  ASSERT_TRUE(common.GetCommonSettingAttributes(&r));
  EXPECT_EQ(r.uiPeriodicRetrievingMin, 30u);
  EXPECT_FALSE(r.bPeriodicRetrievingEnabledModule);

  // A record with no bit set is refused in both directions, each with its own error code, and not
  // treated as a successful call with nothing to do.
  Common empty;
  EXPECT_FALSE(common.GetCommonSettingAttributes(&empty));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_COM_GET_NO_MASK);
  EXPECT_FALSE(common.SetCommonSettingAttributes(empty));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_COM_SET_NO_MASK);

  // The constructor can only report an unknown key through the error code; the object still exists
  // and its calls fail.
  NXCommonSettingInterface unknown(u"Software\\Nobody");
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_COM_NO_PATH);
  Common any;
  any.mask0 = 1;
  EXPECT_FALSE(unknown.GetCommonSettingAttributes(&any));
  // The mask is cleared although the call failed, so a zero mask does not prove success; only the
  // return value does.
  EXPECT_EQ(any.mask0, 0u);
}

TEST_F(SystemInfoTest, SystemIniDefaultMailerAndPhoneNumber) {
  std::u16string name = u"unchanged";
  EXPECT_FALSE(NXSystemInfoInterface::GetKAccount(name, u""));  // no file
  std::unique_ptr<NXSystemInfoInterface> info(NXSystemInfoInterface::GetSystemInfo());
  ASSERT_TRUE(info);
  // The name is written uncut, 120 characters of two bytes each, hence 240 bytes. The limit of 99
  // characters applies on reading.
  ASSERT_TRUE(info->ChangeSystemIni(std::u16string(120, u'k')));
  EXPECT_EQ(ReadHostFile(ProgramIni()).size(), 240u);
  ASSERT_TRUE(NXSystemInfoInterface::GetKAccount(name, u""));
  EXPECT_EQ(name, std::u16string(99, u'k'));
  // An empty file is not a missing one: the call succeeds and replaces the 99 characters still in
  // `name` with an empty name.
  WriteHostFile(ProgramIni(), "");
  ASSERT_TRUE(NXSystemInfoInterface::GetKAccount(name, u""));
  EXPECT_EQ(name, u"");

  // Points the key at a folder that does not exist; the write fails and does not create it.
  ASSERT_TRUE(SetRegistryValue(plat::HKEY_CURRENT_USER, kNXProgramKey, u"SystemInfoPath", u"\\Missing\\"));
  EXPECT_FALSE(info->ChangeSystemIni(u"x"));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_GENERAL);

  EXPECT_EQ(NXSystemInfoInterface::IsDefMail(), 0);
  // The setter accepts 5, and the reader folds it into 2, so the stored number is not handed back
  // as it was.
  ASSERT_TRUE(info->ChangeDefMail(5));
  EXPECT_EQ(NXSystemInfoInterface::IsDefMail(), 2);
  ASSERT_TRUE(info->ChangeDefMail(1));
  EXPECT_EQ(NXSystemInfoInterface::IsDefMail(), 1);

  char16_t buffer[NXSystemInfoInterface::kPhonenumChars];
  // Spoils the first character, so that the check below proves the buffer is terminated even when
  // no number is found.
  buffer[0] = u'x';
  EXPECT_FALSE(info->GetPhonenum(buffer));
  EXPECT_EQ(buffer[0], 0);
  const std::u16string key = u"Software\\VARKEN\\VkPhoneLib";
  // 130 digits and the terminator need 131 places. Such a number is refused as a whole, not cut to
  // 129 digits.
  ASSERT_TRUE(SetRegistryValue(plat::HKEY_CURRENT_USER, key, u"MyPhonenum", std::u16string(130, u'9')));
  EXPECT_FALSE(info->GetPhonenum(buffer));  // does not fit
  EXPECT_EQ(buffer[0], 0);
  ASSERT_TRUE(SetRegistryValue(plat::HKEY_CURRENT_USER, key, u"MyPhonenum", u"09012345678"));
  EXPECT_TRUE(info->GetPhonenum(buffer));
  EXPECT_EQ(std::u16string(buffer), u"09012345678");
}

TEST_F(SystemInfoTest, KAccountIsCreatedRegisteredAndRetiredForANewNumber) {
  NXSystemInfoInterface info;
  Attr a;
  a.strSenderAddress = u"k@carrier.example";
  a.strPopServerName = u"pop.carrier.example";
  a.strPopUserName = u"user";
  a.strPopPasswd = u"secret";
  a.bPopBeforeSmtpEnabled = true;
  ASSERT_TRUE(info.SetKAccount(u"09011112222", a, u""));
  EXPECT_EQ(ReadHostFile(ProgramIni()), Utf16(u"09011112222"));

  Attr r = Read(u"09011112222", u"", 0x3E1DFE | 0x20000, 0x22);
  // The record passed in assigned none of these flags nor the 600 lines; they come from the
  // carrier's fixed settings, while the password is the caller's.
  EXPECT_TRUE(r.bKaccount);
  EXPECT_TRUE(r.bMessageLeavingEnabled && r.bAutoMailRetrievingEnabled && r.bSmtpSvrAuthEnabled);
  EXPECT_EQ(r.uiPartialRetrievingLines, 600u);
  EXPECT_EQ(r.strPopPasswd, u"secret");
  EXPECT_EQ(r.guidNetworkSetting.Data1, 0xC1D06580u);

  // One account gets two Inbox entries: the first is keyed by the number, the second by the same
  // number behind the prefix "________-1". Their display names offer ordinary and handwritten
  // mail.
  const std::u16string first = u"System\\Inbox\\ExternalAccounts\\09011112222";
  const std::u16string second = u"System\\Inbox\\ExternalAccounts\\________-109011112222";
  EXPECT_EQ(Reg(plat::HKEY_LOCAL_MACHINE, first, u"DisplayName"), u"T-LUMA5メールで送信 (09011112222)");
  EXPECT_EQ(Reg(plat::HKEY_LOCAL_MACHINE, first, u"Address"), u"k@carrier.example");
  EXPECT_EQ(Reg(plat::HKEY_LOCAL_MACHINE, first, u"Handler"), u"{B93E6627-7CD4-415E-8DFE-5CA41C43573C}");
  EXPECT_EQ(Reg(plat::HKEY_LOCAL_MACHINE, second, u"DisplayName"), u"手書きメールを送信 (09011112222)");
  uint32_t mode = 0;
  // The first entry must have no SendMode value at all; only the handwriting entry carries it, as
  // 1.
  EXPECT_NE(plat::RegQueryDword(plat::HKEY_LOCAL_MACHINE, first, u"SendMode", &mode), plat::ERROR_SUCCESS);
  ASSERT_EQ(plat::RegQueryDword(plat::HKEY_LOCAL_MACHINE, second, u"SendMode", &mode), plat::ERROR_SUCCESS);
  EXPECT_EQ(mode, 1u);

  // The same number again retires nothing.
  ASSERT_TRUE(info.SetKAccount(u"09011112222", a, u""));
  // A retired account would show "Not Available" here.
  EXPECT_EQ(Read(u"09011112222", u"", 0x4, 0).strPopServerName, u"pop.carrier.example");

  // A new number retires the old account.
  ASSERT_TRUE(info.SetKAccount(u"09033334444", a, u""));
  EXPECT_EQ(ReadHostFile(ProgramIni()), Utf16(u"09033334444"));
  // Retiring does not delete: the old account still opens, with its server and user names
  // overwritten and its password emptied.
  Attr old = Read(u"09011112222", u"", 0x8B4 | (1u << 15), 0);
  EXPECT_EQ(old.strPopServerName, u"Not Available");
  EXPECT_EQ(old.strPopUserName, u"Not Available");
  EXPECT_EQ(old.strSmtpServerName, u"Not Available");
  EXPECT_FALSE(old.bPopPasswdSavingEnabled);
  EXPECT_EQ(old.strPopPasswd, u"");
  // A zero first mask is accepted as long as the second asks for something, here bit 0x2 for
  // bKaccount.
  EXPECT_TRUE(Read(u"09033334444", u"", 0, 0x2).bKaccount);
}

TEST_F(SystemInfoTest, FeedAccountSetUpTwiceKeepsItsFilesAndRewritesRules) {
  NXSystemInfoInterface info;
  std::u16string pop = u"http://feed.example/setup/setup.asp";
  std::u16string smtp = u"http://feed.example/rss";
  ASSERT_TRUE(info.SetFAccount(pop, smtp));
  const std::string push = root_.Host("/Temp/PushService.ini");
  // Plain bytes here, unlike the two-byte text of SystemInfo.ini. The escape \x9a ends at K only
  // because K is no hex digit; a letter from A to F in its place would be read as part of the
  // escape.
  EXPECT_EQ(ReadHostFile(push), std::string("[PushServiceSetting1]\r\nPhoneNumber=\"") + kNXPushServiceNumber +
                                    "\"\r\nMessage=\"0022\x81\x9aK+INFO\"\r\nApp=\"\\Windows\\Wavekick.exe\"\r\n");
  EXPECT_EQ(ReadHostFile(root_.Host("/Application Data/Tidewire/System/SystemInfo.ini")), Utf16(u"Server"));
  EXPECT_TRUE(fs::exists(root_.Host("/Application Data/Tidewire/Accounts/Server/AccountInfo.ini")));

  Attr r = Read(u"Server", kNXFeedKey, 0x3E1DFE | 0x10000000, 0x22);
  // The call supplies only the two server names; the address, user name and password are filled in
  // by the set-up. The password is the default because no "FeedPopPasswd" value is in the registry
  // here.
  EXPECT_EQ(r.strSenderAddress, kNXFeedMarkerAddress);
  EXPECT_EQ(r.strPopServerName, pop);
  EXPECT_EQ(r.strSmtpServerName, smtp);
  EXPECT_EQ(r.strPopUserName, u"tidewire");
  EXPECT_EQ(r.strPopPasswd, kNXFeedPopPasswdDefault);
  EXPECT_TRUE(r.bPopBeforeSmtpEnabled && r.bSmtpSvrAuthEnabled);
  EXPECT_EQ(r.ulPopBeforeSmtpLatencySec, 0u);

  NXCommonSettingInterface feed_common(kNXFeedKey);
  Common c;
  // The mask 0x7F without the two periodic-retrieving bits 0x3, which leaves the five display
  // fields.
  c.mask0 = 0x7C;
  ASSERT_TRUE(feed_common.GetCommonSettingAttributes(&c));
  EXPECT_EQ(c.uiDispTodayRefresh3LineSec, 12u);

  std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(u"Server", kNXFeedKey));
  ASSERT_TRUE(account);
  std::unique_ptr<NXClassificationParamInterface> cls(account->OpenClassificationParamInterface());
  std::vector<NXClassificationParamInterface::Attributes> rules;
  ASSERT_TRUE(cls && cls->GetAttributes(&rules));
  ASSERT_EQ(rules.size(), 3u);
  // The store gave the trays 1-4, then News 5 and Adv 6 in the inbox.
  {
    // The inner scope closes the folder and then the store before the set-up runs again.
    std::unique_ptr<NXStorageInterface> store(account->OpenStorage());
    std::unique_ptr<NXFolderInterface> inbox(store ? store->OpenFolder(r.ulJusinTrayID) : nullptr);
    ASSERT_TRUE(inbox);
    std::vector<uint32_t> children;
    ASSERT_TRUE(inbox->GetFolderIds(&children));
    EXPECT_EQ(children, (std::vector<uint32_t>{5, 6}));
    NXFolderInterface::FolderAttributes news;
    ASSERT_TRUE(inbox->ReadFolderAttributes(5, &news));
    EXPECT_EQ(news.name, u"News");
  }
  // The rules refer to folders by the ids just listed: "news" files into 5, the second rule into
  // 6. A change in the order of folder creation would shift these numbers.
  EXPECT_EQ(rules[0].keyword, u"news");
  EXPECT_EQ(rules[0].folderId, 5u);
  EXPECT_EQ(rules[1].folderId, 6u);
  EXPECT_EQ(rules[2].field, u"X-ML-name");
  // For this rule the inbox id is checked in `type`, not in folderId.
  EXPECT_EQ(rules[2].type, r.ulJusinTrayID);
  // The rules handle came from the account handle, so it is closed first; both are gone before the
  // account is set up again.
  cls.reset();
  account.reset();

  // Marks the existing file, so that a second set-up that wrote it anew would be noticed.
  WriteHostFile(push, "kept");
  ASSERT_TRUE(info.SetFAccount(pop, smtp));
  EXPECT_EQ(ReadHostFile(push), "kept");
  account.reset(NXAccountInfoInterface::OpenAccountInfo(u"Server", kNXFeedKey));
  cls.reset(account->OpenClassificationParamInterface());
  ASSERT_TRUE(cls && cls->GetAttributes(&rules));
  // Still three and not six: the second set-up replaces the rules where appending would double
  // them.
  EXPECT_EQ(rules.size(), 3u);
}

}  // namespace
