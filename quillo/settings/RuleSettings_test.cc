// The signature page, the classification rules and the timed and round
// receive settings as a person uses them, read back through the library.
#include <gtest/gtest.h>

#include <functional>

#include "corvane/store/NXAccountInfoInterface.h"
#include "platform/controls/Button.h"
#include "platform/controls/ComboBox.h"
#include "platform/controls/Edit.h"
#include "platform/controls/ListBox.h"
#include "platform/controls/ListView.h"
#include "platform/controls/PropertySheet.h"
#include "platform/notify/TimeNotifications.h"
#include "platform/shell/ShellScreen.h"
#include "platform/windows/Modal.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXMainFrame.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/NXSinglePropertySheet.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/settings/AccountSettings.h"
#include "quillo/settings/NXClassifyItemView.h"
#include "quillo/settings/NXSetAccountClassifyPage.h"
#include "quillo/settings/NXSetClassifyPage.h"
#include "quillo/settings/NXSetRegularRecvSheet.h"
#include "platform/framework/WinApp.h"
#include "quillo/testing/SheetTestSupport.h"

namespace {

using plat::HWND;

// These repeat the control ids of the pages; kFolderLine, for instance, is
// NXSetClassifyPage::kFolderLineId. An id changed in a page header must be changed here too.
enum : int {
  kFirstSignature = 1063, kSecondSignature = 1064, kFirstChoice = 1083, kSecondChoice = 1085,
  kRuleList = 1076, kNew = 1009, kEdit = 1018, kDelete = 1013, kDeleteAll = 1014, kUp = 1024, kDown = 1017,
  kRuleName = 1047, kHeader = 1027, kKeyword = 1050, kTarget = 1132, kFolderLine = 1131,
  kPeriodic = 1121, kInterval = 1123, kTimedList = 1125, kRoundList = 1007, kPreview = 1032,
};

// Where a test needs accounts and rules it writes them through the data layer. It then runs a
// sheet in a modal loop, with a callback that taps and types, and reads the stored result back.
// The listing failure and g_errorsMuted are global, so they are put back after each test.
class RuleSettingsTest : public quillo_test::QuilloSheetTest {
 protected:
  void TearDown() override {
    // Tests that mute errors unmute them themselves, but an ASSERT that ends a test early would
    // skip that and leave the next test without its error boxes.
    NXSetAccountClassifyPage::FailRuleListingFromForTest(-1);
    g_errorsMuted = false;
    QuilloSheetTest::TearDown();
  }

