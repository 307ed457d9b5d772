// A POP3 server whose second message never ends (a line a second, forever),
// met the ways a person or the system ends a transfer: the progress
// dialog's キャンセル, closing the window, SIGTERM to the running program,
// and the time bound of the unattended receive ("-t"). Each ends the
// receive within moments; the message before the endless one is stored
// once, and the next receive fetches the cut one. The same ends, met while
// a name server that answers late holds the server's name, act within a
// second. Times are measured with a generous deadline and printed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "corvane/store/NXAccountInfoInterface.h"
#include "platform/time/TimeTestHooks.h"
#include "platform/windows/WindowInput.h"
#include "quillo/core/DataLayerTransfers.h"
#include "quillo/core/MainCommands.h"
#include "quillo/core/TransferRuns.h"
#include "quillo/core/ReceiveThreads.h"
#include "quillo/testing/ProgramTestSupport.h"
#include "tests/servers/FakeServer.h"
#include "tests/servers/SlowNameServer.h"
#include "tests/servers/TestServers.h"

namespace quillo_test {
namespace {

using corvane::test::FakePeer;
using corvane::test::FakeServer;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kCancelButton = 1082;

std::string Mail(const std::string& subject) {
  return "From: a@example.jp\r\nTo: me@example.jp\r\nSubject: " + subject +
         "\r\nDate: Tue, 15 Dec 2026 10:00:00 +0900\r\n\r\nbody\r\n";
}

// Two messages, uid-one and uid-two; while `endless` is set the second one
// never ends.
class Mailbox {
 public:
  std::atomic<bool> endless{true};
  std::atomic<bool> dripping{false};
  int Retrieved(int number) {
    std::lock_guard<std::mutex> lock(mu_);
    return retrieved_[number];
  }
  void Serve(FakePeer& peer) {
    const std::string one = Mail("one"), two = Mail("two");
    const std::string sizes[3] = {"", std::to_string(one.size()), std::to_string(two.size())};
    peer.Send("+OK ready\r\n");
    for (;;) {
      const std::string line = peer.ReadLine(30s);
      if (line.empty()) return;
      if (line.rfind("QUIT", 0) == 0) {
        peer.Send("+OK bye\r\n");
        return;
      }
      if (line == "CAPA\r\n") {
        peer.Send("-ERR unknown command\r\n");  // no STLS: the login goes as it is
      } else if (line == "UIDL\r\n") {
        peer.Send("+OK\r\n1 uid-one\r\n2 uid-two\r\n.\r\n");
      } else if (line.rfind("UIDL ", 0) == 0) {
        peer.Send("+OK " + line.substr(5, 1) + " uid-" + (line[5] == '1' ? "one" : "two") + "\r\n");
      } else if (line == "STAT\r\n") {
        peer.Send("+OK 2 " + std::to_string(one.size() + two.size()) + "\r\n");
      } else if (line == "LIST\r\n") {
        peer.Send("+OK\r\n1 " + sizes[1] + "\r\n2 " + sizes[2] + "\r\n.\r\n");
      } else if (line.rfind("LIST ", 0) == 0) {
        peer.Send("+OK " + line.substr(5, 1) + " " + sizes[line[5] == '1' ? 1 : 2] + "\r\n");
      } else if (line.rfind("RETR ", 0) == 0) {
        const int number = line[5] == '1' ? 1 : 2;
        {
          std::lock_guard<std::mutex> lock(mu_);
          ++retrieved_[number];
        }
        if (number == 2 && endless) {
          Drip(peer);
          return;
        }
        peer.Send("+OK\r\n" + (number == 1 ? one : two) + ".\r\n");
      } else {
        peer.Send("+OK\r\n");
      }
    }
  }

