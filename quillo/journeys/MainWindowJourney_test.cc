// The main window as a person moves through it: the list's keys after a
// refill, the detail popup's place, what the unattended receive leaves to
// tell, and the boxes, dialogs and soft keys its menus open.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXStoreBatch.h"
#include "platform/shell/ShellScreen.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/Metrics.h"
#include "platform/text/CodePage.h"
#include "quillo/core/CommandLine.h"
#include "quillo/core/MainCommands.h"
#include "quillo/core/ReceiveThreads.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/journeys/JourneySupport.h"
#include "tests/servers/FakeServer.h"

namespace quillo_test {
namespace {
namespace main_window {

class MainWindowJourney : public JourneyTest {
 protected:
  // Three mails in the inbox (and `more` after them), the program started,
  // the focus in the list.
  NXMainFrame* StartOnThreeMails(int more = 0) {
    for (const char* subject : {"one", "two", "three"})
      if (StoreMail(inbox_, 1, true, "a@example.jp", "me@example.jp", subject) == kNoMessage) return nullptr;
    for (int i = 0; i < more; ++i)
      if (StoreMail(inbox_, 1, true, "a@example.jp", "me@example.jp", "more") == kNoMessage) return nullptr;
    NXMainFrame* frame = Start();
    if (!frame) return nullptr;
    driver_->Key(plat::VK_RIGHT);  // from the folder tree into the list
    driver_->AdvanceClock(300);
    return frame;
  }
  int SelectedRow(NXMainFrame* frame) { return frame->MessageList().GetNextItem(-1, plat::LVNI_SELECTED); }
  // The detail popup stands wholly on the screen and, where there is room
  // for it, leaves the list's column headers, the selected row, the folder
  // names with their unread counts as drawn and the item count at the top
  // free; where there is none, at least the row and the counts, else the
  // row and the headers.
  void ExpectThePopupLeavesFree(NXMainFrame* frame, const char* where) {
    SCOPED_TRACE(where);
    NXMainMessageListCtrl& list = frame->MessageList();
    plat::HWND header = list.GetHeaderCtrl()->GetSafeHwnd();
    auto screenRect = [](plat::HWND w) {
      plat::RECT r{};
      plat::GetWindowRect(w, &r);
      return r;
    };
    auto clearOf = [](const plat::RECT& place, const std::vector<plat::RECT>& areas) {
      plat::RECT overlap{};
      for (const plat::RECT& a : areas)
        if (plat::IntersectRect(&overlap, &place, &a)) return false;
      return true;
    };
    ASSERT_TRUE(frame->DetailPopup().IsWindowVisible());
    const plat::RECT popup = screenRect(frame->DetailPopup().GetSafeHwnd());
    plat::RECT client{};
    plat::GetClientRect(frameHwnd_, &client);
    plat::MapWindowPoints(frameHwnd_, nullptr, reinterpret_cast<plat::POINT*>(&client), 2);
    plat::RECT inside{};
    plat::IntersectRect(&inside, &popup, &client);
    EXPECT_TRUE(plat::EqualRect(&inside, &popup)) << "off the screen at " << popup.left << "," << popup.top;
    plat::RECT row{};
    ASSERT_TRUE(list.GetItemRect(SelectedRow(frame), &row, plat::LVIR_BOUNDS));
    list.ClientToScreen(&row);
    std::vector<plat::RECT> names{screenRect(frame->TopLine().GetSafeHwnd())};
    NXMainFolderTreeCtrl& tree = frame->FolderTree();
    const plat::RECT treeRect = screenRect(tree.GetSafeHwnd());
    for (plat::HTREEITEM item = tree.GetFirstVisibleItem(); item; item = tree.GetNextVisibleItem(item)) {
      plat::RECT name{};
      if (!tree.GetDrawnTextRect(item, &name)) continue;
      tree.ClientToScreen(&name);
      if (plat::IntersectRect(&name, &name, &treeRect)) names.push_back(name);
    }
    // Is there a place on the screen free of these?
    auto room = [&](const std::vector<plat::RECT>& areas) {
      for (int x = client.left; x + kDetailPopupWidth <= client.right; x += 4)
        for (int y = client.top; y + kDetailPopupHeight <= client.bottom; y += 4)
          if (clearOf(plat::RECT{x, y, x + kDetailPopupWidth, y + kDetailPopupHeight}, areas)) return true;
      return false;
    };
    std::vector<plat::RECT> rowAndNames = names;
    rowAndNames.push_back(row);
    std::vector<plat::RECT> all = rowAndNames;
    all.push_back(screenRect(header));
    const std::vector<plat::RECT> rowAndHeader{row, screenRect(header)};
    if (room(all)) {
      EXPECT_TRUE(clearOf(popup, all)) << "over the headers, the selected row, a folder's name or the count";
    } else if (room(rowAndNames)) {
      EXPECT_TRUE(clearOf(popup, rowAndNames)) << "over the selected row, a folder's name or the count";
    } else if (room(rowAndHeader)) {
      EXPECT_TRUE(clearOf(popup, rowAndHeader)) << "over the headers or the selected row";
    } else if (room({row})) {
      EXPECT_TRUE(clearOf(popup, {row})) << "over the selected row";
    }
  }
  // The POP3 server up, "acct" received by timed receiving with a password
  // the server refuses.
  void RefuseTheTimedAccount() {
    ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Pop3}));
    NXAccountSettings settings;
    ASSERT_TRUE(ReadAccountSettings(u"acct", &settings));
    settings.popPassword = u"wrongpass";
    ASSERT_TRUE(WriteAccountSettings(u"acct", &settings));
    ASSERT_TRUE(SetAccountsReceiveFlag({u"acct"}, kReceiveFlagTimed));
  }
  // The login runs in real time until the failure is kept; then the
  // thread's closing pause on the clock.
  void LetTheTimedReceiveEnd() {
    plat::test::SetClockSpeed(1);
    std::u16string kept;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (kept.empty() && std::chrono::steady_clock::now() < until) {
      driver_->PumpUntilIdle();
      plat::MsgWaitForMessages(0);
      std::this_thread::yield();
      GetRegistryString(kProgramKey, u"TimedRecvFailures", &kept);
    }
    plat::test::SetClockSpeed(0);
    until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (IsTimedReceiveRunning() && std::chrono::steady_clock::now() < until) driver_->AdvanceClock(500);
  }
  // The receive timer hands "-t" to the running program, whose receive runs
  // to its end.
  void TimedHandOver() {
    plat::AfxGetApp()->m_lpCmdLine = plat::CString(u"-t");
    HandleCommandLine(frameHwnd_);
    LetTheTimedReceiveEnd();
    driver_->AdvanceClock(300);
  }
  // A second start without arguments.
  void SecondStart() {
    plat::AfxGetApp()->m_lpCmdLine = plat::CString(u"");
    HandleCommandLine(frameHwnd_);
    driver_->AdvanceClock(300);
  }
  // Another program's window comes to the front; null ends it and brings
  // this program forward again.
  plat::HWND AnotherProgramInFront() {
    plat::HWND other = plat::CreateWindowExW(0, u"Static", u"", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 10, 10,
                                             nullptr, nullptr, nullptr, nullptr);
    plat::SetForegroundWindow(other);
    driver_->PumpUntilIdle();
    return other;
  }
  void BackToTheFront(plat::HWND other) {
    plat::SetForegroundWindow(frameHwnd_);
    driver_->PumpUntilIdle();
    plat::DestroyWindow(other);
  }
  // The texts of the boxes shown since the last look, empty ones left out.
  std::vector<std::u16string> ShownTexts() {
    std::vector<std::u16string> texts;
    for (const SeenBox& box : TakeBoxes())
      if (!box.text.empty()) texts.push_back(box.text);
    return texts;
  }
};

