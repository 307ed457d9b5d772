/*
 * Runs the whole program with its main window on a seeded store and checks what the user and the
 * other windows would see. The fixture resets the process-wide state and builds the store. A test
 * then calls Start, which brings the program up without its message loop, so the test itself pumps
 * messages and moves the clock through driver_. Input goes in as taps, keys, drags or window
 * messages; results are read back from the frame's panes, the store functions and captured
 * pictures. What the start is to find in the store must be written before Start, and a frame may
 * be used only after it.
 */
#include "quillo/core/NXMainFrame.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXStorageInterface.h"
#include "platform/drawing/Screen.h"
#include "platform/framework/WinApp.h"
#include "platform/power/Power.h"
#include "platform/power/PowerTestHooks.h"
#include "platform/time/TimeTestHooks.h"
#include "platform/windows/Input.h"
#include "platform/windows/MenuTestHooks.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXApp.h"
#include "quillo/core/ReceiveThreads.h"
#include "quillo/core/StartFlags.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/testing/QuilloTestSupport.h"

namespace {

using plat::HWND;
using I = NXMessageInterface;

// The program on a store of two accounts: the first with five mails in its
// inbox (three unread) and a user folder under it with one unread mail.
class MainFrameTest : public quillo_test::QuilloTest {
 protected:
  // The start flags, close flags, receive marks and screen orientation are process-wide and
  // outlive a test, so they are put back here before anything starts. The store is seeded before
  // the application object is made, and starting is left to the test, which can still write
  // settings such as the split or the preview first.
  void SetUp() override {
    QuilloTest::SetUp();
    DropQuit();  // an earlier test's program end
    SetProgramModulePath();
    RegisterTextMessages();
    g_startForKmail = g_startUnattended = 0;
    g_closingDialogs = false;
    g_closeCancelled = false;
    MarkKmailReceiveRunning(false);
    MarkTimedReceiveRunning(false);
    plat::test::ResetPowerRecord();
    plat::SetScreenLandscape(false);
    // The adjacent literals join into one colon-separated list of two directories; the 1 replaces
    // a value already set.
    setenv("CORVANE_MODULE_PATH", QUILLO_RES_DIR ":" RICHED20_DIR, 1);
    SeedStore();
    app_ = std::make_unique<NXApp>();
  }
  // The order matters: the receive marks go first so that no receive counts as running, then the
  // window while app_ still exists (EndProgram reads its m_pMainWnd), then ExitInstance, and last
  // the object itself.
  void TearDown() override {
    MarkKmailReceiveRunning(false);
    MarkTimedReceiveRunning(false);
    EndProgram();
    app_->ExitInstance();
    app_.reset();
    plat::SetScreenLandscape(false);
    unsetenv("CORVANE_MODULE_PATH");
    QuilloTest::TearDown();
  }

  // The frame gone and the end of the message loop it asked for dropped, so
  // the next start pumps again.
  void EndProgram() {
    // The kept handle is asked because a test may have closed the window itself; IsWindow is then
    // false and nothing is destroyed twice. The same holds when Start was not called and the
    // handle is still null.
    if (app_->m_pMainWnd && plat::IsWindow(frameHwnd_)) app_->m_pMainWnd->DestroyWindow();
    driver_->PumpUntilIdle();
    DropQuit();
  }
  // Both ends of the filter are WM_QUIT, so other posted messages stay in the queue. The loop goes
  // on until no quit is left, because one left over would end the next start's pumping early.
  static void DropQuit() {
    plat::MSG m;
    while (plat::PeekMessageW(&m, nullptr, plat::WM_QUIT, plat::WM_QUIT, plat::PM_REMOVE)) {
    }
  }

