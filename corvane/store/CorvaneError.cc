/*
 * Keeps the last code in a process-wide word and in a per-thread copy, and counts the failures.
 */
#include "corvane/store/CorvaneError.h"

#include <atomic>

namespace {
// Relaxed: the contract is "last writer wins", without a data race.
std::atomic<uint32_t> g_error_word{0};
thread_local uint32_t t_error_word = 0;
std::atomic<uint64_t> g_failures{0};
}  // namespace

uint32_t GetCorvaneError() { return g_error_word.load(std::memory_order_relaxed); }
void SetCorvaneError(uint32_t code) {
  g_error_word.store(code, std::memory_order_relaxed);
  t_error_word = code;
  // Storing 0 overwrites both words but is not counted as a failure.
  if (code != 0) g_failures.fetch_add(1, std::memory_order_relaxed);
}
uint64_t CorvaneFailureCount() { return g_failures.load(std::memory_order_relaxed); }
uint32_t GetThreadCorvaneError() { return t_error_word; }
