// The program started as the live program starts it, with the phone's
// screen round it: what a person sees first.
#include <gtest/gtest.h>

#include "platform/shell/ShellScreen.h"
#include "platform/windows/Metrics.h"
#include "quillo/testing/ProgramTestSupport.h"

namespace quillo_test {
namespace {

using LiveStartTest = LiveProgramTest;

// The main window's title is shown once, in the shell's title bar: the
// window itself starts right under that bar, without a caption of its own,
// and reaches down to the soft keys.
TEST_F(LiveStartTest, MainWindowTitleOnlyInTheShellsTitleBar) {
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  const plat::RECT work = plat::GetWorkArea();
  plat::RECT window{}, client{};
  frame->GetWindowRect(&window);
  frame->GetClientRect(&client);
  frame->ClientToScreen(&client);
  EXPECT_EQ(window.top, work.top);
  EXPECT_EQ(client.top, work.top) << "a caption under the shell's title bar";
  EXPECT_EQ(client.left, work.left);
  EXPECT_EQ(client.right, work.right);
  EXPECT_EQ(client.bottom, work.bottom);
  ScreenMatches("live_start_portrait.png");
}

}  // namespace
}  // namespace quillo_test
