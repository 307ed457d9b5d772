// The progress bar (class "msctls_progress32"): a range (0 to 100 at first),
// a position kept inside it, and a step (10 at first). PBM_STEPIT past the
// end starts again from the bottom of the range, as a bar that goes round;
// PBM_SETPOS and PBM_DELTAPOS stop at the ends.
#pragma once
#include "platform/drawing/GdiTypes.h"
#include "platform/windows/WinTypes.h"

namespace plat {

inline constexpr char16_t kProgressClass[] = u"msctls_progress32";

inline constexpr DWORD PBS_SMOOTH = 0x01;
inline constexpr DWORD PBS_VERTICAL = 0x04;

// PBM_SETRANGE: lParam MAKELPARAM(min, max) (16-bit); answers the old range
// packed the same way. PBM_SETRANGE32: wParam min, lParam max. PBM_GETRANGE:
// wParam TRUE for the low end, else the high end; lParam an optional
// PBRANGE to fill. PBM_SETPOS, PBM_DELTAPOS, PBM_STEPIT answer the previous
// position; PBM_SETSTEP the previous step.
inline constexpr UINT PBM_SETRANGE = WM_USER + 1;
inline constexpr UINT PBM_SETPOS = WM_USER + 2;
inline constexpr UINT PBM_DELTAPOS = WM_USER + 3;
inline constexpr UINT PBM_SETSTEP = WM_USER + 4;
inline constexpr UINT PBM_STEPIT = WM_USER + 5;
inline constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
inline constexpr UINT PBM_GETRANGE = WM_USER + 7;
inline constexpr UINT PBM_GETPOS = WM_USER + 8;
inline constexpr UINT PBM_SETBARCOLOR = WM_USER + 9;  // lParam a COLORREF; CLR_DEFAULT for the system's
inline constexpr UINT PBM_SETBKCOLOR = 0x2001;

struct PBRANGE {
  int iLow;
  int iHigh;
};

LRESULT ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace plat
