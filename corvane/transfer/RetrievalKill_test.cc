// An account's store under SIGKILL at random moments while a worker process
// retrieves mail from the real Dovecot and creates, moves and removes
// messages and folders. After each kill the store is opened as the next
// start would open it (no manual recovery) and must hold: every folder opens
// with its header cache; no message empty, mixed or stored twice; every
// message whose UID was recorded (UID.list, or up to LastUID.ini) and every
// acknowledged local message present; nothing acknowledged as removed. A
// last uncut retrieval then leaves every server message exactly once.
//
// The CI run lasts a few seconds. The long run:
//   CORVANE_KILL_ROUNDS=1000 scripts/test.sh -R RetrievalKill --timeout 7200 -V
// (-V shows the figures, printed at the end).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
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
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/sockets/SocketTestHooks.h"
#include "tests/servers/TestServers.h"

namespace {

using corvane::test::ServerKind;
using corvane::test::TestServers;
using Folder = std::unique_ptr<NXFolderInterface>;
using Message = std::unique_ptr<NXMessageInterface>;

// Folder ids as the store hands them out; the worker opens the inbox by this number, not by name.
constexpr uint32_t kInbox = 1;
constexpr int kServerMessages = 120;

// Rebuilds the same text from the same number each time, so Check can compare whole messages
// without keeping copies. Length and letter both vary with i: for 110 the body is 1500 + 4070 %
// 4000 = 1570 bytes of 'g' (110 % 26 = 6).
std::string ServerText(int i) {
  return "From: s@example.jp\r\nTo: me@example.jp\r\nSubject: m" + std::to_string(i) +
         "\r\nDate: Mon, 14 Dec 2026 10:00:00 +0900\r\n\r\n" + std::string(1500 + i * 37 % 4000, 'a' + i % 26) +
         "\r\n";
}

std::string LocalText(const std::string& subject) {
  return "Subject: " + subject + "\r\nFrom: l@example.jp\r\n\r\n" + std::string(900, 'L') + "\r\n";
}

std::string SubjectOf(const std::string& text) {
  // A missing header leaves `at` at npos, which is carried into `end`, so both a missing header
  // and a missing line end give an empty subject. The 9 is the length of "Subject: ".
  size_t at = text.find("Subject: ");
  size_t end = at == std::string::npos ? at : text.find("\r\n", at);
  return end == std::string::npos ? "" : text.substr(at + 9, end - at - 9);
}

// The text a subject stands for.
std::string Expected(const std::string& subject) {
  // "m17" gives ServerText(17); anything else, an empty subject included, is taken as local text.
  if (subject.size() > 1 && subject[0] == 'm') return ServerText(std::atoi(subject.c_str() + 1));
  return LocalText(subject);
}

// Each line goes out in one write without user-space buffering, so once this returns a SIGKILL of
// the worker cannot take the line back. A short write ends the worker, which the parent reports as
// a worker that stopped on its own.
void Journal(int fd, const std::string& line) {
  std::string l = line + "\n";
  if (::write(fd, l.data(), l.size()) != static_cast<ssize_t>(l.size())) _exit(4);
}

// The worker: runs until killed.
int Work(unsigned seed, const char* journalPath) {
  // O_APPEND lets each round's worker add to the same journal, so what an earlier round
  // acknowledged is still demanded after later kills. The return values below become the exit
  // status that the parent prints.
  int journal = ::open(journalPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (journal < 0) return 2;
  std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(u"mail", u""));
  if (!account) return 3;
  std::unique_ptr<NXStorageInterface> store(account->OpenStorage());
  if (!store) return 4;
  Folder root(store->OpenRootFolder());
  if (!root) return 5;
  const uint32_t side = 5;  // the user folder made at set-up (after the root and the four trays)
  std::mt19937 rng(seed);
  NXRASController ras;
  NXRetriever retriever;
  for (int n = 0;; ++n) {
    // Out of ten draws: 0-2 retrieve, 3-4 create, 5-6 move, 7 remove, 8-9 make or remove folders.
    const unsigned op = rng() % 10;
    if (op < 3) {
      retriever.RetrieveMessages(account.get(), &ras, "");
    } else if (op < 5) {
      Folder f(store->OpenFolder(rng() % 2 ? kInbox : side));
      uint32_t id = 0;
      // Seed and step together keep the subject unique over all rounds (seed 1, step 17: "L1-17");
      // the check for messages stored twice counts by subject and depends on that.
      const std::string subject = "L" + std::to_string(seed) + "-" + std::to_string(n);
      if (!f || !f->CreateMessage(&id)) continue;
      Message m(f->OpenMessage(id));
      // Noted only after Write has succeeded. A kill between the two leaves a stored message
      // without a line, which the parent does not object to.
      if (m && m->Write(LocalText(subject))) Journal(journal, "C " + subject);
    } else if (op < 7) {
      Folder from(store->OpenFolder(rng() % 2 ? kInbox : side));
      std::vector<uint32_t> ids;
      if (!from || !from->GetMessageIds(&ids) || ids.empty()) continue;
      uint32_t id = ids[rng() % ids.size()];
      from.reset();
      // Moves are not journalled: the subject stays live, and the parent looks for it in whichever
      // folder it ended up. The target is drawn separately and may be the folder the message is
      // already in.
      store->MoveMessage(id, rng() % 2 ? kInbox : side);
    } else if (op < 8) {
      Folder from(store->OpenFolder(rng() % 2 ? kInbox : side));
      std::vector<uint32_t> ids;
      if (!from || !from->GetMessageIds(&ids) || ids.empty()) continue;
      uint32_t id = ids[rng() % ids.size()];
      std::string text;
      {
        // The inner scope closes the message before it is removed further down.
        Message m(store->OpenMessage(id));
        if (!m || !m->Read(&text)) continue;
      }
      const std::string subject = SubjectOf(text);
      if (subject.empty() || subject[0] != 'L') continue;  // server mail stays
      from.reset();
      // The intent is noted before the removal and the result after it. Killed in between, the
      // journal holds "R" without "D", and the parent then accepts the message either present or
      // gone. Writing "R" afterwards would make a finished but unnoted removal look like a loss.
      Journal(journal, "R " + subject);
      if (store->RemoveMessage(id)) Journal(journal, "D " + subject);
    } else {
      std::vector<uint32_t> now, made;
      root->GetFolderIds(&now);
      for (uint32_t k : now)
        if (k > side && k <= 0xFFFF) made.push_back(k);  // empty folders made here
      // With more than three such folders one is always removed, so their number stays at four or
      // below; otherwise a coin decides. Results are ignored here, since the parent only requires
      // that the folders it finds can be opened.
      if (made.size() > 3 || rng() % 2) {
        if (!made.empty()) root->RemoveFolder(made[rng() % made.size()]);
      } else {
        uint32_t id = 0;
        root->CreateFolder(u"F" + std::u16string(1, u'0' + n % 10), &id);
      }
    }
  }
}

// In the test process the variable is unset and this returns 0. In a worker it does not return:
// _exit ends the process without running static destructors or any test.
int RunWorkerIfAsked() {
  const char* seed = std::getenv("CORVANE_KILL_WORKER");
  if (!seed) return 0;
  if (const char* ca = std::getenv("CORVANE_TEST_CA_FILE")) plat::test::SetExtraTrustedCaFile(ca);
  _exit(Work(static_cast<unsigned>(std::atoi(seed)), std::getenv("CORVANE_KILL_JOURNAL")));
}
// Initialised before main, which is how the re-executed test binary turns into a worker before
// GoogleTest starts.
const int kWorker = RunWorkerIfAsked();

// Fixture that owns the account, the mail server and the journal path for all rounds of a test.
// The counters add up over the rounds and feed only the printed figures; the verdict comes from
// the ADD_FAILURE beside each of them.
class RetrievalKillTest : public plat::test::DeviceRootTest {
 protected:
  void SetUp() override {
    CORVANE_REQUIRE_TEST_SERVERS();
    plat::test::ResetConnMgr();
    NXAccountForgetNames();
    ASSERT_TRUE(SetRegistryValue(plat::HKEY_CURRENT_USER, kNXProgramKey, u"DataPath", u"\\Accounts\\"));
    ASSERT_TRUE(plat::CreateDirectory(u"\\Accounts"));
    NXAccountCreator creator;
    ASSERT_TRUE(creator.CreateFolders(u"mail")) << std::hex << GetCorvaneError();
    account_.reset(NXAccountInfoInterface::OpenAccountInfo(u"mail", u""));
    ASSERT_TRUE(account_);
    NXAccountInfoInterface::Attributes a;
    a.mask0 = (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 8);
    a.strPopServerName = u"127.0.0.1";
    a.uiPopServerPort = 110;
    a.strPopUserName = u"testuser";
    a.strPopPasswd = u"testpass";
    a.bMessageLeavingEnabled = false;  // leave the mail on the server
    ASSERT_TRUE(account_->SetAccountInfoAttributes(a)) << std::hex << GetCorvaneError();
    {
      std::unique_ptr<NXStorageInterface> store(account_->OpenStorage());
      Folder root(store->OpenRootFolder());
      uint32_t id = 0;
      // The worker addresses this folder by its fixed id, so a folder created before it would
      // shift the number and break `side` in Work.
      ASSERT_TRUE(root->CreateFolder(u"side", &id));
    }
    // Dovecot offers STLS: its CA is trusted, as a public one would be.
    corvane::test::TestServers::TrustCaWhileRunning(plat::test::SetExtraTrustedCaFile);
    ASSERT_TRUE(servers_.Start({ServerKind::Pop3}));
    // The order matters: RecordedServerMessages takes the message with UID number n to be
    // ServerText(n - 1).
    for (int i = 0; i < kServerMessages; ++i) servers_.AddPop3Message(ServerText(i));
    journal_ = root_.host() + "/journal";
  }
  void TearDown() override {
    account_.reset();
    NXAccountForgetNames();
    plat::test::ResetConnMgr();
  }