// After a receive (here one that only failed: no server answers) the list
// is filled again with the selection kept: the next Down moves on from it
// at once.
TEST_F(MainWindowJourney, DownMovesOnFromTheSelectionAfterAReceive) {
  // A port where nothing listens, whatever test servers run beside.
  NXAccountSettings settings;
  ASSERT_TRUE(ReadAccountSettings(u"acct", &settings));
  settings.popPort = 9;
  ASSERT_TRUE(WriteAccountSettings(u"acct", &settings));
  NXMainFrame* frame = StartOnThreeMails();
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->FocusPane(), 2);
  driver_->Key(plat::VK_DOWN);
  ASSERT_EQ(SelectedRow(frame), 1);

  driver_->LetNextModalRun();            // the progress
  driver_->AnswerNextModal(plat::IDOK);  // the error after it
  plat::test::SetClockSpeed(1);
  MenuCommand(u"メニュー", kCmdReceive);
  plat::test::SetClockSpeed(0);
  driver_->AdvanceClock(300);
  ASSERT_FALSE(BoxTexts(*driver_).empty()) << "the receive told nothing";
  ASSERT_EQ(SelectedRow(frame), 1);

  driver_->Key(plat::VK_DOWN);
  EXPECT_EQ(SelectedRow(frame), 2);
}

