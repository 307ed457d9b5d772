// The decoding and storing threads of a retrieval run; see the header.
#include "corvane/transfer/RetrievalStorer.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "corvane/store/CorvaneError.h"
#include "corvane/transfer/RetrievalBatch.h"
#include "platform/debug/DebugOutput.h"

namespace {

// The session waits on the server's round trips, the stages do bulk work
// with a queue to absorb delays: a stage that kept the CPU a reply's
// wake-up needed slowed the session more than the stage gained. Linux keeps
// a nice value per thread, and threads the stage starts take it over.
constexpr int kStageNiceSteps = 10;

void LowerThisThreadsPriority() {
  const int now = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), std::min(now + kStageNiceSteps, 19));
}

}  // namespace

RetrievalStorer::RetrievalStorer(NXAccountInfoInterface* account)
    : RetrievalStorer(
          account,
          [this](std::string& text, const std::string& uid, bool partial, NXClassifier::Classified* out) {
            return decoder_.Classify(text, uid, partial, account_, out);
          },
          [this](const std::string& text, const NXClassifier::Classified& classified) {
            return filer_.File(text, classified, account_);
          }) {}

RetrievalStorer::RetrievalStorer(NXAccountInfoInterface* account, DecodeFunction decode, FileFunction file)
    : account_(account), decode_(std::move(decode)), file_(std::move(file)) {
  try {
    storeThread_ = std::thread([this] { StoreRun(); });
  } catch (const std::system_error&) {
    batch_ = std::make_unique<RetrievalBatch>(account_);
    return;
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return ready_; });
  }
  // Without a decoding thread the caller decodes as it posts.
  try {
    decodeThread_ = std::thread([this] { DecodeRun(); });
  } catch (const std::system_error&) {
  }
}

RetrievalStorer::~RetrievalStorer() {
  if (!storeThread_.joinable()) {
    batch_.reset();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  decodeWake_.notify_one();
  storeWake_.notify_one();
  if (decodeThread_.joinable()) decodeThread_.join();
  storeThread_.join();
}

bool RetrievalStorer::Failed() const { return failed_; }

uint32_t RetrievalStorer::FailureCode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

uint32_t RetrievalStorer::FailureFolder() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failedFolder_;
}

// The code of this stage's failure: the other stage's thread may store into
// the shared error word meanwhile. A failure that stored no code of its own
// on this thread takes the word as it is.
uint32_t RetrievalStorer::StageCode() {
  const uint32_t code = GetThreadCorvaneError();
  return code ? code : GetCorvaneError();
}

bool RetrievalStorer::TakeSpare(std::string* text) {
  // All that are kept at once, so the lock is taken once for several.
  if (taken_.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    taken_.swap(spares_);
  }
  if (taken_.empty()) return false;
  text->swap(taken_.back());
  taken_.pop_back();
  return true;
}

void RetrievalStorer::Fail(uint32_t code, uint32_t folderId) {
  plat::OutputDebugStringA("NXRetriever::SaveMessage() --- result is Fail.\r\n");
  std::lock_guard<std::mutex> lock(mutex_);
  if (!failed_) {
    failure_ = code;
    failedFolder_ = folderId;
  }
  failed_ = true;
}

bool RetrievalStorer::Post(std::string text, std::string uid, bool partial) {
  Job job;
  job.text = std::move(text);
  job.uid = std::move(uid);
  job.partial = partial;
  if (!storeThread_.joinable()) {
    if (failed_) return false;
    Decode(job);
    File(job, false);
    return true;
  }
  const size_t bytes = job.bytes = job.text.size();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // One message larger than the byte bound still goes, alone.
    auto room = [&] {
      return failed_ || queued_ == 0 || (queued_ < kMaxQueuedMessages && queuedBytes_ + bytes <= kMaxQueuedBytes);
    };
    if (!room()) {
      decodeWake_.notify_one();
      done_.wait(lock, room);
    }
    if (failed_) return false;
    ++queued_;
    queuedBytes_ += bytes;
    if (decodeThread_.joinable()) {
      toDecode_.push_back(std::move(job));
      const auto now = std::chrono::steady_clock::now();
      const bool wake = toDecode_.size() >= kWakeEvery || now - lastWake_ >= kWakeAfter;
      if (wake) lastWake_ = now;
      lock.unlock();
      if (wake) decodeWake_.notify_one();
      return true;
    }
    decoding_ = true;
  }
  Decode(job);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    decoding_ = false;
    toFile_.push_back(std::move(job));
  }
  storeWake_.notify_one();
  return true;
}

