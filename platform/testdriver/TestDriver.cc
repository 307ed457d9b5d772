// The test driver: input, pumping, clock steps, modal answers, tree dumps and
// screenshots. UI thread only.
#include "platform/testdriver/TestDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/display/OffscreenPresenter.h"
#include "platform/display/ScreenshotCompare.h"
#include "platform/drawing/Screen.h"
#include "platform/shell/MenuBar.h"
#include "platform/shell/ShellScreen.h"
#include "platform/text/CodePage.h"
#include "platform/time/Time.h"
#include "platform/time/TimeTestHooks.h"
#include "platform/windows/Input.h"
#include "platform/windows/MenuTestHooks.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Modal.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/Windows.h"

namespace plat::test {

namespace {
// Time between the down and the lift of a tap, and between the two taps of a double tap.
constexpr DWORD kTapMilliseconds = 50;
}

// Both hooks capture `this`, so the driver must stay at one address while it lives. Clock speed 0
// leaves it to the tests to move time, through the AdvanceClock calls.
TestDriver::TestDriver() {
  SetModalStartHook([this](HWND dialog) { OnModal(dialog); });
  SetMenuStartHook([this](HWND menuWindow) { OnMenu(menuWindow); });
  test::SetClockSpeed(0);
}

// The hooks must go with the driver, or the next dialog or menu would call into a destroyed
// object. They are cleared outright, not restored, so a second driver alive at that moment would
// lose its hooks as well.
TestDriver::~TestDriver() {
  SetModalStartHook(nullptr);
  SetMenuStartHook(nullptr);
  test::SetClockSpeed(1);
}

POINT TestDriver::Centre(HWND hwnd) const {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void TestDriver::Stylus(StylusAction action, POINT p) { input_.OnStylus(action, p.x, p.y); }

void TestDriver::Tap(HWND hwnd) {
  POINT p = Centre(hwnd);
  TapAt(p.x, p.y);
}

void TestDriver::TapAt(int x, int y) {
  input_.OnStylus(StylusAction::kDown, x, y);
  // The qualified name matters: the member AdvanceClock also pumps, which would handle messages
  // and timers between the down and the lift.
  test::AdvanceClock(kTapMilliseconds);
  input_.OnStylus(StylusAction::kUp, x, y);
  PumpUntilIdle();
}

// The down and lift of one tap share a clock time and the taps are 50 ms apart. The pump waits
// until both taps have been entered.
void TestDriver::DoubleTap(HWND hwnd) {
  POINT p = Centre(hwnd);
  Stylus(StylusAction::kDown, p);
  Stylus(StylusAction::kUp, p);
  test::AdvanceClock(kTapMilliseconds);
  Stylus(StylusAction::kDown, p);
  Stylus(StylusAction::kUp, p);
  PumpUntilIdle();
}

void TestDriver::Hold(HWND hwnd, DWORD ms) {
  POINT p = Centre(hwnd);
  HoldAt(p.x, p.y, ms);
}

void TestDriver::HoldAt(int x, int y, DWORD ms) {
  // The lift carries the later time, so the gesture recognition sees the
  // stylus held for the whole time without waiting.
  input_.OnStylus(StylusAction::kDown, x, y);
  test::AdvanceClock(ms);
  input_.OnStylus(StylusAction::kUp, x, y);
  PumpUntilIdle();
}

void TestDriver::Drag(POINT from, POINT to, int steps) {
  // Keeps the division below from dividing by zero; zero or fewer steps become one move straight
  // to the end.
  if (steps < 1) steps = 1;
  Stylus(StylusAction::kDown, from);
  for (int i = 1; i <= steps; ++i) {
    test::AdvanceClock(20);
    // Multiplying before dividing keeps rounding from adding up, and the last move lands exactly
    // on `to`. From x 10 to x 110 in 4 steps the moves are at 35, 60, 85 and 110, 20 ms apart.
    Stylus(StylusAction::kMove,
           POINT{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
  }
  Stylus(StylusAction::kUp, to);
  PumpUntilIdle();
}

void TestDriver::KeyDown(UINT vk) {
  // The presenter's own keys never reach the windows.
  if (vk == kRotateKey) {
    RotateScreen();
  } else if (vk == kInputPanelKey) {
    input_.OnToggleInputPanel();
  } else {
    input_.OnKey(vk, true);
  }
  PumpUntilIdle();
}

void TestDriver::KeyUp(UINT vk) {
  // The presenter's keys did their work on the way down, so Key(kRotateKey) rotates once and its
  // release is dropped.
  if (vk != kRotateKey && vk != kInputPanelKey) input_.OnKey(vk, false);
  PumpUntilIdle();
}

void TestDriver::Key(UINT vk) {
  KeyDown(vk);
  KeyUp(vk);
}

void TestDriver::Text(std::u16string_view text) {
  input_.OnText(text);
  PumpUntilIdle();
}

void TestDriver::SoftKey(int index) { Key(index == 0 ? VK_F1 : VK_F2); }
void TestDriver::Back() { Key(VK_ESCAPE); }
void TestDriver::Rotate() { Key(kRotateKey); }
void TestDriver::ToggleInputPanel() { Key(kInputPanelKey); }

// Needs the soft key to be on show and returns false, with no input sent, when it is not.
// SoftKey() sends the key press without that check.
bool TestDriver::TapSoftKey(int index) {
  RECT r{};
  if (!GetShownSoftKey(index, &r, nullptr)) return false;
  TapAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  return true;
}

bool TestDriver::TapSoftKey(std::u16string_view text) {
  for (int i = 0; i < 2; ++i) {
    std::u16string shown;
    // The label must match exactly, case included; with the same label on both keys, index 0 is
    // tapped.
    if (GetShownSoftKey(i, nullptr, &shown) && shown == text) return TapSoftKey(i);
  }
  return false;
}

bool TestDriver::TapTitleOk() {
  RECT r{};
  if (!GetTitleOkButtonRect(&r)) return false;
  TapAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  return true;
}

// Returns how many messages were taken, counting those the modal filter consumed. The limit ends
// the pump when handlers keep posting new messages. The ended-modal test stands before the peek,
// because PM_REMOVE would already have taken a message meant for the outer loop.
int TestDriver::PumpUntilIdle(int limit) {
  int n = 0;
  MSG m;
  // Inside a modal loop (steps of AnswerNextModalWith) the pump stops where
  // that loop would: once its dialog has ended, what is left is the outer
  // loop's.
  while (n < limit && !test::InnermostModalEnded() && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      // The peek removed the quit message, so it is posted again; without the break after it, this
      // loop would fetch it again without end, as `n` does not grow here.
      PostQuitMessage(static_cast<int>(m.wParam));  // for the loop that owns it
      break;
    }
    ++n;
    // Inside a modal loop, filtered as that loop would.
    if (test::FilterModalMessage(&m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return n;
}

// Moves the clock in hops that stop at each timer's due time, pumping after each hop, so timers
// run at their own times and not all at the end. With ms 1000 and a timer repeating every 400, the
// stops are 400, 800 and 1000. The target is set before the first pump, so time that a handler
// moves counts towards ms.
void TestDriver::AdvanceClock(DWORD ms) {
  const uint32_t target = GetTickCount() + ms;
  PumpUntilIdle();
  // Bounds the rounds in case a timer stays due without being handled, as when the pump stops at
  // once inside an ended modal loop.
  for (int guard = 0; guard < 100000; ++guard) {
    uint32_t now = GetTickCount();
    // The signed difference survives the tick count wrapping: from 0xFFFFFFF0 to 0x10 it is 32. It
    // also means that ms must stay below 2^31, or the loop ends at once.
    if (static_cast<int32_t>(target - now) <= 0) break;
    uint32_t step = target - now;
    uint32_t due = 0;
    if (NextTimerDue(&due)) {
      int32_t left = static_cast<int32_t>(due - now);
      // A timer already due needs a pump, not more time.
      if (left <= 0) step = 0;
      else if (static_cast<uint32_t>(left) < step) step = static_cast<uint32_t>(left);
    }
    if (step) test::AdvanceClock(step);
    PumpUntilIdle();
  }
  PumpUntilIdle();
}

void TestDriver::AnswerNextModal(int buttonId) { answers_.push_back(ModalAnswer{buttonId, nullptr}); }

void TestDriver::AnswerNextModalWith(std::function<void(HWND dialog)> steps) {
  answers_.push_back(ModalAnswer{0, std::move(steps)});
}

namespace {
// Negative, so it is never pressed as a button, and different from -1, which makes OnModal close
// the dialog.
constexpr int kLetRun = -2;
}

void TestDriver::LetNextModalRun() { answers_.push_back(ModalAnswer{kLetRun, nullptr}); }

// Runs from the modal start hook and uses up one queued answer per dialog, oldest first. With the
// queue empty the dialog is closed, so an unexpected one does not hang the test. Answers are
// posted, not sent, and are left for the dialog's own loop to take.
void TestDriver::OnModal(HWND dialog) {
  ModalSeen seen{GetClassNameString(dialog), GetWindowTextString(dialog), {}, -1};
  GetMessageBoxText(dialog, &seen.text);
  ModalAnswer answer{-1, nullptr};
  if (!answers_.empty()) {
    // Taken off the queue before any steps run, so a dialog opened by those steps gets the next
    // answer.
    answer = std::move(answers_.front());
    answers_.pop_front();
  }
  if (answer.steps) {
    // Recorded before the steps run, so an outer dialog is listed ahead of those opened from it.
    // Its answer stays -1.
    seen_.push_back(std::move(seen));
    answer.steps(dialog);
    // Dropped with the window when the steps ended the dialog.
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    return;
  }
  seen.answer = answer.buttonId;
  if (answer.buttonId >= 0) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(answer.buttonId), BN_CLICKED), 0);
  } else if (answer.buttonId != kLetRun) {
    PostMessageW(dialog, WM_CLOSE, 0, 0);
  }
  seen_.push_back(std::move(seen));
}

// Command 0 counts as no answer, and the menu is then cancelled.
void TestDriver::AnswerNextMenu(UINT command) { menuAnswers_.push_back(MenuAnswer{command, nullptr}); }

void TestDriver::AnswerNextMenuWithInput(std::function<void()> input) {
  menuAnswers_.push_back(MenuAnswer{0, std::move(input)});
}

void TestDriver::OnMenu(HWND menuWindow) {
  MenuSeen seen{GetWindow(menuWindow, GW_OWNER), {}, 0};
  const std::vector<OpenMenuItem> items = OpenMenuItems(menuWindow);
  for (const OpenMenuItem& item : items) {
    // An item with id 40 and text Cut that is disabled reads "40 Cut [grayed]"; a separator is a
    // lone dash.
    std::u16string line = item.separator ? u"-" : Utf8ToWide(std::to_string(item.id)) + u" " + item.text;
    if (!item.enabled && !item.separator) line += u" [grayed]";
    if (item.checked) line += u" [checked]";
    seen.items.push_back(std::move(line));
  }
  MenuAnswer answer{0, nullptr};
  if (!menuAnswers_.empty()) {
    answer = std::move(menuAnswers_.front());
    menuAnswers_.pop_front();
  }
  bool answered = false;
  if (answer.input) {
    answer.input();
    answered = true;
  } else if (answer.command) {
    // Separators and disabled items are left out of the count, as the keys skip them. If the first
    // item is selected, the second disabled and the third wanted, `before` is 1 and `selected` 0,
    // so one Down is sent. With nothing selected, -1 adds the Down that reaches the first item.
    int before = 0;     // items the keys select on the way
    int selected = -1;  // the one selected as the menu opened (from the keys: its first)
    for (const OpenMenuItem& item : items) {
      if (item.separator || !item.enabled) continue;
      if (item.selected) selected = before;
      // An item with a submenu is passed over even if its id matches, but the keys stop on it, so
      // it is counted.
      if (item.sub || item.id != answer.command) {
        ++before;
        continue;
      }
      if (item.shown) {
        // A tap on the item, as a person chooses it; the menu's loop takes it.
        int x = (item.rect.left + item.rect.right) / 2, y = (item.rect.top + item.rect.bottom) / 2;
        input_.OnStylus(StylusAction::kDown, x, y);
        input_.OnStylus(StylusAction::kUp, x, y);
      } else {
        // Scrolled out of view: Down to it, which brings it into view, and Enter.
        for (int k = selected; k < before; ++k) {
          input_.OnKey(VK_DOWN, true);
          input_.OnKey(VK_DOWN, false);
        }
        input_.OnKey(VK_RETURN, true);
        input_.OnKey(VK_RETURN, false);
      }
      seen.answer = answer.command;
      answered = true;
      break;
    }
  }
  // Reached with no answer queued, or when the command is absent, disabled or opens a submenu. The
  // menu is cancelled so that its loop can end, and the recorded answer stays 0.
  if (!answered) PostMessageW(menuWindow, WM_CANCELMODE, 0, 0);
  menusSeen_.push_back(std::move(seen));
}

namespace {

// Folds A to Z alone; other letters must match exactly.
std::u16string Folded(std::u16string s) {
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

void DumpOne(HWND h, int depth, std::string* out) {
  RECT r{};
  GetWindowRect(h, &r);
  DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
  DWORD ex = static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE));
  char buf[160];
  out->append(static_cast<size_t>(depth) * 2, ' ');
  out->append(WideToUtf8(GetClassNameString(h)));
  out->append(" \"" + WideToUtf8(GetWindowTextString(h)) + "\"");
  // The buffer takes just the numbers, which fit even at their longest; class name and title go
  // straight to the string, so a long title is not cut.
  std::snprintf(buf, sizeof buf, " id=%d [%d,%d,%d,%d] style=0x%X ex=0x%X", GetDlgCtrlID(h), r.left, r.top, r.right,
                r.bottom, style, ex);
  out->append(buf);
  if (IsWindowVisible(h)) out->append(" visible");
  if (IsWindowEnabled(h)) out->append(" enabled");
  if (GetFocus() == h) out->append(" focused");
  out->push_back('\n');
  for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) DumpOne(c, depth + 1, out);
}

// Depth first, in child order, so the first match wins. The root itself never matches, even if its
// id is the one sought.
HWND FindIdIn(HWND h, int id, HWND root) {
  if (h != root && GetDlgCtrlID(h) == id) return h;
  for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (HWND f = FindIdIn(c, id, root)) return f;
  return nullptr;
}

// A null class or text matches anything, so with both null the window itself is returned. Class
// names ignore ASCII case; text must match in full.
HWND FindIn(HWND h, const char16_t* cls, const char16_t* text) {
  bool match = (!cls || Folded(GetClassNameString(h)) == Folded(cls)) && (!text || GetWindowTextString(h) == text);
  if (match) return h;
  for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (HWND f = FindIn(c, cls, text)) return f;
  return nullptr;
}


}  // namespace

std::string TestDriver::DumpTree(HWND root) const {
  std::string out;
  if (root) {
    DumpOne(root, 0, &out);
  } else {
    for (HWND h : LocalTopLevelWindows()) DumpOne(h, 0, &out);
  }
  return out;
}

HWND TestDriver::Find(const char16_t* className, const char16_t* text) const {
  for (HWND h : LocalTopLevelWindows())
    if (HWND f = FindIn(h, className, text)) return f;
  return nullptr;
}

HWND TestDriver::FindById(int id, HWND root) const {
  std::vector<HWND> roots = root ? std::vector<HWND>{root} : LocalTopLevelWindows();
  // Each window is passed as its own root, so a top-level window is not found by its id, just its
  // descendants.
  for (HWND r : roots)
    if (HWND f = FindIdIn(r, id, r)) return f;
  return nullptr;
}

bool TestDriver::Screenshot(const std::string& hostPath) const {
  OffscreenPresenter presenter;
  return presenter.SaveScreenshot(hostPath) == ImageStatus::kOk;
}

Image TestDriver::Capture() const { return CaptureScreen(); }

Image TestDriver::Capture(HWND hwnd) const {
  RECT r{};
  if (!GetWindowRect(hwnd, &r)) return Image{};
  return Capture(r);
}

// Clips the rectangle to the screen before copying: on a screen 240 wide, left -10 and right 50
// give an image 50 wide. A rectangle wholly outside, or an empty one, gives an empty Image.
Image TestDriver::Capture(const RECT& screenRect) const {
  Image screen = CaptureScreen();
  int left = std::max(0, static_cast<int>(screenRect.left)), top = std::max(0, static_cast<int>(screenRect.top));
  int right = std::min(screen.width, static_cast<int>(screenRect.right));
  int bottom = std::min(screen.height, static_cast<int>(screenRect.bottom));
  if (right <= left || bottom <= top) return Image{};
  Image out = MakeImage(right - left, bottom - top, screen.bpp);
  // Bytes per pixel: at 16 bits a left edge of 10 skips 20 bytes. Rows are copied one by one
  // through row(), so the two images may differ in row length.
  const size_t bytes = static_cast<size_t>(screen.bpp / 8);
  for (int y = top; y < bottom; ++y)
    std::memcpy(out.row(y - top), screen.row(y) + static_cast<size_t>(left) * bytes,
                static_cast<size_t>(right - left) * bytes);
  return out;
}

bool TestDriver::MatchesReference(const Image& shot, const std::string& referencePath, std::string* why,
                                  int tolerance) {
  // Qualified because the plain name would find this member; the free function takes tolerance
  // before `why`.
  return plat::MatchesReference(shot, referencePath, tolerance, why);
}

}  // namespace plat::test