// A timed receive started by "-t" whose password the server refuses puts up
// no box while nobody watches and the program ends by itself; the next
// normal start names the account and the reason, once.
TEST_F(MainWindowJourney, AFailedTimedReceiveIsToldAtTheNextStartOnce) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_NO_FATAL_FAILURE(RefuseTheTimedAccount());
  CloseCurrentAccount();
  app_ = std::make_unique<NXApp>();
  app_->SetScreenStarter([] { StartProgramScreen(nullptr); });
  ASSERT_TRUE(StartWithoutLoop(app_.get(), u"-t"));
  frameHwnd_ = app_->m_pMainWnd->GetSafeHwnd();
  LetTheTimedReceiveEnd();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (plat::IsWindow(frameHwnd_) && std::chrono::steady_clock::now() < until) driver_->AdvanceClock(500);
  ASSERT_FALSE(plat::IsWindow(frameHwnd_)) << "the -t start did not end";
  EXPECT_TRUE(BoxTexts(*driver_).empty()) << plat::WideToUtf8(BoxTexts(*driver_).front());
  TearDownProgram();
  StopProgramScreen();
  g_startUnattended = 0;  // the -t process has ended
  driver_->AnswerNextModalWith([&](plat::HWND box) {
    driver_->PumpUntilIdle();
    ScreenMatches("timed_receive_failed.png");
    driver_->Key(plat::VK_RETURN);
  });
  ASSERT_NE(Start(), nullptr);
  std::vector<SeenBox> boxes = TakeBoxes();
  std::erase_if(boxes, [](const SeenBox& box) { return box.text.empty(); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            u"「acct」の定期受信ができませんでした。\n認証に失敗しました。\nユーザー名とパスワードを確認してください。");

  TearDownProgram();
  StopProgramScreen();
  ASSERT_NE(Start(), nullptr);
  boxes = TakeBoxes();
  std::erase_if(boxes, [](const SeenBox& box) { return box.text.empty(); });
  EXPECT_TRUE(boxes.empty()) << "told twice";
}

// A running program behind another program says nothing when its timed
// receive fails; brought to the front again, it tells.
TEST_F(MainWindowJourney, AFailedTimedReceiveOfTheRunningProgramIsToldWhenItComesToTheFront) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_NO_FATAL_FAILURE(RefuseTheTimedAccount());
  ASSERT_NE(Start(), nullptr);
  TakeBoxes();
  const plat::HWND other = AnotherProgramInFront();
  TimedHandOver();
  EXPECT_TRUE(TakeBoxes().empty());
  BackToTheFront(other);
  const std::vector<std::u16string> texts = ShownTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].find(u"「acct」の定期受信ができませんでした。"), 0u) << plat::WideToUtf8(texts[0]);
}

// In front, the program tells a failed timed receive when it happens, once:
// not again at the next activation nor at a second start.
TEST_F(MainWindowJourney, AFailedTimedReceiveWhileInFrontIsToldAtOnce) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_NO_FATAL_FAILURE(RefuseTheTimedAccount());
  ASSERT_NE(Start(), nullptr);
  TakeBoxes();
  TimedHandOver();
  const std::vector<std::u16string> texts = ShownTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].find(u"「acct」の定期受信ができませんでした。"), 0u) << plat::WideToUtf8(texts[0]);
  BackToTheFront(AnotherProgramInFront());
  SecondStart();
  EXPECT_TRUE(ShownTexts().empty()) << "told twice";
}

// The version dialog in front is the program in front: the failure is told
// over it when it happens, not when the dialog has gone.
TEST_F(MainWindowJourney, AFailedTimedReceiveIsToldOverTheVersionDialog) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_NO_FATAL_FAILURE(RefuseTheTimedAccount());
  ASSERT_NE(Start(), nullptr);
  TakeBoxes();
  std::vector<std::u16string> texts;
  driver_->AnswerNextModalWith([&](plat::HWND dialog) {
    driver_->PumpUntilIdle();
    driver_->AnswerNextModalWith([&](plat::HWND) {
      driver_->PumpUntilIdle();
      ScreenMatches("timed_failure_over_version.png");
      driver_->Key(plat::VK_RETURN);
    });
    TimedHandOver();
    texts = ShownTexts();
    EXPECT_TRUE(plat::IsWindow(dialog));
    driver_->Key(plat::VK_RETURN);
  });
  MenuCommand(u"メニュー", kCmdVersion);
  ASSERT_EQ(texts.size(), 1u) << "the notice waited for the dialog to close";
  EXPECT_EQ(texts[0].find(u"「acct」の定期受信ができませんでした。"), 0u) << plat::WideToUtf8(texts[0]);
  EXPECT_TRUE(ShownTexts().empty()) << "told twice";
}


// brings it forward, also when it was still the active window of its own.
TEST_F(MainWindowJourney, AFailedTimedReceiveIsToldWhenASecondStartBringsTheProgramForward) {
  ASSERT_NE(Start(), nullptr);
  TakeBoxes();
  ASSERT_TRUE(SetRegistryString(kProgramKey, u"TimedRecvFailures", u"acct\t02002007\t-1\n"));
  SecondStart();
  const std::vector<std::u16string> texts = ShownTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].find(u"「acct」の定期受信ができませんでした。"), 0u) << plat::WideToUtf8(texts[0]);
}

