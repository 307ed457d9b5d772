/*
 * Records each malloc result and frees them all in the destructor; a recorded null does no harm
 * there, as free ignores it.
 */
#include "corvane/store/NXMallocGuard.h"

#include <cstdlib>

NXMallocGuard::~NXMallocGuard() {
  for (void* block : blocks_) std::free(block);
}

void* NXMallocGuard::Alloc(size_t size) {
  void* block = std::malloc(size);
  blocks_.push_back(block);
  return block;
}
