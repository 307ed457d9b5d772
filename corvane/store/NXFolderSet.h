// The folder tree of one store: TREE with its id file (Status.txt: next id,
// folder count), the three files of every folder (LL\HH.fld, .msg, .fdb) and
// the folder objects open in memory, one per id, shared by reference count.
// It builds standard folders and the two trays (0x00010001, 0x00010002, no
// files), offers the message set the folder side of a message's changes, and
// the storage the repairs of a folder's message list and header cache.
// Thread-safety: opening, releasing, the repairs and the tree walk hold the
// system-wide recursive mutex "NXFolderSet Mutex"; creating and removing
// folder files rely on the id allocator's own lock and on their callers.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/store/NXIdTraits.h"
#include "corvane/store/NXMessageEntry.h"
#include "corvane/store/NXMessageSetOwner.h"

namespace plat {
class NamedMutex;
}
class NXFolder;
class NXMessageSet;

class NXFolderSet : public NXMessageSetOwner {
 public:
  static constexpr uint32_t kMaxFolderId = 0xFFFF;
  static constexpr uint32_t kStandardFolders = 5;  // root and the four standard trays
  static constexpr uint32_t kMaxUserFolders = 20;

  NXFolderSet();
  // Destroys every open folder object whatever its count.
  ~NXFolderSet() override;
  NXFolderSet(const NXFolderSet&) = delete;
  NXFolderSet& operator=(const NXFolderSet&) = delete;

  // Makes <storeDir>\TREE with a fresh id file.
  uint32_t CreateTreeRoot(std::u16string_view storeDir);
  // Reads the id file; keeps the message set when none is set yet.
  uint32_t LoadTree(std::u16string_view storeDir, NXMessageSet* messageSet);

  // Makes the three empty files of a new folder; false with the error word.
  bool CreateFolder(uint32_t* folderId);
  // The shared folder object (counted), or null with the error word set.
  NXFolder* OpenFolder(uint32_t folderId);
  // False when the object is not open here.
  bool ReleaseFolder(NXFolder* folder);
  // Deletes the three files and lowers the folder count.
  bool RemoveFolderFiles(uint32_t folderId);
  bool IsFolderOpen(uint32_t folderId);
  static bool IsFolderIdValid(uint32_t folderId) { return folderId <= kMaxFolderId; }
  uint32_t GetUserFolderCount();
  bool HasNoOpenFolder();

  // NXMessageSetOwner: open the folder, forward, release.
  bool SetMessageFlagsIn(uint32_t folderId, uint32_t messageId, uint8_t unread, uint8_t partial) override;
  bool WriteMessageHeaderIn(uint32_t folderId, const NXFolderMsgHeader& record) override;
  bool ReadMessageHeaderIn(uint32_t folderId, NXFolderMsgHeader* record) override;

  // Repairs (storage recovery); folders with damaged files still load here.
  // CRVN_SUCCESS, or the failure's code (also stored in the error word).
  // `owns` (may be empty) tells which messages the folder holds now; see
  // NXMessageEntry::Replace.
  uint32_t RecoverMessageList(const std::vector<MessageEntryRec>& records, uint32_t folderId,
                              const std::function<bool(uint32_t id)>& owns = {});
  uint32_t RecoverMessageHeader(uint32_t folderId);
  // Root first, then the tree in pre-order. Always true: the error word tells
  // whether the walk stopped early.
  bool GetAllFolderIds(std::vector<uint32_t>* ids);

  // Folder indexes that cannot be read (garbled, cut, gone) are made again
  // from what they still tell, each damaged file kept beside its new one;
  // folders of the tree that no index names any more are listed again in
  // the first damaged index. Names that were lost become LostFolderName.
  // Returns the ids whose names were lost; `repaired` tells whether any
  // index was made again. For a store no other process has open.
  std::vector<uint32_t> RepairDamagedIndexes(bool* repaired);
  // Folders a kill or cut left outside the tree (made but never listed,
  // unlisted but not yet deleted) go when they hold nothing: no child, no
  // listed message and none of `holding` (the folders that entry-table
  // slots name); one that still holds something is listed again under the
  // root (its id returned, named LostFolderName). Then the folder count is
  // set to the folders of the tree. Nothing changes when the walk of the
  // tree stops early. Waits for the folder work of this process under way;
  // other processes must not change the tree meanwhile.
  std::vector<uint32_t> ReconcileTree(const std::set<uint32_t>& holding);

  // Held by each folder creation, removal and move while it runs, so that
  // ReconcileTree never takes a folder half made for a leftover.
  class TreeWork {
   public:
    explicit TreeWork(NXFolderSet* set);
    ~TreeWork();
    TreeWork(const TreeWork&) = delete;
    TreeWork& operator=(const TreeWork&) = delete;

   private:
    NXFolderSet* set_;
  };

  // The name a folder whose name was lost is listed under.
  static std::u16string LostFolderName(uint32_t folderId);

  // <store>\TREE\LL\HH of a folder id (add ".fld", ".msg" or ".fdb").
  std::u16string FolderBasePath(uint32_t folderId) const { return ids_.GetPath(folderId); }
  NXMessageSet* GetMessageSet() const { return message_set_; }

 private:
  // Status.txt made again from the folders reachable from the root;
  // `loadResult` when the root has no index.
  uint32_t RebuildIdStatus(const std::u16string& tree, uint32_t loadResult);
  void DropDoubleListings();
  // Every id with some file (or a sibling of one) in the tree, or with an
  // index ("HH.fld") there.
  std::set<uint32_t> FolderIdsOnDisk(bool indexesOnly);

  struct Holder {
    uint32_t count;
    NXFolder* folder;
  };

  NXMessageSet* message_set_ = nullptr;
  NXIdTraits ids_;
  std::map<uint32_t, Holder> open_;
  std::unique_ptr<plat::NamedMutex> lock_;
  // Guards open_ with lock_ for changes to its entries, alone for taking or
  // giving back one more use of a folder already open (no lock file then).
  std::mutex open_mutex_;
  std::mutex tree_mutex_;
  std::condition_variable tree_idle_;
  int tree_work_ = 0;
  bool reconciling_ = false;
};
