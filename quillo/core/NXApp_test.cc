/*
 * Checks program start-up and shutdown, and how a second start finds the running instance and
 * hands its command line over. The base fixture runs NXApp without its message loop, so the tests
 * pump messages and step the driver's clock themselves. Derived fixtures add an instance search on
 * a thread, real second processes, and recorders in place of the compose functions. Messages that
 * reach the main frame are gathered through the global g_frameHeard, which points into the running
 * fixture. A test prepares accounts, free space and the module path before it calls Start, because
 * start-up acts on them.
 */
#include "quillo/core/NXApp.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>

#include "platform/files/FileTestHooks.h"
#include "platform/resources/Resources.h"
#include "platform/sound/Sound.h"
#include "platform/sync/NamedMutex.h"
#include "platform/time/Time.h"
#include "platform/windows/Controls.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/CommandLine.h"
#include "quillo/core/NXMainFrame.h"
#include "quillo/core/Handover.h"
#include "quillo/core/ReceiveThreads.h"
#include "quillo/core/StartFlags.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/testing/QuilloTestSupport.h"

// Passed to posix_spawn so that the peer inherits this process's environment, including what SetUp
// has set.
extern char** environ;

namespace {

using plat::HWND;

// A window procedure is a plain function with no fixture to reach, so the recording target is
// global. Null means nothing is recorded; TearDown clears it before the window is destroyed.
std::vector<plat::UINT>* g_frameHeard = nullptr;
// The procedure FrameSpy stands in front of. SpyOnFrame sets it, and FrameSpy passes each message
// on to it, so the frame still behaves normally.
plat::WNDPROC g_frameProc = nullptr;

// Sits in front of the main frame's procedure and notes the program's messages.
plat::LRESULT FrameSpy(HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  // Both ends of the id range are included; system messages fall outside it and pass unrecorded.
  if (g_frameHeard && msg >= WM_NX_SPLITMOVED && msg <= WM_NX_FOCUSDECORATIONBAR) g_frameHeard->push_back(msg);
  return plat::CallWindowProcW(g_frameProc, hwnd, msg, wParam, lParam);
}

class StartupTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    SetProgramModulePath();
    RegisterTextMessages();
    // The start flags are process-wide, so a value left by an earlier test's "-t" would look like
    // a background start here.
    g_startForKmail = 0;
    g_startUnattended = 0;
    // Two directories joined by a colon. A test that needs the resource library to be missing
    // overrides this before it calls Start.
    setenv("CORVANE_MODULE_PATH", QUILLO_RES_DIR ":" RICHED20_DIR, 1);
    app_ = std::make_unique<NXApp>();
  }
  // The order matters: recording stops, receive threads finish, and the window goes while the app
  // object still exists. ExitInstance runs before the app is freed, and the mutex is released
  // last.
  void TearDown() override {
    g_frameHeard = nullptr;
    LetBackgroundReceivesEnd();
    // The window may be gone already, as after a first start that ended without an account.
    if (app_->m_pMainWnd) app_->m_pMainWnd->DestroyWindow();
    driver_->PumpUntilIdle();
    app_->ExitInstance();
    app_.reset();
    instanceMutex_.reset();
    unsetenv("CORVANE_MODULE_PATH");
    QuilloTest::TearDown();
  }
  // A background start's receive thread ends after its pause on the clock.
  void LetBackgroundReceivesEnd() {
    // The limit is real time while the receive threads wait on the driver's clock. Each turn moves
    // that clock by 500, and a thread that never ends costs 20 seconds instead of hanging the run.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((IsTimedReceiveRunning() || IsKmailReceiveRunning()) && std::chrono::steady_clock::now() < deadline)
      driver_->AdvanceClock(500);
  }
  // Start-up as the first instance; afterwards the single-instance mutex
  // stays open, as the framework keeps it.
  bool Start(std::u16string_view commandLine) {
    bool ok = StartWithoutLoop(app_.get(), commandLine);
    // Opened after start-up, so the app itself runs as the first instance. RunSearch opens it
    // beforehand to get the opposite.
    instanceMutex_ = std::make_unique<plat::NamedMutex>(InstanceMutexName());
    driver_->PumpUntilIdle();
    return ok;
  }
  // Looks the window up by class and title, which is also how the search tests make their target
  // findable. Null once the frame is gone.
  HWND Frame() { return plat::FindWindowW(kMainFrameClass, kMainFrameTitle); }
  void SpyOnFrame() {
    // Needs an existing frame, so call it after Start. Messages from start-up itself are therefore
    // not in the record.
    g_frameHeard = &frameHeard_;
    g_frameProc = reinterpret_cast<plat::WNDPROC>(
        plat::SetWindowLongW(Frame(), plat::GWL_WNDPROC, reinterpret_cast<plat::LONG_PTR>(&FrameSpy)));
  }
  std::vector<quillo_test::SeenBox> Boxes() { return TakeBoxes(); }

  std::unique_ptr<NXApp> app_;
  std::unique_ptr<plat::NamedMutex> instanceMutex_;
  std::vector<plat::UINT> frameHeard_;
};

