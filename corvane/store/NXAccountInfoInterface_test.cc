/*
 * Drives the account interface against real folders and checks both what the calls return and what
 * they leave on disk. Each test makes its own accounts, through NXAccountCreator or the
 * interface's own create calls, and then looks them up again by name or phone number. The
 * sub-stores (storage, rules, signatures) are opened through an account handle, and the deletion
 * tests rely on the rule that an open sub-store blocks deletion while an open account handle does
 * not. Handles sit in unique_ptr, so resets and inner scopes decide what is still open at each
 * step.
 */
#include "corvane/store/NXAccountInfoInterface.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "corvane/store/AccountErrorCodes.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountCreator.h"
#include "corvane/store/NXAccountInfo.h"
#include "corvane/store/NXAccountTestSupport_test.h"
#include "corvane/store/NXClassificationParamInterface.h"
#include "corvane/store/NXCommitSync.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXSignatureInterface.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/store/NXStorageSet.h"
#include "platform/files/FileTestHooks.h"

namespace {

namespace fs = std::filesystem;
using account_test::AccountTest;
using plat::test::ReadHostFile;
using Attr = NXAccountInfoInterface::Attributes;

using AccountsTest = AccountTest;

// Wraps the raw handle so that it is released at the end of the scope. A failed open passes
// through as null, which lets tests compare the result with nullptr directly.
std::unique_ptr<NXAccountInfoInterface> Open(const std::u16string& name) {
  return std::unique_ptr<NXAccountInfoInterface>(NXAccountInfoInterface::OpenAccountInfo(name, u""));
}

// Bit 10 of mask1 selects strAccountName, so this write leaves the other settings alone. The
// ASSERT returns from this helper only; after a failure the calling test still runs on.
void SetName(NXAccountInfoInterface* account, const std::u16string& name) {
  Attr a;
  a.mask1 = 1u << 10;
  a.strAccountName = name;
  ASSERT_TRUE(account->SetAccountInfoAttributes(a));
}

// Compares the whole tree as a set, so an unexpected extra file fails the test just as a missing
// one does.
TEST_F(AccountsTest, CreateFoldersMakesTheTreeAndTheFourTrays) {
  ASSERT_TRUE(NXAccountCreator().CreateFolders(u"mail"));
  std::set<std::string> tree;
  // Folders get a trailing slash, so a file standing where a folder belongs does not match.
  for (const auto& e : fs::recursive_directory_iterator(Host("mail")))
    tree.insert(fs::relative(e.path(), Host("mail")).string() + (e.is_directory() ? "/" : ""));
  // The store: its root 0 and the trays 1-4, with their three files each.
  std::set<std::string> expected{"AccountInfo.ini", "LastUID.ini", "UID.list", "Storage/", "Classification/",
                                 "Classification/Rule.cls", "Signature/", "Signature/Data1.txt",
                                 "Signature/Data2.txt", "Storage/TREE/", "Storage/TREE/Status.txt", "Storage/DATA/",
                                 "Storage/DATA/Status.txt", "Storage/DATA/Entry.dat",
                                 "Storage/Closed.flg"};  // the store was closed cleanly
  // Each of the five numbered folders adds itself and three files, 20 entries on top of the 15
  // listed above, so a new account holds 35.
  for (const char* ll : {"00", "01", "02", "03", "04"}) {
    expected.insert(std::string("Storage/TREE/") + ll + "/");
    for (const char* ext : {".fld", ".msg", ".fdb"}) expected.insert(std::string("Storage/TREE/") + ll + "/00" + ext);
  }
  EXPECT_EQ(tree, expected);
  EXPECT_EQ(ReadHostFile(Host("mail/Storage/TREE/Status.txt")), "0005\t5");
  for (const char* empty : {"LastUID.ini", "UID.list", "Classification/Rule.cls", "Signature/Data1.txt",
                            "Signature/Data2.txt"})
    EXPECT_EQ(fs::file_size(Host("mail/") + empty), 0u) << empty;
  // The folder must have exactly mode 0700, while the settings file is only checked for having no
  // group or other bits.
  struct stat st;
  ASSERT_EQ(::stat(Host("mail").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(Host("mail/AccountInfo.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);

  // The trays went into the store in order, their ids into the settings.
  auto account = Open(u"mail");
  ASSERT_TRUE(account);
  Attr a;
  // The top four bits of mask0 ask for the tray ids; the other attributes stay unread.
  a.mask0 = 0xF0000000;
  ASSERT_TRUE(account->GetAccountInfoAttributes(&a));
  EXPECT_EQ((std::vector<uint32_t>{a.ulJusinTrayID, a.ulSousinTrayID, a.ulSousinZumiTrayID, a.ulSitagakiTrayID}),
            (std::vector<uint32_t>{1, 2, 3, 4}));
  {
    // This scope closes the root folder first and then the store, because locals are destroyed in
    // reverse order. Both are gone before the account handle is reset further down.
    std::unique_ptr<NXStorageInterface> store(account->OpenStorage());
    ASSERT_TRUE(store);
    std::unique_ptr<NXFolderInterface> root(store->OpenRootFolder());
    ASSERT_TRUE(root);
    std::vector<uint32_t> ids;
    ASSERT_TRUE(root->GetFolderIds(&ids));
    // The vector comparison fixes the order too: the four stored trays first, then the partial and
    // unread ids.
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 4, NXFolderInterface::kPartialTrayId,
                                          NXFolderInterface::kUnreadTrayId}));
    std::vector<std::u16string> names;
    for (uint32_t id : {1, 2, 3, 4}) {
      NXFolderInterface::FolderAttributes fa;
      ASSERT_TRUE(root->ReadFolderAttributes(id, &fa));
      names.push_back(fa.name);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"受信トレイ", u"送信待ちトレイ", u"送信済みトレイ", u"下書きトレイ"}));
    // Neither the four trays nor the two special ids count as user folders.
    EXPECT_EQ(store->GetUserFolderCnt(), 0u);
  }
  std::vector<NXClassificationParamInterface::Attributes> rules;
  std::unique_ptr<NXClassificationParamInterface> cls(account->OpenClassificationParamInterface());
  ASSERT_TRUE(cls && cls->GetAttributes(&rules));
  EXPECT_TRUE(rules.empty());

