// The driver answers modal boxes, reads the window tree and steps timers.
#include "platform/testdriver/TestDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/testing/TestDeviceRoot.h"
#include "platform/time/Time.h"
#include "platform/windows/Input.h"
#include "platform/windows/Menu.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Modal.h"
#include "platform/windows/Windows.h"

namespace plat::test {
namespace {

// FrameProc is a plain function with no fixture to write to, so results pass through these
// globals. SetUp does not reset them: a test that counts sets its counter to 0 first.
int g_boxAnswer;
int g_timerTicks;
int g_appMessages;

// Serves both the frame and its child. A tap posts command 40001 to the tapped window, so the
// message box opens from a later dispatch, after the button-up has returned, and g_boxAnswer is
// set only once the box's modal loop ends.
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
  if (msg == WM_APP) {
    ++g_appMessages;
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
    // For a child window the menu argument carries the control id, here 1078, which DumpTree and
    // FindById report.
    child_ = CreateWindowExW(0, u"Frame", u"list", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 20, 100, 50, frame_,
                             reinterpret_cast<HMENU>(uintptr_t{1078}), nullptr, nullptr);
    // Drains the messages left from creating the windows, so a test starts with an idle queue.
    driver_.PumpUntilIdle();
  }
  void TearDown() override {
    if (IsWindow(frame_)) DestroyWindow(frame_);
  }
  // The order matters: root_'s constructor sets the clock speed to 1, so it must run before
  // driver_ freezes the clock. TearDown destroys the windows while both still exist.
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

TEST_F(TestDriverTest, RunsStepsInsideTheModalLoop) {
  bool openDuringSteps = false;
  // Runs inside the box's modal loop, when the box is shown and its owner's top-level window is
  // disabled.
  driver_.AnswerNextModalWith([&](HWND box) {
    openDuringSteps = IsWindowVisible(box) && !IsWindowEnabled(frame_);
    // Posts what a press of Yes would send; the pump below delivers it, so the box has its answer
    // before the steps return and is not closed for want of one.
    PostMessageW(box, WM_COMMAND, IDYES, 0);
    driver_.PumpUntilIdle();
  });
  driver_.Tap(child_);
  EXPECT_TRUE(openDuringSteps);
  EXPECT_EQ(g_boxAnswer, IDYES);
  // Steps that leave the box open: it is closed after them.
  driver_.AnswerNextModalWith([](HWND) {});
  driver_.Tap(child_);
  EXPECT_EQ(g_boxAnswer, IDNO);
  EXPECT_EQ(driver_.ModalsSeen().size(), 2u);
}

// Handles no message, so the loop's result can come only from the EndDialog call in the steps.
INT_PTR PlainDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

TEST_F(TestDriverTest, StepsInputGoesThroughTheLoopsFilter) {
  HWND dialog = CreateDialogWindow(frame_, PlainDialogProc, 0, u"pad", WS_POPUP, RECT{0, 400, 480, 600});
  std::vector<WPARAM> filtered;
  driver_.AnswerNextModalWith([&](HWND d) {
    driver_.Key('A');
    EndDialog(d, 7);
  });
  // The filter takes each key press by returning true and lets the rest through, key-up included.
  // One Key('A') therefore leaves exactly one entry, which shows that the driver's pump inside the
  // steps asks the running loop's filter.
  const INT_PTR result = RunModalLoop(dialog, [&](MSG* m) {
    if (m->message != WM_KEYDOWN) return false;
    filtered.push_back(m->wParam);
    return true;
  });
  EXPECT_EQ(result, 7);
  EXPECT_EQ(filtered, std::vector<WPARAM>{'A'});
  DestroyWindow(dialog);
}

// A real loop checks for its end before it takes the next message: what is
// posted after EndDialog waits for the outer loop, also when steps pump.
TEST_F(TestDriverTest, StepsPumpNoFurtherThanTheirLoopOnceItsDialogEnded) {
  HWND dialog = CreateDialogWindow(frame_, PlainDialogProc, 0, u"progress", WS_POPUP, RECT{0, 200, 480, 400});
  g_appMessages = 0;
  // Starts at -1 so that the 0 expected below also proves that the steps ran.
  int seenInsideLoop = -1;
  driver_.AnswerNextModalWith([&](HWND d) {
    EndDialog(d, 3);
    PostMessageW(frame_, WM_APP, 0, 0);
    driver_.PumpUntilIdle();
    seenInsideLoop = g_appMessages;
  });
  EXPECT_EQ(RunModalLoop(dialog), 3);
  EXPECT_EQ(seenInsideLoop, 0);
  // The outer pump now delivers the WM_APP message that stayed queued when the dialog ended.
  driver_.PumpUntilIdle();
  EXPECT_EQ(g_appMessages, 1);
  DestroyWindow(dialog);
}

TEST_F(TestDriverTest, DumpsTheWindowTree) {
  SetFocus(child_);
  // The child's style is WS_CHILD 0x40000000, WS_VISIBLE 0x10000000 and WS_TABSTOP 0x10000 added
  // up. Its rectangle is position plus size: 10 + 100 = 110 and 20 + 50 = 70, with the frame at
  // the screen's origin.
  EXPECT_EQ(driver_.DumpTree(),
            "Frame \"T-LUMA5メール \" id=0 [0,0,480,640] style=0x10000000 ex=0x0 visible enabled\n"
            "  Frame \"list\" id=1078 [10,20,110,70] style=0x50010000 ex=0x0 visible enabled focused\n");
  EXPECT_EQ(driver_.Find(nullptr, u"list"), child_);
  // Class names match without case. Frame and child share the class, and the parent is visited
  // first.
  EXPECT_EQ(driver_.Find(u"frame", nullptr), frame_);
}

TEST_F(TestDriverTest, AdvanceClockFiresTimersAsInRealTime) {
  g_timerTicks = 0;
  SetTimer(frame_, 1, 300, nullptr);
  driver_.AdvanceClock(1000);
  // Ticks fall at 300, 600 and 900 ms; the remaining 100 ms reach no further one.
  EXPECT_EQ(g_timerTicks, 3);
  // Left running, this timer would add its own ticks to the long wait below.
  KillTimer(frame_, 1);
  // A 600-second wait passes in moments.
  SetTimer(frame_, 2, 600000, nullptr);
  driver_.AdvanceClock(600000);
  // The three earlier ticks plus one: a timer due exactly at the end of the advance still fires.
  EXPECT_EQ(g_timerTicks, 4);
}

TEST_F(TestDriverTest, FrozenClockGivesExactTicksWhateverTheRealTime) {
  g_timerTicks = 0;
  SetTimer(frame_, 1, 300, nullptr);
  uint32_t before = GetTickCount();
  // A machine under load: half a second of real time passes unseen.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Would dispatch a timer if the sleep had made one due.
  driver_.PumpUntilIdle();
  EXPECT_EQ(GetTickCount(), before);
  EXPECT_EQ(g_timerTicks, 0);
  driver_.AdvanceClock(1000);
  EXPECT_EQ(g_timerTicks, 3);
  // Unsigned subtraction keeps the difference right even if the tick count wraps.
  EXPECT_EQ(GetTickCount() - before, 1000u);
  KillTimer(frame_, 1);
}

TEST_F(TestDriverTest, FindsAControlById) {
  EXPECT_EQ(driver_.FindById(1078), child_);
  EXPECT_EQ(driver_.FindById(1078, frame_), child_);
  EXPECT_EQ(driver_.FindById(1078, child_), nullptr);  // the root itself does not count
  EXPECT_EQ(driver_.FindById(4242), nullptr);
}

TEST_F(TestDriverTest, CapturesOneWindowOrRectangle) {
  Image w = driver_.Capture(child_);
  EXPECT_EQ(w.width, 100);
  EXPECT_EQ(w.height, 50);
  // On the 480 by 640 screen, 480 - 470 and 640 - 630 leave 10 by 10.
  Image cut = driver_.Capture(RECT{470, 630, 600, 700});  // cut to the screen
  EXPECT_EQ(cut.width, 10);
  EXPECT_EQ(cut.height, 10);
  EXPECT_TRUE(driver_.Capture(RECT{500, 0, 600, 10}).empty());
  // A picture matches itself as a reference; a changed pixel beyond the
  // tolerance does not, and the picture is left beside the reference.
  std::string ref = root_.host() + "/child.png";
  ASSERT_EQ(SavePngHostFile(w, ref), ImageStatus::kOk);
  std::string why;
  EXPECT_TRUE(TestDriver::MatchesReference(w, ref, &why)) << why;
  // Flips one bit in the first byte of pixel 3 in row 3. That channel moves by 64, well beyond the
  // default tolerance of 8, so exactly one pixel differs.
  w.row(3)[3 * (w.bpp / 8)] ^= 0x40;
  EXPECT_FALSE(TestDriver::MatchesReference(w, ref, &why));
  EXPECT_NE(why.find("1 pixels differ"), std::string::npos) << why;
  EXPECT_FALSE(ReadHostFile(root_.host() + "/child.png.actual.png").empty());
}

TEST_F(TestDriverTest, ReadsAndAnswersTrackedMenus) {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 57634, u"コピー");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 57635, u"切り取り");
  AppendMenuW(menu, MF_STRING | MF_CHECKED, 57637, u"貼り付け");
  driver_.AnswerNextMenu(57637);  // tapped
  driver_.AnswerNextMenuWithInput([] {
    // Down selects the first item and Return chooses it, hence 57634 from the second menu.
    for (UINT vk : {VK_DOWN, VK_RETURN}) {
      input::InjectKey(vk, true);
      input::InjectKey(vk, false);
    }
  });
  driver_.AnswerNextMenu(57635);  // grayed: cannot be chosen, so cancelled
  // TPM_RETURNCMD makes the call return the chosen command, or 0 for a cancelled menu.
  EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 100, 100, frame_, nullptr), 57637);
  EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 100, 100, frame_, nullptr), 57634);
  EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 100, 100, frame_, nullptr), 0);
  EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 100, 100, frame_, nullptr), 0);  // no answer left
  // Cancelled menus are recorded too.
  ASSERT_EQ(driver_.MenusSeen().size(), 4u);
  EXPECT_EQ(driver_.MenusSeen()[0].owner, frame_);
  EXPECT_EQ(driver_.MenusSeen()[0].items,
            (std::vector<std::u16string>{u"57634 コピー", u"-", u"57635 切り取り [grayed]", u"57637 貼り付け [checked]"}));
  EXPECT_EQ(driver_.MenusSeen()[0].answer, 57637u);
  EXPECT_EQ(driver_.MenusSeen()[2].answer, 0u);
  DestroyMenu(menu);
  driver_.PumpUntilIdle();
}

// An item scrolled out of view in a menu taller than the screen is reached
// by keys; one in view, with a grayed item before it, by a tap.
TEST_F(TestDriverTest, AnswersAnItemOutOfViewOfATallMenu) {
  HMENU menu = CreatePopupMenu();
  // The ids run from 100 to 129 with 103 grayed. Item 128 is the last but one, item 102 the third
  // from the top.
  for (UINT i = 0; i < 30; ++i) AppendMenuW(menu, MF_STRING | (i == 3 ? MF_GRAYED : 0), 100 + i, u"項目");
  driver_.AnswerNextMenu(128);
  driver_.AnswerNextMenu(102);
  EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 0, 0, frame_, nullptr), 128);
  EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 0, 0, frame_, nullptr), 102);
  DestroyMenu(menu);
  driver_.PumpUntilIdle();
}

TEST_F(TestDriverTest, ScreenshotWritesAPicture) {
  std::string path = root_.host() + "/shot.png";
  ASSERT_TRUE(driver_.Screenshot(path));
  // A PNG file starts with a non-letter byte, so the letters are read from offset 1.
  EXPECT_EQ(ReadHostFile(path).substr(1, 3), "PNG");
}

}  // namespace
}  // namespace plat::test
