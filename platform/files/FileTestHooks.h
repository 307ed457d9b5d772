// Test hooks for the file layer: faults that Linux does not produce on demand.
#pragma once
#include <cstdint>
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
// What free-space queries report (nullopt: the real value).
void SetFreeSpace(std::optional<uint64_t> bytes);
void SetFreeSpaceQueryFails(bool fails);

// Clears every fault above (not the device root).
void ResetFileFaults();

}  // namespace plat::test
