// The session: the directory of top-level windows of every process and the
// foreground window. This first form serves one process only.
#include "platform/windows/WindowSystem_private.h"

namespace plat::win {

namespace {
HWND g_foreground = nullptr;
}

void SessionWindowCreated(HWND) {}
void SessionWindowChanged(HWND) {}
void SessionWindowDestroyed(HWND hwnd) {
  std::lock_guard<std::mutex> lock(S().mu);
  if (g_foreground == hwnd) g_foreground = nullptr;
}
void SessionNoteActivated(HWND hwnd) {
  std::lock_guard<std::mutex> lock(S().mu);
  g_foreground = hwnd;
}
bool RemoteIsWindow(HWND) { return false; }
bool RemoteInfo(HWND, std::u16string*, std::u16string*, DWORD*, DWORD*) { return false; }
bool RemotePost(HWND, UINT, WPARAM, LPARAM) { return false; }
LRESULT RemoteSend(HWND, UINT, WPARAM, LPARAM) { return 0; }
bool RemoteForeground(HWND, bool) { return false; }
void EnumSessionTopLevels(std::vector<HWND>*) {}
HWND SessionForeground() {
  std::lock_guard<std::mutex> lock(S().mu);
  return FindLocked(g_foreground) ? g_foreground : nullptr;
}
void SessionSetForeground(HWND hwnd) {
  std::lock_guard<std::mutex> lock(S().mu);
  g_foreground = hwnd;
}

}  // namespace plat::win

#include "platform/windows/Windows.h"

namespace plat {
namespace win {
void ActivateFromSession(HWND hwnd, bool withPopups);
}

BOOL SetForegroundWindow(HWND hwnd) {
  bool withPopups = (reinterpret_cast<uintptr_t>(hwnd) & 1) != 0;
  hwnd = reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(hwnd) & ~uintptr_t{1});
  if (!IsWindow(hwnd)) return FALSE;
  win::ActivateFromSession(hwnd, withPopups);
  return TRUE;
}

HWND GetForegroundWindow() { return win::SessionForeground(); }

}  // namespace plat
