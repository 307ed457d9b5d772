// The main window as a person moves through it: the list's keys after a
// refill, the detail popup's place and what the unattended receive leaves
// to tell.
#include <gtest/gtest.h>

#include "quillo/core/MainCommands.h"
#include "quillo/journeys/JourneySupport.h"

namespace quillo_test {
namespace {
namespace main_window {

class MainWindowJourney : public JourneyTest {
 protected:
  // Three mails in the inbox, the program started, the focus in the list.
  NXMainFrame* StartOnThreeMails() {
    for (const char* subject : {"one", "two", "three"})
      if (StoreMail(inbox_, 1, true, "a@example.jp", "me@example.jp", subject) == kNoMessage) return nullptr;
    NXMainFrame* frame = Start();
    if (!frame) return nullptr;
    driver_->Key(plat::VK_RIGHT);  // from the folder tree into the list
    driver_->AdvanceClock(300);
    return frame;
  }
  int SelectedRow(NXMainFrame* frame) { return frame->MessageList().GetNextItem(-1, plat::LVNI_SELECTED); }
};

// After a receive (here one that only failed: no server answers) the list
// is filled again with the selection kept: the next Down moves on from it
// at once.
TEST_F(MainWindowJourney, DownMovesOnFromTheSelectionAfterAReceive) {
  CORVANE_REQUIRE_TEST_SERVERS();  // the namespace: nothing listens on the POP3 port
  NXMainFrame* frame = StartOnThreeMails();
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->FocusPane(), 2);
  driver_->Key(plat::VK_DOWN);
  ASSERT_EQ(SelectedRow(frame), 1);

  driver_->LetNextModalRun();            // the progress
  driver_->AnswerNextModal(plat::IDOK);  // the error after it
  plat::test::SetClockSpeed(1);
  MenuCommand(u"メニュー", kCmdReceive);
  plat::test::SetClockSpeed(0);
  driver_->AdvanceClock(300);
  ASSERT_FALSE(BoxTexts(*driver_).empty()) << "the receive told nothing";
  ASSERT_EQ(SelectedRow(frame), 1);

  driver_->Key(plat::VK_DOWN);
  EXPECT_EQ(SelectedRow(frame), 2);
}

}  // namespace main_window
}  // namespace
}  // namespace quillo_test
