// The window layer's side of a presenter: stylus, keys and typed text from
// the person at the screen go into the window system (Input.h). Hand it to
// Presenter::SetInput. Called on the presenter's thread.
#pragma once
#include "platform/display/DisplayInput.h"

namespace plat {

class WindowInput final : public DisplayInput {
 public:
  void OnStylus(StylusAction action, int x, int y) override;
  void OnKey(uint32_t vk, bool down) override;
  void OnText(std::u16string_view text) override;
  // The input panel key: the shell shows or hides the panel (null until the
  // shell installs its handler).
  void OnToggleInputPanel() override;
  // The presenter's window was closed or the process told to end: WM_CLOSE
  // to the program's own window (the active window's last owner).
  void OnQuit() override;

  static void SetInputPanelToggle(void (*toggle)());
};

}  // namespace plat
