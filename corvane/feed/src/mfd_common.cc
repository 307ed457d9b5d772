// The counted allocator. The counters are atomics updated without a locked
// read-modify-write: parses on several threads never race on them (they may
// lose a count then, as plain counters would), and one thread pays nothing.
#include "corvane/feed/src/mfd_common.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
std::atomic<int32_t> g_mallocs{0};
std::atomic<int32_t> g_frees{0};
std::atomic<int32_t> g_failCountdown{0};
}  // namespace

void* MFD_Malloc(size_t size, const char* file, long line, int trace) {
  if (g_failCountdown.load(std::memory_order_relaxed) > 0 &&
      g_failCountdown.fetch_sub(1, std::memory_order_relaxed) == 1) {
    return nullptr;
  }
  void* p = std::malloc(size ? size : 1);
  if (!p) return nullptr;
  int32_t m = g_mallocs.load(std::memory_order_relaxed) + 1;
  g_mallocs.store(m, std::memory_order_relaxed);
  if (trace) {
    std::fprintf(stderr, "%s:%ld: malloc() allocated: at 0x%p (0x%lx bytes) [m:%ld, f:%ld]\n", file, line, p,
                 static_cast<unsigned long>(size), static_cast<long>(m),
                 static_cast<long>(g_frees.load(std::memory_order_relaxed)));
  }
  return p;
}

void MFD_Free(void* ptr, const char* file, long line, int trace) {
  int32_t f = g_frees.load(std::memory_order_relaxed);
  if (ptr) {
    std::free(ptr);
    f = g_frees.load(std::memory_order_relaxed) + 1;
    g_frees.store(f, std::memory_order_relaxed);
  }
  if (trace) {
    std::fprintf(stderr, "%s:%ld: free(): at 0x%p [m:%ld, f:%ld]%s\n", file, line, ptr,
                 static_cast<long>(g_mallocs.load(std::memory_order_relaxed)), static_cast<long>(f),
                 ptr ? "" : " *** invalid address; counter not decreased");
  }
}

int32_t MFD_GetMallocCount(void) { return g_mallocs.load(std::memory_order_relaxed); }
int32_t MFD_GetFreeCount(void) { return g_frees.load(std::memory_order_relaxed); }

int32_t MFD_TestFailAllocation(int32_t countdown) {
  return g_failCountdown.exchange(countdown > 0 ? countdown : 0, std::memory_order_relaxed);
}
