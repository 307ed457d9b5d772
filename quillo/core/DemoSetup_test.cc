// The demo of scripts/run.sh: what its setup tool prepares is an account that
// really receives the sample mails and sends its outbox through the servers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/connmgr/ConnMgrTestHooks.h"
#include "platform/contacts/ContactStore.h"
#include "platform/text/CodePage.h"
#include "platform/time/TimeTestHooks.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/core/TransferRuns.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/testing/QuilloTestSupport.h"
#include "tests/servers/TestServers.h"

namespace {

using corvane::test::ServerKind;

// Fixture for both tests. TearDown closes the data layer and resets the connection manager before
// the base fixture cleans up. The servers are a member, so they outlive TearDown and go when the
// test object is destroyed.
class DemoSetupTest : public quillo_test::QuilloTest {
 protected:
  void TearDown() override {
    ShutdownDataLayer();
    plat::test::ResetConnMgr();
    QuilloTest::TearDown();
  }
  corvane::test::TestServers servers_;
};

// Processes whose command line names `text` (with `whole`, as the program
// run: its first word).
std::vector<pid_t> ProcessesNaming(const std::string& text, bool whole = false) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // /proc also lists entries such as "self" and "meminfo". Only names made wholly of digits are
    // process ids, which also keeps the stoi below from throwing on a word.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end while it is read: what was read counts.
    std::string line;
    const int fd = open((entry.path() / "cmdline").c_str(), O_RDONLY);
    if (fd < 0) continue;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) line.append(buffer, static_cast<size_t>(n));
    close(fd);
    // The kernel separates the arguments in cmdline with NUL bytes. For "prog\0-x\0" the whole
    // form compares just "prog", while the other form finds the text in any argument.
    const bool names = whole ? line.substr(0, line.find('\0')) == text : line.find(text) != std::string::npos;
    if (names) found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

// The third word of the stat line is taken as the state. A zombie ("Z") has ended and merely waits
// for its parent, so it counts as not alive; a missing file fails the reads and gives false too.
bool Alive(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string skip, state;
  return in >> skip >> skip >> state && state != "Z";
}

