// Device contexts of windows: every window draws straight onto the screen
// surface (platform/drawing/Screen.h) through a context whose origin is its
// client area's top-left corner and which draws only on the visible part of
// the client area (not under windows in front, nor under the children of a
// WS_CLIPCHILDREN window); BeginPaint narrows that to the invalid region and
// validates it. Call from the window's own thread.
#pragma once
#include "platform/drawing/GdiTypes.h"
#include "platform/windows/WinTypes.h"

namespace plat {

class Region;

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;  // the background still needs erasing (WM_ERASEBKGND answered 0)
  RECT rcPaint;  // bounding box of the area to paint, client coordinates
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

// Sends WM_ERASEBKGND first when the invalidation asked for erasing; the
// default handling fills the client area with the class's background brush
// (a brush, or a system colour index + 1 as in (HBRUSH)(COLOR_WINDOW + 1)).
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
// A context on the visible client area (hwnd null: the whole screen).
// Release it with ReleaseDC.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);

// The invalid region as a region: InvalidateRgn adds one (client
// coordinates; null: the whole client area); GetUpdateRgn copies the
// invalid region into `region` and answers NULLREGION, SIMPLEREGION or
// COMPLEXREGION (0 for a bad handle or region).
BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase);
int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase);

// The visible part of a window's client area in screen coordinates (empty
// when the window or a parent is hidden).
Region GetVisibleClientRegion(HWND hwnd);

}  // namespace plat
