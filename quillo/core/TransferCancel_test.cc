// Transfers the user interrupts, and transfers that meet another one, against
// a scripted server that stalls where a real one cannot be made to.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXFolderInterface.h"
#include "platform/connmgr/ConnMgrTestHooks.h"
#include "platform/controls/Progress.h"
#include "platform/framework/Wnd.h"
#include "platform/text/CodePage.h"
#include "platform/time/TimeTestHooks.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/DataLayerTransfers.h"
#include "quillo/core/ReceiveThreads.h"
#include "quillo/core/TransferRuns.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/testing/QuilloTestSupport.h"
#include "tests/servers/FakeServer.h"

namespace {

using corvane::test::FakePeer;
using corvane::test::FakeServer;
using plat::HWND;
using Clock = std::chrono::steady_clock;

constexpr int kStatusText = 1080;
constexpr int kCancelButton = 1082;
constexpr int kCountText = 1079;
constexpr int kProgressBar = 1081;

const std::string kMail =
    "From: a@example.jp\r\nTo: testuser@localhost\r\nSubject: one\r\n"
    "Date: Tue, 15 Dec 2026 10:00:00 +0900\r\n\r\nbody\r\n";

// A POP3 mailbox of one message. With `stallAt` the server stops answering
// at that command (it still reads, and answers QUIT).
void Pop3(FakePeer& peer, const std::string& stallAt, std::atomic<bool>* stalled) {
  peer.Send("+OK ready\r\n");
  bool silent = false;
  for (;;) {
    std::string line = peer.ReadLine(std::chrono::seconds(30));
    if (line.empty()) return;
    const std::string size = std::to_string(kMail.size());
    if (line.rfind("QUIT", 0) == 0) {
      peer.Send("+OK bye\r\n");
      return;
    }
    if (!stallAt.empty() && line.rfind(stallAt, 0) == 0) {
      silent = true;
      *stalled = true;
    }
    if (silent) continue;
    if (line == "CAPA\r\n") {
      peer.Send("-ERR unknown command\r\n");  // no STLS: the login goes as it is
    } else if (line.rfind("STAT", 0) == 0) {
      peer.Send("+OK 1 " + size + "\r\n");
    } else if (line == "UIDL\r\n") {
      peer.Send("+OK\r\n1 uid-one\r\n.\r\n");
    } else if (line.rfind("UIDL ", 0) == 0) {
      peer.Send("+OK 1 uid-one\r\n");
    } else if (line == "LIST\r\n") {
      peer.Send("+OK\r\n1 " + size + "\r\n.\r\n");
    } else if (line.rfind("LIST ", 0) == 0) {
      peer.Send("+OK 1 " + size + "\r\n");
    } else if (line.rfind("RETR", 0) == 0 || line.rfind("TOP", 0) == 0) {
      peer.Send("+OK\r\n" + kMail + ".\r\n");
    } else {
      peer.Send("+OK\r\n");
    }
  }
}

class TransferCancelTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    plat::test::SetClockSpeed(1);  // sockets wait on the shared clock
    LoadResourceLibrary();
    plat::test::ResetConnMgr();
    ResetPasswordCache(false);
  }
  void TearDown() override {
    ShutdownDataLayer();
    plat::test::ResetConnMgr();
    QuilloTest::TearDown();
  }
  void MakeAccount(const std::u16string& name, uint16_t popPort, uint16_t smtpPort, bool periodic = false) {
    ASSERT_TRUE(CreateLoopbackAccount(name, [&](NXAccountInfoInterface::Attributes* a) {
      a->mask0 |= (1u << 8) | (1u << 11) | (1u << 12);
      a->mask1 = (1u << 8) | (1u << 9);
      a->uiPopServerPort = popPort;
      a->strSmtpServerName = u"127.0.0.1";
      a->uiSmtpServerPort = smtpPort;
      a->bPeriodicRetrievingEnabled = periodic;
      a->bSSLEnabled = false;
    })) << std::hex << GetCorvaneError();
    ASSERT_TRUE(SelectAccount(name));
  }
  // Pumps until `done` holds or the limit passes (the worker runs meanwhile).
  template <class Done>
  bool PumpUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto end = Clock::now() + limit;
    while (!done()) {
      if (Clock::now() > end) return false;
      driver_->PumpUntilIdle();
      plat::MsgWaitForMessages(20);
    }
    return true;
  }
  std::vector<std::u16string> BoxTexts() {
    std::vector<std::u16string> texts;
    for (auto& box : TakeBoxes())
      if (!box.text.empty()) texts.push_back(box.text);
    return texts;
  }
};

