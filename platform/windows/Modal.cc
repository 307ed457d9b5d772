// Modal loops. Loop state lives in a table under State::mu; thread-safe.
#include "platform/windows/Modal.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/windows/Messages.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/Windows.h"
#include "platform/windows/WindowSystem_private.h"

namespace plat {
using namespace win;

namespace {

// Runs nested message loops for dialogs and records how they end. A table keyed by window holds
// each loop's state under State::mu; EndDialog only marks the entry and wakes the queue, and
// RunModalLoop tests the mark before it takes another message. The mark may be set before the loop
// starts, in which case the dialog is never shown. A second, per-thread stack tells the test
// functions which loop is innermost.
struct LoopState {
  bool running = false;
  bool ended = false;
  INT_PTR result = 0;
};

// Call with State::mu held. The map is never freed, so it outlives the destruction of statics at
// exit.
std::map<HWND, LoopState>& Loops() {
  static auto* loops = new std::map<HWND, LoopState>;
  return *loops;
}

// The modal loops running on this thread, innermost last.
struct RunningLoop {
  HWND dialog;
  // Borrowed from the running RunModalLoop call, which pops the entry before it returns.
  const std::function<bool(MSG*)>* filter;
};
thread_local std::vector<RunningLoop> t_loops;

std::function<void(HWND)>& ModalHook() {
  static auto* hook = new std::function<void(HWND)>;
  return *hook;
}

}  // namespace

namespace win {

void NotifyModalStarted(HWND hwnd) {
  std::function<void(HWND)> hook;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    // Copied so the hook runs with the lock released; it could not call window functions that take
    // the same mutex otherwise.
    hook = ModalHook();
  }
  if (hook) hook(hwnd);
}

}  // namespace win

namespace test {
void SetModalStartHook(std::function<void(HWND)> hook) {
  std::lock_guard<std::mutex> lock(S().mu);
  ModalHook() = std::move(hook);
}

bool FilterModalMessage(MSG* msg) {
  if (t_loops.empty() || !*t_loops.back().filter) return false;
  return (*t_loops.back().filter)(msg);
}

bool InnermostModalEnded() {
  if (t_loops.empty()) return false;
  std::lock_guard<std::mutex> lock(S().mu);
  const HWND dialog = t_loops.back().dialog;
  // A destroyed dialog counts as ended, since its loop stops at the next test.
  if (!FindLocked(dialog)) return true;
  auto it = Loops().find(dialog);
  return it != Loops().end() && it->second.ended;
}
}  // namespace test

INT_PTR RunModalLoop(HWND dialog, const std::function<bool(MSG*)>& filter) {
  if (!IsWindow(dialog)) return -1;
  HWND owner = GetWindow(dialog, GW_OWNER);
  // An owner that was already disabled, by an outer box for instance, must stay so when this loop
  // ends.
  bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  // Disabling the owner drops its focus, and what the owner last remembered
  // may be older: the focus goes back where it was when the box ends.
  HWND ownerFocus = GetFocus();
  if (!owner || (ownerFocus != owner && !IsChild(owner, ownerFocus))) ownerFocus = nullptr;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    // Keeps an entry that an earlier EndDialog made, with its mark and result.
    LoopState& st = Loops()[dialog];
    st.running = true;
  }
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  auto endedOrGone = [&](INT_PTR* result) {
    std::lock_guard<std::mutex> lock(S().mu);
    if (!FindLocked(dialog)) {
      *result = -1;
      return true;
    }
    LoopState& st = Loops()[dialog];
    if (st.ended) {
      *result = st.result;
      return true;
    }
    return false;
  };
  INT_PTR result = -1;
  static const std::function<bool(MSG*)> kNoFilter;
  t_loops.push_back({dialog, filter ? &filter : &kNoFilter});
  if (!endedOrGone(&result)) {
    ShowWindow(dialog, SW_SHOW);
    NotifyModalStarted(dialog);
    MSG msg;
    while (!endedOrGone(&result)) {
      if (!GetMessageW(&msg, nullptr, 0, 0)) {
        // The quit message has been consumed here, so it is posted again for the loop outside this
        // one.
        PostQuitMessage(static_cast<int>(msg.wParam));
        result = -1;
        break;
      }
      if (filter && filter(&msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  t_loops.pop_back();
  {
    std::lock_guard<std::mutex> lock(S().mu);
    // A mark left behind would end the next loop for this window at once.
    Loops().erase(dialog);
  }
  // The owner is enabled before the dialog is hidden, so that it can take the activation the
  // dialog gives up.
  if (ownerWasEnabled && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(dialog)) ShowWindow(dialog, SW_HIDE);
  if (ownerFocus && GetActiveWindow() == owner && IsWindowVisible(ownerFocus) && IsWindowEnabled(ownerFocus))
    SetFocus(ownerFocus);
  return result;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  std::shared_ptr<Queue> q;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    Window* w = FindLocked(dialog);
    if (!w) return FALSE;
    LoopState& st = Loops()[dialog];
    st.ended = true;
    st.result = result;
    q = w->queue;
    q->cv.notify_all();
  }
  PostMessageW(dialog, WM_NULL, 0, 0);  // wakes the loop
  return TRUE;
}

bool IsInModalLoop(HWND dialog) {
  std::lock_guard<std::mutex> lock(S().mu);
  auto it = Loops().find(dialog);
  return it != Loops().end() && it->second.running && !it->second.ended;
}

HWND CreateDialogWindow(HWND owner, DLGPROC proc, LPARAM initParam, const char16_t* title, DWORD style,
                        const RECT& rect) {
  HWND hwnd = CreateWindowExW(0, u"Dialog", title, style & ~WS_VISIBLE, rect.left, rect.top, rect.right - rect.left,
                              rect.bottom - rect.top, owner, nullptr, nullptr, nullptr);
  if (!hwnd) return nullptr;
  // The procedure must be stored before WM_INITDIALOG is sent, or it would miss that message.
  SetWindowLongW(hwnd, DWL_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  SendMessageW(hwnd, WM_INITDIALOG, 0, initParam);
  if (IsWindow(hwnd) && (style & WS_VISIBLE)) ShowWindow(hwnd, SW_SHOW);
  // The procedure may destroy the window during WM_INITDIALOG; the caller then gets null.
  return IsWindow(hwnd) ? hwnd : nullptr;
}

}  // namespace plat
