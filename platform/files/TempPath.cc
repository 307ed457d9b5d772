// The device's temporary folder.
#include "platform/files/Files.h"

namespace plat {

std::u16string GetTempPath() {
  CreateDirectory(u"\\Temp");  // already there is fine
  return u"\\Temp\\";
}

}  // namespace plat