// A timed receive that stops at a full folder names that folder, the
// rule's or the inbox, and says the receive could not be done (no move
// took place), with every word of the message there.
TEST_F(MainWindowJourney, ATimedReceiveStoppedByAFullFolderNamesTheFolder) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Pop3}));
  servers_.AddPop3Message(MailText("a@example.jp", "testuser@localhost", "report"));
  ASSERT_TRUE(SetAccountsReceiveFlag({u"acct"}, kReceiveFlagTimed));
  uint32_t work = 0;
  ASSERT_TRUE(CreateUserFolder(inbox_, u"仕事", &work));
  auto fill = [&](uint32_t folderId) {
    std::unique_ptr<NXFolderInterface> folder(OpenStoreFolder(folderId));
    NXStoreBatch batch(folder.get());
    for (int n = 0; n < 1000; ++n) {
      uint32_t id = 0;
      ASSERT_TRUE(folder->StoreMessage(
          MailAttributes(NXMessageInterface::kOriginReceived, false, "a@example.jp", "me@example.jp", "s"),
          MailText("a@example.jp", "me@example.jp", "s"), &id));
    }
  };
  ASSERT_NO_FATAL_FAILURE(fill(work));
  ASSERT_TRUE(AddClassifyRule({u"報告", u"件名", u"report", work, 1}));
  ASSERT_NE(Start(), nullptr);
  TakeBoxes();
  auto timedReceiveTells = [&] {
    TimedHandOver();
    const std::vector<std::u16string> texts = ShownTexts();
    return texts.size() == 1 ? texts[0] : u"boxes: " + plat::Utf8ToWide(std::to_string(texts.size()));
  };
  EXPECT_EQ(timedReceiveTells(),
            u"「acct」の定期受信ができませんでした。\n"
            u"「仕事」のメール数が上限に達しているため、メールの受信ができませんでした。");

  // Without the rule the mail goes to the inbox, full as well.
  ASSERT_TRUE(WriteClassifyRules({}));
  ASSERT_NO_FATAL_FAILURE(fill(inbox_));
  EXPECT_EQ(timedReceiveTells(),
            u"「acct」の定期受信ができませんでした。\n"
            u"「受信トレイ」のメール数が上限に達しているため、メールの受信ができませんでした。");
}

// With no place of its own, the detail popup stands wholly on the screen
// and, where there is room for it, leaves the list's column headers, the
// selected row and the folder names with their unread counts free, in
// both orientations, wherever the selection goes; a tap on 件名 reaches the
// header and sorts; a dropped account list is drawn over the popup.
TEST_F(MainWindowJourney, TheDetailPopupLeavesTheHeadersAndTheSelectedRowFree) {
  NXMainFrame* frame = StartOnThreeMails(5);
  ASSERT_NE(frame, nullptr);
  NXMainMessageListCtrl& list = frame->MessageList();
  plat::HWND header = list.GetHeaderCtrl()->GetSafeHwnd();
  auto expectFree = [&](const char* where) { ExpectThePopupLeavesFree(frame, where); };
  expectFree("portrait");
  ScreenMatches("detail_popup_portrait.png");

  driver_->Rotate();
  driver_->AdvanceClock(300);
  expectFree("landscape, first row");
  ScreenMatches("detail_popup_landscape.png");
  // Down row by row: near the top, in the middle, near the bottom.
  for (int row = 1; row < 8; ++row) {
    driver_->Key(plat::VK_DOWN);
    driver_->AdvanceClock(300);
    expectFree(("landscape, row " + std::to_string(row)).c_str());
  }
  driver_->Key(plat::VK_HOME);
  driver_->Key(plat::VK_DOWN);
  driver_->Key(plat::VK_DOWN);

  driver_->Rotate();
  driver_->AdvanceClock(300);
  expectFree("portrait, third row");
  // 件名 sorts by subject: more, ..., one, three, two.
  plat::RECT subject{};
  ASSERT_TRUE(plat::SendMessageW(header, plat::HDM_GETITEMRECT, 1, reinterpret_cast<plat::LPARAM>(&subject)));
  plat::MapWindowPoints(header, nullptr, reinterpret_cast<plat::POINT*>(&subject), 2);
  driver_->TapAt((subject.left + subject.right) / 2, (subject.top + subject.bottom) / 2);
  driver_->AdvanceClock(300);
  EXPECT_EQ(std::u16string(list.GetItemText(7, 1)), u"two");

}

