// The folder tree under a worker killed with SIGKILL at random moments while
// it creates, moves and removes folders and messages. The worker is this test
// binary started again with CORVANE_FOLDER_WORKER set; it writes a journal
// line before and after each step, which the parent checks the store against.
// Lines: "op a b"; lower case starts a step, upper case finishes it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXFolder.h"
#include "corvane/store/NXFolderEntry.h"
#include "corvane/store/NXFolderSet.h"
#include "corvane/store/NXMessageSet.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

void Journal(int fd, const std::string& line) {
  std::string l = line + "\n";
  if (::write(fd, l.data(), l.size()) != static_cast<ssize_t>(l.size())) _exit(4);
}

std::string Line(char op, uint32_t a, uint32_t b = 0) {
  return std::string(1, op) + " " + std::to_string(a) + " " + std::to_string(b);
}

// The tree as this worker finds it: folder -> parent, message -> folder;
// `formerParent`: a move under way when the worker died may not have left.
struct Tree {
  std::map<uint32_t, uint32_t> parent;
  std::map<uint32_t, uint32_t> messages;
  std::multimap<uint32_t, uint32_t> formerParent;
  std::set<uint32_t> damaged;  // list and cache disagree: awaits recovery
  std::vector<uint32_t> Below(uint32_t top) const {
    std::vector<uint32_t> out{top};
    auto under = [&](uint32_t f, uint32_t p) {
      if (f == p || std::find(out.begin(), out.end(), f) != out.end()) return false;
      if (parent.count(f) && parent.at(f) == p) return true;
      auto [lo, hi] = formerParent.equal_range(f);
      for (auto it = lo; it != hi; ++it)
        if (it->second == p) return true;
      return false;
    };
    for (size_t i = 0; i < out.size(); ++i)
      for (const auto& [f, p] : parent)
        if (under(f, out[i])) out.push_back(f);
    return out;
  }
  // The part of Below(top) whose every link is settled: no folder on the
  // way was cut in a move.
  std::vector<uint32_t> SurelyBelow(uint32_t top) const {
    std::vector<uint32_t> out{top};
    for (size_t i = 0; i < out.size(); ++i)
      for (const auto& [f, p] : parent)
        if (p == out[i] && f != p && !formerParent.count(f) &&
            std::find(out.begin(), out.end(), f) == out.end())
          out.push_back(f);
    return out;
  }
};

bool ReadTree(NXFolderSet& folders, Tree* tree) {
  tree->parent[0] = 0;
  std::vector<uint32_t> queue{0};
  std::set<uint32_t> seen{0};
  for (size_t i = 0; i < queue.size(); ++i) {
    NXFolder* f = folders.OpenFolder(queue[i]);
    if (!f) return false;
    std::vector<uint32_t> ids;
    f->GetFolderIds(&ids);
    for (uint32_t c : ids)
      if (seen.insert(c).second) {
        tree->parent[c] = queue[i];
        queue.push_back(c);
      }
    // A folder whose list and cache disagree waits for recovery: its
    // messages are left alone, as the program would until it has recovered.
    ids.clear();
    if (f->GetMessageIds(&ids)) {
      for (uint32_t m : ids) tree->messages[m] = queue[i];
    } else {
      tree->damaged.insert(queue[i]);
    }
    folders.ReleaseFolder(f);
  }
  return true;
}

template <class Map>
uint32_t Pick(const Map& m, std::mt19937& rng) {
  auto it = m.begin();
  std::advance(it, rng() % m.size());
  return it->first;
}

// A folder to put messages in, of those whose list and cache agree.
uint32_t PickSound(const Tree& tree, std::mt19937& rng) {
  std::vector<uint32_t> sound;
  for (const auto& [f, p] : tree.parent)
    if (!tree.damaged.count(f)) sound.push_back(f);
  return sound.empty() ? 0 : sound[rng() % sound.size()];
}

