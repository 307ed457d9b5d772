// Shared plumbing of the standard controls; see ControlState_private.h.
#include "platform/controls/ControlState_private.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/windows/RecentByWindow.h"

namespace plat::ctl {

namespace {

// Counts changes to the state slots. A remembered pointer is kept and looked up under the
// generation it was read in, so raising the count retires what was remembered before.
std::atomic<uint64_t> g_stateGeneration{1};
struct StateTag;
using KnownStates = RecentByWindow<StateTag, void*, 16>;

}  // namespace

void* StateSlot(HWND hwnd) {
  // Taken before the slot is read, so a pointer fetched while the slot is being changed is filed
  // under the older number and not found again. A null state is not kept; it is read from the
  // window each time.
  const uint64_t generation = g_stateGeneration.load(std::memory_order_acquire);
  void* state = nullptr;
  if (KnownStates::Find(hwnd, generation, &state)) return state;
  state = reinterpret_cast<void*>(GetWindowLongW(hwnd, kStateSlot));
  if (state) KnownStates::Keep(hwnd, state, generation);
  return state;
}

void SetStateSlot(HWND hwnd, void* state) {
  // The two bumps enclose the write. The first retires pointers remembered so far, the second
  // retires an old pointer that was read and kept between the first bump and the write.
  g_stateGeneration.fetch_add(1, std::memory_order_acq_rel);
  SetWindowLongW(hwnd, kStateSlot, reinterpret_cast<LONG_PTR>(state));
  g_stateGeneration.fetch_add(1, std::memory_order_acq_rel);
}

HBRUSH ControlColors(HWND hwnd, HDC dc, UINT ctlColorMessage) {
  HWND parent = GetParent(hwnd);
  LRESULT r = parent ? SendMessageW(parent, ctlColorMessage, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd))
                     : DefWindowProcW(hwnd, ctlColorMessage, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd));
  if (!r) r = DefWindowProcW(hwnd, ctlColorMessage, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd));
  return reinterpret_cast<HBRUSH>(r);
}

bool CoversArea(HBRUSH brush) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(brush);
  // FillRect also takes such small numbers in place of a handle; they are no GDI objects, so they
  // are answered before GetObject is asked.
  if (v >= 1 && v <= 64) return true;  // a system colour index + 1
  LOGBRUSH lb{};
  return brush && GetObject(brush, sizeof lb, &lb) == int(sizeof lb) && lb.lbStyle != BS_NULL;
}

int FontHeight(HFONT font) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, FontOr(font));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  DeleteDC(dc);
  return std::max(1, static_cast<int>(tm.tmHeight + tm.tmExternalLeading));
}

namespace {

bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

HWND BeneathPoint(HWND hwnd, POINT screen) {
  // GW_HWNDNEXT walks down the z-order, so the first visible sibling holding the point is the
  // topmost one below hwnd.
  for (HWND s = GetWindow(hwnd, GW_HWNDNEXT); s; s = GetWindow(s, GW_HWNDNEXT)) {
    if (!(StyleOf(s) & WS_VISIBLE)) continue;
    RECT r{};
    GetWindowRect(s, &r);
    if (Contains(r, screen)) return s;
  }
  return GetParent(hwnd);
}

}  // namespace

bool PassStylusThrough(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, HWND* heldTarget) {
  if (msg != WM_LBUTTONDOWN && msg != WM_LBUTTONDBLCLK && msg != WM_MOUSEMOVE && msg != WM_LBUTTONUP) return false;
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ClientToScreen(hwnd, &p);
  // Chosen on the press and held, so the moves and the release reach the same window even when the
  // stylus has left it.
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) *heldTarget = BeneathPoint(hwnd, p);
  HWND target = *heldTarget;
  if (msg == WM_LBUTTONUP) *heldTarget = nullptr;
  if (!target || !IsWindow(target)) return true;
  ScreenToClient(target, &p);
  SendMessageW(target, msg, wParam, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
  return true;
}

int CopyTextBounded(const std::u16string& text, char16_t* buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  int n = std::min(static_cast<int>(text.size()), capacity - 1);
  if (n > 0) std::memcpy(buffer, text.data(), static_cast<size_t>(n) * sizeof(char16_t));
  buffer[n] = 0;
  return n;
}

}  // namespace plat::ctl
