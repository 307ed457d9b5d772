// Power cuts at every change of the file layer during store work: messages
// made and written, moves, removals, attribute changes (of one message and
// of many together) and folder changes, saves
// outside a batch, store batches, two batches in flight. A
// child process runs the work in power-cut mode with the cut at change n and
// notes each step that returned (acknowledged); the parent then opens the
// store as the next start would and requires: every folder opens with its
// header cache, no message is listed twice, none is empty or mixed (each
// reads exactly as one version of it was written), every acknowledged step is
// there and nothing acknowledged as removed is. For n = 1, 2, ... until the
// work ends uncut (every sixth n under the sanitizers, see CutStride; CTest
// splits the points among entries run side by side, see CutPointsOfThisRun).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXPowerCutTestSupport_test.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/store/NXStorageSet.h"
#include "corvane/store/NXStoreBatch.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

namespace fs = std::filesystem;
using Folder = std::unique_ptr<NXFolderInterface>;
using Message = std::unique_ptr<NXMessageInterface>;

using store_test::CutStride;
using store_test::MakeStoreWithTrays;
using store_test::OpenStore;
using store_test::SubjectOf;

std::string Text(const std::string& subject) {
  return "Subject: " + subject + "\r\nFrom: p@example.jp\r\n\r\n" + std::string(600, subject.back()) + "\r\n";
}

uint32_t StoreText(NXFolderInterface& folder, const std::string& subject) {
  uint32_t id = 0;
  if (!folder.CreateMessage(&id)) return 0xFFFFFFFF;
  Message m(folder.OpenMessage(id));
  return m && m->Write(Text(subject)) ? id : 0xFFFFFFFF;
}

// A hash of every file below `dir` with its permissions and bytes, in name
// order. Read a block at a time: a state holds the save log's 2 MB, and the
// parent forks a child per cut, so it keeps no large buffers around.
size_t FilesBelow(const std::string& dir) {
  std::map<std::string, fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    files.emplace(e.path().string() + '\0' + std::to_string(static_cast<int>(e.status().permissions())) +
                      (e.is_regular_file() ? "" : "<dir>"),
                  e.is_regular_file() ? e.path() : fs::path());
  size_t h = 0;
  auto mix = [&h](std::string_view bytes) { h = h * 1000003u ^ std::hash<std::string_view>{}(bytes); };
  std::vector<char> block(1 << 16);
  for (const auto& [name, path] : files) {
    mix(name);
    if (path.empty()) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      mix("<unreadable>");
      continue;
    }
    uint64_t size = 0;
    for (ssize_t r; (r = ::read(fd, block.data(), block.size())) > 0;) {
      mix(std::string_view(block.data(), static_cast<size_t>(r)));
      size += static_cast<uint64_t>(r);
    }
    ::close(fd);
    mix(std::to_string(size));
  }
  return h;
}

// The listed messages of the whole tree: subject -> folder.
struct Seen {
  std::map<std::string, uint32_t> folder_of;
  std::set<uint32_t> folders;
  std::map<std::string, uint8_t> unread;
  std::map<std::string, uint8_t> protect;
};

class StorePowerCutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Many small syncs: a RAM disk keeps them cheap when there is one.
    struct statvfs vfs;
    std::string base = ::statvfs("/dev/shm", &vfs) == 0 && uint64_t{vfs.f_bavail} * vfs.f_frsize > (256u << 20)
                           ? "/dev/shm"
                           : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    std::string templ = base + "/corvane-cut-XXXXXX";
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    top_ = templ;
    root_ = top_ + "/root";
    start_ = top_ + "/start";
    fs::create_directories(root_);
    fs::create_directories(start_);
    plat::test::SetDeviceRoot(root_);
    auto store = MakeStoreWithTrays();
    ASSERT_TRUE(store);
    Folder inbox(store->OpenFolder(1));
    for (const char* s : {"old1", "old2", "old3"}) ASSERT_NE(StoreText(*inbox, s), 0xFFFFFFFFu);
    inbox.reset();
    store.reset();
    KeepAsStart();
  }
  // The store as it now is becomes what each cut starts from.
  void KeepAsStart() {
    fs::remove_all(start_ + "/S");
    fs::copy(root_ + "/S", start_ + "/S", fs::copy_options::recursive);
  }
  void TearDown() override {
    plat::test::StopPowerCutLog();
    fs::remove_all(top_);
  }

  // One line for the parent, on the notes' pipe.
  static void Note(int ack, const std::string& line) {
    const std::string l = line + "\n";
    if (::write(ack, l.data(), l.size()) != static_cast<ssize_t>(l.size())) _exit(5);
  }

  // Puts the store back to its start and runs `work` (given the notes'
  // pipe) in a forked child with the power-cut log started: the child's
  // code (0 cut or killed, 1 the work ended uncut) and what it noted.
  int RunCut(const std::function<int(int ack)>& work, std::string* acks) {
    fs::remove_all(root_ + "/S");
    fs::copy(start_ + "/S", root_ + "/S", fs::copy_options::recursive);
    int ack[2];
    if (::pipe(ack) != 0) return -1;
    pid_t child = ::fork();
    if (child == 0) {
      ::close(ack[0]);
      plat::test::StartPowerCutLog();
      const int r = work(ack[1]);
      _exit(r == 0 ? 1 : r);
    }
    ::close(ack[1]);
    return plat::test::CollectChild(child, ack[0], acks);
  }

  // Each cut point of this run with each choice 0, 1, ... of what the cut
  // keeps, until the work ends uncut: `one` runs and checks a cut and
  // returns the child's code (1: ended uncut; -1 stops) and the last choice
  // that cut offers. Returns the cut points taken.
  static int ForEachCutAndChoice(const std::function<std::pair<int, int>(uint64_t n, int choice)>& one) {
    const store_test::CutPoints points = store_test::CutPointsOfThisRun();
    int cuts = 0;
    for (uint64_t n = points.first;; n += points.step) {
      for (int choice = 0;; ++choice) {
        const auto [code, last] = one(n, choice);
        if (code != 0) return cuts;
        if (choice >= last) break;
      }
      ++cuts;
    }
  }

  // The work; each step that returns notes a line on `ack`.
  static int Work(int ack) {
    auto note = [ack](const std::string& line) { Note(ack, line); };
    auto store = OpenStore();
    if (!store) return 10;
    Folder root(store->OpenRootFolder());
    Folder inbox(store->OpenFolder(1));
    if (!root || !inbox) return 11;
    if (StoreText(*inbox, "new1") == 0xFFFFFFFF) return 12;
    note("C new1 1");
    std::vector<uint32_t> ids;
    inbox->GetMessageIds(&ids);
    if (ids.size() < 4) return 13;
    {
      NXMessageInterface::Attributes a;
      a.mask = NXMessageInterface::kProtect;
      a.protect = 1;
      if (!inbox->SetMessagesAttributes(ids, a)) return 25;
    }
    note("P old3");
    note("P new1");
    if (!store->MoveMessage(ids[0], 3)) return 14;
    note("C old1 3");
    if (!store->RemoveMessage(ids[1])) return 15;
    note("R old2");
    {
      Message m(store->OpenMessage(ids[2]));
      NXMessageInterface::Attributes a;
      a.mask = NXMessageInterface::kUnread;
      a.unread = 1;
      if (!m || !m->SetAttributes(a)) return 16;
    }
    note("U old3");
    uint32_t user = 0;
    if (!root->CreateFolder(u"U", &user)) return 17;
    note("F " + std::to_string(user));
    Folder u(store->OpenFolder(user));
    if (!u || StoreText(*u, "new2") == 0xFFFFFFFF) return 18;
    note("C new2 " + std::to_string(user));
    // Saves outside a batch, each committed on its own: into the new folder
    // (its first list line) and into the inbox, four in a row there, so the
    // inbox list and the count file get rewritten in the kept file of two
    // swaps before.
    for (const auto& [subject, folder] :
         {std::pair{"s1", u.get()}, std::pair{"s2", inbox.get()}, std::pair{"s3", inbox.get()},
          std::pair{"s4", inbox.get()}, std::pair{"s5", inbox.get()}}) {
      NXMessageInterface::Attributes a;
      a.mask = NXMessageInterface::kUnread;
      a.unread = 1;
      uint32_t id = 0;
      if (!folder->StoreMessage(a, Text(subject), &id)) return 21;
      note(std::string("C ") + subject + " " + std::to_string(folder == inbox.get() ? 1 : user));
    }
    // Batches, each acknowledged once committed.
    for (int size : {2, 6}) {
      NXStoreBatch batch(store.get());
      std::vector<std::string> subjects;
      for (int i = 0; i < size; ++i) {
        subjects.push_back("b" + std::to_string(size) + std::string(1, static_cast<char>('a' + i)));
        NXMessageInterface::Attributes a;
        a.mask = NXMessageInterface::kUnread;
        a.unread = 1;
        uint32_t id = 0;
        if (!inbox->StoreMessage(a, Text(subjects.back()), &id)) return 19;
      }
      if (!batch.Commit()) return 20;
      for (const std::string& subject : subjects) note("C " + subject + " 1");
    }
    // Two batches in flight: each commit started while the next batch's
    // messages are written, acknowledged when the batch hears it committed.
    struct Acks : NXStoreBatch::Listener {
      std::function<void(const std::string&)> note;
      bool OnPrepare(const std::vector<NXStoreBatch::Entry>&, NXCommitSync&) override { return true; }
      void OnCommitted(const std::vector<NXStoreBatch::Entry>& entries) override {
        for (const NXStoreBatch::Entry& e : entries) note("C " + e.uid + " " + std::to_string(e.folderId));
      }
    } acks;
    acks.note = note;
    {
      NXStoreBatch batch(store.get());
      batch.SetListener(&acks);
      for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 2; ++i) {
          NXMessageInterface::Attributes a;
          a.mask = NXMessageInterface::kUnread | NXMessageInterface::kUniqueId;
          a.unread = 1;
          a.uniqueId = "p" + std::to_string(round) + std::string(1, static_cast<char>('a' + i));
          uint32_t id = 0;
          if (!(round == 1 ? u : inbox)->StoreMessage(a, Text(a.uniqueId), &id)) return 22;
        }
        if (!batch.StartCommit()) return 23;
      }
      if (!batch.Commit()) return 24;
    }
    return 0;
  }

  // Every message noted as stored ("C subject folder") lies in its folder
  // and every one noted unread ("U subject") is; returns the count a "W n"
  // line gave (0 without one).
  static size_t ExpectNoted(const std::string& acks, Seen& seen) {
    std::istringstream in(acks);
    std::string op, what;
    size_t count = 0;
    while (in >> op >> what) {
      if (op == "W") {
        count = std::stoul(what);
      } else if (op == "C") {
        uint32_t folder = 0;
        in >> folder;
        EXPECT_EQ(seen.folder_of.count(what) ? seen.folder_of[what] : 0xFFFFFFFF, folder) << what;
      } else if (op == "U") {
        EXPECT_EQ(seen.unread[what], 1) << what;
      }
    }
    return count;
  }

  // Walks the reopened store; failures as test failures.
  Seen Check(NXStorageInterface& store) {
    Seen seen;
    std::vector<uint32_t> queue{0};
    std::set<uint32_t> message_ids;
    for (size_t i = 0; i < queue.size(); ++i) {
      const uint32_t id = queue[i];
      Folder f(id == 0 ? store.OpenRootFolder() : store.OpenFolder(id));
      if (!f) {
        ADD_FAILURE() << "folder " << id << " does not open: " << std::hex << store.GetErrorInfo();
        continue;
      }
      seen.folders.insert(id);
      std::vector<uint32_t> kids, ids;
      EXPECT_TRUE(f->GetFolderIds(&kids));
      for (uint32_t k : kids)
        if (k <= 0xFFFF) queue.push_back(k);  // not the two trays
      EXPECT_TRUE(f->GetMessageIds(&ids));
      std::vector<NXFolderInterface::FolderMsgHeader> headers(ids.size() + 1);
      EXPECT_TRUE(f->LoadMessageHeader(headers.data(), static_cast<uint32_t>(ids.size())))
          << "folder " << id << " cache: " << std::hex << f->GetErrorInfo();
      for (uint32_t m : ids) {
        EXPECT_TRUE(message_ids.insert(m).second) << "message " << m << " listed twice";
        Message msg(store.OpenMessage(m));
        std::string text;
        if (!msg || !msg->Read(&text)) {
          ADD_FAILURE() << "message " << m << " does not read: " << std::hex << store.GetErrorInfo();
          continue;
        }
        const std::string subject = SubjectOf(text);
        EXPECT_EQ(text, Text(subject)) << "message " << m << " empty or mixed";
        EXPECT_TRUE(seen.folder_of.emplace(subject, id).second) << subject << " stored twice";
        NXMessageInterface::Attributes a;
        a.mask = NXMessageInterface::kUnread | NXMessageInterface::kProtect;
        if (msg->GetAttributes(&a)) {
          seen.unread[subject] = a.unread;
          seen.protect[subject] = a.protect;
        }
      }
    }
    return seen;
  }

  std::string top_, root_, start_;
};