TEST_F(StartupTest, FreshStartShowsTheMainFrameByClassAndTitle) {
  ASSERT_TRUE(CreateAccount(u"仕事"));
  ASSERT_TRUE(Start(u""));
  HWND frame = Frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame, app_->m_pMainWnd->GetSafeHwnd());
  EXPECT_TRUE(plat::IsWindowVisible(frame));
  EXPECT_FALSE(plat::IsIconic(frame));
  EXPECT_EQ(plat::GetWindowTextString(frame), u"T-LUMA5メール ");
  EXPECT_TRUE(Boxes().empty());
  // The OR is zero only if both flags are zero, so one check covers both background modes.
  EXPECT_EQ(g_startUnattended.load() | g_startForKmail.load(), 0u);
}

// Without an account the account list opens over the frame at once; closed
// still without one, the program ends.
TEST_F(StartupTest, FirstStartOpensTheAccountListAndEndsWhenNoneIsMade) {
  std::u16string sheetCaption;
  bool frameVisible = false;
  // The handler runs inside Start while the list is still open, so it copies what it sees into
  // locals that are checked after Start returns.
  driver_->AnswerNextModalWith([&](HWND sheet) {
    // Lets the list and the frame behind it finish painting before the picture is compared.
    driver_->PumpUntilIdle();
    sheetCaption = plat::GetWindowTextString(sheet);
    frameVisible = plat::IsWindowVisible(Frame()) != 0;
    std::string why;
    EXPECT_TRUE(plat::test::TestDriver::MatchesReference(driver_->Capture(sheet), QUILLO_TESTDATA "/first_start.png", &why))
        << why;
  });
  ASSERT_TRUE(Start(u""));
  EXPECT_EQ(sheetCaption, u"アカウント一覧");
  EXPECT_TRUE(frameVisible);
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u) << "the list, then the notice that there is no account";
  EXPECT_EQ(boxes[1].text, u"アカウントが登録されていません。");
  EXPECT_EQ(Frame(), nullptr);
  EXPECT_EQ(app_->m_pMainWnd, nullptr);
}

