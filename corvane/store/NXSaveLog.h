// The save log of one store: a file of ours beside TREE and DATA that makes a
// single save durable with one write and one data sync, where syncing the
// files the save changed would take about five file syncs and three folder
// syncs. The store's own files keep their formats; the log only repeats what
// a save wrote into them.
//
// SaveLog.dat is a fixed-size file, written whole (zeros) and synced once
// when made, so that later writes into it change no metadata. Its records
// lie in two halves, each with its own slot in the first 4096 bytes:
//   bytes 0..31     slot of half 0, bytes 2048..2079 slot of half 1:
//                   "CRVNSLG2", u64 generation, u32 1 live / 0 void, u32
//                   CRC-32 of the 20 bytes before (all zeros: void)
//   bytes 4096..    half 0, then half 1 (kHalfBytes each): records of the
//                   slot's generation, one after another:
//                   u32 'LOGR', u32 record bytes, u64 generation, u64 number
//                   (1, 2, ... within the generation), u32 CRC-32 of the
//                   body, u32 CRC-32 of the 28 bytes before; the body is u32
//                   count, then per write u32 kind (1 whole file, 2 bytes at
//                   an offset), u32 path bytes (UTF-16LE), u64 offset, u32
//                   data bytes, the path and the data.
// The records of a live half run from its start up to the first one that is
// torn, of another generation or out of number. Generations only grow, over
// both halves: no record left in a half can pass for one of its next
// generation. A log of one area ("CRVNSLG1" in slot 0, its records from 4096
// to the end) is replayed as one half and then rewritten in two.
//
// A save appends its record to the live half of the higher generation and
// syncs the log (its one wait), then writes the store's files as it would
// anyway, without syncing them. A checkpoint syncs every file and folder the
// records name and voids the records. When a record does not fit its half,
// the other half (void) gets the next generation in its slot and the record,
// with the same one sync, and once that is done a thread of the log syncs
// what the full half names, without the lock, then voids it under the lock
// if it still has that generation. That is sound while saves go on: a file a
// later save changes is covered by the later half's record, synced before
// the save's writes, whatever state of it the sync reached; and a byte write
// of the later half finds the base that the older half's sync made durable.
// Only when the other half is still live (its sync not done yet, or another
// process's) does the save checkpoint it first. A lower generation is never
// left live over a voided higher one: a replay of it alone would put older
// contents back.
//
// Everything else checkpoints both halves: before any other change of a file
// under the store (BeforeWrite: a replay must never put back an older
// content over it), before a batch or a mail too large for a half, and when
// the store is closed, each waiting for the log's own syncs first. Whoever
// loads the store with no other process in it first replays the records of
// both halves, the lower generation first: each file gets its last content
// (unsynced), then a checkpoint makes them all durable; a cut before its end
// means the same replay again.
//
// Locks: the named mutex "NXSaveLog Mutex", taken after every other lock of
// the store (its holder takes no other), held from a record's append until
// the save has written its files, and by checkpoints and the replay. The
// log's thread takes it only to void its half. A fork waits for the log's
// threads to end.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {
class FileWriter;
class NamedMutex;
}  // namespace plat

class NXSaveLog {
 public:
  struct Write {
    std::u16string path;
    bool whole = true;  // the file's whole new content; else `data` at `offset`
    uint64_t offset = 0;
    std::string data;
  };
  static constexpr uint64_t kHeaderBytes = 4096;
  static constexpr uint64_t kLogBytes = 2 << 20;
  // The records of one half (about 150 small saves): a full half is synced
  // off the saver's path while the saves fill the other; a record larger
  // than this (a mail near 1 MB) is not logged.
  static constexpr uint64_t kHalfBytes = (kLogBytes - kHeaderBytes) / 2;
  static constexpr uint64_t kRecordHeaderBytes = 32;

  // The log of the store (its file made at the first save that needs it),
  // and BeforeWrite watches the files below the store from now on. When the
  // file cannot be had, saves sync their files as before.
  static std::unique_ptr<NXSaveLog> Open(std::u16string_view storeDir);
  // Checkpoints.
  ~NXSaveLog();
  NXSaveLog(const NXSaveLog&) = delete;
  NXSaveLog& operator=(const NXSaveLog&) = delete;

