// The progress bar's range, position and step, as the transfer dialog
// moves it by steps from where it stands.
#include "platform/controls/Progress.h"

#include "platform/controls/ControlsTestFixture.h"

namespace plat::test {
namespace {

TEST_F(ControlsTest, ProgressPositionStaysInItsRangeAndStepsGoRound) {
  DialogTemplate t = Frame();
  Add(t, kProgressClass, u"", 1081, 0, 10, 10, 150, 12);
  Show(t);
  HWND bar = Item(1081);
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, TRUE, 0), 0);
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 100);
  struct Case {
    UINT msg;
    WPARAM w;
    LRESULT answer;  // the previous position
    int pos;
  } cases[] = {
      {PBM_SETPOS, 40, 0, 40},   {PBM_DELTAPOS, 25, 40, 65},          {PBM_DELTAPOS, 80, 65, 100},
      {PBM_SETPOS, static_cast<WPARAM>(-5), 100, 0}, {PBM_STEPIT, 0, 0, 10}, {PBM_SETPOS, 95, 10, 95},
      {PBM_STEPIT, 0, 95, 5},  // past the end: round from the start
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SendMessageW(bar, c.msg, c.w, 0), c.answer) << c.msg;
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), c.pos) << c.msg;
  }
  EXPECT_EQ(SendMessageW(bar, PBM_SETSTEP, 30, 0), 10);
  EXPECT_EQ(SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(10, 20)), MAKELPARAM(0, 100));
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 10);  // pulled into the new range
  PBRANGE r{};
  SendMessageW(bar, PBM_SETRANGE32, static_cast<WPARAM>(-50), 50000);
  SendMessageW(bar, PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.iLow, -50);
  EXPECT_EQ(r.iHigh, 50000);
}

}  // namespace
}  // namespace plat::test
