// The screen surface and its turning; see Screen.h.
#include "platform/drawing/Screen.h"

#include <map>

#include "platform/drawing/Surface.h"

namespace plat {
namespace {

struct ScreenState {
  Surface surface{kScreenShortSide, kScreenLongSide};
  bool landscape = false;
  int nextId = 1;
  std::map<int, std::function<void(int, int)>> listeners;
};

ScreenState& State() {
  static ScreenState* s = new ScreenState;  // lives for the process
  return *s;
}

}  // namespace

Surface* GetScreenSurface() { return &State().surface; }
bool IsScreenLandscape() { return State().landscape; }

void SetScreenLandscape(bool landscape) {
  ScreenState& s = State();
  // Asking for the current orientation keeps the pixels and calls no listener.
  if (s.landscape == landscape) return;
  // The flag and the surface change before the listeners run, so one that queries the screen sees
  // the new orientation and size.
  s.landscape = landscape;
  int w = landscape ? kScreenLongSide : kScreenShortSide;
  int h = landscape ? kScreenShortSide : kScreenLongSide;
  s.surface.Reset(w, h);
  // Copy: a listener may remove itself.
  auto listeners = s.listeners;
  // The map is ordered by id, so listeners run in the order added. One removed by an earlier
  // listener during this turn is still called, since the copy holds it.
  for (auto& [id, fn] : listeners) fn(w, h);
}

void RotateScreen() { SetScreenLandscape(!IsScreenLandscape()); }

bool EnumDisplaySettingsW(const char16_t* device, uint32_t mode, DEVMODEW* dm) {
  if (device || mode != ENUM_CURRENT_SETTINGS || !dm) return false;
  const bool landscape = IsScreenLandscape();
  dm->dmSize = sizeof(DEVMODEW);
  dm->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  dm->dmBitsPerPel = 32;
  dm->dmPelsWidth = landscape ? kScreenLongSide : kScreenShortSide;
  dm->dmPelsHeight = landscape ? kScreenShortSide : kScreenLongSide;
  return true;
}

int AddScreenRotationListener(std::function<void(int, int)> listener) {
  ScreenState& s = State();
  // Ids count up from 1 and are not reused after a removal, so a stale id cannot remove a newer
  // listener.
  int id = s.nextId++;
  s.listeners[id] = std::move(listener);
  return id;
}

void RemoveScreenRotationListener(int id) { State().listeners.erase(id); }

}  // namespace plat
