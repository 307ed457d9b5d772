// Stand-in for the maker's firmware-version library on a machine without it:
// GetRomVer answers the setting CORVANE_FIRMWARE_VERSION (UTF-8, taken as it
// stands, CR LF included), cut to the 63 units the call allows. Without the
// setting it writes nothing and the caller's zeroed buffer stays empty.
// Thread-safe: reads the environment only.
#include <cstdlib>
#include <string>

#include "corvane-setup/Firmprobe.h"
#include "platform/text/CodePage.h"

extern "C" __attribute__((visibility("default"))) int GetRomVer(char16_t* buffer) {
  const char* setting = std::getenv("CORVANE_FIRMWARE_VERSION");
  if (!buffer || !setting) return 0;
  std::u16string version = plat::Utf8ToWide(setting);
  if (version.size() > kRomVerBufferUnits - 1) version.resize(kRomVerBufferUnits - 1);
  version.copy(buffer, version.size());
  buffer[version.size()] = 0;
  return 1;
}