// A busy dialog of the program: it mutes the error display on the request
// and forwards it once it has finished.
plat::LRESULT BusyDialogProc(HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  // Returning without forwarding stops the request here. The test plays the end of the work by
  // calling ForwardCloseDialogsRequest itself.
  if (IsCloseDialogsRequest(msg)) {
    g_errorsMuted = true;
    return 0;
  }
  return plat::DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(StartupTest, ClosingTheFrameWaitsForABusyDialogToForward) {
  ASSERT_TRUE(CreateAccount(u"仕事"));
  ASSERT_TRUE(Start(u""));
  HWND frame = Frame();
  // Made with the title of the program's own dialogs, then given BusyDialogProc, so that the close
  // request reaches it and stops there.
  HWND busy = plat::CreateWindowExW(0, u"Dialog", kProgramDialogTitle, plat::WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                    nullptr, nullptr, nullptr);
  plat::SetWindowLongW(busy, plat::GWL_WNDPROC, reinterpret_cast<plat::LONG_PTR>(&BusyDialogProc));
  plat::PostMessageW(frame, plat::WM_CLOSE, 0, 0);
  driver_->PumpUntilIdle();
  // WM_CLOSE has been handled by now, yet the frame stands: the closing flag shows that the round
  // is still under way.
  EXPECT_TRUE(plat::IsWindow(frame));
  EXPECT_TRUE(g_closingDialogs);

  // The busy window goes first, so the forwarded request no longer meets it and the frame can
  // close. The end of the round also clears the closing flag and lifts the muting.
  plat::DestroyWindow(busy);
  ForwardCloseDialogsRequest();
  driver_->PumpUntilIdle();
  EXPECT_FALSE(plat::IsWindow(frame));
  EXPECT_FALSE(g_closingDialogs);
  EXPECT_FALSE(g_errorsMuted);
}

TEST_F(StartupTest, BackgroundStartsAreMinimisedHiddenAndNeverWarnOfStorage) {
  // Less space than in the low-storage test below, where a normal start does warn. Silence here
  // therefore comes from the start mode.
  plat::test::SetFreeSpace(1000);
  for (const char16_t* line : {u"-t", u"-receiveKmail"}) {
    // The second character tells the two lines apart: 't' in "-t", 'r' in "-receiveKmail".
    SCOPED_TRACE(testing::Message() << (line[1] == u't' ? "-t" : "-receiveKmail"));
    // Both passes share one fixture, so SetUp's reset does not cover the second.
    g_startForKmail = g_startUnattended = 0;
    ASSERT_TRUE(Start(line));
    HWND frame = Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(plat::IsWindowVisible(frame));
    EXPECT_TRUE(plat::IsIconic(frame));
    // No account was made either, so this also shows that a background start does not open the
    // account list, which counts as a box in the first-start test.
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(line[1] == u't' ? g_startUnattended.load() : g_startForKmail.load(), 1u);
    LetBackgroundReceivesEnd();  // an unattended start's window may end itself then
    if (app_->m_pMainWnd) app_->m_pMainWnd->DestroyWindow();
    app_->m_pMainWnd = nullptr;
    // The next pass must start as a first instance again, so neither this pass's window nor its
    // mutex may remain.
    instanceMutex_.reset();
  }
}

TEST_F(StartupTest, LowStorageWarnsAfterANormalStart) {
  // One less than 2^20 (1048576), low enough for the warning to appear.
  plat::test::SetFreeSpace(1048575);
  ASSERT_TRUE(CreateAccount(u"仕事"));
  ASSERT_TRUE(Start(u""));
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"警告");
  EXPECT_EQ(boxes[0].text, LoadResourceText(20071));
  // A missing string loads as empty, so without this check the comparison above could pass with
  // two empty texts.
  EXPECT_FALSE(boxes[0].text.empty());
  // The box stood over the list before its first paint: the header is
  // painted again once it is gone.
  driver_->PumpUntilIdle();
  HWND header = static_cast<NXMainFrame*>(app_->m_pMainWnd)->MessageList().GetHeaderCtrl()->GetSafeHwnd();
  plat::Image shot = driver_->Capture(header);
  plat::COLORREF face = plat::GetSysColor(plat::COLOR_BTNFACE);
  ASSERT_FALSE(shot.empty());
  // A COLORREF keeps red in its lowest byte, while the captured pixel has red in bits 16 to 23, so
  // the parts are repacked: 0x00C0D4E0 becomes 0xE0D4C0.
  EXPECT_EQ(shot.At(shot.width / 2, 3),
            (uint32_t{plat::GetRValue(face)} << 16) | (uint32_t{plat::GetGValue(face)} << 8) | plat::GetBValue(face));
}

