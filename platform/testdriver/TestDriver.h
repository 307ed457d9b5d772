// The test driver for window tests: input at a window or a point, pumping
// until idle, the clock, the window tree as text, answers for modal boxes and
// dialogs, and screenshots. Use it on the UI thread (the thread that made the
// windows under test); one driver at a time.
//
// While a driver exists the shared clock is frozen: it moves only by the
// driver's steps (AdvanceClock, the time inside a tap or hold), so timers fire
// the same number of times however slow the machine is.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/images/Image.h"
#include "platform/windows/WinTypes.h"
#include "platform/windows/WindowInput.h"

namespace plat::test {

class TestDriver {
 public:
  // Installs the modal hook and freezes the clock; the destructor removes the
  // hook and lets the clock run at real speed again.
  TestDriver();
  ~TestDriver();
  TestDriver(const TestDriver&) = delete;
  TestDriver& operator=(const TestDriver&) = delete;

  // ---- Input (each then pumps until idle) ----
  // Everything enters at the screen through the presenter's own input
  // (WindowInput): the window under the point, the capture and the focus
  // decide where it goes, as for a person at the window.
  // A tap at the centre of the window's visible rectangle, or at a point:
  // down, 50 ms, up. Two taps within 500 ms on a window of a CS_DBLCLKS
  // class make a double tap, as on the phone.
  void Tap(HWND hwnd);
  void TapAt(int x, int y);
  void DoubleTap(HWND hwnd);
  // The stylus held still for `ms` (default: longer than the shell's hold).
  void Hold(HWND hwnd, DWORD ms = 1000);
  void HoldAt(int x, int y, DWORD ms = 1000);
  // Down at `from`, `steps` moves to `to` (20 ms apart), up.
  void Drag(POINT from, POINT to, int steps = 4);
  // Down and up; TranslateMessage makes its character. The presenter's own
  // keys act as there: kRotateKey turns the screen, kInputPanelKey shows or
  // hides the input panel.
  void Key(UINT vk);
  void KeyDown(UINT vk);
  void KeyUp(UINT vk);
  void Text(std::u16string_view text);

  // The phone's keys and the shell's bars where they are drawn (the shell's
  // screen must be started, StartShellScreen).
  static constexpr UINT kRotateKey = 0x78;      // F9, as the SDL presenter
  static constexpr UINT kInputPanelKey = 0x79;  // F10
  void SoftKey(int index);  // the key of soft key 0 (F1) or 1 (F2)
  void Back();              // the Back key (Escape)
  void Rotate();            // kRotateKey
  void ToggleInputPanel();  // kInputPanelKey
  // A tap on soft key 0 (left) or 1 (right) of the bar in front, or on the
  // key that shows this text; false when no such key is drawn.
  bool TapSoftKey(int index);
  bool TapSoftKey(std::u16string_view text);
  // A tap on the title bar's OK button; false when the bar shows none.
  bool TapTitleOk();

  // ---- Running ----
  // Dispatches everything the thread has (sent, posted, input, paint and due
  // timers) until nothing is left; returns how many messages it dispatched.
  // Stops after `limit` (a window that never validates its paint).
  int PumpUntilIdle(int limit = 10000);
  // Moves the shared clock forward by `ms` in steps that stop at each timer
  // due on the way, pumping after each step, so timers fire in order and as
  // often as they would in real time.
  void AdvanceClock(DWORD ms);

  // ---- Modal boxes and dialogs ----
  // The next modal loop that starts is answered with WM_COMMAND of this
  // button id (IDOK, IDYES, a dialog's control id...). Answers are used in
  // order; a modal loop that finds none is closed with WM_CLOSE.
  void AnswerNextModal(int buttonId);
  // The next modal loop that starts runs these steps (taps, keys, checks) on
  // its dialog before it pumps on its own; a dialog the steps leave open is
  // then closed with WM_CLOSE.
  void AnswerNextModalWith(std::function<void(HWND dialog)> steps);
  // The next modal loop that starts is left alone to end by itself (a
  // progress dialog that ends on its worker's command).
  void LetNextModalRun();
  struct ModalSeen {
    std::u16string className;
    std::u16string caption;
    std::u16string text;  // a message box's text
    int answer;           // the id sent, or -1 when closed for want of one (or after steps)
  };
  const std::vector<ModalSeen>& ModalsSeen() const { return seen_; }

  // ---- Popup menus ----
  // The next popup menu that is tracked is answered with a tap on the item
  // of this command (in the popup itself), or with this input (stylus and
  // key injection, input::) for the menu's own loop to handle. Answers are
  // used in order; a menu that finds none, or no such item, is cancelled.
  void AnswerNextMenu(UINT command);
  void AnswerNextMenuWithInput(std::function<void()> input);
  struct MenuSeen {
    HWND owner;                       // the window the menu reports to
    std::vector<std::u16string> items;  // "id text" a line, "-" for a separator, [grayed] [checked]
    UINT answer;                      // the command tapped; 0 when cancelled or answered by input
  };
  const std::vector<MenuSeen>& MenusSeen() const { return menusSeen_; }

  // ---- Looking ----
  // The window tree of this process (top-level windows front to back, or
  // one window and its descendants), one window a line, children indented:
  //   Class "text" id=5 [l,t,r,b] style=0x50000000 ex=0x0 visible enabled focused
  // Rectangles are screen coordinates; UTF-8.
  std::string DumpTree(HWND root = nullptr) const;
  // The first window (depth first, front to back) with this class and/or
  // text (null: any).
  HWND Find(const char16_t* className, const char16_t* text) const;
  // The control with this id among the window's descendants (depth first),
  // or among every top-level window's when `root` is null.
  HWND FindById(int id, HWND root = nullptr) const;
  // Writes the screen as a PNG at a host path.
  bool Screenshot(const std::string& hostPath) const;
  // The screen, one window's rectangle (frame included) or a rectangle in
  // screen coordinates, cut to the screen; empty when nothing is left.
  Image Capture() const;
  Image Capture(HWND hwnd) const;
  Image Capture(const RECT& screenRect) const;
  // Compares a picture with a reference PNG: equal size and every channel of
  // every pixel within `tolerance`. With CORVANE_UPDATE_SCREENSHOTS set the
  // reference is rewritten from the picture first. On a mismatch the picture
  // is written beside the reference as <name>.actual.png and `why` says how
  // it differs.
  static bool MatchesReference(const Image& shot, const std::string& referencePath, std::string* why,
                               int tolerance = 8);

 private:
  void OnModal(HWND dialog);
  void OnMenu(HWND menuWindow);
  POINT Centre(HWND hwnd) const;
  void Stylus(StylusAction action, POINT p);

  WindowInput input_;

  struct ModalAnswer {
    int buttonId;
    std::function<void(HWND)> steps;
  };
  std::deque<ModalAnswer> answers_;
  std::vector<ModalSeen> seen_;
  struct MenuAnswer {
    UINT command;
    std::function<void()> input;
  };
  std::deque<MenuAnswer> menuAnswers_;
  std::vector<MenuSeen> menusSeen_;
};

}  // namespace plat::test
