// The save log of one store: a file of ours beside TREE and DATA that makes a
// single save durable with one write and one data sync, where syncing the
// files the save changed would take about five file syncs and three folder
// syncs. The store's own files keep their formats; the log only repeats what
// a save wrote into them.
//
// SaveLog.dat is a fixed-size file, written whole (zeros) and synced once
// when made, so that later writes into it change no metadata:
//   bytes 0..31    header: "CRVNSLG1", u64 generation, u32 CRC-32 of both
//   bytes 4096..   records of the header's generation, one after another:
//                  u32 'LOGR', u32 record bytes, u64 generation, u64 number
//                  (1, 2, ... within the generation), u32 CRC-32 of the body,
//                  u32 CRC-32 of the 28 bytes before; the body is u32 count,
//                  then per write u32 kind (1 whole file, 2 bytes at an
//                  offset), u32 path bytes (UTF-16LE), u64 offset, u32 data
//                  bytes, the path and the data.
// The records that count run from 4096 up to the first one that is torn, of
// another generation or out of number.
//
// A save appends its record and syncs the log (its one wait), then writes the
// store's files as it would anyway, without syncing them. A checkpoint syncs
// every file and folder the records name and starts the log over (the next
// generation, synced): before a record that would take the records past
// kCheckpointBytes, before any other change of a file under the store
// (BeforeWrite: a replay must never put back an older content over it), and
// when the store is closed. Whoever loads the store with no other process in
// it first replays the records: each file gets its last content (unsynced),
// then a checkpoint makes them all durable; a cut before its end means the
// same replay again.
//
// Locks: the named mutex "NXSaveLog Mutex", taken after every other lock of
// the store (its holder takes no other), held from a record's append until
// the save has written its files, and by checkpoints and the replay.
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
  // A checkpoint comes before a record that would take the records past
  // this many bytes: seldom enough that under one save in a hundred waits
  // for one (about 150 small saves fill it), while a mail of up to half the
  // log still goes through it.
  static constexpr uint64_t kCheckpointBytes = 1 << 20;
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
  // Checkpoints when the log holds any record. False when a sync failed.
  bool Settle();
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

 private:
  struct Record {
    std::vector<Write> writes;
  };
  explicit NXSaveLog(std::u16string storeDir);
  bool Make();
  // Under the lock: the log's files open; `make` makes a missing log.
  bool EnsureOpen(bool make);
  bool OpenFiles();
  // Under the lock: learns the generation and the end of the valid records,
  // from the cached end on; `all` collects every record from the start.
  bool Refresh(std::vector<Record>* all);
  bool Refresh(std::FILE* f, std::vector<Record>* all);
  bool Checkpoint(const std::vector<Record>& records);
  bool StartOver();
  bool SettleLocked();

  std::u16string store_dir_;
  std::u16string prefix_;  // the store's folder with its backslash
  std::u16string path_;
  std::unique_ptr<plat::NamedMutex> lock_;
  std::unique_ptr<plat::FileWriter> writer_;
  uint64_t generation_ = 0;
  uint64_t end_ = kHeaderBytes;
  uint64_t number_ = 0;  // of the last valid record
  // The log's change count when the three above were last known right.
  uint64_t known_change_ = ~0ull;
  std::atomic<uint64_t> clean_change_{~0ull};  // the log's change count when last seen empty
};
