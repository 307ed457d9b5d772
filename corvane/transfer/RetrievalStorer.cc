// The storing thread of a retrieval run; see the header.
#include "corvane/transfer/RetrievalStorer.h"

#include <system_error>

#include "corvane/store/CorvaneError.h"
#include "corvane/transfer/RetrievalBatch.h"

RetrievalStorer::RetrievalStorer(NXAccountInfoInterface* account, FileFunction file)
    : account_(account), file_(std::move(file)) {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    batch_ = std::make_unique<RetrievalBatch>(account_);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return ready_; });
}

RetrievalStorer::~RetrievalStorer() {
  if (!thread_.joinable()) {
    batch_.reset();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

bool RetrievalStorer::Failed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

uint32_t RetrievalStorer::FailureCode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

bool RetrievalStorer::Post(std::string text, std::string uid, bool partial) {
  Job job{std::move(text), std::move(uid), partial};
  if (!thread_.joinable()) {
    if (failed_) return false;
    File(job);
    return true;
  }
  const size_t bytes = job.text.size();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // One message larger than the byte bound still goes, alone.
    done_.wait(lock, [&] {
      return failed_ || queue_.empty() ||
             (queue_.size() < kMaxQueuedMessages && queuedBytes_ + bytes <= kMaxQueuedBytes);
    });
    if (failed_) return false;
    queuedBytes_ += bytes;
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

bool RetrievalStorer::Flush() {
  if (!thread_.joinable()) {
    Commit();
    return !failed_;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t wanted = ++flushWanted_;
  wake_.notify_one();
  done_.wait(lock, [&] { return flushDone_ >= wanted; });
  return !failed_;
}

void RetrievalStorer::File(Job& job) {
  const bool ok = file_(job.text, job.uid, job.partial) && batch_->CommitIfDue();
  if (ok) return;
  const uint32_t code = GetCorvaneError();
  std::lock_guard<std::mutex> lock(mutex_);
  if (!failed_) failure_ = code;
  failed_ = true;
}

void RetrievalStorer::Commit() {
  const bool ok = batch_->Commit();
  const uint32_t code = GetCorvaneError();
  // The UIDs of what did commit are written once per flush, not per batch.
  batch_->RecordCommitted();
  if (ok) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!failed_) failure_ = code;
  failed_ = true;
}

void RetrievalStorer::Run() {
  // Made here: a store batch belongs to the thread that made it, and the
  // account's lock is held by this thread for the whole run.
  batch_ = std::make_unique<RetrievalBatch>(account_);
  std::unique_lock<std::mutex> lock(mutex_);
  ready_ = true;
  done_.notify_all();
  for (;;) {
    wake_.wait(lock, [this] { return !queue_.empty() || flushDone_ < flushWanted_ || quit_; });
    if (!queue_.empty()) {
      Job job = std::move(queue_.front());
      queue_.pop_front();
      queuedBytes_ -= job.text.size();
      const bool skip = failed_;
      lock.unlock();
      done_.notify_all();
      if (!skip) File(job);
      lock.lock();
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
