// The screen in a real window of the device's size through SDL2 (software
// rendering, so pixels do not depend on the graphics driver). The mouse is
// the stylus; the right button is a tap-and-hold (the release is held back
// until the hold time has passed); a long left press is one by itself. Keys
// that type text arrive as text (SDL text input, so input methods work);
// other keys as virtual keys: F1 and F2 are the soft keys, Escape is Back.
// F9 turns the screen (the window follows), F10 shows or hides the input
// panel. UI thread only.
#pragma once
#include <memory>

#include "platform/display/Presenter.h"

namespace plat {

class SdlPresenter final : public Presenter {
 public:
  // Hold time of a tap-and-hold made with the right button.
  static constexpr int kHoldMilliseconds = 600;
  static constexpr uint32_t kRotateKey = 0x78;       // F9
  static constexpr uint32_t kInputPanelKey = 0x79;   // F10

  // Null when SDL cannot open a window (no display).
  static std::unique_ptr<SdlPresenter> Create(const char* title = "Quillo");
  ~SdlPresenter() override;

  void SetInput(DisplayInput* input) override;
  void Present() override;
  bool PumpEvents(int timeoutMs) override;
  bool TakeCloseRequest() override;
  // Read back from the window.
  Image Capture() override;

  // Size of the window's drawing area.
  void GetWindowSize(int* w, int* h) const;

 private:
  struct State;
  explicit SdlPresenter(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace plat
