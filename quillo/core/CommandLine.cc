#include "quillo/core/CommandLine.h"

#include "platform/framework/WinApp.h"
#include "platform/windows/Messages.h"
#include "quillo/core/StartFlags.h"
#include "quillo/core/WindowMessages.h"

std::atomic<uint32_t> g_startForKmail{0};
std::atomic<uint32_t> g_startUnattended{0};

namespace {

plat::BOOL BackgroundStart(plat::HWND target, plat::UINT message, std::atomic<uint32_t>& flag) {
  if (target) {
    plat::PostMessageW(target, message, 0, 0);
    return plat::FALSE;
  }
  flag = 1;
  return plat::TRUE;
}

}  // namespace

plat::BOOL HandleCommandLine(plat::HWND target) {
  plat::CWinApp* app = plat::AfxGetApp();
  if (!app) return plat::FALSE;
  const std::u16string& line = app->m_lpCmdLine.str();
  if (line.empty() && target) plat::PostMessageW(target, WM_NX_CMDLINERECEIVED, 0, 0);
  if (line == u"-receiveKmail") return BackgroundStart(target, WM_NX_RECEIVECARRIERMAIL, g_startForKmail);
  if (line == u"-t") return BackgroundStart(target, WM_NX_ENTERUNATTENDED, g_startUnattended);
  return plat::TRUE;
}