TEST_F(StorePowerCutTest, EveryCutPointLeavesTheLastAcknowledgedState) {
  const bool every = std::getenv("CORVANE_POWERCUT_EVERY") != nullptr;
  const store_test::CutPoints points = store_test::CutPointsOfThisRun();
  int cuts = 0, checked = 0;
  // A state already checked (the same files and acknowledgements) is
  // checked the same way again: each distinct one once (by their hashes).
  std::unordered_set<size_t> seen_states;
  for (uint64_t n = points.first;; n += points.step) {
    SCOPED_TRACE("cut before change " + std::to_string(n));
    std::string acks;
    const int code = RunCut(
        [n](int ack) {
          plat::test::SetPowerCutAt(n, [] { _exit(0); });
          return Work(ack);
        },
        &acks);
    ASSERT_TRUE(code == 0 || code == 1) << "the work failed on its own: " << code;

    if (!every && code == 0 &&
        !seen_states.insert(FilesBelow(root_ + "/S") * 1000003u ^ std::hash<std::string>{}(acks)).second) {
      ++cuts;
      continue;
    }
    ++checked;

    auto store = OpenStore();
    ASSERT_TRUE(store) << std::hex << GetCorvaneError();
    Seen seen = Check(*store);
    std::istringstream in(acks);
    std::string op, what;
    std::set<std::string> acked;
    while (in >> op >> what) {
      acked.insert(op + " " + what);
      if (op == "C") {
        uint32_t folder = 0;
        in >> folder;
        EXPECT_EQ(seen.folder_of.count(what) ? seen.folder_of[what] : 0xFFFFFFFF, folder) << what;
      } else if (op == "R") {
        EXPECT_EQ(seen.folder_of.count(what), 0u) << what << " removed";
      } else if (op == "U") {
        EXPECT_EQ(seen.unread[what], 1) << what;
      } else if (op == "P") {
        EXPECT_EQ(seen.protect[what], 1) << what;
      } else if (op == "F") {
        EXPECT_TRUE(seen.folders.count(static_cast<uint32_t>(std::stoul(what)))) << "folder " << what;
      }
    }
    // What was there before the work stays unless acknowledged otherwise.
    // (A removal under way at the cut may have happened or not.)
    if (!acked.count("C old1")) {
      EXPECT_TRUE(seen.folder_of.count("old2"));
    }
    EXPECT_TRUE(seen.folder_of.count("old1"));
    EXPECT_EQ(seen.folder_of.count("old3"), 1u);
    store.reset();
    if (HasFailure() || code == 1) break;
    ++cuts;
  }
  EXPECT_GT(cuts, 20 / static_cast<int>(points.shards));
  RecordProperty("cut_points", cuts);
  RecordProperty("checked", checked);
}

}  // namespace

