// Frees every heap block it handed out when the guard ends. One call's local
// object; not shared between threads.
#pragma once
#include <cstddef>
#include <vector>

class NXMallocGuard {
 public:
  NXMallocGuard() = default;
  ~NXMallocGuard();
  NXMallocGuard(const NXMallocGuard&) = delete;
  NXMallocGuard& operator=(const NXMallocGuard&) = delete;

  // malloc(size); the result is recorded even when null. The caller stores
  // the out-of-memory code on null.
  void* Alloc(size_t size);

 private:
  std::vector<void*> blocks_;
};
