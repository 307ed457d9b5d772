// Files a retrieval run's new messages behind the POP3 session, in two
// stages of their own, below the session's priority, so that the session
// reads the next message meanwhile:
// a decoding thread decodes each message and picks its folder by the
// account's rules, and a storing thread writes it into the store's batch.
// The storing thread owns the run's RetrievalBatch: the account's lock, the
// store batch, its commits and the UIDs recorded after each commit.
// Messages are filed in the order they were handed over; after a failed
// decode, store or commit nothing more is filed, so no later message can be
// recorded ahead of one that was lost.
//
// Thread-safety: one thread (the session's) calls everything.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corvane/store/NXClassifier.h"

class NXAccountInfoInterface;
class RetrievalBatch;

class RetrievalStorer {
 public:
  // At most this much waits to be filed; Post waits for room beyond it.
  static constexpr size_t kMaxQueuedMessages = 128;
  static constexpr size_t kMaxQueuedBytes = 32u << 20;
  // Waking the decoding thread costs the caller a system call, a large part
  // of a near server's round trip: messages that come fast wake it once per
  // this many; one that comes after a pause wakes it at once. The decoding
  // thread wakes the storing thread the same way.
  static constexpr size_t kWakeEvery = 4;
  static constexpr std::chrono::milliseconds kWakeAfter{5};
  // Filed texts kept for TakeSpare (which takes them all at once, so twice
  // this many may be kept), and the largest kept.
  static constexpr size_t kMaxSpares = 16;
  static constexpr size_t kMaxSpareBytes = 128 * 1024;

  // The stages' work, each on its own thread; false with the error word set.
  using DecodeFunction =
      std::function<bool(std::string& text, const std::string& uid, bool partial, NXClassifier::Classified* out)>;
  using FileFunction = std::function<bool(const std::string& text, const NXClassifier::Classified& classified)>;

  // Returns once the storing thread holds the account's lock (waiting for
  // another run of the account to end) and the account's UID files are final
  // for the run (RetrievalBatch); the store may still be opening. When the
  // threads cannot be started the work runs on the caller's thread.
  RetrievalStorer(NXAccountInfoInterface* account, DecodeFunction decode, FileFunction file);
  // Decodes and files by the account's rules (NXClassifier).
  explicit RetrievalStorer(NXAccountInfoInterface* account);
  // Files and commits what is queued, then releases the lock.
  ~RetrievalStorer();
  RetrievalStorer(const RetrievalStorer&) = delete;
  RetrievalStorer& operator=(const RetrievalStorer&) = delete;

  // Queues a message. False when an earlier decode, store or commit failed:
  // the message is not queued.
  bool Post(std::string text, std::string uid, bool partial);
  // Waits until everything queued is filed and committed; false when any
  // decode, store or commit of the run failed.
  bool Flush();
  // Starts the same without waiting (the last message is in, and its commit
  // can run while the session quits); the next Flush waits for it.
  void StartFlush();
  // Whether anything failed, the first failure's code, and the folder it
  // failed to store into (0 when it was no store into a folder).
  bool Failed() const;
  uint32_t FailureCode() const;
  uint32_t FailureFolder() const;
  // Swaps a text the storing thread is done with into `*text` (false when
  // there is none): its room takes the next message without a new buffer.
  bool TakeSpare(std::string* text);

 private:
  struct Job {
    std::string text;
    std::string uid;
    bool partial = false;
    size_t bytes = 0;      // as counted against the bound
    bool decoded = false;  // false after the decoding stage: its failure
    uint32_t code = 0;
    NXClassifier::Classified classified;
  };
  void Decode(Job& job);
  void DecodeRun();
  void StoreRun();
  // Files one decoded job and commits when due (not while a flush waits);
  // records a failure.
  void File(Job& job, bool flushing);
  // Commits what is pending; records a failure.
  void Commit();
  void Fail(uint32_t code, uint32_t folderId = 0);
  static uint32_t StageCode();
  // Everything handed over has gone through both stages. Lock held.
  bool Idle() const { return toDecode_.empty() && !decoding_ && toFile_.empty(); }

  NXAccountInfoInterface* account_;
  NXClassifier decoder_;  // the decoding thread's
  NXClassifier filer_;    // the storing thread's
  DecodeFunction decode_;
  FileFunction file_;
  std::unique_ptr<RetrievalBatch> batch_;  // the storing thread's while it runs

  mutable std::mutex mutex_;
  std::condition_variable decodeWake_;  // the decoding thread: work or the end
  std::condition_variable storeWake_;   // the storing thread: work, a flush or the end
  std::condition_variable done_;        // the caller: room, a flush finished, ready
  std::deque<Job> toDecode_, toFile_;
  std::vector<std::string> spares_;
  std::vector<std::string> taken_;  // the caller's: spares taken all at once
  bool decoding_ = false;
  size_t queued_ = 0, queuedBytes_ = 0;  // in either stage
  uint64_t flushWanted_ = 0, flushDone_ = 0;
  uint32_t failedFolder_ = 0;
  std::chrono::steady_clock::time_point lastWake_;  // of the decoding thread
  bool ready_ = false;
  bool quit_ = false;
  // Set under the lock; read without it by Failed (the session asks for
  // every message).
  std::atomic<bool> failed_{false};
  uint32_t failure_ = 0;
  std::thread decodeThread_, storeThread_;
};
