// The worker signals its end through a condition variable; slices are real
// durations of the shared clock's second, so tests can run the clock fast.
// Each calling thread keeps one worker thread for all its steps: starting a
// thread per step costs milliseconds on a busy machine, a hand-over to a
// waiting worker some microseconds.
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

// Runs one posted step at a time; lives as long as the thread that owns it.
class Worker {
 public:
  Worker() = default;
  ~Worker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  bool Start() {
    try {
      thread_ = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }
  // `step` must stay valid until `shared` is done.
  void Post(const std::function<long()>* step, std::shared_ptr<Shared> shared) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      step_ = step;
      shared_ = std::move(shared);
    }
    wake_.notify_one();
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return step_ != nullptr || quit_; });
      if (!step_) return;
      const std::function<long()>* step = step_;
      std::shared_ptr<Shared> shared = std::move(shared_);
      step_ = nullptr;
      lock.unlock();
      long v = (*step)();
      {
        std::lock_guard<std::mutex> done(shared->mutex);
        shared->value = v;
        shared->done = true;
      }
      shared->ended.notify_all();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  const std::function<long()>* step_ = nullptr;
  std::shared_ptr<Shared> shared_;
  bool quit_ = false;
  std::thread thread_;
};

// The calling thread's worker, started on first use; null when no thread
// could be started.
Worker* ThisThreadsWorker() {
  thread_local std::unique_ptr<Worker> worker;
  if (!worker) {
    auto w = std::make_unique<Worker>();
    if (!w->Start()) return nullptr;
    worker = std::move(w);
  }
  return worker.get();
}
}  // namespace

StepResult RunStep(const std::function<long()>& step, const std::function<int()>& check,
                   const std::function<void()>& unblock) {
  Worker* worker = ThisThreadsWorker();
  if (!worker) return StepResult{StepEnd::NoThread};
  auto shared = std::make_shared<Shared>();
  worker->Post(&step, shared);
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
  if (result.end != StepEnd::Done) {
    if (unblock) unblock();
    // The step must have ended before its buffers go away.
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->ended.wait(lock, [&] { return shared->done; });
  }
  return result;
}

}  // namespace transfer
