// The message store under several processes: a worker killed with SIGKILL at
// random moments, and two workers on one folder at once. Workers are this
// test binary started again with CORVANE_STORE_WORKER set; they write a
// journal line after each step has returned, which the parent checks the
// store against.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXMessageSet.h"
#include "corvane/store/NXMessageSetSimpleOwner.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

constexpr uint32_t kFolder = 1;

// The text follows from id and generation alone, so the parent can rebuild it without having seen
// the write. Id 5 at generation 2 has 1500 + (185 + 22) % 3000 = 1707 letters 'h'. The next
// generation differs in both letter and length, so a mixture of two versions matches neither.
std::string Text(uint32_t id, uint32_t gen) {
  std::string s = "Subject: m" + std::to_string(id) + " g" + std::to_string(gen) + "\r\n\r\n";
  s.append(1500 + (id * 37 + gen * 11) % 3000, static_cast<char>('a' + (id + gen) % 26));
  return s;
}

// The line goes out in one write on a descriptor opened for appending, so lines of two workers do
// not mix. A short write ends the worker at once, since the parent could no longer trust the
// journal.
void Journal(int fd, const std::string& line) {
  std::string l = line + "\n";
  if (::write(fd, l.data(), l.size()) != static_cast<ssize_t>(l.size())) _exit(4);
}

