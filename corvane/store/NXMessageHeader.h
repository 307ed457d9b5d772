// A folder's header cache (".fdb"): an index of 1000 message-id slots at the
// head of the file and one 1180-byte record per used slot after it, so a
// folder view gets sender, subject and date of every message in one read.
//
//   offset 0            1000 x u32 slot entries: message id, 0x8000FFFF for a
//                       deleted slot whose record is still in the file,
//                       0xFFFFFFFF from the used count on
//   4000 + i x 1180     record of slot i (NXFolderMsgHeader)
//
// Every cache of every folder in every process shares the named mutex
// "NXMessageHeader Mutex". Each locked operation re-reads the index when the
// file changed since this object last read or wrote it (the file layer's
// shared change count), and every index change (deletion marks included) is
// written at once, so two processes never overwrite each other's changes.
// Load and every open first finish a replacement that a crash cut short. Records go at their
// computed offset. Locked operations set the error word on failure; Load
// returns its code.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/store/NXMessageHeaderRecord.h"

class NXCommitSync;
class NXFreeSpaceBudget;

namespace plat {
class FileWriter;
class NamedMutex;
}
class NXMessage;

class NXMessageHeader {
 public:
  static constexpr uint32_t kSlots = 1000;
  static constexpr uint32_t kIndexBytes = 4000;
  static constexpr uint32_t kRecordBytes = 1180;
  static constexpr uint32_t kFreeSlot = 0xFFFFFFFF;
  static constexpr uint32_t kDeletedSlot = 0x8000FFFF;

  // Where a rebuild opens the folder's messages (the folder itself).
  class MessageSource {
   public:
    virtual ~MessageSource() = default;
    // An opened message (released through its message set), or null with the
    // error word set.
    virtual NXMessage* OpenMessage(uint32_t id) = 0;
  };

  NXMessageHeader();
  ~NXMessageHeader();
  NXMessageHeader(const NXMessageHeader&) = delete;
  NXMessageHeader& operator=(const NXMessageHeader&) = delete;

  // Finishes a cut replacement, then reads the index. CRVN_SUCCESS, 0x2000050
  // (open, or no file at all), 0x200005E (short index), 0x2000046 (the file is
  // shorter than its used records: damaged), 0x2000207, and the replacement's
  // 0x2000080 to 0x2000083.
  uint32_t Load(std::u16string_view path);
  // True when the live records match the message list's size; else 0x200471D.
  bool CheckCount(uint32_t listSize);

  // Reads the n live records in slot order with their dates in local time.
  // n must be the number of live records: more 0x2000046, fewer 0x2004714.
  bool ReadAll(NXFolderMsgHeader* records, uint32_t n);
  bool ReadRecord(NXFolderMsgHeader* record);        // by its message id; 0x2004717 when absent
  bool WriteRecord(const NXFolderMsgHeader& record);  // likewise
  bool AppendRecord(const NXFolderMsgHeader& record);  // 0x200471C when 1000 slots are used
  bool DeleteRecord(uint32_t messageId);              // marks the slot deleted
  // Drops deleted records when there is room to rewrite the file; without
  // room it keeps them (the cache stays consistent) and still succeeds.
  bool Compact();
  // Before a message of `size` bytes is added: requires room for it and for
  // the cache's growth (else 0x2000207), then compacts.
  bool CompactForNew(uint32_t size);
  // Rewrites the cache from the messages of `ids` (list order): 0x2000807 for
  // more than 1000 ids; failures of opening, reading or decoding pass on.
  bool Rebuild(const std::vector<uint32_t>& ids, MessageSource* folder);

  // Zeroes a date that no calendar holds (milliseconds kept).
  static void ValidateTime(plat::SYSTEMTIME* time);

  // Counts as last read (no lock, no re-read).
  uint32_t used() const { return used_; }
  uint32_t deleted() const { return deleted_; }
  uint32_t live() const { return used_ - deleted_; }
  // The live message ids in slot order, as last read.
  std::vector<uint32_t> LiveIds() const;
  // Whether the record of every live slot names the message its index entry
  // names (a cut that kept later writes but not a record's own leaves zeros
  // there). False also when the file cannot be read.
  bool RecordsMatchIndex();
  const std::u16string& path() const { return path_; }