  // Puts back what the records say, in order, durably, then checkpoints. The
  // store is in sole use and not yet read. False (the log kept) on failure.
  bool Replay();
  // Appends one record and makes it durable. True: the log lock stays held
  // until EndApply, which the caller calls once its writes are done. False
  // (the lock released) when the record does not fit or a write or sync
  // failed: the caller syncs its files itself, after Settle.
  bool Append(const std::vector<Write>& writes);
  void EndApply();
  // Waits for the log's own syncs, then checkpoints when the log holds any
  // record. False when a sync failed.
  bool Settle();
  // Waits until the log's own syncs of full halves are done.
  void WaitBehind();
  // Before a change of a file below a store whose log is open in this
  // process (outside a save's own writes): settles that log.
  static void BeforeWrite(std::u16string_view path);

  // While one lives on a thread, BeforeWrite does nothing there: the writes
  // of a save under way (or of a replay) are the log's own.
  class Quiet {
   public:
    Quiet();
    ~Quiet();
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;
  };

  // Tests: the bytes of one record as Append writes it.
  static std::string EncodeRecord(const std::vector<Write>& writes, uint64_t generation, uint64_t number);
  // Tests: the bytes of a half's slot.
  static std::string EncodeSlot(uint64_t generation, bool live);
  static constexpr uint64_t kSlotAt[2] = {0, 2048};

  // Checkpoints of full halves in this process since it started: those a
  // save waited for (the other half still live) and those of the log's
  // thread.
  struct Counts {
    uint64_t onSave = 0;
    uint64_t behind = 0;
  };
  static Counts Checkpoints();

 private:
  struct Record {
    std::vector<Write> writes;
  };
  struct Half {
    uint64_t generation = 0;
    bool live = false;
    uint64_t end = 0;     // of its valid records
    uint64_t number = 0;  // of its last valid record
  };
  using Records = std::vector<Record>;
  struct Background;  // the log's threads under way
  explicit NXSaveLog(std::u16string storeDir);
  bool Make();
  // Under the lock: the log's files open; `make` makes a missing log.
  bool EnsureOpen(bool make);
  bool OpenFiles();
  // Under the lock: learns each half's generation and the end of its valid
  // records, from the cached end on; `all` collects every record of each
  // live half from its start.
  bool Refresh(Records (*all)[2]);
  bool Refresh(std::FILE* f, Records (*all)[2]);
  uint64_t Begin(int half) const { return kHeaderBytes + half * kHalfBytes; }
  uint64_t Bound(int half) const { return legacy_ && half == 0 ? kLogBytes : Begin(half) + kHalfBytes; }
  int Active() const;  // the live half of the higher generation; -1 none
  bool WriteSlot(int half, uint64_t generation, bool live);
  // The half live, empty, with the next generation.
  bool StartHalf(int half);
  // Syncs the files and folders the records name.
  bool SyncNamed(const Records& records) const;
  // Under the lock, all records durable: every live half but the active one
  // void, lower generations first, and the active one started over.
  bool StartOver();
  bool SettleLocked();
  // The log's thread: syncs what the full half names, then voids it.
  void StartBehind(int half, uint64_t generation);
  void Behind(int half, uint64_t generation);

  std::u16string store_dir_;
  std::u16string prefix_;  // the store's folder with its backslash
  std::u16string path_;
  std::unique_ptr<plat::NamedMutex> lock_;
  std::unique_ptr<plat::FileWriter> writer_;
  Half halves_[2];
  bool legacy_ = false;  // a log of one area, in slot 0
  // A full half that Append handed over, for EndApply to start syncing.
  int handed_ = -1;
  uint64_t handed_generation_ = 0;
  // The log's change count when the above were last known right.
  uint64_t known_change_ = ~0ull;
  std::atomic<uint64_t> clean_change_{~0ull};  // the log's change count when last seen empty
  std::shared_ptr<Background> behind_;
};
