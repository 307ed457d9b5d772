// The caret: one per thread, owned by one window of that thread, drawn by
// inverting its rectangle in the owner's client area and blinking on the
// shared clock (a timer of the owner's thread). Painting of the thread's
// windows takes it off the screen and puts it back (BeginPaint/EndPaint), so
// the inversion never lands on fresh pixels. Call from the owner's thread;
// calls about a caret of another thread fail.
#pragma once
#include "platform/windows/WinTypes.h"

namespace plat {

// Replaces the thread's caret with a new one for the window, hidden (one
// ShowCaret shows it) at (0, 0). Width or height 0: the system's border size.
// A bitmap gives the caret its size; (HBITMAP)1 asks for a grey caret.
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
// Hiding counts: each HideCaret needs a ShowCaret before the caret shows
// again. hwnd null means the thread's caret whatever its owner; otherwise
// the owner must match (FALSE else).
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);
// Client coordinates of the owner.
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(POINT* point);
// Milliseconds between the caret's on and off phases (500 by default).
UINT GetCaretBlinkTime();
BOOL SetCaretBlinkTime(UINT milliseconds);

}  // namespace plat
