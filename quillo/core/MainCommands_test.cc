/*
 * Checks the main window's menu commands at two levels. A table of rows first calls
 * GetMainCommandState directly, with no window and no store. The fixture tests then seed an
 * account, start the real program, put a folder on show, send commands and compare the store,
 * list, tree and message boxes with what is expected. Each of them depends on one order: SeedStore
 * runs before the NXApp exists, Start comes before Show, and the answer to a modal box is set up
 * before the command that opens it. MainReceiveTest reuses the fixture with a different seed, to
 * fetch mail from a loopback POP3 server.
 */
#include "quillo/core/MainCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "platform/drawing/Screen.h"
#include "platform/framework/PropertySheets.h"
#include "platform/framework/WinApp.h"
#include "platform/text/CodePage.h"
#include "platform/time/TimeTestHooks.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXApp.h"
#include "quillo/core/NXMainFrame.h"
#include "quillo/core/ReceiveThreads.h"
#include "quillo/core/StartFlags.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/foundation/NXFolderNameDlg.h"
#include "quillo/foundation/NXSetTargetFolderPage.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/testing/QuilloTestSupport.h"
#include "tests/servers/TestServers.h"

namespace {

using plat::HWND;
using I = NXMessageInterface;

// ---- The table alone ----

struct Row {
  // Shown by SCOPED_TRACE when a row fails, since the loop gives the same source line for all of
  // them.
  const char* name;
  plat::UINT command;
  MainCommandContext context;
  // This and the two fields below are the expected MainCommandState, in the same order as that
  // struct's fields, so a row reads as input first and result after.
  bool enabled;
  uint32_t textId;
  int check;
};

// Starts from values that hinder no command by themselves: 3 user folders is well under the limit
// of 20, and the list counts as filled unless empty is passed, the reverse of the struct's own
// default. A row therefore names just what its case is about. sortState 3 is a date order, which
// is why the row "sort from the tree" expects a check mark although the command is disabled there.
MainCommandContext Ctx(int pane, uint32_t kind, int chosen = 0, bool marked = false, bool empty = false) {
  MainCommandContext c;
  c.focusPane = pane;
  c.kind = kind;
  c.chosen = chosen;
  c.marked = marked;
  c.listEmpty = empty;
  c.userFolders = 3;
  c.sortState = 3;
  return c;
}

// Fixes the pane to the tree and the kind to the inbox, where a new folder is allowed, so the
// count alone decides. 19 leaves room for one more, 20 is refused with the text that gives the
// reason, and -1 is refused with the ordinary text because the limit was not what stopped it.
MainCommandContext WithFolders(int count) {
  MainCommandContext c = Ctx(1, kFolderInbox);
  c.userFolders = count;
  return c;
}

// The six sort states are three columns in two directions: 1 and 4 belong to column 0, 2 and 5 to
// the subject, 3 and 6 to the date. A row with state 4 thus expects column 0 checked, and one with
// state 3 expects it unchecked. The kind matters too, because the text of column 0 is the sender
// in received folders and the recipient in sent ones.
MainCommandContext WithSort(uint32_t kind, uint32_t sortState) {
  MainCommandContext c = Ctx(2, kind);
  c.sortState = sortState;
  return c;
}

TEST(MainCommandTable, StatesFollowPaneKindChoiceAndMarks) {
  // A context is pane, kind, chosen, marked, empty. Where a command has a text for marked mail,
  // its ID is one above the plain one: delete shows 20008, and 20009 once something is marked. A
  // disabled command still has its text and check filled in, so those two are compared in the
  // disabled rows as well.
  const Row rows[] = {
      // Delete: user folders from the tree, chosen mail of any kind but the partial tray from the list.
      {"delete user folder", ID_NX_DELETE, Ctx(1, kFolderUserSent), true, 20008, -1},
      {"delete special folder", ID_NX_DELETE, Ctx(1, kFolderInbox), false, 20008, -1},
      {"delete chosen drafts", ID_NX_DELETE, Ctx(2, kFolderDrafts, 2), true, 20008, -1},
      {"delete marked", ID_NX_DELETE, Ctx(2, kFolderInbox, 1, true), true, 20009, -1},
      {"delete nothing chosen", ID_NX_DELETE, Ctx(2, kFolderInbox, 0), false, 20008, -1},
      {"delete in the partial tray", ID_NX_DELETE, Ctx(2, kFolderPartial, 1), false, 20008, -1},
      {"delete from the selector", ID_NX_DELETE, Ctx(0, kFolderUserInbox, 1), false, 20008, -1},
      // Receive the rest: the partial tray too, never an empty list.
      {"rest in the partial tray", ID_NX_RECEIVEREST, Ctx(2, kFolderPartial), true, 20010, -1},
      {"rest marked", ID_NX_RECEIVEREST, Ctx(2, kFolderUserInbox, 2, true), true, 20011, -1},
      {"rest in the outbox", ID_NX_RECEIVEREST, Ctx(2, kFolderOutbox, 1), false, 20010, -1},
      {"rest in an empty list", ID_NX_RECEIVEREST, Ctx(2, kFolderInbox, 0, false, true), false, 20010, -1},
      // Commands on chosen received or sent mail.
      {"protect", ID_NX_PROTECT, Ctx(2, kFolderSent, 1), true, 20018, -1},
      {"protect marked", ID_NX_PROTECT, Ctx(2, kFolderSent, 2, true), true, 20019, -1},
      {"protect drafts", ID_NX_PROTECT, Ctx(2, kFolderDrafts, 1), false, 20018, -1},
      {"protect from the tree", ID_NX_PROTECT, Ctx(1, kFolderInbox, 1), false, 20018, -1},
      {"unprotect", kCmdUnprotect, Ctx(2, kFolderUserSent, 1, true), true, 20026, -1},
      {"move", kCmdMove, Ctx(2, kFolderInbox, 2), true, 20016, -1},
      {"move from the partial tray", kCmdMove, Ctx(2, kFolderPartial, 1), false, 20016, -1},
      {"export marked", kCmdExport, Ctx(2, kFolderInbox, 1, true), true, 20013, -1},
      {"mark unread", kCmdMarkUnread, Ctx(2, kFolderInbox, 1), true, 20078, -1},
      {"mark read marked", kCmdMarkRead, Ctx(2, kFolderInbox, 1, true), true, 20077, -1},
      {"remove attachments", ID_NX_REMOVEATTACHMENTS, Ctx(2, kFolderInbox, 1), true, 20163, -1},
      {"remove attachments none chosen", ID_NX_REMOVEATTACHMENTS, Ctx(2, kFolderInbox, 0), false, 20163, -1},
      // Reply and forward: exactly one received or sent mail chosen in the list.
      {"reply", ID_NX_REPLY, Ctx(2, kFolderInbox, 1), true, 20021, -1},
      {"forward marked", ID_NX_FORWARD, Ctx(2, kFolderInbox, 1, true), true, 20015, -1},
      {"reply to all", ID_NX_REPLYALL, Ctx(2, kFolderInbox, 1), true, 20023, -1},
      {"reply to several", ID_NX_REPLY, Ctx(2, kFolderInbox, 2), false, 20021, -1},
      {"forward a draft", ID_NX_FORWARD, Ctx(2, kFolderDrafts, 1), false, 20014, -1},
      {"reply from the tree", ID_NX_REPLY, Ctx(1, kFolderInbox, 1), false, 20021, -1},
      {"new text mail", ID_NX_NEWTEXT, Ctx(1, kFolderInbox), true, 0, -1},
      {"new HTML mail", ID_NX_NEWHTML, Ctx(2, kFolderOutbox), true, 0, -1},
      {"new handwritten mail", ID_NX_NEWHANDWRITTEN, Ctx(1, kFolderInbox), true, 0, -1},
      {"rules", ID_NX_CLASSIFYFROMMAIL, Ctx(2, kFolderDrafts), true, 0, -1},
      {"receive settings", ID_NX_RECEIVESETTINGS, Ctx(-1, kFolderInbox), true, 0, -1},
      {"account list", ID_NX_ACCOUNTSETTINGS, Ctx(1, kFolderInbox), true, 0, -1},
      {"import", kCmdImport, Ctx(-1, kFolderDrafts), true, 0, -1},
      // Folder commands from the tree.
      // At the limit the text says why it is greyed.
      {"new folder under the inbox", kCmdNewFolder, WithFolders(19), true, 20252, -1},
      {"new folder at 20", kCmdNewFolder, WithFolders(20), false, 20251, -1},
      {"new folder, count unknown", kCmdNewFolder, WithFolders(-1), false, 20252, -1},
      {"new folder under a user folder", kCmdNewFolder, Ctx(1, kFolderUserInbox), false, 20252, -1},
      {"new folder from the list", kCmdNewFolder, Ctx(2, kFolderSent), false, 20252, -1},
      {"rename user folder", kCmdRenameFolder, Ctx(1, kFolderUserInbox), true, 0, -1},
      {"rename drafts", kCmdRenameFolder, Ctx(1, kFolderDrafts), false, 0, -1},
      {"classify again", kCmdClassifyAgain, Ctx(1, kFolderSent), true, 0, -1},
      {"classify again empty", kCmdClassifyAgain, Ctx(1, kFolderSent, 0, false, true), false, 0, -1},
      {"mark all read in the outbox", kCmdMarkAllRead, Ctx(1, kFolderOutbox), false, 0, -1},
      {"delete all in the outbox", kCmdDeleteAll, Ctx(1, kFolderOutbox), true, 0, -1},
      {"delete all in the partial tray", kCmdDeleteAll, Ctx(1, kFolderPartial), false, 0, -1},
      {"delete all empty", kCmdDeleteAll, Ctx(1, kFolderInbox, 0, false, true), false, 0, -1},
      // The list's own commands.
      {"mark all", kCmdMarkAll, Ctx(2, kFolderDrafts), true, 0, -1},
      {"unmark all empty", kCmdUnmarkAll, Ctx(2, kFolderInbox, 0, false, true), false, 0, -1},
      {"select all", ID_NX_SELECTALL, Ctx(2, kFolderInbox, 0, false, true), true, 0, -1},
      {"select all from the tree", ID_NX_SELECTALL, Ctx(1, kFolderInbox), false, 0, -1},
      {"sort by sender", kCmdSortByColumn0, WithSort(kFolderUserInbox, 4), true, 20004, 1},
      {"sort by recipient", kCmdSortByColumn0, WithSort(kFolderSent, 3), true, 20006, 0},
      {"sort by subject", kCmdSortBySubject, WithSort(kFolderInbox, 5), true, 0, 1},
      {"sort by date", kCmdSortByDate, WithSort(kFolderInbox, 6), true, 0, 1},
      {"sort from the tree", kCmdSortByDate, Ctx(1, kFolderInbox), false, 0, 1},
      {"preview", kCmdPreview, Ctx(2, kFolderInbox), true, 0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A fresh state for each row, so that a field GetMainCommandState leaves untouched shows its
    // default and not the result of the row before.
    MainCommandState s;
    // A false result ends the test here, because the three comparisons below would then only look
    // at defaults.
    ASSERT_TRUE(GetMainCommandState(r.command, r.context, &s));
    EXPECT_EQ(s.enabled, r.enabled);
    EXPECT_EQ(s.textId, r.textId);
    EXPECT_EQ(s.check, r.check);
  }
  MainCommandState s;
  EXPECT_FALSE(GetMainCommandState(kCmdReceive, Ctx(2, kFolderInbox), &s)) << "its handler keeps it enabled";
}

// ---- The window ----

struct MenuItem {
  // Copied out of the menu, so the item stays valid after the menu changes or goes away.
  std::u16string text;
  bool grayed = false;
  bool checked = false;
};

// Searches depth first and returns the first item with the command, or nullopt when neither the
// menu nor its submenus hold it. The state is read as it stands now. Items whose state is set when
// a menu opens need WM_INITMENUPOPUP first, which BarItem sends.
std::optional<MenuItem> FindItem(plat::HMENU menu, plat::UINT command) {
  plat::CMenu* m = plat::CMenu::FromHandle(menu);
  for (int i = 0; i < m->GetMenuItemCount(); ++i) {
    const auto at = static_cast<plat::UINT>(i);
    // An entry that opens a submenu has no command ID of its own, so it is searched and then
    // skipped, not compared.
    if (plat::HMENU sub = plat::GetSubMenu(menu, i)) {
      if (auto found = FindItem(sub, command)) return found;
      continue;
    }
    if (m->GetMenuItemID(i) != command) continue;
    MenuItem item;
    plat::CString text;
    // By position and not by command, so that text and state come from the very entry whose ID was
    // just compared.
    m->GetMenuString(at, text, plat::MF_BYPOSITION);
    item.text = text.GetString();
    const plat::UINT state = m->GetMenuState(at, plat::MF_BYPOSITION);
    item.grayed = (state & plat::MF_GRAYED) != 0;
    item.checked = (state & plat::MF_CHECKED) != 0;
    return item;
  }
  return std::nullopt;
}

// The program on one account: five mails in the inbox (three unread, the
// first two protected), a user folder "旅行" with one mail, two drafts.
class MainCommandsTest : public quillo_test::QuilloTest {
 protected:
  // The order matters. Leftovers of an earlier test in the same process go first (a pending quit
  // message, the start and closing flags, the receive marks, the screen direction), then the
  // module path is set, then the store is filled, and the NXApp comes last. An ASSERT that fails
  // in SeedStore leaves only SeedStore, so app_ is still made and TearDown can use it; the test
  // body is then not run.
  void SetUp() override {
    QuilloTest::SetUp();
    DropQuit();
    SetProgramModulePath();
    RegisterTextMessages();
    // These are globals of the program, so a value set by one test would otherwise be seen by the
    // next.
    g_startForKmail = g_startUnattended = 0;
    g_closingDialogs = false;
    g_closeCancelled = false;
    MarkKmailReceiveRunning(false);
    MarkTimedReceiveRunning(false);
    plat::SetScreenLandscape(false);
    // Two directories joined by a colon; the final 1 replaces a value already in the environment.
    // TearDown removes the variable again once the app is gone.
    setenv("CORVANE_MODULE_PATH", QUILLO_RES_DIR ":" RICHED20_DIR, 1);
    SeedStore();
    app_ = std::make_unique<NXApp>();
  }
  void TearDown() override {
    // frameHwnd_ is null if Start was not reached, and no longer a window if the test closed the
    // frame. In both cases IsWindow is false and nothing is destroyed.
    if (app_->m_pMainWnd && plat::IsWindow(frameHwnd_)) app_->m_pMainWnd->DestroyWindow();
    // Messages that the destruction queued are handled while the app still exists. A quit message
    // among them is then dropped, so that it cannot end a message loop of the next test.
    driver_->PumpUntilIdle();
    DropQuit();
    app_->ExitInstance();
    app_.reset();
    unsetenv("CORVANE_MODULE_PATH");
    QuilloTest::TearDown();
  }
  // Filters on WM_QUIT alone, so other queued messages stay, and loops until no quit message is
  // left.
  static void DropQuit() {
    plat::MSG m;
    while (plat::PeekMessageW(&m, nullptr, plat::WM_QUIT, plat::WM_QUIT, plat::PM_REMOVE)) {
    }
  }

  // Virtual so that a derived fixture can start the same program on other data. It runs before the
  // app exists, hence it selects the account itself and closes it at the end, leaving the opening
  // to the program's own start.
  virtual void SeedStore() {
    ASSERT_TRUE(CreateAccount(u"仕事"));
    ASSERT_TRUE(SelectAccount(u"仕事"));
    ASSERT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox_));
    ASSERT_TRUE(GetSpecialFolderId(kFolderDrafts, &drafts_));
    std::vector<uint32_t> ids;
    for (int i = 0; i < 5; ++i) {
      // Subjects run from s0 to s4, and i < 3 makes s0, s1 and s2 unread. With the first two
      // protected below, s2 is the one unread mail without protection, which later tests pick as
      // row 2.
      ids.push_back(StoreMail(inbox_, I::kOriginReceived, i < 3, "a@example.jp", "me@example.jp",
                              "s" + std::to_string(i)));
      ASSERT_NE(ids.back(), kNoMessage);
    }
    protected_ = {ids[0], ids[1]};
    ASSERT_TRUE(SetMessagesProtection(protected_, true, inbox_));
    ASSERT_TRUE(CreateUserFolder(inbox_, u"旅行", &userFolder_));
    ASSERT_NE(StoreMail(userFolder_, I::kOriginReceived, true, "b@example.jp", "me@example.jp", "trip"), kNoMessage);
    for (const char* s : {"d1", "d2"})
      ASSERT_NE(StoreMail(drafts_, I::kOriginWritten, false, "me@example.jp", "c@example.jp", s), kNoMessage);
    CloseCurrentAccount();
  }

