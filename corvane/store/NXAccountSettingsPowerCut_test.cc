// Power cuts at every change of the file layer while an account's settings
// and a signature are written as one commit (the account sheet's OK). A
// child process writes in power-cut mode with the cut at change n; the
// parent then reads both as the next start would and requires both to read
// back whole and old, or whole and new (never one of each), and both new when
// the power goes right after the write returned. For n = 1, 2, ... until the
// write ends uncut; once more with the folders' unsynced name changes kept,
// which a file system may do in any order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "corvane/store/NXAccountCreator.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXAccountTestSupport_test.h"
#include "corvane/store/NXSignatureInterface.h"
#include "platform/files/FileTestHooks.h"

namespace {

namespace fs = std::filesystem;
using Attr = NXAccountInfoInterface::Attributes;
using Texts = NXSignatureInterface::Attributes;

class AccountSettingsPowerCutTest : public account_test::AccountTest {
 protected:
  // The sender name and the first signature, as one commit; false when
  // either cannot be opened or the write fails.
  static bool Write(const std::u16string& sender, const std::u16string& signature) {
    std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(u"mail", u""));
    if (!account) return false;
    std::unique_ptr<NXSignatureInterface> texts(account->OpenSignature());
    if (!texts) return false;
    Attr a;
    a.mask0 = 1u;
    a.strSenderName = sender;
    return account->SetAccountInfoAndSignature(a, *texts, Texts{NXSignatureInterface::kText1, signature, u""});
  }
  static bool Read(std::u16string* sender, std::u16string* signature) {
    std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(u"mail", u""));
    if (!account) return false;
    std::unique_ptr<NXSignatureInterface> texts(account->OpenSignature());
    Attr a;
    a.mask0 = 1u;
    Texts t{NXSignatureInterface::kText1, u"", u""};
    if (!texts || !account->GetAccountInfoAttributes(&a) || !texts->ReadAttributes(t)) return false;
    *sender = a.strSenderName;
    *signature = t.text1;
    return true;
  }

  // Each cut point from the start state kept at `start`; `keepNames` keeps
  // every unsynced name change of the cut.
  void CutEverywhere(const std::string& start, bool keepNames) {
    uint64_t n = 1;
    for (;; ++n) {
      SCOPED_TRACE("cut before change " + std::to_string(n) + (keepNames ? ", names kept" : ""));
      fs::remove_all(Host("mail"));
      fs::copy(start, Host("mail"), fs::copy_options::recursive);
      int pipe[2];
      ASSERT_EQ(::pipe(pipe), 0);
      const pid_t child = ::fork();
      if (child == 0) {
        ::close(pipe[0]);
        plat::test::StartPowerCutLog();
        if (keepNames) plat::test::SetPowerCutKeepNames([](const plat::test::UnsyncedNameChange&) { return true; });
        plat::test::SetPowerCutAt(n, [] { _exit(0); });
        if (!Write(u"新しい名前", u"新しい署名")) _exit(2);
        plat::test::CutPowerNow();  // what returned is on the disk
        _exit(1);
      }
      ::close(pipe[1]);
      std::string unused;
      const int code = plat::test::CollectChild(child, pipe[0], &unused);
      ASSERT_TRUE(code == 0 || code == 1) << code;
      NXAccountForgetNames();
      std::u16string sender, signature;
      ASSERT_TRUE(Read(&sender, &signature));
      if (code == 1) {
        EXPECT_EQ(sender, u"新しい名前");
        EXPECT_EQ(signature, u"新しい署名");
        break;
      }
      // One commit: both old or both new, never one of each.
      const bool old = sender == u"古い名前" && signature == u"古い署名";
      const bool now = sender == u"新しい名前" && signature == u"新しい署名";
      EXPECT_TRUE(old || now) << "new settings: " << (sender == u"新しい名前")
                              << ", new signature: " << (signature == u"新しい署名");
      if (HasFailure()) return;
    }
    EXPECT_GT(n, 8u);  // the write went through the layer
  }
};

TEST_F(AccountSettingsPowerCutTest, BothFilesReadAllOldOrAllNewAfterACutAndNewOnceWritten) {
  ASSERT_TRUE(NXAccountCreator().CreateFolders(u"mail"));
  ASSERT_TRUE(Write(u"古い名前", u"古い署名"));
  const std::string start = root_.Host("/start");
  fs::copy(Host("mail"), start, fs::copy_options::recursive);
  CutEverywhere(start, false);
  CutEverywhere(start, true);
}

}  // namespace
