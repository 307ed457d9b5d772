// Loading a store after a crash: cut replacements finished (header caches
// included), leftovers of unfinished work swept, and no sweep while another
// process has the store open.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXMessageSet.h"
#include "corvane/store/NXStorage.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/store/NXStorageSet.h"
#include "corvane/store/NXStoreBatch.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

using plat::test::ReadHostFile;
using plat::test::WriteHostFile;
using Ids = std::vector<uint32_t>;
using Folder = std::unique_ptr<NXFolderInterface>;

bool Exists(const std::string& host) { return ::access(host.c_str(), F_OK) == 0; }

class StoreLoadTest : public plat::test::DeviceRootTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::CreateDirectory(u"\\S"));
    ASSERT_TRUE(NXStorageSet::CreateStore(u"\\S")) << std::hex << GetCorvaneError();
    auto store = Open();
    Folder root(store->OpenRootFolder());
    ASSERT_TRUE(root);
    for (int i = 0; i < 4; ++i) {
      uint32_t id = 0;
      ASSERT_TRUE(root->CreateFolder(u"tray", &id)) << std::hex << GetCorvaneError();
    }
  }
  void TearDown() override { EXPECT_FALSE(NXStorageSet::Instance().IsOpen(u"\\S")); }

  std::unique_ptr<NXStorageInterface> Open() {
    NXStorage* s = NXStorageSet::Instance().OpenStore(u"\\S");
    EXPECT_NE(s, nullptr) << std::hex << GetCorvaneError();
    return std::make_unique<NXStorageInterface>(s);
  }
  // A message with text in the folder; its id.
  static uint32_t Store(NXFolderInterface& folder, const std::string& subject) {
    uint32_t id = 0xFFFFFFFF;
    EXPECT_TRUE(folder.CreateMessage(&id)) << std::hex << GetCorvaneError();
    std::unique_ptr<NXMessageInterface> m(folder.OpenMessage(id));
    EXPECT_TRUE(m && m->Write("Subject: " + subject + "\r\nFrom: a@example.jp\r\n\r\nbody " + subject + "\r\n"));
    return id;
  }
  static Ids MessageIds(NXFolderInterface& folder) {
    Ids ids;
    EXPECT_TRUE(folder.GetMessageIds(&ids)) << std::hex << GetCorvaneError();
    return ids;
  }
  // Every folder's list and cache agree, and every listed message reads.
  void ExpectWhole(NXStorageInterface& store, const std::vector<Ids>& lists) {
    for (uint32_t folder = 1; folder <= lists.size(); ++folder) {
      SCOPED_TRACE("folder " + std::to_string(folder));
      Folder f(store.OpenFolder(folder));
      ASSERT_TRUE(f) << std::hex << store.GetErrorInfo();
      EXPECT_EQ(MessageIds(*f), lists[folder - 1]);
      std::vector<NXFolderInterface::FolderMsgHeader> headers(lists[folder - 1].size() + 1);
      EXPECT_TRUE(f->LoadMessageHeader(headers.data(), static_cast<uint32_t>(lists[folder - 1].size())))
          << std::hex << f->GetErrorInfo();
      for (uint32_t id : lists[folder - 1]) {
        std::unique_ptr<NXMessageInterface> m(store.OpenMessage(id));
        std::string text;
        EXPECT_TRUE(m && m->Read(&text) && !text.empty()) << id;
      }
    }
  }
  std::string Host(const std::string& rel) { return root_.Host(rel); }
  // The store's files as a crash leaves them: without the clean-close mark.
  void Crashed() { ::unlink(Host("/S/Closed.flg").c_str()); }
};

// A kill inside any file's swap leaves it under "_tmp"/"_bak"; the folder
// opens with the complete version.
TEST_F(StoreLoadTest, CutSwapsOfEveryFolderFileAreFinished) {
  Ids inbox;
  {
    auto store = Open();
    Folder f(store->OpenFolder(1));
    inbox = {Store(*f, "a"), Store(*f, "b")};
  }
  for (const char* ext : {".fdb", ".msg", ".fld"}) {
    SCOPED_TRACE(ext);
    const std::string file = Host(std::string("/S/TREE/01/00") + ext);
    const std::string content = ReadHostFile(file);
    for (int state = 0; state < 2; ++state) {
      // 0: F moved to _bak, the new content complete in _tmp; 1: only _bak.
      ASSERT_EQ(::rename(file.c_str(), (file + "_bak").c_str()), 0);
      if (state == 0) WriteHostFile(file + "_tmp", content);
      Crashed();
      auto store = Open();
      ExpectWhole(*store, {inbox});
      EXPECT_EQ(ReadHostFile(file), content);
      EXPECT_FALSE(Exists(file + "_tmp"));
      EXPECT_FALSE(Exists(file + "_bak"));
    }
  }
}

