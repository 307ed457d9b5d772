/*
 * Checks a single account's settings and its small files through the account object. Attribute
 * calls are driven by two bit masks that choose the fields to read or write and come back cleared,
 * so each call needs its masks set anew. Other tests compare the UID files byte for byte, or
 * change the settings file behind the object's back to see which sub-folder path it then gives.
 */
#include "corvane/store/NXAccountInfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvane/store/AccountErrorCodes.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountCreator.h"
#include "corvane/store/NXAccountTestSupport_test.h"
#include "corvane/store/NXSignatureInterface.h"
#include "platform/debug/DebugCapture.h"

namespace {

using account_test::AccountTest;
using plat::test::ReadHostFile;
using plat::test::WriteHostFile;
using Attr = NXAccountInfoInterface::Attributes;

// The first three groups are written without leading zeros, while the last eight bytes always take
// two digits each, so 4 and 5 become 0405. Reading also accepts the padded upper-case form.
TEST(AccountGuidTest, TextFormRoundTripsAndRejectsMalformedText) {
  const NXGuid g{1, 2, 3, {4, 5, 6, 7, 8, 9, 0x0A, 0x0B}};
  EXPECT_EQ(NXGuidToText(g), u"1-2-3-0405-060708090a0b");
  NXGuid back;
  ASSERT_TRUE(NXGuidFromText(u"1-2-3-0405-060708090a0b", &back));
  EXPECT_EQ(back, g);
  ASSERT_TRUE(NXGuidFromText(u"C1D06580-B364-45EC-8421-5ACF34129C58", &back));
  EXPECT_EQ(back, (NXGuid{0xC1D06580, 0xB364, 0x45EC, {0x84, 0x21, 0x5A, 0xCF, 0x34, 0x12, 0x9C, 0x58}}));

  // In turn: a character that is no hex digit, missing groups, empty text, a trailing dash and one
  // byte too many.
  for (const char16_t* bad : {u"1-2-3-x405-060708090a0b", u"1-2-3", u"", u"1-2-3-", u"1-2-3-0405-060708090a0b0c"}) {
    // Starts with a known value to show that a failed parse leaves the output untouched.
    NXGuid kept = g;
    SetCorvaneError(0);
    EXPECT_FALSE(NXGuidFromText(bad, &kept));
    EXPECT_EQ(GetCorvaneError(), CRVN_ERR_ACC_BAD_GUID);
    EXPECT_EQ(kept, g);
  }
}

// Gives each test a new account "acct" and an open handle to it.
class AccountInfoTest : public AccountTest {
 protected:
  // The base set-up has to run first, since the account is created in the environment it prepares.
  void SetUp() override {
    AccountTest::SetUp();
    ASSERT_TRUE(NXAccountCreator().CreateFolders(u"acct"));
    handle_.reset(NXAccountInfoInterface::OpenAccountInfo(u"acct", u""));
    ASSERT_TRUE(handle_);
  }
  void TearDown() override {
    // The handle is released before the base class takes its environment down.
    handle_.reset();
    AccountTest::TearDown();
  }
  std::unique_ptr<NXAccountInfoInterface> handle_;
};

TEST_F(AccountInfoTest, ReadsDefaultsAndClearsTheMasks) {
  Attr a;
  // Asks for everything except the four tray bits, which are read separately below.
  a.mask0 = 0xFFFFFFFF & ~0xF0000000u;
  a.mask1 = 0xFFFFFFFF;
  // A marker value: it must survive the read, as a new account has no network setting stored.
  a.guidNetworkSetting = {9, 9, 9, {9}};
  SetCorvaneError(0);
  ASSERT_TRUE(handle_->GetAccountInfoAttributes(&a));
  EXPECT_EQ(a.mask0, 0u);
  EXPECT_EQ(a.mask1, 0u);
  EXPECT_EQ(a.uiPopServerPort, 110u);
  EXPECT_EQ(a.uiSmtpServerPort, 25u);
  EXPECT_EQ(a.uiPartialRetrievingLines, 10u);
  EXPECT_EQ(a.ulPopBeforeSmtpLatencySec, 2u);
  EXPECT_TRUE(a.bSendMessageInAMinuteEnabled);
  EXPECT_EQ(a.ulRemoveOldMessageCnt, 500u);
  EXPECT_EQ(a.uiAutoMailRetrievingRetryCnt, 1u);
  EXPECT_EQ(a.iUseSignature, 1);
  EXPECT_TRUE(a.bUseSignature && a.bJunkaiJushinEnabled && a.bUseQuotationEnabled);
  EXPECT_FALSE(a.bSSLEnabled || a.bKaccount || a.bAPOPEnabled);
  EXPECT_EQ(a.strAccountName, u"");
  // No network setting stored: the GUID stays, the read still succeeds.
  EXPECT_EQ(a.guidNetworkSetting, (NXGuid{9, 9, 9, {9}}));
  // The missing GUID leaves its error code behind although the read returned true, so success has
  // to be judged by the return value and not by the code.
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_ACC_BAD_GUID);