  // With savePassword false the account is one that the timed page must untick.
  static void WriteAccount(const std::u16string& name, bool savePassword) {
    NXAccountSettings s;
    SetDefaultAccountSettings(&s, name);
    s.senderAddress = u"a@example.jp";
    s.popServer = u"pop.example.jp";
    s.smtpServer = u"smtp.example.jp";
    s.popUser = u"user";
    s.savePopPassword = savePassword ? 1 : 0;
    if (savePassword) s.popPassword = u"pw";
    // An ASSERT here ends only this helper. The calling test goes on, although the failure is
    // recorded.
    ASSERT_TRUE(WriteAccountSettings(name, &s));
  }
  static uint32_t InboxFolder(const std::u16string& name) {
    // EXPECT is used because an ASSERT cannot stand in a function that returns a value.
    NXFolderInfo inbox;
    EXPECT_TRUE(GetSpecialFolderInfo(kFolderInbox, &inbox));
    uint32_t id = 0;
    EXPECT_TRUE(CreateUserFolder(inbox.folderId, name, &id));
    return id;
  }
  // The keyword carries the name, so "kw-A" on the view tells that rule A is shown. The last
  // value, 1, is the target 受信.
  static NXClassifyRule Rule(const std::u16string& name, uint32_t folder) {
    return NXClassifyRule{name, u"From", u"kw-" + name, folder, 1};
  }
  static std::vector<std::u16string> RuleNames() {
    std::vector<std::u16string> names;
    GetClassifyRuleNames(&names);
    return names;
  }
  static std::vector<std::u16string> ListTexts(HWND list) {
    std::vector<std::u16string> texts;
    const int n = static_cast<int>(plat::SendMessageW(list, plat::LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      // LB_GETTEXT takes no buffer length, so a listed name must fit in 63 characters and the
      // terminator. The names used here have a few characters at most.
      char16_t buffer[64] = {};
      plat::SendMessageW(list, plat::LB_GETTEXT, static_cast<plat::WPARAM>(i), reinterpret_cast<plat::LPARAM>(buffer));
      texts.emplace_back(buffer);
    }
    return texts;
  }
  void SelectRule(HWND sheet, int index) {
    HWND list = Item(sheet, kRuleList);
    // LB_SETCURSEL sends no notification, so LBN_SELCHANGE is sent by hand to the list's parent.
    // Without it the page would not learn of the new selection.
    plat::SendMessageW(list, plat::LB_SETCURSEL, static_cast<plat::WPARAM>(index), 0);
    plat::SendMessageW(plat::GetParent(list), plat::WM_COMMAND,
                       plat::MAKEWPARAM(kRuleList, plat::LBN_SELCHANGE), reinterpret_cast<plat::LPARAM>(list));
    driver_->PumpUntilIdle();
  }
  // Gives null when the current page is of another class, and also when the page has no view.
  static NXClassifyItemView* View(HWND sheet) {
    auto* page = dynamic_cast<NXSetAccountClassifyPage*>(
        plat::CWnd::FromHandle(reinterpret_cast<HWND>(plat::SendMessageW(sheet, plat::PSM_GETCURRENTPAGEHWND, 0, 0))));
    return page ? page->m_view : nullptr;
  }
  // An account "会社" made current with rules over real folders.
  void AccountWithRules(const std::vector<std::u16string>& names) {
    WriteAccount(u"会社", true);
    // The calls that write and load rules name no account and work on the current one, so the
    // account is selected first.
    ASSERT_TRUE(SelectAccount(u"会社"));
    const uint32_t folder = InboxFolder(u"仕事");
    std::vector<NXClassifyRule> rules;
    for (const auto& name : names) rules.push_back(Rule(name, folder));
    ASSERT_TRUE(WriteClassifyRules(rules));
    ASSERT_TRUE(LoadClassifyRules());
  }
  static std::vector<plat::TimeNotification> Notifications() {
    std::vector<uint32_t> handles;
    plat::GetTimeNotificationHandles(&handles, 64);
    std::vector<plat::TimeNotification> out;
    for (uint32_t h : handles) {
      plat::TimeNotification n;
      // A handle whose notification cannot be read is left out.
      if (plat::GetTimeNotification(h, &n)) out.push_back(n);
    }
    return out;
  }
};

// ---- Signatures ----

TEST_F(RuleSettingsTest, SignaturesAreCutAt4096AndTheSecondChoiceIsRadio1085) {
  std::vector<std::u16string> texts{u"山田より", u"--\n会社"};
  // The choice starts at 1, so both the radio shown at the start and the 0 read at the end differ
  // from what an untouched default would give.
  int choice = 1;
  const std::u16string longText(5000, u'x');
  const auto result = RunModal(
      [&] {
        NXSinglePropertySheet sheet(u"署名設定");
        sheet.AddSignaturePage(u"会社", &texts, &choice);
        return sheet.DoModal();
      },
      [&](HWND sheet) {
        EXPECT_EQ(Text(sheet, kFirstSignature), u"山田より");
        EXPECT_EQ(Text(sheet, kSecondSignature), u"--\n会社");
        EXPECT_TRUE(Checked(sheet, kSecondChoice));
        EXPECT_FALSE(Checked(sheet, kFirstChoice));
        HWND second = Item(sheet, kSecondSignature);
        // The whole text is selected so that the long one replaces it. EM_REPLACESEL keeps to the
        // limit from SetLimitText, as typing does, and cuts 5000 characters to 4096. WM_SETTEXT is
        // not held by that limit and would not show the cut.
        plat::SendMessageW(second, plat::EM_SETSEL, 0, -1);
        plat::SendMessageW(second, plat::EM_REPLACESEL, 1, reinterpret_cast<plat::LPARAM>(longText.c_str()));
        driver_->Tap(Item(sheet, kFirstChoice));
        Ok(sheet);
      });
  EXPECT_EQ(result, plat::IDOK);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], u"山田より");
  EXPECT_EQ(texts[1], std::u16string(4096, u'x'));
  EXPECT_EQ(choice, 0);
}

TEST_F(RuleSettingsTest, CancellingTheSignatureSheetChangesNothing) {
  // One text only: an unwanted write would show in the size as well, since OnOK leaves two
  // entries.
  std::vector<std::u16string> texts{u"one"};
  int choice = 0;
  RunModal(
      [&] {
        NXSinglePropertySheet sheet(u"署名設定");
        sheet.AddSignaturePage(u"会社", &texts, &choice);
        return sheet.DoModal();
      },
      [&](HWND sheet) {
        EXPECT_EQ(Text(sheet, kSecondSignature), u"") << "a text the array lacks";
        Type(sheet, kFirstSignature, u"changed");
        driver_->Tap(Item(sheet, kSecondChoice));
        Cancel(sheet);
      });
  EXPECT_EQ(texts, std::vector<std::u16string>{u"one"});
  EXPECT_EQ(choice, 0);
}

// ---- The rule list ----

