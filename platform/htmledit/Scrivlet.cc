/*
 * Registers and unregisters the edit control's window class, with one flag under one mutex. The
 * flag changes only after the window layer has agreed, so a call that failed can be made again.
 */
#include "platform/htmledit/Scrivlet.h"

#include <mutex>

#include "platform/htmledit/HtmlEditCtrl.h"
#include "platform/windows/Windows.h"

namespace {

std::mutex g_mutex;
bool g_registered = false;

}  // namespace

extern "C" plat::BOOL InitializeHtmlEditCtrl(plat::HINSTANCE instance, plat::DWORD) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_registered) return plat::TRUE;
  plat::WNDCLASSW wc{};
  // Without CS_DBLCLKS the window would get a second press in place of a double-click message.
  wc.style = plat::CS_GLOBALCLASS | plat::CS_DBLCLKS;
  wc.lpfnWndProc = scrivlet::HtmlEditProc;
  wc.hInstance = instance;
  wc.lpszClassName = kHtmlEditClassName;
  if (!plat::RegisterClassW(&wc)) return plat::FALSE;
  g_registered = true;
  return plat::TRUE;
}

extern "C" plat::BOOL TerminateHtmlEditCtrl() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_registered || scrivlet::LiveControls() > 0) return plat::FALSE;
  if (!plat::UnregisterClassW(kHtmlEditClassName, nullptr)) return plat::FALSE;
  g_registered = false;
  return plat::TRUE;
}
