// Contexts on a surface with an origin and a visible area: what the window
// layer builds GetDC and BeginPaint on. The origin is the device position of
// the window's client (0, 0); the visible area (device coordinates) is the
// part of the client no other window covers, narrowed to the update region
// while painting. UI thread only.
#pragma once
#include "platform/drawing/GdiTypes.h"

namespace plat {

class Region;
class Surface;

// The context draws nowhere outside `visible`. Free it with DeleteDC.
HDC CreateSurfaceDC(Surface* surface, POINT origin, const Region& visible);
// The window moved, was covered or uncovered: new origin and visible area.
bool SetSurfaceDCArea(HDC dc, POINT origin, const Region& visible);
// A context kept by a window (from GetDC) goes on drawing where the window
// is: before its next drawing after the layout changed, `refresh` is called
// with the context and `window` and sets the area (SetSurfaceDCArea).
void FollowWindow(HDC dc, const void* window, WindowDcRefresh refresh);
// Windows moved, were shown, hidden, raised, created or destroyed.
void NoteWindowLayoutChanged();
// The surface a context draws on (a memory context: its bitmap's surface).
Surface* GetDCSurface(HDC dc);
// The surface of a bitmap (pixels of DIB sections stay in their own layout).
Surface* GetBitmapSurface(HBITMAP bitmap);

}  // namespace plat