  // A normal start with the inbox loaded.
  NXMainFrame* Start() {
    // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void. Callers
    // check the returned pointer with ASSERT_NE instead.
    EXPECT_TRUE(StartWithoutLoop(app_.get(), u""));
    driver_->PumpUntilIdle();
    // Queued messages alone do not complete the load; the test clock has to move on as well. Show
    // does the same after it selects a folder.
    driver_->AdvanceClock(300);
    frame_ = static_cast<NXMainFrame*>(app_->m_pMainWnd);
    frameHwnd_ = frame_ ? frame_->GetSafeHwnd() : nullptr;
    // Drops boxes shown during the start, so the counts a test takes later begin at zero.
    TakeBoxes();
    return frame_;
  }
  // The folder on show, loaded, with the focus in the tree or the list.
  void Show(uint32_t folderId, bool listFocus) {
    // A failed ASSERT here returns from Show but not from the test that called it. The focus is
    // set last, after the folder is loaded, because the focused pane decides both the menu bar and
    // which commands are enabled.
    ASSERT_TRUE(frame_->FolderTree().SelectFolder(folderId));
    driver_->AdvanceClock(300);
    ASSERT_EQ(frame_->ShownFolderId(), folderId);
    if (listFocus)
      frame_->MessageList().SetFocus();
    else
      frame_->FolderTree().SetFocus();
    driver_->PumpUntilIdle();
  }
  // The zero high word and zero lParam mark the command as coming from a menu. SendMessage returns
  // only when the handler is done, and a modal box runs inside that handler, so its answer must be
  // arranged before this call.
  void Command(plat::UINT id) {
    frame_->SendMessage(plat::WM_COMMAND, id, 0);
    driver_->PumpUntilIdle();
  }
  // The item as the menu bar shows it once its menus opened.
  MenuItem BarItem(plat::UINT command) {
    // Sends WM_INITMENUPOPUP for each submenu directly on the bar, with its position in lParam, as
    // Windows does when a user opens it; the frame then sets texts, greying and check marks. A
    // command that is not found fails the test and yields an empty MenuItem, so the caller can go
    // on.
    plat::HMENU bar = frame_->MenuBar()->GetMenu();
    plat::CMenu* m = plat::CMenu::FromHandle(bar);
    for (int i = 0; i < m->GetMenuItemCount(); ++i)
      if (plat::HMENU sub = plat::GetSubMenu(bar, i))
        frame_->SendMessage(plat::WM_INITMENUPOPUP, reinterpret_cast<plat::WPARAM>(sub), static_cast<plat::LPARAM>(i));
    auto item = FindItem(bar, command);
    EXPECT_TRUE(item.has_value()) << command;
    return item.value_or(MenuItem{});
  }
  // Asks the store and not the list control, so a test can tell whether mail is really gone or
  // merely no longer shown.
  size_t CountIn(uint32_t folderId) {
    std::vector<uint32_t> ids;
    EXPECT_TRUE(GetMessageIdsWithRepair(folderId, &ids));
    return ids.size();
  }
  // Needs the focus in the message list, because the command table disables select all for the
  // tree.
  void SelectAllItems() { Command(ID_NX_SELECTALL); }
  void FocusList() {
    frame_->MessageList().SetFocus();
    driver_->PumpUntilIdle();
  }
  // Answers the next choice box with one of its buttons, keeping what it
  // showed (its window tree, UTF-8).
  void AnswerChoice(int button) {
    // The dump is taken before the button is pressed, while the box still exists. choiceShown_ is
    // filled only once the box has opened, so ExpectChoice has to come after the command.
    driver_->AnswerNextModalWith([this, button](HWND box) {
      choiceShown_ = driver_->DumpTree(box);
      plat::SendMessageW(box, plat::WM_COMMAND, static_cast<plat::WPARAM>(button), 0);
    });
  }
  // The choice box showed the question's first line and the two choices.
  void ExpectChoice(uint32_t questionId, const char* first, const char* second) {
    // Just the part before the first line break is compared; a text with no line break is compared
    // whole. The button labels are searched with quotes around them, so a label that is merely
    // part of a longer text does not match.
    std::u16string question = LoadResourceText(questionId);
    question = question.substr(0, question.find(u'\n'));
    EXPECT_NE(choiceShown_.find(plat::WideToUtf8(question)), std::string::npos) << choiceShown_;
    EXPECT_NE(choiceShown_.find(std::string("\"") + first + "\""), std::string::npos) << choiceShown_;
    EXPECT_NE(choiceShown_.find(std::string("\"") + second + "\""), std::string::npos) << choiceShown_;
    // Emptied so that a second check without a new box fails instead of passing on the old dump.
    choiceShown_.clear();
  }

