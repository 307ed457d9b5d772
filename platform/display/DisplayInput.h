// What a presenter hands on from the person in front of it: the stylus, keys,
// typed text and the input panel key. The window layer's input injection
// implements it (see WindowInput.h); tests record it. Called on the thread
// that pumps the presenter.
#pragma once
#include <cstdint>
#include <string_view>

namespace plat {

enum class StylusAction { kDown, kMove, kUp };

class DisplayInput {
 public:
  virtual ~DisplayInput() = default;
  // Screen coordinates.
  virtual void OnStylus(StylusAction action, int x, int y) = 0;
  // Virtual-key codes of keys that type no text (arrows, Enter, soft keys
  // F1 and F2, Back, control combinations).
  virtual void OnKey(uint32_t vk, bool down) = 0;
  // Text as typed or composed by the input method, UTF-16.
  virtual void OnText(std::u16string_view text) = 0;
  virtual void OnToggleInputPanel() = 0;
  // The window was closed.
  virtual void OnQuit() = 0;
};

}  // namespace plat