// An account on a server slow to answer the login: the progress dialog of
// 受信 moves above the input panel as the boxes do, whether the panel came
// while it was open or was up before, and is centred again after a turn;
// its キャンセル takes a tap there.
TEST_F(MainWindowJourney, TheProgressDialogStaysAboveTheInputPanelAndCentredAfterATurn) {
  std::atomic<bool> stalled{false};
  corvane::test::FakeServer server([&](corvane::test::FakePeer& peer) {
    peer.Send("+OK ready\r\n");
    for (std::string line; !(line = peer.ReadLine(std::chrono::seconds(30))).empty();) {
      if (line.rfind("QUIT", 0) == 0) return peer.Send("+OK bye\r\n");
      if (line.rfind("CAPA", 0) == 0) {
        peer.Send("-ERR\r\n");
        continue;
      }
      if (line.rfind("PASS", 0) == 0) stalled = true;
      if (!stalled) peer.Send("+OK\r\n");
    }
  });
  NXAccountSettings settings;
  ASSERT_TRUE(ReadAccountSettings(u"acct", &settings));
  settings.popPort = server.port();
  ASSERT_TRUE(WriteAccountSettings(u"acct", &settings));
  ASSERT_NE(Start(), nullptr);
  auto landscape = [] {
    const plat::RECT w = plat::GetWorkArea();
    return w.right - w.left > w.bottom - w.top;
  };
  auto expectCentred = [](plat::HWND dialog, const char* what) {
    plat::RECT r{};
    plat::GetWindowRect(dialog, &r);
    EXPECT_NEAR(r.left, plat::GetSystemMetrics(plat::SM_CXSCREEN) - r.right, 1) << what;
  };
  auto expectAbovePanel = [](plat::HWND dialog, const char* what) {
    plat::RECT r{};
    plat::GetWindowRect(dialog, &r);
    EXPECT_LE(r.bottom, plat::GetInputPanelRect().top) << what;
    EXPECT_GE(r.top, plat::GetWorkArea().top) << what;
  };
  auto waitForTheLogin = [&] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!stalled && std::chrono::steady_clock::now() < end) {
      driver_->PumpUntilIdle();
      plat::MsgWaitForMessages(20);
    }
    ASSERT_TRUE(stalled.load());
  };
  // The cancel button takes a tap at its centre.
  auto cancel = [&](plat::HWND dialog) {
    const plat::HWND button = driver_->FindById(1082, dialog);
    ASSERT_NE(button, nullptr);
    plat::RECT r{};
    plat::GetWindowRect(button, &r);
    EXPECT_EQ(plat::WindowFromPoint(plat::POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}), button);
    driver_->Tap(button);
  };
  auto receive = [&](std::function<void(plat::HWND)> steps) {
    stalled = false;
    bool shown = false;
    driver_->AnswerNextModalWith([&](plat::HWND dialog) {
      shown = true;
      waitForTheLogin();
      steps(dialog);
      cancel(dialog);
    });
    driver_->AnswerNextModal(plat::IDOK);  // 受信を中止しました
    plat::test::SetClockSpeed(1);
    MenuCommand(u"メニュー", kCmdReceive);
    plat::test::SetClockSpeed(0);
    driver_->PumpUntilIdle();
    EXPECT_TRUE(shown);
  };
  // 受信, F9, F10.
  receive([&](plat::HWND dialog) {
    expectCentred(dialog, "portrait");
    driver_->Rotate();
    driver_->PumpUntilIdle();
    ASSERT_TRUE(landscape());
    expectCentred(dialog, "turned");
    driver_->ToggleInputPanel();
    driver_->PumpUntilIdle();
    expectAbovePanel(dialog, "the panel came");
    expectCentred(dialog, "the panel came");
  });
  // The panel still up: 受信 again.
  receive([&](plat::HWND dialog) {
    expectAbovePanel(dialog, "opened over the panel");
    plat::test::SetClockSpeed(0);
    // The status line without its moving dots.
    for (int i = 0; i < 4 && plat::GetWindowTextString(driver_->FindById(1080, dialog)).back() == u'．'; ++i)
      driver_->AdvanceClock(450);
    ScreenMatches("progress_above_panel_landscape.png");
    plat::test::SetClockSpeed(1);
  });
  driver_->ToggleInputPanel();
  driver_->Rotate();
  driver_->AdvanceClock(300);
}

// Twelve folders under the inbox: F07 renamed アーカイブ sorts to the end of
// them and, still selected, comes into sight with the tree scrolled to it.
// Folders F01 to F12 below the inbox; the last one's id.
uint32_t MakeTwelveFolders(uint32_t inbox) {
  uint32_t id = 0;
  for (int i = 1; i <= 12; ++i)
    if (!CreateUserFolder(inbox, plat::Utf8ToWide((i < 10 ? "F0" : "F") + std::to_string(i)), &id)) return 0;
  return id;
}

bool SelectionInSight(NXMainFolderTreeCtrl& tree) {
  plat::RECT item{}, client{};
  tree.GetClientRect(&client);
  return tree.GetItemRect(tree.GetSelectedItem(), &item, plat::TRUE) && item.top >= client.top &&
         item.bottom <= client.bottom;
}