// Every text the progress dialog's status line is given, as it is given:
// a cancel now ends the worker within moments, so what the line showed in
// between is gone by the time the tap has been pumped.
std::vector<std::u16string>* g_progressStatusTexts = nullptr;
plat::WNDPROC g_progressStatusProc = nullptr;
plat::LRESULT RecordProgressStatusText(HWND hwnd, plat::UINT msg, plat::WPARAM w, plat::LPARAM l) {
  if (msg == plat::WM_SETTEXT && g_progressStatusTexts && l) g_progressStatusTexts->push_back(reinterpret_cast<const char16_t*>(l));
  return plat::CallWindowProcW(g_progressStatusProc, hwnd, msg, w, l);
}

TEST_F(TransferCancelTest, CancelWhileTheServerStallsWaitsForTheWorkerThenSaysReceiveStopped) {
  std::atomic<bool> stalled{false};
  // A server slow to answer the login: the cancel is taken there at once.
  FakeServer server([&](FakePeer& peer) { Pop3(peer, "PASS", &stalled); });
  MakeAccount(u"acct", server.port(), 25);
  std::vector<std::u16string> statusTexts;
  driver_->AnswerNextModalWith([&](HWND dialog) {
    ASSERT_TRUE(PumpUntil([&] { return stalled.load(); }));
    const HWND status = plat::GetDlgItem(dialog, kStatusText);
    g_progressStatusTexts = &statusTexts;
    g_progressStatusProc = reinterpret_cast<plat::WNDPROC>(
        plat::SetWindowLongW(status, plat::GWL_WNDPROC, reinterpret_cast<plat::LONG_PTR>(&RecordProgressStatusText)));
    driver_->Tap(driver_->FindById(kCancelButton, dialog));
    driver_->PumpUntilIdle();
  });
  EXPECT_FALSE(RunReceiveWithProgress(nullptr));
  g_progressStatusTexts = nullptr;
  // The dialog said it was stopping while it waited for the worker's command.
  bool sawCancelling = false;
  for (const std::u16string& t : statusTexts) sawCancelling |= t.find(u"中断処理中") != std::u16string::npos;
  EXPECT_TRUE(sawCancelling);
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"受信を中止しました。"});
}

// A large mailbox whose size (STAT, which the server has to add up) is slow
// to come: the count shows as soon as the UID listing is read, and the bar
// waits for the sizes.
TEST_F(TransferCancelTest, ALargeReceiveShowsItsCountWhileTheSizesAreAsked) {
  constexpr int kMails = 300;
  std::atomic<bool> stalled{false};
  FakeServer server([&](FakePeer& peer) {
    peer.Send("+OK ready\r\n");
    for (std::string line; !(line = peer.ReadLine(std::chrono::seconds(30))).empty();) {
      if (line.rfind("QUIT", 0) == 0) return peer.Send("+OK bye\r\n");
      if (line == "CAPA\r\n") {
        peer.Send("-ERR unknown command\r\n");
      } else if (line.rfind("STAT", 0) == 0 || line.rfind("LIST", 0) == 0) {
        stalled = true;  // the sizes never come
      } else if (line == "UIDL\r\n") {
        std::string listing = "+OK\r\n";
        for (int n = 1; n <= kMails; ++n) listing += std::to_string(n) + " uid-" + std::to_string(n) + "\r\n";
        peer.Send(listing + ".\r\n");
      } else {
        peer.Send("+OK\r\n");
      }
    }
  });
  MakeAccount(u"acct", server.port(), 25);
  driver_->AnswerNextModalWith([&](HWND dialog) {
    // The count is told before the size is asked.
    ASSERT_TRUE(PumpUntil([&] { return stalled.load(); }));
    driver_->PumpUntilIdle();
    EXPECT_EQ(plat::GetWindowTextString(plat::GetDlgItem(dialog, kCountText)), u"1/300件");
    EXPECT_EQ(plat::SendMessageW(plat::GetDlgItem(dialog, kProgressBar), plat::PBM_GETPOS, 0, 0), 0);
    // The status line's dots come and go with the clock: pictured without.
    plat::test::SetClockSpeed(0);
    for (int step = 0; step < 4 && plat::GetWindowTextString(plat::GetDlgItem(dialog, kStatusText)) != u"受信中"; ++step)
      driver_->AdvanceClock(450);
    std::string why;
    EXPECT_TRUE(plat::test::TestDriver::MatchesReference(driver_->Capture(dialog),
                                                         QUILLO_TESTDATA "/progress_receive_listed.png", &why))
        << why;
    plat::test::SetClockSpeed(1);
    driver_->Tap(driver_->FindById(kCancelButton, dialog));
    driver_->PumpUntilIdle();
  });
  EXPECT_FALSE(RunReceiveWithProgress(nullptr));
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"受信を中止しました。"});
}

