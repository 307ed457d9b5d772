// The clipboard: one per session, shared by its processes, holding Unicode
// text (CF_UNICODETEXT). One thread of the session has it open at a time
// (OpenClipboard fails for the others until CloseClipboard); reading the
// format list needs no opening. Thread-safe.
#pragma once
#include "platform/windows/WinTypes.h"

namespace plat {

using HANDLE = void*;

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_UNICODETEXT = 13;

// FALSE when another thread or process has it open. The window may be null.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// REQUIRES: the clipboard is open on this thread. Drops the contents.
BOOL EmptyClipboard();
// REQUIRES: open on this thread. `data` points to NUL-terminated UTF-16
// text; the clipboard keeps a copy (the caller keeps its memory) and
// returns `data`. Only CF_UNICODETEXT is taken (null, ERROR_NOT_SUPPORTED
// for other formats). The text is there for every process from this call.
HANDLE SetClipboardData(UINT format, HANDLE data);
// REQUIRES: open on this thread. The clipboard's NUL-terminated UTF-16 text,
// valid until the next GetClipboardData or CloseClipboard; null when there
// is none.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);

}  // namespace plat
