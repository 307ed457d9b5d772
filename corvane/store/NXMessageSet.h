// The messages of one store: the DATA directory with its id file, one file
// per message id (DATA\LL\HH.eml), the entry table Entry.dat that says which
// folder holds each message, and the registry that shares one NXMessage per
// id among all its users in this process.
//
// Entry.dat: 65536 little-endian u32 slots, slot i = folder id of message i
// or 0xFFFFFFFF when free; kept memory-mapped while the store is open, each
// slot change flushed at once.
//
// Locks (system-wide named mutexes): "NXMessageSet MessageEntry Mutex" guards
// the slots, the message files and the DATA subdirectories; "NXMessageSet
// MessageSet Mutex" guards the registry. Order: table, then registry, then
// the id allocator; no message lock is ever taken under the table lock.
// Operations that return a code do not set the error word; the others do.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/store/NXFileUtil.h"
#include "corvane/store/NXIdTraits.h"
#include "corvane/store/NXMessageHeaderRecord.h"

namespace plat {
class MappedFile;
class NamedMutex;
}  // namespace plat
class NXMessage;
class NXCommitSync;
class NXMessageHeader;
class NXMessageSetOwner;
class NXSaveLog;
class NXStoreBatch;

class NXMessageSet {
 public:
  static constexpr uint32_t kMaxId = 65535;
  static constexpr uint32_t kSlots = 65536;
  static constexpr uint32_t kTableBytes = kSlots * 4;
  static constexpr uint32_t kFreeSlot = 0xFFFFFFFF;
  enum EntryOp { kAllocate = 1, kMove = 2, kFree = 3 };

  struct CollectedEntry {
    uint32_t folderId;
    uint8_t unread;
    uint8_t partial;
  };

  NXMessageSet();
  // Destroys every message still registered, whatever its count.
  ~NXMessageSet();
  NXMessageSet(const NXMessageSet&) = delete;
  NXMessageSet& operator=(const NXMessageSet&) = delete;

  // Makes DATA, its Status.txt and an all-free Entry.dat under the store.
  static uint32_t CreateData(std::u16string_view storeDir);
  // Reads the id file and maps the table, rebuilding it from legacy
  // per-directory lists when it is missing. The owner is kept from the first
  // load on.
  // A table of the wrong size is set aside as "Entry.dat.damaged" and made
  // afresh (empty): TableRemade then says so until the next load.
  uint32_t Load(std::u16string_view storeDir, NXMessageSetOwner* owner);
  bool TableRemade() const { return table_remade_; }
  // Messages deleted for good while a folder list that names them could not
  // be written (no room): IsGone is true for them while their slot stays
  // free and their file gone. It reads the slot without the table lock (one
  // aligned word), so that a folder list being read under its own lock may
  // ask.
  void NoteGone(const std::vector<uint32_t>& ids);
  bool IsGone(uint32_t id) const;

  // Makes a new message file (fresh header) owned by the folder. False with
  // no code when every id has a file.
  bool CreateMessage(uint32_t* id, uint32_t folderId);
  NXMessage* OpenMessage(uint32_t id);
  bool ReleaseMessage(NXMessage* message);
  bool IsMessageOpen(uint32_t id);
  bool IsIdle();
  // The lock of message texts, opened once for all the set's messages.
  plat::NamedMutex* TextLock() { return text_lock_.get(); }
  static bool IsValidId(uint32_t id) { return id <= kMaxId; }

  bool SetEntry(int op, uint32_t id, uint32_t folderId);
  bool MoveEntry(uint32_t id, uint32_t folderId) { return SetEntry(kMove, id, folderId); }
  // Moves several messages' entries and flushes the changed slots once; stops
  // at the first free slot (0x2004716) with the earlier moves kept.
  bool MoveEntries(const std::vector<uint32_t>& ids, uint32_t folderId);
  bool GetEntry(uint32_t id, uint32_t* folderId);

  bool RemoveMessage(uint32_t id);
  // Removes each message and marks it deleted in the folder's header cache.
  bool RemoveMessages(const std::vector<uint32_t>& ids, NXMessageHeader* cache);
  // Deletes the files of messages about to be removed (the caller holds the
  // table lock), before their list is rewritten: on a full disk the rewrites
  // then find the room the files give back. A cut before the list is saved
  // leaves listed messages without a file, which the load drops.
  void DeleteMessageFiles(const std::vector<uint32_t>& ids);
  bool RemoveDirIfEmpty(uint32_t id);

  // Carry a message's changes to the folder that holds it.
  bool SetListFlags(uint32_t id, uint8_t unread, uint8_t partial);
  bool WriteHeaderRecord(const NXFolderMsgHeader& record);
  bool ReadHeaderRecord(NXFolderMsgHeader* record);

