// Shared plumbing of the standard controls: the per-window state object kept
// in the window's extra bytes, notifications to the parent, the control's
// font and colours, and handing taps on see-through controls to what lies
// beneath. UI thread only, as the controls are.
#pragma once
#include <string>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"

namespace plat::ctl {

// Every control keeps its state object's pointer in the first extra bytes.
inline constexpr int kStateSlot = 0;
inline constexpr int kStateExtra = static_cast<int>(sizeof(LONG_PTR));

// The state pointer of a control; every message a control gets asks for it,
// so a thread keeps the last few it read until any control's state is made
// or deleted.
void* StateSlot(HWND hwnd);
void SetStateSlot(HWND hwnd, void* state);

template <typename T>
T* StateOf(HWND hwnd) {
  return static_cast<T*>(StateSlot(hwnd));
}

// Made on WM_NCCREATE, deleted on WM_NCDESTROY; null outside that span.
template <typename T>
T* AttachState(HWND hwnd, UINT msg) {
  if (msg == WM_NCCREATE) {
    T* s = new T();
    SetStateSlot(hwnd, s);
    return s;
  }
  T* s = StateOf<T>(hwnd);
  if (msg == WM_NCDESTROY && s) {
    SetStateSlot(hwnd, nullptr);
    delete s;
    return nullptr;
  }
  return s;
}

inline DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

// WM_COMMAND with the control's id and a notification code, sent to the parent.
inline void NotifyParent(HWND hwnd, WORD code) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), code),
               reinterpret_cast<LPARAM>(hwnd));
}

// The font a control draws with: the one WM_SETFONT gave, else the system font.
inline HFONT FontOr(HFONT font) { return font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT)); }

// Asks the parent for the colours (WM_CTLCOLOR*); the parent's answer sets the
// context's text and background colours and gives the brush to fill with.
HBRUSH ControlColors(HWND hwnd, HDC dc, UINT ctlColorMessage);
// Whether FillRect with the brush covers the area: not with none or a hollow one.
bool CoversArea(HBRUSH brush);

// Line height of a font: what one text line takes.
int FontHeight(HFONT font);

// A see-through control (a group box, a static without SS_NOTIFY) passes the
// stylus to the window beneath: the next sibling under the point, else the
// parent. Answers true when the message was a stylus message it passed on.
bool PassStylusThrough(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, HWND* heldTarget);

// Copies text into a caller's buffer of `capacity` units: cut at
// capacity - 1 and terminated; the answer is the number of units copied.
int CopyTextBounded(const std::u16string& text, char16_t* buffer, int capacity);

}  // namespace plat::ctl