TEST_F(StartupTest, MissingResourceLibraryIsReportedAndStartUpGoesOn) {
  // Replaces the path from SetUp and leaves out the resource directory alone, so exactly one load
  // failure is expected.
  setenv("CORVANE_MODULE_PATH", RICHED20_DIR, 1);
  ASSERT_TRUE(CreateAccount(u"仕事"));
  ASSERT_TRUE(Start(u""));
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Unable to load library(QuilloRes.dll)");
  ASSERT_NE(Frame(), nullptr);
  EXPECT_TRUE(LoadResourceText(20071).empty()) << "a string by id loads empty";
  char16_t title[64];
  // LoadStringW returns the number of characters copied, so a result above zero means the string
  // was found.
  EXPECT_GT(plat::LoadStringW(plat::AfxGetResourceHandle(), 57344, title, 64), 0)
      << "the program's own title still loads";
}

TEST_F(StartupTest, SecondRunOfTheHandlerTellsTheNewFrame) {
  ASSERT_TRUE(CreateAccount(u"仕事"));
  ASSERT_TRUE(Start(u""));
  SpyOnFrame();
  using Heard = std::vector<plat::UINT>;
  // Each case holds the line, the messages the frame should hear, and the handler's result. The
  // result is FALSE for the two background lines and TRUE for the empty one.
  for (auto [line, expected, result] : std::vector<std::tuple<std::u16string, Heard, plat::BOOL>>{
           // The frame's answer to an empty line refreshes its list.
           {u"", {WM_NX_CMDLINERECEIVED, WM_NX_REFRESHLIST}, plat::TRUE},
           {u"-t", {WM_NX_ENTERUNATTENDED}, plat::FALSE},
           {u"-receiveKmail", {WM_NX_RECEIVECARRIERMAIL}, plat::FALSE}}) {
    // HandleCommandLine is given only the window; the line reaches it through the app object.
    app_->m_lpCmdLine = plat::CString(line);
    EXPECT_EQ(HandleCommandLine(Frame()), result);
    driver_->PumpUntilIdle();
    EXPECT_EQ(frameHeard_, expected);
    // Emptied after each case, so the next comparison sees its own messages alone.
    frameHeard_.clear();
  }
  // Other lines (tokens, other case) post nothing here.
  for (const char16_t* line : {u"-T", u"-t "}) {
    // One differs in case and the other has a trailing blank, so the match must be exact. Without
    // a target window the result is the same.
    app_->m_lpCmdLine = plat::CString(line);
    EXPECT_TRUE(HandleCommandLine(Frame()));
    EXPECT_TRUE(HandleCommandLine(nullptr));
  }
  driver_->PumpUntilIdle();
  EXPECT_TRUE(frameHeard_.empty());
  // Still zero although "-t" and "-receiveKmail" ran above: with a frame to tell, the request goes
  // there and is not noted in this process.
  EXPECT_EQ(g_startUnattended.load() | g_startForKmail.load(), 0u);
}

// The search of a second start, on the shared clock the driver steps: runs
// InitApplication on a thread while this thread moves the clock.
TEST_F(StartupTest, ChoiceBoxSoundsAndAnswersByButton) {
  // This test does not call Start, which otherwise loads the library.
  LoadResourceLibrary();
  plat::ClearPlayedSounds();
  struct Case {
    int button, result;
  } cases[] = {{1208, plat::IDYES}, {1206, plat::IDNO}, {1205, plat::IDCANCEL}};
  for (const auto& c : cases) {
    driver_->AnswerNextModal(c.button);
    EXPECT_EQ(ShowChoiceBox(nullptr, u"削除しますか?", u"確認", 35, u"削除", u"保護以外", u""), c.result);
  }
  auto sounds = plat::PlayedSounds();
  // One sound for each of the three boxes.
  ASSERT_EQ(sounds.size(), 3u);
  EXPECT_TRUE(sounds[0].name == u"\\Windows\\msgbox.wav");
  EXPECT_EQ(sounds[0].flags, plat::SND_ASYNC);
}