  // Builds the store the expected numbers in the tests come from. A changed count here changes
  // tree labels, row counts and the reference pictures.
  void SeedStore() {
    for (const char16_t* name : {u"仕事", u"個人"}) {
      ASSERT_TRUE(CreateAccount(name));
      // Named in its settings, as the settings windows leave an account.
      NXAccountSettings settings;
      settings.accountName = name;
      settings.senderAddress = u"me@example.jp";
      ASSERT_TRUE(WriteAccountSettings(name, &settings));
    }
    // With the first account current, the inbox id, the mails and the user folder below belong to
    // it. The second account gets no mail, which the selector test relies on when it expects a
    // plain inbox label.
    ASSERT_TRUE(SelectAccount(u"仕事"));
    ASSERT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox_));
    // The third argument is the unread state: s0, s1 and s2 are stored unread, s3 and s4 read.
    // This gives the inbox five rows and the count (3).
    for (int i = 0; i < 5; ++i)
      ASSERT_NE(StoreMail(inbox_, I::kOriginReceived, i < 3, "a@example.jp", "me@example.jp", "s" + std::to_string(i)),
                kNoMessage);
    ASSERT_TRUE(CreateUserFolder(inbox_, u"旅行", &userFolder_));
    ASSERT_NE(StoreMail(userFolder_, I::kOriginReceived, true, "b@example.jp", "me@example.jp", "trip"), kNoMessage);
    // The fixture leaves no account open, so the one the tests find current was opened by the
    // program's own start.
    CloseCurrentAccount();
  }

  // A normal start; the folder timer has loaded the inbox afterwards.
  NXMainFrame* Start() {
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. A start that
    // failed to make the window gives null, so callers check the result before using it.
    EXPECT_TRUE(StartWithoutLoop(app_.get(), u""));
    driver_->PumpUntilIdle();
    driver_->AdvanceClock(300);
    auto* frame = static_cast<NXMainFrame*>(app_->m_pMainWnd);
    // The handle is kept apart from the object because it can still be asked with IsWindow once
    // the frame is gone.
    frameHwnd_ = frame ? frame->GetSafeHwnd() : nullptr;
    return frame;
  }
  // Gives the whole label: name, unread count in brackets and the [+] mark. One comparison
  // therefore checks all three.
  static std::u16string ItemText(NXMainFolderTreeCtrl& tree, plat::HTREEITEM item) {
    return std::u16string(tree.GetItemText(item).GetString());
  }
  static bool IsBold(NXMainFolderTreeCtrl& tree, plat::HTREEITEM item) {
    return (tree.GetItemState(item, plat::TVIS_BOLD) & plat::TVIS_BOLD) != 0;
  }
  // Turns the child's window rectangle, which is in screen coordinates, into the frame's client
  // coordinates. The split positions are counted there, so a bar stored at 300 gives a top of 300.
  plat::RECT ClientRectOf(NXMainFrame* frame, plat::CWnd& child) {
    plat::RECT r{};
    child.GetWindowRect(&r);
    frame->ScreenToClient(&r);
    return r;
  }
  // Compares the whole frame with a reference picture. On a mismatch the reason is reported here,
  // so the caller's own EXPECT adds the place it was called from.
  bool Matches(NXMainFrame* frame, const char* name) {
    std::string why;
    bool ok = plat::test::TestDriver::MatchesReference(driver_->Capture(frame->GetSafeHwnd()),
                                                       std::string(QUILLO_TESTDATA "/") + name, &why);
    EXPECT_TRUE(ok) << why;
    return ok;
  }

  std::unique_ptr<NXApp> app_;
  // Set by Start; stays set after the window is destroyed, so it must go through IsWindow before
  // use.
  HWND frameHwnd_ = nullptr;
  // Ids in the first account's store, valid as long as that account is the current one.
  uint32_t inbox_ = 0;
  uint32_t userFolder_ = 0;
};

// The inbox shows its own three unread mails, not four: the mail in the user folder counts at that
// folder alone. The [+] stands for the folder hidden below the collapsed inbox.
TEST_F(MainFrameTest, TreeShowsUnreadCountsBoldWithTheMarkWhileCollapsed) {
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  NXMainFolderTreeCtrl& tree = frame->FolderTree();
  plat::HTREEITEM inbox = tree.GetRootItem();
  ASSERT_NE(inbox, nullptr);
  EXPECT_EQ(ItemText(tree, inbox), u"受信トレイ (3)[+]");
  EXPECT_TRUE(IsBold(tree, inbox));
  EXPECT_EQ(tree.GetSelectedItem(), inbox);
  EXPECT_EQ(frame->ShownFolderId(), inbox_);
  plat::HTREEITEM user = tree.GetChildItem(inbox);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(ItemText(tree, user), u"旅行 (1)");
  // The other special folders hold nothing unread: plain and not bold.
  for (plat::HTREEITEM item = tree.GetNextSiblingItem(inbox); item; item = tree.GetNextSiblingItem(item)) {
    EXPECT_EQ(ItemText(tree, item).find(u'('), std::u16string::npos) << "folder " << tree.GetItemData(item);
    EXPECT_FALSE(IsBold(tree, item));
  }
  // The set maps a folder's id to its unread count and leaves out folders with nothing unread.
  EXPECT_EQ(tree.BoldFolders(), (std::map<uint32_t, uint32_t>{{inbox_, 3}, {userFolder_, 1}}));
  EXPECT_TRUE(Matches(frame, "main_tree_collapsed.png"));

  // A tap on the selected, collapsed inbox opens it and the mark goes.
  plat::RECT r{};
  // TRUE asks for the rectangle of the text alone, so a point 4 pixels inside its left edge lies
  // on the label and not on the picture beside it. The root item stays where it is when it opens,
  // so the same point serves for the second tap.
  ASSERT_TRUE(tree.GetItemRect(inbox, &r, plat::TRUE));
  plat::POINT label{r.left + 4, (r.top + r.bottom) / 2};
  tree.ClientToScreen(&label);
  driver_->TapAt(label.x, label.y);
  EXPECT_EQ(ItemText(tree, inbox), u"受信トレイ (3)");
  EXPECT_TRUE(IsBold(tree, inbox));
  EXPECT_TRUE(Matches(frame, "main_tree_expanded.png"));
  // A second tap closes it again.
  driver_->TapAt(label.x, label.y);
  EXPECT_EQ(ItemText(tree, inbox), u"受信トレイ (3)[+]");
}