int Work(unsigned seed, const char* journalPath) {
  int fd = ::open(journalPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return 2;
  NXFolderSet folders;
  NXMessageSet messages;
  if (folders.LoadTree(u"\\S", &messages) != CRVN_SUCCESS || messages.Load(u"\\S", &folders) != CRVN_SUCCESS) return 3;
  // A failed step is journalled with its code before the worker gives up.
  auto fail = [fd](int step) {
    Journal(fd, Line('E', GetCorvaneError(), static_cast<uint32_t>(step)));
    return step;
  };
  Tree tree;
  if (!ReadTree(folders, &tree)) return fail(5);
  std::mt19937 rng(seed);
  for (;;) {
    unsigned op = rng() % 12;
    std::vector<uint32_t> user;
    for (const auto& [f, p] : tree.parent)
      if (f > 4) user.push_back(f);
    if (op < 2 && folders.GetUserFolderCount() < 12) {
      uint32_t parent = rng() % 2 ? 0 : Pick(tree.parent, rng);
      NXFolder* p = folders.OpenFolder(parent);
      uint32_t id = 0;
      Journal(fd, Line('f', parent));
      if (!p || !p->CreateFolder(u"f", &id)) return fail(10);
      folders.ReleaseFolder(p);
      Journal(fd, Line('F', id, parent));
      tree.parent[id] = parent;
    } else if (op < 5 || tree.messages.size() < 3) {
      uint32_t where = PickSound(tree, rng);
      NXFolder* f = folders.OpenFolder(where);
      uint32_t id = 0;
      if (!f || !f->CreateMessage(&id, 100)) return fail(11);
      folders.ReleaseFolder(f);
      Journal(fd, Line('C', id, where));
      tree.messages[id] = where;
    } else if (op < 7) {
      uint32_t id = Pick(tree.messages, rng), to = PickSound(tree, rng);
      NXFolder* src = folders.OpenFolder(tree.messages[id]);
      NXFolder* dst = folders.OpenFolder(to);
      if (!src || !dst) return fail(12);
      Journal(fd, Line('m', id, to));
      if (!src->MoveMessage(std::vector<uint32_t>{id}, dst)) return fail(13);
      Journal(fd, Line('M', id, to));
      folders.ReleaseFolder(src);
      folders.ReleaseFolder(dst);
      tree.messages[id] = to;
    } else if (op < 8) {
      uint32_t id = Pick(tree.messages, rng);
      NXFolder* f = folders.OpenFolder(tree.messages[id]);
      if (!f) return fail(14);
      Journal(fd, Line('r', id));
      if (!f->RemoveMessage(id)) return fail(15);
      Journal(fd, Line('R', id));
      folders.ReleaseFolder(f);
      tree.messages.erase(id);
    } else if (!user.empty() && op < 11) {
      uint32_t id = user[rng() % user.size()];
      uint32_t to = Pick(tree.parent, rng);
      std::vector<uint32_t> below = tree.Below(id);
      if (std::find(below.begin(), below.end(), to) != below.end() || to == tree.parent[id]) continue;
      NXFolder* from = folders.OpenFolder(tree.parent[id]);
      NXFolder* dst = folders.OpenFolder(to);
      if (!from || !dst) return fail(16);
      Journal(fd, Line('g', id, to));
      if (!from->MoveFolder(id, dst)) return fail(17);
      Journal(fd, Line('G', id, to));
      folders.ReleaseFolder(from);
      folders.ReleaseFolder(dst);
      tree.parent[id] = to;
    } else if (!user.empty()) {
      uint32_t id = user[rng() % user.size()];
      NXFolder* from = folders.OpenFolder(tree.parent[id]);
      if (!from) return fail(18);
      Journal(fd, Line('x', id));
      if (!from->RemoveFolder(id)) return fail(19);
      Journal(fd, Line('X', id));
      folders.ReleaseFolder(from);
      for (uint32_t f : tree.Below(id)) {
        tree.parent.erase(f);
        for (auto it = tree.messages.begin(); it != tree.messages.end();)
          it = it->second == f ? tree.messages.erase(it) : std::next(it);
      }
    }
  }
}

int RunWorkerIfAsked() {
  if (!std::getenv("CORVANE_FOLDER_WORKER")) return 0;
  _exit(Work(static_cast<unsigned>(std::atoi(std::getenv("CORVANE_FOLDER_SEED"))),
             std::getenv("CORVANE_FOLDER_JOURNAL")));
}
const int kWorker = RunWorkerIfAsked();

size_t Lines(const std::string& path) {
  std::string text = plat::test::ReadHostFile(path);
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// What the journal promises: finished folders and messages, and those a
// step was changing when the worker died.
struct Expected {
  Tree tree;
  std::set<uint32_t> maybeFolders, maybeMessages;
  // Messages of a folder whose removal was cut: their files may be gone
  // while the list still names them, so a later move does not bring them
  // back; only a new message under the id does.
  std::set<uint32_t> maybeDeleted;
  std::optional<uint32_t> creatingUnder;  // the journal ends in a folder creation
};

Expected ReadJournal(const std::string& path) {
  Expected e;
  for (uint32_t s = 0; s <= 4; ++s) e.tree.parent[s] = 0;
  std::istringstream in(plat::test::ReadHostFile(path));
  char op;
  uint32_t a = 0, b = 0;
  while (in >> op >> a >> b) {
    e.creatingUnder.reset();
    switch (op) {
      case 'f': e.creatingUnder = a; break;
      case 'F': e.tree.parent[a] = b; break;
      case 'C': e.tree.messages[a] = b; e.maybeMessages.erase(a); e.maybeDeleted.erase(a); break;
      case 'm': e.maybeMessages.insert(a); break;
      case 'M':
        e.tree.messages[a] = b;
        if (!e.maybeDeleted.count(a)) e.maybeMessages.erase(a);
        break;
      case 'r': e.maybeMessages.insert(a); break;
      case 'R': e.tree.messages.erase(a); e.maybeMessages.erase(a); e.maybeDeleted.erase(a); break;
      case 'g': e.tree.formerParent.emplace(a, e.tree.parent[a]); e.tree.parent[a] = b; break;
      case 'G': e.tree.parent[a] = b; e.tree.formerParent.erase(a); break;
      case 'E': ADD_FAILURE() << "worker step " << b << " failed with " << std::hex << a; break;
      case 'x':
        for (uint32_t f : e.tree.Below(a)) {
          e.maybeFolders.insert(f);
          for (const auto& [m, where] : e.tree.messages)
            if (where == f) {
              e.maybeMessages.insert(m);
              e.maybeDeleted.insert(m);
            }
        }
        break;
      case 'X': {
        // Only folders reached through settled parents surely went. One a
        // cut move left under either parent may live on under the other,
        // where the next worker may fill it: it stays, as a maybe.
        std::vector<uint32_t> gone = e.tree.SurelyBelow(a);
        for (uint32_t f : e.tree.Below(a)) {
          for (const auto& [m, where] : e.tree.messages)
            if (where == f) e.maybeMessages.insert(m);
          if (std::find(gone.begin(), gone.end(), f) == gone.end()) e.maybeFolders.insert(f);
        }
        for (uint32_t f : gone) e.tree.parent.erase(f);
        break;
      }
    }
  }
  return e;
}

// A creation cut after the new folder was listed leaves a folder the journal
// never named. The next worker may fill it and remove its parent, taking its
// messages along; unknown to the journal, those would look lost. So the
// folder is journalled here, under the parent the step named (its id may be
// one a cut removal freed). True if a line was added.
bool JournalCutCreation(const std::string& path, const Expected& e) {
  if (!e.creatingUnder) return false;
  NXFolderSet folders;
  NXMessageSet messages;
  if (folders.LoadTree(u"\\S", &messages) != CRVN_SUCCESS || messages.Load(u"\\S", &folders) != CRVN_SUCCESS)
    return false;
  NXFolder* parent = folders.OpenFolder(*e.creatingUnder);
  if (!parent) return false;
  std::vector<uint32_t> ids;
  parent->GetFolderIds(&ids);
  folders.ReleaseFolder(parent);
  std::string lines;
  for (uint32_t id : ids)
    if (!e.tree.parent.count(id) || e.maybeFolders.count(id)) lines += Line('F', id, *e.creatingUnder) + "\n";
  if (lines.empty()) return false;
  plat::test::WriteHostFile(path, plat::test::ReadHostFile(path) + lines);
  return true;
}

class FolderTreeProcessTest : public plat::test::DeviceRootTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::CreateDirectory(u"\\S"));
    NXFolderSet folders;
    ASSERT_EQ(folders.CreateTreeRoot(u"\\S"), CRVN_SUCCESS);
    ASSERT_EQ(NXMessageSet::CreateData(u"\\S"), CRVN_SUCCESS);
    NXMessageSet messages;
    ASSERT_EQ(folders.LoadTree(u"\\S", &messages), CRVN_SUCCESS);
    ASSERT_EQ(messages.Load(u"\\S", &folders), CRVN_SUCCESS);
    uint32_t id = 0;
    ASSERT_TRUE(folders.CreateFolder(&id));
    NXFolder* root = folders.OpenFolder(0);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(root->CreateFolder(u"std", &id));
    folders.ReleaseFolder(root);
  }

  // Reopens the store as a new process would: the tree loads, every folder
  // the journal finished is in it, every finished message is still stored
  // and owned by a folder of the tree.
  void Check(const Expected& e) {
    NXFolderSet folders;
    NXMessageSet messages;
    ASSERT_EQ(folders.LoadTree(u"\\S", &messages), CRVN_SUCCESS);
    ASSERT_EQ(messages.Load(u"\\S", &folders), CRVN_SUCCESS);
    std::vector<uint32_t> all;
    SetCorvaneError(CRVN_SUCCESS);
    folders.GetAllFolderIds(&all);
    ASSERT_EQ(GetCorvaneError(), CRVN_SUCCESS);
    std::set<uint32_t> tree(all.begin(), all.end());
    for (const auto& [f, p] : e.tree.parent) {
      if (!e.maybeFolders.count(f)) {
        EXPECT_TRUE(tree.count(f)) << "folder " << f;
      }
    }
    for (const auto& [m, where] : e.tree.messages) {
      if (e.maybeMessages.count(m)) continue;
      uint32_t owner = 0;
      ASSERT_TRUE(messages.GetEntry(m, &owner));
      EXPECT_TRUE(tree.count(owner)) << "message " << m << " in " << owner;
      EXPECT_NE(plat::GetFileAttributes(messages.MessagePath(m)), plat::INVALID_FILE_ATTRIBUTES) << m;
    }
  }
};