TEST_F(RuleSettingsTest, RuleListButtonsMovesAndOkWritesTheListOrder) {
  // The list goes from A B C to A C B when C moves up, then to C A B when A moves down, and to C A
  // when B is deleted. Each step checks the list box, and the stored order is read only after OK.
  AccountWithRules({u"A", u"B", u"C"});
  RunModal([] { RunClassifyRulesSheet(nullptr, u"会社"); return 0; }, [&](HWND sheet) {
    HWND list = Item(sheet, kRuleList);
    EXPECT_EQ(ListTexts(list), (std::vector<std::u16string>{u"A", u"B", u"C"}));
    EXPECT_FALSE(Enabled(sheet, kUp)) << "the first is selected";
    EXPECT_TRUE(Enabled(sheet, kDown));
    NXClassifyItemView* view = View(sheet);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->keywordText(), u"kw-A");
    EXPECT_EQ(view->targetText(), u"受信");
    EXPECT_EQ(view->headerText(), u"From");
    EXPECT_FALSE(view->folderGrey());
    Shot(sheet, "rule_list.png");

    SelectRule(sheet, 2);
    EXPECT_FALSE(Enabled(sheet, kDown)) << "the last is selected";
    driver_->Tap(Item(sheet, kUp));  // the last up
    EXPECT_EQ(ListTexts(list), (std::vector<std::u16string>{u"A", u"C", u"B"}));
    // The selection follows the moved rule: C was at 2 and is now at 1.
    EXPECT_EQ(plat::SendMessageW(list, plat::LB_GETCURSEL, 0, 0), 1);
    SelectRule(sheet, 0);
    driver_->Tap(Item(sheet, kDown));  // the first down
    EXPECT_EQ(ListTexts(list), (std::vector<std::u16string>{u"C", u"A", u"B"}));
    EXPECT_EQ(view->keywordText(), u"kw-A") << "the moved rule stays shown";

    // The answer is prepared before the tap because the question box runs its own modal loop
    // inside Tap, which returns only after the box has closed.
    driver_->AnswerNextModal(plat::IDYES);
    SelectRule(sheet, 2);
    driver_->Tap(Item(sheet, kDelete));
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{Message(20038, u"B")});
    EXPECT_EQ(ListTexts(list), (std::vector<std::u16string>{u"C", u"A"}));
    EXPECT_EQ(plat::SendMessageW(list, plat::LB_GETCURSEL, 0, 0), 1) << "the one before the deleted last";
    Ok(sheet);
  });
  EXPECT_EQ(RuleNames(), (std::vector<std::u16string>{u"C", u"A"}));
}

TEST_F(RuleSettingsTest, CancelAndDeleteAllKeepOrDropTheRulesAsAnswered) {
  AccountWithRules({u"A", u"B"});
  RunModal([] { RunClassifyRulesSheet(nullptr, u"会社"); return 0; }, [&](HWND sheet) {
    // The box is answered with yes but the sheet is cancelled, so the deletion reaches the page's
    // list and not the stored rules.
    driver_->AnswerNextModal(plat::IDYES);
    driver_->Tap(Item(sheet, kDeleteAll));
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{Message(20037)});
    EXPECT_TRUE(ListTexts(Item(sheet, kRuleList)).empty());
    EXPECT_TRUE(Enabled(sheet, kNew));
    // With no rule left only New can do anything.
    for (int id : {kEdit, kDelete, kDeleteAll, kUp, kDown}) EXPECT_FALSE(Enabled(sheet, id)) << id;
    EXPECT_EQ(View(sheet)->keywordText(), u"");
    Cancel(sheet);
  });
  EXPECT_EQ(RuleNames(), (std::vector<std::u16string>{u"A", u"B"}));
}

TEST_F(RuleSettingsTest, BackLeavesARulesSheetWithoutWritingAndADroppedListClosesFirst) {
  AccountWithRules({u"A", u"B"});
  RunModal([] { RunClassifyRulesSheet(nullptr, u"会社"); return 0; }, [&](HWND sheet) {
    driver_->AnswerNextModal(plat::IDYES);
    driver_->Tap(Item(sheet, kDeleteAll));
    EXPECT_TRUE(ListTexts(Item(sheet, kRuleList)).empty());
    // Back acts like Cancel here: the emptied list is dropped and both rules remain stored.
    driver_->Back();
    EXPECT_FALSE(plat::IsInModalLoop(sheet)) << "the sheet ended";
  });
  EXPECT_EQ(RuleNames(), (std::vector<std::u16string>{u"A", u"B"}));

  // Starts as true, so the false expected at the end must come from the call itself.
  bool added = true;
  RunModal([&] { added = RunRuleFromMailSheet(nullptr, {u"to@example.jp", u"from@example.jp", u"", u"", u""}); return 0; },
           [&](HWND sheet) {
             HWND header = Item(sheet, kHeader);
             plat::RECT r{};
             plat::GetWindowRect(header, &r);
             // The drop button is at the right end of the combo box, so the tap lands 4 pixels
             // inside that edge, halfway down.
             driver_->TapAt(r.right - 4, (r.top + r.bottom) / 2);
             ASSERT_TRUE(plat::SendMessageW(header, plat::CB_GETDROPPEDSTATE, 0, 0));
             // The first Back is taken by the dropped list. Only the second one reaches the sheet
             // and ends it.
             driver_->Back();
             EXPECT_FALSE(plat::SendMessageW(header, plat::CB_GETDROPPEDSTATE, 0, 0));
             EXPECT_TRUE(plat::IsWindowVisible(sheet)) << "the key closed the list only";
             driver_->Back();
             EXPECT_FALSE(plat::IsInModalLoop(sheet)) << "the sheet ended";
           });
  EXPECT_FALSE(added);
  EXPECT_EQ(RuleNames(), (std::vector<std::u16string>{u"A", u"B"}));
}

