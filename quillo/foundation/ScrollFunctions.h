// Vertical scrolling of a dialog or page by moving its child windows: the
// window's vertical bar tracks how far they have moved, and `offset` (the
// caller's field) is the sum of all moves (content up by d adds -d). Shared
// by the scrolling bases and the message pages. UI thread only.
#pragma once
#include "platform/windows/WinTypes.h"

// The bar's position; 0 when it cannot be read.
int GetScrollPosition(plat::HWND hwnd, int bar);
// Moves every child by dy pixels; nothing without a window.
void ScrollChildren(plat::HWND hwnd, int dy);
// The focused window's screen rectangle when it lies inside `hwnd`.
bool GetFocusedChildRect(plat::HWND hwnd, plat::RECT* out);
// Posts a thumb request that brings the screen rectangle inside the client
// area, so it runs after the message that moved the focus.
void ScrollRectIntoView(plat::HWND hwnd, const plat::RECT& screenRect);
// Range from the children (hidden ones too); when the window grew while
// scrolled, moves the content down into the new space, never past its start.
void UpdateScrollRange(int* offset, plat::HWND hwnd, plat::UINT sizeType, int width, int height, int bottomMargin);
// WM_VSCROLL: line steps of 10, page steps of 30, never before the start.
void HandleVerticalScroll(int* offset, plat::HWND hwnd, plat::UINT code, int position);
// WM_MOUSEWHEEL moves 3 * step whatever the delta; other messages are left.
void HandleMouseWheelScroll(const plat::MSG* msg, plat::HWND hwnd, int step);
// Where a window of this size goes: centred on the screen, moved up above
// the input panel when that is shown (and cut to the height left above it).
plat::RECT CenteredOnScreen(int width, int height);
// Puts the window there.
void CenterWindowOnScreen(plat::HWND hwnd, int width, int height);
void DebugPrintFreeMemory();
