/*
 * Runs the real message sheet in its modal loop, with a main window and pages made by the test,
 * and checks window flags, key routing, questions and stored mail. The window procedures and page
 * makers are plain functions, so they reach a test's records through g_main and g_log. A test
 * queues its steps with InSheet before it calls a view or compose function, because that call
 * returns only after the sheet has closed. The results are then read from the store folders, the
 * recorded flags and the boxes the driver saw.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXFolderInterface.h"
#include "platform/connmgr/ConnMgrTestHooks.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/framework/WinApp.h"
#include "platform/time/TimeTestHooks.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/DataLayerTransfers.h"
#include "quillo/core/ReceiveThreads.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/FileFunctions.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/message/MessagePages.h"
#include "quillo/message/NXComposeToolPage.h"
#include "quillo/message/NXMessagePage.h"
#include "quillo/message/NXMessageSheet.h"
#include "quillo/message/NXViewToolPage.h"
#include "quillo/message/OpenWindowFlags.h"
#include "quillo/testing/QuilloTestSupport.h"
#include "tests/servers/FakeServer.h"

using namespace plat;

namespace {

// ---- A main window that answers what the message window asks ----

struct MainState {
  UINT flags = 0;
  std::vector<UINT> flagHistory;  // the flag word after each change
  int hooks = 0;
  uint32_t folderId = 0;
};
// Points into the running test and is null between tests; MainProc then passes its messages to
// DefWindowProcW.
MainState* g_main = nullptr;

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_main) {
    switch (msg) {
      // The word is recorded for each message, even when no bit changed, so a needless set or
      // clear shows up as an extra entry in the history.
      case WM_NX_SETWINDOWFLAGS:
        g_main->flags |= static_cast<UINT>(wParam);
        g_main->flagHistory.push_back(g_main->flags);
        return 0;
      case WM_NX_CLEARWINDOWFLAGS:
        g_main->flags &= ~static_cast<UINT>(wParam);
        g_main->flagHistory.push_back(g_main->flags);
        return 0;
      case WM_NX_GETFOLDERID:
        return g_main->folderId;
      case WM_NX_CLOSEDIALOGS:
        IsCloseDialogsRequest(msg);
        RunCloseDialogsRequest(hwnd);
        return 0;
      // ClosingTheProgramStoresOneDraft takes this count as the sign that the close chain got as
      // far as the main window.
      case WM_NX_HOOK:
        ++g_main->hooks;
        return 0;
      default:
        break;
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- Stand-in pages: what the sheet asks of them, recorded ----

struct PageLog {
  std::vector<UINT> keys;  // WM_KEYDOWN that reached a page's field
  int commits = 0;
  bool refuseCommit = false;
  // Compose data of the page made last. The sheet is a local of the compose function, so tests use
  // this pointer only inside their InSheet steps.
  NXComposeData* data = nullptr;
};
PageLog* g_log = nullptr;

constexpr int kFieldId = 1071;

// The page's one field: records the keys that reach it.
LRESULT FieldProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KEYDOWN && g_log) g_log->keys.push_back(static_cast<UINT>(wParam));
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Holds its open-window bit for as long as the page object lives, so the main window's flag word
// follows the making and deleting of pages. The constructor also publishes the compose data, which
// lets a test read and change the mail behind the open sheet.
class StubPage : public NXMessagePage {
 public:
  StubPage(NXComposeData* data, UINT bit, UINT menuBar)
      : NXMessagePage(kTextPageTemplate, data), hold_(bit), menuBar_(menuBar) {
    if (g_log) g_log->data = data;
  }
  BOOL OnActivatePage() override { return CreateMenuBar(menuBar_); }
  // Refused commits are counted too. Without a log the page agrees.
  BOOL CommitPage(BOOL, NXToolPage*) override {
    if (!g_log) return TRUE;
    ++g_log->commits;
    return !g_log->refuseCommit;
  }

 protected:
  // Builds the page in code with a single field. The class SheetTestField must be registered
  // before such a page is created, which SetUp sees to.
  bool LoadTemplate(DialogTemplate* out) const override {
    out->style = WS_CHILD | WS_VISIBLE | DS_CONTROL;
    out->cx = 100;
    out->cy = 100;
    DialogItemTemplate field;
    field.style = WS_VISIBLE | WS_TABSTOP;
    field.cx = 80;
    field.cy = 12;
    field.id = kFieldId;
    field.className = u"SheetTestField";
    out->items.push_back(field);
    return true;
  }

 private:
  NXOpenWindowFlagHold hold_;
  UINT menuBar_;
};

// A canvas tab without buttons.
class StubCanvasTab : public NXToolPage {
 public:
  StubCanvasTab() : NXToolPage(kMessageToolPageTemplate) {}
  BOOL DestroyPageMenuBar() override { return TRUE; }
};

// View pages hold kViewWindowOpen and compose pages kComposeWindowOpen; the canvas tabs hold
// neither. The makers selectTextMenuBar and focusFromTabs stay null.
NXMessagePageMakers StubMakers() {
  NXMessagePageMakers m;
  m.textView = [](NXComposeData* d) -> NXMessagePage* { return new StubPage(d, kViewWindowOpen, 181); };
  m.htmlView = [](NXComposeData* d) -> NXMessagePage* { return new StubPage(d, kViewWindowOpen, 182); };
  m.textCompose = [](NXComposeData* d) -> NXMessagePage* { return new StubPage(d, kComposeWindowOpen, 181); };
  m.htmlCompose = [](NXComposeData* d) -> NXMessagePage* { return new StubPage(d, kComposeWindowOpen, 182); };
  m.tegakiToolPage = [](NXComposeData*) -> NXToolPage* { return new StubCanvasTab; };
  m.pictureViewToolPage = [](NXComposeData*) -> NXToolPage* { return new StubCanvasTab; };
  return m;
}

// Store passes its attributes separately from this text: the subject is "hello" here but "s"
// there.
const std::string kTextMail =
    "From: a@example.jp\r\nTo: me@example.jp\r\nSubject: hello\r\n"
    "Date: Tue, 15 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
    "Content-Type: text/plain; charset=\"us-ascii\"\r\n\r\nbody\r\n";

// Gives each test a visible main window, the selected account "acct" and the ids of its inbox,
// drafts and outbox folders. SetUp changes process-wide state (the maker table, the main window,
// the global pointers), and TearDown has to put it back for the next test.
class MessageSheetTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    g_main = &main_;
    g_log = &log_;
    MessagePageMakers() = StubMakers();
    WNDCLASSW existing{};
    if (!GetClassInfoW(nullptr, u"SheetTestMain", &existing)) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = MainProc;
      wc.lpszClassName = u"SheetTestMain";
      RegisterClassW(&wc);
      wc.lpfnWndProc = FieldProc;
      wc.lpszClassName = u"SheetTestField";
      RegisterClassW(&wc);
    }
    mainHwnd_ = CreateWindowExW(0, u"SheetTestMain", u"main", WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr,
                                nullptr, nullptr);
    mainObject_.Attach(mainHwnd_);
    app_.m_pMainWnd = &mainObject_;
    RegisterMainWindow(mainHwnd_);
    ASSERT_TRUE(CreateAccount(u"acct"));
    NXAccountSettings settings;
    ASSERT_TRUE(ReadAccountSettings(u"acct", &settings));
    settings.senderAddress = u"me@example.jp";
    settings.sendAtOnce = 0;  // no server here: mail waits in the outbox
    ASSERT_TRUE(WriteAccountSettings(u"acct", &settings));
    ASSERT_TRUE(SelectAccount(u"acct"));
    ASSERT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox_));
    ASSERT_TRUE(GetSpecialFolderId(kFolderDrafts, &drafts_));
    ASSERT_TRUE(GetSpecialFolderId(kFolderOutbox, &outbox_));
    // ViewStoredMessage asks the main window for the shown folder and loads the mail with that id,
    // so it must name the folder the viewed mail is stored in.
    main_.folderId = inbox_;
    // Handles what the setup has posted, so that it does not turn up inside a test's first modal
    // loop.
    driver_->PumpUntilIdle();
  }
  // The data layer shuts down while the main window still exists, and mainObject_ gives up the
  // handle before the window is destroyed. The window can still receive messages during
  // DestroyWindow, so g_main is cleared after it; it must be cleared, because it points to a
  // member of this fixture.
  void TearDown() override {
    plat::test::ResetFileFaults();
    SetTempFolderSuffix(nullptr);
    ShutdownDataLayer();
    app_.m_pMainWnd = nullptr;
    mainObject_.Detach();
    DestroyWindow(mainHwnd_);
    MessagePageMakers() = DefaultMessagePageMakers();
    g_main = nullptr;
    g_log = nullptr;
    g_errorsMuted = false;
    g_closingDialogs = false;
    QuilloTest::TearDown();
  }

  // Returns kNoMessage when nothing could be stored. The failed expectation is recorded, but the
  // calling test goes on.
  uint32_t Store(uint32_t folderId, uint32_t origin = NXMessageInterface::kOriginReceived) {
    std::unique_ptr<NXFolderInterface> folder(OpenStoreFolder(folderId));
    uint32_t id = kNoMessage;
    EXPECT_TRUE(folder && folder->StoreMessage(MailAttributes(origin, true, "a@example.jp", "me@example.jp", "s"),
                                               kTextMail, &id));
    return id;
  }
  static size_t Count(uint32_t folderId) {
    std::vector<uint32_t> ids;
    GetMessageIdsWithRepair(folderId, &ids);
    return ids.size();
  }
  // The defaults form the sheet's own OK: IDOK in the low word, kSheetOkCode in the high word and
  // no control handle. Another code or a control handle makes a command that the sheet must
  // ignore.
  static void SendOk(HWND sheet, WORD code = kSheetOkCode, LPARAM control = 0) {
    SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), code), control);
  }
  // Runs `steps` in the next modal loop (the sheet), pumping after them.
  void InSheet(std::function<void(HWND sheet)> steps) {
    // Nothing runs yet: the steps start once the next modal loop does, so InSheet comes before the
    // call that opens the window. The steps have to bring about the closing of the sheet, or that
    // call does not return. What they capture by reference must still exist then.
    driver_->AnswerNextModalWith([this, steps](HWND sheet) {
      driver_->PumpUntilIdle();
      steps(sheet);
      driver_->PumpUntilIdle();
    });
  }

  MainState main_;
  PageLog log_;
  HWND mainHwnd_ = nullptr;
  CWnd mainObject_;
  CWinApp app_;
  uint32_t inbox_ = 0, drafts_ = 0, outbox_ = 0;
};

TEST_F(MessageSheetTest, ViewWindowTitleModeAndKeys) {
  const uint32_t id = Store(inbox_);
  // ViewStoredMessage returns early when the mail cannot be loaded; the checks in the steps would
  // then be skipped unnoticed without this flag.
  bool ran = false;
  InSheet([&](HWND sheet) {
    ran = true;
    char16_t title[64] = {};
    GetWindowTextW(sheet, title, 64);
    EXPECT_EQ(std::u16string(title), u"T-LUMA5メール ");
    EXPECT_EQ(SendMessageW(sheet, WM_NX_GETSHEETMODE, 0, 0), kModeTextView);
    EXPECT_TRUE(main_.flags & kViewWindowOpen);
    HWND field = driver_->FindById(kFieldId, sheet);
    ASSERT_NE(field, nullptr);
    SetFocus(field);
    for (UINT vk : {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, static_cast<UINT>('A')}) driver_->Key(vk);
    driver_->PumpUntilIdle();
    // Only the letter reaches the page: the sheet keeps the arrows.
    EXPECT_EQ(log_.keys, std::vector<UINT>{static_cast<UINT>('A')});
    // Only the sheet's own OK closes it.
    SendOk(sheet, 1);
    SendOk(sheet, kSheetOkCode, reinterpret_cast<LPARAM>(field));
    driver_->PumpUntilIdle();
    EXPECT_TRUE(IsWindowVisible(sheet));
    SendOk(sheet);
  });
  ViewStoredMessage(id);
  EXPECT_TRUE(ran);
  // The sheet was a local of ViewStoredMessage, so its page and the page's hold on the bit are
  // gone by now.
  EXPECT_EQ(main_.flags & kViewWindowOpen, 0u);
}

TEST_F(MessageSheetTest, TabsAreAddedFirstThirdSecond) {
  NXMessageSheet sheet(kProgramDialogTitle);
  sheet.CreatePages(kModePictureView);
  ASSERT_EQ(sheet.GetPageCount(), 2);
  EXPECT_EQ(sheet.GetPage(0), sheet.FirstToolPage());
  EXPECT_EQ(sheet.GetPage(1), sheet.SecondToolPage());
  // CreatePages sets pictureMail to fit the mode: 1 for the picture view here, 0 for the text view
  // below.
  EXPECT_EQ(sheet.Data().pictureMail, 1u);
  // A slot filled again holds the new tab only.
  sheet.CreatePages(kModeTextView);
  // Still 2 and not 4, because the second CreatePages replaces the tabs of the first.
  EXPECT_EQ(sheet.GetPageCount(), 2);
  EXPECT_EQ(sheet.Data().pictureMail, 0u);
  EXPECT_EQ(sheet.Mode(), kModeTextView);
}

// The 20061 questions asked so far.
size_t DraftQuestions(const plat::test::TestDriver& driver) {
  const std::u16string text = LoadResourceText(kSaveDraftQuestion);
  size_t n = 0;
  // Other modals are in the list as well, so an entry counts only when its text equals the
  // question exactly.
  for (const auto& m : driver.ModalsSeen()) n += m.text == text;
  return n;
}

TEST_F(MessageSheetTest, OkAsksToSaveTheDraft) {
  for (const auto& [name, answer, drafts] : {std::tuple{"yes stores a draft", IDYES, size_t{1}},
                                             std::tuple{"no stores nothing, even a new mail", IDNO, size_t{0}}}) {
    SCOPED_TRACE(name);
    // Both cases share one store, so the difference is what counts: the first goes from 0 to 1
    // draft, the second starts at 1 and stays there.
    const size_t before = Count(drafts_);
    // C++17 does not let a lambda capture a structured binding by name, so the init capture makes
    // an ordinary copy of the answer.
    InSheet([&, answer = answer](HWND sheet) {
      EXPECT_EQ(SendMessageW(sheet, WM_NX_GETSHEETMODE, 0, 0), kModeTextCompose);
      // Queued before the command, because SendOk does not return until the question it raises has
      // been answered.
      driver_->AnswerNextModal(answer);
      SendOk(sheet);
    });
    ComposeTextMessage(&mainObject_, u"b@example.jp");
    EXPECT_EQ(Count(drafts_) - before, drafts);
    EXPECT_EQ(Count(outbox_), 0u);
    EXPECT_EQ(main_.flags, 0u);
  }
}

TEST_F(MessageSheetTest, CancelKeepsTheWindow) {
  InSheet([&](HWND sheet) {
    driver_->AnswerNextModal(IDCANCEL);
    SendOk(sheet);
    driver_->PumpUntilIdle();
    // Still open: OK asks again.
    driver_->AnswerNextModal(IDNO);
    SendOk(sheet);
  });
  ComposeTextMessage(&mainObject_);
  EXPECT_EQ(DraftQuestions(*driver_), 2u);
  EXPECT_EQ(Count(drafts_), 0u);
}

TEST_F(MessageSheetTest, RefusedCommitKeepsTheWindowAndStoresNothing) {
  // The refusal stays on for the second OK as well. No still closes the sheet then, so dropping a
  // mail does not depend on the page agreeing to commit.
  log_.refuseCommit = true;
  InSheet([&](HWND sheet) {
    driver_->AnswerNextModal(IDYES);
    SendOk(sheet);
    driver_->PumpUntilIdle();
    driver_->AnswerNextModal(IDNO);
    SendOk(sheet);
  });
  ComposeTextMessage(&mainObject_);
  EXPECT_EQ(DraftQuestions(*driver_), 2u);
  EXPECT_EQ(Count(drafts_), 0u);
}

TEST_F(MessageSheetTest, OutboxMailSavedAsDraftMovesToDrafts) {
  const uint32_t id = Store(outbox_, NXMessageInterface::kOriginWritten);
  InSheet([&](HWND sheet) {
    driver_->AnswerNextModal(IDYES);
    SendOk(sheet);
  });
  // With false for inDrafts the sheet treats the mail as one from the outbox. Saving must take it
  // out there as well as add the draft, so one mail remains in all.
  EditStoredMessage(&mainObject_, id, false);
  EXPECT_EQ(Count(outbox_), 0u);
  EXPECT_EQ(Count(drafts_), 1u);
}

TEST_F(MessageSheetTest, SendStoresInTheOutboxOnceAndNeedsARecipient) {
  InSheet([&](HWND sheet) {
    SendMessageW(sheet, WM_COMMAND, ID_NX_SEND, 0);
    driver_->PumpUntilIdle();
    EXPECT_EQ(driver_->ModalsSeen().back().text, LoadResourceText(kNoRecipientWarning));
    EXPECT_EQ(Count(outbox_), 0u);
    // Sets the recipient directly in the sheet's data. The second Send then gets past the check
    // that stopped the first, and the sheet closes with one mail stored.
    log_.data->to = {u"b@example.jp"};
    SendMessageW(sheet, WM_COMMAND, ID_NX_SEND, 0);
  });
  ComposeTextMessage(&mainObject_);
  EXPECT_EQ(Count(outbox_), 1u);
  EXPECT_EQ(Count(drafts_), 0u);
}

TEST_F(MessageSheetTest, ClosingTheProgramStoresOneDraft) {
  InSheet([&](HWND) {
    // Posted rather than sent, so the main window handles it from the message pump while the sheet
    // is still open.
    PostMessageW(mainHwnd_, WM_NX_CLOSEDIALOGS, 0, 0);
    driver_->PumpUntilIdle();
  });
  ComposeTextMessage(&mainObject_, u"b@example.jp");
  // The rest of the close chain may still be waiting in the queue after the sheet has gone; it has
  // to run before the hook count is checked.
  driver_->PumpUntilIdle();
  EXPECT_EQ(Count(drafts_), 1u);
  EXPECT_EQ(log_.commits, 1);
  // The chain went on to the main window's orderly close.
  EXPECT_EQ(main_.hooks, 1);
  EXPECT_FALSE(g_errorsMuted);
}

TEST_F(MessageSheetTest, ReplacedTabKeepsTheComposeBit) {
  InSheet([&](HWND sheet) {
    driver_->AnswerNextModal(IDYES);  // 20202
    // The text page and the HTML page that replaces it both hold the compose bit. If the bit
    // dropped in between, the history would have more than its two entries.
    SendMessageW(sheet, WM_COMMAND, ID_NX_TOHTML, 0);
    driver_->PumpUntilIdle();
    EXPECT_EQ(SendMessageW(sheet, WM_NX_GETSHEETMODE, 0, 0), kModeHtmlCompose);
    driver_->AnswerNextModal(IDNO);
    SendOk(sheet);
  });
  ComposeTextMessage(&mainObject_);
  // Set once when the window opened, cleared once when it closed.
  EXPECT_EQ(main_.flagHistory, (std::vector<UINT>{kComposeWindowOpen, 0}));
}

TEST(OpenWindowFlags, CountedPerBit) {
  MainState state;
  g_main = &state;
  WNDCLASSW existing{};
  if (!GetClassInfoW(nullptr, u"SheetTestMain", &existing)) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = MainProc;
    wc.lpszClassName = u"SheetTestMain";
    RegisterClassW(&wc);
  }
  HWND hwnd = CreateWindowExW(0, u"SheetTestMain", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  CWnd object;
  object.Attach(hwnd);
  CWinApp app;
  // This is how the holds below get to the window, as RegisterMainWindow is not called in this
  // test.
  app.m_pMainWnd = &object;
  {
    // Traced: the view hold sets its bit, the first compose hold adds the other, and the second
    // sends nothing. Resetting the first sends nothing either; resetting the second clears the
    // compose bit, and the end of the block clears the view bit. That makes four history entries.
    NXOpenWindowFlagHold view(kViewWindowOpen);
    auto first = std::make_unique<NXOpenWindowFlagHold>(kComposeWindowOpen);
    auto second = std::make_unique<NXOpenWindowFlagHold>(kComposeWindowOpen);
    first.reset();
    EXPECT_EQ(state.flags, kViewWindowOpen | kComposeWindowOpen);
    second.reset();
    EXPECT_EQ(state.flags, kViewWindowOpen);
  }
  EXPECT_EQ(state.flags, 0u);
  EXPECT_EQ(state.flagHistory.size(), 4u);
  app.m_pMainWnd = nullptr;
  object.Detach();
  DestroyWindow(hwnd);
  g_main = nullptr;
}

TEST_F(MessageSheetTest, CommandLineListFileIsDeletedEvenUnreadable) {
  CString listPath;
  // The path has to be put together just as ComposeFromCommandLine does it, or the function would
  // not find the list.
  GetTempFolderPath(listPath);
  listPath += kAttachListFileName;
  CString attachment;
  GetTempFolderPath(attachment);
  attachment += u"a.txt";
  for (bool readable : {true, false}) {
    SCOPED_TRACE(readable ? "readable" : "unreadable");
    CStringArray lines;
    lines.Add(attachment);
    ASSERT_TRUE(WriteLinesToFile(listPath, lines));
    // The read has to fail here while the DeleteFile after it still succeeds, since the last check
    // expects the list to be gone in both cases.
    if (!readable) plat::test::SetFileBusy(listPath.str(), 1);
    std::vector<std::u16string> seen;
    InSheet([&](HWND sheet) {
      // Copied while the sheet is open; its data no longer exists after ComposeFromCommandLine
      // returns.
      seen = log_.data->attachments;
      driver_->AnswerNextModal(IDNO);
      SendOk(sheet);
    });
    ComposeFromCommandLine(&mainObject_, u"mailto:b@example.jp", false);
    EXPECT_EQ(seen.size(), readable ? 1u : 0u);
    EXPECT_EQ(GetFileAttributes(listPath.str()), INVALID_FILE_ATTRIBUTES);
    plat::test::ResetFileFaults();
  }
}

TEST(SendAfterCompose, BusyMessageByTransfer) {
  // A message of 0 means that no box is shown. Running 0 has no row, because SendAfterCompose
  // starts the sending itself in that case and never asks for a message.
  const struct {
    int running;
    uint32_t message;
  } rows[] = {{1, kSendBusyCarrier}, {2, kSendBusyTimedReceive}, {3, 0}, {4, 0}};
  for (const auto& r : rows) EXPECT_EQ(SendBusyMessage(r.running), r.message) << r.running;
}

// A POP3 server that answers until the password and then keeps silent, so
// that a receive stays busy until it is cancelled.
void SilentAfterPassword(corvane::test::FakePeer& peer, std::atomic<bool>* stalled) {
  peer.Send("+OK ready\r\n");
  for (;;) {
    // Lines keep their line end, as the CAPA comparison shows, so an empty string means that none
    // arrived; the conversation ends there instead of looping.
    const std::string line = peer.ReadLine(std::chrono::seconds(30));
    if (line.empty()) return;
    // Tested ahead of the stall, so a client that leaves after a cancel still gets its answer.
    if (line.rfind("QUIT", 0) == 0) {
      peer.Send("+OK bye\r\n");
      return;
    }
    // Set before the reply is chosen, so PASS itself already goes unanswered. The flag is atomic
    // because the test reads it while the server runs.
    if (line.rfind("PASS", 0) == 0) *stalled = true;
    if (line == "CAPA\r\n")
      peer.Send("-ERR unknown command\r\n");  // no STLS: the login goes as it is
    else if (!*stalled)
      peer.Send("+OK\r\n");
  }
}

TEST_F(MessageSheetTest, SendAtOnceDuringABackgroundReceiveKeepsTheMailAndNamesTheOutbox) {
  plat::test::SetClockSpeed(1);  // sockets wait on the shared clock
  plat::test::ResetConnMgr();
  std::atomic<bool> stalled{false};
  corvane::test::FakeServer server([&](corvane::test::FakePeer& peer) { SilentAfterPassword(peer, &stalled); });
  // The carrier's account, also received by the timed receive.
  ASSERT_TRUE(CreateLoopbackAccount(u"carrier", [&](NXAccountInfoInterface::Attributes* a) {
    a->uiPopServerPort = server.port();
    a->mask1 |= 1u << 8;
    a->bPeriodicRetrievingEnabled = true;
  }));
  ASSERT_TRUE(MakeCarrierAccount(u"carrier"));
  NXAccountSettings settings;
  ASSERT_TRUE(ReadAccountSettings(u"acct", &settings));
  // SetUp had turned this off. With it on, a finished compose goes on to SendAfterCompose, which
  // shows the busy message.
  settings.sendAtOnce = 1;
  ASSERT_TRUE(WriteAccountSettings(u"acct", &settings));
  CloseCurrentAccount();
  ASSERT_TRUE(SelectAccount(u"acct"));
  NXFolderInfo outbox;
  ASSERT_TRUE(GetSpecialFolderInfo(kFolderOutbox, &outbox));
  // With an empty name the text comparison below could not show that the message names the outbox.
  ASSERT_FALSE(outbox.name.empty());

  // Pumps (the receive may ask this thread) until `done`, at most 20 s.
  auto pumpUntil = [&](const std::function<bool()>& done) {
    // Measured on the steady clock, because the program's own clock is moved by AdvanceClock in
    // one of the conditions.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < end) {
      driver_->PumpUntilIdle();
      // Waits up to 20 ms for a message, so the loop does not spin while the other threads work.
      MsgWaitForMessages(20);
    }
    // Asked once more, so a condition that came true in the last round still counts.
    return done();
  };
  struct Case {
    const char* what;
    int running;
    uint32_t message;
    std::function<void()> start, stop;
  } cases[] = {
      {"carrier receive", 1, kSendBusyCarrier, [] { StartKmailReceiveThread(); }, [] { StopKmailReceiveThread(); }},
      {"timed receive", 2, kSendBusyTimedReceive, [] { StartTimedReceiveThread(); },
       [&] {
         // The thread pauses on the program's clock before it ends.
         CancelReceive();
         pumpUntil([&] {
           driver_->AdvanceClock(1000);
           return !IsTimedReceiveRunning();
         });
         StopTimedReceiveThread();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first case leaves this true; the wait below could then end before the second receive has
    // reached the password.
    stalled = false;
    c.start();
    // Both are needed: the server has gone silent, so the receive will not finish by itself, and
    // the program reports the expected transfer as running.
    ASSERT_TRUE(pumpUntil([&] { return stalled && GetRunningTransfer() == c.running; }));
    // Removes earlier boxes, so those taken after the compose belong to this case.
    TakeBoxes();
    const size_t before = Count(outbox_);
    InSheet([&](HWND sheet) {
      log_.data->to = {u"b@example.jp"};
      SendMessageW(sheet, WM_COMMAND, ID_NX_SEND, 0);
    });
    ComposeTextMessage(&mainObject_);
    const auto boxes = TakeBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, FormatResourceText(LoadResourceText(c.message), outbox.name));
    // The mail is kept even though it could not be sent now. The count is relative because the
    // first case's mail is still in the outbox during the second.
    EXPECT_EQ(Count(outbox_), before + 1);
    c.stop();
    EXPECT_EQ(GetRunningTransfer(), 0);
  }
  plat::test::ResetConnMgr();
}

}  // namespace