namespace {

// Kills and power cuts at every change of folder creation, removal and
// moves: the next start must leave a tree whose folder count is its own
// (what the limit of user folders uses), no folder files outside it, and
// every user folder place usable.
class FolderCutTest : public StorePowerCutTest {
 protected:
  void SetUp() override {
    StorePowerCutTest::SetUp();
    if (HasFatalFailure()) return;
    auto store = OpenStore();
    ASSERT_TRUE(store);
    Folder root(store->OpenRootFolder());
    ASSERT_TRUE(root->CreateFolder(u"A", &a_));
    ASSERT_TRUE(root->CreateFolder(u"B", &b_));
    Folder b(store->OpenFolder(b_));
    ASSERT_TRUE(b->CreateFolder(u"B1", &b1_));
    ASSERT_NE(StoreText(*b, "inB"), 0xFFFFFFFFu);
    b.reset();
    root.reset();
    store.reset();
    KeepAsStart();
  }

  // Creates, removes and moves folders; notes "F id parent" for a folder
  // that stands under a parent and "R id" for one removed.
  static int Work(int ack, uint32_t a, uint32_t b) {
    auto note = [ack](const std::string& line) { Note(ack, line); };
    auto store = OpenStore();
    if (!store) return 10;
    Folder root(store->OpenRootFolder());
    Folder fa(store->OpenFolder(a));
    if (!root || !fa) return 11;
    uint32_t x = 0, y = 0;
    if (!root->CreateFolder(u"X", &x)) return 12;
    note("F " + std::to_string(x) + " 0");
    if (!fa->CreateFolder(u"Y", &y)) return 13;
    note("F " + std::to_string(y) + " " + std::to_string(a));
    if (!root->RemoveFolder(b)) return 14;
    note("R " + std::to_string(b));
    if (!root->MoveFolder(x, fa.get())) return 15;
    note("F " + std::to_string(x) + " " + std::to_string(a));
    if (!fa->MoveFolder(y, root.get())) return 16;
    note("F " + std::to_string(y) + " 0");
    if (!fa->RemoveFolder(x)) return 17;
    note("R " + std::to_string(x));
    return 0;
  }

