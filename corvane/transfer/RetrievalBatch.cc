// Store side of a retrieval run; see the header.
#include "corvane/transfer/RetrievalBatch.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountInfo.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXCommitSync.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXMessageSet.h"
#include "corvane/store/NXMessageStoreIO.h"
#include "corvane/store/NXStorage.h"
#include "corvane/store/NXStorageInterface.h"
#include "platform/files/Files.h"
#include "platform/sync/NamedMutex.h"
#include "platform/text/CodePage.h"

// Lines cut short by a crash are skipped.
std::vector<RetrievalBatch::JournalLine> RetrievalBatch::ParseJournal(const std::string& text) {
  std::vector<JournalLine> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) break;
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    unsigned int id = 0, folder = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "%4X\t%X\t%n", &id, &folder, &used) != 2 || used <= 0) continue;
    JournalLine l{id, folder, line.substr(static_cast<size_t>(used))};
    // POP UIDs are printable, feed ids may hold Shift_JIS bytes; control
    // characters and spaces are damage.
    const bool printable = std::all_of(l.uid.begin(), l.uid.end(), [](char c) {
      const auto b = static_cast<unsigned char>(c);
      return b > 0x20 && b != 0x7F;
    });
    if (!l.uid.empty() && printable) lines.push_back(std::move(l));
  }
  return lines;
}

RetrievalBatch::RetrievalBatch(NXAccountInfoInterface* account, const std::function<void()>& settled)
    : account_(account) {
  const std::u16string folder = account->GetFolderPath();
  lock_ = std::make_unique<plat::NamedMutex>(u"NXRetriever Account Mutex " + folder);
  locked_ = lock_->Lock();
  journal_ = folder + u"\\UIDBatch.txt";
  std::string cut;
  const bool wasCut = nxstore::ReadWholeFile(journal_, &cut);
  if (!wasCut && settled) settled();
  storage_.reset(account->OpenStorage());
  if (storage_) {
    if (wasCut) FinishCutRun(cut);
    batch_ = std::make_unique<NXStoreBatch>(storage_.get());
    batch_->SetListener(this);
  }
  if (wasCut && settled) settled();
}

RetrievalBatch::~RetrievalBatch() {
  Commit();
  RecordCommitted();
  batch_.reset();
  storage_.reset();
  if (locked_) lock_->Unlock();
}

bool RetrievalBatch::CommitIfDue() {
  if (!batch_) return true;
  if (batch_->CommitIfDue()) return true;
  all_committed_ = false;
  return false;
}

bool RetrievalBatch::Commit() {
  if (!batch_) return true;
  recordNext_ = true;
  const bool ok = batch_->Commit();
  recordNext_ = false;
  if (ok) return true;
  DropPrepared();
  all_committed_ = false;
  return false;
}

bool RetrievalBatch::OnPrepare(const std::vector<NXStoreBatch::Entry>& entries, NXCommitSync& sync) {
  std::string text;
  char line[32];
  for (const NXStoreBatch::Entry& e : entries) {
    if (e.uid.empty()) continue;
    int n = std::snprintf(line, sizeof line, "%04X\t%X\t", e.messageId, e.folderId);
    text.append(line, static_cast<size_t>(n));
    text += e.uid;
    text += "\r\n";
  }
  if (text.empty()) return true;
  // Not synced here: the commit's sync carries it, before any slot or list
  // of the batch can be on the disk. Appended: a cut write leaves the lines
  // of committed batches whole.
  std::FILE* f = plat::WFopen(journal_, u"ab");
  if (!f) {
    SetCorvaneError(nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_OPEN_EML));
    return false;
  }
  // Room for a long run's lines at once: deleting the journal then frees
  // one run of blocks rather than one per commit.
  if (!reserved_) {
    reserved_ = true;
    plat::ReserveSpace(f, kJournalRoom);  // without it the lines still go in
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fflush(f) == 0 && ok;
  const uint32_t code = nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_WRITE_EML);
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    // The batch fails and the run stops; lines of committed batches that
    // are not recorded yet keep the journal (a cut line is skipped).
    if (committed_.empty()) plat::DeleteFile(journal_);
    SetCorvaneError(code);
    return false;
  }
  // Only the commit that Commit runs on this thread: one that the batch
  // started on its own thread may be followed by others before recording.
  sync.AddFile(journal_);
  sync.AddFolder(account_->GetFolderPath());  // the first lines make the file
  if (recordNext_ && batch_->IsOwnThread()) PrepareRecord(entries, sync);
  return true;
}