TEST_F(StoreLoadTest, LeftoversOfUnfinishedWorkAreSwept) {
  uint32_t a, b, ghost, moved, unclaimed;
  {
    auto store = Open();
    Folder in(store->OpenFolder(1));
    Folder out(store->OpenFolder(3));
    a = Store(*in, "a");
    b = Store(*in, "b");
    ASSERT_TRUE(in->CreateMessage(&ghost));  // created, never written: a header alone
    moved = Store(*out, "moved");
    unclaimed = Store(*out, "unclaimed");
  }
  ASSERT_EQ((Ids{a, b, ghost, moved, unclaimed}), (Ids{0, 1, 2, 3, 4}));
  // A move cut between its two lists: listed nowhere, its slot names folder 3.
  WriteHostFile(Host("/S/TREE/03/00.msg"), "0004\t0\t0\r\n");
  // A listed message whose slot a cut left free.
  std::string table = ReadHostFile(Host("/S/DATA/Entry.dat"));
  std::fill_n(table.begin() + 4 * unclaimed, 4, '\xFF');
  WriteHostFile(Host("/S/DATA/Entry.dat"), table);
  // An unfinished batch's message (complete, named by nothing) and one that
  // never got moved into place.
  const std::string orphan = Host("/S/DATA/20/00.eml"), cut = Host("/S/DATA/21/00.eml_tmp");
  ASSERT_EQ(::mkdir(Host("/S/DATA/20").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(Host("/S/DATA/21").c_str(), 0700), 0);
  WriteHostFile(orphan, ReadHostFile(Host("/S/DATA/00/00.eml")));
  WriteHostFile(cut, "cut");
  // A rewrite of b cut after it was done but before its backup went.
  WriteHostFile(Host("/S/DATA/01/00.eml_bak"), "old b");
  Crashed();

  auto store = Open();
  ExpectWhole(*store, {{a, b}, {}, {unclaimed, moved}});
  EXPECT_FALSE(Exists(Host("/S/DATA/01/00.eml_bak")));
  EXPECT_FALSE(Exists(Host("/S/DATA/02/00.eml")));
  EXPECT_FALSE(Exists(orphan));
  EXPECT_FALSE(Exists(cut));
  EXPECT_TRUE(store->MoveMessage(unclaimed, 1)) << std::hex << store->GetErrorInfo();
  EXPECT_EQ(ReadHostFile(Host("/S/DATA/Status.txt")), "0005\t4");
}

// A start after a clean close has nothing to tidy and walks no message file;
// after any other end it tidies: a process that ended with the store open,
// or one that kept working after another process's close.
TEST_F(StoreLoadTest, OnlyACleanCloseSparesTheNextStartItsTidy) {
  const std::string orphan = Host("/S/DATA/20/00.eml");
  auto plant = [&] {
    ::mkdir(Host("/S/DATA/20").c_str(), 0700);
    WriteHostFile(orphan, ReadHostFile(Host("/S/DATA/00/00.eml")));
  };
  {
    auto store = Open();
    Folder inbox(store->OpenFolder(1));
    Store(*inbox, "a");
  }
  // Closed cleanly: a file planted afterwards is not looked for.
  plant();
  Open().reset();
  EXPECT_TRUE(Exists(orphan));
  ::unlink(orphan.c_str());

  // Open in a process that ends without closing; then, second, open in one
  // that outlives this process's close and then ends without closing.
  for (bool otherOutlivesOurClose : {false, true}) {
    SCOPED_TRACE(otherOutlivesOurClose ? "the other process outlived our close" : "ended with the store open");
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    std::unique_ptr<NXStorageInterface> ours;
    if (otherOutlivesOurClose) ours = Open();
    const pid_t child = ::fork();
    if (child == 0) {
      NXStorage s;
      char c = s.Load(u"\\S") == CRVN_SUCCESS ? 'y' : 'n';
      if (::write(ready[1], &c, 1) != 1 || ::read(done[0], &c, 1) != 1) _exit(2);
      _exit(0);  // no close
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    ours.reset();
    plant();
    ASSERT_EQ(::write(done[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    Open().reset();
    EXPECT_FALSE(Exists(orphan));
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  }
}

// A folder's list lost with both its siblings (a file system that kept a
// swap's renames but not the creation of its "_tmp"): the next start makes
// it again from the entry table, and so does the recovery that the failed
// open's code asks for.
TEST_F(StoreLoadTest, AListLostWithItsSiblingsIsMadeAgain) {
  Ids inbox;
  {
    auto store = Open();
    Folder f(store->OpenFolder(1));
    inbox = {Store(*f, "a"), Store(*f, "b")};
  }
  const std::string list = Host("/S/TREE/01/00.msg");
  for (bool atLoad : {true, false}) {
    SCOPED_TRACE(atLoad ? "at the next start" : "by the recovery");
    ASSERT_EQ(::unlink(list.c_str()), 0);
    if (atLoad) Crashed();
    auto store = Open();
    if (!atLoad) {
      Folder f(store->OpenFolder(1));
      ASSERT_FALSE(f);
      const uint32_t code = store->GetErrorInfo();
      EXPECT_TRUE(store->CheckWantRecoverEntry(code)) << std::hex << code;
      EXPECT_TRUE(store->RecoverMessageEntry(1)) << std::hex << store->GetErrorInfo();
    }
    ExpectWhole(*store, {inbox});
  }
}

// A folder that no parent lists (its listing lost behind the store's back)
// takes a place of the user folders until the recovery frees it.
TEST_F(StoreLoadTest, RecoveryFreesThePlaceOfAFolderNoParentLists) {
  uint32_t x = 0;
  {
    auto store = Open();
    Folder root(store->OpenRootFolder());
    ASSERT_TRUE(root->CreateFolder(u"X", &x));
  }
  char line[16];
  std::snprintf(line, sizeof line, "%04X\tX\r\n", x);
  std::string index = ReadHostFile(Host("/S/TREE/00/00.fld"));
  ASSERT_NE(index.find(line), std::string::npos);
  index.erase(index.find(line), std::strlen(line));
  WriteHostFile(Host("/S/TREE/00/00.fld"), index);
  auto store = Open();  // closed cleanly: no tidy
  EXPECT_EQ(store->GetUserFolderCnt(), 1u);
  EXPECT_TRUE(store->RecoverMessageEntryAll()) << std::hex << store->GetErrorInfo();
  EXPECT_EQ(store->GetUserFolderCnt(), 0u);
  char ll[3], hh[3];
  std::snprintf(ll, sizeof ll, "%02X", x & 0xFF);
  std::snprintf(hh, sizeof hh, "%02X", (x >> 8) & 0xFF);
  EXPECT_FALSE(Exists(Host(std::string("/S/TREE/") + ll + "/" + hh + ".fld")));
}

// Two processes share the store; one is killed inside a batch, the other
// closes last: the killed one's half-written mail is swept at the next start.
TEST_F(StoreLoadTest, AKilledUserKeepsTheLastCloseFromMarkingTheStoreClean) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  auto ours = Open();
  const pid_t child = ::fork();
  if (child == 0) {
    NXStorage s;
    if (s.Load(u"\\S") != CRVN_SUCCESS) _exit(2);
    NXStorageInterface store(&s);
    Folder inbox(store.OpenFolder(1));
    NXStoreBatch batch(&store);
    NXMessageInterface::Attributes a;
    a.mask = NXMessageInterface::kUnread;
    a.unread = 1;
    uint32_t id = 0;
    if (!inbox || !inbox->StoreMessage(a, "Subject: x\r\n\r\nbody\r\n", &id)) _exit(3);
    if (::write(ready[1], &id, sizeof id) != sizeof id) _exit(4);
    for (;;) ::pause();  // killed here, the batch not committed
  }
  uint32_t id = 0;
  ASSERT_EQ(::read(ready[0], &id, sizeof id), static_cast<ssize_t>(sizeof id));
  char ll[3], hh[3];
  std::snprintf(ll, sizeof ll, "%02X", id & 0xFF);
  std::snprintf(hh, sizeof hh, "%02X", (id >> 8) & 0xFF);
  const std::string unlisted = Host(std::string("/S/DATA/") + ll + "/" + hh + ".eml");
  ASSERT_TRUE(Exists(unlisted));
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ours.reset();  // the survivor closes last
  auto store = Open();
  EXPECT_FALSE(Exists(unlisted));
  Folder inbox(store->OpenFolder(1));
  EXPECT_EQ(MessageIds(*inbox), Ids{});
  for (int fd : {ready[0], ready[1]}) ::close(fd);
}

// Another process working in the store may be half-way through a batch: its
// new files are not leftovers.
TEST_F(StoreLoadTest, NoSweepWhileAnotherProcessHasTheStoreOpen) {
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  pid_t child = ::fork();
  if (child == 0) {
    NXStorage s;
    char c = s.Load(u"\\S") == CRVN_SUCCESS ? 'y' : 'n';
    if (::write(ready[1], &c, 1) != 1 || ::read(done[0], &c, 1) != 1) _exit(2);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  const std::string orphan = Host("/S/DATA/20/00.eml");
  ASSERT_EQ(::mkdir(Host("/S/DATA/20").c_str(), 0700), 0);
  WriteHostFile(orphan, std::string(300, 'x'));
  {
    NXStorage s;
    ASSERT_EQ(s.Load(u"\\S"), CRVN_SUCCESS);
    EXPECT_TRUE(Exists(orphan));
  }
  ASSERT_EQ(::write(done[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);
  NXStorage s;
  ASSERT_EQ(s.Load(u"\\S"), CRVN_SUCCESS);
  EXPECT_FALSE(Exists(orphan));
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

// A Status.txt that is gone or garbled does not keep the store shut: it is
// made again from what the store's own files say (the folders reachable from
// the root, the entry table's used slots), in its own format, and new ids
// still miss the ones in use.
TEST_F(StoreLoadTest, LostIdStatusIsMadeAgainFromTheStoresFiles) {
  uint32_t first = 0, second = 0;
  {
    auto store = Open();
    Folder inbox(store->OpenFolder(1));
    ASSERT_TRUE(inbox);
    first = Store(*inbox, "one");
    second = Store(*inbox, "two");
  }
  struct Damage {
    const char* what;
    const char* file;
    const char* content;  // nullptr: the file is removed
    const char* rebuilt;
  };
  for (const Damage& d : {Damage{"folder ids emptied", "\\S\\TREE\\Status.txt", "", "0000\t5"},
                          Damage{"folder ids garbled", "\\S\\TREE\\Status.txt", "\x01\xFFzz", "0000\t5"},
                          Damage{"folder ids removed", "\\S\\TREE\\Status.txt", nullptr, "0000\t5"},
                          Damage{"message ids emptied", "\\S\\DATA\\Status.txt", "", "0000\t2"},
                          Damage{"message ids removed", "\\S\\DATA\\Status.txt", nullptr, "0000\t2"}}) {
    SCOPED_TRACE(d.what);
    const std::string host = root_.Host(d.file);
    if (d.content)
      WriteHostFile(host, d.content);
    else
      ASSERT_EQ(::unlink(host.c_str()), 0);
    auto store = Open();
    ASSERT_TRUE(Folder(store->OpenRootFolder()));
    EXPECT_EQ(ReadHostFile(host), d.rebuilt);
    Folder inbox(store->OpenFolder(1));
    ASSERT_TRUE(inbox);
    Ids ids;
    ASSERT_TRUE(inbox->GetMessageIds(&ids));
    EXPECT_EQ(ids, (Ids{first, second}));
    uint32_t third = Store(*inbox, "three");
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    ASSERT_TRUE(store->RemoveMessage(third)) << std::hex << GetCorvaneError();
  }
}

// A folder index that cannot be read does not hide folders: its readable
// lines stay, every folder that nothing lists any more is listed again in it
// under a name with its id (a folder's own children follow it), the store
// says once that it made the index again, and the damaged bytes are kept
// beside it.
TEST_F(StoreLoadTest, DamagedFolderIndexIsMadeAgainWithEveryFolder) {
  {
    auto store = Open();
    Folder inbox(store->OpenFolder(1));
    ASSERT_TRUE(inbox);
    uint32_t sub = 0, deep = 0;
    ASSERT_TRUE(inbox->CreateFolder(u"sub", &sub));
    ASSERT_EQ(sub, 5u);
    Folder subFolder(store->OpenFolder(sub));
    ASSERT_TRUE(subFolder && subFolder->CreateFolder(u"deep", &deep));
    Store(*subFolder, "kept");
  }
  using Names = std::vector<std::pair<uint32_t, std::u16string>>;
  struct Damage {
    const char* what;
    const char* file;
    const char* content;  // nullptr: the file is removed
    uint32_t folder;
    Names listed;
  };
  const Names lostTrays{{1, u"復元したフォルダ 0001"},
                        {2, u"復元したフォルダ 0002"},
                        {3, u"復元したフォルダ 0003"},
                        {4, u"復元したフォルダ 0004"}};
  for (const Damage& d : {
           Damage{"root garbled", "\\S\\TREE\\00\\00.fld", "\x01\xFE\x02zz\r\nq", 0, lostTrays},
           Damage{"root removed", "\\S\\TREE\\00\\00.fld", nullptr, 0, lostTrays},
           Damage{"root partly readable", "\\S\\TREE\\00\\00.fld", "0001\tin\r\n0002\t\x81\r\n0003\tsent\r\n00",
                  0, {{1, u"in"}, {2, u"復元したフォルダ 0002"}, {3, u"sent"}, {4, u"復元したフォルダ 0004"}}},
           Damage{"a child's index garbled", "\\S\\TREE\\01\\00.fld", "0005", 1, {{5, u"復元したフォルダ 0005"}}},
       }) {
    SCOPED_TRACE(d.what);
    const std::string host = root_.Host(d.file);
    const std::string before = ReadHostFile(host);
    for (const char* suffix : {".damaged", ".damaged2"}) ::unlink((host + suffix).c_str());
    if (d.content)
      WriteHostFile(host, d.content);
    else
      ASSERT_EQ(::unlink(host.c_str()), 0);
    {
      auto store = Open();
      EXPECT_EQ(store->TakeLoadRepairs(), NXStorageInterface::kFolderIndexRemade);
      EXPECT_EQ(store->TakeLoadRepairs(), 0u) << "told once";
      Folder folder(store->OpenFolder(d.folder));
      ASSERT_TRUE(folder) << std::hex << store->GetErrorInfo();
      Names listed;
      Ids ids;
      ASSERT_TRUE(folder->GetFolderIds(&ids));
      for (uint32_t id : ids) {
        if (id > 0xFFFF) continue;  // the root's two trays have no files
        NXFolderInterface::FolderAttributes a;
        ASSERT_TRUE(folder->ReadFolderAttributes(id, &a));
        listed.emplace_back(id, a.name);
      }
      EXPECT_EQ(listed, d.listed);
      // The folder below a found one keeps its name and its mail.
      Folder sub(store->OpenFolder(5));
      ASSERT_TRUE(sub);
      NXFolderInterface::FolderAttributes a;
      ASSERT_TRUE(sub->ReadFolderAttributes(6, &a));
      EXPECT_EQ(a.name, u"deep");
      EXPECT_EQ(MessageIds(*sub).size(), 1u);
    }
    if (d.content) {
      EXPECT_EQ(ReadHostFile(host + ".damaged"), d.content);
    } else {
      EXPECT_FALSE(Exists(host + ".damaged"));
    }
    WriteHostFile(host, before);
  }
}

// An entry table of the wrong size (emptied, cut, grown) does not shut the
// store: the table is made again from the folder lists, every message is
// where it was and can be moved and removed, the store says so once, and
// the old table is kept beside the new one.
TEST_F(StoreLoadTest, EntryTableOfTheWrongSizeIsMadeAgainFromTheLists) {
  uint32_t in = 0, sent = 0;
  {
    auto store = Open();
    Folder inbox(store->OpenFolder(1)), sentFolder(store->OpenFolder(3));
    ASSERT_TRUE(inbox && sentFolder);
    in = Store(*inbox, "in");
    sent = Store(*sentFolder, "sent");
  }
  const std::string table = root_.Host("\\S\\DATA\\Entry.dat");
  const std::string whole = ReadHostFile(table);
  ASSERT_EQ(whole.size(), NXMessageSet::kTableBytes);
  for (const size_t size : {size_t{0}, whole.size() / 2, whole.size() + 4096}) {
    SCOPED_TRACE(size);
    std::string damaged = whole;
    damaged.resize(size, 'x');
    WriteHostFile(table, damaged);
    ::unlink((table + ".damaged").c_str());
    {
      auto store = Open();
      EXPECT_EQ(store->TakeLoadRepairs(), NXStorageInterface::kEntryTableRemade);
      ExpectWhole(*store, {{in}, {}, {sent}, {}});
      ASSERT_TRUE(store->MoveMessage(in, 4)) << std::hex << store->GetErrorInfo();
      ASSERT_TRUE(store->MoveMessage(in, 1)) << std::hex << store->GetErrorInfo();
    }
    EXPECT_EQ(ReadHostFile(table), whole);
    EXPECT_EQ(ReadHostFile(table + ".damaged"), damaged);
    EXPECT_EQ(ReadHostFile(root_.Host("\\S\\DATA\\Status.txt")).substr(4), "\t2");
  }
}

}  // namespace