  // A second creation of the name fails and holds nothing.
  account.reset();
  // CreateFolders takes the name as it is and fails on a clash. Create, in the next test, moves on
  // to a numbered folder instead.
  EXPECT_FALSE(NXAccountCreator().CreateFolders(u"mail"));
  EXPECT_FALSE(fs::exists(Host("mail(2)")));
}

// With N and N(2) taken, Create has to settle on N(3), while the account is still called N.
TEST_F(AccountsTest, NameClashGivesTheNextNumberedFolder) {
  fs::create_directories(Host("N"));
  fs::create_directories(Host("N(2)"));
  // Folders without settings count under their folder names (the result
  // follows the last settings read, which fails here).
  std::vector<std::u16string> names;
  NXAccountInfoInterface::GetAccountNameList(&names, u"");
  EXPECT_EQ(names, (std::vector<std::u16string>{u"N", u"N(2)"}));
  std::unique_ptr<NXAccountInfoInterface> made(NXAccountInfoInterface::Create(u"N", u""));
  ASSERT_TRUE(made);
  std::u16string folder;
  // GetAccountName gives the folder's name, not the name the account is known by; here the two
  // differ.
  ASSERT_TRUE(made->GetAccountName(&folder));
  EXPECT_EQ(folder, u"N(3)");
  made.reset();
  // Looking up N must reach the account in N(3), even though a bare folder named N exists.
  auto again = Open(u"N");
  ASSERT_TRUE(again);
  ASSERT_TRUE(again->GetAccountName(&folder));
  EXPECT_EQ(folder, u"N(3)");
}

