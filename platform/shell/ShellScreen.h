// The shell's screen round the program's windows: the title bar at the top
// (the foreground window's title, or that of its owner when it has none or
// draws a caption of its own, and an OK button for a window with
// WS_EX_CAPTIONOKBTN that has no caption of its own), the soft-key bar at
// the bottom (the foreground window's menu bar, MenuBar.h; a message box's
// answers), the input panel
// above the soft-key bar while it is shown, and the work area between the
// bars (SystemParametersInfoW(SPI_GETWORKAREA), platform/windows/Metrics.h).
// The bars follow the foreground window, its title and a turn of the screen.
// The full-screen calls of dialogs and the UI metrics live here too.
// Start the screen on the UI thread; the other calls are thread-safe.
#pragma once
#include <cstdint>

#include "platform/windows/WinTypes.h"

namespace plat {

// Makes the bars (top-level windows that never take activation) on the
// calling thread; nothing when they exist. While they exist, a thread timer
// runs the device's due time notifications (TimeNotificationRunner.h).
// StopShellScreen destroys them and stops the timer.
void StartShellScreen();
void StopShellScreen();
HWND GetTitleBarWindow();    // null before StartShellScreen
HWND GetSoftKeyBarWindow();  // the empty bar under every menu bar
// Where the title bar draws its OK button (screen coordinates); FALSE when
// it shows none. For tests that tap it where a person would.
BOOL GetTitleOkButtonRect(RECT* screenRect);

// SHInitDialog: SHIDIF_SIZEDLGFULLSCREEN moves the dialog over the work
// area, SHIDIF_FULLSCREENNOMENUBAR down to the screen's bottom, SHIDIF_SIZEDLG
// over the work area above the input panel; SHIDIF_SIPDOWN hides the panel;
// SHIDIF_DONEBUTTON gives the OK button (WS_EX_CAPTIONOKBTN). FALSE for a
// bad handle or a mask without SHIDIM_FLAGS.
struct SHINITDLGINFO {
  DWORD dwMask;
  HWND hDlg;
  DWORD dwFlags;
};
inline constexpr DWORD SHIDIM_FLAGS = 0x0001;
inline constexpr DWORD SHIDIF_DONEBUTTON = 0x0001;
inline constexpr DWORD SHIDIF_SIZEDLG = 0x0002;
inline constexpr DWORD SHIDIF_SIZEDLGFULLSCREEN = 0x0004;
inline constexpr DWORD SHIDIF_SIPDOWN = 0x0008;
inline constexpr DWORD SHIDIF_FULLSCREENNOMENUBAR = 0x0010;
inline constexpr DWORD SHIDIF_EMPTYMENU = 0x0020;
BOOL SHInitDialog(SHINITDLGINFO* info);

// SHFullScreen: SHFS_HIDETASKBAR hides the title bar while the window is in
// front (the window then sizes itself over it); SHFS_SHOWTASKBAR undoes it.
// The input-panel and start-icon flags are accepted and change nothing.
inline constexpr DWORD SHFS_SHOWTASKBAR = 0x0001;
inline constexpr DWORD SHFS_HIDETASKBAR = 0x0002;
inline constexpr DWORD SHFS_SHOWSIPBUTTON = 0x0004;
inline constexpr DWORD SHFS_HIDESIPBUTTON = 0x0008;
inline constexpr DWORD SHFS_SHOWSTARTICON = 0x0010;
inline constexpr DWORD SHFS_HIDESTARTICON = 0x0020;
BOOL SHFullScreen(HWND hwnd, DWORD state);

// SHGetUIMetrics: the system font size the mail font follows, as a DWORD:
// points, pixels (at 192 dots per inch) or percent of the standard size.
using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT E_NOT_SUFFICIENT_BUFFER = static_cast<HRESULT>(0x8007007A);
enum SHUIMETRIC { SHUIM_INVALID = 0, SHUIM_FONTSIZE_POINT = 1, SHUIM_FONTSIZE_PIXEL = 2, SHUIM_FONTSIZE_PERCENTAGE = 3 };
inline constexpr DWORD kSystemFontPoints = 9;
HRESULT SHGetUIMetrics(SHUIMETRIC metric, void* buffer, DWORD size, DWORD* required);

// The input panel: its rectangle (above the soft-key bar, screen
// coordinates) and what of the work area stays visible beside it.
struct SIPINFO {
  DWORD cbSize;
  DWORD fdwFlags;  // SIPF_ON while shown
  RECT rcVisibleDesktop;
  RECT rcSipRect;
  DWORD dwImDataSize;
  void* pvImData;
};
inline constexpr int kInputPanelHeight = 160;
BOOL SipGetInfo(SIPINFO* info);
RECT GetInputPanelRect();

}  // namespace plat