  // Owns the program. frame_ is merely borrowed from its m_pMainWnd, and frameHwnd_ is kept apart
  // so that TearDown can ask whether the window still exists without touching frame_.
  std::unique_ptr<NXApp> app_;
  NXMainFrame* frame_ = nullptr;
  HWND frameHwnd_ = nullptr;
  uint32_t inbox_ = 0;
  uint32_t drafts_ = 0;
  uint32_t userFolder_ = 0;
  std::vector<uint32_t> protected_;
  std::string choiceShown_;
};

// LMessageBox's buttons: first, second, third.
constexpr int kFirstButton = 1208;
constexpr int kSecondButton = 1206;
constexpr int kThirdButton = 1205;

// Follows one window through list focus, a mark, tree focus and the folder limit, reading the real
// menus each time. It shows that the frame fills in the context as the table expects, which the
// table test cannot tell.
TEST_F(MainCommandsTest, MenuBarsShowTheStatesOfWhatTheWindowShows) {
  ASSERT_NE(Start(), nullptr);
  Show(inbox_, true);
  EXPECT_EQ(frame_->MenuBarId(), NXMainFrame::kListMenuBar);
  MenuItem del = BarItem(ID_NX_DELETE);
  EXPECT_EQ(del.text, u"削除");
  EXPECT_FALSE(del.grayed) << "the first item is selected";
  EXPECT_FALSE(BarItem(ID_NX_REPLY).grayed) << "one received mail is chosen";
  EXPECT_TRUE(BarItem(kCmdSortByDate).checked);
  EXPECT_EQ(BarItem(kCmdSortByColumn0).text, u"差出人");

  // A mark turns the texts to the marked mail.
  Command(kCmdToggleMarks);
  EXPECT_EQ(BarItem(ID_NX_DELETE).text, u"マークしたメールを削除");
  EXPECT_EQ(BarItem(ID_NX_PROTECT).text, u"マークしたメールを保護");

  // In the tree: folder commands; the user folder can go, the inbox not.
  Show(inbox_, false);
  EXPECT_EQ(frame_->MenuBarId(), NXMainFrame::kTreeMenuBar);
  EXPECT_TRUE(BarItem(ID_NX_DELETE).grayed);
  EXPECT_FALSE(BarItem(kCmdNewFolder).grayed);
  EXPECT_FALSE(BarItem(kCmdDeleteAll).grayed);
  Show(userFolder_, false);
  EXPECT_FALSE(BarItem(ID_NX_DELETE).grayed);
  EXPECT_FALSE(BarItem(kCmdRenameFolder).grayed);
  EXPECT_TRUE(BarItem(kCmdNewFolder).grayed);

  // Twenty user folders under the inbox and the sent folder together: no more.
  uint32_t sent = 0, made = 0;
  ASSERT_TRUE(GetSpecialFolderId(kFolderSent, &sent));
  // The seed already has one user folder, so 19 more make 20. Even values of i go under the sent
  // folder (10) and odd ones under the inbox (9, with the seeded one 10). Neither parent reaches
  // 20 alone, so the command is greyed only if both are counted together.
  for (int i = 0; i < 19; ++i)
    ASSERT_TRUE(CreateUserFolder(i % 2 ? inbox_ : sent, u"f" + std::u16string(1, u'a' + i), &made));
  driver_->PumpUntilIdle();
  Show(sent, false);
  EXPECT_TRUE(BarItem(kCmdNewFolder).grayed);
  EXPECT_EQ(BarItem(kCmdNewFolder).text, u"新規フォルダ（20個まで作成済み）") << "greyed without a word why";
  // A greyed command is refused even when it arrives.
  Command(kCmdNewFolder);
  // A name dialog would have shown up among the boxes, so an empty result means the command was
  // stopped before it asked.
  EXPECT_TRUE(TakeBoxes().empty());
  EXPECT_EQ(CountUserFolders(), 20);
}