TEST_F(AccountsTest, InvalidNamesMakeNothing) {
  // Covers both separators, the empty name, the two dot names, a control character, a colon and a
  // name of 260 characters. The limit is 259, which CheckValidChar accepts below.
  for (const std::u16string& bad : {std::u16string(u"a/b"), std::u16string(u"a\\b"), std::u16string(u""),
                                    std::u16string(u"."), std::u16string(u".."), std::u16string(u"tab\there"),
                                    std::u16string(u"x:y"), std::u16string(260, u'n')}) {
    // Cleared on each pass, so the code left by the previous name cannot satisfy the check.
    SetCorvaneError(0);
    EXPECT_EQ(NXAccountInfoInterface::Create(bad, u""), nullptr);
    EXPECT_EQ(GetCorvaneError(), CRVN_ERR_ACC_INVALID_CHAR);
    EXPECT_FALSE(NXAccountCreator().CreateFolders(bad));
  }
  EXPECT_TRUE(fs::is_empty(Host("")));
  EXPECT_TRUE(NXAccountInfoInterface::CheckValidChar(std::u16string(259, u'n')));

  // One below 0xDB000 (897,024) is already too little. The refusal has to come before the folder
  // is made, since the data root must still be empty afterwards.
  plat::test::SetFreeSpace(0xDB000 - 1);
  EXPECT_EQ(NXAccountInfoInterface::Create(u"ok", u""), nullptr);
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_ACC_NO_SPACE);
  EXPECT_TRUE(fs::is_empty(Host("")));
}

// An account made by CreateFeed can be found by its number as well as by its display name, and
// each can be looked up from the other.
TEST_F(AccountsTest, PhoneNumberFolders) {
  std::unique_ptr<NXAccountInfoInterface> k(NXAccountInfoInterface::CreateFeed(u"09012345678", u""));
  ASSERT_TRUE(k);
  SetName(k.get(), std::u16string(200, u'名'));
  k.reset();
  // Drops the name map, so the lookups below must read the folders again instead of answering from
  // what creation left in memory.
  NXAccountForgetNames();

  // Unknown as a name, known as the number of a phone-number folder.
  auto by_number = Open(u"09012345678");
  ASSERT_TRUE(by_number);
  // A number one digit short finds nothing: the whole number must match, not just its start. The
  // next line does the same with a letter at the end.
  EXPECT_EQ(Open(u"0901234567"), nullptr);
  EXPECT_EQ(NXAccountInfoInterface::OpenAccountInfoFromPhoneNumber(u"0901234567x", u""), nullptr);

  char16_t buffer[260];
  ASSERT_TRUE(NXAccountInfoInterface::GetAccountNameFromPhoneNumber(u"09012345678", buffer, 260));
  EXPECT_EQ(std::u16string(buffer), std::u16string(200, u'名'));
  // Filled with x so that a missing terminator would show. Six units hold five characters and the
  // terminating zero, so the 200-character name is cut to five and the call still succeeds.
  char16_t small[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
  ASSERT_TRUE(NXAccountInfoInterface::GetAccountNameFromPhoneNumber(u"09012345678", small, 6));
  EXPECT_EQ(std::u16string(small), std::u16string(5, u'名'));
  EXPECT_FALSE(NXAccountInfoInterface::GetAccountNameFromPhoneNumber(u"09099999999", small, 6));
  // A failed lookup empties the buffer, so the name from the call before does not remain in it.
  EXPECT_EQ(small[0], 0);

  std::u16string number;
  ASSERT_TRUE(NXAccountInfoInterface::GetAccountPhoneNumberFromName(std::u16string(200, u'名'), &number, u""));
  EXPECT_EQ(number, u"09012345678");
  EXPECT_TRUE(NXAccountInfoInterface::IsExistAccount(u"09012345678", u""));
  EXPECT_FALSE(NXAccountInfoInterface::IsExistAccount(u"0901234567", u""));
}

TEST_F(AccountsTest, HandlesShareOneObjectAndRenameMovesTheName) {
  ASSERT_TRUE(NXAccountCreator().CreateFolders(u"a"));
  ASSERT_TRUE(NXAccountCreator().CreateFolders(u"b"));
  auto first = Open(u"a");
  auto second = Open(u"a");
  ASSERT_TRUE(first && second);
  // Written through one handle and read through the other: both stand for the same account object,
  // so no reopening is needed to see the change.
  SetName(first.get(), u"shared");
  Attr r;
  r.mask1 = 1u << 10;
  ASSERT_TRUE(second->GetAccountInfoAttributes(&r));
  EXPECT_EQ(r.strAccountName, u"shared");
  first.reset();
  second.reset();

  // Renaming to a name in use fails, and so does renaming an unknown account. The rename that
  // succeeds changes only the name: the account found as c still lives in folder a.
  EXPECT_FALSE(NXAccountInfoInterface::Rename(u"a", u"b"));
  EXPECT_FALSE(NXAccountInfoInterface::Rename(u"zz", u"c"));
  ASSERT_TRUE(NXAccountInfoInterface::Rename(u"a", u"c"));
  auto renamed = Open(u"c");
  ASSERT_TRUE(renamed);
  std::u16string folder;
  ASSERT_TRUE(renamed->GetAccountName(&folder));
  EXPECT_EQ(folder, u"a");
}

// When two accounts share a display name, the first is listed under it and the second under its
// folder name, so f1 appears as "same" and f2 as "f2".
TEST_F(AccountsTest, NameListKnowsADuplicateByItsFolder) {
  ASSERT_TRUE(NXAccountCreator().CreateFolders(u"f1"));
  ASSERT_TRUE(NXAccountCreator().CreateFolders(u"f2"));
  // The temporary handle lives until the end of the full statement, so it is valid throughout
  // SetName and released straight after.
  SetName(Open(u"f1").get(), u"same");
  SetName(Open(u"f2").get(), u"same");
  std::vector<std::u16string> names{u"old"};
  ASSERT_TRUE(NXAccountInfoInterface::GetAccountNameList(&names, u""));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"old", u"same", u"f2"}));  // appended
}