TEST_F(RuleSettingsTest, TwoHundredFiftySixRulesDisableNew) {
  std::vector<std::u16string> names;
  // The digit repeats after ten rules, but the last character differs for each i, so all 256 names
  // are distinct. For i = 12 the name is "r2" followed by U+4E0C.
  for (int i = 0; i < 256; ++i) names.push_back(u"r" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) +
                                                std::u16string(1, static_cast<char16_t>(0x4E00 + i)));
  AccountWithRules(names);
  RunModal([] { RunClassifyRulesSheet(nullptr, u"会社"); return 0; }, [&](HWND sheet) {
    EXPECT_FALSE(Enabled(sheet, kNew));
    driver_->AnswerNextModal(plat::IDYES);
    // 256 is kMaxRules, so one deletion makes room and New must come back at once, without the
    // sheet being reopened.
    driver_->Tap(Item(sheet, kDelete));
    EXPECT_TRUE(Enabled(sheet, kNew)) << "255";
    Cancel(sheet);
  });
}

TEST_F(RuleSettingsTest, ARuleWhoseFolderIsGoneShowsInGrey) {
  WriteAccount(u"会社", true);
  ASSERT_TRUE(SelectAccount(u"会社"));
  const uint32_t folder = InboxFolder(u"旧");
  ASSERT_TRUE(WriteClassifyRules({Rule(u"A", folder)}));
  ASSERT_TRUE(LoadClassifyRules());
  // Deleted after the rule was stored, so the rule keeps an id that no longer leads to a folder.
  // OK must write that same id back, neither dropping the rule nor clearing its folder.
  ASSERT_TRUE(DeleteUserFolder(folder));
  RunModal([] { RunClassifyRulesSheet(nullptr, u"会社"); return 0; }, [&](HWND sheet) {
    NXClassifyItemView* view = View(sheet);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->folderText(), u"削除されました");
    EXPECT_TRUE(view->folderGrey());
    Ok(sheet);
  });
  // An ASSERT, because rules[0] below needs at least one rule.
  ASSERT_EQ(RuleNames(), std::vector<std::u16string>{u"A"});
  std::vector<NXClassifyRule> rules;
  GetClassifyRules(&rules);
  EXPECT_EQ(rules[0].folderId, folder) << "the rule stays unchanged";
}

// The view of a long keyword scrolls; turning the screen shows the same rule
// again, from the top.
TEST_F(RuleSettingsTest, TurningTheScreenShowsAScrolledRuleFromTheTop) {
  WriteAccount(u"会社", true);
  ASSERT_TRUE(SelectAccount(u"会社"));
  NXClassifyRule rule = Rule(u"長い", InboxFolder(u"仕事"));
  // 128 characters is the most the rule page accepts for a keyword, and it makes the text taller
  // than the view.
  rule.keyword.assign(128, u'振');
  ASSERT_TRUE(WriteClassifyRules({rule}));
  ASSERT_TRUE(LoadClassifyRules());
  RunModal([] { RunClassifyRulesSheet(nullptr, u"会社"); return 0; }, [&](HWND sheet) {
    NXClassifyItemView* view = View(sheet);
    ASSERT_NE(view, nullptr);
    // The keyword's window is found by its text, since the test has no id for it. The loop ends
    // with null if no child shows the whole keyword.
    HWND keyword = plat::GetWindow(view->m_hWnd, plat::GW_CHILD);
    while (keyword && plat::GetWindowTextString(keyword) != rule.keyword) keyword = plat::GetWindow(keyword, plat::GW_HWNDNEXT);
    ASSERT_NE(keyword, nullptr);
    // Measured from the top of the view, so a turn that moves the view on the screen does not
    // change the number.
    auto top = [&] {
      plat::RECT r{}, v{};
      plat::GetWindowRect(keyword, &r);
      plat::GetWindowRect(view->m_hWnd, &v);
      return r.top - v.top;
    };
    const int unscrolled = top();
    plat::RECT v{};
    plat::GetWindowRect(view->m_hWnd, &v);
    for (int i = 0; i < 3; ++i) driver_->TapAt(v.right - 4, v.bottom - 4);  // the bar's lower arrow
    driver_->PumpUntilIdle();
    // Proves that the view really scrolled. Without it the comparison after the turn would also
    // hold for a view that never moved.
    ASSERT_LT(top(), unscrolled) << "the keyword scrolled up";
    driver_->Rotate();
    driver_->PumpUntilIdle();
    EXPECT_EQ(top(), unscrolled);
    EXPECT_EQ(plat::GetScrollPos(view->m_hWnd, plat::SB_VERT), 0) << "the bar went back with the keyword";
    EXPECT_EQ(view->keywordText(), rule.keyword);
    // The second turn puts the screen back the way it was before the sheet closes.
    driver_->Rotate();
    driver_->PumpUntilIdle();
    Ok(sheet);
  });
}

