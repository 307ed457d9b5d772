// Firmware-version libraries that break the call's rules, for the hook's tests.
//   ODD_NO_EXPORT: offers no GetRomVer at all.
//   ODD_FILL:      writes the setting CORVANE_FIRMWARE_VERSION (ASCII) and
//                  fills the rest of the 64 units with 'x', never terminating.
#include <cstdlib>
#include <cstring>

#include "corvane-setup/Firmprobe.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

#if defined(ODD_NO_EXPORT)
EXPORT int GetRomVersion(char16_t* buffer) { return 0; }
#elif defined(ODD_FILL)
EXPORT int GetRomVer(char16_t* buffer) {
  const char* setting = std::getenv("CORVANE_FIRMWARE_VERSION");
  size_t n = setting ? std::strlen(setting) : 0;
  for (int i = 0; i < kRomVerBufferUnits; ++i) {
    buffer[i] = static_cast<size_t>(i) < n ? static_cast<unsigned char>(setting[i]) : u'x';
  }
  return 1;
}
#endif