// Covers the three questions deletion can ask: for a single protected mail, for several with
// protected ones among them, and for drafts. Store and list are both compared after the choice
// box, as either could change without the other.
TEST_F(MainCommandsTest, DeletingChosenMailAsksAndKeepsProtectedMailOnRequest) {
  ASSERT_NE(Start(), nullptr);
  Show(inbox_, true);

  // One protected mail: its own question; No keeps it.
  std::vector<uint32_t> chosen;
  frame_->MessageList().CollectChosenIds(&chosen, false);
  ASSERT_EQ(chosen.size(), 1u);
  ASSERT_EQ(chosen[0], protected_[0]) << "sorted by date, stored in order";
  driver_->AnswerNextModal(plat::IDNO);
  Command(ID_NX_DELETE);
  auto boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, LoadResourceText(20043));
  EXPECT_EQ(CountIn(inbox_), 5u);

  // Several: the choice box. Cancel deletes nothing, the second choice
  // the unprotected ones, the first the rest.
  struct Step {
    int button;
    size_t left;
  } steps[] = {{kThirdButton, 5}, {kSecondButton, 2}, {kFirstButton, 0}};
  // The steps build on one another and cannot be reordered. Cancel leaves all 5, the second choice
  // removes the 3 unprotected mails and leaves 2, and the first choice then removes those 2
  // although they are protected.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.button);
    FocusList();  // a box hands the focus back to the frame, which gives it to the tree
    SelectAllItems();
    AnswerChoice(s.button);
    Command(ID_NX_DELETE);
    boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"確認");
    ExpectChoice(20041, "削除", "保護以外");
    EXPECT_EQ(CountIn(inbox_), s.left);
    EXPECT_EQ(frame_->MessageList().GetItemCount(), static_cast<int>(s.left)) << "the list follows";
    if (s.left == 2) {
      std::vector<uint32_t> kept;
      ASSERT_TRUE(GetMessageIdsWithRepair(inbox_, &kept));
      // Sorted because the test does not rely on the order the store returns. protected_ was
      // filled in the order of storing, which is ascending by ID.
      std::sort(kept.begin(), kept.end());
      EXPECT_EQ(kept, protected_);
    }
  }

  // Drafts: a plain question, no protected-mail choice.
  Show(drafts_, true);
  SelectAllItems();
  driver_->AnswerNextModal(plat::IDYES);
  Command(ID_NX_DELETE);
  boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, LoadResourceText(20213)) << "a plain question box";
  EXPECT_EQ(CountIn(drafts_), 0u);
}