TEST_F(MainWindowJourney, ARenamedFolderStaysInSight) {
  ASSERT_NE(MakeTwelveFolders(inbox_), 0u);
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  NXMainFolderTreeCtrl& tree = frame->FolderTree();
  auto selectionInSight = [&] { return SelectionInSight(tree); };
  FocusFolderTree();  // the inbox, opened
  for (int i = 0; i < 7; ++i) driver_->Key(plat::VK_DOWN);
  driver_->AdvanceClock(300);
  std::u16string name;
  tree.GetSelectedFolderName(&name);
  ASSERT_EQ(name, u"F07");
  ASSERT_TRUE(selectionInSight());
  bool renamed = false;
  driver_->AnswerNextModalWith([&](plat::HWND dialog) {
    driver_->PumpUntilIdle();
    const plat::HWND field = driver_->FindById(1052, dialog);
    driver_->Tap(field);
    driver_->Key(plat::VK_END);
    for (int i = 0; i < 3; ++i) driver_->Key(plat::VK_BACK);
    driver_->Text(u"アーカイブ");
    renamed = driver_->TapSoftKey(u"OK");
  });
  SubMenuItem(u"メニュー", u"フォルダ", u"フォルダ名変更");
  driver_->AdvanceClock(300);
  ASSERT_TRUE(renamed);
  tree.GetSelectedFolderName(&name);
  EXPECT_EQ(name, u"アーカイブ");
  EXPECT_EQ(tree.GetNextSiblingItem(tree.GetSelectedItem()), nullptr) << "sorted to the end";
  EXPECT_TRUE(selectionInSight());
  ScreenMatches("renamed_folder_in_sight.png");
}

// F12 selected at the tree's lower edge; its mail moved to a new folder "A",
// which sorts in above it: F12 stays selected and in sight.
TEST_F(MainWindowJourney, TheSelectedFolderStaysInSightAfterAMoveToANewFolder) {
  const uint32_t last = MakeTwelveFolders(inbox_);
  ASSERT_NE(last, 0u);
  ASSERT_NE(StoreMail(last, 1, true, "a@example.jp", "me@example.jp", "moved"), kNoMessage);
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  NXMainFolderTreeCtrl& tree = frame->FolderTree();
  auto selectionInSight = [&] { return SelectionInSight(tree); };
  FocusFolderTree();  // the inbox, opened
  for (int i = 0; i < 12; ++i) driver_->Key(plat::VK_DOWN);
  driver_->AdvanceClock(300);
  std::u16string name;
  tree.GetSelectedFolderName(&name);
  ASSERT_EQ(name, u"F12");
  ASSERT_TRUE(selectionInSight());
  driver_->Key(plat::VK_RIGHT);  // into the list
  driver_->AdvanceClock(300);
  bool moved = false;
  driver_->AnswerNextModalWith([&](plat::HWND sheet) {
    driver_->PumpUntilIdle();
    driver_->Tap(driver_->FindById(1127, sheet));  // フォルダを新規作成して移動する
    driver_->Tap(driver_->FindById(1124, sheet));  // フォルダ名
    driver_->Text(u"A");
    moved = driver_->TapSoftKey(u"OK");
  });
  SubMenuItem(u"メニュー", u"編集", u"移動");
  driver_->AdvanceClock(300);
  ASSERT_TRUE(moved);
  EXPECT_EQ(frame->MessageList().GetItemCount(), 0);
  tree.GetSelectedFolderName(&name);
  EXPECT_EQ(name, u"F12");
  EXPECT_EQ(std::u16string(tree.GetItemText(tree.GetChildItem(tree.GetRootItem())).GetString()), u"A (1)");
  EXPECT_TRUE(selectionInSight());
}

// Thirteen mails. In portrait with the last row selected the popup leaves
// 「13件」 and the inbox's 「(13)」 whole; in landscape, before any drag,
// with the seventh row selected it stands beside that row over the list,
// not over the account selector, the tree and the split bar.
TEST_F(MainWindowJourney, TheDetailPopupLeavesTheCountsAndStaysBesideTheRow) {
  NXMainFrame* frame = StartOnThreeMails(10);
  ASSERT_NE(frame, nullptr);
  driver_->Key(plat::VK_END);
  driver_->AdvanceClock(300);
  ASSERT_EQ(SelectedRow(frame), 12);
  ExpectThePopupLeavesFree(frame, "portrait, last row");
  ScreenMatches("detail_popup_portrait_last_row.png");

  driver_->Rotate();
  driver_->AdvanceClock(300);
  driver_->Key(plat::VK_HOME);
  for (int i = 0; i < 6; ++i) driver_->Key(plat::VK_DOWN);
  driver_->AdvanceClock(300);
  ASSERT_EQ(SelectedRow(frame), 6);
  ExpectThePopupLeavesFree(frame, "landscape, seventh row");
  plat::RECT popup{}, tree{}, selector{};
  frame->DetailPopup().GetWindowRect(&popup);
  plat::GetWindowRect(frame->AccountSelector().GetSafeHwnd(), &selector);
  plat::GetWindowRect(frame->FolderTree().GetSafeHwnd(), &tree);
  plat::RECT overlap{};
  EXPECT_FALSE(plat::IntersectRect(&overlap, &popup, &selector)) << "over the account selector";
  EXPECT_FALSE(plat::IntersectRect(&overlap, &popup, &tree)) << "over the tree";
  ScreenMatches("detail_popup_landscape_seventh_row.png");
  driver_->Rotate();
  driver_->AdvanceClock(300);
}