TEST_F(RuleSettingsTest, RulesTheListCouldNotTakeAreWrittenAfterTheListedOnes) {
  AccountWithRules({u"A", u"B", u"C"});
  // The unmoved run comes first because it writes A B C back unchanged. The moved run leaves B A C
  // and would give the other a different start.
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved);
    // Listing fails from index 2 on: A and B are in the list box and C is not.
    NXSetAccountClassifyPage::FailRuleListingFromForTest(2);
    g_errorsMuted = true;  // the memory failure's box would come before the sheet
    RunModal([] { RunClassifyRulesSheet(nullptr, u"会社"); return 0; }, [&](HWND sheet) {
      // Unmuted as soon as the sheet is up, so that only the expected failure is kept quiet.
      g_errorsMuted = false;
      EXPECT_EQ(ListTexts(Item(sheet, kRuleList)), (std::vector<std::u16string>{u"A", u"B"}));
      // The first rule is selected, so Down gives B A. C was never in the list and must follow
      // both.
      if (moved) driver_->Tap(Item(sheet, kDown));
      Ok(sheet);
    });
    EXPECT_EQ(RuleNames(), moved ? (std::vector<std::u16string>{u"B", u"A", u"C"})
                                 : (std::vector<std::u16string>{u"A", u"B", u"C"}));
  }
}

// New or Edit as the first change of the list: every rule is kept, the
// edited one in its place and the new one last.
TEST_F(RuleSettingsTest, NewOrEditAsTheFirstChangeKeepsEveryRule) {
  AccountWithRules({u"A", u"B", u"C"});
  struct Case {
    int button;
    int select;
    std::vector<std::u16string> written;
  };
  // The second case builds on the first: editing turns B into B2 in the stored rules, and New then
  // starts from A, B2, C and adds D.
  for (const Case& c : {Case{kEdit, 1, {u"A", u"B2", u"C"}}, Case{kNew, 0, {u"A", u"B2", u"C", u"D"}}}) {
    SCOPED_TRACE(c.button);
    RunModal([] { RunClassifyRulesSheet(nullptr, u"会社"); return 0; }, [&](HWND sheet) {
      SelectRule(sheet, c.select);
      // The rule page opens inside the Tap further down, so what to do in it is laid down before
      // that tap.
      driver_->AnswerNextModalWith([&](HWND rule) {
        Type(rule, kRuleName, c.button == kEdit ? u"B2" : u"D");
        Type(rule, kKeyword, u"kw");
        // A new rule has no folder and would be refused on OK, so one is chosen through a third,
        // nested sheet. The edited rule already has its folder.
        if (c.button == kNew) {
          driver_->AnswerNextModalWith([&](HWND folders) { Ok(folders); });  // the folder it offers
          driver_->Tap(Item(rule, NXSetClassifyPage::kFolderButtonId));
        }
        Ok(rule);
      });
      driver_->Tap(Item(sheet, c.button));
      EXPECT_EQ(ListTexts(Item(sheet, kRuleList)), c.written);
      EXPECT_EQ(View(sheet)->keywordText(), u"kw") << "the rule the page ran on is shown";
      Ok(sheet);
    });
    EXPECT_EQ(RuleNames(), c.written);
  }
}

// A view that cannot be made leaves the list of rules, and OK keeps them.
TEST_F(RuleSettingsTest, WithoutItsViewThePageStillListsAndKeepsTheRules) {
  AccountWithRules({u"A", u"B"});
  // A class of the view's name whose windows refuse to be made.
  plat::WNDCLASSW refusing{};
  // Returning FALSE to WM_NCCREATE makes window creation fail, so the page gets no view while
  // everything else works as usual.
  refusing.lpfnWndProc = +[](HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) -> plat::LRESULT {
    return m == plat::WM_NCCREATE ? plat::FALSE : plat::DefWindowProcW(h, m, w, l);
  };
  refusing.hInstance = plat::AfxGetInstanceHandle();
  refusing.lpszClassName = u"NXClassifyItemView";
  // The class may still be registered from an earlier test, and a name that is already taken
  // cannot be registered again.
  plat::UnregisterClassW(refusing.lpszClassName, refusing.hInstance);
  ASSERT_NE(plat::RegisterClassW(&refusing), 0);
  g_errorsMuted = true;  // the failure's box would come before the sheet
  RunModal([] { RunClassifyRulesSheet(nullptr, u"会社"); return 0; }, [&](HWND sheet) {
    g_errorsMuted = false;
    EXPECT_EQ(View(sheet), nullptr);
    EXPECT_EQ(ListTexts(Item(sheet, kRuleList)), (std::vector<std::u16string>{u"A", u"B"}));
    Ok(sheet);
  });
  // Frees the name, so that the refusing class is not the one a later test's view is made from.
  plat::UnregisterClassW(refusing.lpszClassName, refusing.hInstance);
  EXPECT_EQ(RuleNames(), (std::vector<std::u16string>{u"A", u"B"}));
}

// ---- The rule page ----

