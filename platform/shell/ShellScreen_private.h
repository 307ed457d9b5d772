// Between the shell's screen and its menu bars and input panel: the bars'
// look and the foreground bookkeeping they share.
#pragma once
#include "platform/windows/WinTypes.h"

namespace plat::shell {

// Brings the bars in line with the foreground window: the title bar shown
// (unless the window hid it) and repainted, the owner's menu bar shown over
// the soft-key bar and the others hidden, the input panel shown or hidden.
void UpdateBars();
// The rectangle of the soft-key bar (screen coordinates).
RECT SoftKeyBarRect();
// Fills the soft-key bar's background.
void PaintSoftKeyBackground(HDC dc, const RECT& r);
// A bold font of the bars (delete it).
HFONT CreateBarFont();

// The menu bars (MenuBar.cc): the bar a top-level window shows (its own or
// that of a page on show inside it, the newest first; null for none); that
// bar of `owner` shown, all others hidden; every bar placed over the
// soft-key bar.
HWND FrontMenuBarOf(HWND top);
void ShowMenuBarOf(HWND owner);
void PlaceMenuBars();
// A message box's soft keys: its first two answers, labelled as its buttons.
void MakeMessageBoxKeys(HWND box);

}  // namespace plat::shell
