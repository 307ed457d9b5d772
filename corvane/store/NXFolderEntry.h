// The folder index file (".fld") of a standard folder: its child folders as
// lines "%04X\t<name in code page 932>\r\n", at most 259 bytes each. Every
// change rewrites the whole file through the safe-replacement steps. Each
// locked operation first reads the file again when it changed since this
// object last read or wrote it (the file layer's shared change count), so a
// folder held open sees, and never overwrites, another process's change.
// Thread-safety: every operation but Save holds the system-wide mutex
// "NXFolderEntry Mutex" (shared by all folders), including the save it
// triggers; Load holds it for the repair of an interrupted rewrite.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {
class NamedMutex;
}

struct FolderEntryRec {
  uint8_t mask = 0;  // in an update: bit 0 = the name is given
  uint32_t id = 0;
  std::u16string name;
};

class NXFolderEntry {
 public:
  static constexpr size_t kMaxLineBytes = 259;  // CR LF included
  static constexpr size_t kMaxNameBytes = 252;  // in code page 932

  NXFolderEntry();
  ~NXFolderEntry();
  NXFolderEntry(const NXFolderEntry&) = delete;
  NXFolderEntry& operator=(const NXFolderEntry&) = delete;

  // Remembers the path and reads the file; records before a bad line stay.
  uint32_t Load(std::u16string_view path);
  uint32_t Save();  // the caller holds the lock

  bool Exists(uint32_t id);
  bool Get(uint32_t id, FolderEntryRec* record);
  uint32_t Update(uint32_t id, const FolderEntryRec& record);
  uint32_t Remove(uint32_t id);
  uint32_t Add(const FolderEntryRec& record);
  // Takes back the list in memory without saving: the undo of a change whose
  // save failed (the file still holds the old list). It stands until the
  // file changes again.
  void Restore(std::vector<FolderEntryRec> records);
  bool GetIds(std::vector<uint32_t>* ids);

  // True when the name fits one line: code page 932 can hold every
  // character and it takes at most kMaxNameBytes bytes there.
  static bool IsStorableName(std::u16string_view name);
  // What a damaged index's bytes still tell: every line that begins with an
  // id and a TAB gives a record, in file order; a name that cannot be read
  // is left empty and its id added to `unnamed`.
  static std::vector<FolderEntryRec> Salvage(std::string_view text, std::vector<uint32_t>* unnamed);

  const std::u16string& path() const { return path_; }
  const std::vector<FolderEntryRec>& records() const { return records_; }

 private:
  uint32_t ReadFile();
  void Refresh();
  void Known(uint64_t change);

  std::u16string path_;
  std::vector<FolderEntryRec> records_;
  bool known_ = false;
  uint64_t seen_change_ = 0;
  std::unique_ptr<plat::NamedMutex> lock_;
};