// Plays the second start inside one process: the mutex is already open when InitApplication runs,
// so the app goes looking for the first instance's window.
class InstanceSearchTest : public StartupTest {
 protected:
  // Steps the clock until the search thread is done; `each` runs after each step.
  uint32_t RunSearch(const std::function<void(int)>& each) {
    instanceMutex_ = std::make_unique<plat::NamedMutex>(InstanceMutexName());
    // The thread writes `result` before it sets this flag, and `result` is read after the join, so
    // the flag alone needs to be atomic.
    std::atomic<bool> done{false};
    plat::BOOL result = plat::FALSE;
    const uint32_t start = plat::GetTickCount();
    std::thread second([&] {
      result = app_->InitApplication();
      done = true;
    });
    // The clock moves before `each` is called, so step 0 is seen at 50 and step 20 at 1050.
    for (int step = 0; !done; ++step) {
      driver_->AdvanceClock(50);
      each(step);
      std::this_thread::yield();
    }
    second.join();
    // Delivers what the search posted to a window of this thread before the caller looks at the
    // record.
    driver_->PumpUntilIdle();
    result_ = result;
    return plat::GetTickCount() - start;
  }
  plat::BOOL result_ = plat::FALSE;
};

plat::LRESULT TargetProc(HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  // Notes just the one message and leaves the rest to default handling, so unlike the real frame
  // it does not answer with a list refresh.
  if (g_frameHeard && msg == WM_NX_CMDLINERECEIVED) g_frameHeard->push_back(msg);
  return plat::DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(InstanceSearchTest, NoWindowWithinFortyAttemptsStartsAlone) {
  app_->m_lpCmdLine = plat::CString(u"-t");
  uint32_t elapsed = RunSearch([](int) {});
  EXPECT_TRUE(result_) << "no target: the flag is set and start-up goes on";
  EXPECT_EQ(g_startUnattended.load(), 1u);
  // A lower bound, since the clock moves in steps of 50 and may run past the moment the search
  // gives up.
  EXPECT_GE(elapsed, static_cast<uint32_t>(kInstanceSearchAttempts) * kInstanceSearchWaitMs);
}

TEST_F(InstanceSearchTest, ASecondStartWaitsForTheFirstWindowThenHandsOver) {
  // There is no real frame to spy on here; TargetProc writes to the same record.
  g_frameHeard = &frameHeard_;
  plat::WNDCLASSW wc{};
  wc.lpfnWndProc = TargetProc;
  wc.lpszClassName = kMainFrameClass;
  plat::UnregisterClassW(kMainFrameClass, nullptr);  // the framework's copy from an earlier start
  ASSERT_NE(plat::RegisterClassW(&wc), 0);
  HWND target = nullptr;
  app_->m_lpCmdLine = plat::CString(u"");
  uint32_t elapsed = RunSearch([&](int step) {
    // By step 20 the clock has moved 21 * 50 = 1050, so the first attempts find no window and the
    // search must go on waiting.
    if (step == 20 && !target)
      target = plat::CreateWindowExW(0, kMainFrameClass, kMainFrameTitle, 0, 0, 0, 10, 10, nullptr, nullptr,
                                     nullptr, nullptr);
  });
  ASSERT_NE(target, nullptr);
  EXPECT_TRUE(result_);
  EXPECT_EQ(frameHeard_, std::vector<plat::UINT>{WM_NX_CMDLINERECEIVED});
  EXPECT_GE(elapsed, 1000u) << "the window came a second after the search began";
  // The window goes before its class, because a class with a live window cannot be unregistered.
  // Removing the class keeps TargetProc out of later starts.
  plat::DestroyWindow(target);
  plat::UnregisterClassW(kMainFrameClass, nullptr);
}

// The real program as a second process on the same session folder.
class SecondProcessTest : public StartupTest {
 protected:
  // Runs Quillo with these words (none for an empty line), pumping
  // meanwhile; its exit status.
  int RunSecond(const std::string& line) { return RunSecond(std::vector<std::string>{line}); }
  int RunSecond(std::vector<std::string> words) { return RunProgram(std::move(words)); }
  // Another program takes the foreground; its window.
  HWND StartForegroundPeer() {
    // posix_spawn needs the argument list to end with a null pointer. The peer is given this
    // test's root folder so that it joins the same session.
    const char* args[] = {QUILLO_FOREGROUND_PEER, root_.host().c_str(), nullptr};
    if (posix_spawn(&peer_, QUILLO_FOREGROUND_PEER, nullptr, nullptr, const_cast<char**>(args), environ) != 0)
      return nullptr;
    // A deadline, not a count of turns: a busy machine starts the peer late.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      // Pumping keeps this process answering its windows while the peer starts and takes the
      // foreground.
      driver_->PumpUntilIdle();
      HWND fg = plat::GetForegroundWindow();
      if (fg && plat::GetWindowTextString(fg) == u"peer") return fg;
      std::this_thread::yield();
    }
    return nullptr;
  }
  // The second process may exit before the first has read what it sent.
  void PumpUntilHeard(size_t count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Running out of time is not reported here; the caller's comparison of the record then fails.
    while (frameHeard_.size() < count && std::chrono::steady_clock::now() < end) {
      driver_->PumpUntilIdle();
      plat::MsgWaitForMessages(0);
      std::this_thread::yield();
    }
  }
  void TearDown() override {
    // Zero means no peer was started, and kill with pid 0 would signal this process's own group.
    // waitpid collects the ended child so that no zombie stays behind.
    if (peer_) {
      kill(peer_, SIGKILL);
      waitpid(peer_, nullptr, 0);
    }
    StartupTest::TearDown();
  }
  pid_t peer_ = 0;
};