// Creates, rewrites and removes messages of the folder; `ops` < 0: until killed.
int Work(int ops, unsigned seed, const char* journalPath) {
  // The seed doubles as the worker's number in its journal lines, so workers running together need
  // different seeds.
  const std::string w = std::to_string(seed) + " ";
  int fd = ::open(journalPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return 2;
  NXMessageSetSimpleOwner owner(u"\\S");
  NXMessageSet set;
  if (set.Load(u"\\S", &owner) != CRVN_SUCCESS) return 3;
  std::mt19937 rng(seed);
  // Holds only ids this process created, so a worker never rewrites or removes messages of another
  // worker or of an earlier round.
  std::vector<uint32_t> mine;
  std::map<uint32_t, uint32_t> gens;
  for (int i = 0; ops < 0 || i < ops; ++i) {
    unsigned op = rng() % 10;
    // Draws 0 to 3 create, 4 to 6 rewrite and 7 to 9 remove. With fewer than two messages it
    // creates whatever was drawn, so the other branches never pick from an empty list.
    if (op < 4 || mine.size() < 2) {
      uint32_t id = 0;
      if (!owner.CreateMessageIn(set, kFolder, 4000, &id)) {
        Journal(fd, "E " + w + std::to_string(GetCorvaneError()));
        return 10;
      }
      NXMessageInterface m(set.OpenMessage(id));
      if (!m.Write(Text(id, 0))) return 11;
      NXMessageInterface::Attributes a;
      a.mask = NXMessageInterface::kUnread | NXMessageInterface::kShortSubject;
      a.unread = 1;
      a.shortSubject = u"m" + std::u16string(1, char16_t(u'0' + id % 10));
      if (!m.SetAttributes(a)) return 12;
      // Written only once text and attributes are both in place. A worker killed earlier leaves a
      // message the journal does not know, which the inexact check allows.
      Journal(fd, "C " + w + std::to_string(id));
      mine.push_back(id);
      gens[id] = 0;
    } else if (op < 7) {
      uint32_t id = mine[rng() % mine.size()];
      uint32_t gen = gens[id] + 1;
      // Noted before the write, and "w" after it: a kill in between leaves it open which of the
      // two generations is on disk, and the parent accepts either.
      Journal(fd, "W " + w + std::to_string(id) + " " + std::to_string(gen));
      NXMessageInterface m(set.OpenMessage(id));
      if (!m.Write(Text(id, gen))) return 13;
      gens[id] = gen;
      Journal(fd, "w " + w + std::to_string(id) + " " + std::to_string(gen));
    } else {
      size_t at = rng() % mine.size();
      uint32_t id = mine[at];
      // Noted before the removal, since from here on a kill may leave the message there, gone or
      // half removed.
      Journal(fd, "R " + w + std::to_string(id));
      if (!owner.RemoveMessagesIn(set, kFolder, {id})) return 14;
      Journal(fd, "D " + w + std::to_string(id));
      mine.erase(mine.begin() + static_cast<long>(at));
    }
  }
  return 0;
}

// Does nothing in the parent, where the variable is unset. In a worker it never returns: _exit
// hands Work's result to the parent as the exit status.
int RunWorkerIfAsked() {
  const char* ops = std::getenv("CORVANE_STORE_WORKER");
  if (!ops) return 0;
  _exit(Work(std::atoi(ops), static_cast<unsigned>(std::atoi(std::getenv("CORVANE_STORE_SEED"))),
             std::getenv("CORVANE_STORE_JOURNAL")));
}
// Its initialisation runs the worker ahead of main, so a worker process does not get as far as
// running the tests.
const int kWorker = RunWorkerIfAsked();

// The variables are set in the child after the fork, so the parent's own environment stays free of
// them. The child then starts this binary afresh with the parent's device root; 127 means that the
// start failed.
pid_t StartWorker(const std::string& root, int ops, unsigned seed, const std::string& journal) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("CORVANE_DEVICE_ROOT", root.c_str(), 1);
    setenv("CORVANE_STORE_WORKER", std::to_string(ops).c_str(), 1);
    setenv("CORVANE_STORE_SEED", std::to_string(seed).c_str(), 1);
    setenv("CORVANE_STORE_JOURNAL", journal.c_str(), 1);
    execl("/proc/self/exe", "store_worker", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// What the journals say each message may hold.
struct Expected {
  std::map<uint32_t, std::set<uint32_t>> live;  // id -> acceptable generations
  std::set<uint32_t> maybe;                      // removal under way when killed
  std::set<uint32_t> removed;
};

// Workers share one journal (appends are whole lines, in the order the steps
// returned). An id freed by one worker may be taken by another before the
// first has noted the removal, so a removal counts only when the id's last
// event is that worker's own start of it.
void ReadJournal(const std::string& path, Expected* e) {
  std::istringstream in(plat::test::ReadHostFile(path));
  std::map<uint32_t, std::pair<std::string, uint32_t>> last;  // id -> (op, worker)
  std::string op;
  uint32_t worker = 0, id = 0, gen = 0;
  // The third field is an id except on an "E" line, where it is the error code; "W" and "w" lines
  // carry a generation as well, read in their branches.
  while (in >> op >> worker >> id) {
    if (op == "E") {
      ADD_FAILURE() << "worker " << worker << " failed with " << std::hex << id;
    } else if (op == "C") {
      // An id can be taken again after a removal, so its creation wipes whatever was noted about
      // it before.
      e->live[id] = {0};
      e->removed.erase(id);
      e->maybe.erase(id);
    } else if (op == "W" && in >> gen) {
      // Adds to the set, while "w" replaces it: C, then W 1, gives {0, 1}, and the following w 1
      // leaves {1}.
      e->live[id].insert(gen);
    } else if (op == "w" && in >> gen) {
      e->live[id] = {gen};
    } else if (op == "R") {
      e->live.erase(id);
      e->maybe.insert(id);
    } else if (op == "D") {
      // With "R 1 7", "C 2 7", "D 1 7" the last event of id 7 is worker 2's creation, so worker
      // 1's late "D" is passed over and 7 stays live.
      if (last[id] == std::pair<std::string, uint32_t>{"R", worker}) {
        e->maybe.erase(id);
        e->removed.insert(id);
      }
    }
    if (op != "E") last[id] = {op, worker};
  }
}

// Counts line ends, so a line still without its end is not counted.
size_t Lines(const std::string& path) {
  std::string text = plat::test::ReadHostFile(path);
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

class StoreProcessTest : public plat::test::DeviceRootTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::CreateDirectory(u"\\S"));
    ASSERT_EQ(NXMessageSet::CreateData(u"\\S"), CRVN_SUCCESS);
    NXMessageSetSimpleOwner owner(u"\\S");
    ASSERT_TRUE(owner.CreateFolderFiles(kFolder));
  }

  // Reopens the store as a new process would and checks it against the journal.
  void Check(const Expected& e, bool exact) {
    NXMessageSetSimpleOwner owner(u"\\S");
    NXMessageSet set;
    ASSERT_EQ(set.Load(u"\\S", &owner), CRVN_SUCCESS);
    NXMessageSetSimpleOwner::Folder* folder = owner.Get(kFolder);
    ASSERT_NE(folder, nullptr) << std::hex << GetCorvaneError();
    std::vector<uint32_t> listed;
    folder->list.GetIds(&listed);
    // The spare record gives ReadAll a real buffer even when live() is 0. It is popped before the
    // ids are collected, or its id would count as a cached message.
    std::vector<NXFolderMsgHeader> recs(folder->cache.live() + 1);
    ASSERT_TRUE(folder->cache.ReadAll(recs.data(), folder->cache.live())) << std::hex << GetCorvaneError();
    std::set<uint32_t> cached;
    recs.pop_back();
    for (const auto& r : recs) cached.insert(r.messageId);

    for (const auto& [id, gens] : e.live) {
      SCOPED_TRACE(id);
      uint32_t in_folder = 0;
      ASSERT_TRUE(set.GetEntry(id, &in_folder));
      EXPECT_EQ(in_folder, kFolder);
      NXMessageInterface m(set.OpenMessage(id));
      std::string text;
      ASSERT_TRUE(m.Read(&text)) << std::hex << GetCorvaneError();
      bool known = false;
      // The whole text must equal one acceptable generation, so a torn or mixed rewrite fails.
      for (uint32_t g : gens) known = known || text == Text(id, g);
      EXPECT_TRUE(known) << text.substr(0, 20);
      MessageEntryRec rec;
      ASSERT_TRUE(folder->list.Find(id, &rec));
      // The flag was set before the "C" line was written, and later rewrites must not lose it.
      EXPECT_EQ(rec.unread, 1);
      EXPECT_TRUE(cached.count(id));
    }
    for (uint32_t id : e.removed) {
      uint32_t in_folder = 0;
      ASSERT_TRUE(set.GetEntry(id, &in_folder));
      if (!e.live.count(id)) {
        EXPECT_EQ(in_folder, 0xFFFFFFFFu) << id;
      }
    }
    // List, cache and table can be held to the journal's count only when every worker ended by
    // itself; a kill may leave a message that was begun but not yet noted.
    if (exact) {
      EXPECT_EQ(listed.size(), e.live.size());
      EXPECT_EQ(cached.size(), e.live.size());
      EXPECT_EQ(set.ids().GetCount(), e.live.size());
    }
  }
};