// Looks for the colour itself instead of a reference picture, so it holds even when the font's
// shapes change a little.
TEST_F(MainFrameTest, CountIsDrawnInBlueAfterTheName) {
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  NXMainFolderTreeCtrl& tree = frame->FolderTree();
  tree.SetFocus();
  driver_->PumpUntilIdle();
  plat::RECT r{};
  ASSERT_TRUE(tree.GetItemRect(tree.GetRootItem(), &r, plat::TRUE));
  // Only the label's rectangle is captured, in screen coordinates, so colours of the folder
  // picture or of other panes cannot be counted.
  tree.ClientToScreen(&r);
  plat::Image shot = driver_->Capture(r);
  int blue = 0;
  int firstBlueX = shot.width;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      uint32_t p = shot.At(x, y);
      // Red is taken from bits 16 to 23, green from 8 to 15 and blue from 0 to 7. 0x0000FF passes
      // with 0, 0 and 255; black text fails on blue and white ground fails on red.
      if (((p >> 16) & 0xFF) < 60 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) > 200) {
        ++blue;
        firstBlueX = std::min(firstBlueX, x);
      }
    }
  EXPECT_GT(blue, 20) << "the count part is blue";
  // Measured from the left edge of the label: blue in the first pixels would mean that the name
  // was coloured too.
  EXPECT_GT(firstBlueX, 30) << "after the name";
}

TEST_F(MainFrameTest, LayoutInBothOrientationsWithTheStoredSplit) {
  // Written before Start so that the frame finds it: 260 is the bar's left edge in landscape, 300
  // its top in portrait. Two different numbers show up a mix-up of the directions.
  ASSERT_TRUE(SetMainSplitPos(260, 300));
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->IsPortrait());
  plat::RECT bar = ClientRectOf(frame, frame->SplitBar());
  EXPECT_EQ(bar.top, 300);
  EXPECT_EQ(bar.bottom - bar.top, 6);
  EXPECT_EQ(ClientRectOf(frame, frame->FolderTree()).bottom, 300);
  // The list begins where the bar ends: 300 plus the bar's 6 pixels is 306.
  EXPECT_EQ(ClientRectOf(frame, frame->MessageList()).top, 306);
  EXPECT_TRUE(frame->SplitBar().IsPortrait());
  // One message selected: the detail popup comes up over the folder tree,
  // its bottom on the split bar, at the right edge.
  driver_->AdvanceClock(300);
  EXPECT_TRUE(frame->DetailPopup().IsWindowVisible());
  plat::RECT popup = ClientRectOf(frame, frame->DetailPopup());
  plat::RECT client{};
  frame->GetClientRect(&client);
  EXPECT_EQ(popup.right, client.right);
  EXPECT_EQ(popup.bottom, 300);
  EXPECT_EQ(frame->MessageList().GetItemCount(), 5);
  EXPECT_TRUE(Matches(frame, "main_portrait.png"));

  // The screen turns (F9 in the window): side by side at the other split.
  plat::RotateScreen();
  // The turn reaches the windows as messages, so the new layout stands only after pumping.
  driver_->PumpUntilIdle();
  EXPECT_FALSE(frame->IsPortrait());
  EXPECT_FALSE(frame->SplitBar().IsPortrait());
  bar = ClientRectOf(frame, frame->SplitBar());
  EXPECT_EQ(bar.left, 260);
  EXPECT_EQ(bar.right - bar.left, 6);
  EXPECT_EQ(ClientRectOf(frame, frame->FolderTree()).right, 260);
  // The same sum sideways: 260 plus 6 is 266.
  EXPECT_EQ(ClientRectOf(frame, frame->MessageList()).left, 266);
  // The first row selected: the popup stands at the bottom, over the list,
  // leaving the folder names free.
  popup = ClientRectOf(frame, frame->DetailPopup());
  frame->GetClientRect(&client);
  EXPECT_EQ(popup.right, client.right);
  EXPECT_EQ(popup.bottom, client.bottom);
  EXPECT_TRUE(Matches(frame, "main_landscape.png"));

  plat::RotateScreen();
  driver_->PumpUntilIdle();
  // The two splits are kept apart, so the turn to landscape and back leaves the portrait one at
  // 300.
  EXPECT_EQ(ClientRectOf(frame, frame->SplitBar()).top, 300);
}

// The bar stops 100 pixels below the top. At the other end its top stops at height - 106, which
// leaves 6 pixels for the bar and 100 for the list under it.
TEST_F(MainFrameTest, SplitDragStopsAtBothEndsAndStoresOnlyItsOwnDirection) {
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  plat::RECT window{};
  frame->GetWindowRect(&window);
  const int height = window.bottom - window.top;
  struct Case {
    const char* name;
    int toY;  // screen
    int top;  // the bar's top afterwards (frame client)
  } cases[] = {{"to the top", 0, 100}, {"to the bottom", 639, height - 106}, {"inside", 0, 0}};
  cases[2].toY = window.top + 200;
  cases[2].top = 0;  // filled below: wherever the stylus went
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::RECT bar{};
    frame->SplitBar().GetWindowRect(&bar);
    // Taken anew for each case, because the drag before has moved the bar and the stylus must come
    // down on it.
    plat::POINT from{(bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2};
    driver_->Drag(from, plat::POINT{from.x, c.toY}, 8);
    plat::RECT moved = ClientRectOf(frame, frame->SplitBar());
    // A top of 0 marks the case without an exact result. It cannot be mistaken for a real
    // position, since the bar stops at 100; that case is checked against the two limits instead.
    if (c.top) {
      EXPECT_EQ(moved.top, c.top);
    } else {
      EXPECT_GT(moved.top, 100);
      EXPECT_LT(moved.top, height - 106);
    }
    EXPECT_EQ(frame->SplitY(), moved.top);
    EXPECT_EQ(ClientRectOf(frame, frame->FolderTree()).bottom, moved.top);
    EXPECT_EQ(ClientRectOf(frame, frame->MessageList()).top, moved.bottom);
    uint32_t x = 0, y = 0;
    ASSERT_TRUE(GetMainSplitPos(&x, &y));
    // 220 is the frame's initial splitX_. A portrait drag writes both numbers to the store, so the
    // landscape one must come back as it was.
    EXPECT_EQ(x, 220u) << "the landscape split is written unchanged";
    EXPECT_EQ(y, static_cast<uint32_t>(moved.top));
  }
}

