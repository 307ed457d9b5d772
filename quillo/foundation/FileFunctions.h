// Small file and string functions several windows share: a string list in a
// text file (the command-line hand-over passes attachment lists this way),
// the temporary folder, deleting a folder's contents, and taking pictograms
// out of texts.
//
// Paths are device paths. Thread-safe: no state of their own.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/framework/Collections.h"
#include "platform/framework/String.h"

// Results of the folder deletion, in the library's code space.
inline constexpr uint32_t kDeleteOk = 0x02000000;
inline constexpr uint32_t kDeleteFileFailed = 0x02000042;
inline constexpr uint32_t kDeleteFolderFailed = 0x02000043;

// The list file: UTF-8, one entry per line, each ended by LF. True when the
// file was made and every line written.
bool WriteLinesToFile(const char16_t* path, const plat::CStringArray& lines);
// Empties `lines` and appends each line without its LF. A line longer than
// 261 characters comes back as several entries. False when the file cannot
// be opened or a read fails (what was read stays in the list).
bool ReadLinesFromFile(const char16_t* path, plat::CStringArray& lines);

// The device's temporary folder, with its trailing backslash.
void GetTempFolderPath(plat::CString& path);

// Deletes everything inside the folder, going on after a failure so that as
// much as possible goes; answers the first failure (kDeleteFileFailed,
// kDeleteFolderFailed) or kDeleteOk. A missing folder is kDeleteOk. Once
// `stop` (when given) is set nothing more is deleted: kDeleteFileFailed.
uint32_t DeleteFolderContents(const char16_t* folder, const std::atomic<bool>* stop = nullptr);
// DeleteFolderContents, then the folder itself; true when it is gone.
bool DeleteFolderTree(const char16_t* folder, const std::atomic<bool>* stop = nullptr);

// Removes every pictogram character in place; true when one was removed.
bool RemovePictograms(plat::CString* text);
// RemovePictograms on each entry; true when any entry changed.
bool RemovePictogramsFromArray(plat::CStringArray& texts);
