// Buttons and statics as a person uses them: keys through the dialog
// manager, taps through the driver, and what the parent hears.
#include "platform/controls/Button.h"

#include "platform/controls/ControlsTestFixture.h"
#include "platform/controls/Static.h"
#include "platform/drawing/Gdi.h"

namespace plat::test {
namespace {

enum : int { kCheck = 10, kRadio1 = 11, kRadio2, kRadio3, kApply = 20, kGroup = 30, kLabel = 40, kLink = 41 };

class ButtonTest : public ControlsTest {
 protected:
  // A check box, a radio group in a group box, Apply (BS_NOTIFY), OK, Cancel.
  HWND Form() {
    DialogTemplate t = Frame();
    Add(t, u"Button", u"グループ", kGroup, BS_GROUPBOX, 4, 30, 200, 70);
    Add(t, u"Button", u"保存する", kCheck, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 10, 10, 150, 14);
    Add(t, u"Button", u"一", kRadio1, BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 10, 44, 150, 14);
    Add(t, u"Button", u"二", kRadio2, BS_AUTORADIOBUTTON, 10, 60, 150, 14);
    Add(t, u"Button", u"三", kRadio3, BS_AUTORADIOBUTTON, 10, 76, 150, 14);
    Add(t, u"Button", u"適用", kApply, BS_PUSHBUTTON | BS_NOTIFY | WS_TABSTOP | WS_GROUP, 10, 110, 60, 20);
    Add(t, u"Button", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 80, 110, 60, 20);
    Add(t, u"Button", u"取消", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 150, 110, 60, 20);
    Add(t, u"Static", u"ラベル", kLabel, SS_LEFT, 10, 140, 100, 12);
    Add(t, u"Static", u"リンク", kLink, SS_NOTIFY, 120, 140, 80, 12);
    return Show(t);
  }
};

TEST_F(ButtonTest, TabSpaceAndEnterDriveTheButtons) {
  Form();
  ASSERT_EQ(GetFocus(), Item(kCheck));
  // Space clicks on the release: the automatic check box toggles first.
  input::InjectKey(VK_SPACE, true);
  PumpDialog();
  EXPECT_TRUE(SendMessageW(Item(kCheck), BM_GETSTATE, 0, 0) & BST_PUSHED);
  EXPECT_TRUE(log_.commands.empty());
  input::InjectKey(VK_SPACE, false);
  PumpDialog();
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kCheck), BST_CHECKED);
  EXPECT_EQ(log_.commands, (std::vector<Command>{{kCheck, BN_CLICKED}}));

  // Tab: into the radio group, then Apply (BS_NOTIFY tells of its focus).
  log_.commands.clear();
  Press(VK_TAB);
  EXPECT_EQ(GetFocus(), Item(kRadio1));
  Press(VK_TAB);
  EXPECT_EQ(GetFocus(), Item(kApply));
  EXPECT_EQ(log_.commands, (std::vector<Command>{{kApply, BN_SETFOCUS}}));
  // Enter on a focused push button clicks it, not the default button.
  log_.commands.clear();
  Press(VK_RETURN);
  EXPECT_EQ(log_.commands, (std::vector<Command>{{kApply, BN_CLICKED}}));
  log_.commands.clear();
  Press(VK_TAB);
  EXPECT_EQ(GetFocus(), Item(IDOK));
  EXPECT_EQ(log_.commands, (std::vector<Command>{{kApply, BN_KILLFOCUS}}));
  Press(VK_TAB, /*shift=*/true);
  Press(VK_TAB, /*shift=*/true);
  EXPECT_EQ(GetFocus(), Item(kRadio1));
}

TEST_F(ButtonTest, RadioGroupChecksOneAndTabEntersAtTheCheckedOne) {
  Form();
  Press(VK_TAB);
  ASSERT_EQ(GetFocus(), Item(kRadio1));
  log_.commands.clear();
  Press(VK_DOWN);  // the dialog manager moves and clicks
  Press(VK_DOWN);
  EXPECT_EQ(GetFocus(), Item(kRadio3));
  EXPECT_EQ(log_.commands, (std::vector<Command>{{kRadio2, BN_CLICKED}, {kRadio3, BN_CLICKED}}));
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kRadio1), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kRadio2), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kRadio3), BST_CHECKED);
  // The checked button holds the group's tab stop.
  EXPECT_FALSE(GetWindowLongW(Item(kRadio1), GWL_STYLE) & WS_TABSTOP);
  EXPECT_TRUE(GetWindowLongW(Item(kRadio3), GWL_STYLE) & WS_TABSTOP);
  Press(VK_TAB);
  Press(VK_TAB, true);
  EXPECT_EQ(GetFocus(), Item(kRadio3));

  // A tap inside the group box reaches the radio button beneath it.
  log_.commands.clear();
  Tap(At(Item(kRadio1)));
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kRadio1), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kRadio3), BST_UNCHECKED);
  EXPECT_EQ(log_.commands, (std::vector<Command>{{kRadio1, BN_CLICKED}}));
}

