// The kernel's device-information query, as the phone offers it through
// KernelIoControl. Only the OEM string (the device model) is answered; it
// comes from a setting:
//   1. the environment variable CORVANE_OEM_INFO (UTF-8; set but empty = an
//      empty OEM string), else
//   2. the file \Windows\OemInfo.txt below the device root (UTF-8; one
//      trailing line end is dropped, any other blank is kept).
// With neither the query fails (ERROR_FILE_NOT_FOUND), as on a device whose
// ROM does not answer. Thread-safe; the setting is read on every call.
#pragma once
#include <cstdint>

namespace plat {

inline constexpr uint32_t IOCTL_HAL_GET_DEVICE_INFO = 0x01010004;
// Input word of IOCTL_HAL_GET_DEVICE_INFO asking for the OEM string.
inline constexpr uint32_t SPI_GETOEMINFO = 258;

// IOCTL_HAL_GET_DEVICE_INFO with a 4-byte input holding SPI_GETOEMINFO writes
// the OEM string as zero-terminated UTF-16 into out (outSize bytes) and stores
// the bytes written, terminator included, in *bytesReturned (may be null).
// Fails (false, last error set) with ERROR_NOT_SUPPORTED for any other code or
// input word, ERROR_INVALID_PARAMETER for a missing or short buffer,
// ERROR_INSUFFICIENT_BUFFER when the string and its terminator do not fit (out
// is then left untouched), ERROR_FILE_NOT_FOUND when no setting exists and
// ERROR_NO_UNICODE_TRANSLATION when the setting is not UTF-8.
bool KernelIoControl(uint32_t ioControlCode, const void* in, uint32_t inSize, void* out,
                     uint32_t outSize, uint32_t* bytesReturned);

}  // namespace plat