  // Recovery: every used slot whose message reads, with its flags; messages
  // whose file is missing or malformed are dropped; the id count is corrected.
  bool CollectEntries(std::map<uint32_t, CollectedEntry>* out);
  // Rebuilds Entry.dat from the legacy DATA\LL\Entry.txt lists (Load only).
  uint32_t MigrateEntryTxt(std::u16string_view dataPath);
  // Status.txt made again from the entry table's used slots; `loadResult`
  // when there is no whole table to count.
  uint32_t RebuildIdStatus(const std::u16string& data, uint32_t loadResult);

  // ---- new messages written whole (NXStoreBatch) ----
  // Writes the message file (256-byte header, then the text) under its
  // "_tmp" name and moves it into place with a move that never replaces,
  // under an id that no file and no slot holds. Its slot and the DATA count
  // wait for the commit. False with the error word set (the temporary file
  // deleted); no code when every id is taken. Takes no lock of the store: a
  // commit of the batch may hold them meanwhile. `startWriteBack` (for a
  // batch, whose sync comes later) has the file layer's thread start writing
  // the file to the disk, so the commit's sync has less left; a save that
  // syncs at once gains nothing by it.
  bool WriteNewMessage(const uint8_t* header, const std::string& text, uint32_t folderId, uint32_t* id,
                       bool startWriteBack);
  struct Pending {
    uint32_t id;
    uint32_t folderId;
    std::string content;  // header and text, kept for the save log (single saves)
  };
  // The storing side of a batch (under the batch mutex): the messages
  // written since the last take, handed to a commit; AbortPending deletes
  // their files instead.
  std::vector<Pending> TakePending();
  void AbortPending();
  // A commit of taken messages, on one thread: PrepareCommit takes the table
  // lock, writes their slots into the table (unflushed) and Status.txt's new
  // count into its "_tmp" sibling, and tells `sync` the message files, the
  // count file and their folders; FinishCommit swaps the count file in;
  // AbortCommit frees the slots and deletes the message files. Both release
  // the lock.
  uint32_t PrepareCommit(const std::vector<Pending>& taken, NXCommitSync* sync);
  uint32_t FinishCommit();
  void AbortCommit(const std::vector<Pending>& taken);
  // A commit's one durability point: the files and folders `sync` was told,
  // the slots with them or, when `sync` held files before PrepareCommit,
  // after them. False with the platform last error set.
  bool SyncCommit(const std::vector<Pending>& taken, const NXCommitSync& sync);
  NXStoreBatch* batch() const { return batch_; }
  // The store's save log, null when it could not be had.
  NXSaveLog* save_log() const { return save_log_.get(); }
  void SetSaveLog(std::unique_ptr<NXSaveLog> log);
  // The free space as the batch's thread sees it between two commits.
  NXFreeSpaceBudget& batch_space() { return batch_space_; }
  // Guards the batch and everything pending in this process's store (not a
  // commit under way on its own thread).
  std::recursive_mutex& batch_mutex() { return batch_mutex_; }
  void SetBatch(NXStoreBatch* batch) { batch_ = batch; }

  // The table lock, for changes of a folder list and the slots that must be
  // seen together: a batch's commit, removal, moves, recovery. Lock order:
  // table, folder set, list, header cache.
  plat::NamedMutex& table_lock() { return *table_lock_; }

  // Every used slot: message id -> folder id (load-time repair).
  std::map<uint32_t, uint32_t> UsedEntries();

  NXIdTraits& ids() { return ids_; }
  const std::u16string& dataPath() const { return data_path_; }
  std::u16string MessagePath(uint32_t id) const { return ids_.GetPath(id) + u".eml"; }

 private:
  struct Holder {
    uint32_t count;
    NXMessage* message;
  };
  // `flush` false: the caller flushes the changed slots itself (FlushSlots).
  bool SetEntryLocked(int op, uint32_t id, uint32_t folderId, bool flush = true);
  bool FlushSlots(uint32_t first, uint32_t last);
  // Sets the slots of pending messages to their folders (or frees them),
  // unflushed; the caller holds the table lock.
  void StoreSlots(const std::vector<Pending>& pending, bool free);
  bool RemoveDirIfEmptyLocked(uint32_t id);
  // The folder of a message, or false with the error word set.
  bool FolderOf(uint32_t id, uint32_t* folderId);

  std::unique_ptr<plat::MappedFile> table_;
  bool table_remade_ = false;
  mutable std::mutex gone_mutex_;
  std::set<uint32_t> gone_;
  NXMessageSetOwner* owner_ = nullptr;
  NXIdTraits ids_;
  std::map<uint32_t, Holder> registry_;
  std::unique_ptr<plat::NamedMutex> registry_lock_;
  std::unique_ptr<plat::NamedMutex> table_lock_;
  std::unique_ptr<plat::NamedMutex> text_lock_;  // every message's text, shared by its messages
  std::u16string data_path_;
  std::vector<Pending> pending_;
  bool slots_written_ = false;
  bool slots_in_sync_ = false;  // this commit syncs the slots with its files
  bool committing_ = false;
  NXStoreBatch* batch_ = nullptr;
  std::unique_ptr<NXSaveLog> save_log_;
  NXFreeSpaceBudget batch_space_;
  std::recursive_mutex batch_mutex_;
};