TEST_F(SecondProcessTest, EmptyLineRefreshesTheFirstAndBringsItForward) {
  ASSERT_TRUE(CreateAccount(u"仕事"));
  ASSERT_TRUE(Start(u""));
  SpyOnFrame();
  // The peer must hold the foreground first, or the last check would pass without the frame having
  // been brought forward.
  ASSERT_NE(StartForegroundPeer(), nullptr);
  EXPECT_EQ(RunSecond(""), 0);
  PumpUntilHeard(2);
  EXPECT_EQ(frameHeard_, (std::vector<plat::UINT>{WM_NX_CMDLINERECEIVED, WM_NX_REFRESHLIST}));
  EXPECT_EQ(plat::GetForegroundWindow(), Frame());
}

TEST_F(SecondProcessTest, BackgroundReceivesAreHandedOverWithoutComingForward) {
  ASSERT_TRUE(CreateAccount(u"仕事"));
  ASSERT_TRUE(Start(u""));
  SpyOnFrame();
  HWND before = StartForegroundPeer();
  ASSERT_NE(before, nullptr);
  // Both background lines end the second process with a nonzero status, where the empty line gives
  // 0.
  EXPECT_NE(RunSecond("-t"), 0);
  EXPECT_NE(RunSecond("-receiveKmail"), 0);
  // The first run has ended before the second begins, so the order of the two messages is fixed.
  PumpUntilHeard(2);
  EXPECT_EQ(frameHeard_, (std::vector<plat::UINT>{WM_NX_ENTERUNATTENDED, WM_NX_RECEIVECARRIERMAIL}));
  EXPECT_EQ(plat::GetForegroundWindow(), before);
}

