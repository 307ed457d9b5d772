// Store batch; see the header for the commit order and what a cut leaves.
#include "corvane/store/NXStoreBatch.h"

#include <atomic>
#include <system_error>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXCommitSync.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXFolderSet.h"
#include "corvane/store/NXMessageSet.h"
#include "corvane/store/NXSaveLog.h"
#include "corvane/store/NXStandardFolder.h"
#include "corvane/store/NXStorage.h"
#include "corvane/store/NXStorageInterface.h"
#include "platform/time/Time.h"

struct NXStoreBatch::Job {
  std::vector<Entry> entries;
  std::map<uint32_t, NXStandardFolder*> open;
  std::map<uint32_t, NXStandardFolder::Taken> taken;  // folder id -> its records
  std::vector<NXMessageSet::Pending> messages;
  uint32_t code = CRVN_SUCCESS;
  std::thread thread;
  std::atomic<bool> ended{false};  // Run returned: the join will not wait
};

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
  if (!Collect(false)) return false;
  if (entries_.empty()) return true;
  if (entries_.size() < kMaxMessages && plat::GetTickCount() - started_ < kMaxMillis) return true;
  // Started once the commit under way has ended, so this thread does not
  // wait for its sync: what gathers meanwhile goes with the next one.
  if (running_ && !running_->ended.load(std::memory_order_acquire) && entries_.size() < kMaxWaiting) return true;
  return StartCommit();
}

void NXStoreBatch::ReleaseFolders(std::map<uint32_t, NXStandardFolder*>& open) {
  for (auto& [id, folder] : open) folders_->ReleaseFolder(folder);
  open.clear();
}

void NXStoreBatch::Undo() {
  for (auto& [id, folder] : open_) folder->AbortPending();
  messages_->AbortPending();
  entries_.clear();
  ReleaseFolders(open_);
}

std::unique_ptr<NXStoreBatch::Job> NXStoreBatch::Take() {
  auto job = std::make_unique<Job>();
  job->entries.swap(entries_);
  job->open.swap(open_);
  for (auto& [id, folder] : job->open) job->taken.emplace(id, folder->TakePending());
  job->messages = messages_->TakePending();
  return job;
}

bool NXStoreBatch::Collect(bool wait) {
  if (!running_) return true;
  if (running_->thread.joinable()) {
    if (!wait && !running_->ended.load(std::memory_order_acquire)) return true;
    running_->thread.join();
  }
  std::unique_ptr<Job> job = std::move(running_);
  for (auto& [id, folder] : job->open) folder->EndCommit();
  ReleaseFolders(job->open);
  if (job->code == CRVN_SUCCESS) return true;
  // What was stored after a failed commit goes too: its messages would be
  // kept while earlier ones were lost.
  Undo();
  SetCorvaneError(job->code);
  return false;
}

bool NXStoreBatch::Commit() {
  if (!attached_) return true;
  std::lock_guard<std::recursive_mutex> guard(messages_->batch_mutex());
  if (!Collect(true)) return false;
  if (entries_.empty()) return true;
  running_ = Take();
  Run(*running_);
  return Collect(true);
}

bool NXStoreBatch::StartCommit() {
  if (!attached_) return true;
  std::lock_guard<std::recursive_mutex> guard(messages_->batch_mutex());
  if (!Collect(true)) return false;
  if (entries_.empty()) return true;
  running_ = Take();
  try {
    running_->thread = std::thread([this, job = running_.get()] {
      Run(*job);
      job->ended.store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    Run(*running_);
    running_->ended.store(true, std::memory_order_release);
  }
  // Reported at the next call when it failed meanwhile.
  return true;
}

void NXStoreBatch::Run(Job& job) {
  auto fail = [&](uint32_t code) {
    for (auto& [id, folder] : job.open) folder->AbortCommit();
    messages_->AbortCommit(job.messages);
    job.code = code ? code : CRVN_ERR_STG_FILEIO_FILE_FLUSH_ENTRYTABLE;
  };
  // What this commit writes is its own (or its record's): no settling of
  // the save log in between.
  NXSaveLog::Quiet quiet;
  NXSaveLog* log = messages_->save_log();
  NXCommitSync sync;
  sync.SetLogging(single_ && !listener_ && log);
  if (listener_ && !listener_->OnPrepare(job.entries, sync)) return fail(GetThreadCorvaneError());
  // Lock order: the entry table, the id file, then each folder's list and cache.
  uint32_t r = messages_->PrepareCommit(job.messages, &sync);
  if (r != CRVN_SUCCESS) return fail(r);
  for (auto& [id, folder] : job.open) {
    r = folder->PrepareCommit(job.taken[id], &sync);
    if (r != CRVN_SUCCESS) return fail(r);
  }
  // One save: its record in the save log is its durability point, and the
  // swaps below follow it unsynced (a replay puts back what a cut loses).
  // Otherwise the message files and every temporary file reach the disk
  // before any list that names them is swapped in, after the log's records
  // (which must never be replayed over these writes).
  const bool logged = sync.logging() && log->Append(sync.writes());
  if (!logged && log && !log->Settle()) return fail(CRVN_ERR_STG_FILEIO_FILE_FLUSH_ENTRYTABLE);
  if (!logged && !messages_->SyncCommit(job.messages, sync)) return fail(CRVN_ERR_STG_FILEIO_FILE_FLUSH_ENTRYTABLE);
  uint32_t first_failure = CRVN_SUCCESS;
  for (auto& [id, folder] : job.open) {
    r = folder->FinishCommit(job.taken[id]);
    if (r != CRVN_SUCCESS && first_failure == CRVN_SUCCESS) first_failure = r;
  }
  r = messages_->FinishCommit();
  if (r != CRVN_SUCCESS && first_failure == CRVN_SUCCESS) first_failure = r;
  if (logged) log->EndApply();
  // No second sync: the swaps reach the disk with the next commit's sync of
  // their folders or the system's own writeback. A cut before that leaves lists and caches
  // without the batch, but every slot and message file of it on the disk,
  // and loading lists each such message again (NXStorage_load.cc).
  if (first_failure == CRVN_SUCCESS && listener_) listener_->OnCommitted(job.entries);
  for (const Entry& e : job.entries)
    if (auto it = job.open.find(e.folderId); it != job.open.end()) it->second->FireMessageChanged(e.messageId);
  job.code = first_failure;
}
