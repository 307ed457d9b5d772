// The status library "VkPhoneStatus.dll" exports the C functions
// SetPhoneStatus, GetPhoneStatus, SetPhoneStatusStr and GetPhoneStatusStr.
#include "corvane/store/PhoneStatus.h"

#include <mutex>
#include <string>

#include "platform/debug/DebugOutput.h"
#include "platform/modules/Modules.h"

namespace {

constexpr char16_t kLibrary[] = u"VkPhoneStatus.dll";

std::mutex g_mutex;
plat::HMODULE g_module = nullptr;  // guarded by g_mutex

using SetFn = int (*)(unsigned, unsigned);
using GetFn = unsigned (*)(unsigned);
using SetStrFn = int (*)(unsigned, const char16_t*);
using GetStrFn = unsigned (*)(unsigned, char16_t*);

// The caller must hold g_mutex, which is not recursive and so cannot be taken again here. A failed
// load leaves g_module null, and the next call tries again.
void LoadLocked() {
  if (g_module) return;
  plat::OutputDebugStringA("LoadLibrary(PHONESTATUS_DLL)\r\n");
  g_module = plat::LoadLibrary(kLibrary);
}

// The library function of that name, loading the library first.
template <typename Fn>
Fn Find(std::u16string_view name) {
  // Held over both load and lookup, so the library cannot be freed between the two.
  std::lock_guard<std::mutex> lock(g_mutex);
  LoadLocked();
  return g_module ? reinterpret_cast<Fn>(plat::GetProcAddress(g_module, name)) : nullptr;
}

}  // namespace

void LoadPhoneStatusDLL() {
  std::lock_guard<std::mutex> lock(g_mutex);
  LoadLocked();
}

// Resetting the handle makes a second call do nothing and lets a later status call load the
// library afresh.
void FreePhoneStatusDLL() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_module) return;
  plat::OutputDebugStringA("FreeLibrary(PHONESTATUS_DLL)\r\n");
  plat::FreeLibrary(g_module);
  g_module = nullptr;
}

int SetPhoneStatus(unsigned item, unsigned value) {
  // The address is looked up on each call and not kept, so a reloaded library needs no reset here.
  SetFn fn = Find<SetFn>(u"SetPhoneStatus");
  return fn ? fn(item, value) : 0;
}

unsigned GetPhoneStatus(unsigned item) {
  GetFn fn = Find<GetFn>(u"GetPhoneStatus");
  // Differs from 0, so an item whose value is 0 can be told from a missing library.
  return fn ? fn(item) : 0xFFFFFFFFu;
}

int SetPhoneStatus(unsigned item, const char16_t* text) {
  SetStrFn fn = Find<SetStrFn>(u"SetPhoneStatusStr");
  return fn ? fn(item, text) : 0;
}

unsigned GetPhoneStatus(unsigned item, char16_t* buffer) {
  GetStrFn fn = Find<GetStrFn>(u"GetPhoneStatusStr");
  // On the fallback the buffer is not touched, so the caller must not take its content for a
  // result.
  return fn ? fn(item, buffer) : 0;
}
