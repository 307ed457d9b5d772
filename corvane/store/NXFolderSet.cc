// Folder tree of one store: id file, folder files, shared folder objects and
// the repairs used by recovery; see the header. Opening, releasing, repairs
// and the tree walk hold the recursive "NXFolderSet Mutex".
#include "corvane/store/NXFolderSet.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <new>
#include <set>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/FolderErrorCodes.h"
#include "corvane/store/NXFileUtil.h"
#include "corvane/store/NXFolderEntry.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageHeader.h"
#include "corvane/store/NXMessageStoreIO.h"
#include "corvane/store/NXStandardFolder.h"
#include "corvane/store/NXTrayFolder.h"
#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/sync/NamedMutex.h"

namespace {

// Sets the error code and gives false, so a failed check is a single return statement.
bool Fail(uint32_t code) {
  SetCorvaneError(code);
  return false;
}

// Results of the id file's rewrite as folder-tree codes.
uint32_t MapCountResult(uint32_t r) {
  switch (r) {
    case CRVN_INT_ID_FILE_OPEN: return CRVN_ERR_STG_FILEIO_FILE_OPEN_TREEID;
    case CRVN_INT_ID_FILE_WRITE: return CRVN_ERR_STG_FILEIO_FILE_WRITE_TREEID;
    case CRVN_INT_ID_FILE_READ: return CRVN_ERR_STG_FILEIO_FILE_READ_TREEID;
    case CRVN_INT_REPLACE_TMP_DELETE: return CRVN_ERR_STG_REPLACE_TMP_DELETE_TREEID;
    case CRVN_INT_REPLACE_TMP_MOVE: return CRVN_ERR_STG_REPLACE_TMP_MOVE_TREEID;
    case CRVN_INT_REPLACE_NO_FILE: return CRVN_ERR_STG_REPLACE_NO_FILE_TREEID;
    // Success and codes without a folder-tree form pass through unchanged.
    default: return r;
  }
}

// True for directories as well as files; CreateFolder uses it for both.
bool Exists(std::u16string_view path) { return plat::GetFileAttributes(path) != plat::INVALID_FILE_ATTRIBUTES; }

bool IsTrayId(uint32_t id) { return id == NXFolderInterface::kPartialTrayId || id == NXFolderInterface::kUnreadTrayId; }

// Load failures that concern the message list alone. RecoverMessageList and GetAllFolderIds go on
// after them, as neither needs the old list.
bool IsMessageListCode(uint32_t r) {
  switch (r) {
    case CRVN_ERR_STG_FILE_FMTILLGL_MSGLIST:
    case CRVN_ERR_STG_FILEIO_FILE_OPEN_MSGLIST:
    case CRVN_ERR_STG_FILEIO_FILE_READ_MSGLIST:
    case CRVN_ERR_STG_REPLACE_TMP_DELETE_MSGLIST:
    case CRVN_ERR_STG_REPLACE_TMP_MOVE_MSGLIST:
    case CRVN_ERR_STG_REPLACE_NO_FILE_MSGLIST:
      return true;
    default:
      return false;
  }
}

// The header cache's load codes.
bool IsHeaderCacheCode(uint32_t r) {
  switch (r) {
    case CRVN_ERR_STG_FILE_FMTILLGL_HDRCACHE:
    case CRVN_ERR_STG_FILEIO_FILE_OPEN_HDRCACHE:
    case CRVN_ERR_STG_FILEIO_FILE_READ_HDRCACHE:
    case CRVN_ERR_STG_REPLACE_BAK_DELETE_HDRCACHE:
    case CRVN_ERR_STG_REPLACE_BAK_RESTORE_HDRCACHE:
    case CRVN_ERR_STG_REPLACE_TMP_DELETE_HDRCACHE:
    case CRVN_ERR_STG_REPLACE_TMP_MOVE_HDRCACHE:
      return true;
    default:
      return false;
  }
}

}  // namespace

NXFolderSet::NXFolderSet() : lock_(std::make_unique<plat::NamedMutex>(u"NXFolderSet Mutex")) {}

NXFolderSet::~NXFolderSet() {
  // Deletes each folder object whatever its count, so folder handles must be gone before the set
  // is: their destructors call into the folder.
  for (auto& [id, holder] : open_) delete holder.folder;
  open_.clear();
}

