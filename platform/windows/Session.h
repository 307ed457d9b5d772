// The session: what the processes of one user share. A session folder (mode
// 0700, under the device root's ".platform/session" unless
// CORVANE_SESSION_DIR names another) holds the directory of every process's
// top-level windows (class, title, process, thread, module path), the one
// foreground window, and a local socket per process over which other
// processes post and send to its windows and activate them. Only peers of the
// same user are served. Thread-safe.
#pragma once
#include <string>

#include "platform/windows/WinTypes.h"

namespace plat {

// Which parameter of a message carries a pointer to a NUL-terminated UTF-16
// text. Such messages are sent to another process as a copy of the text; the
// receiving window gets a pointer to its own copy, valid during the call.
// WM_SETTEXT (lParam) is registered from the start.
enum class TextParam { kNone, kWParam, kLParam };
void RegisterTextMessage(UINT msg, TextParam param);

// The module path this process reports to the session; GetModuleFileNameW's
// answer. Defaults to the executable's host path; the program sets its
// device path at start.
void SetModuleFileName(std::u16string_view path);
// Null module: this process. Returns the length copied (0 on failure).
DWORD GetModuleFileNameW(void* module, char16_t* buffer, DWORD capacity);
// The module path of the process that owns a window (any process of the
// session); false when the window is unknown.
bool GetWindowModuleFileName(HWND hwnd, std::u16string* path);

// The session folder's host path (made on first use); empty when it cannot be
// made safely (it exists with other owners or modes that cannot be fixed).
std::string SessionFolder();

}  // namespace plat
