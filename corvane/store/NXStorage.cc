// One account's message store in memory: its folder set and message set,
// message removal and moves by id, and recovery of folder lists and header
// caches from the message files.
// Thread-safety: no lock of its own; the folder set and message set lock
// their files.
#include "corvane/store/NXStorage.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/CorvaneErrorCodes.h"
#include "corvane/store/NXFolder.h"
#include "corvane/store/NXFileUtil.h"
#include "corvane/store/NXFolderSet.h"
#include "corvane/store/NXMessageEntry.h"
#include "corvane/store/NXSaveLog.h"
#include "corvane/store/NXStoreTestHooks.h"
#include "platform/files/Files.h"
#include "platform/sync/NamedMutex.h"

namespace {

bool Fail(uint32_t code) {
  SetCorvaneError(code);
  return false;
}

bool Exists(std::u16string_view path) { return plat::GetFileAttributes(path) != plat::INVALID_FILE_ATTRIBUTES; }

// In the store's folder while no process uses the store and the last one
// closed it with every file durable and no work half done.
constexpr char16_t kClosedMark[] = u"\\Closed.flg";
// Each user's own mark while it has the store open, taken away by its clean
// close: one left behind is a user that ended without one (killed, or with
// work half done), whose leftovers the next tidy must see, so the last user
// to close does not mark the store clean over it.
constexpr char16_t kUserMarks[] = u"\\InUse_*.flg";

std::u16string NewUserMark(const std::u16string& dir) {
  static std::atomic<uint32_t> made{0};
  char name[48];
  std::snprintf(name, sizeof name, "\\InUse_%08X_%04X.flg", static_cast<unsigned>(::getpid()),
                static_cast<unsigned>(made.fetch_add(1) & 0xFFFF));
  return dir + std::u16string(name, name + std::strlen(name));
}

// The user marks in the store's folder other than `own`.
std::vector<std::u16string> UserMarks(const std::u16string& dir, const std::u16string& own) {
  std::vector<std::u16string> marks;
  plat::FindData data;
  plat::FindHandle* find = plat::FindFirstFile(dir + kUserMarks, &data);
  if (!find) return marks;
  do {
    const std::u16string path = dir + u"\\" + data.cFileName;
    if (path != own) marks.push_back(path);
  } while (plat::FindNextFile(find, &data));
  plat::FindClose(find);
  return marks;
}

// Opens a folder and releases it again at scope end.
class OpenedFolder {
 public:
  OpenedFolder(NXFolderSet& set, uint32_t id) : set_(set), folder_(set.OpenFolder(id)) {}
  ~OpenedFolder() {
    if (folder_) set_.ReleaseFolder(folder_);
  }
  OpenedFolder(const OpenedFolder&) = delete;
  OpenedFolder& operator=(const OpenedFolder&) = delete;
  NXFolder* get() const { return folder_; }

 private:
  NXFolderSet& set_;
  NXFolder* folder_;
};

}  // namespace

NXStorage::NXStorage() : folders_(std::make_unique<NXFolderSet>()), messages_(std::make_unique<NXMessageSet>()) {}

NXStorage::~NXStorage() {
  const uint32_t code = GetCorvaneError();
  // Nothing open, no failure and nothing left in the save log: no work is
  // half done.
  bool clean = use_ && CorvaneFailureCount() == failures_at_load_ && IsIdle() == CRVN_SUCCESS;
  if (clean && messages_->save_log()) clean = messages_->save_log()->Settle();
  messages_.reset();
  folders_.reset();
  if (clean && !own_mark_.empty()) clean = plat::DeleteFile(own_mark_);
  // Only the last user may mark it (another may still be working), only when
  // every user since the last tidy closed cleanly, and only once everything
  // the store wrote is on the disk: the volume sync covers files whose syncs
  // were left to a later step.
  if (clean && use_->TrySole() && UserMarks(path_, {}).empty() && plat::SyncVolume(path_)) {
    const std::u16string mark = path_ + kClosedMark;
    if (std::FILE* f = plat::WFopen(mark, u"wb")) {
      const bool made = std::fclose(f) == 0;
      if (!made || !plat::SyncDirectory(path_)) plat::DeleteFile(mark);
    }
  }
  use_.reset();
  SetCorvaneError(code);
}

