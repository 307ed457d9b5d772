// Files a retrieval run's new messages on a thread of its own, so that the
// POP3 session reads the next message while the earlier ones are decoded,
// filed and their batch commits. The thread owns the run's RetrievalBatch:
// the account's lock, the store batch, its commits and the UIDs recorded
// after each commit. Messages are filed in the order they were handed over;
// after a failed store or commit nothing more is filed, so no later message
// can be recorded ahead of one that was lost.
//
// Thread-safety: one thread (the session's) calls everything; the filing
// function runs on the storing thread only.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class NXAccountInfoInterface;
class RetrievalBatch;

class RetrievalStorer {
 public:
  // Files one message into the store's batch; false with the error word set.
  using FileFunction = std::function<bool(std::string& text, const std::string& uid, bool partial)>;

  // At most this much waits to be filed; Post waits for room beyond it.
  static constexpr size_t kMaxQueuedMessages = 128;
  static constexpr size_t kMaxQueuedBytes = 32u << 20;

  // Returns once the storing thread holds the account's lock (waiting for
  // another run of the account to end) and its batch has started. When no
  // thread can be started the work runs on the caller's thread.
  RetrievalStorer(NXAccountInfoInterface* account, FileFunction file);
  // Files and commits what is queued, then releases the lock.
  ~RetrievalStorer();
  RetrievalStorer(const RetrievalStorer&) = delete;
  RetrievalStorer& operator=(const RetrievalStorer&) = delete;

  // Queues a message. False when an earlier store or commit failed: the
  // message is not queued.
  bool Post(std::string text, std::string uid, bool partial);
  // Waits until everything queued is filed and committed; false when any
  // store or commit of the run failed.
  bool Flush();
  // Whether a store or commit failed, and the first failure's code.
  bool Failed() const;
  uint32_t FailureCode() const;

 private:
  struct Job {
    std::string text;
    std::string uid;
    bool partial;
  };
  void Run();
  // Files one job and commits when due; records a failure. Lock not held.
  void File(Job& job);
  // Commits what is pending; records a failure. Lock not held.
  void Commit();

  NXAccountInfoInterface* account_;
  FileFunction file_;
  std::unique_ptr<RetrievalBatch> batch_;  // owned by the storing thread while it runs

  mutable std::mutex mutex_;
  std::condition_variable wake_;   // the storing thread: work, a flush or the end
  std::condition_variable done_;   // the caller: room, a flush finished, ready
  std::deque<Job> queue_;
  size_t queuedBytes_ = 0;
  uint64_t flushWanted_ = 0, flushDone_ = 0;
  bool ready_ = false;
  bool quit_ = false;
  bool failed_ = false;
  uint32_t failure_ = 0;
  std::thread thread_;
};