// A thousand unread mails: in the landscape tree's 220 pixels the inbox's
// name gives way and 「(1000)」 stays whole.
TEST_F(MainWindowJourney, TheTreeNeverCutsACount) {
  {
    std::unique_ptr<NXFolderInterface> folder(OpenStoreFolder(inbox_));
    NXStoreBatch batch(folder.get());
    for (int n = 0; n < 1000; ++n) {
      uint32_t id = 0;
      ASSERT_TRUE(folder->StoreMessage(
          MailAttributes(NXMessageInterface::kOriginReceived, true, "a@example.jp", "me@example.jp", "s"),
          MailText("a@example.jp", "me@example.jp", "s"), &id));
    }
  }
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  driver_->Rotate();
  driver_->AdvanceClock(300);
  NXMainFolderTreeCtrl& tree = frame->FolderTree();
  ASSERT_EQ(std::u16string(tree.GetItemText(tree.GetRootItem()).GetString()), u"受信トレイ (1000)");
  plat::RECT drawn{}, client{};
  ASSERT_TRUE(tree.GetDrawnTextRect(tree.GetRootItem(), &drawn));
  tree.GetClientRect(&client);
  EXPECT_LE(drawn.right, client.right) << "the count runs past the tree's edge";
  ScreenMatches("tree_count_whole_landscape.png");
  driver_->Rotate();
  driver_->AdvanceClock(300);
}

// A round receive that fails (nothing listens on the account's port) asks
// nothing for its last account and shows its results on a page that closes
// with OK on the soft keys.
TEST_F(MainWindowJourney, TheRoundReceiveResultPageClosesWithOkOnTheSoftKeys) {
  NXAccountSettings settings;
  ASSERT_TRUE(ReadAccountSettings(u"acct", &settings));
  settings.popPort = 9;
  ASSERT_TRUE(WriteAccountSettings(u"acct", &settings));
  ASSERT_TRUE(SetAccountsReceiveFlag({u"acct"}, kReceiveFlagRound));
  ASSERT_NE(Start(), nullptr);
  bool closed = false;
  driver_->LetNextModalRun();            // the progress
  driver_->AnswerNextModal(plat::IDOK);  // the error after it
  driver_->AnswerNextModalWith([&](plat::HWND) {
    driver_->PumpUntilIdle();
    closed = driver_->TapSoftKey(u"OK");
    if (!closed) driver_->Back();
  });
  plat::test::SetClockSpeed(1);
  FocusFolderTree();
  MenuCommand(u"メニュー", 40122);  // 全アカウント受信
  plat::test::SetClockSpeed(0);
  EXPECT_TRUE(closed) << "no OK on the soft keys";
}

// A popup placed under the account selector stays under the selector's
// dropped list: the list is drawn over it.
TEST_F(MainWindowJourney, TheDroppedAccountListIsDrawnOverTheDetailPopup) {
  ASSERT_TRUE(SetPreviewSplitPos(false, 0, 40));  // the portrait place, as a drag leaves it
  NXMainFrame* frame = StartOnThreeMails();
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(frame->DetailPopup().IsWindowVisible());
  plat::SendMessageW(frameHwnd_, WM_NX_SHOWDETAILPOPUP, 0, 0);
  plat::RECT selector{};
  plat::GetWindowRect(frame->AccountSelector().GetSafeHwnd(), &selector);
  driver_->TapAt(selector.right - 20, selector.top + 12);  // the drop button
  driver_->AdvanceClock(300);
  ASSERT_TRUE(frame->AccountSelector().GetDroppedState());
  // The popup brought up to date while the list is down stays under it.
  plat::SendMessageW(frameHwnd_, WM_NX_SHOWDETAILPOPUP, 1, 0);
  driver_->AdvanceClock(300);
  ASSERT_TRUE(frame->AccountSelector().GetDroppedState());
  ScreenMatches("detail_popup_under_dropped_list.png");
  driver_->Back();
}