uint32_t NXFolderSet::CreateTreeRoot(std::u16string_view storeDir) {
  switch (uint32_t r = NXIdTraits::CreateRoot(std::u16string(storeDir) + u"\\TREE")) {
    case CRVN_INT_ID_ROOT_EXISTS: return CRVN_ERR_STG_TREE_EXISTS;
    case CRVN_INT_ID_ROOT_CREATE: return CRVN_ERR_STG_TREE_CREATE_DIR;
    case CRVN_INT_ID_FILE_OPEN: return CRVN_ERR_STG_FILEIO_FILE_OPEN_TREEID;
    case CRVN_INT_ID_FILE_WRITE: return CRVN_ERR_STG_FILEIO_FILE_WRITE_TREEID;
    default: return r;
  }
}

uint32_t NXFolderSet::LoadTree(std::u16string_view storeDir, NXMessageSet* messageSet) {
  // A later LoadTree keeps the first message set, which the folder objects opened so far were
  // built with.
  if (!message_set_) message_set_ = messageSet;
  const std::u16string tree = std::u16string(storeDir) + u"\\TREE";
  uint32_t r = ids_.LoadStatus(tree, kMaxFolderId);
  // Only unreadable content or a missing file is made again from the tree. Other failures, such as
  // a file that cannot be opened, are passed on.
  if (r == CRVN_INT_ID_FILE_READ || r == CRVN_INT_REPLACE_NO_FILE) r = RebuildIdStatus(tree, r);
  // Needs ids_ loaded or rebuilt, because it finds the index files through FolderBasePath.
  if (r == CRVN_SUCCESS) DropDoubleListings();
  return r == CRVN_INT_ID_FILE_READ ? CRVN_ERR_STG_FILEIO_FILE_READ_TREEID : MapCountResult(r);
}

// A lost or garbled Status.txt would keep the whole store out of reach; the
// folders reachable from the root's index are the ids in use.
uint32_t NXFolderSet::RebuildIdStatus(const std::u16string& tree, uint32_t loadResult) {
  // Builds the path by hand, since ids_ has just failed to load. The low byte of the id names the
  // directory and the high byte the file: 0x0123 gives TREE\23\01.fld.
  auto index = [&](uint32_t id) {
    static const char16_t digits[] = u"0123456789ABCDEF";
    return tree + u"\\" + digits[(id >> 4) & 0xF] + digits[id & 0xF] + u"\\" + digits[(id >> 12) & 0xF] +
           digits[(id >> 8) & 0xF] + u".fld";
  };
  // Without the root's index no folder can be reached or counted, so the failure of the load stays
  // the answer.
  if (!Exists(index(0))) return loadResult;
  const uint32_t savedError = GetCorvaneError();
  std::set<uint32_t> seen{0};
  std::vector<uint32_t> queue{0};
  // The queue grows while it is walked, so it is read by index; push_back could invalidate an
  // iterator.
  for (size_t i = 0; i < queue.size(); ++i) {
    NXFolderEntry entry;
    // A folder whose index does not load is still counted, as it entered `seen` when its parent
    // named it; only its children are missed.
    if (entry.Load(index(queue[i])) != CRVN_SUCCESS) continue;
    std::vector<uint32_t> ids;
    entry.GetIds(&ids);
    for (uint32_t id : ids)
      if (IsFolderIdValid(id) && seen.insert(id).second) queue.push_back(id);
  }
  SetCorvaneError(savedError);
  // The count includes the root: a root with two children, one of which has a child of its own,
  // gives 4.
  return ids_.RebuildStatus(tree, kMaxFolderId, static_cast<uint32_t>(seen.size()));
}

// A folder move cut between its two saves leaves the folder listed under both
// parents; removing either parent would then delete it while the other still
// lists it. The first listing in breadth-first order stays.
void NXFolderSet::DropDoubleListings() {
  // Example: the root lists 5 and 6, and 6 lists 5 too. 5 is first seen under the root and stays
  // there; the line in 6 is removed and that index rewritten.
  const uint32_t savedError = GetCorvaneError();
  // The root counts as seen from the start, so a line that names it is dropped as well.
  std::set<uint32_t> seen{0};
  std::vector<uint32_t> queue{0};
  for (size_t i = 0; i < queue.size(); ++i) {
    NXFolderEntry entry;
    if (entry.Load(FolderBasePath(queue[i]) + u".fld") != CRVN_SUCCESS) continue;
    std::vector<uint32_t> ids;
    // A copy of the ids, so Remove can change the entry's own list while the loop runs.
    entry.GetIds(&ids);
    for (uint32_t id : ids)
      if (seen.insert(id).second) queue.push_back(id);
      else entry.Remove(id);
  }
  SetCorvaneError(savedError);
}

