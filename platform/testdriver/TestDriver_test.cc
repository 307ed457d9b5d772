// The driver answers modal boxes, reads the window tree and steps timers.
#include "platform/testdriver/TestDriver.h"

#include <gtest/gtest.h>

#include "platform/testing/TestDeviceRoot.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Modal.h"
#include "platform/windows/Windows.h"

namespace plat::test {
namespace {

int g_boxAnswer;
int g_timerTicks;

LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && LOWORD(wParam) == 40001) {
    g_boxAnswer = MessageBoxW(hwnd, u"削除しますか?", u"確認", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    return 0;
  }
  if (msg == WM_LBUTTONUP) {
    PostMessageW(hwnd, WM_COMMAND, 40001, 0);
    return 0;
  }
  if (msg == WM_TIMER) {
    ++g_timerTicks;
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class TestDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = FrameProc;
    wc.lpszClassName = u"Frame";
    RegisterClassW(&wc);
    frame_ = CreateWindowExW(0, u"Frame", u"T-LUMA5メール ", WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr, nullptr,
                             nullptr);
    child_ = CreateWindowExW(0, u"Frame", u"list", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 20, 100, 50, frame_,
                             reinterpret_cast<HMENU>(uintptr_t{1078}), nullptr, nullptr);
    driver_.PumpUntilIdle();
  }
  void TearDown() override {
    if (IsWindow(frame_)) DestroyWindow(frame_);
  }
  TestDeviceRoot root_;
  TestDriver driver_;
  HWND frame_ = nullptr, child_ = nullptr;
};

TEST_F(TestDriverTest, AnswersTheMessageBoxATapOpens) {
  driver_.AnswerNextModal(IDYES);
  driver_.Tap(child_);
  EXPECT_EQ(g_boxAnswer, IDYES);
  ASSERT_EQ(driver_.ModalsSeen().size(), 1u);
  EXPECT_EQ(driver_.ModalsSeen()[0].caption, u"確認");
  EXPECT_EQ(driver_.ModalsSeen()[0].text, u"削除しますか?");
  EXPECT_EQ(driver_.ModalsSeen()[0].className, u"Dialog");
  // Without an answer the box is closed: a Yes/No box then answers No.
  driver_.Tap(child_);
  EXPECT_EQ(g_boxAnswer, IDNO);
  EXPECT_EQ(driver_.ModalsSeen()[1].answer, -1);
  EXPECT_TRUE(IsWindowEnabled(frame_));
}

TEST_F(TestDriverTest, DumpsTheWindowTree) {
  SetFocus(child_);
  EXPECT_EQ(driver_.DumpTree(),
            "Frame \"T-LUMA5メール \" id=0 [0,0,480,640] style=0x10000000 ex=0x0 visible enabled\n"
            "  Frame \"list\" id=1078 [10,20,110,70] style=0x50010000 ex=0x0 visible enabled focused\n");
  EXPECT_EQ(driver_.Find(nullptr, u"list"), child_);
  EXPECT_EQ(driver_.Find(u"frame", nullptr), frame_);
}

TEST_F(TestDriverTest, AdvanceClockFiresTimersAsInRealTime) {
  g_timerTicks = 0;
  SetTimer(frame_, 1, 300, nullptr);
  driver_.AdvanceClock(1000);
  EXPECT_EQ(g_timerTicks, 3);
  KillTimer(frame_, 1);
  // A 600-second wait passes in moments.
  SetTimer(frame_, 2, 600000, nullptr);
  driver_.AdvanceClock(600000);
  EXPECT_EQ(g_timerTicks, 4);
}

TEST_F(TestDriverTest, ScreenshotWritesAPicture) {
  std::string path = root_.host() + "/shot.png";
  ASSERT_TRUE(driver_.Screenshot(path));
  EXPECT_EQ(ReadHostFile(path).substr(1, 3), "PNG");
}

}  // namespace
}  // namespace plat::test
