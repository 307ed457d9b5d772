// The phone's screen: one 32-bit surface, 480 x 640 in portrait and 640 x 480
// in landscape, turned at run time. The window layer listens for the turn to
// resize its windows and send the size and setting-change messages; the
// presenters show the surface. UI thread only.
#pragma once
#include <functional>

namespace plat {

class Surface;

inline constexpr int kScreenShortSide = 480;
inline constexpr int kScreenLongSide = 640;

Surface* GetScreenSurface();  // starts in portrait, black
bool IsScreenLandscape();
// Turns the screen when the orientation differs: the surface gets the new
// size (contents cleared), then every listener runs, in the order added.
void SetScreenLandscape(bool landscape);
void RotateScreen();  // the other orientation

int AddScreenRotationListener(std::function<void(int width, int height)> listener);
void RemoveScreenRotationListener(int id);

}  // namespace plat