std::u16string NXFolderSet::LostFolderName(uint32_t folderId) {
  char digits[8];
  // The mask keeps the number to exactly four digits, which the copy of digits to digits + 4
  // relies on. Folder 0x0123 gets a name ending in 0123.
  std::snprintf(digits, sizeof digits, "%04X", folderId & 0xFFFF);
  return u"復元したフォルダ " + std::u16string(digits, digits + 4);
}

// Walks the indexes breadth-first from the root, writes each damaged one again from what its bytes
// still tell, then puts folders that no index reaches under the first one made again. Returns the
// ids that were given a made-up name. *repaired can be true with an empty result, when all
// salvaged names could be read.
std::vector<uint32_t> NXFolderSet::RepairDamagedIndexes(bool* repaired) {
  *repaired = false;
  std::vector<uint32_t> unnamed;
  const uint32_t saved_error = GetCorvaneError();
  // Every folder that has an index in the tree: listed only once some index
  // turns out damaged, as a sound tree needs no listing.
  std::set<uint32_t> on_disk;
  bool listed = false;
  auto list_tree = [&] {
    if (listed) return;
    listed = true;
    on_disk = FolderIdsOnDisk(true);
  };

  // Bad format, unreadable content or a missing file calls for a repair. Any other failure, such
  // as a file that cannot be opened, may leave a sound index on disk, so that folder is skipped
  // and not rewritten.
  auto damaged = [](uint32_t r) {
    return r == CRVN_ERR_STG_FILE_FMTILLGL_FLDLIST || r == CRVN_ERR_STG_FILEIO_FILE_READ_FLDLIST ||
           r == CRVN_ERR_STG_REPLACE_NO_FILE_FLDLIST;
  };
  std::vector<uint32_t> remade;
  std::set<uint32_t> seen{NXFolderInterface::kRootFolderId};
  std::vector<uint32_t> queue{NXFolderInterface::kRootFolderId};
  for (size_t i = 0; i < queue.size(); ++i) {
    const uint32_t id = queue[i];
    const std::u16string path = FolderBasePath(id) + u".fld";
    NXFolderEntry entry;
    const uint32_t r = entry.Load(path);
    if (r != CRVN_SUCCESS) {
      if (!damaged(r)) continue;
      list_tree();
      std::string bytes;
      const bool had_file = nxstore::ReadWholeFile(path, &bytes);
      std::vector<uint32_t> lost;
      std::vector<FolderEntryRec> records;
      // A folder already in `seen` has its place under an index read earlier in the walk; taking
      // it again here would give it two parents.
      for (FolderEntryRec& rec : NXFolderEntry::Salvage(bytes, &lost)) {
        // Garbage that happens to look like a line names no folder.
        if (!IsFolderIdValid(rec.id) || !on_disk.count(rec.id) || seen.count(rec.id)) continue;
        if (std::find(lost.begin(), lost.end(), rec.id) != lost.end()) {
          rec.name = LostFolderName(rec.id);
          unnamed.push_back(rec.id);
        }
        records.push_back(std::move(rec));
      }
      // The damaged bytes are set aside before the rewrite replaces them; if that fails, the index
      // is left as it is.
      if (had_file && !nxstore::KeepAside(path, bytes)) continue;
      // The safe replacement needs a file to replace.
      if (!had_file && !Exists(path) &&
          nxstore::ReplaceFileContent(path, {}, CRVN_ERR_STG_FILEIO_FILE_OPEN_FLDLIST,
                                      CRVN_ERR_STG_FILEIO_FILE_WRITE_FLDLIST) != CRVN_SUCCESS)
        continue;
      // Restore replaces the whole list in memory, including records the failed Load had kept, and
      // Save writes it out.
      entry.Restore(records);
      if (entry.Save() != CRVN_SUCCESS) continue;
      remade.push_back(id);
    }
    // For a repaired folder this is the list just written, so the walk goes on below it and its
    // children do not count as lost.
    std::vector<uint32_t> children;
    entry.GetIds(&children);
    for (uint32_t child : children)
      if (IsFolderIdValid(child) && seen.insert(child).second) queue.push_back(child);
  }
  // on_disk is filled by now, because each folder in `remade` went through list_tree first.
  if (!remade.empty()) {
    // Folders no index reaches: those that no other such folder lists go
    // back under the first index made again (their own lists bring the rest).
    std::set<uint32_t> orphans;
    for (uint32_t id : on_disk)
      if (!seen.count(id)) orphans.insert(id);
    std::set<uint32_t> listed_by_orphans;
    for (uint32_t id : orphans) {
      NXFolderEntry entry;
      if (entry.Load(FolderBasePath(id) + u".fld") != CRVN_SUCCESS) continue;
      // A folder that lists itself must not count as listed, or it would never be put back.
      // Example: 7 and 9 are unreached and 7 lists 9; only 7 is added, and 9 returns with it.
      for (const FolderEntryRec& rec : entry.records())
        if (rec.id != id) listed_by_orphans.insert(rec.id);
    }
    std::vector<FolderEntryRec> found;
    for (uint32_t id : orphans)
      if (!listed_by_orphans.count(id)) found.push_back(FolderEntryRec{0, id, LostFolderName(id)});
    if (!found.empty()) {
      NXFolderEntry home;
      // The walk was breadth-first, so no other index made again belongs to a folder nearer the
      // root than this one.
      if (home.Load(FolderBasePath(remade.front()) + u".fld") == CRVN_SUCCESS) {
        std::vector<FolderEntryRec> records = home.records();
        records.insert(records.end(), found.begin(), found.end());
        home.Restore(records);
        // The folders are reported only when the index that lists them was saved.
        if (home.Save() == CRVN_SUCCESS)
          for (const FolderEntryRec& rec : found) unnamed.push_back(rec.id);
      }
    }
  }
  *repaired = !remade.empty();
  SetCorvaneError(saved_error);
  return unnamed;
}

