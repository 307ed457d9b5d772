// A store batch: while one lives on a thread, the new messages that this
// thread stores into the batch's store (NXFolderInterface::StoreMessage)
// change the folder lists (.msg), header caches (.fdb), entry table slots and
// the DATA count (Status.txt) only in memory; Commit writes them all at once.
// Nothing of a batch is visible (lists, caches, events) before its commit.
//
// Each message file is written whole and moved into place when it is stored.
// A commit then runs, in this order:
//   1. the listener's OnPrepare (a retriever notes the batch's UIDs),
//   2. the entry table slots, written into the mapped table unflushed, and
//      every changed list and Status.txt into its "_tmp" sibling; the header
//      caches' new records (into "_tmp" siblings, or appended in place),
//   3. one sync of the volume (the message files and all of the above),
//   4. the swaps of the "_tmp" siblings into place (and the index entries of
//      records appended in place), not synced,
//   5. the listener's OnCommitted (a retriever records the UIDs), then the
//      folders' OnMessageChanged events.
// So a cut before 3 leaves message files that no list names, with their slots
// possibly set; a cut after 3 leaves some lists and caches with the batch and
// others without, but every slot and message file of it on the disk: loading
// lists each such message again and completes the caches. A failed step
// before 4 undoes the batch: slots freed, message files and temporary files
// deleted. A store without a batch commits each message as a batch of one:
// one sync.
//
// Commit when due: at 64 messages or 250 ms on the shared clock since the
// first pending message (CommitIfDue), and at the end (destructor).
// Thread-safety: one batch per store at a time, made and ended by one thread.
// A message that another thread stores meanwhile joins it and commits it at
// once (that thread then hears the events); the message set's batch mutex
// serialises all of it.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "corvane/store/CorvaneApi.h"

class NXFolder;
class NXFolderInterface;
class NXFolderSet;
class NXMessageSet;
class NXStandardFolder;
class NXStorageInterface;

class CORVANE_API NXStoreBatch {
 public:
  static constexpr uint32_t kMaxMessages = 64;
  static constexpr uint32_t kMaxMillis = 250;

  struct Entry {
    uint32_t messageId;
    uint32_t folderId;
    std::string uid;  // the message's unique id as stored in its header
  };

  // Hears a commit's two moments. Not owned.
  class Listener {
   public:
    virtual ~Listener() = default;
    // Before anything of the batch can reach the disk; false fails the commit.
    virtual bool OnPrepare(const std::vector<Entry>& entries) = 0;
    // After the batch is durable.
    virtual void OnCommitted(const std::vector<Entry>& entries) = 0;
  };

  // Starts a batch on the storage (or on the store of the folder). The handle
  // must outlive the batch. When the store already has a batch, this one is
  // inert: its calls succeed and do nothing.
  explicit NXStoreBatch(NXStorageInterface* storage);
  explicit NXStoreBatch(NXFolderInterface* folder);
  // Commits what is pending (result in the error word only).
  ~NXStoreBatch();
  NXStoreBatch(const NXStoreBatch&) = delete;
  NXStoreBatch& operator=(const NXStoreBatch&) = delete;

  void SetListener(Listener* listener) { listener_ = listener; }
  bool Commit();
  bool CommitIfDue();
  uint32_t PendingCount() const { return static_cast<uint32_t>(entries_.size()); }

  // ---- inside the store ----
  NXStoreBatch(NXMessageSet* messages, NXFolderSet* folders);
  bool IsOwnThread() const { return thread_ == std::this_thread::get_id(); }
  // Notes a message whose file is in place and whose list record and cache
  // record wait in the folder. Keeps the folder open until the commit. On
  // failure the whole batch is undone. The caller holds the batch mutex.
  bool Note(NXStandardFolder* folder, uint32_t messageId, const std::string& uid);

 private:
  void Attach();
  void Undo();
  void ReleaseFolders();

  NXMessageSet* messages_ = nullptr;
  NXFolderSet* folders_ = nullptr;
  bool attached_ = false;
  std::thread::id thread_;
  Listener* listener_ = nullptr;
  std::vector<Entry> entries_;
  std::map<uint32_t, NXStandardFolder*> open_;  // folder id -> folder held open
  uint32_t started_ = 0;                          // shared clock, first pending message
};
