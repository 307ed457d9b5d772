// The message store of one account in memory: the folder set of its TREE and
// the message set of its DATA, each knowing the other. Message removal and
// moves by id, and recovery of folder lists and header caches from the
// message files (after which every message lies in exactly one folder's
// list, as the entry table says).
// Thread-safety: takes the locks of the folder set and message set it calls.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/store/NXMessageSet.h"

class NXFolderSet;
namespace plat {
class FolderUse;
}

class NXStorage {
 public:
  using EntryMap = std::map<uint32_t, NXMessageSet::CollectedEntry>;

  NXStorage();
  // Destroys the message set, then the folder set. The last process to
  // close an idle store whose files are all durable, when every user since
  // the last tidy closed cleanly, leaves the clean-close mark, which spares
  // the next start the tidy.
  ~NXStorage();
  NXStorage(const NXStorage&) = delete;
  NXStorage& operator=(const NXStorage&) = delete;

  // Loads the tree and the message set. When no other process has the store
  // open, first tidies what a crash left (NXStorage_load.cc), unless the last
  // use ended with a clean close; the store stays marked in use by this
  // process until the object goes.
  uint32_t Load(std::u16string_view path);
  // CRVN_SUCCESS, or the code of an open folder or an open message.
  uint32_t IsIdle();

  bool RemoveMessage(uint32_t messageId);
  bool MoveMessage(uint32_t messageId, uint32_t destinationFolderId);
  bool RecoverMessageEntry(uint32_t folderId);
  bool RecoverMessageEntryAll();
  bool RecoverFolder(const EntryMap& entries, uint32_t folderId);

  // What the load made again of damaged files, for the program to tell once.
  enum LoadRepair : uint32_t { kFolderIndexRemade = 1, kEntryTableRemade = 2 };
  uint32_t TakeLoadRepairs();
  // Folders the load listed again whose names were lost; taken once.
  std::vector<uint32_t> TakeUnnamedFolders();

  NXFolderSet& folders() { return *folders_; }
  NXMessageSet& messages() { return *messages_; }

 private:
  void ClaimListedMessages();
  // Folders outside the tree and the folder count; see NXFolderSet.
  void ReconcileTree();
  // `tableLost`: the entry table was made afresh, so a message file that no
  // list names may still be mail (a cut move); it is left on the disk.
  void TidyAtLoad(bool tableLost);

  std::u16string path_;
  std::u16string own_mark_;  // this user's mark in the store's folder
  // CorvaneFailureCount when the load ended: a failure since may have left
  // work half done for the tidy (a list that could not be rewritten).
  uint64_t failures_at_load_ = 0;
  std::unique_ptr<NXFolderSet> folders_;
  std::unique_ptr<NXMessageSet> messages_;
  std::unique_ptr<plat::FolderUse> use_;
  // Taken by whichever thread opens the store first.
  std::atomic<uint32_t> load_repairs_{0};
  std::mutex unnamed_mutex_;
  std::vector<uint32_t> unnamed_folders_;
};
