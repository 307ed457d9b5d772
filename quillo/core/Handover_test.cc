#include "quillo/core/Handover.h"

#include <gtest/gtest.h>

#include "platform/windows/Controls.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXMainFrame.h"
#include "quillo/core/ReceiveThreads.h"
#include "quillo/core/StartFlags.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/testing/QuilloTestSupport.h"

namespace {

using plat::HWND;

// One opened compose window. Both recorders fill the same type, and the defaulted comparison lets
// whole lists be compared in one check.
struct Compose {
  HWND owner;
  std::u16string text;
  bool handwritten;
  bool operator==(const Compose&) const = default;
};
std::vector<Compose> g_composed;
void RecordCompose(HWND owner, const std::u16string& text, bool handwritten) {
  g_composed.push_back({owner, text, handwritten});
}
// This function type has no handwritten argument, so the record is given true; the owner and the
// text are kept as they came.
void RecordTegaki(HWND owner, const std::u16string& address) { g_composed.push_back({owner, address, true}); }

// A main window as the hand-over sees it: an account selector, the
// open-window flags, and the account switches it was asked for.
uint32_t g_windowFlags = 0;
std::vector<std::u16string> g_switchedTo;
// The order matters little to the answers but each branch stands for one thing the real frame
// offers. Account switches are noted from the CBN_SELENDOK notice, so a handler that only moved
// the selection without the notice would leave g_switchedTo empty.
plat::LRESULT StandInProc(HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  if (IsHandoverMessage(msg)) return HandleHandoverMessage(hwnd, msg, wParam, lParam);
  if (msg == WM_NX_GETWINDOWFLAGS) return g_windowFlags;
  if (msg == plat::WM_COMMAND && plat::HIWORD(wParam) == plat::CBN_SELENDOK) {
    HWND selector = reinterpret_cast<HWND>(lParam);
    auto index = plat::SendMessageW(selector, plat::CB_GETCURSEL, 0, 0);
    // CB_GETLBTEXT is given no buffer size, so account names used in these tests must stay within
    // 63 characters and the terminator.
    char16_t name[64] = {};
    plat::SendMessageW(selector, plat::CB_GETLBTEXT, index, reinterpret_cast<plat::LPARAM>(name));
    g_switchedTo.push_back(name);
  }
  return plat::DefWindowProcW(hwnd, msg, wParam, lParam);
}

class HandoverTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    g_composed.clear();
    g_switchedTo.clear();
    g_windowFlags = 0;
    // The recorders replace the message window's open functions, so no real compose window
    // appears; TearDown takes them out again.
    SetHandoverComposeFunctions(RecordCompose, RecordTegaki);
    plat::WNDCLASSW wc{};
    wc.lpfnWndProc = StandInProc;
    wc.lpszClassName = u"HandoverFrame";
    // Runs before each test and its result is not checked; a window that could not be created is
    // caught by the assertion at the end.
    plat::RegisterClassW(&wc);
    frame_ = plat::CreateWindowExW(0, u"HandoverFrame", u"frame", plat::WS_VISIBLE, 0, 0, 240, 320, nullptr,
                                   nullptr, nullptr, nullptr);
    // The handlers find the selector by its child id, which a child window receives through the
    // menu argument.
    selector_ = plat::CreateWindowExW(0, u"ComboBox", u"", plat::WS_CHILD | plat::WS_VISIBLE | plat::CBS_DROPDOWNLIST,
                                      0, 0, 200, 200, frame_, reinterpret_cast<plat::HMENU>(1025), nullptr, nullptr);
    // A top-level window with no tie to the frame, used to take the foreground away from it.
    other_ = plat::CreateWindowExW(0, u"Dialog", u"other", plat::WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                                   nullptr, nullptr);
    ASSERT_TRUE(frame_ && selector_ && other_);
  }
  void TearDown() override {
    SetHandoverComposeFunctions(nullptr, nullptr);
    plat::DestroyWindow(other_);
    plat::DestroyWindow(frame_);
    QuilloTest::TearDown();
  }
  void AddSelectorAccount(const char16_t* name) {
    plat::SendMessageW(selector_, plat::CB_ADDSTRING, 0, reinterpret_cast<plat::LPARAM>(name));
  }
  // Returns the result of the sent message itself; the pump afterwards lets posted work finish
  // before the test looks at the records.
  plat::LRESULT Send(plat::UINT msg, plat::WPARAM wParam) {
    plat::LRESULT r = plat::SendMessageW(frame_, msg, wParam, 0);
    driver_->PumpUntilIdle();
    return r;
  }

  HWND frame_ = nullptr, selector_ = nullptr, other_ = nullptr;
};

