// The 16-bit id allocator of one id space of a store (folders under TREE,
// messages under DATA) and the id-to-path rule that spreads the ids' files
// over 256 first-level directories: id 0x1234 lives at <root>\34\12.
//
// Status.txt in the root keeps "%04X\t%X" (next id, ids in use), no line end.
// Every instance shares the system-wide named mutex "NXIdTraits Mutex";
// LoadStatus, GetCount and the count changes hold it; the count changes
// re-read the file first so that another process's change is not lost.
// AllocateId only advances this process's counter, under a lock of its own:
// it never waits for a store batch's commit, which holds the named mutex
// through its sync.
// Results are internal codes (CRVN_SUCCESS or CRVN_INT_*); nothing here sets
// the error word.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace plat {
class NamedMutex;
}

class NXIdTraits {
 public:
  NXIdTraits();
  ~NXIdTraits();
  NXIdTraits(const NXIdTraits&) = delete;
  NXIdTraits& operator=(const NXIdTraits&) = delete;

  // Reads Status.txt of the root (repairing an interrupted rewrite first),
  // then takes the root and maximum. Nothing changes on failure:
  // pre-open results unchanged, CRVN_INT_ID_FILE_OPEN, CRVN_INT_ID_FILE_READ.
  uint32_t LoadStatus(std::u16string_view root, uint32_t maxId);
  // Rewrites Status.txt safely: pre-open results unchanged (also NO_FILE),
  // CRVN_INT_ID_FILE_OPEN, CRVN_INT_ID_FILE_WRITE, commit results.
  uint32_t SaveStatus();
  // Makes Status.txt again when it is missing or unreadable and its owner
  // knows the count from its own files: next id 0 (owners skip ids whose
  // files exist) and `count`; then loads it as LoadStatus does. Results as
  // SaveStatus, or CRVN_INT_ID_FILE_OPEN when it cannot be created.
  uint32_t RebuildStatus(std::u16string_view root, uint32_t maxId, uint32_t count);
  // Makes the root directory and a fresh Status.txt ("0000\t0"):
  // CRVN_INT_ID_ROOT_EXISTS, CRVN_INT_ID_ROOT_CREATE, CRVN_INT_ID_FILE_OPEN,
  // CRVN_INT_ID_FILE_WRITE or CRVN_ERR_STG_DISK_FULL.
  static uint32_t CreateRoot(std::u16string_view root);

  // The id to try next; advances the counter (wrapping past the maximum to 0)
  // without writing it. Owners skip ids whose files exist.
  uint32_t AllocateId();
  uint32_t GetCount();
  uint32_t GetMaxId() const { return max_id_; }
  uint32_t GetNextId() const;
  uint32_t IncrementCount() { return AddCount(1); }
  uint32_t DecrementCount() { return AddCount(-1); }
  uint32_t AddCount(int32_t delta);  // returns SaveStatus()'s result

  // A store batch's count change in two halves: PrepareCount takes the lock,
  // starts from the file's numbers as AddCount does and writes the new
  // Status.txt into its "_tmp" sibling, unsynced; FinishCount swaps it in,
  // AbortCount deletes it; both release the lock. Internal results as above.
  uint32_t PrepareCount(int32_t delta);
  uint32_t FinishCount();
  void AbortCount();

  const std::u16string& GetRoot() const { return root_; }
  std::u16string GetPath(uint32_t id) const;     // <root>\LL\HH
  std::u16string GetDirPath(uint32_t id) const;  // <root>\LL
  std::u16string StatusPath() const;              // <root>\Status.txt
  // The content PrepareCount wrote.
  const std::string& PreparedStatus() const { return prepared_text_; }
  static uint32_t MakeId(uint32_t low, uint32_t high) { return (low & 0xFF) | (high & 0xFF) << 8; }
  // Walks first-level directories: while the counter is below the maximum's
  // low byte, advances it and returns true.
  bool NextLowByte(uint8_t& counter) const;

 private:
  // Reads Status.txt into the two numbers (no pre-open, no lock).
  uint32_t ReadStatusFile(uint32_t* next, uint32_t* count) const;

  void SetNextId(uint32_t next);
  // Takes the file's numbers unless it is as this object last left it.
  void RefreshFromFile(const std::u16string& file);
  void Known(const std::u16string& file);

  mutable std::mutex next_mutex_;  // guards next_id_
  uint32_t next_id_ = 0;
  uint32_t count_ = 0;
  std::u16string root_;
  uint32_t max_id_ = 0;
  std::unique_ptr<plat::NamedMutex> lock_;
  uint32_t saved_next_ = 0;  // next id as last read from or written to the file
  uint32_t prepared_count_ = 0;
  uint32_t prepared_next_ = 0;
  std::string prepared_text_;
  bool counting_ = false;
  // count_ and saved_next_ are the file's while its change count stands.
  bool known_ = false;
  uint64_t seen_change_ = 0;
};
