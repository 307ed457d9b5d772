// A person with a big mailbox walks the main window and leaves the program
// at rest between steps: at rest it must not keep a core busy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillo/testing/ProgramTestSupport.h"

namespace quillo_test {
namespace {

class BigMailboxJourney : public LiveProgramTest {
 protected:
  // `n` unread received mails in the inbox, the oldest first.
  void FillInbox(int n) {
    for (int i = 0; i < n; ++i)
      ASSERT_NE(StoreMail(inbox_, 1, true, "a@example.jp", "me@example.jp", "mail " + std::to_string(i)),
                kNoMessage);
  }
  // The idle time of the program's loop, as its message loop runs it, then
  // what that made the thread do.
  int IdleOnce() {
    for (plat::LONG count = 0; app_->OnIdle(count); ++count) {
    }
    return driver_->PumpUntilIdle();
  }
};

TEST_F(BigMailboxJourney, AProgramAtRestWithTheListInFrontDoesNoWork) {
  FillInbox(3);
  ASSERT_NE(Start(), nullptr);
  driver_->Key(plat::VK_RIGHT);  // from the folder tree into the list: the list's soft keys
  ASSERT_EQ(plat::GetFocus(), Frame()->MessageList().GetSafeHwnd());
  IdleOnce();
  // Each idle time sets the soft keys again; unchanged keys need no paint.
  EXPECT_EQ(IdleOnce(), 0);
  EXPECT_EQ(IdleOnce(), 0);
}

}  // namespace
}  // namespace quillo_test