// Runs the same compose message against each mix of foreground window, open windows and accounts.
// In the first case both the account and the foreground are missing, and the expected text 20034
// shows that the account is checked first. A view window counts as use of the program, but with a
// compose window open as well the request is refused with 20033.
TEST_F(HandoverTest, ComposeIsTakenOnlyWhileTheMainWindowIsInUse) {
  struct Case {
    const char* name;
    bool frameInFront;
    uint32_t flags;
    bool libraryAccount;
    bool selectorAccount;
    uint32_t box;  // 0: none
    plat::LRESULT result;
    bool composed;
  } cases[] = {
      {"another window, no accounts", false, 0, false, true, 20034, 0, false},
      {"main window in front", true, 0, true, true, 0, 0, true},
      {"another window in front", false, 0, true, true, 20033, 0, false},
      {"a view window is open", false, kViewWindowOpen, true, true, 0, 0, true},
      {"a compose window is open too", false, kViewWindowOpen | kComposeWindowOpen, true, true, 20033, 0, false},
      {"empty account selector", true, 0, true, false, 20034, -1, false},
  };
  bool created = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An account made for one case stays for the following ones, so a case that expects none must
    // not come after it.
    ASSERT_EQ(c.libraryAccount, created || c.libraryAccount) << "cases without accounts come first";
    if (c.libraryAccount && !created) {
      ASSERT_TRUE(created = CreateAccount(u"仕事"));
    }
    ASSERT_TRUE(SetCmdArgs(u"mailto:a@example.jp"));
    // The selector is refilled for each case, apart from the store, so that the last case can have
    // an account in the store and none in the selector.
    plat::SendMessageW(selector_, plat::CB_RESETCONTENT, 0, 0);
    if (c.selectorAccount) AddSelectorAccount(u"仕事");
    g_windowFlags = c.flags;
    plat::SetForegroundWindow(c.frameInFront ? frame_ : other_);
    g_composed.clear();
    // The 1 asks for a handwritten message and comes back as the true in the expected record.
    EXPECT_EQ(Send(WM_NX_COMPOSEFROMCMDLINE, 1), c.result);
    auto boxes = TakeBoxes();
    if (c.box) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, LoadResourceText(c.box));
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    const std::vector<Compose> composed{{frame_, u"mailto:a@example.jp", true}};
    EXPECT_EQ(g_composed, c.composed ? composed : std::vector<Compose>());
  }
}

TEST_F(HandoverTest, ATakenComposeCancelsAPendingCloseAndTheCloseAfterARunningReceive) {
  ASSERT_TRUE(CreateAccount(u"仕事"));
  AddSelectorAccount(u"仕事");
  ASSERT_TRUE(SetCmdArgs(u"mailto:a@example.jp"));
  plat::SetForegroundWindow(frame_);
  // Sets up a close under way together with an unattended start whose timed receive is still
  // running. Taking the compose must cancel the first and clear the second, or the new message
  // would lose its window.
  g_closingDialogs = true;
  g_startUnattended = 1;
  MarkTimedReceiveRunning(true);
  g_startForKmail = 1;  // its receive has ended: the window still closes when told
  EXPECT_EQ(Send(WM_NX_COMPOSEFROMCMDLINE, 0), 0);
  EXPECT_TRUE(g_closeCancelled);
  EXPECT_EQ(g_startUnattended.load(), 0u);
  EXPECT_EQ(g_startForKmail.load(), 1u);
  EXPECT_EQ(g_composed.size(), 1u);
  // These are process-wide values that SetUp does not reset. The checks above are of the
  // continuing kind, so this point is reached even when one of them fails.
  MarkTimedReceiveRunning(false);
  g_closingDialogs = g_closeCancelled = false;
  g_startForKmail = g_startUnattended = 0;
}

