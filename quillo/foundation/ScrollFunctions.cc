/*
 * Scrolls a window by shifting its children and keeping the bar's position and the caller's offset
 * in step with them. Wheel and focus requests do not move anything themselves: they compute a
 * target and send or post it as WM_VSCROLL, whose handling belongs in HandleVerticalScroll, where
 * the target is clamped. UpdateScrollRange measures the children where they now stand, so it
 * depends on the offset matching the moves made so far.
 */
#include "quillo/foundation/ScrollFunctions.h"

#include <algorithm>
#include <climits>
#include <string>

#include "platform/debug/DebugOutput.h"
#include "platform/drawing/SystemColors.h"
#include "platform/memory/MemoryStatus.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Metrics.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/Windows.h"

using namespace plat;

namespace {

// The request's position travels in a 16-bit word; read it signed so that a
// target above the start (a wheel near the top) stays below 0.
WPARAM ThumbRequest(WORD code, int position) {
  // A target of -20 travels as 0xFFEC and gives -20 again when read as int16_t. Targets must fit
  // in -32768 to 32767.
  return MAKEWPARAM(code, static_cast<WORD>(static_cast<int16_t>(position)));
}

}  // namespace

int GetScrollPosition(HWND hwnd, int bar) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_POS;
  if (!GetScrollInfo(hwnd, bar, &info)) return 0;
  return info.nPos;
}

void ScrollChildren(HWND hwnd, int dy) {
  if (hwnd == nullptr) return;
  ScrollWindowEx(hwnd, 0, dy, nullptr, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN);
}

bool GetFocusedChildRect(HWND hwnd, RECT* out) {
  if (hwnd == nullptr) return false;
  HWND focus = GetFocus();
  // IsChild accepts descendants at any depth but not the window itself, so focus on `hwnd` gives
  // false.
  if (focus == nullptr || !IsChild(hwnd, focus)) return false;
  return GetWindowRect(focus, out) != FALSE;
}

void ScrollRectIntoView(HWND hwnd, const RECT& screenRect) {
  RECT r = screenRect;
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
  RECT client;
  GetClientRect(hwnd, &client);
  // How far the rectangle sticks out, in client pixels. In a client 200 high, a rectangle from 190
  // to 230 gives 30, so a bar at 40 is asked to go to 70.
  int delta = 0;
  if (r.top < client.top) delta = r.top - client.top;
  if (r.bottom > client.bottom) delta += r.bottom - client.bottom;
  if (delta == 0) return;
  PostMessageW(hwnd, WM_VSCROLL, ThumbRequest(SB_THUMBTRACK, GetScrollPosition(hwnd, SB_VERT) + delta), 0);
}

void UpdateScrollRange(int* offset, HWND hwnd, UINT, int, int, int bottomMargin) {
  int smallestTop = INT_MAX;
  int largestBottom = INT_MIN;
  for (HWND child = GetWindow(hwnd, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
    smallestTop = std::min(smallestTop, static_cast<int>(r.top));
    largestBottom = std::max(largestBottom, static_cast<int>(r.bottom));
  }
  if (smallestTop == INT_MAX) smallestTop = largestBottom = 0;
  RECT client;
  GetClientRect(hwnd, &client);
  // The offset marks where the content's origin now lies, which keeps the margin above the first
  // child in the range. With that child laid out at 8 and the content scrolled by 50, the child is
  // at -42 but the content starts at -50.
  int contentTop = std::min(smallestTop, *offset);
  int contentBottom = largestBottom + bottomMargin;
  if (contentTop < client.top && contentBottom < client.bottom) {
    // Fills the free space below but stops when the content's start reaches the top. Content from
    // -50 to 180 in a client 200 high moves down by min(50, 20) = 20.
    int d = std::min(-contentTop, static_cast<int>(client.bottom) - contentBottom);
    ScrollChildren(hwnd, d);
    *offset += d;
  }
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  // Still valid after the move above, since both ends shifted by the same amount.
  info.nMax = contentBottom - contentTop;
  // The extra 1 makes the bar's last position nMax - height, the same end HandleVerticalScroll
  // uses. SetScrollInfo clamps the old position to it: with a range of 230 and a height of 200, a
  // bar at 50 drops to 30, matching the move by 20.
  info.nPage = static_cast<UINT>(client.bottom - client.top + 1);
  info.nPos = GetScrollPosition(hwnd, SB_VERT);
  SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
}

void HandleVerticalScroll(int* offset, HWND hwnd, UINT code, int position) {
  RECT client;
  GetClientRect(hwnd, &client);
  const int h = client.bottom - client.top;
  const int p = GetScrollPosition(hwnd, SB_VERT);
  int min = 0;
  int max = 0;
  GetScrollRange(hwnd, SB_VERT, &min, &max);
  int n = p;
  switch (code) {
    case SB_LINEUP:
      n = std::max(min, p - 10);
      break;
    case SB_LINEDOWN:
      // With content shorter than the client, max - h is negative and would become the new
      // position.
      if (max - min < h) return;
      n = std::min(max - h, p + 10);
      break;
    case SB_PAGEUP:
      n = std::max(min, p - 30);
      break;
    case SB_PAGEDOWN:
      // Content shorter than the client would give a negative end.
      n = std::max(0, std::min(max - h, p + 30));
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      // Requests from the wheel or a focus change arrive unclamped, so both ends are enforced
      // here.
      n = std::max(0, std::min(position, max - h));
      break;
    case SB_TOP:
      n = min;
      break;
    case SB_BOTTOM:
      n = std::max(0, max - h);
      break;
    default:
      return;
  }
  if (n == p) return;
  SetScrollPos(hwnd, SB_VERT, n, TRUE);
  // Children move against the bar: going from 40 to 50 shifts them, and the offset, by -10.
  ScrollChildren(hwnd, p - n);
  *offset += p - n;
  InvalidateRect(hwnd, nullptr, FALSE);
}

void HandleMouseWheelScroll(const MSG* msg, HWND hwnd, int step) {
  if (msg->message != WM_MOUSEWHEEL) return;
  const int p = GetScrollPosition(hwnd, SB_VERT);
  // The wheel delta is signed; without the cast, -120 would read as 65416 and scroll up.
  const auto delta = static_cast<int16_t>(HIWORD(msg->wParam));
  const int target = delta > 0 ? p - 3 * step : p + 3 * step;
  SendMessageW(hwnd, WM_VSCROLL, ThumbRequest(SB_THUMBPOSITION, target), 0);
}

RECT CenteredOnScreen(int width, int height) {
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  return KeepInVisibleDesktop(RECT{x, y, x + width, y + height});
}

void CenterWindowOnScreen(HWND hwnd, int width, int height) {
  const RECT r = CenteredOnScreen(width, height);
  // The size is taken from the rectangle because the height may have been cut. The null second
  // argument equals HWND_TOP, so the window also comes to the front of its z-order.
  SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_FRAMECHANGED);
}

void DebugPrintFreeMemory() {
  MemoryStatus status{};
  GlobalMemoryStatus(&status);
  OutputDebugStringA("=== Memory " + std::to_string(static_cast<int>(status.availPhys)) + "\r\n");
}