  // Folder id -> its parent, walked from the root.
  static std::map<uint32_t, uint32_t> Tree(NXStorageInterface& store) {
    std::map<uint32_t, uint32_t> parent{{0, 0}};
    std::vector<uint32_t> queue{0};
    for (size_t i = 0; i < queue.size(); ++i) {
      Folder f(queue[i] == 0 ? store.OpenRootFolder() : store.OpenFolder(queue[i]));
      std::vector<uint32_t> kids;
      if (!f || !f->GetFolderIds(&kids)) {
        ADD_FAILURE() << "folder " << queue[i] << " does not open";
        continue;
      }
      for (uint32_t k : kids)
        if (k <= 0xFFFF && parent.emplace(k, queue[i]).second) queue.push_back(k);
    }
    return parent;
  }

  // Ids that have any file in TREE.
  std::set<uint32_t> FoldersOnDisk() const {
    std::set<uint32_t> ids;
    for (const auto& e : fs::recursive_directory_iterator(root_ + "/S/TREE")) {
      const std::string name = e.path().filename().string();
      const std::string ll = e.path().parent_path().filename().string();
      if (!e.is_regular_file() || name.size() < 6 || name[2] != '.' || name.substr(3, 3) == "txt") continue;
      ids.insert(static_cast<uint32_t>(std::stoul(name.substr(0, 2), nullptr, 16) << 8 |
                                       std::stoul(ll, nullptr, 16)));
    }
    return ids;
  }

  // The tree, its count and its files agree, and every user folder place
  // takes a folder.
  void CheckFolders(NXStorageInterface& store) {
    const std::map<uint32_t, uint32_t> tree = Tree(store);
    const uint32_t users = static_cast<uint32_t>(tree.size()) - 5;
    EXPECT_EQ(store.GetUserFolderCnt(), users);
    std::set<uint32_t> in_tree;
    for (const auto& [id, parent] : tree) in_tree.insert(id);
    EXPECT_EQ(FoldersOnDisk(), in_tree);
    Folder root(store.OpenRootFolder());
    uint32_t made = 0, id = 0;
    while (made < 25 && root->CreateFolder(u"N", &id)) ++made;
    EXPECT_EQ(made, 20 - users) << std::hex << root->GetErrorInfo();
  }

