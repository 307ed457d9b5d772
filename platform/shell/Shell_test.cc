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

TEST(ShellTest, TapAndHoldIsRecognisedByTheInputTimes) {
  test::TestDeviceRoot root;
  WNDCLASSW wc{};
  wc.lpfnWndProc = HoldProc;
  wc.lpszClassName = u"Hold";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, u"Hold", u"h", WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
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

}  // namespace
}  // namespace plat
