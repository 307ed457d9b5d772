// What the phone's shell offers the program: tap-and-hold recognition, the
// extra controls' initialisation and the software input panel's state.
// Call from the UI thread (the recognition pumps that thread's stylus input).
#pragma once
#include "platform/windows/WinTypes.h"

namespace plat {

struct SHRGINFO {
  DWORD cbSize;
  HWND hwndClient;  // the window that got the stylus down
  POINT ptDown;     // client coordinates of the down
  DWORD dwFlags;    // SHRG_*
};
inline constexpr DWORD SHRG_RETURNCMD = 0x00000001;
inline constexpr DWORD SHRG_NOTIFYPARENT = 0x00000002;
inline constexpr DWORD SHRG_LONGDELAY = 0x00000008;
inline constexpr DWORD SHRG_NOANIMATION = 0x00000010;
// The answer (and, with SHRG_NOTIFYPARENT, the WM_NOTIFY code sent to the
// window's parent) for the context-menu gesture.
inline constexpr DWORD GN_CONTEXTMENU = 1000;

// How long the stylus must stay down, and how far it may wander (pixels).
inline constexpr DWORD kHoldMilliseconds = 500;
inline constexpr DWORD kLongHoldMilliseconds = 1000;  // SHRG_LONGDELAY
inline constexpr int kHoldTolerance = 5;

// Called while handling the stylus down (WM_LBUTTONDOWN), judged by the
// input's own times: GN_CONTEXTMENU when the stylus stayed down and near the
// point for the hold time, 0 when it was lifted or moved away first. Waits
// on the shared clock while the outcome is open; the lift and the moves stay
// in the queue for the window.
DWORD SHRecognizeGesture(SHRGINFO* info);

BOOL SHInitExtraControls();

// The software input panel: shown or hidden. Showing or hiding it tells the
// active window with WM_SETTINGCHANGE (SPI_SETSIPINFO).
inline constexpr WPARAM SPI_SETSIPINFO = 224;
BOOL SipShowIM(DWORD flags);  // SIPF_ON or SIPF_OFF
inline constexpr DWORD SIPF_OFF = 0;
inline constexpr DWORD SIPF_ON = 1;
bool IsInputPanelShown();
// Hides or shows the panel when the presenter's panel key is pressed.
void InstallInputPanelKey();

}  // namespace plat