bool RetrievalStorer::Flush() {
  if (!storeThread_.joinable()) {
    Commit();
    return !failed_;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t wanted = ++flushWanted_;
  decodeWake_.notify_one();
  storeWake_.notify_one();
  done_.wait(lock, [&] { return flushDone_ >= wanted; });
  return !failed_;
}

void RetrievalStorer::StartFlush() {
  // Without the threads Flush commits on the caller's.
  if (!storeThread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++flushWanted_;
  }
  decodeWake_.notify_one();
  storeWake_.notify_one();
}

void RetrievalStorer::Decode(Job& job) {
  job.decoded = decode_(job.text, job.uid, job.partial, &job.classified);
  if (!job.decoded) job.code = StageCode();
}

void RetrievalStorer::File(Job& job, bool flushing) {
  if (!job.decoded) {
    Fail(job.code);
    return;
  }
  // A flush that waits commits everything once the queue is empty: a commit
  // started now would only make it wait for one more sync.
  if (!file_(job.text, job.classified))
    Fail(StageCode(), filer_.TargetFolderId());
  else if (!flushing && !batch_->CommitIfDue())
    Fail(StageCode());
}

void RetrievalStorer::Commit() {
  const bool ok = batch_->Commit();
  const uint32_t code = StageCode();
  // The UIDs of what did commit are written once per flush, not per batch.
  batch_->RecordCommitted();
  if (!ok) Fail(code);
}

void RetrievalStorer::DecodeRun() {
  LowerThisThreadsPriority();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    decodeWake_.wait(lock, [this] { return !toDecode_.empty() || quit_; });
    if (toDecode_.empty()) break;
    Job job = std::move(toDecode_.front());
    toDecode_.pop_front();
    decoding_ = true;
    // After a failure the jobs only pass on, to be dropped in order.
    const bool skip = failed_;
    lock.unlock();
    if (!skip) Decode(job);
    lock.lock();
    decoding_ = false;
    toFile_.push_back(std::move(job));
    // The storing thread is woken for a few messages at a time, as this
    // thread is; at once when this thread is about to wait or a flush waits.
    if (toFile_.size() >= kWakeEvery || toDecode_.empty() || flushDone_ < flushWanted_) storeWake_.notify_one();
  }
}

void RetrievalStorer::StoreRun() {
  LowerThisThreadsPriority();
  // Made here: a store batch belongs to the thread that made it, and the
  // account's lock is held by this thread for the whole run. The session
  // goes on as soon as the UID files are settled, while the store opens.
  auto settled = [this] {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ready_ = true;
    }
    done_.notify_all();
  };
  batch_ = std::make_unique<RetrievalBatch>(account_, settled);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    storeWake_.wait(lock, [this] { return !toFile_.empty() || ((flushDone_ < flushWanted_ || quit_) && Idle()); });
    if (!toFile_.empty()) {
      Job job = std::move(toFile_.front());
      toFile_.pop_front();
      --queued_;
      queuedBytes_ -= job.bytes;
      const bool skip = failed_;
      const bool flushing = flushDone_ < flushWanted_;
      lock.unlock();
      done_.notify_all();
      if (!skip) File(job, flushing);
      lock.lock();
      if (spares_.size() < kMaxSpares && job.text.capacity() <= kMaxSpareBytes)
        spares_.push_back(std::move(job.text));
      continue;
    }
    if (flushDone_ < flushWanted_) {
      const uint64_t wanted = flushWanted_;
      lock.unlock();
      Commit();
      lock.lock();
      flushDone_ = wanted;
      done_.notify_all();
      continue;
    }
    break;
  }
  lock.unlock();
  // Commits what is left and releases the lock on this thread.
  batch_.reset();
}