TEST_F(ButtonTest, TapsClickOnlyWhenLiftedInsideAndNeverWhenDisabled) {
  Form();
  HWND apply = Item(kApply);
  Tap(At(apply));
  EXPECT_EQ(log_.commands, (std::vector<Command>{{kApply, BN_SETFOCUS}, {kApply, BN_CLICKED}}));
  log_.commands.clear();
  driver_.AdvanceClock(1000);  // no double tap
  RECT r{};
  GetWindowRect(apply, &r);
  driver_.Drag(At(apply), POINT{r.right + 30, r.bottom + 30});  // slid off before the lift
  EXPECT_TRUE(log_.commands.empty());
  EXPECT_FALSE(SendMessageW(apply, BM_GETSTATE, 0, 0) & BST_PUSHED);
  EnableWindow(apply, FALSE);
  EXPECT_EQ(log_.commands, (std::vector<Command>{{kApply, BN_KILLFOCUS}}));
  log_.commands.clear();
  SendMessageW(apply, BM_CLICK, 0, 0);
  Tap(At(apply));
  EXPECT_TRUE(log_.commands.empty());
  EnableWindow(apply, TRUE);
  log_.commands.clear();
  SendMessageW(apply, BM_CLICK, 0, 0);  // as a tap: the focus comes with it
  EXPECT_EQ(log_.commands, (std::vector<Command>{{kApply, BN_SETFOCUS}, {kApply, BN_CLICKED}}));
}

TEST_F(ButtonTest, OwnerDrawnButtonsTellTheirOwnerEachStateAndKeepTheirType) {
  Form();
  HWND apply = Item(kApply);
  // A template push button made owner-drawn, as the bitmap buttons are.
  SendMessageW(apply, BM_SETSTYLE, BS_OWNERDRAW, TRUE);
  EXPECT_EQ(GetWindowLongW(apply, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
  driver_.PumpUntilIdle();
  ASSERT_FALSE(log_.draws.empty());
  EXPECT_EQ(log_.draws.back().action, ODA_DRAWENTIRE);
  EXPECT_EQ(log_.draws.back().ctlType, ODT_BUTTON);
  EXPECT_EQ(log_.draws.back().ctlId, static_cast<UINT>(kApply));
  RECT client{};
  GetClientRect(apply, &client);
  EXPECT_EQ(log_.draws.back().rc, client);

  log_.draws.clear();
  log_.commands.clear();
  Tap(At(apply));
  struct Step {
    UINT action, state;
  };
  std::vector<Step> got;
  for (const auto& d : log_.draws)
    if (d.action != ODA_DRAWENTIRE) got.push_back({d.action, d.state});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].action, ODA_FOCUS);
  EXPECT_EQ(got[0].state, ODS_FOCUS);
  EXPECT_EQ(got[1].action, ODA_SELECT);
  EXPECT_EQ(got[1].state, ODS_FOCUS | ODS_SELECTED);
  EXPECT_EQ(got[2].action, ODA_SELECT);
  EXPECT_EQ(got[2].state, ODS_FOCUS);
  EXPECT_EQ(log_.commands, (std::vector<Command>{{kApply, BN_SETFOCUS}, {kApply, BN_CLICKED}}));

  // The focus leaving and coming back by key: the dialog manager's default
  // look must not turn it back into a push button.
  log_.draws.clear();
  Press(VK_TAB);
  Press(VK_TAB, true);
  EXPECT_EQ(GetFocus(), apply);
  EXPECT_EQ(GetWindowLongW(apply, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
  ASSERT_GE(log_.draws.size(), 2u);
  EXPECT_EQ(log_.draws.front().action, ODA_FOCUS);
  EXPECT_EQ(log_.draws.front().state, 0u);
  EXPECT_EQ(log_.draws.back().action, ODA_FOCUS);
  EXPECT_EQ(log_.draws.back().state, ODS_FOCUS);
  // Disabled shows in the state.
  log_.draws.clear();
  EnableWindow(apply, FALSE);
  driver_.PumpUntilIdle();
  ASSERT_FALSE(log_.draws.empty());
  EXPECT_TRUE(log_.draws.back().state & ODS_DISABLED);
}

TEST_F(ButtonTest, StaticsNotifyOnlyWithSsNotifyAndTakeTheirImagesSize) {
  Form();
  Tap(At(Item(kLink)));
  driver_.AdvanceClock(1000);
  driver_.DoubleTap(Item(kLink));
  EXPECT_EQ(log_.commands, (std::vector<Command>{{kLink, STN_CLICKED}, {kLink, STN_CLICKED}, {kLink, STN_DBLCLK}}));
  log_.commands.clear();
  Tap(At(Item(kLabel)));  // a plain label is see-through: the dialog beneath gets the tap
  EXPECT_TRUE(log_.commands.empty());

  HWND label = Item(kLabel);
  SetWindowLongW(label, GWL_STYLE, (GetWindowLongW(label, GWL_STYLE) & ~LONG_PTR{SS_TYPEMASK}) | SS_BITMAP);
  HBITMAP a = CreateBitmap(30, 20, 1, 32, nullptr), b = CreateBitmap(16, 12, 1, 32, nullptr);
  EXPECT_EQ(SendMessageW(label, STM_SETIMAGE, 0, reinterpret_cast<LPARAM>(a)), 0);
  RECT r{};
  GetWindowRect(label, &r);
  EXPECT_EQ(r.right - r.left, 30);
  EXPECT_EQ(r.bottom - r.top, 20);
  EXPECT_EQ(SendMessageW(label, STM_SETIMAGE, 0, reinterpret_cast<LPARAM>(b)), reinterpret_cast<LRESULT>(a));
  EXPECT_EQ(SendMessageW(label, STM_GETIMAGE, 0, 0), reinterpret_cast<LRESULT>(b));
  DestroyWindow(dialog_);
  DeleteObject(a);
  DeleteObject(b);
}

}  // namespace
}  // namespace plat::test