// The same kinds of question, but reached from the tree, where the folder on show is the target
// and no mail needs to be chosen. The user folder comes last because deleting it also changes
// which folder is shown.
TEST_F(MainCommandsTest, DeleteAllAndDeleteFolderAsk) {
  ASSERT_NE(Start(), nullptr);
  // Delete all in the inbox: the second choice keeps the protected mail.
  Show(inbox_, false);
  AnswerChoice(kSecondButton);
  Command(kCmdDeleteAll);
  ASSERT_EQ(TakeBoxes().size(), 1u);
  ExpectChoice(20044, "全削除", "保護以外");
  EXPECT_EQ(CountIn(inbox_), 2u);
  // The drafts: a plain question.
  Show(drafts_, false);
  driver_->AnswerNextModal(plat::IDYES);
  Command(kCmdDeleteAll);
  auto boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, LoadResourceText(20045));
  EXPECT_EQ(CountIn(drafts_), 0u);

  // The user folder from the tree: named in the question, then gone.
  Show(userFolder_, false);
  driver_->AnswerNextModal(plat::IDYES);
  Command(ID_NX_DELETE);
  boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, FormatResourceText(LoadResourceText(20040), u"旅行"));
  EXPECT_EQ(CountUserFolders(), 0);
  NXMainFolderTreeCtrl& tree = frame_->FolderTree();
  // The inbox is the tree's root and the deleted folder was its only child, so no child may be
  // left.
  EXPECT_EQ(tree.GetChildItem(tree.GetRootItem()), nullptr);
  driver_->AdvanceClock(300);
  EXPECT_NE(frame_->ShownFolderId(), userFolder_) << "another folder is on show";
}