// The demo's own part of scripts/run.sh (its servers in a namespace of its
// own, the device files, the program): when the program is killed, the
// servers go with the demo.
TEST_F(DemoSetupTest, KilledDemoProgramTakesItsServersAlong) {
  CORVANE_REQUIRE_TEST_SERVERS();
  const std::filesystem::path top = std::filesystem::path(QUILLO_TESTDATA).parent_path().parent_path().parent_path();
  if (!std::filesystem::equivalent(top / "build/quillo/Quillo", QUILLO_PROGRAM))
    GTEST_SKIP() << "the script runs the program of " << top / "build";
  // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/quillo-demo-test.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string work = pattern;
  // mkdtemp creates the directory with mode 0700; processes under other user ids could not enter
  // it without this.
  chmod(work.c_str(), 0755);
  const std::string script = (top / "scripts/run.sh").string();
  const pid_t demo = fork();
  ASSERT_GE(demo, 0);
  if (demo == 0) {
    const std::string log = work + "/run.log";
    // Both streams end up in one log: the first open empties the file, the second appends to it.
    freopen(log.c_str(), "w", stdout);
    freopen(log.c_str(), "a", stderr);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // execlp returns only when it fails. _exit then ends the child at once, so the copy of the
    // test process never goes on into the rest of the test or its exit handlers.
    execlp("unshare", "unshare", "--net", script.c_str(), "--demo-inside", work.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  auto log = [&] {
    std::ifstream in(work + "/run.log");
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  // Bounded waits on other processes: the shared clock does not drive them.
  int status = 0;
  pid_t ended = 0;
  const std::string program = work + "/device/Program Files/Quillo/Quillo.exe";
  std::vector<pid_t> running;
  // At most 1200 waits of 50 ms, about 60 s. The loop stops early when the program appears or when
  // the demo ends by itself. waitpid gives 0 while the child runs; a nonzero result means it is
  // already reaped and must not be waited for again.
  for (int i = 0; i < 1200 && running.empty() && ended == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    running = ProcessesNaming(program, true);
    ended = waitpid(demo, &status, WNOHANG);
  }
  // The ids are collected while the demo is still up, before the kill below. unshare --net
  // separates the network and not the process ids, so the numbers in the files can be used here.
  std::vector<pid_t> servers;
  for (const char* kind : {"pop3", "smtp"}) {
    std::ifstream in(work + "/servers/" + kind + ".pid");
    pid_t pid = 0;
    if (in >> pid) servers.push_back(pid);
  }
  EXPECT_FALSE(running.empty()) << "the program did not start\n" << log();
  EXPECT_EQ(servers.size(), 2u) << log();
  // Just the program is killed, not the script around it: the script has to notice the end and
  // stop the servers by itself. It gets 600 waits of 50 ms, about 30 s.
  for (pid_t pid : running) kill(pid, SIGKILL);
  for (int i = 0; i < 600 && ended == 0; ++i) {
    ended = waitpid(demo, &status, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (ended == 0) {
    // A demo that hangs is killed and reaped so it does not outlive the test. `ended` stays 0, so
    // the expectation below still reports it.
    kill(demo, SIGKILL);
    waitpid(demo, &status, 0);
  }
  EXPECT_NE(ended, 0) << "the demo did not end\n" << log();
  // This is the shell's message for using an unset variable under "set -u".
  EXPECT_EQ(log().find("unbound variable"), std::string::npos) << log();
  for (pid_t pid : servers) {
    EXPECT_FALSE(Alive(pid)) << "server " << pid << " still runs\n" << log();
    if (Alive(pid)) kill(pid, SIGKILL);
  }
  // The directory name is unique to this run, so a command line containing it belongs to this
  // demo. Leftovers are reported first, then killed, before their directory is removed.
  const std::vector<pid_t> left = ProcessesNaming(work);
  EXPECT_TRUE(left.empty()) << log();
  for (pid_t pid : left) kill(pid, SIGKILL);
  std::filesystem::remove_all(work);
}

TEST_F(DemoSetupTest, DemoAccountReceivesTheSamplesAndSendsItsOutbox) {
  CORVANE_REQUIRE_TEST_SERVERS();
  plat::test::SetClockSpeed(1);
  LoadResourceLibrary();
  ASSERT_TRUE(servers_.Start({ServerKind::Pop3, ServerKind::Smtp}));
  const std::string maildir = servers_.dir() + "/pop3/home/testuser/Maildir";
  // The && runs chown only after the setup tool has succeeded, and the shell passes on either
  // failure, so a result of 0 vouches for both steps.
  const std::string command = "CORVANE_DEVICE_ROOT='" + root_.host() + "' '" QUILLO_DEMO_SETUP "' '" + maildir +
                              "' && chown -R 65534:65534 '" + maildir + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);

  std::u16string last;
  ASSERT_TRUE(GetLastSelectAccount(&last));
  EXPECT_EQ(last, u"デモ");
  ASSERT_TRUE(SelectAccount(last));
  NXAccountSettings settings;
  ASSERT_TRUE(ReadAccountSettings(last, &settings));
  EXPECT_EQ(settings.accountName, u"デモ") << "the settings name their account";
  plat::ContactStore contacts;
  ASSERT_TRUE(contacts.Refresh());
  EXPECT_EQ(contacts.cards().size(), 2u);

  // The receive runs inside a modal dialog and returns when that closes, so the driver has to be
  // told beforehand to let it run.
  driver_->LetNextModalRun();
  ASSERT_TRUE(RunReceiveWithProgress(nullptr)) << servers_.Pop3Log();
  uint32_t inbox = 0;
  std::vector<uint32_t> ids;
  ASSERT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox));
  ASSERT_TRUE(GetMessageIdsWithRepair(inbox, &ids));
  std::vector<std::u16string> subjects;
  for (uint32_t id : ids) {
    NXComposeData record;
    ASSERT_TRUE(LoadMessageHeaderOnly(id, &record, 337));
    subjects.push_back(record.subject);
  }
  // Both lists are sorted, so the order of arrival does not matter, but a missing, extra or
  // doubled mail still fails the comparison.
  std::sort(subjects.begin(), subjects.end());
  std::vector<std::u16string> expected{u"今月のお知らせ", u"晴れたね", u"来週の打ち合わせについて", u"議事録を送ります"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(subjects, expected);

  driver_->LetNextModalRun();
  // gtest evaluates the streamed text only when the assertion fails, so the boxes are taken just
  // in that case.
  ASSERT_TRUE(RunSendWithProgress(nullptr)) << [&] {
    std::string texts;
    for (const auto& box : TakeBoxes()) texts += plat::WideToUtf8(box.text) + "\n";
    return texts;
  }();
  ASSERT_TRUE(servers_.WaitSmtpMessages(1));
  ASSERT_EQ(servers_.SmtpEnvelopes().size(), 1u);
  EXPECT_NE(servers_.SmtpEnvelopes()[0].find("tanaka@example.jp"), std::string::npos);
}

}  // namespace
