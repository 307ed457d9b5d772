/*
 * Creates the connection controller on demand and drops it when a transfer ends in a mode that
 * does not hold it, or on Release.
 */
#include "quillo/core/NXConnectionHolder.h"

#include <new>
#include <thread>

#include "corvane/transfer/NXRASController.h"

NXConnectionHolder::NXConnectionHolder(uint32_t mode) : mode_(mode) {}

NXConnectionHolder::~NXConnectionHolder() { Release(); }

NXRASController* NXConnectionHolder::GetController() {
  if (!controller_) controller_.reset(new (std::nothrow) NXRASController());
  return controller_.get();
}

void NXConnectionHolder::SetMode(uint32_t mode) { mode_ = mode; }

void NXConnectionHolder::SetHangUpNotice(std::unique_ptr<NXHangUpNotice> notice) { notice_ = std::move(notice); }

void NXConnectionHolder::EndOfTransfer(bool succeeded) {
  if (mode_ == 0 || (mode_ == 1 && !succeeded)) Release();
  // The notice belongs to the transfer that just ended: a later release
  // must not call its adaptor.
  notice_.reset();
}

void NXConnectionHolder::Release() {
  // Without a controller the notice is dropped unannounced. Otherwise it runs while the connection
  // still exists, and the yield offers other threads a turn.
  if (controller_) {
    if (notice_) notice_->Announce();
    std::this_thread::yield();
    controller_.reset();
  }
  notice_.reset();
}
