// The input method: each window has an input context of its own (made on
// first use), which a caller can detach (ImmAssociateContext with null) and
// give back later. Text that the input method composed reaches the focus
// window as WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION (GCS_RESULTSTR), one
// WM_CHAR per UTF-16 unit, WM_IME_ENDCOMPOSITION, in that order, but only
// while the window has a context in native (kana-kanji) conversion mode.
// Without a context, or in direct input (conversion mode without
// IME_CMODE_NATIVE), only what the keys type arrives: printable ASCII, Tab,
// Enter and Backspace as plain WM_CHAR; composed text never does. The test
// driver's typed text (input::InjectText) takes this path. Thread-safe.
#pragma once
#include <string_view>

#include "platform/windows/WinTypes.h"

namespace plat {

struct HIMC__;
using HIMC = HIMC__*;

// Conversion modes (bits) and sentence modes.
inline constexpr DWORD IME_CMODE_ALPHANUMERIC = 0x0000;  // direct input
inline constexpr DWORD IME_CMODE_NATIVE = 0x0001;
inline constexpr DWORD IME_CMODE_KATAKANA = 0x0002;
inline constexpr DWORD IME_CMODE_FULLSHAPE = 0x0008;
inline constexpr DWORD IME_CMODE_ROMAN = 0x0010;
inline constexpr DWORD IME_SMODE_NONE = 0x0000;
inline constexpr DWORD IME_SMODE_AUTOMATIC = 0x0004;
inline constexpr DWORD IME_SMODE_PHRASEPREDICT = 0x0008;
// A new context: hiragana (native, full shape, roman), phrase prediction.
inline constexpr DWORD kDefaultConversionMode = IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE | IME_CMODE_ROMAN;
inline constexpr DWORD kDefaultSentenceMode = IME_SMODE_PHRASEPREDICT;

// WM_IME_COMPOSITION's lParam: what the message carries.
inline constexpr LPARAM GCS_COMPSTR = 0x0008;
inline constexpr LPARAM GCS_RESULTSTR = 0x0800;

// The window's context, null when it is detached or the window is invalid.
HIMC ImmGetContext(HWND hwnd);
BOOL ImmReleaseContext(HWND hwnd, HIMC himc);
// Gives the window another context (null detaches); returns the one it had.
// A context that is no live one is refused (null returned, nothing changed).
HIMC ImmAssociateContext(HWND hwnd, HIMC himc);
BOOL ImmGetConversionStatus(HIMC himc, DWORD* conversion, DWORD* sentence);
BOOL ImmSetConversionStatus(HIMC himc, DWORD conversion, DWORD sentence);
// The last composed result (GCS_RESULTSTR) in bytes copied; with a null
// buffer or 0 bytes, the bytes needed. Cut at whole units to fit. Negative
// (IMM_ERROR_GENERAL) for other kinds or a bad context.
inline constexpr LONG IMM_ERROR_GENERAL = -2;
LONG ImmGetCompositionStringW(HIMC himc, DWORD kind, void* buffer, DWORD bytes);

}  // namespace plat
