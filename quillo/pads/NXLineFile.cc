#include "quillo/pads/NXLineFile.h"

#include <string>

using namespace plat;

bool NXLineFile::ReadLine(CString& line) {
  std::u16string buffer;
  bool sawCr = false;
  bool lastStored = false;
  for (;;) {
    unsigned char bytes[2];
    if (Read(bytes, 2) < 2) return false;
    const auto unit = static_cast<char16_t>(bytes[0] | (bytes[1] << 8));
    if (unit == u'\n' && sawCr) {
      // The unit before the LF is the CR of a well-formed line; one that
      // did not fit in the line was never stored, so nothing else goes.
      if (lastStored && !buffer.empty()) buffer.pop_back();
      line = CString(std::move(buffer));
      return true;
    }
    if (unit == u'\r') sawCr = true;
    lastStored = buffer.size() < static_cast<size_t>(kMaxLine);
    if (lastStored) buffer.push_back(unit);
  }
}