// Tries a deletion with the store open, then with only the signatures open, and last with nothing
// but the account handle open.
TEST_F(AccountsTest, DeleteRefusesWhileASubStoreIsOpenThenRemovesAll) {
  ASSERT_TRUE(NXAccountCreator().CreateFolders(u"gone"));
  auto account = Open(u"gone");
  ASSERT_TRUE(account);

  {
    // Its store, with a message in the inbox, open through the account.
    std::unique_ptr<NXStorageInterface> store(account->OpenStorage());
    ASSERT_TRUE(store);
    std::unique_ptr<NXFolderInterface> inbox(store->OpenFolder(1));
    uint32_t id = 0;
    ASSERT_TRUE(inbox && inbox->CreateMessage(&id));
    // Closing the inbox leaves the store itself as the one thing that blocks the deletion.
    inbox.reset();
    EXPECT_FALSE(NXAccountInfoInterface::Delete(u"gone", u""));
    EXPECT_EQ(GetCorvaneError(), CRVN_ERR_ACC_IN_USE);
  }
  // A refused deletion must not have removed anything, so the new message's file is still there.
  EXPECT_TRUE(fs::exists(Host("gone/Storage/DATA/00/00.eml")));
  {
    // The store is closed by now, so this refusal comes from the signatures alone.
    std::unique_ptr<NXSignatureInterface> sig(account->OpenSignature());
    ASSERT_TRUE(sig);
    EXPECT_FALSE(NXAccountInfoInterface::Delete(u"gone", u""));
    EXPECT_EQ(GetCorvaneError(), CRVN_ERR_ACC_IN_USE);
  }
  EXPECT_TRUE(fs::exists(Host("gone/Signature/Data1.txt")));

  // The account object itself may stay open.
  ASSERT_TRUE(NXAccountInfoInterface::Delete(u"gone", u""));
  EXPECT_FALSE(fs::exists(Host("gone")));
  // After the deletion the name is unknown again, and a second deletion fails instead of passing
  // as already done.
  EXPECT_EQ(Open(u"gone"), nullptr);
  EXPECT_FALSE(NXAccountInfoInterface::Delete(u"gone", u""));
}

