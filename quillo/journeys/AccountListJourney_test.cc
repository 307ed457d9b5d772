// The account list as a person meets it when an account goes: a delete that
// cannot finish is told and the list keeps the account, and the last
// account taken out of timed receiving takes the timer's request with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/controls/ListView.h"
#include "platform/files/FileTestHooks.h"
#include "corvane/store/NXAccountInfo.h"
#include "platform/notify/TimeNotifications.h"
#include "quillo/core/DataLayerTransfers.h"
#include "quillo/journeys/JourneySupport.h"

namespace quillo_test {
namespace {

using plat::HWND;

class AccountListJourney : public JourneyTest {
 protected:
  static constexpr int kList = 1075, kEdit = 1018, kDelete = 1013;
  static constexpr int kSavePassword = 1036;  // the account's main page

  void TearDown() override {
    plat::test::ResetFileFaults();
    JourneyTest::TearDown();
  }
  // A second account on the test servers, ticked for timed receiving when
  // asked, with the timer set as the settings page leaves it.
  void AddOther(bool timed) {
    ASSERT_TRUE(CreateLoopbackAccount(u"other", [timed](NXAccountInfoInterface::Attributes* a) {
      a->mask0 |= 1u << 11;
      a->strSmtpServerName = u"127.0.0.1";
      a->mask1 |= 1u << 8;
      a->bPeriodicRetrievingEnabled = timed;
    }));
    if (!timed) return;
    ASSERT_TRUE(SetPeriodicRetrievalSetting(1, 10));
    SetReceiveTimer(true, 10);
    ASSERT_EQ(PendingTimers(), 1u);
  }
  static size_t PendingTimers() {
    std::vector<uint32_t> handles;
    plat::GetTimeNotificationHandles(&handles, 100);
    return handles.size();
  }
  static std::u16string AccountFolder(const char16_t* name) {
    std::u16string root;
    EXPECT_TRUE(NXAccountDataRoot(u"", &root));
    return root + name;
  }
  bool AccountFolderExists(const char16_t* name) {
    return std::filesystem::exists(root_.Host(plat::WideToUtf8(AccountFolder(name))));
  }
  // メニュー → 設定 → アカウント一覧 (from the folder tree, whose menu holds
  // it); `steps` run on the list's page, then its sheet is closed.
  void InAccountList(std::function<void(HWND list)> steps) {
    bool shown = false;
    driver_->AnswerNextModalWith([&](HWND list) {
      driver_->PumpUntilIdle();
      shown = true;
      steps(list);
      driver_->PumpUntilIdle();
      if (plat::IsWindow(list)) {
        EXPECT_TRUE(driver_->TapTitleOk());
      }
    });
    FocusFolderTree();
    SubMenuItem(u"メニュー", u"設定", u"アカウント一覧");
    EXPECT_TRUE(shown);
  }
  // The list's rows as shown.
  std::vector<std::u16string> Rows(HWND list) {
    HWND view = driver_->FindById(kList, list);
    std::vector<std::u16string> rows;
    const int count = static_cast<int>(plat::SendMessageW(view, plat::LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      char16_t text[64] = {};
      plat::LVITEMW item{};
      item.iSubItem = 0;
      item.pszText = text;
      item.cchTextMax = 64;
      plat::SendMessageW(view, plat::LVM_GETITEMTEXTW, static_cast<plat::WPARAM>(i),
                         reinterpret_cast<plat::LPARAM>(&item));
      rows.push_back(text);
    }
    return rows;
  }
  // Taps the row of `name`.
  void TapRow(HWND list, const std::u16string& name) {
    HWND view = driver_->FindById(kList, list);
    const std::vector<std::u16string> rows = Rows(list);
    const auto at = std::find(rows.begin(), rows.end(), name);
    ASSERT_NE(at, rows.end()) << plat::WideToUtf8(name);
    plat::RECT r{plat::LVIR_LABEL, 0, 0, 0};
    ASSERT_TRUE(plat::SendMessageW(view, plat::LVM_GETITEMRECT, static_cast<plat::WPARAM>(at - rows.begin()),
                                   reinterpret_cast<plat::LPARAM>(&r)));
    plat::POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    plat::ClientToScreen(view, &p);
    driver_->TapAt(p.x, p.y);
  }
  // The row of `name` deleted with 削除, the question answered yes.
  void DeleteRow(HWND list, const std::u16string& name) {
    TapRow(list, name);
    driver_->AnswerNextModal(plat::IDYES);
    driver_->Tap(driver_->FindById(kDelete, list));
  }
  std::vector<std::u16string> BoxTexts() {
    std::vector<std::u16string> texts;
    for (const SeenBox& box : TakeBoxes())
      if (!box.text.empty()) texts.push_back(box.text);
    return texts;
  }
};

// A file of the account that cannot be removed (held open elsewhere) stops
// the delete: the person is told, the program stays, the account stays in
// the list; once the file is free, deleting it again finishes the job.
TEST_F(AccountListJourney, ADeleteThatCannotFinishIsToldAndCanBeDoneAgain) {
  ASSERT_NO_FATAL_FAILURE(AddOther(false));
  ASSERT_NE(Start(), nullptr);
  TakeBoxes();
  ASSERT_TRUE(AccountFolderExists(u"other"));
  plat::test::SetFileBusy(AccountFolder(u"other") + u"\\UID.list", -1);
  InAccountList([&](HWND list) {
    DeleteRow(list, u"other");
    const std::vector<std::u16string> told = BoxTexts();
    ASSERT_EQ(told.size(), 2u) << "the question and what went wrong";
    EXPECT_EQ(told[1],
              u"アカウント「other」を削除できませんでした。\n"
              u"使用中のファイルがあります。しばらくしてから、もう一度削除してください。");
    EXPECT_EQ(Rows(list), (std::vector<std::u16string>{u"acct", u"other"}));
    EXPECT_TRUE(AccountFolderExists(u"other"));

    plat::test::ResetFileFaults();
    DeleteRow(list, u"other");
    EXPECT_EQ(BoxTexts().size(), 1u) << "the question alone";
    EXPECT_EQ(Rows(list), std::vector<std::u16string>{u"acct"});
  });
  EXPECT_FALSE(AccountFolderExists(u"other"));
  EXPECT_TRUE(plat::IsWindow(frameHwnd_)) << "the program closed";
}

// Deleting the last account ticked for timed receiving takes back the
// timer's request; with another still ticked it stays.
TEST_F(AccountListJourney, DeletingTheLastTimedAccountTakesTheTimerBack) {
  ASSERT_NO_FATAL_FAILURE(AddOther(true));
  ASSERT_TRUE(CreateLoopbackAccount(u"third", [](NXAccountInfoInterface::Attributes* a) {
    a->mask1 |= 1u << 8;
    a->bPeriodicRetrievingEnabled = true;
  }));
  ASSERT_NE(Start(), nullptr);
  InAccountList([&](HWND list) {
    DeleteRow(list, u"third");
    EXPECT_EQ(PendingTimers(), 1u) << "\"other\" is still ticked";
    DeleteRow(list, u"other");
    EXPECT_EQ(Rows(list), std::vector<std::u16string>{u"acct"});
  });
  EXPECT_EQ(PendingTimers(), 0u);
}

// The account's settings take it out of timed receiving when its password
// is no longer saved: with that the last one, the request goes too.
TEST_F(AccountListJourney, ThePasswordNoLongerSavedTakesTheTimerBack) {
  ASSERT_NO_FATAL_FAILURE(AddOther(true));
  ASSERT_NE(Start(), nullptr);
  InAccountList([&](HWND list) {
    TapRow(list, u"other");
    driver_->AnswerNextModalWith([&](HWND sheet) {
      driver_->PumpUntilIdle();
      driver_->Tap(driver_->FindById(kSavePassword, sheet));
      EXPECT_TRUE(driver_->TapTitleOk());
    });
    driver_->Tap(driver_->FindById(kEdit, list));
  });
  std::vector<std::u16string> ticked;
  ASSERT_TRUE(ListAccountsByReceiveFlag(&ticked, kReceiveFlagTimed));
  EXPECT_TRUE(ticked.empty());
  EXPECT_EQ(PendingTimers(), 0u);
}

}  // namespace
}  // namespace quillo_test