  uint32_t a_ = 0, b_ = 0, b1_ = 0;
};

TEST_F(FolderCutTest, EveryKillOrCutInFolderWorkLeavesEveryPlaceUsable) {
  const store_test::CutPoints points = store_test::CutPointsOfThisRun();
  int cuts = 0;
  for (bool kill : {true, false}) {
    for (uint64_t n = points.first;; n += points.step) {
      SCOPED_TRACE(std::string(kill ? "kill" : "cut") + " before change " + std::to_string(n));
      std::string acks;
      const int code = RunCut(
          [&](int ack) {
            if (kill) plat::test::SetKillAt(n, [] { _exit(0); });
            else plat::test::SetPowerCutAt(n, [] { _exit(0); });
            return Work(ack, a_, b_);
          },
          &acks);
      ASSERT_TRUE(code == 0 || code == 1) << "the work failed on its own: " << code;

      auto store = OpenStore();
      ASSERT_TRUE(store) << std::hex << GetCorvaneError();
      const std::map<uint32_t, uint32_t> tree = Tree(*store);
      std::istringstream in(acks);
      std::string op;
      std::map<uint32_t, int64_t> want;  // the last acknowledged parent, -1 removed
      std::vector<uint32_t> made;
      int steps = 0;
      for (uint32_t id = 0; in >> op >> id; ++steps) {
        int64_t parent = -1;
        if (op == "F") in >> parent;
        if (!want.count(id) && op == "F") made.push_back(id);
        want[id] = parent;
      }
      // The step under way at the kill may have happened: moves of X and Y
      // and the removal of X.
      std::map<uint32_t, int64_t> either;
      if (steps == 3) either[made[0]] = a_;
      if (steps == 4) either[made[1]] = 0;
      if (steps == 5) either[made[0]] = -1;
      for (const auto& [id, parent] : want) {
        auto it = tree.find(id);
        const int64_t now = it == tree.end() ? -1 : static_cast<int64_t>(it->second);
        EXPECT_TRUE(now == parent || (either.count(id) && either[id] == now))
            << "folder " << id << " under " << now << ", acknowledged " << parent;
      }
      if (steps < 2) {
        EXPECT_TRUE(tree.count(b_));  // its removal had not begun
      }
      EXPECT_TRUE(tree.count(a_));
      Check(*store);  // the mail and the caches
      CheckFolders(*store);
      store.reset();
      if (HasFailure() || code == 1) break;
      ++cuts;
    }
  }
  EXPECT_GT(cuts, 20 / static_cast<int>(points.shards));
}

// Many kills at random points of random folder work on one store (its own
// suite: the cut suite above runs in shards).
class FolderKillLoopTest : public FolderCutTest {};

TEST_F(FolderKillLoopTest, RandomKillsLeaveEveryPlaceUsable) {
  const char* env = std::getenv("CORVANE_FOLDER_KILLS");
  const int kills = env ? std::atoi(env) : CutStride() > 1 ? 50 : 150;  // fewer under the sanitizers
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  for (int k = 0; k < kills; ++k) {
    const uint64_t at = 1 + next() % 120, choice = next();
    pid_t child = ::fork();
    if (child == 0) {
      plat::test::StartPowerCutLog();
      plat::test::SetKillAt(at, [] { _exit(0); });
      auto store = OpenStore();
      if (!store) _exit(10);
      uint64_t r = choice;
      for (int step = 0; step < 40; ++step, r = r * 6364136223846793005ull + 1442695040888963407ull) {
        const std::map<uint32_t, uint32_t> tree = Tree(*store);
        std::vector<uint32_t> users;
        for (const auto& [id, parent] : tree)
          if (id > 4) users.push_back(id);
        const uint32_t some = users.empty() ? 0 : users[(r >> 33) % users.size()];
        const uint32_t other = users.empty() ? 0 : users[(r >> 17) % users.size()];
        const uint32_t parent = some ? tree.at(some) : 0;
        Folder p(parent == 0 ? store->OpenRootFolder() : store->OpenFolder(parent));
        uint32_t id = 0;
        switch ((r >> 50) % 3) {
          case 0: {
            Folder where(other ? store->OpenFolder(other) : store->OpenRootFolder());
            if (where) where->CreateFolder(u"K", &id);
            break;
          }
          case 1:
            if (some) p->RemoveFolder(some);
            break;
          default:
            if (some && other != some) {
              Folder to(other ? store->OpenFolder(other) : store->OpenRootFolder());
              if (to) p->MoveFolder(some, to.get());
            }
        }
      }
      _exit(1);
    }
    std::string none;
    int fd[2];
    ASSERT_EQ(::pipe(fd), 0);
    ::close(fd[1]);
    const int code = plat::test::CollectChild(child, fd[0], &none);
    ASSERT_TRUE(code == 0 || code == 1) << code;
    auto store = OpenStore();
    ASSERT_TRUE(store) << std::hex << GetCorvaneError();
    ASSERT_EQ(store->GetUserFolderCnt(), Tree(*store).size() - 5) << "after kill " << k;
  }
  auto store = OpenStore();
  ASSERT_TRUE(store);
  CheckFolders(*store);
}

}  // namespace

