// Available physical memory, as the memory rules of the MIME parser, the POP3
// client and the feed client ask for it. Thread-safe.
#pragma once
#include <cstdint>

namespace plat {

struct MemoryStatus {
  uint64_t totalPhys;
  uint64_t availPhys;
};

// False when the status cannot be read.
bool GlobalMemoryStatus(MemoryStatus* status);

}  // namespace plat
