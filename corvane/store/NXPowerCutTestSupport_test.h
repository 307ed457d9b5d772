// What the store's power-cut tests share.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace store_test {

// Under the sanitizers each cut (a fork and a store walk) costs ten times
// as much, so CI cuts there before every third change; the normal build
// cuts before every one. CORVANE_POWERCUT_STRIDE=1 cuts everywhere.
inline uint64_t CutStride() {
  if (const char* s = std::getenv("CORVANE_POWERCUT_STRIDE")) return std::max(1ul, std::strtoul(s, nullptr, 10));
#if defined(__SANITIZE_ADDRESS__)
  return 3;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return 3;
#endif
#endif
  return 1;
}

}  // namespace store_test
