// A commit's durability point; see the header.
#include "corvane/store/NXCommitSync.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/errors/LastError.h"
#include "platform/files/Files.h"

namespace {

// Enough to keep a disk's queue full; a batch of 64 messages syncs about 130
// files and folders.
constexpr size_t kMaxHelpers = 15;

// Threads kept for the syncs: a thread made per commit costs more than a
// sync on a virtual machine. Each task is one commit's share of the work;
// the committing thread works too, so a task that starts late (or never, in
// a child process) finds nothing left and delays nothing.
class SyncHelpers {
 public:
  static SyncHelpers& Get() {
    static const bool made = [] {
      instance_ = new SyncHelpers;
      // A fork waits for helpers still starting: a thread on its way into
      // Loop may hold the allocator's locks (a sanitizer's), which the child
      // would then wait for for ever.
      ::pthread_atfork(
          [] {
            std::unique_lock<std::mutex> lock(instance_->mutex_);
            instance_->started_wake_.wait(lock, [] { return instance_->started_ == instance_->threads_; });
            lock.release();
          },
          [] { instance_->mutex_.unlock(); },
          [] {
            // The parent's threads are not here: a fresh one, the old left
            // as it is (its waits count them).
            instance_->mutex_.unlock();
            instance_ = new SyncHelpers;
          });
      return true;
    }();
    (void)made;
    return *instance_;
  }

  void Post(std::function<void()> task) {
    std::unique_lock<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
    if (idle_ > 0) {
      --idle_;
      ++wakes_;
      lock.unlock();
      wake_.notify_one();
      return;
    }
    if (threads_ >= kMaxHelpers) return;  // a busy helper takes it next
    try {
      std::thread([this] { Loop(); }).detach();
      ++threads_;
    } catch (const std::system_error&) {
      // The committing thread does the work alone.
    }
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++started_;
    started_wake_.notify_all();
    for (;;) {
      while (tasks_.empty()) {
        ++idle_;
        wake_.wait(lock, [this] { return wakes_ > 0; });
        --wakes_;
      }
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  static inline SyncHelpers* instance_ = nullptr;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  size_t threads_ = 0;
  size_t started_ = 0;  // threads that reached Loop
  std::condition_variable started_wake_;
  size_t idle_ = 0;   // waiting and not yet woken
  size_t wakes_ = 0;  // wakes given that no helper took yet
};

// One Run's items, shared with the tasks that may outlive it.
struct Work {
  struct Item {
    std::u16string path;  // a folder's
    std::unique_ptr<plat::FileSync> file;
    uint32_t openFailure = 0;  // a file that could not be opened
  };
  std::vector<Item> items;
  std::mutex mutex;
  std::condition_variable finished;
  size_t next = 0;
  size_t done = 0;
  uint32_t failure = 0;

  void Drain() {
    std::unique_lock<std::mutex> lock(mutex);
    while (next < items.size()) {
      Item& item = items[next++];
      lock.unlock();
      const bool ok = item.file ? item.file->Sync() : !item.openFailure && plat::SyncDirectory(item.path);
      const uint32_t code = item.openFailure ? item.openFailure : ok ? 0 : std::max<uint32_t>(plat::GetLastError(), 1);
      lock.lock();
      if (code && !failure) failure = code;
      if (++done == items.size()) finished.notify_all();
    }
  }
};

}  // namespace

void NXCommitSync::AddFolder(std::u16string path) {
  while (path.size() > 1 && path.back() == u'\\') path.pop_back();
  folders_.insert(std::move(path));
}

void NXCommitSync::StartHelpers() { SyncHelpers::Get(); }

bool NXCommitSync::Run() const {
  auto work = std::make_shared<Work>();
  work->items.reserve(files_.size() + folders_.size());
  // Every file's write-back started first, from here: the file system then
  // allocates all their blocks in the journal transaction that the first
  // sync commits, and the others find it committed. Left to the syncs, a
  // file whose blocks come after that commit started waits for another.
  for (const std::u16string& f : files_) {
    Work::Item item;
    item.file = plat::StartFileSync(f);
    if (!item.file) item.openFailure = std::max<uint32_t>(plat::GetLastError(), 1);
    work->items.push_back(std::move(item));
  }
  for (const std::u16string& f : folders_) work->items.push_back({f, nullptr, 0});
  if (work->items.empty()) return true;
  const size_t helpers = std::min(work->items.size() - 1, kMaxHelpers);
  for (size_t i = 0; i < helpers; ++i) SyncHelpers::Get().Post([work] { work->Drain(); });
  work->Drain();
  std::unique_lock<std::mutex> lock(work->mutex);
  work->finished.wait(lock, [&] { return work->done == work->items.size(); });
  if (work->failure == 0) return true;
  plat::SetLastError(work->failure);
  return false;
}
