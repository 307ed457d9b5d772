// Tap-and-hold: recognised after the hold time, not for a tap or a drag.
#include "platform/shell/Shell.h"

#include <gtest/gtest.h>

#include "platform/testdriver/TestDriver.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/time/TimeTestHooks.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"

namespace plat {
namespace {

std::vector<DWORD> g_answers;
int g_contextMenus;

LRESULT HoldProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_LBUTTONDOWN) {
    SHRGINFO info{sizeof(SHRGINFO), hwnd, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, SHRG_RETURNCMD};
    g_answers.push_back(SHRecognizeGesture(&info));
    return 0;
  }
  if (msg == WM_CONTEXTMENU) ++g_contextMenus;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A 200 x 200 window that records what the hold recognition answers.
HWND MakeHoldWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = HoldProc;
  wc.lpszClassName = u"Hold";
  RegisterClassW(&wc);
  return CreateWindowExW(0, u"Hold", u"h", WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
}

TEST(ShellTest, TapAndHoldIsRecognisedByTheInputTimes) {
  test::TestDeviceRoot root;
  HWND w = MakeHoldWindow();
  test::TestDriver driver;
  driver.PumpUntilIdle();
  g_answers.clear();
  driver.Hold(w, 1000);
  driver.Tap(w);
  driver.Drag(POINT{50, 50}, POINT{150, 150});
  driver.Hold(w, 300);  // lifted before the hold time
  EXPECT_EQ(g_answers, (std::vector<DWORD>{GN_CONTEXTMENU, 0, 0, 0}));
  // With a real-time presenter the stylus may still be down: the recognition
  // waits on the clock.
  test::SetClockSpeed(50);
  input::InjectStylus(input::Stylus::kDown, 100, 100);
  driver.PumpUntilIdle();
  input::InjectStylus(input::Stylus::kUp, 100, 100);
  driver.PumpUntilIdle();
  EXPECT_EQ(g_answers.back(), GN_CONTEXTMENU);
  DestroyWindow(w);
}

// The screen's lift of a quick tap reaches the queue only through the
// thread's input pump, which the recognition's wait runs: a tap, not a hold.
int g_pumpCalls;
void LiftOnce() {
  if (g_pumpCalls++ == 0) input::InjectStylus(input::Stylus::kUp, 100, 100);
}

TEST(ShellTest, ATapWhoseLiftTheScreenHandsOverDuringTheRecognitionIsATap) {
  test::TestDeviceRoot root;
  HWND w = MakeHoldWindow();
  test::TestDriver driver;
  driver.PumpUntilIdle();
  g_answers.clear();
  g_pumpCalls = 0;
  test::SetClockSpeed(1);  // a fault would end the wait only at the hold time
  SetInputPump(LiftOnce);
  input::InjectStylus(input::Stylus::kDown, 100, 100);
  driver.PumpUntilIdle();
  SetInputPump(nullptr);
  EXPECT_GT(g_pumpCalls, 0);
  EXPECT_EQ(g_answers, (std::vector<DWORD>{0}));
  DestroyWindow(w);
}

}  // namespace
}  // namespace plat