 private:
  void Drip(FakePeer& peer) {
    peer.Send("+OK\r\nFrom: a@example.jp\r\nSubject: endless\r\n\r\n");
    for (;;) {
      const auto asked = Clock::now();
      peer.ReadUntil("\x01", 1s);
      // The client closed when the read ended early.
      if (peer.Stopping() || Clock::now() - asked < 900ms) return;
      peer.Send("one more line\r\n");
      dripping = true;
    }
  }
  std::mutex mu_;
  std::map<int, int> retrieved_;
};

long long MillisecondsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// SIGTERM to the program `pid`: the milliseconds until it ended, with its
// wait status; -1 when it had not within `limit` (it is then killed).
long long TerminateAndWait(pid_t pid, std::chrono::seconds limit, int* status) {
  const auto sent = Clock::now();
  kill(pid, SIGTERM);
  while (Clock::now() - sent < limit) {
    if (waitpid(pid, status, WNOHANG) == pid) return MillisecondsSince(sent);
    std::this_thread::sleep_for(10ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, status, 0);
  return -1;
}

class EndlessTransferTest : public LiveProgramTest {
 protected:
  void SetUp() override {
    LiveProgramTest::SetUp();
    if (HasFatalFailure()) return;
    server_ = std::make_unique<FakeServer>([this](FakePeer& peer) { mailbox_.Serve(peer); });
    NXAccountSettings settings;
    ASSERT_TRUE(ReadAccountSettings(u"acct", &settings));
    settings.popServer = u"127.0.0.1";
    settings.popPort = server_->port();
    settings.popUser = u"testuser";
    settings.popPassword = u"testpass";
    settings.savePopPassword = 1;
    settings.periodicReceiving = 1;
    ASSERT_TRUE(WriteAccountSettings(u"acct", &settings));
  }
  void TearDown() override {
    plat::test::SetClockSpeed(0);
    LiveProgramTest::TearDown();
    server_.reset();
  }
  // Pumps (the transfer runs meanwhile) until `done` or the deadline.
  template <class Done>
  bool PumpUntil(Done done, std::chrono::seconds limit = 10s) {
    const auto end = Clock::now() + limit;
    while (!done()) {
      if (Clock::now() > end) return false;
      driver_->PumpUntilIdle();
      // Real time: the clock may be frozen.
      plat::MsgWaitForMessages(0);
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  // The receive command from the main window's menu, as a person gives it.
  void ReceiveFromMenu() {
    driver_->AnswerNextMenu(kCmdReceive);
    EXPECT_TRUE(driver_->TapSoftKey(u"メニュー"));
    driver_->PumpUntilIdle();
  }
  size_t InboxCount() {
    std::vector<uint32_t> ids;
    GetMessageIdsWithRepair(inbox_, &ids);
    return ids.size();
  }
  std::u16string LastUid() {
    std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(u"acct", u""));
    std::u16string uid;
    if (account) account->GetLastUID(&uid);
    return uid;
  }
  // The next receive, from a server that behaves: the cut message comes,
  // the one stored before does not come again.
  void NextReceiveFetchesTheCutMessage() {
    mailbox_.endless = false;
    plat::test::SetClockSpeed(1);
    driver_->LetNextModalRun();  // the progress dialog; the notice after it is closed
    EXPECT_TRUE(RunReceiveWithProgress(Frame()));
    EXPECT_EQ(InboxCount(), 2u);
    EXPECT_EQ(mailbox_.Retrieved(1), 1) << "the message stored before is not fetched again";
    EXPECT_EQ(mailbox_.Retrieved(2), 2);
  }

  Mailbox mailbox_;
  std::unique_ptr<FakeServer> server_;
};

TEST_F(EndlessTransferTest, CancelButtonEndsTheEndlessMessage) {
  ASSERT_NE(Start(), nullptr);
  plat::test::SetClockSpeed(1);  // the sockets' waits run on the shared clock
  long long ms = -1;
  bool dripped = false;
  driver_->AnswerNextModalWith([&](plat::HWND dialog) {
    dripped = PumpUntil([&] { return mailbox_.dripping.load(); });
    PumpUntil([] { return false; }, 2s);  // a few lines into the endless message
    const auto tapped = Clock::now();
    driver_->Tap(driver_->FindById(kCancelButton, dialog));
    if (PumpUntil([] { return GetRunningTransfer() == 0; })) ms = MillisecondsSince(tapped);
  });
  ReceiveFromMenu();
  ASSERT_TRUE(dripped);
  ASSERT_GE(ms, 0) << "the receive did not end after the cancel";
  std::printf("cancel button: the receive ended %lld ms after the tap\n", ms);
  EXPECT_LT(ms, 10000);
  EXPECT_EQ(InboxCount(), 1u) << "the message before the endless one, once";
  EXPECT_EQ(LastUid(), u"uid-one") << "the cut message is not recorded";
  NextReceiveFetchesTheCutMessage();
}

TEST_F(EndlessTransferTest, ClosingTheWindowEndsTheReceiveAndTheProgram) {
  ASSERT_NE(Start(), nullptr);
  plat::test::SetClockSpeed(1);
  Clock::time_point closed;
  bool dripped = false, receiveEnded = false;
  driver_->AnswerNextModalWith([&](plat::HWND) {
    dripped = PumpUntil([&] { return mailbox_.dripping.load(); });
    closed = Clock::now();
    plat::WindowInput().OnQuit();  // the window's close button
    // The close, not the driver's own closing of the dialog, ends it.
    receiveEnded = PumpUntil([] { return GetRunningTransfer() == 0; });
  });
  ReceiveFromMenu();
  ASSERT_TRUE(dripped);
  EXPECT_TRUE(receiveEnded);
  EXPECT_TRUE(PumpUntil([&] { return !plat::IsWindow(frameHwnd_); })) << "the program did not end";
  const long long ms = MillisecondsSince(closed);
  std::printf("closing the window: the program ended %lld ms after the close\n", ms);
  EXPECT_LT(ms, 10000);
  EXPECT_EQ(LastUid(), u"uid-one");
  ASSERT_TRUE(SelectAccount(u"acct"));  // the ended program closed it
  EXPECT_EQ(InboxCount(), 1u);
}

// Nobody is there to cancel: the unattended receive ends once its time is
// up, and the program started for it ends with it.
TEST_F(EndlessTransferTest, UnattendedReceiveEndsWithinItsBound) {
  CloseCurrentAccount();
  app_ = std::make_unique<NXApp>();
  ASSERT_TRUE(StartWithoutLoop(app_.get(), u"-t"));
  frameHwnd_ = app_->m_pMainWnd ? app_->m_pMainWnd->GetSafeHwnd() : nullptr;
  ASSERT_TRUE(PumpUntil([&] { return mailbox_.dripping.load(); }));
  // Just short of the bound the receive still runs.
  driver_->AdvanceClock(kTimedReceiveBoundMs - 1000);
  EXPECT_FALSE(PumpUntil([] { return !IsTimedReceiveRunning(); }, 2s));
  const auto due = Clock::now();
  driver_->AdvanceClock(1000);
  EXPECT_TRUE(PumpUntil([] { return !IsTimedReceiveRunning(); })) << "the receive went on past its bound";
  const long long ms = MillisecondsSince(due);
  driver_->AdvanceClock(300);
  driver_->PumpUntilIdle();
  std::printf("unattended receive: ended %lld ms after its bound\n", ms);
  EXPECT_LT(ms, 10000);
  EXPECT_FALSE(plat::IsWindow(frameHwnd_)) << "the program started for it ends";
  EXPECT_EQ(LastUid(), u"uid-one");
  ASSERT_TRUE(SelectAccount(u"acct"));
  EXPECT_EQ(InboxCount(), 1u);
}

// SIGTERM to the real program, started for an unattended receive.
TEST_F(EndlessTransferTest, SigtermEndsTheRunningProgram) {
  CloseCurrentAccount();
  const pid_t pid = StartProgram({"-t"});
  ASSERT_GT(pid, 0);
  int status = 0;
  const bool dripped = PumpUntil([&] { return mailbox_.dripping.load(); }, 30s);
  const long long ms = TerminateAndWait(pid, 10s, &status);
  ASSERT_TRUE(dripped);
  ASSERT_GE(ms, 0) << "SIGTERM did not end the program";
  std::printf("SIGTERM: the program ended %lld ms after the signal\n", ms);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by its own close, not by the signal";
  ASSERT_TRUE(SelectAccount(u"acct"));
  EXPECT_EQ(InboxCount(), 1u);
  EXPECT_EQ(LastUid(), u"uid-one");
}

// ---- a name server that answers late ----

constexpr auto kLateAnswer = std::chrono::seconds(30);
// The wait's one-second slice, and room for a loaded host; for the whole
// program's end, its close too. The lookup the name server holds fails only
// after 10 s (the resolver's two tries of 5 s).
constexpr long long kWithinASliceMs = 2500;
constexpr long long kProgramEndsMs = 5000;

class LateNameTest : public EndlessTransferTest {
 protected:
  void SetUp() override {
    CORVANE_REQUIRE_TEST_SERVERS();
    EndlessTransferTest::SetUp();
    if (HasFatalFailure()) return;
    dns_ = std::make_unique<corvane::test::SlowNameServer>(kLateAnswer);
    ASSERT_TRUE(dns_->listening());
    NXAccountSettings settings;
    ASSERT_TRUE(ReadAccountSettings(u"acct", &settings));
    settings.popServer = u"mail.late.example.jp";
    ASSERT_TRUE(WriteAccountSettings(u"acct", &settings));
  }
  void TearDown() override {
    EndlessTransferTest::TearDown();
    dns_.reset();
  }
  std::unique_ptr<corvane::test::SlowNameServer> dns_;
};

// キャンセル, then the window's close, each while the server's name is
// being looked up.
TEST_F(LateNameTest, CancelAndCloseActWithinASliceOfTheLookup) {
  ASSERT_NE(Start(), nullptr);
  plat::test::SetClockSpeed(1);
  long long cancelMs = -1, closeMs = -1;
  bool looking = false;
  driver_->AnswerNextModalWith([&](plat::HWND dialog) {
    const int seen = dns_->queries();
    looking = PumpUntil([&] { return dns_->queries() > seen; }, 30s);
    const auto tapped = Clock::now();
    driver_->Tap(driver_->FindById(kCancelButton, dialog));
    if (PumpUntil([] { return GetRunningTransfer() == 0; }, 30s)) cancelMs = MillisecondsSince(tapped);
  });
  ReceiveFromMenu();
  ASSERT_TRUE(looking) << "no lookup reached the name server";
  TakeBoxes();
  Clock::time_point closed;
  driver_->AnswerNextModalWith([&](plat::HWND) {
    const int seen = dns_->queries();
    looking = PumpUntil([&] { return dns_->queries() > seen; }, 30s);
    closed = Clock::now();
    plat::WindowInput().OnQuit();
    // The close, not the driver's own closing of the dialog, ends it.
    if (PumpUntil([] { return GetRunningTransfer() == 0; }, 30s)) closeMs = MillisecondsSince(closed);
  });
  ReceiveFromMenu();
  ASSERT_TRUE(looking);
  EXPECT_TRUE(PumpUntil([&] { return !plat::IsWindow(frameHwnd_); })) << "the program did not end";
  std::printf("late name server: cancel %lld ms, close %lld ms\n", cancelMs, closeMs);
  ASSERT_GE(cancelMs, 0) << "the receive did not end after the cancel";
  EXPECT_LT(cancelMs, kWithinASliceMs);
  ASSERT_GE(closeMs, 0) << "the receive did not end after the close";
  EXPECT_LT(closeMs, kWithinASliceMs);
  EXPECT_EQ(mailbox_.Retrieved(1), 0);
}

TEST_F(LateNameTest, SigtermActsWithinASliceOfTheLookup) {
  CloseCurrentAccount();
  const int seen = dns_->queries();
  const pid_t pid = StartProgram({"-t"});
  ASSERT_GT(pid, 0);
  const bool looking = dns_->WaitForQueryAfter(seen);
  int status = 0;
  const long long ms = TerminateAndWait(pid, 30s, &status);
  ASSERT_TRUE(looking) << "no lookup reached the name server";
  ASSERT_GE(ms, 0) << "SIGTERM did not end the program";
  std::printf("late name server: SIGTERM ended the program in %lld ms\n", ms);
  EXPECT_LT(ms, kProgramEndsMs);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 128 + SIGTERM) << "its own close, not an abrupt end";
}

}  // namespace
}  // namespace quillo_test
