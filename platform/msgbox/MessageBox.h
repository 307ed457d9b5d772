// The platform's message box. The window layer installs a handler that shows
// a real box; until then (no screen attached) each box is recorded for tests
// (MessageBoxTestHooks.h) and answered at once. Thread-safe.
#pragma once
#include <cstdint>
#include <string_view>

namespace plat {

// Buttons and answers (more flags are passed through to the handler as given).
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr int IDOK = 1;

// Shows a modal box and returns the button chosen. The owner is the owning
// window's handle, opaque here so that this layer needs no window layer.
int MessageBox(void* owner, std::u16string_view text, std::u16string_view caption, uint32_t flags);

// Shows a box on the screen and returns the button chosen; runs on the caller's thread.
using MessageBoxHandler = int (*)(void* owner, std::u16string_view text,
                                  std::u16string_view caption, uint32_t flags);
// Installs the handler (null: back to recording). Returns the previous one.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace plat