uint32_t NXStorage::Load(std::u16string_view path) {
  NXGU_ForgetCleanFiles();
  path_ = path;
  bool alone = false;
  std::unique_ptr<plat::FolderUse> use = plat::UseFolder(path, &alone);
  // The mark of a clean close goes (durably) before anything changes: from
  // now on an end without a close must find no mark. A newcomer that waited
  // while the last user closed finds one too.
  bool closed_clean = false;
  std::vector<std::u16string> left_marks;
  if (use) {
    if (alone) left_marks = UserMarks(path_, {});
    const std::u16string mark = path_ + kClosedMark;
    if (Exists(mark)) closed_clean = plat::DeleteFile(mark) && plat::SyncDirectory(path) && alone;
    closed_clean = closed_clean && left_marks.empty();
    own_mark_ = NewUserMark(path_);
    if (std::FILE* f = plat::WFopen(own_mark_, u"wb")) std::fclose(f);
    else own_mark_.clear();
  }
  // Before anything is read: the saves whose files a cut may have lost.
  std::unique_ptr<NXSaveLog> log = NXSaveLog::Open(path);
  if (log && use && alone && !log->Replay()) return CRVN_ERR_STG_FILEIO_FILE_FLUSH_ENTRYTABLE;
  uint32_t r = folders_->LoadTree(path, messages_.get());
  if (r != CRVN_SUCCESS) return r;
  if (use && alone) {
    bool remade = false;
    unnamed_folders_ = folders_->RepairDamagedIndexes(&remade);
    if (remade) load_repairs_ |= kFolderIndexRemade;
  }
  messages_->SetSaveLog(std::move(log));
  bool table_lost = !Exists(std::u16string(path) + u"\\DATA\\Entry.dat");
  r = messages_->Load(path, folders_.get());
  if (r != CRVN_SUCCESS) return r;
  if (messages_->TableRemade()) {
    table_lost = true;
    load_repairs_ |= kEntryTableRemade;
  }
  // Tidying while another process works in the store would take its
  // unfinished batch for a crash's leftovers.
  if (use && alone) {
    if (!closed_clean || table_lost) TidyAtLoad(table_lost);
    for (const std::u16string& mark : left_marks) plat::DeleteFile(mark);  // tidied
  } else if (table_lost) {
    ClaimListedMessages();
  }
  if (use) use->Share();
  use_ = std::move(use);
  failures_at_load_ = CorvaneFailureCount();
  return CRVN_SUCCESS;
}

// An entry table made afresh knows no message, and recovery would then empty
// every folder's list. The folder lists still name the messages: give each
// listed message whose file is there back to the first folder that lists it.
void NXStorage::ClaimListedMessages() {
  std::vector<uint32_t> folder_ids;
  folders_->GetAllFolderIds(&folder_ids);  // a walk cut short still claims what it reached
  for (uint32_t folder : folder_ids) {
    NXMessageEntry list;
    if (list.Load(folders_->FolderBasePath(folder) + u".msg") != CRVN_SUCCESS) continue;
    for (const MessageEntryRec& rec : list.records()) {
      uint32_t owner = 0;
      if (!messages_->GetEntry(rec.id, &owner) || owner != NXMessageSet::kFreeSlot) continue;
      if (!Exists(messages_->MessagePath(rec.id))) continue;
      messages_->SetEntry(NXMessageSet::kAllocate, rec.id, folder);
    }
  }
}

uint32_t NXStorage::TakeLoadRepairs() { return load_repairs_.exchange(0); }

std::vector<uint32_t> NXStorage::TakeUnnamedFolders() {
  std::lock_guard<std::mutex> hold(unnamed_mutex_);
  return std::exchange(unnamed_folders_, {});
}

uint32_t NXStorage::IsIdle() {
  if (!folders_->HasNoOpenFolder()) return CRVN_INT_STORE_HAS_FOLDERS;
  if (!messages_->IsIdle()) return CRVN_INT_STORE_HAS_MESSAGES;
  return CRVN_SUCCESS;
}

