#include "quillo/foundation/NXSetTargetFolderPage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/images/Image.h"
#include "platform/shell/ShellScreen.h"
#include "platform/text/CodePage.h"
#include "platform/windows/Controls.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/foundation/NXSinglePropertySheet.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

// The page with its tree in reach of the test.
class Page : public NXSetTargetFolderPage {
 public:
  NXDropDownFolderTreeCtrl& tree() { return m_tree; }
};

class TargetFolderPageTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    StartShellScreen();
    ASSERT_TRUE(CreateAccount(u"仕事"));
    ASSERT_TRUE(SelectAccount(u"仕事"));
    ASSERT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox_));
    ASSERT_TRUE(GetSpecialFolderId(kFolderSent, &sent_));
    ASSERT_TRUE(CreateUserFolder(inbox_, u"会議", &meetings_));
    ASSERT_TRUE(CreateUserFolder(inbox_, u"Private", &personal_));
    ASSERT_TRUE(CreateUserFolder(sent_, u"送信済A", &sentA_));
  }
  void TearDown() override {
    StopShellScreen();
    QuilloTest::TearDown();
  }
  // Runs the page in its sheet; the steps run once it shows and may end it.
  INT_PTR Run(Page& page, std::function<void(HWND sheet)> steps) {
    page.m_existingCaption = u"既存のフォルダに移動する";
    page.m_newCaption = u"フォルダを新規作成して移動する";
    driver_->AnswerNextModalWith([&, steps](HWND sheet) {
      driver_->PumpUntilIdle();
      sheet_ = sheet;
      steps(sheet);
    });
    NXSinglePropertySheet sheet(u"移動");
    sheet.AddPageWithTitle(u"移動", &page);
    return sheet.DoModal();
  }
  HWND Item(int id) const { return driver_->FindById(id, sheet_); }
  std::u16string ComboText() const { return GetWindowTextString(Item(kTargetFolderComboId)); }
  bool TreeShown() const { return IsWindowVisible(Item(kTargetFolderTreeId)) != FALSE; }
  static uint32_t Selected(Page& page) {
    uint32_t id = 0xFFFF;
    page.tree().GetSelectedFolderId(&id);
    return id;
  }
  void PressOk() {
    PostMessageW(sheet_, WM_COMMAND, MAKEWPARAM(IDOK, kSheetOkCode), 0);
    driver_->PumpUntilIdle();
  }
  // The new-folder choice with a family and a typed name.
  void AskNewFolder(int family, const std::u16string& name) {
    driver_->Tap(Item(kTargetNewChoiceId));
    SendMessageW(Item(kTargetParentComboId), CB_SETCURSEL, static_cast<WPARAM>(family), 0);
    driver_->Tap(Item(kTargetNewNameId));
    driver_->Text(name);
  }

  HWND sheet_ = nullptr;
  uint32_t inbox_ = 0, sent_ = 0, meetings_ = 0, personal_ = 0, sentA_ = 0;
};