// SMTP that takes every mail and answers QUIT only once `release` is set.
void Smtp(FakePeer& peer, std::atomic<bool>* quitSeen, std::atomic<bool>* release) {
  peer.Send("220 fake ESMTP\r\n");
  for (;;) {
    std::string line = peer.ReadLine(std::chrono::seconds(30));
    if (line.empty()) return;
    if (line.rfind("EHLO", 0) == 0) {
      peer.Send("250-fake\r\n250 8BITMIME\r\n");
    } else if (line.rfind("DATA", 0) == 0) {
      peer.Send("354 go on\r\n");
      while (!(line = peer.ReadLine()).empty() && line != ".\r\n") {
      }
      peer.Send("250 queued\r\n");
    } else if (line.rfind("QUIT", 0) == 0) {
      *quitSeen = true;
      for (auto end = Clock::now() + std::chrono::seconds(10); !*release && Clock::now() < end;) peer.Pause(std::chrono::milliseconds(10));
      peer.Send("221 bye\r\n");
      return;
    } else {
      peer.Send("250 ok\r\n");
    }
  }
}

TEST_F(TransferCancelTest, CancelAfterQuitIsRefusedAndTheMailCountsAsSent) {
  std::atomic<bool> quitSeen{false}, release{false};
  FakeServer server([&](FakePeer& peer) { Smtp(peer, &quitSeen, &release); });
  MakeAccount(u"acct", 110, server.port());
  uint32_t outbox = 0, sent = 0;
  ASSERT_TRUE(GetSpecialFolderId(kFolderOutbox, &outbox));
  ASSERT_TRUE(GetSpecialFolderId(kFolderSent, &sent));
  ASSERT_TRUE(PutComposedMail(outbox, u"b@example.jp", u"送信テスト"));
  driver_->AnswerNextModalWith([&](HWND dialog) {
    ASSERT_TRUE(PumpUntil([&] { return quitSeen.load(); }));
    driver_->Tap(driver_->FindById(kCancelButton, dialog));
    driver_->PumpUntilIdle();
    EXPECT_FALSE(CancelSend()) << "the session is closing: too late to cancel";
    release = true;
  });
  EXPECT_TRUE(RunSendWithProgress(nullptr));
  std::vector<uint32_t> ids;
  ASSERT_TRUE(GetMessageIdsWithRepair(outbox, &ids));
  EXPECT_TRUE(ids.empty());
  ASSERT_TRUE(GetMessageIdsWithRepair(sent, &ids));
  EXPECT_EQ(ids.size(), 1u);
  auto texts = BoxTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(u"送信"), std::u16string::npos);
}

