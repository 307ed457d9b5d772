// Screen capture and the choice of presenter; see Presenter.h.
#include "platform/display/Presenter.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/display/OffscreenPresenter.h"
#include "platform/display/SdlPresenter.h"
#include "platform/drawing/Screen.h"
#include "platform/drawing/Surface.h"

namespace plat {

// Copies the screen surface into a picture row by row, and picks the presenter that shows the
// surface. With no kind demanded, a display named in the environment leads to an SDL window, and a
// failure there falls back to the offscreen presenter. The busy mark is one flag for the whole
// process, which a presenter reads when it presents.
Image CaptureScreen() {
  const Surface* s = GetScreenSurface();
  Image img = MakeImage(s->width(), s->height(), 24);
  std::vector<uint32_t> line(static_cast<size_t>(s->width()));
  for (int y = 0; y < s->height(); ++y) {
    s->ReadSpan(0, y, s->width(), line.data());
    uint8_t* d = img.row(y);
    for (int x = 0; x < s->width(); ++x, d += 3) {
      // The low byte goes first: 0x00112233 is stored as 33 22 11.
      d[0] = uint8_t(line[size_t(x)]);
      d[1] = uint8_t(line[size_t(x)] >> 8);
      d[2] = uint8_t(line[size_t(x)] >> 16);
    }
  }
  return img;
}

ImageStatus Presenter::SaveScreenshot(const std::string& hostPath) {
  return SavePngHostFile(Capture(), hostPath);
}

std::unique_ptr<Presenter> CreatePresenter(PresenterKind kind) {
  if (kind == PresenterKind::kOffscreen) return std::make_unique<OffscreenPresenter>();
  if (kind == PresenterKind::kSdl) return SdlPresenter::Create();
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no display.
  if ((x && *x) || (w && *w)) {
    if (auto sdl = SdlPresenter::Create()) return sdl;
  }
  return std::make_unique<OffscreenPresenter>();
}

namespace {
std::atomic<bool> g_busy{false};
}  // namespace

void SetScreenBusy(bool busy) { g_busy = busy; }
bool IsScreenBusy() { return g_busy; }

}  // namespace plat
