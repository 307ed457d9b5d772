// The call the maker's firmware-version library "Firmprobe" offers.
#pragma once

extern "C" {

// Writes the firmware version into buffer (the address of a zeroed 128-byte
// buffer, 64 UTF-16 units) as a zero-terminated string of at most 63 units,
// optionally followed by CR LF. Its result is not used.
using GetRomVerFn = int (*)(char16_t* buffer);

}  // extern "C"

inline constexpr int kRomVerBufferUnits = 64;