// SMTP whose reply to the mail's data never ends, and one that never says
// goodbye to QUIT: a cancel ends the send within moments either way, and
// the mail is in exactly one of the outbox and the sent folder.
TEST_F(TransferCancelTest, CancelEndsASendWhoseServerNeverFinishesItsReply) {
  for (const bool atQuit : {false, true}) {
    SCOPED_TRACE(atQuit ? "goodbye never comes" : "reply to the data never ends");
    std::atomic<bool> stalling{false};
    FakeServer server([&](FakePeer& peer) {
      peer.Send("220 fake ESMTP\r\n");
      for (;;) {
        std::string line = peer.ReadLine(std::chrono::seconds(30));
        if (line.empty()) return;
        if (line.rfind("DATA", 0) == 0) {
          peer.Send("354 go on\r\n");
          while (!(line = peer.ReadLine()).empty() && line != ".\r\n") {
          }
          if (atQuit) {
            peer.Send("250 queued\r\n");
            continue;
          }
        } else if (line.rfind("QUIT", 0) != 0) {
          peer.Send("250 ok\r\n");
          continue;
        }
        // A line a second, never the last one.
        while (!peer.Stopping()) {
          const auto asked = Clock::now();
          peer.ReadUntil("\x01", std::chrono::seconds(1));
          if (Clock::now() - asked < std::chrono::milliseconds(900)) return;  // the client closed
          peer.Send("250-still going\r\n");
          stalling = true;
        }
        return;
      }
    });
    MakeAccount(atQuit ? u"quit" : u"data", 110, server.port());
    uint32_t outbox = 0, sent = 0;
    ASSERT_TRUE(GetSpecialFolderId(kFolderOutbox, &outbox));
    ASSERT_TRUE(GetSpecialFolderId(kFolderSent, &sent));
    ASSERT_TRUE(PutComposedMail(outbox, u"b@example.jp", u"送信テスト"));
    long long ms = -1;
    driver_->AnswerNextModalWith([&](HWND dialog) {
      ASSERT_TRUE(PumpUntil([&] { return stalling.load(); }));
      PumpUntil([] { return false; }, std::chrono::seconds(1));
      const auto tapped = Clock::now();
      driver_->Tap(driver_->FindById(kCancelButton, dialog));
      if (PumpUntil([] { return GetRunningTransfer() == 0; }, std::chrono::seconds(10)))
        ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - tapped).count();
    });
    RunSendWithProgress(nullptr);
    ASSERT_GE(ms, 0) << "the send did not end after the cancel";
    std::printf("send (%s): ended %lld ms after the cancel\n", atQuit ? "QUIT" : "data", ms);
    EXPECT_LT(ms, 2000);
    std::vector<uint32_t> waiting, done;
    ASSERT_TRUE(GetMessageIdsWithRepair(outbox, &waiting));
    ASSERT_TRUE(GetMessageIdsWithRepair(sent, &done));
    EXPECT_EQ(waiting.size() + done.size(), 1u);
    if (atQuit) {
      EXPECT_EQ(done.size(), 1u) << "accepted before QUIT: sent";
    }
    BoxTexts();
  }
}

// Answers the retrieval's question whether the user looks at the program.
plat::LRESULT MainProbe(HWND hwnd, plat::UINT msg, plat::WPARAM w, plat::LPARAM l) {
  if (msg == WM_NX_GETACTIVEWINDOW) return reinterpret_cast<plat::LRESULT>(hwnd);
  return plat::DefWindowProcW(hwnd, msg, w, l);
}

TEST_F(TransferCancelTest, UnattendedReceiveRefusesTheUserAndShutdownDoesNotWaitForIt) {
  std::atomic<bool> stalled{false};
  FakeServer server([&](FakePeer& peer) { Pop3(peer, "PASS", &stalled); });
  MakeAccount(u"acct", server.port(), 25, true);
  plat::WNDCLASSW wc{};
  wc.lpfnWndProc = MainProbe;
  wc.lpszClassName = u"MainProbe";
  plat::RegisterClassW(&wc);
  HWND main = plat::CreateWindowExW(0, u"MainProbe", u"", plat::WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                    nullptr, nullptr);
  RegisterMainWindow(main);

  StartTimedReceiveThread();
  ASSERT_TRUE(PumpUntil([&] { return stalled.load(); }));
  EXPECT_EQ(GetRunningTransfer(), 2);
  EXPECT_FALSE(RunReceiveWithProgress(nullptr));
  EXPECT_TRUE(BoxTexts().empty()) << "without an owner nothing is shown";
  plat::CWnd owner;
  owner.Attach(main);
  EXPECT_FALSE(RunReceiveWithProgress(&owner));
  owner.Detach();
  auto texts = BoxTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(u"定期受信"), std::u16string::npos) << plat::WideToUtf8(texts[0]);

  // Shutting down while the retrieval waits for this thread to answer its
  // question to the main window: the wait must serve that question.
  CancelReceive();
  auto end = Clock::now() + std::chrono::seconds(20);
  while (!plat::GetQueueStatus(plat::QS_SENDMESSAGE) && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(plat::GetQueueStatus(plat::QS_SENDMESSAGE)) << "the retrieval asks the main window";
  std::atomic<bool> finished{false};
  std::thread watchdog([&] {
    for (auto end = Clock::now() + std::chrono::seconds(60); !finished && Clock::now() < end;)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!finished) {
      std::fprintf(stderr, "ShutdownDataLayer did not return: deadlock\n");
      std::_Exit(1);
    }
  });
  ShutdownDataLayer();
  finished = true;
  watchdog.join();
  EXPECT_FALSE(IsTimedReceiveRunning());
  EXPECT_EQ(GetRunningTransfer(), 0);
  plat::DestroyWindow(main);
}

}  // namespace