  // The UIDs recorded: UID.list, and LastUID.ini with every UID before it
  // (Dovecot's UIDs start with the message's 8-digit hex number).
  std::set<int> RecordedServerMessages() {
    std::set<int> out;
    std::vector<std::u16string> uids;
    account_->GetUIDL(&uids);
    std::u16string last;
    if (account_->GetLastUID(&last)) uids.push_back(last);
    for (const auto& u : uids) {
      // A UID starting "0000000a" gives n = 10. In the list it stands for message 9 alone; as the
      // last UID it stands for messages 0 to 9. Text that does not parse as hex gives 0 and adds
      // nothing.
      std::string hex(u.begin(), u.begin() + std::min<size_t>(8, u.size()));
      int n = static_cast<int>(std::strtol(hex.c_str(), nullptr, 16));
      if (u == last) {
        for (int i = 1; i <= n; ++i) out.insert(i - 1);
      } else if (n > 0) {
        out.insert(n - 1);
      }
    }
    return out;
  }

  // Opens the store as the next start would and checks it; subject -> count.
  std::map<std::string, int> Check(const std::string& round) {
    SCOPED_TRACE(round);
    std::map<std::string, int> subjects;
    std::unique_ptr<NXStorageInterface> store(account_->OpenStorage());
    // ADD_FAILURE rather than ASSERT, as GoogleTest's fatal assertions need a function returning
    // void. The empty map returned here makes the caller report the acknowledged messages as lost
    // too.
    if (!store) {
      ADD_FAILURE() << "store does not open: " << std::hex << GetCorvaneError();
      return subjects;
    }
    // Breadth-first from the root, 0. The queue grows while it is walked, hence the index instead
    // of an iterator.
    std::vector<uint32_t> queue{0};
    for (size_t i = 0; i < queue.size(); ++i) {
      Folder f(queue[i] == 0 ? store->OpenRootFolder() : store->OpenFolder(queue[i]));
      if (!f) {
        ADD_FAILURE() << "folder " << queue[i] << " does not open: " << std::hex << store->GetErrorInfo();
        ++failures_;
        continue;
      }
      std::vector<uint32_t> kids, ids;
      f->GetFolderIds(&kids);
      for (uint32_t k : kids)
        if (k <= 0xFFFF) queue.push_back(k);
      f->GetMessageIds(&ids);
      // One element more than needed, so data() points at real storage even for a folder without
      // messages.
      std::vector<NXFolderInterface::FolderMsgHeader> headers(ids.size() + 1);
      if (!f->LoadMessageHeader(headers.data(), static_cast<uint32_t>(ids.size()))) {
        ADD_FAILURE() << "folder " << queue[i] << " header cache: " << std::hex << f->GetErrorInfo();
        ++failures_;
      }
      for (uint32_t id : ids) {
        Message m(store->OpenMessage(id));
        std::string text;
        if (!m || !m->Read(&text) || text.empty()) {
          ADD_FAILURE() << "message " << id << " empty or unreadable";
          ++empty_;
          continue;
        }
        const std::string subject = SubjectOf(text);
        // The expected text is rebuilt from the subject found, so a header followed by another
        // message's body, or a truncated body, shows up here. It shares a counter with the empty
        // ones.
        if (text != Expected(subject)) {
          ADD_FAILURE() << "message " << id << " (" << subject << ") mixed";
          ++empty_;
        }
        // Equality with 2 reports a subject once, however many further copies turn up.
        if (++subjects[subject] == 2) {
          ADD_FAILURE() << subject << " stored twice";
          ++doubled_;
        }
      }
    }
    return subjects;
  }