// The icon number adds up from two states: 6 for unread and 3 for protected. Unread and protected
// gives 9, read and protected 3, read and unprotected 0. Bold depends on unread alone. The steps
// walk through all four combinations and end where they began.
TEST_F(MainCommandsTest, ProtectionAndReadMarksRedrawTheirItems) {
  ASSERT_NE(Start(), nullptr);
  Show(inbox_, true);
  NXMainMessageListCtrl& list = frame_->MessageList();
  // The third mail: unread, not protected.
  list.SetItemState(0, 0, plat::LVIS_SELECTED);
  list.SetItemState(2, plat::LVIS_SELECTED, plat::LVIS_SELECTED);
  ASSERT_EQ(list.GetItemIcon(2), 6) << "unread";
  EXPECT_TRUE(list.IsItemBold(2));
  auto before = driver_->Capture(list.GetSafeHwnd());
  struct Step {
    plat::UINT command;
    int icon;
    bool bold;
  } steps[] = {{ID_NX_PROTECT, 9, true}, {kCmdMarkRead, 3, false}, {kCmdUnprotect, 0, false}, {kCmdMarkUnread, 6, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.command);
    Command(s.command);
    EXPECT_EQ(list.GetItemIcon(2), s.icon);
    EXPECT_EQ(list.IsItemBold(2), s.bold);
  }
  // The loop ends with the mail unread and unprotected, just as it was when the first picture was
  // taken. One more change is needed before the two pictures can differ.
  Command(kCmdMarkRead);
  EXPECT_NE(driver_->Capture(list.GetSafeHwnd()).pixels, before.pixels) << "the item was drawn again";

  // Mark all read from the tree: the tree's count goes.
  Show(inbox_, false);
  Command(kCmdMarkAllRead);
  NXMainFolderTreeCtrl& tree = frame_->FolderTree();
  EXPECT_EQ(std::u16string(tree.GetItemText(tree.GetRootItem()).GetString()).find(u"("), std::u16string::npos);
}

// Every mail chosen at once: each row and the tree's count follow the marks,
// written to the store together.
TEST_F(MainCommandsTest, MarksOnEveryMailRedrawEachRowAndTheCount) {
  // The icon numbers are the same sums as in the test above, here for five rows at once, so a
  // handler that redraws just the first chosen row fails.
  ASSERT_NE(Start(), nullptr);
  Show(inbox_, true);
  NXMainMessageListCtrl& list = frame_->MessageList();
  NXMainFolderTreeCtrl& tree = frame_->FolderTree();
  ASSERT_EQ(list.GetItemCount(), 5);
  Command(ID_NX_SELECTALL);
  // Without this, the first step would leave the two protected rows at icon 9 while the table
  // expects 6 for all rows.
  Command(kCmdUnprotect);  // two of them are protected
  struct Step {
    plat::UINT command;
    int icon;  // of every row
    bool bold;
    const char16_t* count;  // in the inbox's tree text; null: none
  } steps[] = {{kCmdMarkUnread, 6, true, u"(5)"},
               {ID_NX_PROTECT, 9, true, u"(5)"},
               {kCmdMarkRead, 3, false, nullptr},
               {kCmdUnprotect, 0, false, nullptr}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.command);
    Command(s.command);
    for (int row = 0; row < list.GetItemCount(); ++row) {
      EXPECT_EQ(list.GetItemIcon(row), s.icon) << row;
      EXPECT_EQ(list.IsItemBold(row), s.bold) << row;
    }
    // The tree's count is read after the clock has moved on, whereas the rows are compared right
    // after the command.
    driver_->AdvanceClock(300);
    const std::u16string text = tree.GetItemText(tree.GetRootItem()).GetString();
    if (s.count)
      EXPECT_NE(text.find(s.count), std::u16string::npos) << plat::WideToUtf8(text);
    else
      EXPECT_EQ(text.find(u"("), std::u16string::npos) << plat::WideToUtf8(text);
    // The account's count covers all folders: 5 in the inbox and 1 in the trip folder make 6, and
    // with the inbox read the 1 remains.
    EXPECT_EQ(GetCurrentAccountUnreadCount(), s.count ? 6 : 1) << "with the trip folder's one";
  }
}

// Taps and menu commands lead to the same sort states. Choosing another column gives its lower
// state (1, 2 or 3), and choosing the current one again switches to the state 3 higher: subject
// goes from 2 to 5, date from 3 to 6.
TEST_F(MainCommandsTest, HeaderTapsAndSortCommandsOrderTheList) {
  ASSERT_NE(Start(), nullptr);
  Show(inbox_, true);
  NXMainMessageListCtrl& list = frame_->MessageList();
  plat::CHeaderCtrl* header = list.GetHeaderCtrl();
  ASSERT_NE(header, nullptr);
  auto tapColumn = [&](int column) {
    // The rectangle is in the header's own coordinates, while TapAt takes a point on the screen,
    // so the middle is converted before the tap.
    plat::RECT r{};
    ASSERT_TRUE(header->SendMessage(plat::HDM_GETITEMRECT, static_cast<plat::WPARAM>(column),
                                    reinterpret_cast<plat::LPARAM>(&r)));
    plat::POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    header->ClientToScreen(&p);
    driver_->TapAt(p.x, p.y);
    driver_->AdvanceClock(1000);  // not a double tap with the next
  };
  // The detail popup off: it floats over the header.
  Command(kCmdPreview);
  EXPECT_FALSE(frame_->DetailPopup().IsWindowVisible());
  // Starts at 1, the opposite of what is expected, so a call that leaves it alone fails the check.
  uint32_t shown = 1;
  ASSERT_TRUE(GetPreviewShown(&shown));
  EXPECT_EQ(shown, 0u) << "kept for the next start";
  EXPECT_EQ(list.GetSortState(), 3u);
  tapColumn(1);
  EXPECT_EQ(list.GetSortState(), 2u) << "subject, ascending";
  tapColumn(1);
  EXPECT_EQ(list.GetSortState(), 5u) << "again: descending";
  // The subject order really moved the rows: s4, stored last, is now first.
  EXPECT_EQ(std::u16string(list.GetItemText(0, 1).GetString()), u"s4");
  tapColumn(2);
  EXPECT_EQ(list.GetSortState(), 3u);
  Command(kCmdSortByColumn0);
  EXPECT_EQ(list.GetSortState(), 1u);
  Command(kCmdSortByDate);
  EXPECT_EQ(list.GetSortState(), 3u);
  Command(kCmdSortByDate);
  EXPECT_EQ(list.GetSortState(), 6u);
  EXPECT_EQ(std::u16string(list.GetItemText(0, 1).GetString()), u"s0") << "same date: by id, ascending either way";
}

