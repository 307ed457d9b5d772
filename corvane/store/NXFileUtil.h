// Safe replacement of a file F through its siblings F_tmp (the new content)
// and F_bak (the old content during the swap), the busy retry of moves and
// deletes, and the free-space floors of the store. The routines take no lock
// (each owner holds its own named mutex) and never set the error word: they
// return internal results (CRVN_INT_REPLACE_*) that owners map to their codes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Repairs what an interrupted replacement left, before F is read or rewritten.
// CRVN_SUCCESS: F is present (restored if need be) and no sibling is left.
// CRVN_INT_REPLACE_NO_FILE: none of F, F_tmp, F_bak exists; nothing is created.
// Otherwise the last failure: ..._TMP_DELETE, ..._TMP_MOVE, ..._BAK_RESTORE, ..._BAK_DELETE.
// A file found whole once is only checked for F afterwards (until a failed
// commit, a missing F or NXGU_ForgetCleanFiles), and not even that while its
// change count stands, so the three-name probe runs once per file per load.
uint32_t NXGU_PreOpenFile(std::u16string_view path, std::u16string_view tmpPath);
// The owner wrote into a whole F in place, holding its lock: F stays known
// whole at its new change count.
void NXGU_KeepWhole(std::u16string_view path);
// The full repair, whatever is known of the file.
uint32_t NXGU_RepairFile(std::u16string_view path, std::u16string_view tmpPath);
// Forgets which files were found whole (a store is loaded afresh).
void NXGU_ForgetCleanFiles();

// Swaps the complete, closed F_tmp in for F: F -> F_bak, F_tmp -> F, delete F_bak.
// CRVN_SUCCESS, or ..._BAK_MOVE (F missing too), ..._TMP_MOVE, ..._BAK_DELETE.
// F_tmp is forced to disk before the swap and the folder after it, so a cut
// at any moment leaves either the old or the new content recoverable.
uint32_t NXGU_CommitFile(std::u16string_view path, std::u16string_view tmpPath);
// The same swap for a caller that synced F_tmp itself and syncs the folder
// after it (many files made durable together, one wait each way).
uint32_t NXGU_CommitSyncedFile(std::u16string_view path, std::u16string_view tmpPath);

// Swaps a complete F_tmp in for F without a sync, for a batch that makes all
// its temporary files durable with one sync before the swaps and the swaps
// with the next one: F and F_tmp exchange names, so F holds the old content
// or the new at every moment; then the old content's file goes to F_bak and
// F_bak's to F_tmp. Every state on the way is F with stale siblings, which
// the pre-open repairs. CRVN_SUCCESS or CRVN_INT_REPLACE_TMP_MOVE.
uint32_t NXGU_SwapFile(std::u16string_view path, std::u16string_view tmpPath);
// True when F_tmp may take the next content in place, its file kept: this
// process made F's last two swaps with nothing else touching F since, so
// F_tmp holds the content F had two swaps ago, and the owner's sync of F's
// folder in the last commit made sure that no name on the disk gives it as
// F any more (or, when the commits went through the store's save log, the
// log holds F's last content until the checkpoint that syncs the folder:
// a cut that finds the old name on the disk is put right by the replay).
// Writing it then frees no blocks.
bool NXGU_TmpReusable(std::u16string_view path);
// F_tmp must not be reused (a write into it failed).
void NXGU_ForgetTmp(std::u16string_view path);

// Move (never onto an existing name) and delete with the busy retry: while the
// platform says the file is busy (32), up to 100 retries 1 ms apart, each
// announced on the debug output. False with the platform last error set.
bool NXGU_MoveFileRetry(std::u16string_view from, std::u16string_view to);
bool NXGU_DeleteFileRetry(std::u16string_view path);

// The backup sibling's name: F's full name followed by "_bak".
std::u16string NXGU_BackupPath(std::u16string_view path);

// The store's text files are UTF-16LE: the bytes of `units`, and the units
// of `bytes` (a trailing odd byte, a file cut short, left out).
std::string NXGU_Utf16LeBytes(std::u16string_view units);
std::u16string NXGU_Utf16LeUnits(std::string_view bytes);

// Free-space floors.
inline constexpr uint64_t kNXStoreFreeFloor = 512000;         // folder and message changes
inline constexpr uint64_t kNXProfileFreeFloor = 520192;       // settings files, above their size
inline constexpr uint64_t kNXAccountFreeFloor = 0xDB000;      // a new account
inline constexpr uint64_t NXGU_RoundUp8192(uint64_t n) { return (n + 8191) / 8192 * 8192; }

// True when at least `required` bytes are free to the caller on the volume of
// the path; a failed query counts as a shortage.
bool NXGU_HasFreeSpace(std::u16string_view path, uint64_t required);
// The free bytes of the volume (false when the query fails).
bool NXGU_FreeSpace(std::u16string_view path, uint64_t* freeBytes);
// The object store's free bytes (settings files are measured there).
bool NXGU_StoreFreeSpace(uint64_t* freeBytes);

// The free space of the store's volume as a run of writes on one thread (a
// store batch) sees it: the last answer of the file system less what the
// run wrote since, asked again when that comes within kSlack of what is
// needed, after a failed query and whenever Forget is called (each commit).
// Another process would have to write more than kSlack between two commits
// for a check to pass that a query would fail.
class NXFreeSpaceBudget {
 public:
  static constexpr uint64_t kSlack = 64ull << 20;
  // The free bytes for a write that needs more than `need`; false when the
  // query fails.
  bool Free(std::u16string_view path, uint64_t need, uint64_t* freeBytes);
  void Spent(uint64_t bytes) { spent_ += bytes; }
  void Forget() { known_ = false; }

 private:
  bool known_ = false;
  uint64_t free_ = 0, spent_ = 0;
};
