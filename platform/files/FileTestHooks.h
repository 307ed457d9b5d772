// Test hooks for the file layer: faults that Linux does not produce on demand.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plat::test {

// Points the device root at a host folder (created when missing).
void SetDeviceRoot(const std::string& hostFolder);

// The next `times` opens, probes, moves and deletes that touch the path fail
// with ERROR_SHARING_VIOLATION (32); -1 = until cleared.
void SetFileBusy(std::u16string_view devicePath, int times);
// Total bytes the file layer may still write; beyond it writes fail with
// ERROR_DISK_FULL (112). nullopt = no limit.
void SetWriteBudget(std::optional<uint64_t> bytes);
// While set, a deleted file's bytes go back into the write budget, as a
// full disk gets room back when a file goes.
void SetDeletesRefundWriteBudget(bool refund);
// What free-space queries report (nullopt: the real value).
void SetFreeSpace(std::optional<uint64_t> bytes);
void SetFreeSpaceQueryFails(bool fails);

// Clears every fault above (not the device root).
void ResetFileFaults();

// Power-cut mode. From the start the file layer keeps the last synced state
// of everything below the device root (what is there at the start counts as
// synced): file data by SyncFile, FlushToDisk, MappedFile::Flush; the entries
// of a folder (creates, moves, deletes, subfolders) by SyncDirectory;
// everything by SyncVolume. A cut puts the host folder back to that state:
// unsynced data dropped (a file whose name was synced but never its data is
// empty), unsynced creates, moves and deletes undone. Changes are counted
// (each write, move, delete, truncation, folder change and sync is one).
void StartPowerCutLog();
// The power goes just before the `change`-th change from now (1 = the next);
// `onCut` then runs (normally _exit: the process died with the power). The
// log stops with the cut.
void SetPowerCutAt(uint64_t change, std::function<void()> onCut);
// A kill in place of the power cut: `onKill` runs just before the
// `change`-th change from now, with the files as the process left them
// (nothing synced or not is lost). Needs the log started.
void SetKillAt(uint64_t change, std::function<void()> onKill);
// A write (or truncation) not yet synced when the power goes: the file's
// path below the device root ('/' between names), where it wrote, and its
// place among all such writes of the cut (`index` of `count`, in order).
struct UnsyncedWrite {
  std::string path;
  uint64_t offset = 0;  // a truncation: the new size
  uint64_t bytes = 0;
  bool truncation = false;
  size_t index = 0;
  size_t count = 0;
};
// From the next cut on, the unsynced writes to files whose names survive
// that `keep` chooses reach the disk, in their order, over the synced
// contents (as a file system that wrote some pages back does). Unset (the
// default, and after StartPowerCutLog): none does.
void SetPowerCutKeep(std::function<bool(const UnsyncedWrite&)> keep);
// A change of a folder's names not yet synced when the power goes: "create"
// (`to`), "rename" and "exchange" (`from`, `to`) or "delete" (`to`), paths
// as above, and its place among all such changes of the cut.
struct UnsyncedNameChange {
  std::string kind;
  std::string from, to;
  size_t index = 0;
  size_t count = 0;
};
// From the next cut on, the unsynced name changes that `keep` chooses reach
// the disk, replayed in their order over the synced names (a move whose
// source is not there moves nothing), whatever else of the folder's changes
// is lost (as a file system that keeps a folder's name changes in any
// order). Unset (the default, and after StartPowerCutLog):
// none does.
void SetPowerCutKeepNames(std::function<bool(const UnsyncedNameChange&)> keep);
uint64_t PowerCutChanges();  // changes counted since the start
void CutPowerNow();
void StopPowerCutLog();

}  // namespace plat::test