// While one of these lives, ReconcileTree waits, and a new one waits while ReconcileTree runs.
// Work done under it can thus leave a new folder's files unlisted for a moment without their being
// taken for leftovers. A thread that holds one must not call ReconcileTree, which would wait for
// it forever. A null set makes the object do nothing.
NXFolderSet::TreeWork::TreeWork(NXFolderSet* set) : set_(set) {
  if (!set_) return;
  std::unique_lock<std::mutex> hold(set_->tree_mutex_);
  set_->tree_idle_.wait(hold, [this] { return !set_->reconciling_; });
  ++set_->tree_work_;
}

NXFolderSet::TreeWork::~TreeWork() {
  if (!set_) return;
  std::lock_guard<std::mutex> hold(set_->tree_mutex_);
  if (--set_->tree_work_ == 0) set_->tree_idle_.notify_all();
}

// Turns file names back into ids: the directory gives the low byte and the first two characters
// the high byte, so 01.fld in the directory for 0x23 gives 0x0123. Without indexesOnly, the files
// of an interrupted rewrite, such as 01.msg_tmp, name their folder too. The set holds an id once
// however many files it has.
std::set<uint32_t> NXFolderSet::FolderIdsOnDisk(bool indexesOnly) {
  std::set<uint32_t> ids;
  uint8_t ll = 0;
  do {
    plat::FindData data;
    plat::FindHandle* find =
        plat::FindFirstFile(ids_.GetDirPath(ll) + (indexesOnly ? u"\\*.fld" : u"\\*.*"), &data);
    if (!find) continue;
    do {
      const std::u16string& name = data.cFileName;
      // The fixed positions read below need at least six characters; the entries "." and ".." end
      // here too.
      if (name.size() < 6 || name[2] != u'.') continue;
      const std::u16string ext = name.substr(3, 3);
      // The search pattern alone is not enough: on Windows "*.fld" can also match a longer
      // extension such as .fld_tmp.
      if (indexesOnly ? name.size() != 6 || ext != u"fld" : ext != u"fld" && ext != u"msg" && ext != u"fdb") continue;
      if (name.size() != 6 && name.compare(6, std::u16string::npos, u"_tmp") != 0 &&
          name.compare(6, std::u16string::npos, u"_bak") != 0)
        continue;
      unsigned hh = 0;
      const std::string digits{static_cast<char>(name[0]), static_cast<char>(name[1])};
      // A name such as zz.fld does not begin with a hex digit and gives no id.
      if (std::sscanf(digits.c_str(), "%2X", &hh) == 1) ids.insert(NXIdTraits::MakeId(ll, static_cast<uint8_t>(hh)));
    } while (plat::FindNextFile(find, &data));
    plat::FindClose(find);
  } while (ids_.NextLowByte(ll));
  return ids;
}