// Receives replace the UID files through copies (_tmp, _bak) beside them;
// none of them may keep the account's folder, nor the account in the list.
TEST_F(AccountsTest, DeleteRemovesTheCopiesThatReceivesLeaveBesideTheUidFiles) {
  ASSERT_TRUE(NXAccountCreator().CreateFolders(u"used"));
  {
    auto account = Open(u"used");
    ASSERT_TRUE(account);
    // As a retrieval commits them: written beside, then swapped in.
    NXAccountInfo* info = account->GetAccountInfo();
    // Several rounds are run so that a swap finds an earlier list to keep as the _bak copy.
    for (const char* uid : {"u1", "u2", "u3"}) {
      NXCommitSync sync;
      // The order matters: the new files are written beside the old ones, the sync is run, and
      // only then are they put in place. The iterator pair widens the two characters of the uid to
      // UTF-16.
      ASSERT_TRUE(info->WriteUIDFiles({std::u16string(uid, uid + 2)}, uid, sync));
      ASSERT_TRUE(sync.Run());
      ASSERT_TRUE(info->PlaceUIDFiles());
      SetName(account.get(), u"used");
    }
  }
  // Makes sure the leftover copy really exists; without it the deletion below would prove nothing.
  ASSERT_TRUE(fs::exists(Host("used/UID.list_bak")));
  ASSERT_TRUE(NXAccountInfoInterface::Delete(u"used", u"")) << std::hex << GetCorvaneError();
  EXPECT_FALSE(fs::exists(Host("used")));
  std::vector<std::u16string> names;
  NXAccountInfoInterface::GetAccountNameList(&names, u"");
  EXPECT_EQ(std::count(names.begin(), names.end(), u"used"), 0);
}

// Thread 0 lists the names while threads 1 and 3 open t1 and thread 2 opens t2, 20 rounds each, so
// objects are taken and released while others look them up.
TEST_F(AccountsTest, ThreadsShareTheAccountTableSafely) {
  ASSERT_TRUE(NXAccountCreator().CreateFolders(u"t1"));
  ASSERT_TRUE(NXAccountCreator().CreateFolders(u"t2"));
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop goes on changing t; the failure
    // counter is shared by reference and is atomic for that reason.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        if (t == 0) {
          std::vector<std::u16string> names;
          NXAccountInfoInterface::GetAccountNameList(&names, u"");
          if (names.size() != 2) ++failures;
        } else {
          auto a = Open(t % 2 ? u"t1" : u"t2");
          // Declared after the account handle and so destroyed before it: the signatures close
          // first in every round.
          std::unique_ptr<NXSignatureInterface> sig(a ? a->OpenSignature() : nullptr);
          if (!sig) ++failures;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // A signature handle left open by one of the threads would make this deletion fail.
  EXPECT_TRUE(NXAccountInfoInterface::Delete(u"t1", u""));  // nothing left open
}

TEST_F(AccountsTest, ADamagedStoreDoesNotOpenAndStaysDeletable) {
  ASSERT_TRUE(NXAccountCreator().CreateFolders(u"broken"));
  // A table cut short is made again; one that is a folder is not.
  fs::remove(Host("broken/Storage/DATA/Entry.dat"));
  // With a folder in the table's place the store cannot open, which gives a lasting failure to
  // test with.
  fs::create_directory(Host("broken/Storage/DATA/Entry.dat"));
  auto account = Open(u"broken");
  ASSERT_TRUE(account);
  // Reset first, so the check after the failed open shows that this call set an error.
  SetCorvaneError(CRVN_SUCCESS);
  EXPECT_EQ(account->OpenStorage(), nullptr);
  EXPECT_NE(GetCorvaneError(), CRVN_SUCCESS);
  // A failed open must not stay registered as open, or the deletion below would be refused.
  EXPECT_FALSE(NXStorageSet::Instance().IsOpen(u"\\Accounts\\broken\\Storage"));
  EXPECT_TRUE(NXAccountInfoInterface::Delete(u"broken", u"")) << std::hex << GetCorvaneError();
  EXPECT_FALSE(fs::exists(Host("broken")));
}

}  // namespace
