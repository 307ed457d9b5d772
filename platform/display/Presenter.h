// Shows the screen surface to someone: in a real window (SdlPresenter) or
// nowhere but in screenshots (OffscreenPresenter). The program picks one
// with CreatePresenter. A presenter is used from one thread, the UI thread,
// but for TakeCloseRequest.
#pragma once
#include <memory>
#include <string>

#include "platform/images/Image.h"

namespace plat {

class DisplayInput;

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Where input goes; null drops it. Not owned.
  virtual void SetInput(DisplayInput* input) = 0;
  // Shows the screen as it is now (nothing when unchanged since the last).
  virtual void Present() = 0;
  // Delivers pending input, waiting up to timeoutMs for some. False once the
  // window was closed.
  virtual bool PumpEvents(int timeoutMs) = 0;
  // True when the window was closed since input was last delivered; every
  // other event is left for PumpEvents. May be called from another thread
  // while the UI thread is busy elsewhere, never at the same time as any
  // other call of the presenter (the caller excludes that).
  virtual bool TakeCloseRequest() { return false; }
  // What the presenter shows, as a 24-bit picture.
  virtual Image Capture() = 0;
  // Capture() written as a PNG file at a host path.
  ImageStatus SaveScreenshot(const std::string& hostPath);
};

// The whole screen surface as a 24-bit picture.
Image CaptureScreen();

// The busy mark (the window layer's wait cursor): a presenter with a
// pointer shows it as the system's wait pointer from its next Present.
void SetScreenBusy(bool busy);
bool IsScreenBusy();

enum class PresenterKind { kAuto, kOffscreen, kSdl };
// kAuto: a window when a display is there (DISPLAY or WAYLAND_DISPLAY set and
// SDL can open it), offscreen otherwise. Null when kSdl cannot start.
std::unique_ptr<Presenter> CreatePresenter(PresenterKind kind = PresenterKind::kAuto);

}  // namespace plat
