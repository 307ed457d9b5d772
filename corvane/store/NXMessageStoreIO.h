// Small file helpers shared by the message store's file classes: whole-file
// reads, positioned reads and writes on C streams, and the write of a file's
// complete new content through its "_tmp" sibling and the safe commit.
// Stateless and thread-safe; callers hold their own named mutex.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/time/Time.h"

namespace nxstore {

// The last platform error as a store code: CRVN_ERR_STG_DISK_FULL for a full
// disk, else `otherwise`.
uint32_t DiskFullOr(uint32_t otherwise);

// Reads the whole file; false with the platform last error set.
bool ReadWholeFile(std::u16string_view path, std::string* out);

// Positioned I/O on an open stream; each flushes what it wrote, so a full
// disk shows in its own result. False with the platform last error set.
bool ReadAt(std::FILE* f, uint64_t offset, void* buf, size_t n);
bool WriteAt(std::FILE* f, uint64_t offset, const void* buf, size_t n);
bool StreamSize(std::FILE* f, uint64_t* size);

// Writes `content` as the new file: into `path`_tmp (created or truncated),
// then NXGU_CommitFile. When `path` does not exist at all the temporary file
// is moved into place instead (first version of a file). A failed write
// deletes the temporary file and returns its code (DiskFullOr(writeCode) /
// DiskFullOr(openCode)); a failed commit returns the commit's internal result.
uint32_t ReplaceFileContent(std::u16string_view path, std::string_view content, uint32_t openCode,
                            uint32_t writeCode);

// Writes `content` into `path`_tmp without a sync: the first half of a
// batch's replacement (NXGU_SwapFile is the second). A `path`_tmp left
// there goes first, never written over, unless NXGU_TmpReusable says no
// name on the disk can give it as `path` any more. A failed write deletes
// the temporary file and returns its code.
uint32_t WriteTempFile(std::u16string_view path, std::string_view content, uint32_t openCode, uint32_t writeCode);

// Keeps a copy of a damaged file's bytes beside it as "<path>.damaged" (or
// ".damaged2", ... when that is taken), written whole before anything
// replaces the file. False when no copy could be written.
bool KeepAside(std::u16string_view path, std::string_view content);

// Local time minus UTC now, in 100 ns units (the zone offset of this moment).
int64_t LocalMinusUtcNow();
// Adds 100 ns units to a system time; false (time unchanged) for a date the
// calendar does not hold.
bool ShiftTime(plat::SYSTEMTIME* time, int64_t delta);

// The directory part of a path, up to and including its last backslash.
std::u16string DirectoryOf(std::u16string_view path);

}  // namespace nxstore
