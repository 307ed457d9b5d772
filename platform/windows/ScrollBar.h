// Scroll bars: a window's own bars (WS_VSCROLL, WS_HSCROLL, drawn in its
// frame) and the scroll-bar control (class "ScrollBar", SB_CTL). A tap on a
// bar sends the owner WM_VSCROLL or WM_HSCROLL with the request in the low
// word: the arrows SB_LINEUP/SB_LINEDOWN, the track SB_PAGEUP/SB_PAGEDOWN,
// repeated while the stylus stays down (first after 400 ms, then every
// 100 ms, on the shared clock); dragging the thumb SB_THUMBTRACK with the
// position in the high word and, on the lift, SB_THUMBPOSITION; every lift
// ends with SB_ENDSCROLL. The control also takes the arrow keys, Page Up and
// Down (SB_PAGE*), Home and End (SB_TOP, SB_BOTTOM). Bars never move their
// position themselves: the owner sets it. Call from the window's thread.
#pragma once
#include "platform/windows/WinTypes.h"

namespace plat {

struct SCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
};
inline constexpr UINT SIF_RANGE = 0x0001;
inline constexpr UINT SIF_PAGE = 0x0002;
inline constexpr UINT SIF_POS = 0x0004;
inline constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
inline constexpr UINT SIF_TRACKPOS = 0x0010;
inline constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;
inline constexpr int SB_CTL = 2;
inline constexpr int SB_BOTH = 3;

inline constexpr WORD SB_LINEUP = 0;
inline constexpr WORD SB_LINELEFT = 0;
inline constexpr WORD SB_LINEDOWN = 1;
inline constexpr WORD SB_LINERIGHT = 1;
inline constexpr WORD SB_PAGEUP = 2;
inline constexpr WORD SB_PAGELEFT = 2;
inline constexpr WORD SB_PAGEDOWN = 3;
inline constexpr WORD SB_PAGERIGHT = 3;
inline constexpr WORD SB_THUMBPOSITION = 4;
inline constexpr WORD SB_THUMBTRACK = 5;
inline constexpr WORD SB_TOP = 6;
inline constexpr WORD SB_LEFT = 6;
inline constexpr WORD SB_BOTTOM = 7;
inline constexpr WORD SB_RIGHT = 7;
inline constexpr WORD SB_ENDSCROLL = 8;

inline constexpr UINT ESB_ENABLE_BOTH = 0x0000;
inline constexpr UINT ESB_DISABLE_LTUP = 0x0001;
inline constexpr UINT ESB_DISABLE_RTDN = 0x0002;
inline constexpr UINT ESB_DISABLE_BOTH = 0x0003;
inline constexpr UINT ESB_DISABLE_LEFT = ESB_DISABLE_LTUP;
inline constexpr UINT ESB_DISABLE_UP = ESB_DISABLE_LTUP;
inline constexpr UINT ESB_DISABLE_RIGHT = ESB_DISABLE_RTDN;
inline constexpr UINT ESB_DISABLE_DOWN = ESB_DISABLE_RTDN;

// Styles of the scroll-bar control.
inline constexpr DWORD SBS_HORZ = 0x0000;
inline constexpr DWORD SBS_VERT = 0x0001;
inline constexpr char16_t kScrollBarClass[] = u"ScrollBar";

// Sets the fields the mask names; the page is kept within the range's size
// and the position within min .. max - max(page - 1, 0). A window's bar
// shows when the range can scroll and hides when it cannot (shown disabled
// with SIF_DISABLENOSCROLL). Returns the new position (0 on a bad handle).
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
// Fills the fields the mask names; FALSE on a bad handle or mask.
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);  // the previous position
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max);
// A window's bars (SB_HORZ, SB_VERT, SB_BOTH) or the control (SB_CTL).
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
// Disables arrows (ESB_*); FALSE when nothing changed.
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);

}  // namespace plat
