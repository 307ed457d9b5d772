// Power-cut test mode, as seen by the file layer: every change to a file or
// folder is announced before it happens, every sync after it succeeded. The
// layer calls these only when On() is true, so the mode costs one relaxed
// load when off. Thread-safe.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

namespace plat::powercut {

extern std::atomic<bool> g_on;
inline bool On() { return g_on.load(std::memory_order_relaxed); }

// A write, move, delete, truncation or folder change is about to happen
// (Enter) and has happened (Leave); at the chosen change the power goes,
// once the changes under way on other threads are done.
void EnterChange();
void LeaveChange();
// The file at a host path may lose its last name (delete, move over it).
void BeforeUnlink(const std::string& host);
// `data` was written at `offset` of the file open on `fd`; the file open on
// `fd` was cut to `size`. Kept until the file's next sync, for a cut that
// keeps some unsynced writes.
void Wrote(int fd, uint64_t offset, const char* data, size_t bytes);
void Truncated(int fd, uint64_t size);
// A name was made (file or folder), moved, exchanged with another or is
// about to go; kept until its folder's next sync, for a cut that keeps some
// unsynced name changes. Host paths.
void NameMade(const std::string& host);
void NameMoved(const std::string& from, const std::string& to);
void NamesExchanged(const std::string& a, const std::string& b);
void NameGoing(const std::string& host);
// The file open on `fd` is on the disk as it now reads (fsync, fdatasync).
void SyncedData(int fd);
// Bytes [offset, offset + length) of the file on `fd` are on the disk
// (msync of a mapped range; whole pages count).
void SyncedRange(int fd, uint64_t offset, uint64_t length);
// The entries of a host folder are on the disk as they now stand.
void SyncedDirectory(const std::string& hostFolder);
// A volume sync (syncfs) begins: what is below the device root now, and
// what file and folder syncs make durable while it runs, is on the disk
// once SyncedAll is told; DropSyncAll when it failed. The token is 0 when
// the mode is off.
uint64_t BeginSyncAll();
void SyncedAll(uint64_t token);
void DropSyncAll(uint64_t token);
// The tree changed behind the layer (a cut put it back): the folders and
// names it keeps are read again.
void ForgetKeptNames();

}  // namespace plat::powercut
