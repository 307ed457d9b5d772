// Shared by the frame painting and the scroll bars: drawing a window's bar,
// following the stylus after a down on a bar or a caption button.
#pragma once
#include "platform/windows/WinTypes.h"

namespace plat::win {

enum class TrackEvent { kMove, kUp, kTimeout };
// The next stylus event of a tracking started by a down on `hwnd` (client
// messages when `client`, else non-client ones), judged by the events' own
// times: kTimeout when the next event comes after *deadline (or the
// clock reached it first). A lift that never comes (the stylus went up
// elsewhere) ends as kUp.
TrackEvent NextTrackEvent(HWND hwnd, bool client, const DWORD* deadline, POINT* screen, DWORD* time);

void TrackWindowScrollBar(HWND hwnd, int bar, POINT screen);
void DrawWindowScrollBar(HWND hwnd, HDC dc, const RECT& r, int bar, bool enabled);
LRESULT ScrollBarControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace plat::win
