// Test hooks of the store: moments and faults that a test cannot bring about
// through the store's own calls. Each has no effect while unset.
#pragma once
#include <cstdint>
#include <functional>

#include "corvane/store/CorvaneApi.h"

namespace nxstore::test {

// The next read of the folder's message ids or header records, in any store
// of this process, fails with `code` (the ids are still given, as a count
// mismatch gives them). 0 clears.
CORVANE_API void FailNextFolderRead(uint32_t folderId, uint32_t code);

// Runs on the recovering thread once recovery has collected the store's
// entries and before it changes any folder list. Empty clears.
CORVANE_API void SetRecoveryCollectedHook(std::function<void()> hook);

}  // namespace nxstore::test

namespace nxstore::hooks {

// The code a test set for this read of the folder (taken), or 0.
uint32_t TakeFolderReadFault(uint32_t folderId);
void RecoveryCollected();

}  // namespace nxstore::hooks
