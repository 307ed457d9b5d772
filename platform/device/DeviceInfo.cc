// The OEM string from its setting; see DeviceInfo.h. Thread-safe: no state.
#include "platform/device/DeviceInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/text/CodePage.h"

namespace plat {
namespace {

constexpr char kOemVariable[] = "CORVANE_OEM_INFO";
constexpr char16_t kOemFile[] = u"\\Windows\\OemInfo.txt";
// Far more than any model name; keeps a stray large file from being read whole.
constexpr long kMaxSettingBytes = 4096;

// The raw UTF-8 setting; false (last error set) when there is none.
bool ReadSetting(std::string* utf8) {
  // A variable that is set but empty is not null, so it counts as the setting and the file is not
  // consulted. Its value is neither trimmed nor limited in length.
  if (const char* env = std::getenv(kOemVariable)) {
    *utf8 = env;
    return true;
  }
  std::FILE* f = WFopen(kOemFile, u"rb");
  if (!f) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  // Asks for one byte more than the limit to tell a full file from one too long: 4096 bytes are
  // accepted, 4097 are refused.
  utf8->assign(kMaxSettingBytes + 1, '\0');
  size_t got = std::fread(utf8->data(), 1, utf8->size(), f);
  std::fclose(f);
  utf8->resize(got);
  if (got > static_cast<size_t>(kMaxSettingBytes)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  // The order matters: "X\r\n" loses both characters, while "X\n\n" loses one and stays "X\n".
  if (!utf8->empty() && utf8->back() == '\n') utf8->pop_back();
  if (!utf8->empty() && utf8->back() == '\r') utf8->pop_back();
  return true;
}

}  // namespace

bool KernelIoControl(uint32_t ioControlCode, const void* in, uint32_t inSize, void* out,
                     uint32_t outSize, uint32_t* bytesReturned) {
  uint32_t what = 0;
  if (ioControlCode != IOCTL_HAL_GET_DEVICE_INFO || !in || inSize != sizeof what) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  std::memcpy(&what, in, sizeof what);
  if (what != SPI_GETOEMINFO) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  // Even an empty string needs two bytes for its terminator.
  if (!out || outSize < sizeof(char16_t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::string utf8;
  if (!ReadSetting(&utf8)) return false;
  std::u16string wide;
  // A zero length is an error to MultiByteToWideChar, so an empty setting skips it and yields just
  // the terminator.
  if (!utf8.empty()) {
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                static_cast<int>(utf8.size()), nullptr, 0);
    // The last error is left as the conversion set it.
    if (n <= 0) return false;
    wide.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        wide.data(), n);
  }
  const size_t bytes = (wide.size() + 1) * sizeof(char16_t);
  // Checked before anything is copied, so a failure leaves out and *bytesReturned as they were.
  // For example, 14 characters need 30 bytes.
  if (bytes > outSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  std::memcpy(out, wide.c_str(), bytes);
  if (bytesReturned) *bytesReturned = static_cast<uint32_t>(bytes);
  SetLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace plat