namespace {

// Power cuts between a message made outside the save log (its header-cache
// record appended, never synced) and the end of the next logged save into the
// same folder, keeping each of several subsets of the cache's writes not yet
// synced: none, all, each prefix, all but each one. Every listed message must
// keep its own header record.
class UnsyncedWriteCutTest : public StorePowerCutTest {
 protected:
  void SetUp() override {
    StorePowerCutTest::SetUp();
    if (HasFatalFailure()) return;
    // The save log made by a first logged save, as a store in use has it.
    auto store = OpenStore();
    ASSERT_TRUE(store);
    Folder sent(store->OpenFolder(3));
    NXMessageInterface::Attributes a;
    a.mask = NXMessageInterface::kUnread;
    a.unread = 0;
    uint32_t id = 0;
    ASSERT_TRUE(sent->StoreMessage(a, Text("first"), &id));
    sent.reset();
    store.reset();
    KeepAsStart();
  }

  // Makes "plain" outside the log, then cuts at change `n` of the logged
  // save of "logged" into the same folder.
  static int Work(int ack, uint64_t n, const std::function<void()>& onCut) {
    auto note = [ack](const std::string& line) { Note(ack, line); };
    auto store = OpenStore();
    if (!store) return 10;
    Folder inbox(store->OpenFolder(1));
    if (!inbox) return 11;
    if (StoreText(*inbox, "plain") == 0xFFFFFFFF) return 12;
    note("C plain 1");
    plat::test::SetPowerCutAt(n, onCut);
    NXMessageInterface::Attributes a;
    a.mask = NXMessageInterface::kUnread;
    a.unread = 1;
    uint32_t id = 0;
    if (!inbox->StoreMessage(a, Text("logged"), &id)) return 13;
    note("C logged 1");
    _exit(1);  // the cuts that matter are over
  }

  // Which of the header cache's unsynced writes subset `choice` keeps: 0
  // none, 1 all, then for k = 0, 1, ...: 2 + 2k all but the k-th, 3 + 2k
  // the first k. Other files' unsynced writes are lost.
  static bool Keeps(int choice, size_t k_th) {
    if (choice < 2) return choice == 1;
    const size_t k = static_cast<size_t>(choice - 2) / 2;
    return choice % 2 == 0 ? k_th != k : k_th < k;
  }
};

TEST_F(UnsyncedWriteCutTest, EveryKeptSubsetLeavesEachMessageItsHeaderRecord) {
  const int cuts = ForEachCutAndChoice([this](uint64_t n, int choice) -> std::pair<int, int> {
    SCOPED_TRACE("cut before change " + std::to_string(n) + ", subset " + std::to_string(choice));
    std::string acks;
    const int code = RunCut(
        [&](int ack) {
          static size_t unsynced = 0;  // writes to the cache
          plat::test::SetPowerCutKeep([choice](const plat::test::UnsyncedWrite& w) {
            return w.path == "S/TREE/01/00.fdb" && Keeps(choice, unsynced++);
          });
          return Work(ack, n, [ack] {
            Note(ack, "W " + std::to_string(unsynced));
            _exit(0);
          });
        },
        &acks);
    EXPECT_TRUE(code == 0 || code == 1) << "the work failed on its own: " << code;
    auto store = OpenStore();
    EXPECT_TRUE(store) << std::hex << GetCorvaneError();
    if (!store || HasFailure()) return {-1, 0};
    Seen seen = Check(*store);
    const size_t unsynced = ExpectNoted(acks, seen);
    Folder inbox(store->OpenFolder(1));
    std::vector<uint32_t> ids;
    EXPECT_TRUE(inbox && inbox->GetMessageIds(&ids));
    std::vector<NXFolderInterface::FolderMsgHeader> headers(ids.size() + 1);
    EXPECT_TRUE(inbox && inbox->LoadMessageHeader(headers.data(), static_cast<uint32_t>(ids.size())));
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(headers[i].messageId, ids[i]) << "slot " << i;
    return {HasFailure() ? -1 : code, 1 + 2 * static_cast<int>(unsynced)};
  });
  EXPECT_GT(cuts, 10 / static_cast<int>(store_test::CutPointsOfThisRun().step));
}

}  // namespace