TEST_F(RuleSettingsTest, RuleFromAMailFillsTheKeywordUntilEdited) {
  AccountWithRules({u"既存"});
  // The order is To, From, Cc, subject, X-ML-name, while the combo box begins with From. The form
  // must therefore open with the second value, not the first.
  const std::vector<std::u16string> values{u"to@example.jp", u"from@example.jp", u"cc1@example.jp, cc2@example.jp",
                                           u"件名です", u""};
  bool added = false;
  RunModal([&] { added = RunRuleFromMailSheet(nullptr, values); return 0; }, [&](HWND sheet) {
    EXPECT_EQ(Text(sheet, kKeyword), u"from@example.jp") << "From first";
    HWND header = Item(sheet, kHeader);
    auto choose = [&](int index) {
      // CB_SETCURSEL sends no notification. The page listens for CBN_CLOSEUP, so that is sent by
      // hand, as if a dropped list had closed.
      plat::SendMessageW(header, plat::CB_SETCURSEL, static_cast<plat::WPARAM>(index), 0);
      plat::SendMessageW(plat::GetParent(header), plat::WM_COMMAND, plat::MAKEWPARAM(kHeader, plat::CBN_CLOSEUP),
                         reinterpret_cast<plat::LPARAM>(header));
      driver_->PumpUntilIdle();
    };
    choose(2);
    EXPECT_EQ(Text(sheet, kKeyword), u"cc1@example.jp, cc2@example.jp");
    choose(1);
    EXPECT_EQ(Text(sheet, kKeyword), u"to@example.jp");
    // Typing marks the field as modified. From then on choosing the subject header must leave
    // "example" alone.
    Type(sheet, kKeyword, u"example");
    choose(3);
    EXPECT_EQ(Text(sheet, kKeyword), u"example") << "edited: no longer filled";
    EXPECT_EQ(Text(sheet, kFolderLine), u"フォルダを選択してください。");

    // Required in order: name, then the folder; then the name is checked.
    Ok(sheet);
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{Message(20050)});
    EXPECT_EQ(plat::GetFocus(), Item(sheet, kRuleName));
    // This name is a duplicate as well, but the missing folder is checked first. The answer is
    // therefore message 20050 again and not 20035.
    Type(sheet, kRuleName, u"既存");
    Ok(sheet);
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{Message(20050)}) << "no folder yet";
    Cancel(sheet);
  });
  EXPECT_FALSE(added);
  EXPECT_EQ(RuleNames(), std::vector<std::u16string>{u"既存"});
}

TEST_F(RuleSettingsTest, RulePageRefusesTheSameNameInTheSameCaseOnly) {
  AccountWithRules({u"News"});
  std::vector<NXClassifyRule> rules;
  GetClassifyRules(&rules);
  const uint32_t folder = rules[0].folderId;
  struct Case {
    std::u16string name;
    bool refused;
  };
  // The names differ only in the case of the first letter: "News" is refused and "news" is
  // accepted beside it.
  for (const Case& c : {Case{u"News", true}, Case{u"news", false}}) {
    // The header is empty and matches no entry, so the form shows From and OK writes that. Type 2
    // is the target 送信済み, which must come back unchanged.
    NXClassifyRule rule{u"", u"", u"", folder, 2};
    const std::vector<std::u16string> others{u"News"};
    const auto result = RunModal(
        [&] {
          NXSinglePropertySheet sheet(u"振り分け条件設定");
          // Null header values turn the keyword filling off.
          sheet.AddClassifyRulePage(&rule, nullptr, &others);
          return sheet.DoModal();
        },
        [&](HWND sheet) {
          EXPECT_EQ(Text(sheet, kFolderLine), u"受信トレイ/仕事");
          EXPECT_EQ(Text(sheet, kKeyword), u"") << "no mail: nothing filled";
          Type(sheet, kRuleName, c.name);
          Type(sheet, kKeyword, u"ml");
          Ok(sheet);
          if (c.refused) {
            EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{Message(20035)});
            // A refusal leaves the sheet open, so it has to be cancelled for RunModal to return.
            Cancel(sheet);
          }
        });
    EXPECT_EQ(result, c.refused ? plat::IDCANCEL : plat::IDOK);
    EXPECT_EQ(rule.name, c.refused ? u"" : c.name) << "written only on OK";
    if (!c.refused) {
      EXPECT_EQ(rule.keyword, u"ml");
      EXPECT_EQ(rule.headerField, u"From");
      EXPECT_EQ(rule.type, 2u) << "the target kept";
      EXPECT_EQ(rule.folderId, folder);
    }
  }
}

// ---- Timed and round receiving ----

