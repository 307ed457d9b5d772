/*
 * Drives the progress dialog and the round receive's result page through the test driver and
 * checks what they show and how they end. Some tests open the dialog without a worker and post the
 * worker's messages themselves; others run real receives against a local POP3 server. A modal call
 * blocks its caller, so what should happen inside it is queued with the driver beforehand, in the
 * order the windows will appear. A dialog without a worker stays open until the steps post
 * ID_NX_WORKDONE or ID_NX_WORKFAILED.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "corvane/store/NXAccountInfoInterface.h"
#include "platform/connmgr/ConnMgrTestHooks.h"
#include "platform/controls/Progress.h"
#include "platform/power/PowerTestHooks.h"
#include "platform/text/CodePage.h"
#include "platform/time/TimeTestHooks.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/DataLayerTransfers.h"
#include "quillo/core/NXProgressDlg.h"
#include "quillo/core/NXRoundRecvResultPage.h"
#include "quillo/core/TransferRuns.h"
#include "quillo/core/WindowMessages.h"
#include "platform/drawing/Screen.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/testing/QuilloTestSupport.h"
#include "tests/servers/TestServers.h"

namespace {

using corvane::test::ServerKind;
using corvane::test::TestServers;
using plat::HWND;

std::u16string Text(HWND dialog, int id) {
  char16_t buffer[256] = {};
  plat::GetDlgItemTextW(dialog, id, buffer, 256);
  return buffer;
}

// Reads the bar's position by message, as it stands after the dialog has scaled the counters.
int BarPos(HWND dialog) {
  return static_cast<int>(plat::SendMessageW(plat::GetDlgItem(dialog, 1081), plat::PBM_GETPOS, 0, 0));
}

// The blank line after the Date header ends the header block; without it the body would be read as
// a header.
std::string Mail(const std::string& subject) {
  return "From: a@example.jp\r\nTo: testuser@localhost\r\nSubject: " + subject +
         "\r\nDate: Tue, 15 Dec 2026 10:00:00 +0900\r\n\r\nbody\r\n";
}

class ProgressDlgTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    // The record of idle timer resets starts afresh, so the count of zero expected in the first
    // test is not upset by an earlier one.
    plat::test::ResetPowerRecord();
  }
  void TearDown() override {
    // The data layer is closed first, while what the base fixture set up still stands.
    ShutdownDataLayer();
    plat::test::ResetConnMgr();
    QuilloTest::TearDown();
  }
  // The dialog without a worker, on screen; the steps run inside its loop.
  int RunDialog(uint32_t mode, std::function<void(HWND)> steps) {
    // Queued before DoModal, which returns only when the dialog has ended; the steps must
    // therefore post the ending command themselves.
    driver_->AnswerNextModalWith(std::move(steps));
    NXProgressDlg dialog(nullptr, nullptr, mode, u"仕事用");
    return static_cast<int>(dialog.DoModal());
  }
  void MakeAccount(const std::u16string& name, const char16_t* password) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(CreateLoopbackAccount(name, [password](NXAccountInfoInterface::Attributes* a) {
      a->mask1 = 1u << 4;
      a->strPopPasswd = password;
      a->bJunkaiJushinEnabled = true;
    }));
  }
  // The texts of the boxes seen (the progress dialog has none).
  std::vector<std::u16string> BoxTexts() {
    std::vector<std::u16string> out;
    for (const auto& b : TakeBoxes())
      if (!b.text.empty()) out.push_back(b.text);
    return out;
  }
  // A real transfer: the clock runs as real time while the dialog waits.
  void RealTime() { plat::test::SetClockSpeed(1); }

  TestServers servers_;
};

TEST_F(ProgressDlgTest, ShowsStagesCountsBarAndDotsAndStaysOpenAfterCancel) {
  int answer = RunDialog(NXProgressDlg::kReceive, [this](HWND d) {
    plat::RECT r;
    plat::GetClientRect(d, &r);
    EXPECT_EQ(r.right, 400);
    EXPECT_EQ(r.bottom, 220);
    // Every text box and the cancel button lie whole inside, none over another.
    std::vector<plat::RECT> shown;
    for (int id : {1008, 1080, 1079, 1084, 1081, 1082}) {
      HWND c = plat::GetDlgItem(d, id);
      // Hidden controls are left out, as they may share a place with a shown one.
      if (!plat::IsWindowVisible(c)) continue;
      plat::RECT cr;
      plat::GetWindowRect(c, &cr);
      // Takes both corners from screen to client coordinates of the dialog, so they compare with
      // its client rectangle.
      plat::MapWindowPoints(nullptr, d, reinterpret_cast<plat::POINT*>(&cr), 2);
      EXPECT_TRUE(cr.left >= 0 && cr.top >= 0 && cr.right <= r.right && cr.bottom <= r.bottom) << id;
      // Comparing with the controls already accepted covers each pair once.
      for (const plat::RECT& o : shown) {
        plat::RECT both;
        EXPECT_FALSE(plat::IntersectRect(&both, &cr, &o)) << id;
      }
      shown.push_back(cr);
    }
    EXPECT_EQ(plat::GetWindowTextString(d), u"T-LUMA5メール ");
    EXPECT_EQ(Text(d, 1080), u"受信中");
    EXPECT_EQ(Text(d, 1008), u"アカウント名: 仕事用");
    EXPECT_EQ(GetProgressDialog(), d);

    // Posted like a worker's messages, so nothing shows until the pump below. Item 3 of 5 counts
    // from zero and reads 4/5; 50 of 200 puts the bar at 25.
    plat::PostMessageW(d, WM_NX_CHGTITLE, 0, 0);
    plat::PostMessageW(d, WM_NX_PROGRESS, 3, 5);
    plat::PostMessageW(d, WM_NX_SUBPROGRESS, 50, 200);
    driver_->PumpUntilIdle();
    EXPECT_EQ(Text(d, 1080), u"接続中");
    EXPECT_EQ(Text(d, 1079), u"4/5件");
    EXPECT_EQ(BarPos(d), 25);  // receiving: only the second counter moves the bar
    std::string why;
    EXPECT_TRUE(plat::test::TestDriver::MatchesReference(driver_->Capture(d), QUILLO_TESTDATA "/progress_receive.png",
                                                         &why))
        << why;

    // The dots: text, text．, text．．, text．．．, text.
    for (const char16_t* want : {u"接続中．", u"接続中．．", u"接続中．．．", u"接続中"}) {
      driver_->AdvanceClock(450);
      EXPECT_EQ(Text(d, 1080), want);
    }
    // Counting from zero, 5 of 5 would read 6/5; the display must stop at the total.
    plat::PostMessageW(d, WM_NX_PROGRESS, 5, 5);
    driver_->PumpUntilIdle();
    EXPECT_EQ(Text(d, 1079), u"5/5件");

    driver_->Key(plat::VK_RETURN);  // Enter does nothing
    driver_->Tap(plat::GetDlgItem(d, 1082));
    // Would read 2/5 if the dialog still counted after the cancel.
    plat::PostMessageW(d, WM_NX_PROGRESS, 1, 5);
    driver_->PumpUntilIdle();
    EXPECT_TRUE(plat::IsWindow(d));  // open until the worker ends
    EXPECT_EQ(Text(d, 1079), u"5/5件");  // no more counting once cancelled
    // The dot steps moved the clock by 1800 ms without a reset; 8000 ms more must bring at least
    // one.
    EXPECT_EQ(plat::test::IdleTimerResets(), 0u);
    driver_->AdvanceClock(8000);
    EXPECT_GE(plat::test::IdleTimerResets(), 1u);
    // The same command, with the dialog's handle as its parameter, that a transfer thread posts
    // when its run fails.
    plat::PostMessageW(d, plat::WM_COMMAND, ID_NX_WORKFAILED, reinterpret_cast<plat::LPARAM>(d));
  });
  EXPECT_EQ(answer, plat::IDCANCEL);
  // The handle is published only while the dialog is open: the steps saw it, and it is gone once
  // DoModal returns.
  EXPECT_EQ(GetProgressDialog(), nullptr);
}

// Stage 2 in a receive has two readings. After 0 and 1 it is the end of the receive; when 1 comes
// first, or is skipped, it means that the connection changes.
TEST_F(ProgressDlgTest, StageTitlesFollowTheModeAndAConnectionChange) {
  struct Case {
    uint32_t mode;
    std::vector<int> stages;  // posted together
    std::u16string status;
  } cases[] = {
      {NXProgressDlg::kSend, {0, 1}, u"送信中"},
      {NXProgressDlg::kSend, {0, 1, 2}, u"送信処理終了中"},
      {NXProgressDlg::kReceive, {0, 1, 2}, u"受信処理終了中"},
      {NXProgressDlg::kReceive, {1, 2}, u"接続先変更中"},  // a finishing stage right behind the first
      {NXProgressDlg::kDownload, {1}, u"ダウンロード中"},
      {NXProgressDlg::kReceive, {0, 2}, u"接続先変更中"},  // a switch seen ahead
      {NXProgressDlg::kReceive, {0, 3}, u""},
      {NXProgressDlg::kImport, {0}, u"インポート中"},  // not a network mode
  };
  for (const Case& c : cases) {
    RunDialog(c.mode, [&](HWND d) {
      // All stages are queued before the pump, so the dialog handles one while the next is already
      // waiting.
      for (int s : c.stages) plat::PostMessageW(d, WM_NX_CHGTITLE, s, 0);
      driver_->PumpUntilIdle();
      EXPECT_EQ(Text(d, 1080), c.status) << c.mode << " " << c.stages.size();
      // Sending hides the bar, and neither counter may move it: 1 of 2 would otherwise give 50.
      if (c.mode == NXProgressDlg::kSend) {
        EXPECT_FALSE(plat::IsWindowVisible(plat::GetDlgItem(d, 1081)));
        plat::PostMessageW(d, WM_NX_PROGRESS, 1, 2);
        plat::PostMessageW(d, WM_NX_SUBPROGRESS, 1, 2);
        driver_->PumpUntilIdle();
        EXPECT_EQ(BarPos(d), 0);
      }
      // Each case ends its own dialog, or the loop would never reach the next one.
      plat::PostMessageW(d, plat::WM_COMMAND, ID_NX_WORKDONE, reinterpret_cast<plat::LPARAM>(d));
    });
  }
}

// A close request acts as a cancel: errors are muted at once, but the dialog waits for the
// worker's command, because the worker may still be using its handle.
TEST_F(ProgressDlgTest, CloseRequestCancelsMutesAndEndsOnTheWorkersCommand) {
  int answer = RunDialog(NXProgressDlg::kReceive, [this](HWND d) {
    plat::SendMessageW(d, WM_NX_CLOSEDIALOGS, 0, 0);
    driver_->PumpUntilIdle();
    EXPECT_TRUE(g_errorsMuted);
    EXPECT_TRUE(plat::IsWindow(d));
    plat::PostMessageW(d, plat::WM_COMMAND, ID_NX_WORKFAILED, reinterpret_cast<plat::LPARAM>(d));
  });
  EXPECT_EQ(answer, plat::IDCANCEL);
  // The flag is global and the dialog leaves it set, so it is put back here.
  g_errorsMuted = false;
}

TEST_F(ProgressDlgTest, ReceiveWithProgressBringsTheMailAndTellsSo) {
  CORVANE_REQUIRE_TEST_SERVERS();
  RealTime();
  ASSERT_TRUE(servers_.Start({ServerKind::Pop3}));
  for (const char* s : {"one", "two", "three"}) servers_.AddPop3Message(Mail(s));
  MakeAccount(u"acct", u"testpass");
  ASSERT_TRUE(SelectAccount(u"acct"));
  driver_->LetNextModalRun();  // the dialog ends on the worker's command
  EXPECT_TRUE(RunReceiveWithProgress(nullptr));
  // BoxTexts also takes the boxes away, so the single text expected after the second receive is
  // that receive's own.
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"受信が完了しました。"});

  // A wrong password: the table's error box after the dialog closed.
  MakeAccount(u"wrong", u"nope");
  driver_->LetNextModalRun();
  // The account is named in the call; the one selected above is still acct.
  EXPECT_FALSE(RunReceiveWithProgress(nullptr, u"wrong"));
  auto texts = BoxTexts();
  ASSERT_EQ(texts.size(), 1u);
  // Looks only for the word for authentication, so the rest of the message may be reworded.
  EXPECT_NE(texts[0].find(u"認証"), std::u16string::npos) << plat::WideToUtf8(texts[0]);
}

TEST_F(ProgressDlgTest, RoundReceiveAsksAfterAFailureAndShowsEveryResult) {
  CORVANE_REQUIRE_TEST_SERVERS();
  RealTime();
  ASSERT_TRUE(servers_.Start({ServerKind::Pop3}));
  servers_.AddPop3Message(Mail("one"));
  MakeAccount(u"a", u"testpass");
  // The wrong password sits on the middle account, so the round has to get past a failure to reach
  // c.
  MakeAccount(u"b", u"nope");
  MakeAccount(u"c", u"testpass");
  ASSERT_TRUE(SelectAccount(u"a"));
  driver_->LetNextModalRun();             // progress of a
  driver_->LetNextModalRun();             // progress of b
  driver_->AnswerNextModal(plat::IDOK);   // the error box of b
  driver_->AnswerNextModal(plat::IDYES);  // go on with c
  driver_->LetNextModalRun();             // progress of c
  driver_->AnswerNextModal(plat::IDOK);   // the result sheet
  RunRoundReceiveWithProgress(nullptr);
  const auto& seen = driver_->ModalsSeen();
  // Three progress dialogs, the error box, the question and the result sheet.
  EXPECT_EQ(seen.size(), 6u);
  bool asked = false;
  for (const auto& m : seen)
    if (m.text.find(u"「b」の受信でエラーが発生しました。") != std::u16string::npos) asked = true;
  EXPECT_TRUE(asked);
  // The error box names whose receive failed, as the question after it does.
  ASSERT_GE(seen.size(), 3u);
  // Index 2, since the progress dialogs of a and b are 0 and 1. With position 0, rfind matches
  // only at the very start of the text.
  EXPECT_EQ(seen[2].text.rfind(u"アカウント名: b\n", 0), 0u) << plat::WideToUtf8(seen[2].text);
  EXPECT_EQ(seen[2].caption, u"エラー");
}

TEST_F(ProgressDlgTest, ResultPageNamesEachAccountsOutcome) {
  // Account, messages received, error code. A count above zero wins over the code: 0x02002008
  // reads as stopped with 0 messages but as 2件 with two, while 0x02002003 with none reads as an
  // error.
  std::vector<NXRoundRecvResult> results = {{u"仕事用", 3, 0},
                                            {u"個人", 0, 0x02002008},
                                            {u"とても長い名前のアカウントです長い長い長い長い長い長い", 2, 0x02002008},
                                            {u"失敗", 0, 0x02002003}};
  driver_->AnswerNextModalWith([&](HWND sheet) {
    driver_->PumpUntilIdle();
    std::vector<std::u16string> texts;
    HWND longName = nullptr, longResult = nullptr;
    // All ten lines exist, with ids 1133 to 1142, and only the four that have a result are
    // visible.
    for (int i = 0; i < 10; ++i) {
      HWND line = driver_->FindById(1133 + i, sheet);
      ASSERT_TRUE(line);
      EXPECT_EQ(plat::IsWindowVisible(line) != 0, i < 4) << i;
      if (i >= 4) continue;
      // Relies on the order of the line's children: the name first, the result as its next
      // sibling.
      HWND name = plat::GetWindow(line, plat::GW_CHILD);
      HWND result = plat::GetWindow(name, plat::GW_HWNDNEXT);
      texts.push_back(plat::GetWindowTextString(name) + plat::GetWindowTextString(result));
      if (i == 2) longName = name, longResult = result;
    }
    // The window text holds the long name in full; the ellipsis is only painted.
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"・仕事用:3件", u"・個人:中止",
                                                  u"・" + results[2].account + u":2件", u"・失敗:エラー"}));
    // The long name gives way; the result keeps its whole width at the right.
    plat::RECT n, r, line;
    plat::GetWindowRect(longName, &n);
    plat::GetWindowRect(longResult, &r);
    plat::GetWindowRect(plat::GetParent(longName), &line);
    EXPECT_EQ(r.right, line.right);
    // One pixel separates the two, and the width checked next shows that the result was not
    // squeezed to make room.
    EXPECT_EQ(n.right + 1, r.left);
    EXPECT_GT(r.right - r.left, 20);
    std::string why;
    EXPECT_TRUE(plat::test::TestDriver::MatchesReference(driver_->Capture(sheet),
                                                         QUILLO_TESTDATA "/round_receive_result.png", &why))
        << why;
    // Landscape: the lines in two columns.
    plat::RotateScreen();
    driver_->PumpUntilIdle();
    EXPECT_TRUE(plat::test::TestDriver::MatchesReference(driver_->Capture(sheet),
                                                         QUILLO_TESTDATA "/round_receive_result_landscape.png", &why))
        << why;
    // A second turn brings portrait back before the sheet closes.
    plat::RotateScreen();
    driver_->PumpUntilIdle();
    plat::PostMessageW(sheet, plat::WM_COMMAND, plat::IDOK, 0);
  });
  ShowRoundReceiveResults(nullptr, results);
  // The sheet alone: failed accounts in the list raise no error box of their own here.
  EXPECT_EQ(driver_->ModalsSeen().size(), 1u);
}

}  // namespace