namespace {

// Power cuts on a file system that keeps a folder's name changes in any
// order: at every change of new mail stored and a stored mail rewritten,
// the cut keeps none, all, or all but one of the name changes not yet
// synced. No acknowledged message may be lost.
class NameOrderCutTest : public StorePowerCutTest {
 protected:
  static int Work(int ack) {
    auto note = [ack](const std::string& line) { Note(ack, line); };
    auto store = OpenStore();
    if (!store) return 10;
    Folder inbox(store->OpenFolder(1));
    if (!inbox) return 11;
    if (StoreText(*inbox, "n1") == 0xFFFFFFFF) return 12;
    note("C n1 1");
    std::vector<uint32_t> ids;
    if (!inbox->GetMessageIds(&ids) || ids.size() < 3) return 13;
    {
      Message m(store->OpenMessage(ids[2]));  // old3, rewritten through its swap
      NXMessageInterface::Attributes a;
      a.mask = NXMessageInterface::kUnread;
      a.unread = 1;
      if (!m || !m->SetAttributes(a)) return 14;
    }
    note("U old3");
    if (StoreText(*inbox, "n2") == 0xFFFFFFFF) return 15;
    note("C n2 1");
    _exit(1);  // the store's close adds nothing here
  }
};

TEST_F(NameOrderCutTest, NoAcknowledgedMessageIsLostUnderAnyKeptNameChange) {
  // Choices: 0 none kept, 1 all, 2 + k all but the k-th.
  const int cuts = ForEachCutAndChoice([this](uint64_t n, int choice) -> std::pair<int, int> {
    SCOPED_TRACE("cut before change " + std::to_string(n) + ", names kept " + std::to_string(choice));
    std::string acks;
    const int code = RunCut(
        [&](int ack) {
          static size_t unsynced = 0;
          plat::test::SetPowerCutKeepNames([choice](const plat::test::UnsyncedNameChange& c) {
            unsynced = c.count;
            return choice == 1 || (choice >= 2 && c.index != static_cast<size_t>(choice - 2));
          });
          plat::test::SetPowerCutAt(n, [ack] {
            Note(ack, "W " + std::to_string(unsynced));
            _exit(0);
          });
          return Work(ack);
        },
        &acks);
    EXPECT_TRUE(code == 0 || code == 1) << "the work failed on its own: " << code;
    auto store = OpenStore();
    EXPECT_TRUE(store) << std::hex << GetCorvaneError();
    if (!store || HasFailure()) return {-1, 0};
    Seen seen = Check(*store);
    const size_t unsynced = ExpectNoted(acks, seen);
    for (const char* old : {"old1", "old2", "old3"}) EXPECT_EQ(seen.folder_of.count(old), 1u) << old;
    return {HasFailure() ? -1 : code, 1 + static_cast<int>(unsynced)};
  });
  EXPECT_GT(cuts, 20 / static_cast<int>(store_test::CutPointsOfThisRun().step));
}

}  // namespace