TEST_F(RuleSettingsTest, TimedReceivingUntickesPasswordlessAccountsAndSetsTheTimer) {
  // A and B have no saved password and C has one. All three carry the timed flag while the switch
  // is off, a state in which the page shows the ticks without objecting.
  WriteAccount(u"A", false);
  WriteAccount(u"B", false);
  WriteAccount(u"C", true);
  ASSERT_TRUE(SetAccountsReceiveFlag({u"A", u"B", u"C"}, kReceiveFlagTimed));
  ASSERT_TRUE(SetPeriodicRetrievalSetting(0, 30));
  ASSERT_TRUE(SetAccountsReceiveFlag({u"B"}, kReceiveFlagRound));
  ASSERT_TRUE(SetPreviewShown(7));  // not a value the round page would write
  RunModal([] { RunRegularRecvSheet(nullptr); return 0; }, [&](HWND sheet) {
    HWND list = Item(sheet, kTimedList);
    for (int i = 0; i < 3; ++i)
      EXPECT_NE(plat::SendMessageW(list, plat::LVM_GETITEMSTATE, static_cast<plat::WPARAM>(i), 0xF000), 0x1000) << i;
    EXPECT_FALSE(Enabled(sheet, kInterval));
    EXPECT_EQ(Text(sheet, kInterval), u"30");
    // Switching on is the moment the ticks are checked: A and B lose theirs and C stays.
    driver_->Tap(Item(sheet, kPeriodic));
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{Message(20145)}) << "once for both";
    EXPECT_TRUE(Enabled(sheet, kInterval));
    Shot(sheet, "timed_receive.png");
    // Ticking a passwordless account again is refused, one box per account.
    plat::LVITEMW item{};
    // A state of 0x2000 under the mask 0xF000 ticks the box of item 0, account A, just as a tap on
    // it would.
    item.stateMask = 0xF000;
    item.state = 0x2000;
    plat::SendMessageW(list, plat::LVM_SETITEMSTATE, 0, reinterpret_cast<plat::LPARAM>(&item));
    driver_->PumpUntilIdle();
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{Message(20144)});
    // The interval field is enabled now, so it is checked on OK: 5 is under the least value, 10,
    // and the sheet stays open for the second try.
    Type(sheet, kInterval, u"5");
    Ok(sheet);
    EXPECT_EQ(BoxTexts().size(), 1u) << "5 is out of range";
    Type(sheet, kInterval, u"20");
    Ok(sheet);
  });
  std::vector<std::u16string> timed;
  ListAccountsByReceiveFlag(&timed, kReceiveFlagTimed);
  EXPECT_EQ(timed, std::vector<std::u16string>{u"C"});
  uint32_t on = 0, minutes = 0;
  ASSERT_TRUE(GetPeriodicRetrievalSetting(&on, &minutes));
  EXPECT_EQ(on, 1u);
  EXPECT_EQ(minutes, 20u);
  const auto notifications = Notifications();
  ASSERT_EQ(notifications.size(), 1u);
  EXPECT_EQ(notifications[0].arguments, u"-t");
  plat::SYSTEMTIME now;
  plat::GetLocalTime(&now);
  plat::FILETIME a, b;
  plat::SystemTimeToFileTime(&now, &a);
  plat::SystemTimeToFileTime(&notifications[0].start, &b);
  // FILETIME counts steps of 100 nanoseconds, so 600,000,000 of them make a minute. The tolerance
  // of half a minute covers the time that passes between setting the timer and reading the clock.
  const auto ticks = [](const plat::FILETIME& f) { return (uint64_t{f.dwHighDateTime} << 32) | f.dwLowDateTime; };
  const double minutesAhead = static_cast<double>(ticks(b) - ticks(a)) / 600000000.0;
  EXPECT_NEAR(minutesAhead, 20.0, 0.5);
  // The round page was never shown: it wrote nothing.
  std::vector<std::u16string> round;
  ListAccountsByReceiveFlag(&round, kReceiveFlagRound);
  EXPECT_EQ(round, std::vector<std::u16string>{u"B"});
  uint32_t preview = 0;
  ASSERT_TRUE(GetPreviewShown(&preview));
  EXPECT_EQ(preview, 7u);

  // None ticked: every flag cleared and the notification removed.
  RunModal([] { RunRegularRecvSheet(nullptr); return 0; }, [&](HWND sheet) {
    plat::LVITEMW item{};
    item.stateMask = 0xF000;
    // 0x1000 clears the box of item 2, account C, the only one still ticked.
    item.state = 0x1000;
    plat::SendMessageW(Item(sheet, kTimedList), plat::LVM_SETITEMSTATE, 2, reinterpret_cast<plat::LPARAM>(&item));
    driver_->PumpUntilIdle();
    // OK on the soft keys, tapped where the shell shows it.
    plat::RECT bar{};
    plat::GetWindowRect(plat::GetSoftKeyBarWindow(), &bar);
    // A quarter of the bar's width is the middle of its left half, where the OK key is.
    driver_->TapAt(bar.left + (bar.right - bar.left) / 4, (bar.top + bar.bottom) / 2);
    EXPECT_FALSE(plat::IsInModalLoop(sheet)) << "OK closed the sheet";
  });
  ListAccountsByReceiveFlag(&timed, kReceiveFlagTimed);
  EXPECT_TRUE(timed.empty());
  // The switch is still on, with 20 minutes stored. It is the lack of ticked accounts alone that
  // takes the notification away.
  EXPECT_TRUE(Notifications().empty());
}

