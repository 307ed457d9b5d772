// The set-up the program's window benchmarks share: a fresh temporary device
// root with the program's resource library loaded, the data layer's folders,
// and a pump for the queued messages.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "corvane/store/RegistryValues.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/framework/WinApp.h"
#include "platform/modules/Modules.h"
#include "platform/registry/Registry.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"

namespace quillo_bench {

// `modulePath` is where loaded modules are looked for (QuilloRes.dll among them).
inline bool OpenDeviceRoot(const char* modulePath) {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillo-bench-XXXXXX";
  if (!::mkdtemp(templ.data())) return false;
  plat::test::SetDeviceRoot(templ);
  setenv("CORVANE_MODULE_PATH", modulePath, 1);
  plat::HMODULE res = plat::LoadLibrary(u"QuilloRes.dll");
  if (!res) return false;
  plat::AfxSetResourceHandle(plat::AfxResourceHandleOf(res));
  return true;
}

// The account and system-settings folders the data layer reads its paths from.
inline bool MakeDataFolders() {
  using plat::CreateDirectory;
  return SetRegistryValue(plat::HKEY_CURRENT_USER, kNXProgramKey, u"DataPath", u"\\Accounts\\") &&
         CreateDirectory(u"\\Accounts") &&
         SetRegistryValue(plat::HKEY_CURRENT_USER, kNXProgramKey, u"SystemInfoPath", u"\\System\\") &&
         CreateDirectory(u"\\System");
}

inline void Pump() {
  plat::MSG m;
  while (plat::PeekMessageW(&m, nullptr, 0, 0, plat::PM_REMOVE)) {
    plat::TranslateMessage(&m);
    plat::DispatchMessageW(&m);
  }
}

}  // namespace quillo_bench
