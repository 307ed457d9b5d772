// Keeps an account within its message limit: before new mail is stored, the
// oldest read, unprotected messages of the inbox tree and the sent tree are
// removed so that the messages held plus the newcomers fit the limit
// (`ulRemoveOldMessageCnt`). Whether the limit is in force is the caller's
// test. Neither handle is owned.
// Thread-safety: none of its own; runs on the caller's thread under the
// store's locks.
#pragma once
#include <cstdint>

#include "corvane/store/CorvaneApi.h"

class NXAccountInfoInterface;
class NXStorageInterface;

class CORVANE_API NXOldMailTrimmer {
 public:
  NXOldMailTrimmer(NXStorageInterface* storage, NXAccountInfoInterface* account);
  ~NXOldMailTrimmer();
  NXOldMailTrimmer(const NXOldMailTrimmer&) = delete;
  NXOldMailTrimmer& operator=(const NXOldMailTrimmer&) = delete;

  // Makes room for `n` more messages. *count: 0 when nothing had to go or the
  // work failed early; the number removed when enough went (true); the
  // number still missing when not enough could go (false). Open messages are
  // skipped. A null `count` fails with 0x2004401.
  bool MakeRoom(uint32_t n, uint32_t* count);

 private:
  NXStorageInterface* storage_;
  NXAccountInfoInterface* account_;
};