// The main window as the round page reaches it: the popup switches heard.
std::vector<plat::WPARAM> g_popupSwitches;
plat::LRESULT PopupSpyProc(HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  if (msg == WM_NX_SHOWDETAILPOPUP) g_popupSwitches.push_back(wParam);
  return plat::DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Three runs' worth of state is set up first: both receive flags, the timer settings and the
// preview. The sheet is then run twice, first changing only a tick and then only the preview
// check, so that each run shows whether the main window was told.
TEST_F(RuleSettingsTest, RoundPageWritesItsFlagsAndTellsTheMainWindowOnlyOfAChangedPreview) {
  WriteAccount(u"A", true);
  WriteAccount(u"B", true);
  ASSERT_TRUE(SetPreviewShown(1));
  ASSERT_TRUE(SetPeriodicRetrievalSetting(1, 40));
  ASSERT_TRUE(SetAccountsReceiveFlag({u"A"}, kReceiveFlagTimed));
  ASSERT_TRUE(SetAccountsReceiveFlag({u"B"}, kReceiveFlagRound));
  plat::WNDCLASSW wc{};
  wc.lpfnWndProc = PopupSpyProc;
  wc.lpszClassName = u"PopupSpyMain";
  plat::WNDCLASSW existing{};
  // A window class stays registered for the life of the process, so it is registered only if a
  // repeated run has not already done so.
  if (!plat::GetClassInfoW(nullptr, wc.lpszClassName, &existing)) plat::RegisterClassW(&wc);
  HWND spy = plat::CreateWindowExW(0, wc.lpszClassName, u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  plat::CWinApp app;
  plat::CWnd spyObject;
  spyObject.Attach(spy);
  // The page's SendToMainWindow is expected to reach the spy as the main window of this
  // application object.
  app.m_pMainWnd = &spyObject;
  g_popupSwitches.clear();

  auto round = [&](const std::function<void(HWND)>& change) {
    RunModal([] { RunRegularRecvSheet(nullptr); return 0; }, [&](HWND sheet) {
      // The sheet opens on the timed page. Index 1 is the round page, which has to be shown before
      // it has controls to change and before its OK writes anything.
      plat::SendMessageW(sheet, plat::PSM_SETCURSEL, 1, 0);
      driver_->PumpUntilIdle();
      change(sheet);
      Ok(sheet);
    });
  };
  round([&](HWND sheet) {
    EXPECT_TRUE(Checked(sheet, kPreview));
    HWND list = Item(sheet, kRoundList);
    EXPECT_EQ(plat::SendMessageW(list, plat::LVM_GETITEMSTATE, 0, 0xF000), 0x1000) << "A: not round";
    EXPECT_EQ(plat::SendMessageW(list, plat::LVM_GETITEMSTATE, 1, 0xF000), 0x2000) << "B: round";
    plat::LVITEMW item{};
    item.stateMask = 0xF000;
    item.state = 0x2000;
    // Ticks A, so after OK both accounts carry the round flag.
    plat::SendMessageW(list, plat::LVM_SETITEMSTATE, 0, reinterpret_cast<plat::LPARAM>(&item));
  });
  EXPECT_TRUE(g_popupSwitches.empty()) << "the preview check was left alone";
  // The preview started as shown, so one tap turns it off and the message carries 0.
  round([&](HWND sheet) { driver_->Tap(Item(sheet, kPreview)); });
  // The braces make a vector that holds the one value 0, not an empty vector.
  EXPECT_EQ(g_popupSwitches, std::vector<plat::WPARAM>{0});
  uint32_t shown = 1;
  ASSERT_TRUE(GetPreviewShown(&shown));
  EXPECT_EQ(shown, 0u);

  std::vector<std::u16string> names;
  ListAccountsByReceiveFlag(&names, kReceiveFlagRound);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"A", u"B"}));
  // The timed page, shown first, writes back what it showed.
  ListAccountsByReceiveFlag(&names, kReceiveFlagTimed);
  EXPECT_EQ(names, std::vector<std::u16string>{u"A"});
  uint32_t on = 0, minutes = 0;
  ASSERT_TRUE(GetPeriodicRetrievalSetting(&on, &minutes));
  EXPECT_EQ(on, 1u);
  // These are the values set at the start, so passing through the timed page without touching it
  // loses nothing.
  EXPECT_EQ(minutes, 40u);

  // The application lets go of the wrapper and the wrapper of the window before the window is
  // destroyed, so neither keeps a handle to a window that is gone.
  app.m_pMainWnd = nullptr;
  spyObject.Detach();
  plat::DestroyWindow(spy);
}

}  // namespace

// Enter starts a new line of a signature, and the letters typed after it
// arrive.
TEST_F(RuleSettingsTest, EnterStartsANewLineOfASignature) {
  std::vector<std::u16string> texts{u"", u""};
  int choice = 0;
  RunModal(
      [&] {
        NXSinglePropertySheet sheet(u"署名設定");
        sheet.AddSignaturePage(u"会社", &texts, &choice);
        return sheet.DoModal();
      },
      [&](HWND sheet) {
        driver_->Tap(Item(sheet, kFirstSignature));
        driver_->Text(u"山田");
        driver_->Key(plat::VK_RETURN);
        driver_->Text(u"yamada");
        driver_->Key(plat::VK_RETURN);
        // Sent as a key rather than as text, so the letter takes the same path through the key
        // handling as Enter did. Without Shift it arrives as a small x.
        driver_->Key('X');
        Ok(sheet);
      });
  ASSERT_EQ(texts.size(), 2u);
  // The edit control stores each Enter as a carriage return and a line feed, and OnOK hands them
  // on unchanged.
  EXPECT_EQ(texts[0], u"山田\r\nyamada\r\nx");
}
