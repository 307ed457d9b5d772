// On-demand receive of the carrier account's mail: looks the K account up in
// the system settings and runs one retrieval of its own retriever in
// K-account mode, so the phone's mail indicator follows it whatever the main
// program's window state.
//
// Thread-safety: StartWaiting runs on the calling thread; StopWaiting may be
// called from another thread.
#pragma once
#include <memory>

#include "corvane/store/CorvaneApi.h"

class NXRASController;
class NXRetriever;

class CORVANE_API NXAutoRetriever {
 public:
  NXAutoRetriever();
  ~NXAutoRetriever();
  NXAutoRetriever(const NXAutoRetriever&) = delete;
  NXAutoRetriever& operator=(const NXAutoRetriever&) = delete;

  // Retrieves the K account's new mail once over `ras`. False when there is
  // no K account (0x2000007), it cannot be opened, or the retrieval failed.
  bool StartWaiting(NXRASController* ras);
  // Cancels a running retrieval; a cancel while none runs cancels the next
  // one. Always true.
  bool StopWaiting();

  // The retriever, for registering a listener on it.
  NXRetriever* retriever() const { return retriever_.get(); }

 private:
  std::unique_ptr<NXRetriever> retriever_;
};