// Creates a folder and renames another through the name dialog, then checks that the tree shows
// both without the folder being loaded again by hand.
TEST_F(MainCommandsTest, NewAndRenamedFoldersReachTheTree) {
  ASSERT_NE(Start(), nullptr);
  auto typeName = [this](const char16_t* name, std::u16string* title) {
    // Captures by value because the answer runs later, inside the command, when typeName has
    // returned and its parameters are gone. The string behind title must therefore outlive the
    // dialog; it is declared in the test body for that reason.
    driver_->AnswerNextModalWith([=](HWND dialog) {
      *title = plat::GetWindowTextString(dialog);
      plat::SetDlgItemTextW(dialog, kFolderNameFieldId, name);
      plat::SendMessageW(dialog, plat::WM_COMMAND, plat::IDOK, 0);
    });
  };
  NXMainFolderTreeCtrl& tree = frame_->FolderTree();
  Show(inbox_, false);
  std::u16string title;
  typeName(u"家族", &title);
  Command(kCmdNewFolder);
  EXPECT_EQ(CountUserFolders(), 2);
  plat::HTREEITEM first = tree.GetChildItem(tree.GetRootItem());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::u16string(tree.GetItemText(first).GetString()), u"家族") << "in text order, before 旅行";

  Show(userFolder_, false);
  typeName(u"出張", &title);
  Command(kCmdRenameFolder);
  EXPECT_EQ(title, u"フォルダ名変更");
  NXFolderInfo info;
  ASSERT_TRUE(GetFolderInfo(userFolder_, &info));
  EXPECT_EQ(info.name, u"出張");
  // The new name is followed by the count of the one unread trip mail, so renaming has kept the
  // count.
  EXPECT_EQ(std::u16string(tree.GetItemText(tree.GetSelectedItem()).GetString()), u"出張 (1)");
  EXPECT_EQ(TakeBoxes().size(), 2u) << "the two name dialogs, nothing else";
}

// Moves marked mail to a folder that does not exist until the target page makes it. Mark all sets
// 5 marks and the toggle takes one away, so 4 mails move. The one left behind is still selected,
// which shows that marks go before the selection.
TEST_F(MainCommandsTest, MoveToANewFolderMadeOnTheTargetPage) {
  ASSERT_NE(Start(), nullptr);
  Show(inbox_, true);
  Command(kCmdMarkAll);
  NXMainMessageListCtrl& list = frame_->MessageList();
  Command(kCmdToggleMarks);  // item 0 stays the one selected: its mark goes
  ASSERT_EQ(list.GetMarkedCount(), 4u);
  std::u16string title;
  // Capturing by reference is enough here, as the answer runs within the move command below while
  // the test's locals are alive.
  driver_->AnswerNextModalWith([&](HWND sheet) {
    driver_->PumpUntilIdle();
    title = plat::GetWindowTextString(sheet);
    driver_->Tap(driver_->FindById(kTargetNewChoiceId, sheet));
    driver_->Tap(driver_->FindById(kTargetNewNameId, sheet));
    driver_->Text(u"保管");
    // Posted and then pumped, so the OK takes its turn in the queue behind the typed name.
    plat::PostMessageW(sheet, plat::WM_COMMAND, plat::MAKEWPARAM(plat::IDOK, plat::kSheetOkCode), 0);
    driver_->PumpUntilIdle();
  });
  Command(kCmdMove);
  EXPECT_EQ(title, LoadResourceText(20157));
  EXPECT_EQ(CountIn(inbox_), 1u);
  EXPECT_EQ(list.GetItemCount(), 1);
  std::vector<NXFolderInfo> folders;
  ASSERT_TRUE(ListUserFolders(0, &folders));
  ASSERT_EQ(folders.size(), 2u);
  // The order of the list is not relied on. If neither folder has the name, this picks the second
  // one and the comparison below fails.
  const NXFolderInfo& made = folders[0].name == u"保管" ? folders[0] : folders[1];
  EXPECT_EQ(made.name, u"保管");
  EXPECT_EQ(CountIn(made.folderId), 4u);
  NXMainFolderTreeCtrl& tree = frame_->FolderTree();
  plat::HTREEITEM first = tree.GetChildItem(tree.GetRootItem());
  ASSERT_NE(first, nullptr);
  // Of the moved mails s1 to s4, s1 and s2 are unread. The unread s0 stayed in the inbox.
  EXPECT_EQ(std::u16string(tree.GetItemText(first).GetString()), u"保管 (2)") << "two of the four unread";
}

// The tree receives the message but the menu must belong to the frame, since the frame is what
// handles the chosen command. The answer is set first because the menu is modal inside
// SendMessage.
TEST_F(MainCommandsTest, FolderContextMenuRunsTheWindowsFolderCommands) {
  ASSERT_NE(Start(), nullptr);
  Show(userFolder_, false);
  NXMainFolderTreeCtrl& tree = frame_->FolderTree();
  driver_->AnswerNextMenu(kCmdMarkAllRead);
  tree.SendMessage(plat::WM_CONTEXTMENU, reinterpret_cast<plat::WPARAM>(tree.GetSafeHwnd()), plat::MAKELPARAM(50, 100));
  driver_->PumpUntilIdle();
  const auto& menus = driver_->MenusSeen();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].owner, frameHwnd_);
  // An entry is its command ID, a space and its text, and a separator is a lone dash, so this
  // fixes order and grouping as well as the texts.
  EXPECT_EQ(menus[0].items, (std::vector<std::u16string>{u"40082 フォルダ名変更", u"2528 削除", u"-",
                                                        u"40084 再振り分け", u"40142 すべて既読にする",
                                                        u"40155 すべて削除"}));
  EXPECT_EQ(menus[0].answer, kCmdMarkAllRead);
  EXPECT_EQ(std::u16string(tree.GetItemText(tree.GetSelectedItem()).GetString()), u"旅行") << "read: no count";
}