// Brings the files on disk in line with the tree. A folder no index reaches goes back under the
// root when it holds something; otherwise its files are deleted. Ids in `holding` count as holding
// something whatever their own files say. Returns the ids listed again.
std::vector<uint32_t> NXFolderSet::ReconcileTree(const std::set<uint32_t>& holding) {
  {
    std::unique_lock<std::mutex> hold(tree_mutex_);
    // Waits until no TreeWork is alive and no other reconcile runs; setting reconciling_ then
    // keeps new ones out until the end.
    tree_idle_.wait(hold, [this] { return tree_work_ == 0 && !reconciling_; });
    reconciling_ = true;
  }
  std::vector<uint32_t> relisted;
  const uint32_t saved_error = GetCorvaneError();
  {
    plat::NamedMutexLock hold(*lock_);
    // GetAllFolderIds returns true even when a folder fails to load and the list ends early; only
    // the error code tells. It is therefore cleared before and checked after. With a short list,
    // living folders would look like leftovers, so nothing is changed unless the walk was
    // complete.
    auto walk = [this](std::vector<uint32_t>* tree) {
      SetCorvaneError(CRVN_SUCCESS);
      GetAllFolderIds(tree);
      return GetCorvaneError() == CRVN_SUCCESS;
    };
    std::vector<uint32_t> tree;
    if (walk(&tree)) {
      const std::set<uint32_t> in_tree(tree.begin(), tree.end());
      std::map<uint32_t, bool> outside;  // id -> holds something
      std::set<uint32_t> listed_by_outside;
      for (uint32_t id : FolderIdsOnDisk(false)) {
        // A folder someone has open is left alone even when no index reaches it.
        if (in_tree.count(id) || open_.count(id)) continue;
        const std::u16string base = FolderBasePath(id);
        NXFolderEntry children;
        NXMessageEntry list;
        bool holds = holding.count(id) != 0;
        if (children.Load(base + u".fld") == CRVN_SUCCESS) {
          for (const FolderEntryRec& rec : children.records()) {
            holds = true;
            // A line naming the folder itself does not count, or the folder would be taken to come
            // back with another one.
            if (rec.id != id) listed_by_outside.insert(rec.id);
          }
        }
        if (list.Load(base + u".msg") == CRVN_SUCCESS && !list.records().empty()) holds = true;
        outside[id] = holds;
      }
      std::vector<FolderEntryRec> found;
      for (const auto& [id, holds] : outside) {
        if (listed_by_outside.count(id)) continue;  // comes back with the folder that lists it
        if (holds) {
          found.push_back(FolderEntryRec{0, id, LostFolderName(id)});
          continue;
        }
        const std::u16string base = FolderBasePath(id);
        for (const char16_t* ext : {u".fld", u".msg", u".fdb"})
          for (const char16_t* sibling : {u"", u"_tmp", u"_bak"}) {
            const std::u16string path = base + ext + sibling;
            if (Exists(path)) NXGU_DeleteFileRetry(path);
          }
        plat::RemoveDirectory(ids_.GetDirPath(id));  // stays while other folders use it
      }
      if (!found.empty()) {
        // Goes through the shared root object, so a root that is already open has the new entries
        // in its own list. OpenFolder takes lock_ again, which works because that mutex is
        // recursive.
        if (NXFolder* root = OpenFolder(NXFolderInterface::kRootFolderId)) {
          for (const FolderEntryRec& rec : found)
            if (root->AddFolderEntry(rec) == CRVN_SUCCESS) relisted.push_back(rec.id);
          ReleaseFolder(root);
        }
      }
      // The count the limit of user folders uses: the folders of the tree.
      if (walk(&tree)) {
        const uint32_t counted = ids_.GetCount();
        const uint32_t actual = static_cast<uint32_t>(tree.size());
        // Both numbers include the root. The casts give a signed difference: 12 counted and 10
        // found adds -2, where unsigned arithmetic would wrap.
        if (counted != actual) ids_.AddCount(static_cast<int32_t>(actual) - static_cast<int32_t>(counted));
      }
    }
  }
  SetCorvaneError(saved_error);
  {
    // Changed under the mutex, so a waiter between its test and its sleep cannot miss it.
    std::lock_guard<std::mutex> hold(tree_mutex_);
    reconciling_ = false;
  }
  // Wakes all, since TreeWork and ReconcileTree wait on the same condition with different tests,
  // and waking just one could pick a thread that has to sleep again.
  tree_idle_.notify_all();
  return relisted;
}