// A move cut after the new parent listed the folder leaves it under one of
// the two after the next load. Removing the other must not count the folder
// as gone: mail put in it afterwards goes with the parent that kept it.
TEST_F(FolderTreeProcessTest, MailInAFolderACutMoveLeftBehindGoesWithItsParent) {
  const std::string journal = root_.host() + "/journal";
  std::string lines;
  uint32_t p1 = 0, y = 0, a = 0;
  {
    NXFolderSet folders;
    NXMessageSet messages;
    ASSERT_EQ(folders.LoadTree(u"\\S", &messages), CRVN_SUCCESS);
    ASSERT_EQ(messages.Load(u"\\S", &folders), CRVN_SUCCESS);
    NXFolder* root = folders.OpenFolder(0);
    ASSERT_TRUE(root->CreateFolder(u"p", &p1));
    ASSERT_TRUE(root->CreateFolder(u"y", &y));
    NXFolder* from = folders.OpenFolder(p1);
    NXFolder* to = folders.OpenFolder(y);
    ASSERT_TRUE(from->CreateFolder(u"a", &a));
    // The move's first save only: the folder is listed under both parents.
    ASSERT_EQ(to->AddFolderEntry(FolderEntryRec{0, a, u"a"}), CRVN_SUCCESS);
    folders.ReleaseFolder(to);
    folders.ReleaseFolder(from);
    folders.ReleaseFolder(root);
    lines += Line('F', p1, 0) + "\n" + Line('F', y, 0) + "\n" + Line('F', a, p1) + "\n" + Line('g', a, y) + "\n";
  }
  NXFolderSet folders;
  NXMessageSet messages;
  ASSERT_EQ(folders.LoadTree(u"\\S", &messages), CRVN_SUCCESS);
  ASSERT_EQ(messages.Load(u"\\S", &folders), CRVN_SUCCESS);
  Tree found;
  ASSERT_TRUE(ReadTree(folders, &found));
  ASSERT_TRUE(found.parent.at(a) == p1 || found.parent.at(a) == y);
  const uint32_t kept = found.parent.at(a), other = kept == p1 ? y : p1;
  NXFolder* root = folders.OpenFolder(0);
  lines += Line('x', other) + "\n";
  ASSERT_TRUE(root->RemoveFolder(other));
  lines += Line('X', other) + "\n";
  NXFolder* inA = folders.OpenFolder(a);
  ASSERT_NE(inA, nullptr);
  for (int i = 0; i < 2; ++i) {
    uint32_t id = 0;
    ASSERT_TRUE(inA->CreateMessage(&id, 100));
    lines += Line('C', id, a) + "\n";
  }
  folders.ReleaseFolder(inA);
  lines += Line('x', kept) + "\n";
  ASSERT_TRUE(root->RemoveFolder(kept));
  lines += Line('X', kept) + "\n";
  folders.ReleaseFolder(root);
  plat::test::WriteHostFile(journal, lines);
  Check(ReadJournal(journal));
}

