#include "corvane/store/NXFileUtil.h"

#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "corvane/store/CorvaneErrorCodes.h"
#include "corvane/store/NXSaveLog.h"
#include "platform/debug/DebugOutput.h"
#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/time/Time.h"

namespace {

constexpr int kBusyRetries = 100;

template <typename Op>
bool WithBusyRetry(Op op) {
  if (op()) return true;
  for (int retry = 1; retry <= kBusyRetries; ++retry) {
    if (plat::GetLastError() != plat::ERROR_SHARING_VIOLATION) return false;
    char line[64];
    std::snprintf(line, sizeof line, " Retry MoveFile():(%d) /// Reason: file busy\r\n", retry);
    plat::OutputDebugStringA(line);
    plat::Sleep(1);
    if (op()) return true;
  }
  return false;
}

// Files found whole since the last load (F there, no sibling left), with
// the change count they had then: while it stands, no process has written,
// moved or deleted F, and a later pre-open costs nothing; a changed count
// only checks that F is still there. A failed commit or a missing F sends
// it through the full repair again.
struct CleanFiles {
  std::mutex mutex;
  std::unordered_map<std::u16string, uint64_t> paths;
};

CleanFiles& Clean() {
  static CleanFiles clean;
  return clean;
}

// 0: not clean; 1: clean but changed since; 2: clean and unchanged.
int CleanState(std::u16string_view path, uint64_t change) {
  std::lock_guard<std::mutex> lock(Clean().mutex);
  auto it = Clean().paths.find(std::u16string(path));
  if (it == Clean().paths.end()) return 0;
  return it->second == change ? 2 : 1;
}

void MarkClean(std::u16string_view path, bool clean, uint64_t change = 0) {
  std::lock_guard<std::mutex> lock(Clean().mutex);
  if (!clean) {
    Clean().paths.erase(std::u16string(path));
    return;
  }
  if (Clean().paths.size() > 200000) Clean().paths.clear();
  Clean().paths[std::u16string(path)] = change;
}

// Files whose swaps this process made in a row, each through an exchange
// that keeps the old content's file under F_bak (see NXGU_SwapFile), with
// F's change count after the last one: while it stands, no one else moved
// F or its siblings since.
struct Rotation {
  uint64_t change = 0;
  uint32_t swaps = 0;
};
struct Rotations {
  std::mutex mutex;
  std::unordered_map<std::u16string, Rotation> paths;
};

Rotations& Rotated() {
  static Rotations rotated;
  return rotated;
}

void ForgetRotation(std::u16string_view path) {
  std::lock_guard<std::mutex> lock(Rotated().mutex);
  Rotated().paths.erase(std::u16string(path));
}

std::u16string_view FolderOf(std::u16string_view path) {
  size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string_view::npos ? std::u16string_view(u"\\") : path.substr(0, cut);
}

}  // namespace

std::u16string NXGU_BackupPath(std::u16string_view path) { return std::u16string(path) + u"_bak"; }

