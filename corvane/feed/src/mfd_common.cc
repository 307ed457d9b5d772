// The counted allocator. The counters are atomics updated without a locked
// read-modify-write: parses on several threads never race on them (they may
// lose a count then, as plain counters would), and one thread pays nothing.
#include "corvane/feed/src/mfd_common.h"

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

// A sanitizer must see every block come and go.
#if defined(__SANITIZE_ADDRESS__)
#define MFD_BLOCK_CACHE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define MFD_BLOCK_CACHE 0
#endif
#endif
#ifndef MFD_BLOCK_CACHE
#define MFD_BLOCK_CACHE 1
#endif

namespace {

#if MFD_BLOCK_CACHE
// A document is dozens of small texts and records, all freed together when
// it is destroyed: far more than malloc's own per-thread cache keeps, so the
// next parse would take every block the slow way. Each thread keeps up to
// kDepth freed blocks per 16-byte size class here, filed by their usable
// size, and hands one out only for a request it covers.
class BlockCache {
 public:
  ~BlockCache() {
    gone_ = true;  // a free during later exit-time clean-up goes to malloc
    for (auto& bin : bins_) {
      while (bin.count) std::free(bin.blocks[--bin.count]);
    }
  }
  void* Take(size_t size) {
    size_t k = size <= 8 ? 0 : (size - 8 + 15) / 16;  // usable 16k+8 covers size
    if (k >= kBins || bins_[k].count == 0) return nullptr;
    return bins_[k].blocks[--bins_[k].count];
  }
  bool Keep(void* block) {
    if (gone_) return false;
    size_t usable = malloc_usable_size(block);
    if (usable < 8) return false;
    size_t k = (usable - 8) / 16;
    if (k >= kBins || bins_[k].count == kDepth) return false;
    bins_[k].blocks[bins_[k].count++] = block;
    return true;
  }

 private:
  static constexpr size_t kBins = 17;  // usable sizes up to 264 bytes
  static constexpr size_t kDepth = 64;
  struct Bin {
    void* blocks[kDepth];
    size_t count = 0;
  };
  Bin bins_[kBins];
  bool gone_ = false;
};

thread_local BlockCache t_blocks;
#endif

std::atomic<int32_t> g_mallocs{0};
std::atomic<int32_t> g_frees{0};
std::atomic<int32_t> g_failCountdown{0};
}  // namespace

void* MFD_Malloc(size_t size, const char* file, long line, int trace) {
  if (g_failCountdown.load(std::memory_order_relaxed) > 0 &&
      g_failCountdown.fetch_sub(1, std::memory_order_relaxed) == 1) {
    return nullptr;
  }
#if MFD_BLOCK_CACHE
  void* p = t_blocks.Take(size);
  if (!p) p = std::malloc(size ? size : 1);
#else
  void* p = std::malloc(size ? size : 1);
#endif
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
#if MFD_BLOCK_CACHE
    if (!t_blocks.Keep(ptr)) std::free(ptr);
#else
    std::free(ptr);
#endif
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
