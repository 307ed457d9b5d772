/*
 * Tests the transfer workers and their progress adaptors without the real dialog. SetUp creates a
 * small window and registers it as main window and progress dialog; ProbeProc writes the messages
 * it gets as short strings into the fixture's record, which Run and Take hand to the test. Most
 * tests start loopback mail servers, make an account on them, run a worker to its "done" or
 * "failed" and then compare the record, the error code, the folders and the boxes shown.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXStorageInterface.h"
#include "platform/connmgr/ConnMgrTestHooks.h"
#include "platform/power/PowerTestHooks.h"
#include "platform/sockets/SocketTestHooks.h"
#include "platform/text/CodePage.h"
#include "platform/time/TimeTestHooks.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/DataLayerTransfers.h"
#include "quillo/core/NXConnectionHolder.h"
#include "quillo/core/NXTransferThread.h"
#include "quillo/core/ReceiveThreads.h"
#include "quillo/core/TransferAdaptors.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/testing/QuilloTestSupport.h"
#include "tests/servers/TestServers.h"

namespace {

using corvane::test::ServerKind;
using corvane::test::ServerOptions;
using corvane::test::TestServers;
using Record = std::vector<std::string>;

// A window procedure has no access to the fixture, so it reaches the running test's record through
// this pointer. It is null between tests, and messages arriving then are dropped.
Record* g_record = nullptr;

// Stands in for the progress dialog: keeps what the transfers post as text
// ("P1/3" progress, "S0/100" second progress, "T0" title stage, "done",
// "failed") and shows the password prompt when a worker asks.
plat::LRESULT ProbeProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM w, plat::LPARAM l) {
  auto add = [&](const std::string& s) {
    if (g_record) g_record->push_back(s);
  };
  switch (msg) {
    case WM_NX_PROGRESS: add("P" + std::to_string(w) + "/" + std::to_string(l)); return 0;
    case WM_NX_SUBPROGRESS: add("S" + std::to_string(w) + "/" + std::to_string(l)); return 0;
    case WM_NX_CHGTITLE: add("T" + std::to_string(w)); return 0;
    case WM_NX_ASKPASSWORD: return AnswerPasswordRequest(hwnd, l);
    case plat::WM_COMMAND:
      // The whole parameter is compared, so a command with a notification code in its high word
      // would not count as an end.
      if (w == ID_NX_WORKDONE) add("done");
      if (w == ID_NX_WORKFAILED) add("failed");
      return 0;
    default: return plat::DefWindowProcW(hwnd, msg, w, l);
  }
}

// A complete mail: the empty line parts the headers from the body. Only the subject differs from
// mail to mail.
std::string Mail(const std::string& subject) {
  return "From: a@example.jp\r\nTo: testuser@localhost\r\nSubject: " + subject +
         "\r\nDate: Tue, 15 Dec 2026 10:00:00 +0900\r\n\r\nbody\r\n";
}

// Gives every test its own probe window and record and a password cache that keeps nothing. The
// servers are started by the tests that need them.
class TransfersTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    // The transfers wait on the shared clock (sockets, the adaptors' steps):
    // let it run as real time; a test that counts clock time freezes it.
    plat::test::SetClockSpeed(1);
    LoadResourceLibrary();
    plat::test::ResetConnMgr();
    plat::test::ResetPowerRecord();
    ResetPasswordCache(false);
    // Set before the window exists, so its first messages already find the record.
    g_record = &record_;
    plat::WNDCLASSW wc{};
    wc.lpfnWndProc = ProbeProc;
    wc.lpszClassName = u"ProgressProbe";
    plat::RegisterClassW(&wc);
    probe_ = plat::CreateWindowExW(0, u"ProgressProbe", u"", plat::WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                   nullptr, nullptr);
    // The probe takes both roles, so messages meant for either window land in the same record.
    RegisterMainWindow(probe_);
    SetProgressDialog(probe_);
  }
  void TearDown() override {
    // The data layer goes down while the probe still exists, and the progress dialog is unset
    // before its window is destroyed, so no transfer is left with a dead handle.
    ShutdownDataLayer();
    SetProgressDialog(nullptr);
    plat::DestroyWindow(probe_);
    g_record = nullptr;
    // This setting is outside the fixture; cleared here, one test's extra authority does not carry
    // over into the next.
    plat::test::SetExtraTrustedCaFile("");
    plat::test::ResetConnMgr();
    QuilloTest::TearDown();
  }
  Record Take() {
    // Posted messages reach the record only when pumped. The swap then empties it, so the next
    // call returns only what came after this one.
    driver_->PumpUntilIdle();
    Record out;
    out.swap(record_);
    return out;
  }
  // Runs a worker as its progress dialog would and waits for its end.
  Record Run(NXTransferThread& worker, NXConnectionHolder* holder) {
    worker.Start(probe_, holder);
    // Measured on the real clock, so that a frozen or sped-up test clock does not change the
    // limit.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      driver_->PumpUntilIdle();
      for (const std::string& s : record_)
        if (s == "done" || s == "failed") return Take();
      // On a timeout the record comes back without an end mark, and a check of its last entry
      // fails instead of the test hanging.
      if (std::chrono::steady_clock::now() > deadline) return Take();
      // Waits at most 50 ms, so the deadline is looked at even when no message comes.
      plat::MsgWaitForMessages(50);
    }
  }
  // A mail account on the loopback servers; the POP password saved or not.
  void MakeAccount(const std::u16string& name, const char16_t* password, bool saved, uint32_t popPort = 110) {
    // A failed ASSERT leaves only this helper, not the calling test.
    ASSERT_TRUE(CreateLoopbackAccount(name, [&](NXAccountInfoInterface::Attributes* a) {
      // Bits already set in mask0 stay; mask1 is replaced as a whole.
      a->mask0 |= (1u << 8) | (1u << 11) | (1u << 12);
      a->mask1 = (1u << 8) | (1u << 9);
      a->uiPopServerPort = popPort;
      // With `saved` false the given password is dropped, and the worker has to ask for it.
      a->strPopPasswd = saved ? password : u"";
      a->bPopPasswdSavingEnabled = saved;
      a->bMessageLeavingEnabled = false;  // mail stays on the server: each account of a test sees it
      a->strSmtpServerName = u"127.0.0.1";
      a->uiSmtpServerPort = 25;
      // Needed for the tests of the timed receive, which takes the accounts that receive
      // periodically.
      a->bPeriodicRetrievingEnabled = true;
      // SSL follows from the port: 995 turns it on, the default 110 leaves it off.
      a->bSSLEnabled = popPort == 995;
    })) << std::hex << GetCorvaneError();
  }
  size_t Count(uint32_t kind) {
    uint32_t id = 0;
    std::vector<uint32_t> ids;
    // EXPECT, because ASSERT cannot be used in a function that returns a value; the test goes on
    // after a failure here.
    EXPECT_TRUE(GetSpecialFolderId(kind, &id));
    EXPECT_TRUE(GetMessageIdsWithRepair(id, &ids));
    return ids.size();
  }
  // Reads the account's own registry value, so the account need not be the selected one.
  uint32_t NoRead(const std::u16string& account) {
    uint32_t n = 0;
    EXPECT_TRUE(GetRegistryDword(u"Software\\Varken\\Quillo\\accounts\\" + account, u"NoRead", &n));
    return n;
  }

  plat::HWND probe_ = nullptr;
  Record record_;
  TestServers servers_;
};

// Feeds the adaptors by hand, without a server, and compares the whole record, so an extra or
// missing message fails too.
TEST_F(TransfersTest, AdaptorsTurnLibraryEventsIntoProgressMessages) {
  NXRetrieveProgress retrieve(probe_);
  retrieve.OnEvent(11, 1, 0);
  retrieve.OnEvent(0, 0, 0);  // counted before the totals arrive
  // Brings the total: the mail first shown as P1/1 is now shown as P1/3, and the second bar starts
  // at S0/100.
  retrieve.OnEvent(7, 3, 100);
  retrieve.OnEvent(1, 0, 0);
  retrieve.OnEvent(8, 50, 0);
  // The code and its detail are kept for errorCode() and detail() instead of being posted.
  retrieve.OnEvent(3, 0x2002008, 7);
  retrieve.OnEvent(4, 2, 0);
  retrieve.OnEvent(11, 3, 0);
  retrieve.OnEvent(10, 1, 0);
  EXPECT_EQ(Take(), (Record{"T0", "P1/1", "P1/3", "S0/100", "P2/3", "S50/100", "P3/3", "S100/100", "T2"}));
  EXPECT_EQ(retrieve.errorCode(), 0x2002008u);
  EXPECT_EQ(retrieve.detail(), 7);

  NXExportProgress all(probe_);
  all.OnStart(2);
  all.OnStep(1);
  all.OnStep(2);
  all.OnEnd(0);
  EXPECT_EQ(Take(), (Record{"P0/2", "P1/2", "P2/2", "P2/2"}));  // the last step twice
  NXExportProgress cancelled(probe_);
  cancelled.OnStart(2);
  cancelled.OnStep(1);
  // An end with 1 adds no message, so the bar stays at P1/2 instead of being filled.
  cancelled.OnEnd(1);
  EXPECT_EQ(Take(), (Record{"P0/2", "P1/2"}));

  std::atomic<bool> finished{false};
  NXSendProgress send(&finished, probe_, 2);
  send.OnEvent(4, 1, 0);
  send.OnEvent(1, 0, 0);
  // As with the receive, the failure is kept and not posted; the record shows only the start, the
  // title and the first step.
  send.OnEvent(2, 0x2002110, 4);
  send.OnEvent(3, 0, 0);
  EXPECT_EQ(Take(), (Record{"P0/2", "T0", "P1/2"}));
  EXPECT_TRUE(finished);
  EXPECT_EQ(send.errorCode(), 0x2002110u);
  EXPECT_FALSE(CancelSend());  // nothing runs
}

TEST_F(TransfersTest, ReceiveShowsStagesAndCountsAndStoresTheMail) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({ServerKind::Pop3}));
  for (const char* s : {"one", "two", "three"}) servers_.AddPop3Message(Mail(s));
  MakeAccount(u"acct", u"testpass", true);
  ASSERT_TRUE(SelectAccount(u"acct"));
  NXConnectionHolder holder(0);
  NXReceiveThread worker(u"acct");
  Record seen = Run(worker, &holder);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), "done");
  EXPECT_EQ(seen.front(), "T0");
  // Only these steps are looked for, because the second progress between them depends on how the
  // data arrives.
  for (const char* step : {"P1/3", "P2/3", "P3/3", "T2"})
    EXPECT_NE(std::find(seen.begin(), seen.end(), step), seen.end()) << step;
  EXPECT_EQ(worker.errorCode(), 0u);
  EXPECT_FALSE(holder.holdsConnection());  // mode 0 hangs up
  EXPECT_EQ(Count(kFolderInbox), 3u);
  EXPECT_EQ(NoRead(u"acct"), 3u);
  // The running state must be cleared at the end, or RefuseWhenBusy would turn away the next
  // transfer.
  EXPECT_EQ(GetRunningTransfer(), 0);
}

TEST_F(TransfersTest, WrongPasswordFailsWithTheLibrarysCodeAndNoBox) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({ServerKind::Pop3}));
  // The wrong password is saved, so no prompt comes and the server's refusal is what ends the run.
  MakeAccount(u"acct", u"wrong", true);
  ASSERT_TRUE(SelectAccount(u"acct"));
  NXConnectionHolder holder(0);
  NXReceiveThread worker(u"acct");
  Record seen = Run(worker, &holder);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), "failed");
  EXPECT_NE(worker.errorCode(), 0u);
  EXPECT_TRUE(TakeBoxes().empty());  // the caller shows it
}

TEST_F(TransfersTest, UnsavedPasswordIsAskedOnceWhileTheCacheMayKeepIt) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({ServerKind::Pop3}));
  servers_.AddPop3Message(Mail("one"));
  MakeAccount(u"acct", u"", false);
  ASSERT_TRUE(SelectAccount(u"acct"));
  // Set up before the run, because the prompt opens while Run pumps messages.
  driver_->AnswerNextModalWith([this](plat::HWND) {
    driver_->Text(u"testpass");
    driver_->Key(plat::VK_RETURN);
  });
  // From here the cache may keep a typed password; the holder is also shared by the runs.
  ResetPasswordCache(true);
  NXConnectionHolder holder(1);
  {
    NXReceiveThread first(u"acct");
    EXPECT_EQ(Run(first, &holder).back(), "done");
  }
  servers_.AddPop3Message(Mail("two"));
  {
    NXReceiveThread second(u"acct");
    EXPECT_EQ(Run(second, &holder).back(), "done");
  }
  ResetPasswordCache(false);
  // One prompt for two finished runs: the second took its password from the cache.
  ASSERT_EQ(driver_->ModalsSeen().size(), 1u);
  EXPECT_EQ(driver_->ModalsSeen()[0].caption, u"T-LUMA5メール ");
  EXPECT_EQ(Count(kFolderInbox), 2u);

  // Without the cache the prompt comes again; a cancel ends the run quietly.
  driver_->AnswerNextModal(plat::IDCANCEL);
  NXReceiveThread third(u"acct");
  EXPECT_EQ(Run(third, &holder).back(), "failed");
  // "failed" with code 0 is how a cancelled prompt looks, so a caller cannot take 0 alone for
  // success.
  EXPECT_EQ(third.errorCode(), 0u);
  // The driver's list goes on growing: one prompt from the first run and one from this.
  EXPECT_EQ(driver_->ModalsSeen().size(), 2u);
}

TEST_F(TransfersTest, SendDeliversTheOutboxAndAnEmptyOutboxFailsWithoutCode) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({ServerKind::Smtp}));
  MakeAccount(u"acct", u"testpass", true);
  ASSERT_TRUE(SelectAccount(u"acct"));
  uint32_t outbox = 0;
  ASSERT_TRUE(GetSpecialFolderId(kFolderOutbox, &outbox));
  for (const char* s : {"first", "second"})
    ASSERT_TRUE(PutComposedMail(outbox, u"b@localhost", plat::Utf8ToWide(std::string("送信テスト ") + s)));
  NXConnectionHolder holder(0);
  NXSendThread worker;
  Record seen = Run(worker, &holder);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "P0/2");
  EXPECT_EQ(seen.back(), "done");
  EXPECT_NE(std::find(seen.begin(), seen.end(), "P2/2"), seen.end());
  // The server is waited for separately, since the worker's end does not prove that the mails have
  // been filed there.
  ASSERT_TRUE(servers_.WaitSmtpMessages(2));
  EXPECT_EQ(Count(kFolderOutbox), 0u);
  EXPECT_EQ(Count(kFolderSent), 2u);

  NXSendThread again;
  // No progress at all, only the failure. That is why RunSendAndReceiveWithProgress counts the
  // outbox before it sends.
  EXPECT_EQ(Run(again, &holder), (Record{"failed"}));
  EXPECT_EQ(again.errorCode(), 0u);
}

// Postfix with a size limit and an unknown recipient: both mails stay in the
// outbox, named with their reasons, and the one behind them goes out.
TEST_F(TransfersTest, MailsTheServerRefusesAreNamedWithTheirReasons) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ServerOptions o;
  // 200000 bytes divided by 1024 is 195.3, which the expected text below gives as 195 KB.
  o.postfixMain = "message_size_limit = 200000\n";
  o.postfixRecipientAccess = "c@example.jp 550 5.1.1 User unknown\n";
  ASSERT_TRUE(servers_.Start({ServerKind::Postfix}, o));
  MakeAccount(u"acct", u"testpass", true);
  ASSERT_TRUE(SelectAccount(u"acct"));
  uint32_t outbox = 0;
  ASSERT_TRUE(GetSpecialFolderId(kFolderOutbox, &outbox));
  std::u16string big;
  while (big.size() < 300000) big += std::u16string(70, u'x') + u"\r\n";
  // The loop adds 72 characters a round and stops after 4167 rounds at 300024, well over the
  // limit; the line breaks keep the single lines short enough for SMTP.
  ASSERT_TRUE(PutComposedMail(outbox, u"b@example.jp", u"大きいメール", big));
  ASSERT_TRUE(PutComposedMail(outbox, u"c@example.jp", u"宛先不明"));
  ASSERT_TRUE(PutComposedMail(outbox, u"b@example.jp", u"届く"));
  NXConnectionHolder holder(0);
  NXSendThread worker;
  const Record seen = Run(worker, &holder);
  ASSERT_FALSE(seen.empty());
  // One refused mail is enough for "failed", even though the third mail is delivered.
  EXPECT_EQ(seen.back(), "failed");
  // The text ShowSendError puts in its first box: one opening line, then each refused mail in
  // outbox order with its subject and reason.
  EXPECT_EQ(worker.refused(),
            u"送信できなかったメールがあります。メールは送信待ちトレイに残っています。\n"
            u"件名: 大きいメール\nメールのサイズがサーバーの上限 (195 KB) を超えています。\n"
            u"件名: 宛先不明\n送信サーバーが宛先 c@example.jp を受け付けませんでした。\nアドレスを確認してください。\n"
            u"サーバーの応答: 5.1.1 <c@example.jp>: Recipient address rejected: User unknown");
  EXPECT_TRUE(servers_.WaitPostfixMessages(1));
  EXPECT_EQ(Count(kFolderOutbox), 2u);
  EXPECT_EQ(Count(kFolderSent), 1u);
}

TEST_F(TransfersTest, UnattendedReceiveTakesPlainAccountsBeforeSslOnes) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({ServerKind::Pop3}));
  // Lets the loopback server's certificate pass on port 995, where nobody could answer a question
  // about it.
  plat::test::SetExtraTrustedCaFile(servers_.CaFile());
  servers_.AddPop3Message(Mail("one"));
  // Made first and first by name, so only a deliberate ordering can bring it last.
  MakeAccount(u"a-ssl", u"testpass", true, 995);
  MakeAccount(u"b-plain", u"testpass", true);
  MakeAccount(u"c-plain", u"testpass", true);
  ASSERT_TRUE(TimedReceive()) << servers_.Pop3Log();
  // Dovecot logs each login with its port; the SSL account's (995) comes
  // last. (The others take the STLS Dovecot offers on 110.)
  std::string log = servers_.Pop3Log();
  std::vector<bool> ssl;
  for (size_t at = log.find("Login: user=<testuser>"); at != std::string::npos;
       at = log.find("Login: user=<testuser>", at + 1)) {
    // If the last line has no line break, `end` is npos and substr takes the rest of the log.
    size_t end = log.find('\n', at);
    ssl.push_back(log.substr(at, end - at).find("lport=995") != std::string::npos);
  }
  EXPECT_EQ(ssl, (std::vector<bool>{false, false, true}));
  for (const char16_t* name : {u"a-ssl", u"b-plain", u"c-plain"}) EXPECT_EQ(NoRead(name), 1u) << plat::WideToUtf8(name);
}

// Nobody is at a timed receive to answer for a certificate of an unknown
// issuer: it is refused without a box, and a Yes given while somebody was
// there still lets the next timed receive through.
TEST_F(TransfersTest, UnattendedReceiveAsksNothingAboutAnUnknownCertificate) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ServerOptions selfSigned;
  selfSigned.cert = "selfsigned";
  ASSERT_TRUE(servers_.Start({ServerKind::Pop3}, selfSigned));
  servers_.AddPop3Message(Mail("one"));
  MakeAccount(u"a-ssl", u"testpass", true, 995);
  ASSERT_TRUE(SelectAccount(u"a-ssl"));

  EXPECT_FALSE(TimedReceive());
  driver_->PumpUntilIdle();
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(driver_->ModalsSeen().empty()) << plat::WideToUtf8(driver_->ModalsSeen().front().text);
  EXPECT_EQ(Count(kFolderInbox), 0u);

  // At the screen the question comes and Yes lets the mail in.
  driver_->AnswerNextModal(plat::IDYES);
  uint32_t code = 0;
  long detail = -1;
  NXConnectionHolder holder(0);
  // With a window given, the question can be shown, and the Yes set up above answers it.
  EXPECT_TRUE(ReceiveAccountMail(u"a-ssl", probe_, &code, &detail, &holder)) << std::hex << code;
  ASSERT_EQ(driver_->ModalsSeen().size(), 1u);
  EXPECT_EQ(driver_->ModalsSeen()[0].text, u"サーバー「127.0.0.1」の証明書は発行元を確認できません。\n続行しますか?");
  EXPECT_EQ(Count(kFolderInbox), 1u);

  servers_.AddPop3Message(Mail("two"));
  EXPECT_TRUE(TimedReceive());
  driver_->PumpUntilIdle();
  // Still the one question from before: the earlier Yes let this receive through without asking.
  EXPECT_EQ(driver_->ModalsSeen().size(), 1u);
  EXPECT_EQ(Count(kFolderInbox), 2u);
}

TEST_F(TransfersTest, UnattendedThreadKeepsTheDeviceAwakeAndEndsAfterItsPause) {
  // With the clock stopped, the thread's pause passes only through AdvanceClock, and the test need
  // not wait for it in real time.
  plat::test::SetClockSpeed(0);
  StartTimedReceiveThread();
  StartTimedReceiveThread();  // one thread
  EXPECT_TRUE(IsTimedReceiveRunning());
  // No account receives periodically: the thread waits out its pause.
  for (int i = 0; i < 7 && IsTimedReceiveRunning(); ++i) driver_->AdvanceClock(1000);
  // Once its pause is over, the thread still needs real time to end, so this limit runs on the
  // real clock.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (IsTimedReceiveRunning() && std::chrono::steady_clock::now() < deadline) driver_->AdvanceClock(100);
  EXPECT_FALSE(IsTimedReceiveRunning());
  // Each reset of the idle timer puts off the device's sleep; at least one must have come while
  // the thread ran.
  EXPECT_GE(plat::test::IdleTimerResets(), 1u);
  StopTimedReceiveThread();  // nothing running: returns at once
}

}  // namespace
