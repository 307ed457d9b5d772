// Starting a program of the device, as the device's time notifications and
// its programs do: the host file of the device path, which must be a regular
// executable file really below the device root (no link may lead out of it),
// started directly, without a shell, on the same device root. The phone
// hands a program one command line, so the argument line is its one argument
// (none when the line is empty). Nothing outside the device root is ever
// started. Thread-safe.
#pragma once
#include <string_view>

namespace plat {

// Starts the program. Its exit is collected on a thread of its own, or, when
// `exitCode` is given, waited for and stored there (-1 when a signal ended
// it). False with the last error: ERROR_FILE_NOT_FOUND for a missing program,
// ERROR_ACCESS_DENIED for one outside the device root or no executable file.
bool StartDeviceProgram(std::u16string_view application, std::u16string_view arguments, int* exitCode = nullptr);

}  // namespace plat
