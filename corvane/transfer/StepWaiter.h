// Runs one blocking socket step (a connect, one receive, one chunk of a send)
// on a worker thread while the calling thread waits for it in slices of one
// second of the shared clock, at most 600 (ten minutes); after every slice in
// which the step has not ended, a check decides whether to wait on. When the
// wait ends early the step is unblocked (the socket is shut down) and waited
// for, so no step outlives the wait and its buffers stay valid to the end.
// One StepWaiter call per step; the caller's thread only.
#pragma once
#include <cstdint>
#include <functional>

namespace transfer {

inline constexpr uint32_t kSliceMs = 1000;
inline constexpr int kMaxSlices = 600;

enum class StepEnd {
  Done,      // the step ended by itself; `value` is its result
  Stopped,   // the check stopped the wait; `reason` is what it returned
  TimedOut,  // 600 slices passed
  NoThread,  // the worker thread could not be started
};

struct StepResult {
  StepEnd end;
  long value = 0;
  int reason = 0;
};

// `step` runs on the worker. `check` (on the caller) returns 0 to keep
// waiting, or a reason to stop. `unblock` must make a running step return
// soon; it may be called from the caller's thread while the step runs.
StepResult RunStep(const std::function<long()>& step, const std::function<int()>& check,
                   const std::function<void()>& unblock);

}  // namespace transfer
