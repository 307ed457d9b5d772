// A folder's message list: the ids of its messages in display order with
// their unread and partially-received flags, kept in memory and in the
// folder's ".msg" file, one line "%04X\t%d\t%d\r\n" per message.
//
// Every list of every folder in every process shares the named mutex
// "NXMessageEntry Mutex". Each locked operation first re-reads the file when
// it changed since this object last read or wrote it (the file layer's
// shared change count), so a change made by another process is never
// overwritten with a stale list, and every change is written through (safe
// replacement) before it returns.
// Operations returning a code do not set the error word; Replace does.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {
class NamedMutex;
}

class NXCommitSync;

struct MessageEntryRec {
  uint8_t mask = 0;  // in a flag request: bit 0 = unread given, bit 1 = partial given
  uint32_t id = 0;
  uint8_t unread = 0;
  uint8_t partial = 0;
};

class NXMessageEntry {
 public:
  NXMessageEntry();
  ~NXMessageEntry();
  NXMessageEntry(const NXMessageEntry&) = delete;
  NXMessageEntry& operator=(const NXMessageEntry&) = delete;

  // Remembers the path and reads the file (under the mutex, as another
  // process may be rewriting it). Records read before a bad line
  // stay in the list. Codes: CRVN_SUCCESS, the pre-open mapping (0x2000072..
  // 0x2000076), 0x200004E (open), 0x2000045 (line of fewer than three
  // fields), 0x200005C (scanning stopped before the end), 0x2000207.
  uint32_t Load(std::u16string_view path);
  // A list that is gone with both its siblings (a file system that kept a
  // swap's renames but not the making of its "_tmp") is made again empty,
  // for the repair that fills it from the entry table. True when the list
  // is there now.
  static bool MakeLostListEmpty(std::u16string_view path);
  // Writes the list; the caller holds the mutex.
  uint32_t Save();

  uint32_t Count();
  bool Find(uint32_t id, MessageEntryRec* out);
  bool Contains(uint32_t id);
  uint32_t CountUnread();
  // Sets the flags the request's mask names on the first record with the id
  // and saves; CRVN_INT_NO_SUCH_MESSAGE (nothing written) when absent.
  uint32_t SetFlags(uint32_t id, const MessageEntryRec& request);
  // The same for many records (each request carries its id) in one save;
  // ids not in the list are skipped.
  uint32_t SetFlagsMany(const std::vector<MessageEntryRec>& requests);
  uint32_t Remove(uint32_t id);
  uint32_t RemoveMany(const std::vector<uint32_t>& ids);
  uint32_t Add(const MessageEntryRec& rec);
  uint32_t AddMany(const std::vector<MessageEntryRec>& recs);
  bool GetEntries(const std::vector<uint32_t>& ids, std::vector<MessageEntryRec>* out);
  // Recovery: the list becomes `recs` and is written out; false with the
  // error word set (0x2000207, 0x200004E, 0x2000055 or a replacement code).
  bool Replace(const std::vector<MessageEntryRec>& recs);
  // Recovery while others write: `recs` that the folder still `owns`, then
  // what the file lists now that it owns and `recs` lacks (added since the
  // records were collected), in the file's order.
  bool Replace(const std::vector<MessageEntryRec>& recs, const std::function<bool(uint32_t id)>& owns);
  bool GetIds(std::vector<uint32_t>* ids);
  bool GetPartialIds(std::vector<uint32_t>* ids);
  bool GetUnreadIds(std::vector<uint32_t>* ids);

  // Messages gone for good (a delete whose list rewrite found no room) are
  // left out whenever the file is read, though it may still name them.
  void SetGoneTest(std::function<bool(uint32_t id)> gone) { gone_ = std::move(gone); }

  const std::u16string& path() const { return path_; }
  // The list as last read or written (no lock, no re-read).
  const std::vector<MessageEntryRec>& records() const { return records_; }

  // A store batch's additions: kept apart from the list (no reader sees them)
  // until the batch commits. The batch takes them (TakePending) and commits
  // them on its commit thread while new ones gather: PrepareCommit takes the
  // mutex, re-reads the file when another writer changed it and writes the
  // list with the taken records appended into the "_tmp" sibling, unsynced;
  // FinishCommit swaps it in (the batch syncs the volume before) and adds
  // them to the list in memory, AbortCommit deletes it; both release the
  // mutex. The pending records belong to the batch's storing side, the list
  // in memory to the commit while one runs.
  void AddPending(const MessageEntryRec& rec);
  uint32_t PendingCount() const { return static_cast<uint32_t>(pending_.size()); }
  std::vector<MessageEntryRec> TakePending();
  void ClearPending() { pending_.clear(); }
  // `sync` (when given) learns the file written and its folder.
  uint32_t PrepareCommit(const std::vector<MessageEntryRec>& taken, NXCommitSync* sync = nullptr);
  uint32_t FinishCommit(const std::vector<MessageEntryRec>& taken);
  void AbortCommit();

 private:
  uint32_t ReadFile();  // Load without remembering the path
  // Re-reads a changed file under the lock; keeps the list in memory when
  // the file cannot be read, so the operation reports its own result.
  void Refresh();
  void Known(uint64_t change);  // the list in memory is the file at `change`

  std::u16string path_;
  std::vector<MessageEntryRec> records_;
  std::vector<MessageEntryRec> pending_;
  std::function<bool(uint32_t id)> gone_;
  bool committing_ = false;
  std::unique_ptr<plat::NamedMutex> lock_;
  uint64_t seen_change_ = 0;
  bool known_ = false;
};
