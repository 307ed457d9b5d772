// Journeys as a person makes them on a fresh device, every step at the
// screen (taps where things are drawn, the phone's keys), the program
// started as the live program starts it: the first start makes the
// account, which receives from the real POP3 server; a mail is opened and
// deleted.
#include <gtest/gtest.h>

#include "platform/files/FileTestHooks.h"
#include "platform/time/TimeTestHooks.h"
#include "platform/windows/Windows.h"
#include "quillo/core/MainCommands.h"
#include "quillo/testing/ProgramTestSupport.h"
#include "tests/servers/TestServers.h"

namespace quillo_test {
namespace {

using corvane::test::ServerKind;
using plat::HWND;

// Control ids of the account windows.
enum : int {
  kNew = 1009, kName = 1052,
  kAddress = 1061, kPopServer = 1057, kSmtpServer = 1067, kUser = 1058, kPassword = 1055, kSavePassword = 1036,
};

class FirstStartJourney : public LiveProgramTest {
 protected:
  FirstStartJourney() { makeAccount_ = false; }
  // A field tapped and typed into.
  void TypeInto(HWND window, int id, std::u16string_view text) {
    HWND field = driver_->FindById(id, window);
    ASSERT_NE(field, nullptr) << id;
    driver_->Tap(field);
    driver_->Text(text);
  }
  // A step that waits for worker threads: the clock runs meanwhile.
  template <typename Step>
  void InRealTime(Step step) {
    plat::test::SetClockSpeed(1);
    step();
    plat::test::SetClockSpeed(0);
    driver_->PumpUntilIdle();
  }
};

TEST_F(FirstStartJourney, MakesTheAccountReceivesOpensAndDeletes) {
  CORVANE_REQUIRE_TEST_SERVERS();
  corvane::test::TestServers servers;
  ASSERT_TRUE(servers.Start({ServerKind::Pop3}));
  for (const char* subject : {"first", "second"})
    servers.AddPop3Message(std::string("From: a@example.jp\r\nTo: testuser@localhost\r\nSubject: ") + subject +
                           "\r\nDate: Tue, 15 Dec 2026 10:00:00 +0900\r\n\r\nbody of " + subject + "\r\n");

  // No account yet: the account list comes up by itself; 新規 asks for the
  // name, then the settings, each ended with the title bar's ok.
  bool listShown = false;
  driver_->AnswerNextModalWith([&](HWND list) {
    driver_->PumpUntilIdle();
    listShown = true;
    driver_->AnswerNextModalWith([&](HWND nameSheet) {
      TypeInto(nameSheet, kName, u"会社");
      EXPECT_TRUE(driver_->TapTitleOk());
    });
    driver_->AnswerNextModalWith([&](HWND sheet) {
      TypeInto(sheet, kAddress, u"testuser@localhost");
      TypeInto(sheet, kPopServer, u"127.0.0.1");
      TypeInto(sheet, kSmtpServer, u"127.0.0.1");
      TypeInto(sheet, kUser, u"testuser");
      TypeInto(sheet, kPassword, u"testpass");
      driver_->Tap(driver_->FindById(kSavePassword, sheet));
      EXPECT_TRUE(driver_->TapTitleOk());
    });
    driver_->Tap(driver_->FindById(kNew, list));
    EXPECT_TRUE(driver_->TapTitleOk());
  });
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(listShown);
  EXPECT_EQ(frame->AccountSelector().SelectedName(), u"会社");

  // Receive from the right soft key's menu.
  driver_->AnswerNextMenu(kCmdReceive);
  driver_->LetNextModalRun();
  InRealTime([&] { EXPECT_TRUE(driver_->TapSoftKey(u"メニュー")); });
  driver_->AdvanceClock(300);
  ASSERT_EQ(frame->MessageList().GetItemCount(), 2);
  ScreenMatches("journey_received.png");

  // The first mail tapped opens; its menu deletes it after the question.
  plat::RECT row{};
  ASSERT_TRUE(frame->MessageList().GetItemRect(0, &row, plat::LVIR_LABEL));
  frame->MessageList().ClientToScreen(&row);
  bool opened = false;
  driver_->AnswerNextModalWith([&](HWND view) {
    driver_->PumpUntilIdle();
    opened = true;
    ScreenMatches("journey_view.png");
    driver_->AnswerNextMenu(2528);  // 削除
    driver_->AnswerNextModal(plat::IDYES);
    EXPECT_TRUE(driver_->TapSoftKey(u"メニュー"));
    if (plat::IsWindow(view)) driver_->TapTitleOk();
  });
  driver_->TapAt((row.left + row.right) / 2, (row.top + row.bottom) / 2);
  if (!opened) driver_->TapAt((row.left + row.right) / 2, (row.top + row.bottom) / 2);
  driver_->AdvanceClock(300);
  EXPECT_TRUE(opened);
  EXPECT_EQ(frame->MessageList().GetItemCount(), 1);
  ScreenMatches("journey_deleted.png");
}

// A first start on a device with too little room for an account (600 KB
// free, an account needs about 876 KB): the start warns that storage runs
// short, as every normal start does, and 新規 says there is no room before
// the person types anything, instead of failing after the whole sheet.
TEST_F(FirstStartJourney, TooLittleRoomForAnAccountIsToldBeforeTyping) {
  plat::test::SetFreeSpace(600 * 1024);
  bool nameSheetShown = false;
  HWND warning = nullptr;
  driver_->AnswerNextModalWith([&](HWND box) { warning = box; });
  // What follows 新規: the name sheet (named, then the settings typed into)
  // or a box (closed).
  auto afterNew = [&](HWND next) {
    if (driver_->FindById(kName, next) == nullptr) return;
    nameSheetShown = true;
    TypeInto(next, kName, u"会社");
    driver_->AnswerNextModalWith([&](HWND sheet) {
      TypeInto(sheet, kAddress, u"testuser@localhost");
      EXPECT_TRUE(driver_->TapTitleOk());
    });
    EXPECT_TRUE(driver_->TapTitleOk());
  };
  driver_->AnswerNextModalWith([&](HWND list) {
    EXPECT_FALSE(plat::IsWindow(warning)) << "the account list opened over the storage warning";
    driver_->AnswerNextModalWith(afterNew);  // the list's notice that there is no account
    driver_->AnswerNextModalWith(afterNew);
    driver_->PumpUntilIdle();
    driver_->Tap(driver_->FindById(kNew, list));
    EXPECT_TRUE(driver_->TapTitleOk());
  });
  Start();
  plat::test::ResetFileFaults();
  std::vector<SeenBox> boxes = TakeBoxes();
  std::erase_if(boxes, [](const SeenBox& box) { return box.text.empty(); });  // the sheets
  ASSERT_EQ(boxes.size(), 3u);
  // Without an account there is no mail to delete: both say only the cause.
  EXPECT_EQ(boxes[0].text, u"保存領域の空きが 1 MB を切りました。");
  EXPECT_EQ(boxes[1].text, u"アカウントが登録されていません。");  // the list's own notice
  EXPECT_EQ(boxes[2].text, u"保存領域が不足しています。");
  EXPECT_FALSE(nameSheetShown) << "the name was asked for an account that cannot be made";
}

}  // namespace
}  // namespace quillo_test