TEST_F(TargetFolderPageTest, DropDownTakesByTapOrEnterAndGoesBackWhenDroppedWithoutTaking) {
  Page page;
  page.m_preselectedId = meetings_;
  INT_PTR result = Run(page, [&](HWND sheet) {
    EXPECT_EQ(ComboText(), u"会議");
    EXPECT_FALSE(TreeShown());
    EXPECT_FALSE(IsWindowEnabled(Item(kTargetParentComboId)));
    EXPECT_FALSE(IsWindowEnabled(Item(kTargetNewNameId)));

    driver_->Tap(Item(kTargetFolderComboId));
    ASSERT_TRUE(TreeShown());
    EXPECT_EQ(GetFocus(), Item(kTargetFolderTreeId));
    std::string why;
    EXPECT_TRUE(test::TestDriver::MatchesReference(driver_->Capture(sheet), QUILLO_TESTDATA "/target_folder_page.png",
                                                   &why))
        << why;

    // Keys move the selection; a tap elsewhere on the page drops it.
    driver_->Key(VK_DOWN);
    ASSERT_NE(Selected(page), meetings_);
    RECT r{};
    GetWindowRect(Item(kTargetFolderComboId), &r);
    driver_->TapAt(r.left - 10, r.top + 2);
    EXPECT_FALSE(TreeShown());
    EXPECT_EQ(ComboText(), u"会議");
    EXPECT_EQ(Selected(page), meetings_);
    EXPECT_EQ(page.tree().rememberedFolder(), meetings_);

    // Tapping the combo box while the tree is down drops it too.
    driver_->Tap(Item(kTargetFolderComboId));
    driver_->Key(VK_UP);
    driver_->Tap(Item(kTargetFolderComboId));
    EXPECT_FALSE(TreeShown());
    EXPECT_EQ(Selected(page), meetings_);

    // Enter takes what the keys chose; a later drop without taking goes back to it.
    driver_->Tap(Item(kTargetFolderComboId));
    driver_->Key(VK_HOME);
    driver_->Key(VK_RETURN);
    EXPECT_FALSE(TreeShown());
    EXPECT_EQ(ComboText(), u"受信トレイ");
    driver_->Tap(Item(kTargetFolderComboId));
    driver_->Key(VK_DOWN);
    driver_->Tap(Item(kTargetFolderComboId));
    EXPECT_EQ(Selected(page), inbox_);

    // Up on the first item keeps the focus and the selection in the tree.
    driver_->Tap(Item(kTargetFolderComboId));
    driver_->Key(VK_UP);
    EXPECT_TRUE(TreeShown());
    EXPECT_EQ(GetFocus(), Item(kTargetFolderTreeId));
    EXPECT_EQ(Selected(page), inbox_);

    // A tap on an item takes it.
    HTREEITEM sentItem = page.tree().FindTopLevelItem(sent_);
    HTREEITEM target = page.tree().FindChildItem(sentA_, sentItem);
    ASSERT_NE(target, nullptr);
    RECT itemRect{};
    ASSERT_TRUE(page.tree().GetItemRect(target, &itemRect, TRUE));
    POINT centre{(itemRect.left + itemRect.right) / 2, (itemRect.top + itemRect.bottom) / 2};
    ClientToScreen(Item(kTargetFolderTreeId), &centre);
    driver_->TapAt(centre.x, centre.y);
    EXPECT_FALSE(TreeShown());
    EXPECT_EQ(ComboText(), u"送信済A");
    PressOk();
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(page.m_existing, 1);
  EXPECT_EQ(page.m_folderId, sentA_);
}

// The OK soft key, tapped where the shell shows it, accepts the sheet as
// the title bar's ok does.
TEST_F(TargetFolderPageTest, TheOkSoftKeyTakesTheChosenFolder) {
  Page page;
  page.m_preselectedId = personal_;
  INT_PTR result = Run(page, [&](HWND) {
    // The drop-down keeps the page's margin from the screen's right edge.
    driver_->Tap(Item(kTargetFolderComboId));
    for (int id : {kTargetFolderComboId, kTargetFolderTreeId, kTargetParentComboId}) {
      RECT r{};
      GetWindowRect(Item(id), &r);
      EXPECT_LE(r.right, GetScreenSize().cx - 10) << id;
    }
    RECT bar{};
    GetWindowRect(GetSoftKeyBarWindow(), &bar);
    driver_->TapAt(bar.left + (bar.right - bar.left) / 4, (bar.top + bar.bottom) / 2);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(page.m_existing, 1);
  EXPECT_EQ(page.m_folderId, personal_);
}

// With the keys alone: Up from the existing-folder choice goes round its
// group to the new-folder choice and ticks it (the labels on the way take no
// focus), Tab reaches the name, the left soft key takes it.
TEST_F(TargetFolderPageTest, TheNewFolderChoiceIsReachedWithTheKeys) {
  Page page;
  bool upReachedNewChoice = false;
  INT_PTR result = Run(page, [&](HWND) {
    EXPECT_EQ(GetFocus(), Item(kTargetExistingChoiceId));
    driver_->Key(VK_UP);
    driver_->PumpUntilIdle();
    upReachedNewChoice = GetFocus() == Item(kTargetNewChoiceId);
    driver_->Key(VK_TAB);
    driver_->Key(VK_TAB);
    driver_->Text(u"旅行");
    // The name sits in the middle of its field, as other text.
    const auto [above, below] = quillo_test::TextMarginsOf(driver_->Capture(Item(kTargetNewNameId)));
    ASSERT_GE(above, 0) << "nothing drawn";
    EXPECT_LE(std::abs(above - below), 3) << above << " above, " << below << " below";
    driver_->SoftKey(0);
    driver_->PumpUntilIdle();
  });
  EXPECT_TRUE(upReachedNewChoice);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(page.m_existing, 0);
  EXPECT_EQ(page.m_parentId, inbox_);
  EXPECT_EQ(std::u16string(page.m_newName), u"旅行");
}

TEST_F(TargetFolderPageTest, NewFolderNameIsCheckedWithinItsFamilyAndAnEmptyNameCancels) {
  struct Case {
    const char* what;
    int family;  // index in combo 1129: 0 inbox, 1 sent folder
    std::u16string name;
    INT_PTR result;
    bool refused;
  } cases[] = {
      {"new name under the inbox", 0, u"旅行", IDOK, false},
      {"taken in the same family", 0, u"会議", IDCANCEL, true},
      {"case differs", 0, u"private", IDOK, false},
      {"taken only in the other family", 1, u"会議", IDOK, false},
      {"taken in the sent family", 1, u"送信済A", IDCANCEL, true},
      {"empty", 0, u"", IDCANCEL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page page;
    bool fieldReady = false;
    INT_PTR result = Run(page, [&](HWND) {
      AskNewFolder(c.family, c.name);
      EXPECT_FALSE(IsWindowEnabled(Item(kTargetFolderComboId)));
      TakeBoxes();
      PressOk();
      auto boxes = TakeBoxes();
      if (!c.refused) {
        EXPECT_TRUE(boxes.empty());
        return;
      }
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, LoadResourceText(20048));
      HWND field = Item(kTargetNewNameId);
      DWORD start = 0, end = 0;
      SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
      fieldReady = GetFocus() == field && start == 0 && end == c.name.size();
      PostMessageW(sheet_, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(fieldReady, c.refused);
    if (result == IDOK) {
      EXPECT_EQ(page.m_existing, 0);
      EXPECT_EQ(page.m_parentId, c.family == 0 ? inbox_ : sent_);
      EXPECT_EQ(page.m_newName.str(), c.name);
    }
  }
}

TEST_F(TargetFolderPageTest, NewFolderChoiceIsOffAtTwentyUserFoldersOrWhenTheyCannotBeCounted) {
  // Whether the choice is on, and its text.
  auto newChoice = [&](const char* shot = nullptr) {
    Page page;
    std::pair<bool, std::u16string> seen;
    Run(page, [&](HWND sheet) {
      seen.first = IsWindowEnabled(Item(kTargetNewChoiceId)) != FALSE;
      seen.second = GetWindowTextString(Item(kTargetNewChoiceId));
      if (!shot) return;
      // The new folder's fields look as off as they are: the empty name
      // field is framed grey like the greyed family combo, not black like
      // the combo that can be used.
      const HWND name = Item(kTargetNewNameId);
      EXPECT_FALSE(IsWindowEnabled(name));
      const Image picture = driver_->Capture(sheet);
      auto frameColour = [&](HWND control) {
        RECT at{}, origin{};
        GetWindowRect(control, &at);
        GetWindowRect(sheet, &origin);
        return picture.At(at.left - origin.left, (at.top + at.bottom) / 2 - origin.top);
      };
      EXPECT_EQ(frameColour(name), frameColour(Item(kTargetParentComboId)));
      EXPECT_NE(frameColour(name), frameColour(Item(kTargetFolderComboId)));
      std::string why;
      EXPECT_TRUE(test::TestDriver::MatchesReference(picture, std::string(QUILLO_TESTDATA "/") + shot, &why)) << why;
      // Neither a tap nor the keys bring the caret or text into it.
      driver_->Tap(name);
      driver_->Text(u"旅行");
      for (int i = 0; i < 6; ++i, driver_->Key(VK_TAB)) EXPECT_NE(GetFocus(), name);
      EXPECT_EQ(GetWindowTextString(name), u"");
    });
    return seen;
  };
  uint32_t id = 0;
  for (int i = 3; i < 19; ++i) ASSERT_TRUE(CreateUserFolder(i % 2 ? inbox_ : sent_, u"f" + std::u16string(1, u'a' + i), &id));
  const auto before = newChoice();
  EXPECT_TRUE(before.first) << "19 user folders";
  ASSERT_TRUE(CreateUserFolder(sent_, u"last", &id));
  const auto atLimit = newChoice("target_folder_page_at_limit.png");
  EXPECT_FALSE(atLimit.first) << "20 user folders";
  EXPECT_NE(atLimit.second, before.second);
  EXPECT_EQ(atLimit.second, u"新規作成できません（フォルダは20個まで）") << "greyed without a word why";
  CloseCurrentAccount();
  EXPECT_FALSE(newChoice().first) << "no storage to count in";
}

}  // namespace
