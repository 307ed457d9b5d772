// An account on a real full file system: a small tmpfs mounted in a mount
// namespace of a child process (skipped where mounting is not allowed).
// A retrieval that stops at the full store resumes after room is made with
// no duplicate; the UID files keep their old content when a write fails;
// removing a message works below the free-space floor.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountCreator.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXAccountInfoSet.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/store/RegistryValues.h"
#include "corvane/transfer/NXRASController.h"
#include "corvane/transfer/NXRetriever.h"
#include "platform/connmgr/ConnMgrTestHooks.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/sockets/SocketTestHooks.h"
#include "tests/servers/TestServers.h"

namespace {

using corvane::test::ServerKind;
using corvane::test::TestServers;
using Folder = std::unique_ptr<NXFolderInterface>;

constexpr int kMessages = 30;
constexpr int kSkip = 77;

std::string ServerText(int i) {
  return "From: s@example.jp\r\nTo: me@example.jp\r\nSubject: m" + std::to_string(i) +
         "\r\nDate: Mon, 14 Dec 2026 10:00:00 +0900\r\n\r\n" + std::string(60000, 'a' + i % 26) + "\r\n";
}

std::string SubjectOf(const std::string& text) {
  size_t at = text.find("Subject: ");
  size_t end = at == std::string::npos ? at : text.find("\r\n", at);
  return end == std::string::npos ? "" : text.substr(at + 9, end - at - 9);
}

// Fills the file system with one file until a write fails.
void Fill(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  std::string block(4096, 'f');
  while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
  }
}

std::string Read(const std::string& path) { return plat::test::ReadHostFile(path); }

class FullStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CORVANE_REQUIRE_TEST_SERVERS();
    // Dovecot offers STLS: its CA is trusted, as a public one would be.
    corvane::test::TestServers::TrustCaWhileRunning(plat::test::SetExtraTrustedCaFile);
    ASSERT_TRUE(servers_.Start({ServerKind::Pop3}));
    for (int i = 0; i < kMessages; ++i) servers_.AddPop3Message(ServerText(i));
  }
  TestServers servers_;
};

// subject -> how often stored, over the whole tree's inbox.
std::map<std::string, int> Stored(NXAccountInfoInterface& account) {
  std::map<std::string, int> out;
  std::unique_ptr<NXStorageInterface> store(account.OpenStorage());
  Folder inbox(store ? store->OpenFolder(1) : nullptr);
  std::vector<uint32_t> ids;
  if (!inbox || !inbox->GetMessageIds(&ids)) {
    ADD_FAILURE() << "inbox does not open: " << std::hex << GetCorvaneError();
    return out;
  }
  for (uint32_t id : ids) {
    std::unique_ptr<NXMessageInterface> m(store->OpenMessage(id));
    std::string text;
    EXPECT_TRUE(m && m->Read(&text) && !text.empty()) << id;
    ++out[SubjectOf(text)];
  }
  return out;
}

// Runs in a child with its own mount namespace; the file system is `dir`.
void Scenario(const std::string& dir) {
  const std::string root = dir + "/root";
  plat::test::SetDeviceRoot(root);
  NXAccountForgetNames();
  ASSERT_TRUE(SetRegistryValue(plat::HKEY_CURRENT_USER, kNXProgramKey, u"DataPath", u"\\Accounts\\"));
  ASSERT_TRUE(plat::CreateDirectory(u"\\Accounts"));
  NXAccountCreator creator;
  ASSERT_TRUE(creator.CreateFolders(u"mail")) << std::hex << GetCorvaneError();
  std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(u"mail", u""));
  ASSERT_TRUE(account);
  NXAccountInfoInterface::Attributes a;
  a.mask0 = (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 8);
  a.strPopServerName = u"127.0.0.1";
  a.uiPopServerPort = 110;
  a.strPopUserName = u"testuser";
  a.strPopPasswd = u"testpass";
  a.bMessageLeavingEnabled = false;
  ASSERT_TRUE(account->SetAccountInfoAttributes(a));
  uint32_t local = 0;
  {
    std::unique_ptr<NXStorageInterface> store(account->OpenStorage());
    Folder drafts(store->OpenFolder(4));
    ASSERT_TRUE(drafts && drafts->CreateMessage(&local));
    std::unique_ptr<NXMessageInterface> m(drafts->OpenMessage(local));
    ASSERT_TRUE(m && m->Write("Subject: draft\r\n\r\nkept until removed\r\n"));
  }

  // Room for some of the mail only.
  const std::string filler = dir + "/filler";
  {
    std::ofstream out(filler, std::ios::binary);
    out << std::string(1200 * 1024, 'f');
  }
  NXRASController ras;
  NXRetriever retriever;
  EXPECT_FALSE(retriever.RetrieveMessages(account.get(), &ras, ""));
  std::map<std::string, int> first = Stored(*account);
  EXPECT_GT(first.size(), 0u);
  EXPECT_LT(first.size(), static_cast<size_t>(kMessages));
  for (const auto& [subject, n] : first) EXPECT_EQ(n, 1) << subject;

  // Full to the last block: the UID files keep what they hold.
  const std::string account_dir = root + "/Accounts/mail";
  const std::string uid_list = Read(account_dir + "/UID.list"), last_uid = Read(account_dir + "/LastUID.ini");
  Fill(dir + "/filler2");
  std::vector<std::u16string> uids;
  account->GetUIDL(&uids);
  uids.push_back(std::u16string(64 * 1024, u'x'));  // more than any slack left
  EXPECT_FALSE(account->SaveUIDL(uids));
  EXPECT_FALSE(account->SaveLastUID(std::string(64 * 1024, 'y')));
  EXPECT_EQ(Read(account_dir + "/UID.list"), uid_list);
  EXPECT_EQ(Read(account_dir + "/LastUID.ini"), last_uid);

  // Removal only frees room: it works below the floor.
  {
    std::unique_ptr<NXStorageInterface> store(account->OpenStorage());
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->RemoveMessage(local)) << std::hex << store->GetErrorInfo();
  }

  // Room made: the next run takes the rest, none twice.
  std::filesystem::remove(filler);
  std::filesystem::remove(dir + "/filler2");
  EXPECT_TRUE(retriever.RetrieveMessages(account.get(), &ras, ""));
  std::map<std::string, int> all = Stored(*account);
  for (int i = 0; i < kMessages; ++i) EXPECT_EQ(all["m" + std::to_string(i)], 1) << "m" << i;
  EXPECT_EQ(all.count("draft"), 0u);
}

TEST_F(FullStoreTest, RetrievalResumesAfterRoomIsMadeAndTheUidFilesSurviveAFullDisk) {
  char templ[] = "/tmp/corvane-full-XXXXXX";
  ASSERT_NE(::mkdtemp(templ), nullptr);
  const std::string dir = templ;
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=3m") != 0)
      _exit(kSkip);
    Scenario(dir);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::rmdir(dir.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kSkip) GTEST_SKIP() << "a tmpfs cannot be mounted here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the scenario failed (its messages are above)";
}

}  // namespace