TEST_F(HandoverTest, StoredAccountIsSelectedAsATapWouldOnceTheWindowIsInFront) {
  ASSERT_TRUE(CreateAccount(u"仕事"));
  // The stored account is put second, so selecting simply the first entry would record 個人 and
  // fail.
  AddSelectorAccount(u"個人");
  AddSelectorAccount(u"仕事");
  ASSERT_TRUE(SetLastSelectAccount(u"仕事"));
  ASSERT_TRUE(SetCmdArgs(u"mailto:a@example.jp"));
  plat::SetForegroundWindow(other_);
  Send(WM_NX_SELECTLASTACCOUNT, 0);
  EXPECT_EQ(plat::GetForegroundWindow(), frame_);
  EXPECT_EQ(g_switchedTo, std::vector<std::u16string>{u"仕事"});
  EXPECT_TRUE(g_composed.empty());

  plat::SetForegroundWindow(other_);
  Send(WM_NX_COMPOSEFORACCOUNT, 1);
  // The account was already selected by the first message, yet a second switch is expected: the
  // notice is sent again.
  EXPECT_EQ(g_switchedTo.size(), 2u);
  EXPECT_EQ(g_composed, (std::vector<Compose>{{frame_, u"mailto:a@example.jp", true}}));
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(HandoverTest, ComposeForAccountWarnsWhenADialogOverTheWindowStaysInFront) {
  ASSERT_TRUE(CreateAccount(u"仕事"));
  AddSelectorAccount(u"仕事");
  ASSERT_TRUE(SetLastSelectAccount(u"仕事"));
  ASSERT_TRUE(SetCmdArgs(u"mailto:a@example.jp"));
  // The frame owns this popup, and it keeps the foreground when the frame is asked to come
  // forward.
  HWND dialog = plat::CreateWindowExW(0, u"Dialog", u"sheet", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 100, 100,
                                      frame_, nullptr, nullptr, nullptr);
  plat::SetForegroundWindow(dialog);
  Send(WM_NX_COMPOSEFORACCOUNT, 0);
  EXPECT_EQ(plat::GetForegroundWindow(), dialog);
  auto boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, LoadResourceText(20033));
  // The refusal has to come before the account switch, so neither list may have an entry.
  EXPECT_TRUE(g_switchedTo.empty());
  EXPECT_TRUE(g_composed.empty());
  plat::DestroyWindow(dialog);
}

TEST_F(HandoverTest, EmptyCommandLineForgetsCachedRowsAndRefreshesTheList) {
  RegisterMainWindow(frame_);
  ASSERT_TRUE(CreateAccount(u"仕事"));
  ASSERT_TRUE(SelectAccount(u"仕事"));
  uint32_t inbox = 0;
  ASSERT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox));
  uint32_t id = StoreMail(inbox, 1, true, "a@example.jp", "b@example.jp", "subject");
  NXListRow row;
  // Reading the row puts it in the header cache; without it the final check for an empty cache
  // would prove nothing.
  ASSERT_TRUE(GetMessageListRow(inbox, id, &row));
  ASSERT_GT(HeaderCacheSize(), 0u);
  std::vector<plat::UINT> posted;
  plat::PostMessageW(frame_, WM_NX_CMDLINERECEIVED, 0, 0);
  plat::MSG m;
  // The frame answers with a posted refresh of its list.
  plat::LRESULT r = 0;
  // Takes only messages within this range, so paints and other traffic stay out of the list. The
  // refresh is posted while the first message is dispatched and is picked up by the next turn.
  while (plat::PeekMessageW(&m, frame_, WM_NX_SPLITMOVED, WM_NX_FOCUSDECORATIONBAR, plat::PM_REMOVE)) {
    posted.push_back(m.message);
    r = plat::DispatchMessageW(&m);
  }
  EXPECT_EQ(r, 0);
  EXPECT_EQ(posted, (std::vector<plat::UINT>{WM_NX_CMDLINERECEIVED, WM_NX_REFRESHLIST}));
  EXPECT_EQ(HeaderCacheSize(), 0u);
}

}  // namespace
