// The worker signals its end through a condition variable; slices are real
// durations of the shared clock's second, so tests can run the clock fast.
#include "corvane/transfer/StepWaiter.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/time/Time.h"

namespace transfer {
namespace {
struct Shared {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  long value = 0;
};
}  // namespace

StepResult RunStep(const std::function<long()>& step, const std::function<int()>& check,
                   const std::function<void()>& unblock) {
  auto shared = std::make_shared<Shared>();
  std::thread worker;
  try {
    worker = std::thread([shared, &step] {
      long v = step();
      std::lock_guard<std::mutex> lock(shared->mutex);
      shared->value = v;
      shared->done = true;
      shared->ended.notify_all();
    });
  } catch (const std::system_error&) {
    return StepResult{StepEnd::NoThread};
  }
  StepResult result{StepEnd::TimedOut};
  for (int slice = 0; slice < kMaxSlices; ++slice) {
    {
      std::unique_lock<std::mutex> lock(shared->mutex);
      if (shared->ended.wait_for(lock, plat::RealDuration(kSliceMs), [&] { return shared->done; })) {
        result = StepResult{StepEnd::Done, shared->value};
        break;
      }
    }
    if (int reason = check ? check() : 0) {
      result = StepResult{StepEnd::Stopped, 0, reason};
      break;
    }
  }
  if (result.end != StepEnd::Done && unblock) unblock();
  worker.join();
  return result;
}

}  // namespace transfer