void RetrievalBatch::PrepareRecord(const std::vector<NXStoreBatch::Entry>& entries, NXCommitSync& sync) {
  DropPrepared();
  NXAccountInfo* info = account_->GetAccountInfo();
  if (!info) return;
  std::vector<std::string> uids = committed_;
  for (const NXStoreBatch::Entry& e : entries)
    if (!e.uid.empty()) uids.push_back(e.uid);
  // A failure here fails nothing: Record writes the files the long way.
  const uint32_t code = GetCorvaneError();
  if (info->WriteUIDFiles(ListWith(uids), uids.back(), sync)) prepared_ = uids.size();
  SetCorvaneError(code);
}

void RetrievalBatch::DropPrepared() {
  if (prepared_ == 0) return;
  prepared_ = 0;
  if (NXAccountInfo* info = account_->GetAccountInfo()) info->DropUIDFiles();
}

void RetrievalBatch::OnCommitted(const std::vector<NXStoreBatch::Entry>& entries) {
  for (const NXStoreBatch::Entry& e : entries)
    if (!e.uid.empty()) committed_.push_back(e.uid);
}

bool RetrievalBatch::RecordCommitted() {
  if (committed_.empty()) {
    DropPrepared();
    return true;
  }
  // The files written for the last commit's sync hold exactly what is
  // committed: moved into place, they are on the disk when the folder's
  // sync returns, and the journal can go.
  if (prepared_ == committed_.size()) {
    NXAccountInfo* info = account_->GetAccountInfo();
    if (info->PlaceUIDFiles()) {
      prepared_ = 0;
      plat::DeleteFile(journal_);
      committed_.clear();
      return true;
    }
  }
  DropPrepared();
  if (!Record(committed_)) return false;
  committed_.clear();
  return true;
}

std::vector<std::u16string> RetrievalBatch::ListWith(const std::vector<std::string>& uids) {
  std::vector<std::u16string> list;
  account_->GetUIDL(&list);
  // A run records a thousand UIDs at once: looked up, not searched.
  std::unordered_set<std::u16string> listed(list.begin(), list.end());
  for (const std::string& uid : uids) {
    std::u16string wide = plat::SjisToWide(uid);
    if (listed.insert(wide).second) list.push_back(std::move(wide));
  }
  return list;
}

bool RetrievalBatch::Record(const std::vector<std::string>& uids) {
  // Both files through the safe replacement; the journal goes only when both
  // are on the disk, so a cut here is finished by the next run.
  const std::vector<std::u16string> list = ListWith(uids);
  const bool saved = account_->SaveUIDL(list) && account_->SaveLastUID(uids.back());
  if (saved) plat::DeleteFile(journal_);
  return saved;
}

void RetrievalBatch::FinishCutRun(const std::string& text) {
  NXMessageSet& messages = storage_->GetStorage()->messages();
  std::vector<std::string> held;
  std::vector<uint32_t> relist;
  for (const JournalLine& line : ParseJournal(text)) {
    uint32_t slot = NXMessageSet::kFreeSlot;
    if (!messages.GetEntry(line.messageId, &slot) || slot != line.folderId) continue;
    NXMessageInterface::Attributes a;
    a.mask = NXMessageInterface::kUniqueId;
    {
      std::unique_ptr<NXMessageInterface> message(storage_->OpenMessage(line.messageId));
      if (!message || !message->GetAttributes(&a) || a.uniqueId != line.uid) continue;
    }
    held.push_back(line.uid);
    std::unique_ptr<NXFolderInterface> folder(storage_->OpenFolder(line.folderId));
    std::vector<uint32_t> ids;
    if (folder) folder->GetMessageIds(&ids);
    if (std::find(ids.begin(), ids.end(), line.messageId) == ids.end() &&
        std::find(relist.begin(), relist.end(), line.folderId) == relist.end())
      relist.push_back(line.folderId);
  }
  // A cut between the slots and the lists: the slots are the truth.
  for (uint32_t folder : relist) storage_->RecoverMessageEntry(folder);
  if (held.empty()) plat::DeleteFile(journal_);
  else if (!Record(held)) committed_ = held;  // tried again with this run's
}