  Attr trays;
  trays.mask0 = 0xF0000000;
  ASSERT_TRUE(handle_->GetAccountInfoAttributes(&trays));
  EXPECT_EQ(std::vector<uint32_t>({trays.ulJusinTrayID, trays.ulSousinTrayID, trays.ulSousinZumiTrayID,
                                   trays.ulSitagakiTrayID}),
            std::vector<uint32_t>({1, 2, 3, 4}));
  EXPECT_EQ(trays.ulPartialTrayID, 0x10001u);
  EXPECT_EQ(trays.ulUnreadTrayID, 0x10002u);

  // With both masks zero there is nothing to do, and both calls refuse, each with its own code.
  Attr none;
  EXPECT_FALSE(handle_->GetAccountInfoAttributes(&none));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_ACC_GET_NO_MASK);
  EXPECT_FALSE(handle_->SetAccountInfoAttributes(none));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_ACC_SET_NO_MASK);
}

TEST_F(AccountInfoTest, MaskedWritesTouchOnlyTheirKeysAndPasswordsStayOutOfSight) {
  // Set up before the first write, so that debug lines from the password's way in and out are both
  // caught.
  plat::DebugCapture capture;
  Attr w;
  // In mask0, bit 2 is the server name, bit 5 the password and bit 17 the network GUID; bit 3,
  // used below, is the port.
  w.mask0 = (1u << 2) | (1u << 5) | (1u << 17);
  w.mask1 = 1u << 10;
  w.strPopServerName = u"pop.example.jp";
  w.strPopPasswd = u"Pa55word!";
  w.guidNetworkSetting = {0xC1D06580, 0xB364, 0x45EC, {0x84, 0x21, 0x5A, 0xCF, 0x34, 0x12, 0x9C, 0x58}};
  w.strAccountName = u"仕事";
  ASSERT_TRUE(handle_->SetAccountInfoAttributes(w));
  EXPECT_EQ(w.mask0 | w.mask1, 0u);

  // A second write with only the port bit set. The values written before it must still be there
  // when everything is read back.
  Attr port;
  port.mask0 = 1u << 3;
  port.uiPopServerPort = 995;
  ASSERT_TRUE(handle_->SetAccountInfoAttributes(port));

  Attr r;
  r.mask0 = (1u << 2) | (1u << 3) | (1u << 5) | (1u << 17) | 0xF0000000u;
  r.mask1 = 1u << 10;
  ASSERT_TRUE(handle_->GetAccountInfoAttributes(&r));
  EXPECT_EQ(r.strPopServerName, u"pop.example.jp");
  EXPECT_EQ(r.uiPopServerPort, 995u);
  EXPECT_EQ(r.strPopPasswd, u"Pa55word!");
  EXPECT_EQ(r.guidNetworkSetting, w.guidNetworkSetting);
  EXPECT_EQ(r.strAccountName, u"仕事");
  EXPECT_EQ(r.ulJusinTrayID, 1u);  // other keys kept

  const std::string raw = ReadHostFile(Host("acct/AccountInfo.ini"));
  // Looks for the start of the password as plain two-byte text. The length is given because the
  // zero bytes would otherwise end the string early.
  EXPECT_EQ(raw.find(std::string("P\0a\0", 4)), std::string::npos);
  for (const std::string& line : capture.Entries()) EXPECT_EQ(line.find("Pa55"), std::string::npos);
  // Checked after the writes, so rewriting the settings must not have opened the file to group or
  // others.
  struct stat st;
  ASSERT_EQ(::stat(Host("acct/AccountInfo.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
  ASSERT_EQ(::stat(Host("acct").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST_F(AccountInfoTest, LastUidAndUidList) {
  std::u16string uid;
  EXPECT_FALSE(handle_->GetLastUID(&uid));  // made empty with the account
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_ACC_LASTUID_EMPTY);
  ASSERT_TRUE(handle_->SaveLastUID("abc"));
  // Two bytes per character, low byte first, with no terminator or line end: three characters give
  // exactly six bytes.
  EXPECT_EQ(ReadHostFile(Host("acct/LastUID.ini")), std::string("a\0b\0c\0", 6));
  ASSERT_TRUE(handle_->GetLastUID(&uid));
  EXPECT_EQ(uid, u"abc");
  ASSERT_TRUE(handle_->SaveLastUID(""));

  // Without LastUID.ini the older settings key answers.
  Attr old;
  // Bit 25 of mask0 selects strLastUid, the value kept in the settings file.
  old.mask0 = 1u << 25;
  old.strLastUid = u"older-uid";
  ASSERT_TRUE(handle_->SetAccountInfoAttributes(old));
  ASSERT_EQ(::unlink(Host("acct/LastUID.ini").c_str()), 0);
  ASSERT_TRUE(handle_->GetLastUID(&uid));
  EXPECT_EQ(uid, u"older-uid");

  // Starts with an entry already in it, because GetUIDL appends to the list and does not clear it.
  std::vector<std::u16string> uids{u"kept"};
  ASSERT_TRUE(handle_->GetUIDL(&uids));  // empty file
  EXPECT_EQ(uids, std::vector<std::u16string>{u"kept"});
  // Holds a, an empty line and b, each ended by CR LF: eight two-byte units, 16 bytes. The empty
  // line must not become an entry.
  WriteHostFile(Host("acct/UID.list"), std::string("a\0\r\0\n\0\r\0\n\0b\0\r\0\n\0", 16));
  ASSERT_TRUE(handle_->GetUIDL(&uids));
  EXPECT_EQ(uids, (std::vector<std::u16string>{u"kept", u"a", u"b"}));

  ASSERT_TRUE(handle_->SaveUIDL({u"x1", u"y2"}));
  // The literals are split because a digit right after \0 would be read as part of the octal
  // escape.
  EXPECT_EQ(ReadHostFile(Host("acct/UID.list")), std::string("x\0" "1\0\r\0\n\0y\0" "2\0\r\0\n\0", 16));
  ASSERT_TRUE(handle_->SaveUIDL({}));
  EXPECT_EQ(ReadHostFile(Host("acct/UID.list")), "");
  // A missing list reads as an empty one and the call succeeds, whereas an empty LastUID.ini is an
  // error.
  ASSERT_EQ(::unlink(Host("acct/UID.list").c_str()), 0);
  uids.clear();
  EXPECT_TRUE(handle_->GetUIDL(&uids));
  EXPECT_TRUE(uids.empty());
}

// A sub-folder name must be a single plain name. A parent reference, a longer path or a slash
// makes the open fail with the key's error; the default name is not used in its place.
TEST_F(AccountInfoTest, SubFolderNamesFromTheFileCannotLeaveTheAccount) {
  std::unique_ptr<NXSignatureInterface> sig(handle_->OpenSignature());
  ASSERT_TRUE(sig);
  sig.reset();
  // Writes straight to the settings file, past the account object, as a hand-edited file would
  // look.
  NXProfileManipulator profile(u"\\Accounts\\acct\\AccountInfo.ini");
  for (const char16_t* bad : {u"..", u"..\\..\\Windows", u"a/b"}) {
    ASSERT_TRUE(profile.WritePrivateProfileString(u"strSignatureDirName", bad));
    EXPECT_EQ(handle_->OpenSignature(), nullptr);
    EXPECT_EQ(GetCorvaneError(), CRVN_ERR_ACC_SIGNATURE_KEY);
  }
  std::u16string folder;
  ASSERT_TRUE(handle_->GetAccountName(&folder));
  EXPECT_EQ(folder, u"acct");
}

// Names an attribute read brought along are used only while no one has
// written the file since.
TEST_F(AccountInfoTest, SubFolderNamesFollowWritesAfterAnAttributeRead) {
  // Built directly and not through the table, so only the reads made here affect what this object
  // remembers.
  NXAccountInfo account(u"\\Accounts\\acct");
  NXProfileManipulator other(u"\\Accounts\\acct\\AccountInfo.ini");
  const auto signatureFolder = [&] {
    std::u16string path;
    // EXPECT is used because the lambda returns a value; ASSERT works only where the function
    // returns nothing, as in the next one.
    EXPECT_TRUE(account.SubFolder(u"strSignatureDirName", u"Signature", CRVN_ERR_ACC_SIGNATURE_KEY, &path));
    return path;
  };
  const auto readAttributes = [&] {
    Attr a;
    a.mask0 = 1;
    ASSERT_TRUE(account.GetAccountInfoAttributes(&a));
  };
  readAttributes();
  EXPECT_EQ(signatureFolder(), u"\\Accounts\\acct\\Signature");
  // Written through another object right after the attribute read, so a remembered "Signature"
  // would now be out of date and must not be returned.
  ASSERT_TRUE(other.WritePrivateProfileString(u"strSignatureDirName", u"Sig2"));
  EXPECT_EQ(signatureFolder(), u"\\Accounts\\acct\\Sig2");
  readAttributes();
  EXPECT_EQ(signatureFolder(), u"\\Accounts\\acct\\Sig2");
  // An empty name counts as not set and gives the default folder, unlike the ".." below, which is
  // refused.
  ASSERT_TRUE(other.WritePrivateProfileString(u"strSignatureDirName", u""));
  readAttributes();
  EXPECT_EQ(signatureFolder(), u"\\Accounts\\acct\\Signature");
  ASSERT_TRUE(other.WritePrivateProfileString(u"strSignatureDirName", u".."));
  std::u16string path;
  EXPECT_FALSE(account.SubFolder(u"strSignatureDirName", u"Signature", CRVN_ERR_ACC_SIGNATURE_KEY, &path));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_ACC_SIGNATURE_KEY);
}

}  // namespace