  std::unique_ptr<NXAccountInfoInterface> account_;
  TestServers servers_;
  std::string journal_;
  int failures_ = 0, empty_ = 0, doubled_ = 0, lost_ = 0, acknowledged_ = 0;
  long checked_ = 0;
};

TEST_F(RetrievalKillTest, KilledWorkLosesNothingAcknowledgedAndStoresNothingTwice) {
  const char* env = std::getenv("CORVANE_KILL_ROUNDS");
  // Zero, from an unset variable or an unreadable number, selects the timed run: at least five
  // rounds, then more until three seconds have passed.
  const int rounds = env ? std::atoi(env) : 0;
  const auto budget = std::chrono::seconds(3);  // the CI run, when no count is asked
  const auto start = std::chrono::steady_clock::now();
  // A fixed seed repeats the sequence of delays, though where in its work a worker is hit still
  // depends on scheduling.
  std::mt19937 rng(4242);
  int done = 0;
  for (int round = 0; rounds ? round < rounds : (round < 5 || std::chrono::steady_clock::now() - start < budget);
       ++round) {
    pid_t pid = ::fork();
    if (pid == 0) {
      // Set in the forked child only, so the parent never sees the worker variable. The exec then
      // gives the worker a fresh process with none of the parent's open store objects.
      setenv("CORVANE_KILL_WORKER", std::to_string(round + 1).c_str(), 1);
      setenv("CORVANE_KILL_JOURNAL", journal_.c_str(), 1);
      setenv("CORVANE_TEST_CA_FILE", servers_.CaFile().c_str(), 1);
      setenv("CORVANE_DEVICE_ROOT", root_.host().c_str(), 1);
      execl("/proc/self/exe", "kill_worker", static_cast<char*>(nullptr));
      _exit(127);
    }
    ::usleep(std::uniform_int_distribution<int>(30000, 400000)(rng));
    ::kill(pid, SIGKILL);
    int status = 0;
    // Reaping the worker first makes sure it is gone before the store is opened for checking.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the worker stopped on its own: " << WEXITSTATUS(status);
    ++done;

    const std::map<std::string, int> subjects = Check("round " + std::to_string(round));
    // One direction only: a recorded message must be stored, while one stored but not yet recorded
    // is accepted at this point.
    for (int i : RecordedServerMessages()) {
      if (!subjects.count("m" + std::to_string(i))) {
        ADD_FAILURE() << "round " << round << ": m" << i << " was recorded but is not stored";
        ++lost_;
      }
    }
    // The whole journal is replayed from the first round on. "C" makes a subject live and "R" ends
    // the claim; a "D" subject that is still in the store is a failure.
    std::istringstream in(plat::test::ReadHostFile(journal_));
    std::string op, subject;
    std::set<std::string> live;
    while (in >> op >> subject) {
      if (op == "C") live.insert(subject);
      else if (op == "R") live.erase(subject);
      else if (op == "D" && subjects.count(subject)) ADD_FAILURE() << subject << " removed but back";
    }
    const int acknowledged = static_cast<int>(RecordedServerMessages().size() + live.size());
    acknowledged_ = std::max(acknowledged_, acknowledged);
    checked_ += acknowledged;
    for (const auto& s : live) {
      if (!subjects.count(s)) {
        ADD_FAILURE() << "round " << round << ": " << s << " acknowledged but not stored";
        ++lost_;
      }
    }
    // Stops at the first bad round, before another worker can change the store any further.
    if (HasFailure()) break;
  }
  // Whatever the kills left, one whole run fetches the rest, once each.
  NXRASController ras;
  NXRetriever retriever;
  retriever.RetrieveMessages(account_.get(), &ras, "");
  std::map<std::string, int> subjects = Check("final");
  // operator[] yields 0 for a subject that was not found, so a missing message fails as 0 and a
  // duplicate as 2 or more.
  for (int i = 0; i < kServerMessages; ++i) EXPECT_EQ(subjects["m" + std::to_string(i)], 1) << "m" << i;
  std::fprintf(stderr,
               "kill rounds %d: up to %d messages acknowledged at once (%ld checks of an acknowledged message after a "
               "kill), %d lost, %d empty or mixed, %d stored twice, %d folders not opening\n",
               done, acknowledged_, checked_, lost_, empty_, doubled_, failures_);
  (void)kWorker;
}

}  // namespace