// The seed puts nothing in the outbox, so sending must end with one message box that has a text.
// The version dialog gets no answer from the test, and -1 is what the driver records when it had
// to close a dialog itself.
TEST_F(MainCommandsTest, EmptyOutboxAndVersionDialog) {
  ASSERT_NE(Start(), nullptr);
  Command(ID_NX_SEND);
  auto boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u) << "no progress dialog: nothing to send";
  EXPECT_FALSE(boxes[0].text.empty());
  Command(kCmdVersion);
  ASSERT_EQ(TakeBoxes().size(), 1u);
  EXPECT_EQ(driver_->ModalsSeen().back().answer, -1) << "closed by the driver";
}

TEST_F(MainCommandsTest, ListContextMenuIsTheWindowsWithItsStates) {
  ASSERT_NE(Start(), nullptr);
  Show(inbox_, true);
  NXMainMessageListCtrl& list = frame_->MessageList();
  // Moves the selection to row 2, an unprotected mail, so that the protection found at the end can
  // only come from the menu command.
  list.SetItemState(0, 0, plat::LVIS_SELECTED);
  list.SetItemState(2, plat::LVIS_SELECTED, plat::LVIS_SELECTED);
  driver_->AnswerNextMenu(ID_NX_PROTECT);
  list.SendMessage(plat::WM_CONTEXTMENU, reinterpret_cast<plat::WPARAM>(list.GetSafeHwnd()), plat::MAKELPARAM(60, 400));
  driver_->PumpUntilIdle();
  const auto& menus = driver_->MenusSeen();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].owner, frameHwnd_);
  auto line = [&](plat::UINT id) {
    // The space after the number keeps an ID from matching a longer one that starts with the same
    // digits. An empty string comes back if the menu lacks the command, and the comparison then
    // fails.
    std::u16string prefix = plat::Utf8ToWide(std::to_string(id)) + u" ";
    for (const auto& item : menus[0].items)
      if (item.rfind(prefix, 0) == 0) return item;
    return std::u16string();
  };
  // The plain texts and not those for marked mail, as a row is selected here but none is marked.
  EXPECT_EQ(line(ID_NX_DELETE), u"2528 削除");
  EXPECT_EQ(line(ID_NX_REPLY), u"2562 返信");
  EXPECT_EQ(line(kCmdMarkRead), u"40141 既読にする");
  uint32_t flags[2] = {};
  std::vector<uint32_t> chosen;
  list.CollectChosenIds(&chosen, false);
  ASSERT_EQ(chosen.size(), 1u);
  ASSERT_TRUE(GetMessageStateFlags(chosen[0], inbox_, flags));
  EXPECT_TRUE(flags[0] & 4u) << "the command tapped ran";
}

// ---- Receiving from the main window ----

std::string Mail(const std::string& subject) {
  // The empty line separates headers from body, and lines end in CRLF as mail requires. The
  // subject goes in unchanged, so text outside ASCII must arrive already encoded. The fixed date
  // keeps the list, and so the reference picture, the same on any day.
  return "From: a@example.jp\r\nTo: testuser@localhost\r\nSubject: " + subject +
         "\r\nDate: Tue, 15 Dec 2026 10:00:00 +0900\r\n\r\nbody\r\n";
}

// Replaces the seed and keeps the rest of the fixture. This SeedStore does not fill inbox_,
// drafts_, userFolder_ or protected_, so they stay 0 or empty and cannot be handed to Show or
// CountIn here.
class MainReceiveTest : public MainCommandsTest {
 protected:
  // One account on the loopback POP server, its password saved.
  void SeedStore() override { ASSERT_TRUE(CreateLoopbackAccount(u"仕事")); }
  // A member and not a local, so the server outlives the test body and is still there while
  // TearDown closes the program.
  corvane::test::TestServers servers_;
};

// Runs a whole receive: three mails wait on the server, the command fetches them, and tree, list,
// top line and the final picture must agree on 3. The tree and list are checked before it too, so
// the 3 must come from this transfer.
TEST_F(MainReceiveTest, ReceiveBringsTheMailIntoTreeAndList) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Pop3}));
  // "一通目", "二通目", "三通目" in ISO-2022-JP.
  for (const char* s : {"=?ISO-2022-JP?B?GyRCMGxETExcGyhC?=", "=?ISO-2022-JP?B?GyRCRnNETExcGyhC?=",
                        "=?ISO-2022-JP?B?GyRCOzBETExcGyhC?="})
    servers_.AddPop3Message(Mail(s));
  ASSERT_NE(Start(), nullptr);
  NXMainFolderTreeCtrl& tree = frame_->FolderTree();
  EXPECT_EQ(std::u16string(tree.GetItemText(tree.GetRootItem()).GetString()), u"受信トレイ");
  EXPECT_EQ(frame_->MessageList().GetItemCount(), 0);

  // The transfer waits on the clock: real time while it runs.
  plat::test::SetClockSpeed(1);
  driver_->LetNextModalRun();  // the progress dialog ends on its worker's command
  Command(kCmdReceive);
  // Back to a standing clock, so that later steps again move time by exact amounts.
  plat::test::SetClockSpeed(0);
  driver_->PumpUntilIdle();
  // Boxes without a text are left out, so precisely one message may remain, the one from resource
  // 20058.
  std::vector<std::u16string> texts;
  for (const auto& b : TakeBoxes())
    if (!b.text.empty()) texts.push_back(b.text);
  EXPECT_EQ(texts, std::vector<std::u16string>{LoadResourceText(20058)});
  EXPECT_EQ(std::u16string(tree.GetItemText(tree.GetRootItem()).GetString()), u"受信トレイ (3)");
  EXPECT_EQ(frame_->MessageList().GetItemCount(), 3);
  plat::CString count;
  frame_->TopLine().GetWindowText(count);
  EXPECT_EQ(count.str(), u"3件");

  // Lets delayed updates finish before the picture is taken; otherwise it could show a state
  // between two redraws.
  driver_->AdvanceClock(300);
  // Filled by the comparison and printed on failure, as a bare false would not say how the
  // pictures differ.
  std::string why;
  EXPECT_TRUE(plat::test::TestDriver::MatchesReference(driver_->Capture(frameHwnd_),
                                                       QUILLO_TESTDATA "/main_after_receive.png", &why))
      << why;
}

}  // namespace

