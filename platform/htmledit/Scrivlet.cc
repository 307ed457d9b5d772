#include "platform/htmledit/Scrivlet.h"

#include <atomic>
#include <mutex>

#include "platform/windows/Windows.h"

namespace {

std::mutex g_mutex;
bool g_registered = false;
std::atomic<int> g_controls{0};

// The control's window procedure. Editing and painting come with the
// control's window; here it only counts the controls that exist, so that
// terminating knows when the class may go.
plat::LRESULT HtmlEditProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  switch (msg) {
    case plat::WM_NCCREATE: ++g_controls; break;
    case plat::WM_NCDESTROY: --g_controls; break;
    default: break;
  }
  return plat::DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

extern "C" plat::BOOL InitializeHtmlEditCtrl(plat::HINSTANCE instance, plat::DWORD) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_registered) return plat::TRUE;
  plat::WNDCLASSW wc{};
  wc.style = plat::CS_GLOBALCLASS | plat::CS_DBLCLKS;
  wc.lpfnWndProc = HtmlEditProc;
  wc.hInstance = instance;
  wc.lpszClassName = kHtmlEditClassName;
  if (!plat::RegisterClassW(&wc)) return plat::FALSE;
  g_registered = true;
  return plat::TRUE;
}

extern "C" plat::BOOL TerminateHtmlEditCtrl() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_registered || g_controls.load() > 0) return plat::FALSE;
  if (!plat::UnregisterClassW(kHtmlEditClassName, nullptr)) return plat::FALSE;
  g_registered = false;
  return plat::TRUE;
}
