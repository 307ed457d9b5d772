// Tap-and-hold recognition and the input panel state. Thread-safe.
#include "platform/shell/Shell.h"

#include <atomic>
#include <cstdlib>
#include <vector>

#include "platform/shell/ShellScreen.h"
#include "platform/shell/ShellScreen_private.h"
#include "platform/time/Time.h"
#include "platform/windows/Metrics.h"
#include "platform/windows/Messages.h"
#include "platform/windows/WindowInput.h"
#include "platform/windows/Windows.h"

namespace plat {

namespace {
// Holds the last state asked for; SipShowIM swaps it in one step, so of two equal requests only
// the first does the work.
std::atomic<bool> g_sipShown{false};

// Windows that fill the work area end above the shown panel and fill it
// again when the panel goes, as the shell's full-screen windows do.
void FitWindowsToInputPanel(bool shown) {
  struct Fit {
    RECT from;
    std::vector<HWND> windows;
  };
  // A window is moved only if all four of its edges match the area being left, so windows of other
  // sizes keep their place. Matches are collected first and moved afterwards, which keeps the
  // moves out of the enumeration.
  const RECT work = GetWorkArea();
  RECT above = work;
  above.bottom = GetInputPanelRect().top;
  Fit fit{shown ? work : above, {}};
  const RECT to = shown ? above : work;
  EnumWindows(
      [](HWND h, LPARAM l) -> BOOL {
        auto* f = reinterpret_cast<Fit*>(l);
        RECT r{};
        if (GetWindowRect(h, &r) && r.left == f->from.left && r.top == f->from.top && r.right == f->from.right &&
            r.bottom == f->from.bottom)
          f->windows.push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&fit));
  for (HWND h : fit.windows)
    SetWindowPos(h, nullptr, to.left, to.top, to.right - to.left, to.bottom - to.top, SWP_NOZORDER | SWP_NOACTIVATE);
}
}  // namespace

DWORD SHRecognizeGesture(SHRGINFO* info) {
  if (!info || !IsWindow(info->hwndClient)) return 0;
  HWND hwnd = info->hwndClient;
  const DWORD hold = (info->dwFlags & SHRG_LONGDELAY) ? kLongHoldMilliseconds : kHoldMilliseconds;
  // The hold is counted from the time of the stylus message being handled, so a late call doesn't
  // lengthen it.
  const DWORD downTime = GetMessageTime();
  POINT down = info->ptDown;
  DWORD deadline = downTime + hold;
  bool recognised = false;
  for (;;) {
    MSG m;
    bool decided = false;
    // Look at the stylus input that followed, in order, without taking it.
    if (PeekMessageW(&m, nullptr, WM_MOUSEMOVE, WM_LBUTTONUP, PM_NOREMOVE)) {
      // The time is judged before the kind of message: with a 500 ms hold, a lift at 520 ms is
      // still a hold and one at 480 ms is not. The signed difference survives the wrap of the tick
      // count: 0xFFFFFFF0 against a deadline of 0x10 gives -32, not yet due.
      if (static_cast<int32_t>(m.time - deadline) >= 0) {
        recognised = true;  // the stylus was still down when the time was up
        decided = true;
      } else if (m.message == WM_LBUTTONUP) {
        decided = true;
      } else if (m.message == WM_MOUSEMOVE) {
        POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
        // The position is relative to the window that got the move, so it is converted before it
        // is compared with the down point.
        if (m.hwnd != hwnd) MapWindowPoints(m.hwnd, hwnd, &p, 1);
        if (std::abs(p.x - down.x) > kHoldTolerance || std::abs(p.y - down.y) > kHoldTolerance) {
          decided = true;
        } else {
          // Left in the queue, this move would be found again on the next round and hide the input
          // behind it.
          PeekMessageW(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);  // a small wobble
          continue;
        }
      } else {
        decided = true;
      }
    } else if (static_cast<int32_t>(GetTickCount() - deadline) >= 0) {
      recognised = true;
      decided = true;
    }
    if (decided) break;
    DWORD now = GetTickCount();
    // Never less than 1: if the deadline passes between the check and here, the unsigned
    // difference would become an enormous wait.
    MsgWaitForMessages(static_cast<int32_t>(deadline - now) > 0 ? deadline - now : 1);
  }
  if (!recognised) return 0;
  if (info->dwFlags & SHRG_NOTIFYPARENT) {
    HWND parent = GetParent(hwnd);
    if (parent) {
      // The header comes first because the receiver of WM_NOTIFY reads lParam as an NMHDR.
      struct NMRGINFO {
        NMHDR hdr;
        POINT ptAction;
        DWORD dwItemSpec;
      } nm{{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), GN_CONTEXTMENU}, down, 0};
      ClientToScreen(hwnd, &nm.ptAction);
      SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID(hwnd)), reinterpret_cast<LPARAM>(&nm));
    }
  }
  return GN_CONTEXTMENU;
}

BOOL SHInitExtraControls() { return TRUE; }

BOOL SipShowIM(DWORD flags) {
  bool show = (flags & SIPF_ON) != 0;
  if (g_sipShown.exchange(show) == show) return TRUE;
  SetInputPanelBand(show ? kInputPanelHeight : 0);
  FitWindowsToInputPanel(show);
  shell::UpdateBars();
  HWND active = GetForegroundWindow();
  // Sent last, when the windows and bars already have their new places.
  if (active) SendMessageW(active, WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
  return TRUE;
}

bool IsInputPanelShown() { return g_sipShown.load(); }

void InstallInputPanelKey() {
  WindowInput::SetInputPanelToggle([] { SipShowIM(IsInputPanelShown() ? SIPF_OFF : SIPF_ON); });
}

}  // namespace plat