// A started program writes no core file (it would hold the passwords) and
// closes a device root an older install left open to others.
TEST_F(SecondProcessTest, AStartedProgramDumpsNoCoreAndKeepsTheDeviceRootPrivate) {
  ASSERT_TRUE(CreateAccount(u"仕事"));
  ASSERT_TRUE(Start(u""));
  // Opened up after this process has started, so it is the second process that must set the mode
  // back to 0700.
  ASSERT_EQ(0, chmod(root_.host().c_str(), 0755));
  std::string limits;
  EXPECT_EQ(RunProgram({""}, [&](pid_t pid) {
              // Must be read while the process is alive, because its /proc entry disappears with
              // it.
              std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
              limits.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }),
            0);
  // The two zeros are the soft and the hard limit; with the hard one at zero an ordinary process
  // cannot raise the soft one again.
  EXPECT_TRUE(std::regex_search(limits, std::regex(R"(Max core file size +0 +0 )"))) << limits;
  struct stat st {};
  ASSERT_EQ(0, stat(root_.host().c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);
}

// What the message window's open functions were asked for, in order.
struct Opened {
  HWND owner;
  std::u16string text;
  bool handwritten;
  bool operator==(const Opened&) const = default;
};
// Both recorders append here, so one list shows the order across the two kinds of call. SetUp
// empties it for each test.
std::vector<Opened> g_opened;
void RecordCompose(HWND owner, const std::u16string& text, bool handwritten) {
  g_opened.push_back({owner, text, handwritten});
}
// Has no flag of its own to record, so it is entered as handwritten.
void RecordTegaki(HWND owner, const std::u16string& address) { g_opened.push_back({owner, address, true}); }

class HandoverProcessTest : public SecondProcessTest {
 protected:
  void SetUp() override {
    SecondProcessTest::SetUp();
    g_opened.clear();
    // Set before Start, so no real message window can open from a handover.
    SetHandoverComposeFunctions(RecordCompose, RecordTegaki);
    LoadResourceLibrary();
    ASSERT_TRUE(CreateAccount(u"仕事"));
    ASSERT_TRUE(Start(u""));
    // Drops the boxes of start-up, so a test sees only its own.
    Boxes();
    // The frame's account selector lists the stored accounts.
    if (!plat::GetDlgItem(Frame(), 1025)) {
      HWND selector = plat::CreateWindowExW(0, u"ComboBox", u"", plat::WS_CHILD | plat::CBS_DROPDOWNLIST, 0, 0, 10,
                                            10, Frame(), reinterpret_cast<plat::HMENU>(1025), nullptr, nullptr);
      plat::SendMessageW(selector, plat::CB_ADDSTRING, 0, reinterpret_cast<plat::LPARAM>(u"仕事"));
    }
  }
  void TearDown() override {
    // The recorders are taken out before the base class closes the frame.
    SetHandoverComposeFunctions(nullptr, nullptr);
    SecondProcessTest::TearDown();
  }
};

TEST_F(HandoverProcessTest, AddressArrivesIntactBeforeTheComposeRequest) {
  plat::SetForegroundWindow(Frame());
  // The address is one word with blanks and its own quotation marks. It must arrive without the
  // marks, and ahead of the mailto entry although it stands last on the line.
  EXPECT_EQ(RunSecond({"mailto:a@example.jp", "-i", "-setadress", "\"山田 太郎 <b@example.jp>\""}), 0);
  EXPECT_EQ(g_opened, (std::vector<Opened>{{Frame(), u"山田 太郎 <b@example.jp>", true},
                                           {Frame(), u"mailto:a@example.jp", true}}));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(plat::GetForegroundWindow(), Frame());
}

TEST_F(HandoverProcessTest, ComposeIsRefusedWhileAnotherWindowIsInUse) {
  // Owned by the frame and in the foreground, which is what makes the frame refuse the request.
  HWND sheet = plat::CreateWindowExW(0, u"Dialog", u"sheet", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 100, 100,
                                     Frame(), nullptr, nullptr, nullptr);
  plat::SetForegroundWindow(sheet);
  // The refusal shows in the first process; the second still ends with 0.
  EXPECT_EQ(RunSecond("mailto:a@example.jp"), 0);
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, LoadResourceText(20033));
  EXPECT_TRUE(g_opened.empty());
  std::u16string stored;
  // The refused line can still be read back, so a refusal does not clear it.
  EXPECT_TRUE(GetCmdArgs(&stored));
  EXPECT_EQ(stored, u"mailto:a@example.jp");
  EXPECT_EQ(plat::GetForegroundWindow(), sheet) << "brought forward with the frame's dialog in front";
  plat::DestroyWindow(sheet);
}

}  // namespace