// Makes the three files of an empty folder and counts it. No parent's index is touched here, so
// the folder belongs to the tree only once one lists it. *folderId is written on success alone.
bool NXFolderSet::CreateFolder(uint32_t* folderId) {
  if (!folderId) return Fail(CRVN_INT_MISSING_ARGUMENT);
  uint32_t id = 0;
  std::u16string base;
  bool found = false;
  // The bound ends the search when each id tried already has files.
  for (uint32_t tries = 0; tries <= kMaxFolderId && !found; ++tries) {
    id = ids_.AllocateId();
    base = ids_.GetPath(id);
    // One file left over is enough to pass an id by; `create` opens with "wb", which would empty a
    // file that exists.
    found = !Exists(base + u".fld") && !Exists(base + u".msg") && !Exists(base + u".fdb");
  }
  if (!found) return Fail(CRVN_INT_NO_FREE_FOLDER_ID);

  const std::u16string dir = ids_.GetDirPath(id);
  bool made_dir = false;
  if (!Exists(dir)) {
    if (!plat::CreateDirectory(dir)) return Fail(nxstore::DiskFullOr(CRVN_ERR_STG_TREE_CREATE_DIR));
    made_dir = true;
  }
  std::vector<std::u16string> made;
  // Takes back only what this call made. The directory is shared by all folders with the same low
  // byte, such as 0x0123 and 0x0223, so it is removed only when it was created here.
  auto undo = [&](uint32_t code) {
    for (const std::u16string& f : made) plat::DeleteFile(f);
    if (made_dir) plat::RemoveDirectory(dir);
    return Fail(code);
  };
  auto create = [&](const std::u16string& path, const std::string& content, uint32_t code) -> uint32_t {
    std::FILE* f = plat::WFopen(path, u"wb");
    if (!f) return nxstore::DiskFullOr(code);
    // Noted before the first write, so a file whose writing fails is deleted as well.
    made.push_back(path);
    bool ok = content.empty() || std::fwrite(content.data(), 1, content.size(), f) == content.size();
    // The flush stands left of &&, as fclose does below, so both run even after a failed write;
    // undo then deletes a closed file.
    ok = plat::FlushToDisk(f) && ok;
    uint32_t failure = nxstore::DiskFullOr(code);
    ok = std::fclose(f) == 0 && ok;
    return ok ? CRVN_SUCCESS : failure;
  };
  uint32_t r = create(base + u".fld", {}, CRVN_ERR_STG_FILEIO_FILE_OPEN_FLDLIST);
  if (r == CRVN_SUCCESS) r = create(base + u".msg", {}, CRVN_ERR_STG_FILEIO_FILE_OPEN_MSGLIST);
  if (r == CRVN_SUCCESS)
    r = create(base + u".fdb", std::string(NXMessageHeader::kIndexBytes, '\xFF'), CRVN_ERR_STG_FILEIO_FILE_OPEN_HDRCACHE);
  if (r != CRVN_SUCCESS) return undo(r);
  plat::SyncDirectory(dir);
  // Counted last, when the files are complete; if the count cannot be saved, the files are taken
  // back.
  r = ids_.IncrementCount();
  if (r != CRVN_SUCCESS) return undo(MapCountResult(r));
  *folderId = id;
  return true;
}