// A folder removal cut after its messages' files went leaves them listed.
// Moving such a message later does not make it a finished one again.
TEST_F(FolderTreeProcessTest, AMessageACutRemovalDeletedStaysUnpromisedWhenMovedLater) {
  const std::string journal = root_.host() + "/journal";
  NXFolderSet folders;
  NXMessageSet messages;
  ASSERT_EQ(folders.LoadTree(u"\\S", &messages), CRVN_SUCCESS);
  ASSERT_EQ(messages.Load(u"\\S", &folders), CRVN_SUCCESS);
  NXFolder* root = folders.OpenFolder(0);
  uint32_t doomed = 0, id = 0;
  ASSERT_TRUE(root->CreateFolder(u"d", &doomed));
  NXFolder* from = folders.OpenFolder(doomed);
  ASSERT_TRUE(from->CreateMessage(&id, 100));
  // Where the removal was cut: the file is gone, the list still names it.
  ASSERT_TRUE(plat::DeleteFile(messages.MessagePath(id)));
  NXFolder* to = folders.OpenFolder(1);
  ASSERT_TRUE(from->MoveMessage(std::vector<uint32_t>{id}, to));
  folders.ReleaseFolder(to);
  folders.ReleaseFolder(from);
  folders.ReleaseFolder(root);
  plat::test::WriteHostFile(journal, Line('F', doomed, 0) + "\n" + Line('C', id, doomed) + "\n" + Line('x', doomed) +
                                         "\n" + Line('m', id, 1) + "\n" + Line('M', id, 1) + "\n");
  Check(ReadJournal(journal));
}

