// A store batch: while one lives on a thread, the new messages that this
// thread stores into the batch's store (NXFolderInterface::StoreMessage)
// change the folder lists (.msg), header caches (.fdb), entry table slots and
// the DATA count (Status.txt) only in memory; a commit writes them all at
// once. Nothing of a batch is visible (lists, caches, events) before its
// commit.
//
// Each message file is written whole and moved into place when it is stored,
// its write-back started meanwhile by a thread of the file layer, so that
// the commit's syncs find little of it left to write.
// A commit takes what is pending and then runs, in this order:
//   1. the listener's OnPrepare (a retriever notes the batch's UIDs),
//   2. the entry table slots, written into the table unflushed, and every
//      changed list and Status.txt into its "_tmp" sibling (a fresh file,
//      or the file of two swaps ago kept, see NXGU_TmpReusable); the header
//      caches' new records (into "_tmp" siblings, or appended in place),
//   3. the syncs of exactly what the commit wrote, all at once: the data of
//      the message files and of the files above, and their folders (which
//      makes the last commit's swaps in them durable too); the slots with
//      them, or after them when the listener gave files to sync. Never the
//      whole volume: a save waits for its own data, not for what other
//      programs left unwritten,
//   4. the swaps of the "_tmp" siblings into place (NXGU_SwapFile: renames
//      that free no file), and the index entries of records appended in
//      place, not synced,
//   5. the listener's OnCommitted (a retriever records the UIDs), then the
//      folders' OnMessageChanged events.
// So a cut before 3 ends leaves message files that no list names, with their
// slots possibly set (on the disk before the file's text, too: loading then
// frees the slot of a message without text); a cut after 3 leaves some lists and caches with the batch and
// others without, but every slot and message file of it on the disk: loading
// lists each such message again and completes the caches. A failed step
// before 4 undoes the batch: slots freed, message files and temporary files
// deleted. A store without a batch commits each message as a batch of one:
// one durability point, before the save returns. When the store has its
// save log (NXSaveLog.h), that point is the commit's record in the log,
// appended and synced in place of step 3 (everything of the save is
// written by then, the record holding each file's new content); steps 4
// and 5 follow unsynced, and a cut before the log's checkpoint is put
// right by the replay at the next start. A commit that does not go through
// the log (a batch, a record too large) first checkpoints the log, so that
// no replay can put an older content back over what it writes.
//
// Two batches in flight: StartCommit runs steps 1-5 on a thread of its own
// (holding the store's locks from 2 to 4, as any commit does) while the
// batch's thread goes on writing the next batch's message files, which no
// slot and no list names until their own commit. The next commit starts
// only after that one ended, so its lists start from the lists the last one
// left in memory, and events and UIDs come in batch order. A cut then loses
// at most the two uncommitted batches. A commit that failed undoes what was
// stored after it too, and the batch's next call reports it.
//
// Commit when due: at 64 messages or 250 ms on the shared clock since the
// first pending message (CommitIfDue, which starts the commit and returns;
// while the one before still runs it lets the batch grow, to 256 messages,
// rather than wait for it), and at the end (Commit, the destructor: they
// wait for the commits to end).
// Thread-safety: one batch per store at a time, made and ended by one thread.
// A message that another thread stores meanwhile joins it and commits it at
// once (that thread then hears the events); the message set's batch mutex
// serialises all of it, except the commit under way on its own thread. The
// listener and the folders' listeners hear a started commit on its thread:
// they must not store messages from there.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "corvane/store/CorvaneApi.h"

class NXCommitSync;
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
  // A due commit waits for the one under way to end up to this many messages.
  static constexpr uint32_t kMaxWaiting = 4 * kMaxMessages;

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
    // Files written here that must be on the disk before any slot or list of
    // the batch go into `sync`, which the commit runs with its own.
    virtual bool OnPrepare(const std::vector<Entry>& entries, NXCommitSync& sync) = 0;
    // After the batch is durable. The two come in batch order, one commit at
    // a time, on the thread that runs the commit.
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
  // Commits what is pending and waits until every commit ended; false with
  // the error word set when this one or one started before failed.
  bool Commit();
  // Starts the commit of what is pending on a thread of its own, after the
  // one under way ended, and returns (on the caller's thread when no thread
  // can be had). False when a commit failed.
  bool StartCommit();
  // Starts a commit when one is due; reports a commit that failed.
  bool CommitIfDue();
  uint32_t PendingCount() const { return static_cast<uint32_t>(entries_.size()); }

  // ---- inside the store ----
  NXStoreBatch(NXMessageSet* messages, NXFolderSet* folders);
  bool IsOwnThread() const { return thread_ == std::this_thread::get_id(); }
  // The commit of one save made outside a batch: it goes through the
  // store's save log when it can.
  void SetSingle() { single_ = true; }
  // Notes a message whose file is in place and whose list record and cache
  // record wait in the folder. Keeps the folder open until the commit. On
  // failure the whole batch is undone. The caller holds the batch mutex.
  bool Note(NXStandardFolder* folder, uint32_t messageId, const std::string& uid);

 private:
  // What one commit works on: taken from the batch, then the commit's alone.
  struct Job;
  void Attach();
  // Runs a commit's steps on the calling thread; the result goes into the job.
  void Run(Job& job);
  // Waits for the commit under way (when `wait`, else only when it ended)
  // and ends it here: the folders' counts, the folders held open. False with
  // the error word set when it failed: what is pending is then undone too.
  bool Collect(bool wait);
  std::unique_ptr<Job> Take();
  void Undo();
  void ReleaseFolders(std::map<uint32_t, NXStandardFolder*>& open);

  NXMessageSet* messages_ = nullptr;
  NXFolderSet* folders_ = nullptr;
  bool attached_ = false;
  bool single_ = false;
  std::thread::id thread_;
  Listener* listener_ = nullptr;
  std::vector<Entry> entries_;
  std::map<uint32_t, NXStandardFolder*> open_;  // folder id -> folder held open
  uint32_t started_ = 0;                          // shared clock, first pending message
  std::unique_ptr<Job> running_;                  // the commit under way, if any
};