// Gives the shared object with one more reference, loading it on first use; each success needs one
// ReleaseFolder. open_mutex_ guards the table for short moments, while lock_ is held through the
// slow load so that two threads cannot load the same folder twice. Where both are needed lock_
// comes first, so never take lock_ while holding open_mutex_.
NXFolder* NXFolderSet::OpenFolder(uint32_t folderId) {
  // Ids above the tree's range would name another folder's files.
  if (!IsFolderIdValid(folderId) && !IsTrayId(folderId)) {
    Fail(CRVN_INT_NO_SUCH_FOLDER);
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> guard(open_mutex_);
    auto it = open_.find(folderId);
    if (it != open_.end()) {
      ++it->second.count;
      return it->second.folder;
    }
  }
  plat::NamedMutexLock hold(*lock_);
  {
    std::lock_guard<std::mutex> guard(open_mutex_);
    auto it = open_.find(folderId);
    if (it != open_.end()) {  // opened by another thread meanwhile
      ++it->second.count;
      return it->second.folder;
    }
  }
  const std::u16string dir = ids_.GetDirPath(folderId);
  NXFolder* folder = IsTrayId(folderId)
                         ? static_cast<NXFolder*>(new (std::nothrow) NXTrayFolder(folderId, this, message_set_, dir))
                         : new (std::nothrow) NXStandardFolder(folderId, this, message_set_, dir);
  if (!folder) {
    Fail(CRVN_ERR_STG_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const std::u16string base = FolderBasePath(folderId);
  uint32_t r = folder->Load(base + u".fld", base + u".msg", base + u".fdb");
  if (r != CRVN_SUCCESS) {
    delete folder;
    Fail(r);
    return nullptr;
  }
  // Entered only after a successful load, so the quick lookup above never hands out a half-loaded
  // folder. Entries are added and erased with both locks held, which is why code holding only
  // lock_ may look through open_.
  std::lock_guard<std::mutex> guard(open_mutex_);
  open_.emplace(folderId, Holder{1, folder});
  return folder;
}

// Gives back one reference and deletes the folder with the last. False for null or a pointer that
// is not in the table.
bool NXFolderSet::ReleaseFolder(NXFolder* folder) {
  if (!folder) return false;
  auto find = [this, folder] {
    // Found by the pointer alone: a stale one must not be read.
    return std::find_if(open_.begin(), open_.end(), [folder](const auto& e) { return e.second.folder == folder; });
  };
  {
    std::lock_guard<std::mutex> guard(open_mutex_);
    auto it = find();
    if (it == open_.end()) return false;
    // A reference that is not the last needs no lock_, so this path does not wait for a folder
    // being loaded.
    if (it->second.count > 1) {
      --it->second.count;
      return true;
    }
  }
  plat::NamedMutexLock hold(*lock_);
  NXFolder* gone = nullptr;
  {
    std::lock_guard<std::mutex> guard(open_mutex_);
    // Looked up again because no lock was held in between. If another thread opened the folder
    // meanwhile, the count went from 1 to 2, drops back to 1 here, and the object stays.
    auto it = find();
    if (it == open_.end()) return false;
    if (--it->second.count < 1) {
      gone = it->second.folder;
      open_.erase(it);
    }
  }
  // Deleted outside open_mutex_ but still under lock_, so a new open of the same id loads its
  // files only after the old object is gone.
  delete gone;
  return true;
}

bool NXFolderSet::RemoveFolderFiles(uint32_t folderId) {
  const std::u16string base = FolderBasePath(folderId);
  // The results are not checked: a file that cannot be deleted does not stop the removal, and
  // CreateFolder passes over an id that still has one.
  NXGU_DeleteFileRetry(base + u".fld");
  NXGU_DeleteFileRetry(base + u".msg");
  NXGU_DeleteFileRetry(base + u".fdb");
  plat::RemoveDirectory(ids_.GetDirPath(folderId));  // stays while other folders use it
  uint32_t r = ids_.DecrementCount();
  return r == CRVN_SUCCESS || Fail(MapCountResult(r));
}

// The answer holds only for the moment of the call, unless the caller holds lock_ itself.
bool NXFolderSet::IsFolderOpen(uint32_t folderId) {
  plat::NamedMutexLock hold(*lock_);
  return open_.count(folderId) != 0;
}

uint32_t NXFolderSet::GetUserFolderCount() {
  uint32_t count = ids_.GetCount();
  // The test keeps the unsigned subtraction from wrapping when the count is small. A count equal
  // to kStandardFolders gives 0, and one more gives 1.
  return count < kStandardFolders + 1 ? 0 : count - kStandardFolders;
}

bool NXFolderSet::HasNoOpenFolder() {
  plat::NamedMutexLock hold(*lock_);
  return open_.empty();
}

bool NXFolderSet::SetMessageFlagsIn(uint32_t folderId, uint32_t messageId, uint8_t unread, uint8_t partial) {
  // The reference is held for this one call. If the folder is already open, its shared object
  // makes the change, so other holders work with the same state. The two methods below do the
  // same.
  NXFolder* folder = OpenFolder(folderId);
  if (!folder) return false;
  bool ok = folder->SetMessageFlags(messageId, unread, partial);
  ReleaseFolder(folder);
  return ok;
}

bool NXFolderSet::WriteMessageHeaderIn(uint32_t folderId, const NXFolderMsgHeader& record) {
  NXFolder* folder = OpenFolder(folderId);
  if (!folder) return false;
  bool ok = folder->WriteMessageHeader(record);
  ReleaseFolder(folder);
  return ok;
}

bool NXFolderSet::ReadMessageHeaderIn(uint32_t folderId, NXFolderMsgHeader* record) {
  NXFolder* folder = OpenFolder(folderId);
  if (!folder) return false;
  bool ok = folder->ReadMessageHeader(record);
  ReleaseFolder(folder);
  return ok;
}

uint32_t NXFolderSet::RecoverMessageList(const std::vector<MessageEntryRec>& records, uint32_t folderId,
                                         const std::function<bool(uint32_t id)>& owns) {
  if (!IsFolderIdValid(folderId)) {
    Fail(CRVN_INT_NO_SUCH_FOLDER);
    return CRVN_INT_NO_SUCH_FOLDER;
  }
  // Held to the end, so no thread can load the folder while its list is being replaced.
  plat::NamedMutexLock hold(*lock_);
  auto it = open_.find(folderId);
  // Used without taking a reference: the last release needs lock_, so the object cannot be deleted
  // during the call.
  if (it != open_.end()) return it->second.folder->ReplaceMessageEntries(records, owns);
  NXStandardFolder folder(folderId, this, message_set_, ids_.GetDirPath(folderId));
  const std::u16string base = FolderBasePath(folderId);
  NXMessageEntry::MakeLostListEmpty(base + u".msg");
  uint32_t r = folder.Load(base + u".fld", base + u".msg", base + u".fdb");
  // A bad message list or header cache does not matter here, as the list is about to be replaced.
  // Any other failure, such as a damaged folder index, ends the recovery.
  if (r != CRVN_SUCCESS && !IsMessageListCode(r) && !IsHeaderCacheCode(r)) {
    Fail(r);
    return r;
  }
  return folder.ReplaceMessageEntries(records, owns);
}

uint32_t NXFolderSet::RecoverMessageHeader(uint32_t folderId) {
  if (!IsFolderIdValid(folderId)) {
    Fail(CRVN_INT_NO_SUCH_FOLDER);
    return CRVN_INT_NO_SUCH_FOLDER;
  }
  plat::NamedMutexLock hold(*lock_);
  NXFolder* folder = nullptr;
  std::unique_ptr<NXStandardFolder> own;
  // An open folder is used through a counted reference; otherwise a private object serves and
  // never enters the table.
  if (open_.count(folderId)) {
    folder = OpenFolder(folderId);
  } else {
    own = std::make_unique<NXStandardFolder>(folderId, this, message_set_, ids_.GetDirPath(folderId));
    folder = own.get();
  }
  if (!folder) return GetCorvaneError();
  const std::u16string base = FolderBasePath(folderId);
  // An open folder is loaded again too, so the rebuild starts from the files and not from what the
  // object held before.
  uint32_t r = folder->Load(base + u".fld", base + u".msg", base + u".fdb");
  // Stricter than RecoverMessageList: only header cache failures are accepted, so a message list
  // that does not load stops the rebuild.
  if (r != CRVN_SUCCESS && !IsHeaderCacheCode(r)) {
    Fail(r);
  } else if (!folder->RebuildMessageHeader()) {
    r = GetCorvaneError();
    // Keeps a failed rebuild from being returned as success when no error code was set.
    if (r == CRVN_SUCCESS) r = CRVN_ERR_GENERAL;
  } else {
    r = CRVN_SUCCESS;
  }
  // `own` is empty exactly when OpenFolder gave a reference above.
  if (!own) ReleaseFolder(folder);
  return r;
}

// Lists the folders reached from the root, each parent before its children. False only for a null
// argument: when a folder cannot be loaded the list ends there, the error code is set and the
// result is still true. A caller that needs the whole tree must clear the code before and test it
// after, as ReconcileTree does.
bool NXFolderSet::GetAllFolderIds(std::vector<uint32_t>* ids) {
  if (!ids) return Fail(CRVN_INT_MISSING_ARGUMENT);
  plat::NamedMutexLock hold(*lock_);
  ids->clear();
  ids->push_back(NXFolderInterface::kRootFolderId);
  // A damaged index could name an ancestor; each folder is visited once.
  std::set<uint32_t> seen{NXFolderInterface::kRootFolderId};
  auto children = [&](uint32_t id, std::vector<uint32_t>* out) -> bool {
    auto it = open_.find(id);
    // An open folder answers for itself; others are loaded into a temporary object that is not
    // entered in open_.
    if (it != open_.end()) return it->second.folder->GetFolderIds(out);
    NXStandardFolder folder(id, this, message_set_, ids_.GetDirPath(id));
    const std::u16string base = FolderBasePath(id);
    uint32_t r = folder.Load(base + u".fld", base + u".msg", base + u".fdb");
    // Only the child list is needed, so trouble with the messages or the header cache does not cut
    // the walk short.
    if (r != CRVN_SUCCESS && !IsMessageListCode(r) && !IsHeaderCacheCode(r)) return Fail(r);
    return folder.GetFolderIds(out);
  };
  // Pre-order with an explicit stack of child lists.
  struct Level {
    std::vector<uint32_t> ids;
    size_t next = 0;
  };
  // Example: the root lists 1 and 2, and 1 lists 3. The result is 0, 1, 3, 2. The explicit stack
  // keeps a deep tree from using up the thread's call stack.
  std::vector<Level> stack(1);
  if (!children(NXFolderInterface::kRootFolderId, &stack.back().ids)) return true;
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.ids.size()) {
      stack.pop_back();
      continue;
    }
    uint32_t id = level.ids[level.next++];
    if (!IsFolderIdValid(id) || !seen.insert(id).second) continue;
    ids->push_back(id);
    Level below;
    if (!children(id, &below.ids)) return true;
    // This may move the levels in memory, so `level` must not be used after it; the next round
    // takes a new reference.
    stack.push_back(std::move(below));
  }
  return true;
}