TEST_F(FolderTreeProcessTest, KilledAtAnyMomentTheTreeLoadsWithEverythingFinished) {
  const std::string journal = root_.host() + "/journal";
  std::mt19937 rng(777);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    pid_t pid = fork();
    if (pid == 0) {
      setenv("CORVANE_DEVICE_ROOT", root_.host().c_str(), 1);
      setenv("CORVANE_FOLDER_WORKER", "1", 1);
      setenv("CORVANE_FOLDER_SEED", std::to_string(500 + round).c_str(), 1);
      setenv("CORVANE_FOLDER_JOURNAL", journal.c_str(), 1);
      execl("/proc/self/exe", "folder_worker", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    const size_t lines = Lines(journal) + 3 + rng() % 10;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Lines(journal) < lines && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    Expected e = ReadJournal(journal);
    ASSERT_TRUE(WIFSIGNALED(status)) << "worker ended by itself: " << WEXITSTATUS(status);
    if (JournalCutCreation(journal, e)) e = ReadJournal(journal);
    Check(e);
    if (HasFatalFailure()) return;
  }
  // The workers got through every kind of step.
  const std::string text = plat::test::ReadHostFile(journal);
  for (const char* done : {"F ", "C ", "M ", "R ", "G ", "X "})
    EXPECT_NE(text.find(std::string("\n") + done), std::string::npos) << done;
}

}  // namespace