bool NXStorage::RemoveMessage(uint32_t messageId) {
  if (messages_->IsMessageOpen(messageId)) return Fail(CRVN_INT_MESSAGE_OPEN);
  uint32_t folder_id = 0;
  if (!messages_->GetEntry(messageId, &folder_id) || folder_id == NXMessageSet::kFreeSlot)
    return Fail(CRVN_INT_NO_SUCH_MESSAGE);
  OpenedFolder folder(*folders_, folder_id);
  if (!folder.get()) return false;
  return folder.get()->RemoveMessage(std::vector<uint32_t>{messageId});
}

bool NXStorage::MoveMessage(uint32_t messageId, uint32_t destinationFolderId) {
  uint32_t source_id = 0;
  if (!messages_->GetEntry(messageId, &source_id) || source_id == NXMessageSet::kFreeSlot)
    return Fail(CRVN_INT_NO_SUCH_MESSAGE);
  if (source_id == destinationFolderId) return true;
  if (messages_->IsMessageOpen(messageId)) return Fail(CRVN_INT_MESSAGE_OPEN);
  if (!NXFolderSet::IsFolderIdValid(source_id) || !NXFolderSet::IsFolderIdValid(destinationFolderId))
    return Fail(CRVN_INT_NO_SUCH_FOLDER);
  OpenedFolder source(*folders_, source_id);
  if (!source.get()) return false;
  OpenedFolder destination(*folders_, destinationFolderId);
  if (!destination.get()) return false;
  return source.get()->MoveMessage(std::vector<uint32_t>{messageId}, destination.get());
}

bool NXStorage::RecoverMessageEntry(uint32_t folderId) {
  EntryMap entries;
  if (!messages_->CollectEntries(&entries)) return false;
  nxstore::hooks::RecoveryCollected();
  return RecoverFolder(entries, folderId);
}

void NXStorage::ReconcileTree() {
  std::set<uint32_t> holding;
  for (const auto& [id, folder] : messages_->UsedEntries()) holding.insert(folder);
  std::vector<uint32_t> relisted = folders_->ReconcileTree(holding);
  if (relisted.empty()) return;
  std::lock_guard<std::mutex> hold(unnamed_mutex_);
  unnamed_folders_.insert(unnamed_folders_.end(), relisted.begin(), relisted.end());
}

bool NXStorage::RecoverMessageEntryAll() {
  // Folders left outside the tree are tidied only while no other process
  // could be making or removing one.
  if (use_) {
    if (use_->TrySole()) ReconcileTree();
    use_->Share();
  }
  std::vector<uint32_t> folder_ids;
  folders_->GetAllFolderIds(&folder_ids);
  EntryMap entries;
  if (!messages_->CollectEntries(&entries)) return false;
  nxstore::hooks::RecoveryCollected();
  for (uint32_t folder : folder_ids)
    if (!RecoverFolder(entries, folder)) return false;
  return true;
}

bool NXStorage::RecoverFolder(const EntryMap& entries, uint32_t folderId) {
  std::vector<MessageEntryRec> records;
  for (const auto& [id, entry] : entries)
    if (entry.folderId == folderId) records.push_back(MessageEntryRec{0, id, entry.unread, entry.partial});
  uint32_t r;
  {
    // The entries were collected without locks, and another thread or
    // process may have committed a batch, removed or moved a message since.
    // Each of those changes the lists and the slots under the table lock: with
    // it held, the slots say what the folder holds now, and the list written
    // keeps what a batch committed meanwhile.
    plat::NamedMutexLock table(messages_->table_lock());
    auto owns = [this, folderId](uint32_t id) {
      uint32_t folder = 0;
      return messages_->GetEntry(id, &folder) && folder == folderId;
    };
    r = folders_->RecoverMessageList(records, folderId, owns);
  }
  if (r != CRVN_SUCCESS) {
    if (r != 0) SetCorvaneError(r);  // 0: the error word is already set
    return false;
  }
  r = folders_->RecoverMessageHeader(folderId);
  if (r != CRVN_SUCCESS) {
    if (r != 0) SetCorvaneError(r);
    return false;
  }
  return true;
}