// The box that asks how to delete several mails looks as every other box
// (the round icon, the text on the box's own white).
TEST_F(MainWindowJourney, TheDeleteChoiceBoxIsDrawnAsTheOtherBoxes) {
  NXMainFrame* frame = StartOnThreeMails();
  ASSERT_NE(frame, nullptr);
  SubMenuItem(u"メニュー", u"編集", u"すべて選択");
  bool asked = false;
  driver_->AnswerNextModalWith([&](plat::HWND box) {
    driver_->PumpUntilIdle();
    asked = true;
    ScreenMatches("delete_choice.png");
    driver_->Tap(driver_->FindById(1205, box));  // キャンセル
  });
  SubMenuItem(u"メニュー", u"編集", u"削除");
  EXPECT_TRUE(asked);
  EXPECT_EQ(frame->MessageList().GetItemCount(), 3) << "キャンセル deletes nothing";
}

// Dialogs whose title bar has an ok offer it, and Back's キャンセル, on the
// soft keys: the account list closes with OK; the folder-name dialog
// cancels with キャンセル and makes the folder with OK.
TEST_F(MainWindowJourney, TheAccountListAndTheFolderNameDialogAnswerOnTheSoftKeys) {
  ASSERT_NE(Start(), nullptr);
  bool listHadOk = false;
  driver_->AnswerNextModalWith([&](plat::HWND) {
    driver_->PumpUntilIdle();
    listHadOk = driver_->TapSoftKey(u"OK");
  });
  SubMenuItem(u"メニュー", u"設定", u"アカウント一覧");
  EXPECT_TRUE(listHadOk);

  for (const char16_t* key : {u"キャンセル", u"OK"}) {
    bool tapped = false;
    driver_->AnswerNextModalWith([&](plat::HWND dialog) {
      driver_->PumpUntilIdle();
      TypeInto(driver_->FindById(1052, dialog), u"仕事");
      tapped = driver_->TapSoftKey(key);
    });
    SubMenuItem(u"メニュー", u"フォルダ", u"新規フォルダ");
    EXPECT_TRUE(tapped) << plat::WideToUtf8(key);
    EXPECT_EQ(CountUserFolders(), key[0] == u'O' ? 1 : 0) << plat::WideToUtf8(key);
  }
}

// A timed-receive interval out of range is a warning as the others: its
// box is captioned 警告, not with the program's name.
TEST_F(MainWindowJourney, AnIntervalOutOfRangeIsAWarning) {
  ASSERT_NE(Start(), nullptr);
  driver_->AnswerNextModalWith([&](plat::HWND sheet) {
    driver_->PumpUntilIdle();
    driver_->Tap(driver_->FindById(1121, sheet));  // 定期受信する
    driver_->Tap(driver_->FindById(1123, sheet));  // the interval
    driver_->Key(plat::VK_END);
    driver_->Key(plat::VK_BACK);
    driver_->Key(plat::VK_BACK);
    driver_->Text(u"5");
    driver_->AnswerNextModal(plat::IDOK);
    EXPECT_TRUE(driver_->TapSoftKey(u"OK"));
    EXPECT_TRUE(plat::IsWindow(sheet)) << "the sheet stays for a better interval";
  });
  SubMenuItem(u"メニュー", u"設定", u"定期受信設定");
  std::vector<SeenBox> boxes = TakeBoxes();
  std::erase_if(boxes, [](const SeenBox& box) { return box.text.empty(); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"警告");
  EXPECT_EQ(boxes[0].text, u"10 から 99 までの整数を入力してください。");
}

// So is a port out of range on the account's detail page, checked when the
// person leaves the page: the same caption for the same kind of box.
TEST_F(MainWindowJourney, APortOutOfRangeIsAWarningAsTheInterval) {
  ASSERT_NE(Start(), nullptr);
  driver_->AnswerNextModalWith([&](plat::HWND list) {
    driver_->PumpUntilIdle();
    TapListRow(driver_.get(), driver_->FindById(1075, list), 0);
    driver_->AnswerNextModalWith([&](plat::HWND sheet) {
      driver_->PumpUntilIdle();
      TapTab(driver_.get(), sheet, 1);
      driver_->PumpUntilIdle();
      driver_->Tap(driver_->FindById(1056, sheet));  // the POP3 port
      driver_->Key(plat::VK_END);
      for (int i = 0; i < 5; ++i) driver_->Key(plat::VK_BACK);
      driver_->Text(u"70000");
      driver_->AnswerNextModal(plat::IDOK);
      TapTab(driver_.get(), sheet, 0);
      driver_->PumpUntilIdle();
      driver_->AnswerNextModal(plat::IDYES);  // leave without saving
      driver_->Back();
    });
    driver_->Tap(driver_->FindById(1018, list));  // 編集
    driver_->Back();
  });
  FocusFolderTree();
  SubMenuItem(u"メニュー", u"設定", u"アカウント一覧");
  std::vector<SeenBox> boxes = TakeBoxes();
  std::erase_if(boxes, [](const SeenBox& box) { return box.text.find(u"65535") == std::u16string::npos; });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"0 から 65535 までの整数を入力してください。");
  EXPECT_EQ(boxes[0].caption, u"警告");
}

}  // namespace main_window
}  // namespace
}  // namespace quillo_test