// With two accounts, up from entry 0 wraps to entry 1. Up switches the account at once, while down
// merely opens the list.
TEST_F(MainFrameTest, AccountSelectorWrapsUpwardsAndSwitchesAtOnce) {
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  NXAccountSelector& selector = frame->AccountSelector();
  ASSERT_EQ(selector.GetCount(), 2);
  EXPECT_EQ(selector.GetCurSel(), 0);
  EXPECT_EQ(GetCurrentAccountName(), u"仕事");
  selector.SetFocus();
  driver_->PumpUntilIdle();
  EXPECT_EQ(frame->FocusPane(), 0);

  driver_->Key(plat::VK_DOWN);
  EXPECT_TRUE(selector.GetDroppedState()) << "down opens the list";
  EXPECT_EQ(GetCurrentAccountName(), u"仕事") << "without a switch";
  // The list is closed again first, so that the next key meets a closed selector, where up means a
  // switch and not a move within the list.
  selector.ShowDropDown(plat::FALSE);
  driver_->PumpUntilIdle();

  driver_->Key(plat::VK_UP);
  EXPECT_EQ(selector.GetCurSel(), 1);
  EXPECT_EQ(GetCurrentAccountName(), u"個人");
  std::u16string last;
  // The switch is also stored as the last selected account, not just held in the running program.
  ASSERT_TRUE(GetLastSelectAccount(&last));
  EXPECT_EQ(last, u"個人");
  // The tree now shows the other account's (empty) inbox.
  EXPECT_EQ(ItemText(frame->FolderTree(), frame->FolderTree().GetRootItem()), u"受信トレイ");

  driver_->Key(plat::VK_RIGHT);
  EXPECT_EQ(frame->FocusPane(), 1) << "right goes to the tree";
}

TEST_F(MainFrameTest, AccountMenuSelectsAndChecksTheAccount) {
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  plat::HMENU bar = frame->MenuBar()->GetMenu();
  ASSERT_NE(bar, nullptr);
  plat::HMENU menu = plat::GetSubMenu(bar, 1);
  ASSERT_NE(menu, nullptr);
  auto accountItems = [&]() {
    // Sent before each reading, as when the user opens the menu, so that the check marks are
    // renewed. The 1 is the popup's position in the bar; the zero high word says that it is not
    // the system menu.
    frame->SendMessage(plat::WM_INITMENUPOPUP, reinterpret_cast<plat::WPARAM>(menu), 1);
    std::vector<std::pair<std::u16string, bool>> items;
    plat::CMenu* popup = plat::CMenu::FromHandle(menu);
    for (int i = 0; i < popup->GetMenuItemCount(); ++i) {
      plat::CMenu* sub = popup->GetSubMenu(i);
      // The account sub-menu is known by its handle, not by its position, so other entries of the
      // menu may move without breaking the search.
      if (!sub || sub->GetSafeHmenu() != frame->AccountSubMenu()) continue;
      for (int j = 0; j < sub->GetMenuItemCount(); ++j) {
        plat::CString text;
        sub->GetMenuString(static_cast<plat::UINT>(j), text, plat::MF_BYPOSITION);
        // An entry's command id is 33000 plus its index, so the second account is 33001. The
        // commands sent below rest on this.
        EXPECT_EQ(sub->GetMenuItemID(j), NXMainFrame::kFirstAccountCommand + static_cast<plat::UINT>(j));
        bool checked = (sub->GetMenuState(static_cast<plat::UINT>(j), plat::MF_BYPOSITION) & plat::MF_CHECKED) != 0;
        items.emplace_back(text.GetString(), checked);
      }
    }
    return items;
  };
  using Items = std::vector<std::pair<std::u16string, bool>>;
  EXPECT_EQ(accountItems(), (Items{{u"仕事", true}, {u"個人", false}}));

  // The high word is 0, as for a choice from a menu. The selector and the check mark must follow a
  // switch made this way too.
  frame->SendMessage(plat::WM_COMMAND, 33001, 0);
  driver_->PumpUntilIdle();
  EXPECT_EQ(GetCurrentAccountName(), u"個人");
  EXPECT_EQ(frame->AccountSelector().GetCurSel(), 1);
  EXPECT_EQ(accountItems(), (Items{{u"仕事", false}, {u"個人", true}}));

  frame->SendMessage(plat::WM_COMMAND, 33000, 0);
  driver_->PumpUntilIdle();
  EXPECT_EQ(GetCurrentAccountName(), u"仕事");
}

