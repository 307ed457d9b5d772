// Store batch; see the header for the commit order and what a cut leaves.
#include "corvane/store/NXStoreBatch.h"

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXFolderSet.h"
#include "corvane/store/NXMessageSet.h"
#include "corvane/store/NXStandardFolder.h"
#include "corvane/store/NXStorage.h"
#include "corvane/store/NXStorageInterface.h"
#include "platform/files/Files.h"
#include "platform/time/Time.h"

NXStoreBatch::NXStoreBatch(NXMessageSet* messages, NXFolderSet* folders) : messages_(messages), folders_(folders) {
  Attach();
}

NXStoreBatch::NXStoreBatch(NXStorageInterface* storage) {
  if (NXStorage* s = storage ? storage->GetStorage() : nullptr) {
    messages_ = &s->messages();
    folders_ = &s->folders();
    Attach();
  }
}

NXStoreBatch::NXStoreBatch(NXFolderInterface* folder) {
  if (NXFolder* f = folder ? folder->GetFolder() : nullptr) {
    messages_ = f->GetMessageSet();
    folders_ = f->GetFolderSet();
    Attach();
  }
}

void NXStoreBatch::Attach() {
  if (!messages_ || !folders_) return;
  std::lock_guard<std::recursive_mutex> guard(messages_->batch_mutex());
  if (messages_->batch()) return;
  messages_->SetBatch(this);
  thread_ = std::this_thread::get_id();
  attached_ = true;
}

NXStoreBatch::~NXStoreBatch() {
  if (!attached_) return;
  std::lock_guard<std::recursive_mutex> guard(messages_->batch_mutex());
  const uint32_t code = GetCorvaneError();
  if (Commit()) SetCorvaneError(code);
  messages_->SetBatch(nullptr);
}

bool NXStoreBatch::Note(NXStandardFolder* folder, uint32_t messageId, const std::string& uid) {
  const uint32_t folderId = folder->GetFolderId();
  if (!open_.count(folderId)) {
    // Held open so the pending records outlive the caller's folder handle.
    NXFolder* opened = folders_->OpenFolder(folderId);
    if (opened != folder) {
      const uint32_t code = GetCorvaneError();
      if (opened) folders_->ReleaseFolder(opened);
      Undo();
      SetCorvaneError(code);
      return false;
    }
    open_[folderId] = folder;
  }
  if (entries_.empty()) started_ = plat::GetTickCount();
  entries_.push_back(Entry{messageId, folderId, uid});
  return true;
}

bool NXStoreBatch::CommitIfDue() {
  if (!attached_) return true;
  std::lock_guard<std::recursive_mutex> guard(messages_->batch_mutex());
  if (entries_.empty()) return true;
  if (entries_.size() < kMaxMessages && plat::GetTickCount() - started_ < kMaxMillis) return true;
  return Commit();
}

void NXStoreBatch::ReleaseFolders() {
  for (auto& [id, folder] : open_) folders_->ReleaseFolder(folder);
  open_.clear();
}

void NXStoreBatch::Undo() {
  for (auto& [id, folder] : open_) folder->AbortPending();
  messages_->AbortCommit();
  entries_.clear();
  ReleaseFolders();
}

bool NXStoreBatch::Commit() {
  if (!attached_) return true;
  std::lock_guard<std::recursive_mutex> guard(messages_->batch_mutex());
  if (entries_.empty()) return true;
  auto fail = [this](uint32_t code) {
    Undo();
    SetCorvaneError(code);
    return false;
  };
  if (listener_ && !listener_->OnPrepare(entries_)) return fail(GetCorvaneError());
  // Lock order: the entry table, the id file, then each folder's list and cache.
  uint32_t r = messages_->PrepareCommit();
  if (r != CRVN_SUCCESS) return fail(r);
  for (auto& [id, folder] : open_) {
    r = folder->PreparePending();
    if (r != CRVN_SUCCESS) return fail(r);
  }
  const std::u16string& data = messages_->dataPath();
  // The message files and every temporary file reach the disk before any
  // list that names them is swapped in.
  if (!plat::SyncVolume(data)) return fail(CRVN_ERR_STG_FILEIO_FILE_FLUSH_ENTRYTABLE);
  uint32_t first_failure = CRVN_SUCCESS;
  for (auto& [id, folder] : open_) {
    r = folder->FinishPending();
    if (r != CRVN_SUCCESS && first_failure == CRVN_SUCCESS) first_failure = r;
  }
  r = messages_->FinishCommit();
  if (r != CRVN_SUCCESS && first_failure == CRVN_SUCCESS) first_failure = r;
  // No second sync: the swaps reach the disk with the next batch's sync or
  // the system's own writeback. A cut before that leaves lists and caches
  // without the batch, but every slot and message file of it on the disk,
  // and loading lists each such message again (NXStorage_load.cc).

  std::vector<Entry> done;
  done.swap(entries_);
  if (first_failure == CRVN_SUCCESS && listener_) listener_->OnCommitted(done);
  for (const Entry& e : done)
    if (auto it = open_.find(e.folderId); it != open_.end()) it->second->FireMessageChanged(e.messageId);
  ReleaseFolders();
  if (first_failure != CRVN_SUCCESS) {
    SetCorvaneError(first_failure);
    return false;
  }
  return true;
}
