// The phone's screen: one 32-bit surface, 480 x 640 in portrait and 640 x 480
// in landscape, turned at run time. The window layer listens for the turn to
// resize its windows and send the size and setting-change messages; the
// presenters show the surface. UI thread only.
#pragma once
#include <cstdint>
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

// The display's current mode, as the phone's display-settings query gives
// it (the pads place themselves by it).
struct DEVMODEW {
  uint16_t dmSize;
  uint32_t dmFields;  // DM_ bits of the fields filled
  uint32_t dmBitsPerPel;
  uint32_t dmPelsWidth;
  uint32_t dmPelsHeight;
};
inline constexpr uint32_t DM_BITSPERPEL = 0x00040000;
inline constexpr uint32_t DM_PELSWIDTH = 0x00080000;
inline constexpr uint32_t DM_PELSHEIGHT = 0x00100000;
inline constexpr uint32_t ENUM_CURRENT_SETTINGS = 0xFFFFFFFF;
// Only the current settings of the one display (null device); false for
// anything else.
bool EnumDisplaySettingsW(const char16_t* device, uint32_t mode, DEVMODEW* dm);

int AddScreenRotationListener(std::function<void(int width, int height)> listener);
void RemoveScreenRotationListener(int id);

}  // namespace plat