// The bar changes with the focus alone; no command or selection is needed. The start leaves the
// tree's bar in place.
TEST_F(MainFrameTest, MenuBarFollowsTheListsFocus) {
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->MenuBarId(), NXMainFrame::kTreeMenuBar);
  frame->MessageList().SetFocus();
  driver_->PumpUntilIdle();
  EXPECT_EQ(frame->FocusPane(), 2);
  EXPECT_EQ(frame->MenuBarId(), NXMainFrame::kListMenuBar);
  frame->FolderTree().SetFocus();
  driver_->PumpUntilIdle();
  EXPECT_EQ(frame->MenuBarId(), NXMainFrame::kTreeMenuBar);
}

// A modal box over the list hands the focus back to the list, not the tree:
// the list's menu bar stays.
TEST_F(MainFrameTest, FocusComesBackToTheListAfterAModalBox) {
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  frame->MessageList().SetFocus();
  driver_->PumpUntilIdle();
  ASSERT_EQ(frame->FocusPane(), 2);
  // The answer is set before the command goes out: the box runs its own message loop inside
  // SendMessage, which does not return until the box is closed.
  driver_->AnswerNextModal(plat::IDOK);
  frame->SendMessage(plat::WM_COMMAND, 40150, 0);
  driver_->PumpUntilIdle();
  // Proves that a box really opened; without one the focus would have stayed in the list and the
  // checks below would show nothing.
  ASSERT_EQ(driver_->ModalsSeen().size(), 1u);
  EXPECT_EQ(frame->FocusPane(), 2);
  EXPECT_EQ(frame->MenuBarId(), NXMainFrame::kListMenuBar);
}

// A hold on a mail opens the list's menu under the stylus; the lift that
// ends the hold chooses nothing, wherever the menu came to lie (it covers
// the held point: the menu is taller than the space below it).
TEST_F(MainFrameTest, TheLiftAfterAHoldOnAMailChoosesNoItemOfItsMenu) {
  ASSERT_TRUE(SetPreviewShown(0));  // no detail popup over the rows
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  NXMainMessageListCtrl& list = frame->MessageList();
  ASSERT_EQ(list.GetRowCount(), 5);
  // Reads two state words per mail from the store, ten for the five rows, so a change made by a
  // menu command is noticed even if the list does not show it.
  auto state = [&] {
    std::vector<uint32_t> flags;
    for (int i = 0; i < list.GetRowCount(); ++i) {
      uint32_t f[2] = {};
      EXPECT_TRUE(GetMessageStateFlags(list.GetRow(i)->row.messageId, inbox_, f));
      flags.insert(flags.end(), {f[0], f[1]});
    }
    return flags;
  };
  const std::vector<uint32_t> before = state();
  for (int row = 0; row < 5; ++row) {
    plat::RECT r{};
    list.GetItemRect(row, &r, plat::LVIR_BOUNDS);
    // Holds 20 pixels from either end of the row, so the menu is opened at both sides of the list:
    // 5 rows by 2 points make the 10 menus counted at the end.
    for (int x : {r.left + 20, r.right - 20}) {
      plat::POINT p{x, (r.top + r.bottom) / 2};
      list.ClientToScreen(&p);
      driver_->AdvanceClock(600);
      // Held still past the hold time; the stylus lifts once the menu is up.
      plat::input::InjectStylus(plat::input::Stylus::kDown, p.x, p.y);
      plat::test::AdvanceClock(1000);
      plat::input::InjectStylus(plat::input::Stylus::kMove, p.x, p.y);
      bool under = false;
      // Set before pumping, since the menu runs its own loop inside the pump and calls this once
      // it is open. The lift goes to the held point, then Escape closes the menu without a choice.
      driver_->AnswerNextMenuWithInput([p, &under] {
        plat::RECT menu{};
        plat::GetWindowRect(plat::test::OpenMenuWindows().front(), &menu);
        // Records that the lift fell on the menu; a lift beside it would choose nothing in any
        // case and prove nothing.
        under = plat::PtInRect(&menu, p);
        plat::input::InjectStylus(plat::input::Stylus::kUp, p.x, p.y);
        plat::input::InjectKey(plat::VK_ESCAPE, true);
        plat::input::InjectKey(plat::VK_ESCAPE, false);
      });
      driver_->PumpUntilIdle();
      EXPECT_TRUE(under) << "row " << row;
    }
  }
  EXPECT_EQ(driver_->MenusSeen().size(), 10u);
  EXPECT_TRUE(driver_->ModalsSeen().empty()) << "nothing asked or opened";
  EXPECT_EQ(list.GetRowCount(), 5);
  EXPECT_EQ(state(), before) << "no mail protected or marked";
}

TEST_F(MainFrameTest, CloseRunsTheChainAndLeavesUnattendedModeFirst) {
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  // The start's own check: no unattended receive, so the mode is left.
  auto notices = plat::test::PowerNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].message, plat::PPN_UNATTENDEDMODE);
  EXPECT_EQ(notices[0].data, 0u);
  // Posted, not sent, so the close runs through the message queue as the program's other steps do,
  // and pumping until idle carries it to its end.
  plat::PostMessageW(frameHwnd_, plat::WM_CLOSE, 0, 0);
  driver_->PumpUntilIdle();
  EXPECT_FALSE(plat::IsWindow(frameHwnd_));
  EXPECT_FALSE(g_closingDialogs);
}

