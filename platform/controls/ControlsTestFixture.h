// Test fixture of the control tests: a dialog made from a template of
// controls, a log of what its procedure heard (commands with their
// notification codes, owner-draw records), and keys pumped through the
// dialog manager as a dialog's loop does. Test code only.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/SystemColors.h"
#include "platform/testdriver/TestDriver.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/windows/Controls.h"
#include "platform/windows/Dialog.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/Windows.h"

namespace plat::test {

struct Command {
  int id;
  WORD code;
  bool operator==(const Command&) const = default;
};
// Lets gtest print a differing command as its id and code instead of raw bytes.
inline std::ostream& operator<<(std::ostream& os, const Command& c) { return os << "{" << c.id << ", " << c.code << "}"; }

struct DrawRecord {
  UINT ctlType, ctlId, itemId, action, state;
  uintptr_t data;
  RECT rc;
};

struct ControlLog {
  std::vector<Command> commands;
  std::vector<DrawRecord> draws;
  int measureHeight = 0;  // answered to WM_MEASUREITEM when not 0
  int measures = 0;
};

// Points into the running fixture: set in SetUp and cleared in TearDown. The dialog procedure
// works without it and then just records nothing.
inline ControlLog* g_controlLog = nullptr;

// Stands in for a program's dialog procedure. Commands are split into id (low word) and
// notification code (high word) and logged in the order of arrival.
inline INT_PTR LoggingDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ControlLog* log = g_controlLog;
  switch (msg) {
    case WM_INITDIALOG: return TRUE;
    case WM_COMMAND:
      if (log) log->commands.push_back({LOWORD(wParam), HIWORD(wParam)});
      return TRUE;
    case WM_DRAWITEM: {
      const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (log) log->draws.push_back({d->CtlType, d->CtlID, d->itemID, d->itemAction, d->itemState, d->itemData, d->rcItem});
      // The colour depends on the focus state alone, so an owner-drawn item's focus can be told
      // from its pixels.
      FillRect(d->hDC, &d->rcItem, GetSysColorBrush((d->itemState & ODS_FOCUS) ? COLOR_HIGHLIGHT : COLOR_BTNSHADOW));
      return TRUE;
    }
    case WM_MEASUREITEM: {
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (log) {
        ++log->measures;
        if (log->measureHeight) m->itemHeight = static_cast<UINT>(log->measureHeight);
      }
      return TRUE;
    }
    default: return FALSE;
  }
}

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScreenSize(480, 640);
    g_controlLog = &log_;
  }
  void TearDown() override {
    // Cleared before the windows go, so messages sent during their destruction are not written to
    // the log.
    g_controlLog = nullptr;
    for (HWND h : LocalTopLevelWindows()) DestroyWindow(h);
  }

  static DialogTemplate Frame(int16_t cx = 220, int16_t cy = 280) {
    DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.pointSize = 9;
    t.faceName = u"ＭＳ Ｐゴシック";
    t.cx = cx;
    t.cy = cy;
    return t;
  }
  // Controls are created in the order they are added, which also sets the tab order and the extent
  // of WS_GROUP groups.
  static void Add(DialogTemplate& t, const char16_t* cls, const char16_t* text, int id, DWORD style, int16_t x,
                  int16_t y, int16_t cx, int16_t cy) {
    t.items.push_back({style | WS_VISIBLE, 0, x, y, cx, cy, id, cls, text});
  }

  HWND Show(const DialogTemplate& t) {
    dialog_ = CreateDialogIndirectParamW(nullptr, &t, nullptr, LoggingDlgProc, 0);
    EXPECT_NE(dialog_, nullptr);
    driver_.PumpUntilIdle();
    // What creation and the first paint sent is dropped, so a test sees just what its own actions
    // cause.
    log_.commands.clear();
    log_.draws.clear();
    return dialog_;
  }
  HWND Item(int id) const { return GetDlgItem(dialog_, id); }

  // Keys as a dialog's loop handles them: through the dialog manager.
  void Press(UINT vk, bool shift = false) {
    // Shift goes down before the key and stays down until the first pump is over, since the
    // controls ask for its state while they handle the key.
    if (shift) input::InjectKey(VK_SHIFT, true);
    input::InjectKey(vk, true);
    PumpDialog();
    input::InjectKey(vk, false);
    if (shift) input::InjectKey(VK_SHIFT, false);
    PumpDialog();
  }
  void PumpDialog() {
    MSG m;
    // The bound ends the loop even when handling a message keeps posting new ones.
    for (int i = 0; i < 10000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
      // Keys the dialog manager takes, such as Tab, must not be dispatched a second time; the rest
      // go the usual way.
      if (!dialog_ || !IsDialogMessageW(dialog_, &m)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
    }
  }
  // The centre of a control (or a point inside it) on the screen.
  static POINT At(HWND hwnd, int dx = -1, int dy = -1) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    // A negative offset means the centre on that axis: edges at 10 and 30 give 20, while dx = 3
    // gives 13.
    return POINT{dx < 0 ? (r.left + r.right) / 2 : r.left + dx, dy < 0 ? (r.top + r.bottom) / 2 : r.top + dy};
  }
  void Tap(POINT p) { driver_.TapAt(p.x, p.y); }

  TestDeviceRoot root_;
  TestDriver driver_;
  ControlLog log_;
  HWND dialog_ = nullptr;
};

}  // namespace plat::test
