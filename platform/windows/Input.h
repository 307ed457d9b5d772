// Input into the window system: what a screen presenter or the test driver
// feeds in (stylus, keys, typed text), and the key state that windows read.
// Injection routes each event to the thread that owns the target window and
// queues it there as an input message stamped with the shared clock's tick,
// so gesture recognition and double taps judge the events' own times.
// Thread-safe: injection may come from any thread.
#pragma once
#include <string_view>

#include "platform/windows/WinTypes.h"

namespace plat {
namespace input {

enum class Stylus { kDown, kMove, kUp };

// A stylus event at a screen point. Down goes to the visible, enabled window
// under the point (or the capture window), activating its top-level window;
// moves and the up go to the window that got the down (or the capture).
// A second down within the double-tap time and distance on a window whose
// class has CS_DBLCLKS arrives as WM_LBUTTONDBLCLK. False when no window
// takes the event (nothing under the point, or that window is disabled).
bool InjectStylus(Stylus action, int x, int y);

// A key going down or up (virtual-key code); goes to the focus window, else
// to the active window, as they are when the window's thread takes the key
// (keys and text typed before a window moves the focus follow it). Down is WM_KEYDOWN (TranslateMessage adds WM_CHAR for
// character keys), up is WM_KEYUP. Updates the key state. False when no
// window takes it.
bool InjectKey(UINT vk, bool down);

// Typed text to the focus window (as for keys) through the input method
// (Ime.h), which the window focused when the text is typed decides: with
// the window's context in native mode, one composition (start, result, one
// WM_CHAR per UTF-16 unit, end); detached or in direct input, only the
// characters keys type, as plain WM_CHAR. False when no window takes it or
// some of the text could not arrive.
bool InjectText(std::u16string_view text);

// The screen point of the last stylus event.
POINT LastStylusPoint();

}  // namespace input

// Key state: bit 15 set while the key is down (GetKeyState's sign), bit 0
// toggled on each press. The stylus counts as VK_LBUTTON.
int16_t GetKeyState(int vk);
int16_t GetAsyncKeyState(int vk);
// Synthesises a key event as if typed (the program's area-selection mode
// uses it); flags KEYEVENTF_KEYUP for a release.
inline constexpr DWORD KEYEVENTF_KEYUP = 0x0002;
// No key click; accepted and otherwise ignored (the presenter clicks never).
inline constexpr DWORD KEYEVENTF_SILENT = 0x0004;
void keybd_event(BYTE vk, BYTE scan, DWORD flags, uintptr_t extra);

// Double-tap limits: time on the shared clock and distance in pixels.
inline constexpr DWORD kDoubleTapMilliseconds = 500;
inline constexpr int kDoubleTapDistance = 8;
UINT GetDoubleClickTime();

}  // namespace plat