// Both rounds begin alike with a close that waits for the running receive. They differ in whether
// the frame is activated again before the receive ends, which decides if the window goes or stays.
TEST_F(MainFrameTest, CloseWaitsForTheUnattendedReceiveUnlessTheUserComesBack) {
  for (bool userReturns : {false, true}) {
    SCOPED_TRACE(userReturns ? "the user activates the window" : "left alone");
    NXMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    // Drops the notice the start itself sent, so that the two counted at the end are the entering
    // and the leaving of this round.
    plat::test::ResetPowerRecord();
    MarkTimedReceiveRunning(true);
    frame->SendMessage(WM_NX_ENTERUNATTENDED);
    plat::PostMessageW(frameHwnd_, plat::WM_CLOSE, 0, 0);
    driver_->PumpUntilIdle();
    // Time passes with the receive still marked as running; the window must outlast it.
    driver_->AdvanceClock(900);
    EXPECT_TRUE(plat::IsWindow(frameHwnd_)) << "the receive still runs";
    EXPECT_EQ(g_startUnattended.load(), 1u);
    if (userReturns) {
      // The frame may already be the active window, and activating it again would then bring no
      // message. Another window takes the activation first, so that the frame's return is a real
      // change.
      HWND other = plat::CreateWindowExW(0, u"Static", u"other", plat::WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                         nullptr, nullptr);
      plat::SetActiveWindow(other);
      plat::SetActiveWindow(frameHwnd_);
      driver_->PumpUntilIdle();
      plat::DestroyWindow(other);
      EXPECT_EQ(g_startUnattended.load(), 0u);
    }
    MarkTimedReceiveRunning(false);
    driver_->AdvanceClock(300);
    // Once the receive has ended, the waiting close goes through in the first round. In the second
    // the user's return has called it off, and the window is still there.
    EXPECT_EQ(plat::IsWindow(frameHwnd_), userReturns ? plat::TRUE : plat::FALSE);
    auto notices = plat::test::PowerNotices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].data, 1u) << "entered";
    EXPECT_EQ(notices[1].data, 0u) << "left when the receive ended";
    // The second round needs a program of its own, so the steps of TearDown and the end of SetUp
    // are repeated here by hand, while the seeded store is kept.
    EndProgram();
    app_->ExitInstance();
    app_ = std::make_unique<NXApp>();
    g_startUnattended = 0;
  }
}

TEST_F(MainFrameTest, ActivationDuringTheChainCallsTheCloseOff) {
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  // A window of the program that finishes first holds the chain.
  g_errorsMuted = true;
  frame->PostMessage(WM_NX_CLOSEDIALOGS);
  driver_->PumpUntilIdle();
  ASSERT_TRUE(g_closingDialogs);
  // The user comes back from another program meanwhile.
  frame->SendMessage(plat::WM_ACTIVATE, plat::WA_ACTIVE, 0);
  EXPECT_TRUE(g_closeCancelled);
  // Passes the request on, so that the chain goes forward to its end. There the cancel is found:
  // the window stays, and both flags are cleared, so a later close starts afresh.
  ForwardCloseDialogsRequest();
  driver_->PumpUntilIdle();
  EXPECT_TRUE(plat::IsWindow(frameHwnd_));
  EXPECT_FALSE(g_closingDialogs);
  EXPECT_FALSE(g_closeCancelled);
}

TEST_F(MainFrameTest, WindowFlagsAndFolderOnShowAnswerOtherWindows) {
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  SetOpenWindowFlags(kViewWindowOpen | kComposeWindowOpen);
  ClearOpenWindowFlags(kViewWindowOpen);
  EXPECT_EQ(SendToMainWindow(WM_NX_GETWINDOWFLAGS, 0, 0), static_cast<plat::LRESULT>(kComposeWindowOpen));
  EXPECT_EQ(SendToMainWindow(WM_NX_TESTWINDOWFLAGS, kViewWindowOpen, 0), 0);
  // Only the compose flag is still set here, and the answer is 1: one matching bit is enough, not
  // all that are asked for. The line before gives 0 because its single bit was cleared.
  EXPECT_EQ(SendToMainWindow(WM_NX_TESTWINDOWFLAGS, kViewWindowOpen | kComposeWindowOpen, 0), 1);
  EXPECT_EQ(SendToMainWindow(WM_NX_GETFOLDERID, 0, 0), static_cast<plat::LRESULT>(inbox_));
  EXPECT_EQ(SendToMainWindow(WM_NX_GETFOLDERKIND, 0, 0), static_cast<plat::LRESULT>(kFolderInbox));
  EXPECT_EQ(GetMainActiveWindow(), frameHwnd_);
}

}  // namespace

