#include "corvane/store/CorvaneError.h"

#include <atomic>

namespace {
// Relaxed: the contract is "last writer wins", without a data race.
std::atomic<uint32_t> g_error_word{0};
thread_local uint32_t t_error_word = 0;
}  // namespace

uint32_t GetCorvaneError() { return g_error_word.load(std::memory_order_relaxed); }
void SetCorvaneError(uint32_t code) {
  g_error_word.store(code, std::memory_order_relaxed);
  t_error_word = code;
}
uint32_t GetThreadCorvaneError() { return t_error_word; }
