// The status library is a shared object named "VkPhoneStatus.dll" in the
// device's \Windows folder, exporting the C functions SetPhoneStatus,
// GetPhoneStatus, SetPhoneStatusStr and GetPhoneStatusStr.
#include "corvane/store/PhoneStatus.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "platform/debug/DebugOutput.h"
#include "platform/files/Files.h"

namespace {

constexpr char16_t kLibrary[] = u"\\Windows\\VkPhoneStatus.dll";

std::mutex g_mutex;
void* g_module = nullptr;  // guarded by g_mutex

using SetFn = int (*)(unsigned, unsigned);
using GetFn = unsigned (*)(unsigned);
using SetStrFn = int (*)(unsigned, const char16_t*);
using GetStrFn = unsigned (*)(unsigned, char16_t*);

void LoadLocked() {
  if (g_module) return;
  plat::OutputDebugStringA("LoadLibrary(PHONESTATUS_DLL)\r\n");
  const std::string host = plat::HostPath(kLibrary);
  if (!host.empty()) g_module = ::dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// The library function of that name, loading the library first.
template <typename Fn>
Fn Find(const char* name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  LoadLocked();
  return g_module ? reinterpret_cast<Fn>(::dlsym(g_module, name)) : nullptr;
}

}  // namespace

void LoadPhoneStatusDLL() {
  std::lock_guard<std::mutex> lock(g_mutex);
  LoadLocked();
}

void FreePhoneStatusDLL() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_module) return;
  plat::OutputDebugStringA("FreeLibrary(PHONESTATUS_DLL)\r\n");
  ::dlclose(g_module);
  g_module = nullptr;
}

int SetPhoneStatus(unsigned item, unsigned value) {
  SetFn fn = Find<SetFn>("SetPhoneStatus");
  return fn ? fn(item, value) : 0;
}

unsigned GetPhoneStatus(unsigned item) {
  GetFn fn = Find<GetFn>("GetPhoneStatus");
  return fn ? fn(item) : 0xFFFFFFFFu;
}

int SetPhoneStatus(unsigned item, const char16_t* text) {
  SetStrFn fn = Find<SetStrFn>("SetPhoneStatusStr");
  return fn ? fn(item, text) : 0;
}

unsigned GetPhoneStatus(unsigned item, char16_t* buffer) {
  GetStrFn fn = Find<GetStrFn>("GetPhoneStatusStr");
  return fn ? fn(item, buffer) : 0;
}