namespace {

// Left and right depend on whether the folder is open. Right opens a collapsed folder and goes to
// the list from an opened one; left closes an opened folder and goes to the selector from a
// collapsed one.
TEST_F(MainFrameTest, TreeKeysMoveBetweenPanesAndFolders) {
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  NXMainFolderTreeCtrl& tree = frame->FolderTree();
  plat::HTREEITEM inbox = tree.GetRootItem();
  tree.SetFocus();
  driver_->PumpUntilIdle();
  // Collapsed inbox with a sub-folder: right opens it, right again leaves.
  driver_->Key(plat::VK_RIGHT);
  EXPECT_EQ(frame->FocusPane(), 1);
  EXPECT_EQ(ItemText(tree, inbox), u"受信トレイ (3)") << "opened: the mark goes";
  driver_->Key(plat::VK_RIGHT);
  EXPECT_EQ(frame->FocusPane(), 2);
  EXPECT_EQ(frame->MenuBarId(), NXMainFrame::kListMenuBar);

  // Backspace on a user folder goes up to the inbox.
  tree.SetFocus();
  tree.SelectItem(tree.GetChildItem(inbox));
  driver_->Key(plat::VK_BACK);
  EXPECT_EQ(tree.GetSelectedItem(), inbox);
  // Left on the opened inbox closes it; again, to the account selector.
  driver_->Key(plat::VK_LEFT);
  // The first left closes the folder and must leave the focus in the tree; a key that did both at
  // once would fail here.
  EXPECT_EQ(frame->FocusPane(), 1);
  EXPECT_EQ(ItemText(tree, inbox), u"受信トレイ (3)[+]");
  driver_->Key(plat::VK_LEFT);
  EXPECT_EQ(frame->FocusPane(), 0);
  EXPECT_EQ(frame->MenuBarId(), NXMainFrame::kTreeMenuBar);
}

TEST_F(MainFrameTest, FolderLookupsAndSelectionByIdAnswerAsTheTreeStands) {
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  NXMainFolderTreeCtrl& tree = frame->FolderTree();
  // A failed search leaves the selection as it was, so a caller can try an id without losing its
  // place.
  EXPECT_FALSE(tree.SelectFolder(0xFFFF)) << "no item holds it";
  EXPECT_EQ(tree.GetSelectedItem(), tree.GetRootItem());
  ASSERT_TRUE(tree.SelectFolder(userFolder_));
  std::u16string name;
  tree.GetSelectedFolderName(&name);
  EXPECT_EQ(name, u"旅行");
  EXPECT_FALSE(tree.IsSelectedTopLevelFolder());
  // A user folder of the inbox kind belongs under the inbox item. Kinds without such a parent,
  // like the drafts, give null.
  EXPECT_EQ(tree.FindSubfolderParent(kFolderUserInbox), tree.GetRootItem());
  EXPECT_EQ(tree.FindSubfolderParent(kFolderDrafts), nullptr);
  EXPECT_EQ(tree.FindChildItem(userFolder_, nullptr), nullptr);

  // A kind the tree does not know gets the inbox's picture.
  NXFolderInfo odd{u"謎", 0, 7, 0xABCD, 0};
  plat::HTREEITEM item = tree.InsertFolder(&odd, plat::TVI_ROOT);
  // Both start at -1, so an image of 0 can only come from the call.
  int image = -1, selected = -1;
  ASSERT_TRUE(tree.GetItemImage(item, image, selected));
  EXPECT_EQ(image, 0);
  EXPECT_EQ(tree.InsertFolder(nullptr, plat::TVI_ROOT), nullptr);

  tree.DeleteAllItems();
  tree.GetSelectedFolderName(&name);
  // name still held the user folder's name from above, so an empty result shows that it is cleared
  // when nothing is selected.
  EXPECT_TRUE(name.empty());
  uint32_t id = 1;
  EXPECT_FALSE(tree.GetSelectedFolderId(&id));
}

// The store is changed first and the frame told afterwards by message. SendMessage returns when
// the message has been handled, so the labels can be read at once without pumping.
TEST_F(MainFrameTest, FolderChangesRenewTheTreeItems) {
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  NXMainFolderTreeCtrl& tree = frame->FolderTree();
  // New mail in the user folder, stored meanwhile by the library.
  ASSERT_NE(StoreMail(userFolder_, I::kOriginReceived, true, "c@example.jp", "me@example.jp", "more"), kNoMessage);
  frame->SendMessage(WM_NX_FOLDERCHANGED, userFolder_);
  EXPECT_EQ(ItemText(tree, tree.GetChildItem(tree.GetRootItem())), u"旅行 (2)");
  // A new user folder appears in text order.
  uint32_t added = 0;
  // The tree has no item with this id yet, so the same message must insert one, and in its place
  // by text: before the existing folder, not after it.
  ASSERT_TRUE(CreateUserFolder(inbox_, u"ア仕事", &added));
  frame->SendMessage(WM_NX_FOLDERCHANGED, added);
  plat::HTREEITEM first = tree.GetChildItem(tree.GetRootItem());
  EXPECT_EQ(ItemText(tree, first), u"ア仕事");
  EXPECT_FALSE(IsBold(tree, first));
  EXPECT_EQ(ItemText(tree, tree.GetNextSiblingItem(first)), u"旅行 (2)");
  // All read: plain and out of the bold set.
  std::vector<uint32_t> ids;
  ASSERT_TRUE(GetMessageIdsWithRepair(userFolder_, &ids));
  ASSERT_TRUE(SetMessagesUnread(ids, false, userFolder_));
  frame->SendMessage(WM_NX_FOLDERCHANGED, userFolder_);
  // The inbox is renewed too and must keep its (3), since reading the mails of a sub-folder does
  // not touch its own count.
  frame->SendMessage(WM_NX_FOLDERCHANGED, inbox_);
  EXPECT_EQ(ItemText(tree, tree.GetNextSiblingItem(first)), u"旅行");
  EXPECT_EQ(ItemText(tree, tree.GetRootItem()), u"受信トレイ (3)");
  EXPECT_EQ(tree.BoldFolders(), (std::map<uint32_t, uint32_t>{{inbox_, 3}}));
}

// A mail marked read elsewhere through the library (another part of the
// phone with handles of its own) is drawn plain at once, not at the next
// folder change: the list on screen is what a fresh paint shows.
TEST_F(MainFrameTest, AMailMarkedReadElsewhereIsRedrawnAtOnce) {
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  NXMainMessageListCtrl& list = frame->MessageList();
  ASSERT_EQ(list.GetItemCount(), 5);
  int row = 0;
  while (row < list.GetItemCount() && !list.IsItemBold(row)) ++row;
  // The search stops at the first bold row, which is an unread mail. Without one there would be
  // nothing to mark read.
  ASSERT_LT(row, list.GetItemCount());
  {
    // Opened from the account down to the message, each from the one before. The handles are freed
    // in the reverse order at the end of the block, before the window is looked at.
    std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(u"仕事", u""));
    ASSERT_NE(account, nullptr);
    std::unique_ptr<NXStorageInterface> storage(account->OpenStorage());
    ASSERT_NE(storage, nullptr);
    std::unique_ptr<NXFolderInterface> folder(storage->OpenFolder(inbox_));
    ASSERT_NE(folder, nullptr);
    std::unique_ptr<NXMessageInterface> message(folder->OpenMessage(list.GetRow(row)->row.messageId));
    ASSERT_NE(message, nullptr);
    I::Attributes read;
    // The mask names the attribute to be changed, so the mail's other attributes are left alone.
    read.mask = I::kUnread;
    read.unread = 0;
    ASSERT_TRUE(message->SetAttributes(read));
  }
  driver_->PumpUntilIdle();
  // Captured before the forced repaint below. If the row had not been redrawn by itself, this
  // picture would still show it bold and differ from the fresh one.
  const plat::Image shown = driver_->Capture(list.GetSafeHwnd());
  list.Invalidate();
  list.UpdateWindow();
  driver_->PumpUntilIdle();
  const plat::Image fresh = driver_->Capture(list.GetSafeHwnd());
  EXPECT_FALSE(list.IsItemBold(row));
  EXPECT_TRUE(shown.pixels == fresh.pixels) << "the row still shows the mail unread";
}