  // A store batch's records, as NXMessageEntry keeps its pending list:
  // invisible until the batch commits. PrepareCommit takes the mutex and
  // writes the cache with deleted records dropped and the pending ones
  // appended into the "_tmp" sibling, unsynced (0x200471C when they do not
  // fit); FinishCommit swaps it in, AbortCommit deletes it; both release it.
  // A cache without deleted records gets the same bytes in place instead:
  // the records appended at PrepareCommit, their index entries written at
  // FinishCommit (unsynced: a cache missing records is rebuilt at load),
  // the file cut back at AbortCommit.
  // The batch takes the pending records (TakePending) and commits them on its
  // commit thread while new ones gather.
  void AddPending(const NXFolderMsgHeader& record) { pending_.push_back(record); }
  uint32_t PendingCount() const { return static_cast<uint32_t>(pending_.size()); }
  std::vector<NXFolderMsgHeader> TakePending();
  void ClearPending() { pending_.clear(); }
  // CompactForNew's room check for a cache of `records` records and a message
  // of `size` bytes, without the lock and without re-reading (a batch's
  // commit drops deleted records itself); the free space as the batch's
  // budget has it.
  bool HasRoomFor(uint64_t records, uint32_t size, NXFreeSpaceBudget& budget);
  // `sync` (when given) learns the file written and its folder.
  uint32_t PrepareCommit(const std::vector<NXFolderMsgHeader>& taken, NXCommitSync* sync = nullptr);
  uint32_t FinishCommit(const std::vector<NXFolderMsgHeader>& taken);
  void AbortCommit();

 private:
  // Takes the index from the first 4000 bytes of an open cache.
  uint32_t ReadIndex(std::FILE* f);
  void SetIndex(const uint32_t* entries);
  int FindSlot(uint32_t messageId) const;
  std::FILE* OpenForUpdate();  // r+b, re-reads a changed index; null with the error word set
  std::FILE* OpenForRead();    // rb, likewise
  std::FILE* Open(const char16_t* mode);
  // Closes a stream of a locked operation; the index in memory is the file's.
  void Close(std::FILE* f);
  void Known();
  // Brings the index up to date without a stream when it is; false with the
  // error word set.
  bool Current();
  bool WriteIndexEntry(std::FILE* f, uint32_t slot);
  bool CompactLocked();
  // Writes a commit's records at the end of a cache of `size` bytes with no
  // deletion marks; their index entries follow at FinishCommit.
  // PrepareCommit's writes: appended in place or into the "_tmp" sibling.
  uint32_t WriteTaken(const std::vector<NXFolderMsgHeader>& taken);
  uint32_t AppendTaken(const std::vector<NXFolderMsgHeader>& taken, uint64_t size);
  // Writes through the cache kept open while nothing else changed the file
  // since this object's last such write (another process may have put a
  // new file under the name); opens it again otherwise.
  bool WriteKept(uint64_t offset, std::string_view data);
  void CloseWriter();

  std::u16string path_;
  std::u16string directory_;
  std::unique_ptr<plat::NamedMutex> lock_;
  uint32_t index_[kSlots];
  uint32_t used_ = 0;
  uint32_t deleted_ = 0;
  std::vector<NXFolderMsgHeader> pending_;
  uint32_t committed_index_[kSlots];
  bool committing_ = false;
  // The first slot of records a commit appends in place; none: a rewrite.
  static constexpr uint32_t kNotAppended = 0xFFFFFFFF;
  uint32_t appended_from_ = kNotAppended;
  std::string prepared_;  // a commit's rewritten content, for the save log
  // The cache kept open for appends and their index entries, and the file's
  // change count after this object's last write through it; none when too
  // many caches are kept open already.
  std::unique_ptr<plat::FileWriter> writer_;
  uint64_t writer_change_ = 0;
  uint64_t seen_change_ = 0;  // the file's change count when the index was known
  bool index_known_ = false;
  // With the index known: the file ends right after the used records.
  bool ends_after_used_ = false;
};