// Store and journal are carried through all 15 rounds, and the expectation is rebuilt from the
// whole journal each time. Every round therefore also checks what earlier workers left and the new
// worker's start on a store cut off in mid-step.
TEST_F(StoreProcessTest, KilledAtAnyMomentTheStoreReopensWithEveryFinishedMessage) {
  const std::string journal = root_.host() + "/journal";
  std::mt19937 rng(12345);
  Expected e;
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE(round);
    pid_t pid = StartWorker(root_.host(), -1, 1000 + round, journal);
    ASSERT_GT(pid, 0);
    // Kill after a few more journal lines and a random moment more, so the
    // worker always gets somewhere however loaded the machine is.
    const size_t lines = Lines(journal) + 1 + rng() % 3;
    // Bounds the wait for a worker that makes no progress; after 20 seconds it is killed all the
    // same.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Lines(journal) < lines && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 30000));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // With ops at -1 the worker ends by itself only on an error, so a normal exit is a failure and
    // its status tells which step of Work gave up.
    ASSERT_TRUE(WIFSIGNALED(status)) << "worker ended by itself: " << WEXITSTATUS(status);
    e = Expected{};
    ReadJournal(journal, &e);
    Check(e, false);
    // A failed ASSERT in Check returns only from Check, so the loop has to stop itself.
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(e.live.size() + e.removed.size(), 10u);  // the workers got work done
}

TEST_F(StoreProcessTest, TwoProcessesOnOneFolderLoseNothingAndFinish) {
  const std::string journal = root_.host() + "/journal";
  pid_t a = StartWorker(root_.host(), 40, 1, journal);
  pid_t b = StartWorker(root_.host(), 40, 2, journal);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int done = 0;
  while (done < 2 && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // Does not block and gives 0 while both workers still run, so the deadline is looked at about
    // every 20 ms.
    pid_t p = waitpid(-1, &status, WNOHANG);
    if (p > 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker failed: " << WEXITSTATUS(status);
      ++done;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (done < 2) {
    kill(a, SIGKILL);
    kill(b, SIGKILL);
    // Reaps both children before failing, so neither is left writing in the store while the
    // fixture is taken down.
    while (waitpid(-1, nullptr, 0) > 0) {
    }
    FAIL() << "the workers did not finish in time (deadlock?)";
  }
  Expected e;
  ReadJournal(journal, &e);
  // Both workers ran to their end, so each removal that was begun must also have been finished,
  // and the exact counts apply.
  EXPECT_TRUE(e.maybe.empty());
  Check(e, true);
}

}  // namespace