// A hold on a folder chooses it and opens the menu of its level; a hold
// on the empty tree below the folders changes nothing.
TEST_F(MainFrameTest, HoldOnAFolderOpensTheMenuOfItsLevel) {
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  NXMainFolderTreeCtrl& tree = frame->FolderTree();
  // Also makes the first hold meaningful: the user folder is selected when the inbox is held, so
  // the selection has to move.
  ASSERT_TRUE(tree.SelectFolder(userFolder_));  // shows the user folder
  auto holdOn = [&](uint32_t folder) {
    plat::HTREEITEM item = tree.GetRootItem();
    // Steps through the items on show, from the root downwards. A folder inside a collapsed parent
    // is not found this way, and the ASSERT after the loop then ends the helper.
    while (item && static_cast<uint32_t>(tree.GetItemData(item)) != folder)
      item = tree.GetNextItem(item, plat::TVGN_NEXTVISIBLE);
    ASSERT_NE(item, nullptr);
    plat::RECT r{};
    tree.GetItemRect(item, &r, plat::TRUE);
    plat::POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    tree.ClientToScreen(&p);
    driver_->AdvanceClock(600);
    driver_->HoldAt(p.x, p.y);
  };
  holdOn(inbox_);
  uint32_t selected = 0;
  EXPECT_TRUE(tree.GetSelectedFolderId(&selected));
  EXPECT_EQ(selected, inbox_);
  holdOn(userFolder_);
  EXPECT_TRUE(tree.GetSelectedFolderId(&selected));
  EXPECT_EQ(selected, userFolder_);
  plat::RECT client{};
  tree.GetClientRect(&client);
  // Four pixels above the lower edge of the tree, below its last folder.
  plat::POINT empty{client.right / 2, client.bottom - 4};
  tree.ClientToScreen(&empty);
  driver_->AdvanceClock(600);
  driver_->HoldAt(empty.x, empty.y);
  EXPECT_TRUE(tree.GetSelectedFolderId(&selected));
  EXPECT_EQ(selected, userFolder_);

  const auto& menus = driver_->MenusSeen();
  // Three holds but two menus: the hold on the empty part opened none.
  ASSERT_EQ(menus.size(), 2u);
  auto has = [](const std::vector<std::u16string>& items, const std::u16string& text) {
    for (const auto& i : items)
      if (i.find(text) != std::u16string::npos) return true;
    return false;
  };
  // The inbox, a top-level folder, offers a new folder but no renaming; the user folder offers
  // just the opposite.
  EXPECT_TRUE(has(menus[0].items, u"新規フォルダ"));
  EXPECT_FALSE(has(menus[0].items, u"フォルダ名変更"));
  EXPECT_TRUE(has(menus[1].items, u"フォルダ名変更"));
  EXPECT_FALSE(has(menus[1].items, u"新規フォルダ"));
}

}  // namespace