std::string NXGU_Utf16LeBytes(std::u16string_view units) {
  std::string out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

std::u16string NXGU_Utf16LeUnits(std::string_view bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  return units;
}

bool NXGU_MoveFileRetry(std::u16string_view from, std::u16string_view to) {
  NXSaveLog::BeforeWrite(from);
  NXSaveLog::BeforeWrite(to);
  return WithBusyRetry([&] { return plat::MoveFile(from, to); });
}

bool NXGU_DeleteFileRetry(std::u16string_view path) {
  NXSaveLog::BeforeWrite(path);
  return WithBusyRetry([&] { return plat::DeleteFile(path); });
}

void NXGU_ForgetCleanFiles() {
  {
    std::lock_guard<std::mutex> lock(Clean().mutex);
    Clean().paths.clear();
  }
  std::lock_guard<std::mutex> lock(Rotated().mutex);
  Rotated().paths.clear();
}

uint32_t NXGU_PreOpenFile(std::u16string_view path, std::u16string_view tmpPath) {
  const uint64_t change = plat::ChangeCount(path);
  const int state = CleanState(path, change);
  if (state == 2) return CRVN_SUCCESS;
  if (state == 1 && plat::ProbeExclusive(path)) {
    MarkClean(path, true, change);
    return CRVN_SUCCESS;
  }
  uint32_t r = NXGU_RepairFile(path, tmpPath);
  MarkClean(path, r == CRVN_SUCCESS, change);
  return r;
}

void NXGU_KeepWhole(std::u16string_view path) {
  const uint64_t change = plat::ChangeCount(path);
  std::lock_guard<std::mutex> lock(Clean().mutex);
  auto it = Clean().paths.find(std::u16string(path));
  if (it != Clean().paths.end()) it->second = change;
}

uint32_t NXGU_RepairFile(std::u16string_view path, std::u16string_view tmpPath) {
  const std::u16string bak = NXGU_BackupPath(path);
  const bool has_file = plat::ProbeExclusive(path);
  const bool has_tmp = plat::ProbeExclusive(tmpPath);
  const bool has_bak = plat::ProbeExclusive(bak);

  uint32_t result = CRVN_SUCCESS;
  if (has_file) {
    if (has_tmp && !plat::DeleteFile(tmpPath)) result = CRVN_INT_REPLACE_TMP_DELETE;
  } else if (has_tmp) {
    // The swap was cut after F went to F_bak: the complete new content wins.
    if (NXGU_MoveFileRetry(tmpPath, path)) plat::SyncDirectory(FolderOf(path));
    else result = CRVN_INT_REPLACE_TMP_MOVE;
  } else {
    if (!has_bak) return CRVN_INT_REPLACE_NO_FILE;
    if (!NXGU_MoveFileRetry(bak, path)) return CRVN_INT_REPLACE_BAK_RESTORE;
    plat::SyncDirectory(FolderOf(path));
    return CRVN_SUCCESS;
  }
  if (has_bak && !plat::DeleteFile(bak)) result = CRVN_INT_REPLACE_BAK_DELETE;
  return result;
}

uint32_t NXGU_CommitFile(std::u16string_view path, std::u16string_view tmpPath) {
  NXSaveLog::BeforeWrite(path);
  // The new content must be on the disk before the old one is moved aside,
  // and so must its name: a file system may keep the folder's later name
  // changes without the making of F_tmp, leaving none of F, F_tmp and F_bak.
  // A failure here surfaces in the moves below.
  plat::SyncFile(tmpPath);
  plat::SyncDirectory(FolderOf(path));
  const uint32_t r = NXGU_CommitSyncedFile(path, tmpPath);
  if (r != CRVN_SUCCESS) return r;
  plat::SyncDirectory(FolderOf(path));
  return CRVN_SUCCESS;
}

uint32_t NXGU_CommitSyncedFile(std::u16string_view path, std::u16string_view tmpPath) {
  NXSaveLog::BeforeWrite(path);
  const std::u16string bak = NXGU_BackupPath(path);
  MarkClean(path, false);
  ForgetRotation(path);
  if (!NXGU_MoveFileRetry(path, bak)) {
    // F is there, so a backup beside it is left from a swap that another
    // process finished up to the backup's deletion: it goes, and the swap
    // is tried once more.
    if (plat::GetLastError() != plat::ERROR_ALREADY_EXISTS || !plat::ProbeExclusive(path) ||
        !NXGU_DeleteFileRetry(bak) || !NXGU_MoveFileRetry(path, bak))
      return CRVN_INT_REPLACE_BAK_MOVE;
  }
  if (!NXGU_MoveFileRetry(tmpPath, path)) return CRVN_INT_REPLACE_TMP_MOVE;
  if (!NXGU_DeleteFileRetry(bak)) return CRVN_INT_REPLACE_BAK_DELETE;
  MarkClean(path, true, plat::ChangeCount(path));
  return CRVN_SUCCESS;
}

uint32_t NXGU_SwapFile(std::u16string_view path, std::u16string_view tmpPath) {
  NXSaveLog::BeforeWrite(path);
  const uint64_t before = plat::ChangeCount(path);
  if (!WithBusyRetry([&] { return plat::ExchangeFiles(tmpPath, path); })) {
    // F missing, or a file system without the exchange: the plain move.
    ForgetRotation(path);
    if (!WithBusyRetry([&] { return plat::MoveFileReplace(tmpPath, path); })) {
      MarkClean(path, false);
      return CRVN_INT_REPLACE_TMP_MOVE;
    }
    MarkClean(path, true, plat::ChangeCount(path));
    return CRVN_SUCCESS;
  }
  // F holds the new content; the old one, now under F_tmp, goes to F_bak and
  // the one before it from there to F_tmp: renames that free nothing, where
  // a rename over F would free the old file's blocks (and have them
  // discarded) on the saver's time. Both are states the pre-open repairs (F
  // with stale siblings).
  const std::u16string bak = NXGU_BackupPath(path);
  const bool kept = WithBusyRetry([&] { return plat::ExchangeFiles(tmpPath, bak); }) ||
                    (plat::GetLastError() == plat::ERROR_FILE_NOT_FOUND &&
                     WithBusyRetry([&] { return plat::MoveFile(tmpPath, bak); }));
  // The owner's lock is held: the count after the moves is this swap's.
  const uint64_t after = plat::ChangeCount(path);
  MarkClean(path, true, after);
  std::lock_guard<std::mutex> lock(Rotated().mutex);
  if (!kept) {
    Rotated().paths.erase(std::u16string(path));
    return CRVN_SUCCESS;
  }
  Rotation& r = Rotated().paths[std::u16string(path)];
  r.swaps = r.swaps > 0 && r.change == before ? r.swaps + 1 : 1;
  r.change = after;
  return CRVN_SUCCESS;
}

bool NXGU_TmpReusable(std::u16string_view path) {
  const uint64_t change = plat::ChangeCount(path);
  std::lock_guard<std::mutex> lock(Rotated().mutex);
  auto it = Rotated().paths.find(std::u16string(path));
  return it != Rotated().paths.end() && it->second.swaps >= 2 && it->second.change == change;
}

void NXGU_ForgetTmp(std::u16string_view path) { ForgetRotation(path); }

bool NXGU_FreeSpace(std::u16string_view path, uint64_t* freeBytes) {
  return plat::GetDiskFreeSpaceEx(FolderOf(path), freeBytes, nullptr, nullptr);
}

bool NXGU_HasFreeSpace(std::u16string_view path, uint64_t required) {
  uint64_t free_bytes = 0;
  return NXGU_FreeSpace(path, &free_bytes) && free_bytes >= required;
}

bool NXGU_StoreFreeSpace(uint64_t* freeBytes) { return plat::GetStoreFreeSpace(freeBytes); }

bool NXFreeSpaceBudget::Free(std::u16string_view path, uint64_t need, uint64_t* freeBytes) {
  if (known_ && free_ >= spent_ && free_ - spent_ >= need + kSlack) {
    *freeBytes = free_ - spent_;
    return true;
  }
  known_ = NXGU_FreeSpace(path, &free_);
  spent_ = 0;
  *freeBytes = free_;
  return known_;
}
