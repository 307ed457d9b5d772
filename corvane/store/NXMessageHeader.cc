// Header cache file of a folder; see the header. Thread- and process-safe
// through the named mutex (Load excepted: it runs while the folder is built).
#include "corvane/store/NXMessageHeader.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "corvane/mime/Email.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXCommitSync.h"
#include "corvane/store/NXSaveLog.h"
#include "corvane/store/NXFileUtil.h"
#include "corvane/store/NXMessage.h"
#include "corvane/store/NXMessageCodec.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXMessageSet.h"
#include "corvane/store/NXMessageStoreIO.h"
#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/sync/NamedMutex.h"

namespace {

constexpr uint64_t RecordOffset(uint32_t slot) {
  return NXMessageHeader::kIndexBytes + static_cast<uint64_t>(slot) * NXMessageHeader::kRecordBytes;
}

uint64_t BlocksOf(uint64_t bytes) { return (bytes + 8191) / 8192; }

uint32_t MapPreOpen(uint32_t r) {
  switch (r) {
    case CRVN_INT_REPLACE_BAK_DELETE: return CRVN_ERR_STG_REPLACE_BAK_DELETE_HDRCACHE;
    case CRVN_INT_REPLACE_BAK_RESTORE: return CRVN_ERR_STG_REPLACE_BAK_RESTORE_HDRCACHE;
    case CRVN_INT_REPLACE_TMP_DELETE: return CRVN_ERR_STG_REPLACE_TMP_DELETE_HDRCACHE;
    case CRVN_INT_REPLACE_TMP_MOVE: return CRVN_ERR_STG_REPLACE_TMP_MOVE_HDRCACHE;
    case CRVN_INT_REPLACE_NO_FILE: return CRVN_ERR_STG_FILEIO_FILE_OPEN_HDRCACHE;  // as a failed open
    default: return r;
  }
}

uint32_t MapCommit(uint32_t r) {
  switch (r) {
    case CRVN_INT_REPLACE_BAK_MOVE: return CRVN_ERR_STG_REPLACE_BAK_MOVE_HDRCACHE;
    case CRVN_INT_REPLACE_BAK_DELETE: return CRVN_ERR_STG_REPLACE_BAK_DELETE_HDRCACHE;
    case CRVN_INT_REPLACE_TMP_MOVE: return CRVN_ERR_STG_REPLACE_TMP_MOVE_HDRCACHE;
    default: return r;
  }
}

constexpr int kMaxKeptWriters = 64;
std::atomic<int> g_kept_writers{0};

bool Fail(uint32_t code) {
  SetCorvaneError(code);
  return false;
}

}  // namespace

NXMessageHeader::NXMessageHeader() : lock_(std::make_unique<plat::NamedMutex>(u"NXMessageHeader Mutex")) {
  std::fill(std::begin(index_), std::end(index_), kFreeSlot);
}

NXMessageHeader::~NXMessageHeader() { CloseWriter(); }

void NXMessageHeader::SetIndex(const uint32_t* entries) {
  used_ = kSlots;
  deleted_ = 0;
  for (uint32_t i = 0; i < kSlots; ++i) {
    if (entries[i] == kFreeSlot) {
      used_ = i;
      break;
    }
    if (entries[i] == kDeletedSlot) ++deleted_;
  }
  std::copy(entries, entries + used_, index_);
  std::fill(index_ + used_, index_ + kSlots, kFreeSlot);
}

uint32_t NXMessageHeader::ReadIndex(std::FILE* f) {
  uint32_t entries[kSlots];
  if (!nxstore::ReadAt(f, 0, entries, sizeof entries)) return CRVN_ERR_STG_FILEIO_FILE_READ_HDRCACHE;
  SetIndex(entries);
  return CRVN_SUCCESS;
}

uint32_t NXMessageHeader::Load(std::u16string_view path) {
  plat::NamedMutexLock hold(*lock_);  // another process may be rewriting the cache
  CloseWriter();
  path_ = path;
  directory_ = nxstore::DirectoryOf(path);
  index_known_ = false;
  ends_after_used_ = false;
  // A kill inside a compaction or rebuild leaves the cache under its "_tmp"
  // or "_bak" name; read as missing, the folder would never open again.
  uint32_t r = MapPreOpen(NXGU_PreOpenFile(path_, path_ + u"_tmp"));
  if (r != CRVN_SUCCESS) return r;
  const uint64_t change = plat::ChangeCount(path_);
  std::FILE* f = plat::WFopen(path_, u"rb");
  if (!f) return nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_OPEN_HDRCACHE);
  uint64_t size = 0;
  r = ReadIndex(f);
  if (r == CRVN_SUCCESS && !nxstore::StreamSize(f, &size)) r = CRVN_ERR_STG_FILEIO_FILE_READ_HDRCACHE;
  std::fclose(f);
  if (r != CRVN_SUCCESS) return r;
  seen_change_ = change;
  index_known_ = true;
  return size - kIndexBytes >= static_cast<uint64_t>(used_) * kRecordBytes ? CRVN_SUCCESS
                                                                         : CRVN_ERR_STG_FILE_FMTILLGL_HDRCACHE;
}

bool NXMessageHeader::CheckCount(uint32_t listSize) {
  if (live() == listSize) return true;
  return Fail(CRVN_INT_HDRCACHE_COUNT_MISMATCH);
}

int NXMessageHeader::FindSlot(uint32_t messageId) const {
  for (uint32_t i = 0; i < used_; ++i)
    if (index_[i] == messageId) return static_cast<int>(i);
  return -1;
}

std::vector<uint32_t> NXMessageHeader::LiveIds() const {
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < used_; ++i)
    if (index_[i] != kDeletedSlot) ids.push_back(index_[i]);
  return ids;
}

bool NXMessageHeader::RecordsMatchIndex() {
  plat::NamedMutexLock hold(*lock_);
  std::FILE* f = OpenForRead();
  if (!f) return false;
  std::string data(static_cast<size_t>(used_) * kRecordBytes, '\0');
  bool ok = data.empty() || nxstore::ReadAt(f, kIndexBytes, data.data(), data.size());
  Close(f);
  for (uint32_t slot = 0; ok && slot < used_; ++slot) {
    if (index_[slot] == kDeletedSlot) continue;
    uint32_t id = 0;
    std::memcpy(&id, data.data() + static_cast<size_t>(slot) * kRecordBytes, sizeof id);
    ok = id == index_[slot];
  }
  return ok;
}

std::FILE* NXMessageHeader::OpenForRead() { return Open(u"rb"); }
std::FILE* NXMessageHeader::OpenForUpdate() {
  NXSaveLog::BeforeWrite(path_);
  return Open(u"r+b");
}

std::FILE* NXMessageHeader::Open(const char16_t* mode) {
  uint32_t r = MapPreOpen(NXGU_PreOpenFile(path_, path_ + u"_tmp"));
  if (r != CRVN_SUCCESS) {
    Fail(r);
    return nullptr;
  }
  const uint64_t change = plat::ChangeCount(path_);
  std::FILE* f = plat::WFopen(path_, mode);
  if (!f) {
    Fail(nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_OPEN_HDRCACHE));
    return nullptr;
  }
  if (index_known_ && change == seen_change_) return f;
  index_known_ = false;
  if (ReadIndex(f) != CRVN_SUCCESS) {
    std::fclose(f);
    Fail(CRVN_ERR_STG_FILE_FMTILLGL_HDRCACHE);  // shorter than its index
    return nullptr;
  }
  return f;
}

bool NXMessageHeader::Current() {
  if (index_known_ && plat::ChangeCount(path_) == seen_change_) return true;
  std::FILE* f = OpenForRead();
  if (!f) return false;
  Close(f);
  return true;
}

void NXMessageHeader::Close(std::FILE* f) {
  std::fclose(f);
  Known();
}

// Called under the lock when the index in memory is the file's.
void NXMessageHeader::Known() {
  seen_change_ = plat::ChangeCount(path_);
  index_known_ = true;
  ends_after_used_ = false;
}

bool NXMessageHeader::WriteIndexEntry(std::FILE* f, uint32_t slot) {
  // The rest of the index was read from the file under the same lock, so
  // writing the one changed entry gives the bytes of a whole-index write.
  if (nxstore::WriteAt(f, static_cast<uint64_t>(slot) * 4, &index_[slot], 4)) return true;
  return Fail(nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_WRITE_HDRCACHE));
}

bool NXMessageHeader::ReadAll(NXFolderMsgHeader* records, uint32_t n) {
  if (!records) return Fail(CRVN_INT_MISSING_ARGUMENT);
  plat::NamedMutexLock hold(*lock_);
  std::FILE* f = OpenForRead();
  if (!f) return false;
  bool ok = true;
  const bool whole = n == used_ && deleted_ == 0;
  if (n > used_) {
    ok = Fail(CRVN_ERR_STG_FILE_FMTILLGL_HDRCACHE);
  } else if (whole) {
    // Bytes after the used records are what an append cut short left; the
    // next append overwrites them, so they are not read.
    if (n && !nxstore::ReadAt(f, kIndexBytes, records, static_cast<size_t>(n) * kRecordBytes))
      ok = Fail(CRVN_ERR_STG_FILEIO_FILE_READ_HDRCACHE);
  } else {
    uint32_t got = 0;
    for (uint32_t slot = 0; ok && slot < used_; ++slot) {
      if (index_[slot] == kDeletedSlot) continue;
      if (got == n) {
        ok = Fail(CRVN_INT_HDRCACHE_TOO_MANY);
        break;
      }
      if (!nxstore::ReadAt(f, RecordOffset(slot), &records[got], kRecordBytes))
        ok = Fail(CRVN_ERR_STG_FILEIO_FILE_READ_HDRCACHE);
      ++got;
    }
    if (ok && got < n) ok = Fail(CRVN_ERR_STG_FILE_FMTILLGL_HDRCACHE);
  }
  Close(f);
  if (!ok) return false;
  const int64_t offset = nxstore::LocalMinusUtcNow();
  for (uint32_t i = 0; i < n; ++i) {
    nxstore::ShiftTime(&records[i].date, offset);
    if (whole) ValidateTime(&records[i].date);
  }
  return true;
}

void NXMessageHeader::ValidateTime(plat::SYSTEMTIME* t) {
  if (t->wYear < 1901 || t->wYear > 2099 || t->wMonth < 1 || t->wMonth > 12 || t->wDayOfWeek >= 7 || t->wDay < 1 ||
      t->wDay > 31 || t->wHour >= 25 || t->wMinute >= 61 || t->wSecond >= 61) {
    uint16_t ms = t->wMilliseconds;
    *t = plat::SYSTEMTIME{};
    t->wMilliseconds = ms;
  }
}

bool NXMessageHeader::ReadRecord(NXFolderMsgHeader* record) {
  if (!record) return Fail(CRVN_INT_MISSING_ARGUMENT);
  plat::NamedMutexLock hold(*lock_);
  std::FILE* f = OpenForRead();
  if (!f) return false;
  int slot = FindSlot(record->messageId);
  bool ok = slot >= 0 ? nxstore::ReadAt(f, RecordOffset(static_cast<uint32_t>(slot)), record, kRecordBytes) ||
                            Fail(CRVN_ERR_STG_FILEIO_FILE_READ_HDRCACHE)
                      : Fail(CRVN_INT_NOT_IN_HDRCACHE);
  Close(f);
  return ok;
}

bool NXMessageHeader::WriteRecord(const NXFolderMsgHeader& record) {
  plat::NamedMutexLock hold(*lock_);
  std::FILE* f = OpenForUpdate();
  if (!f) return false;
  int slot = FindSlot(record.messageId);
  bool ok = slot >= 0 ? nxstore::WriteAt(f, RecordOffset(static_cast<uint32_t>(slot)), &record, kRecordBytes) ||
                            Fail(nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_WRITE_HDRCACHE))
                      : Fail(CRVN_INT_NOT_IN_HDRCACHE);
  Close(f);
  return ok;
}

bool NXMessageHeader::AppendRecord(const NXFolderMsgHeader& record) {
  plat::NamedMutexLock hold(*lock_);
  std::FILE* f = OpenForUpdate();
  if (!f) return false;
  if (used_ == kSlots) {
    Close(f);
    return Fail(CRVN_INT_HDRCACHE_FULL);
  }
  uint64_t old_size = 0;
  nxstore::StreamSize(f, &old_size);
  // The record goes to its slot's place whatever lies beyond the used
  // records, so a cut-short append never shifts later records.
  if (!nxstore::WriteAt(f, RecordOffset(used_), &record, kRecordBytes)) {
    uint32_t code = nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_WRITE_HDRCACHE);
    Close(f);
    plat::SetFileSize(path_, old_size);
    return Fail(code);
  }
  index_[used_++] = record.messageId;
  bool ok = WriteIndexEntry(f, used_ - 1);
  Close(f);
  if (!ok) {
    index_[--used_] = kFreeSlot;
    plat::SetFileSize(path_, old_size);
  }
  return ok;
}

bool NXMessageHeader::DeleteRecord(uint32_t messageId) {
  plat::NamedMutexLock hold(*lock_);
  std::FILE* f = OpenForUpdate();
  if (!f) return false;
  int slot = FindSlot(messageId);
  bool ok = slot >= 0 || Fail(CRVN_INT_NOT_IN_HDRCACHE);
  if (ok) {
    // The mark is written at once: kept only in memory it would be lost to a
    // crash or to another process's next index write.
    index_[slot] = kDeletedSlot;
    ++deleted_;
    ok = WriteIndexEntry(f, static_cast<uint32_t>(slot));
    if (!ok) {
      index_[slot] = messageId;
      --deleted_;
    }
  }
  Close(f);
  return ok;
}

bool NXMessageHeader::Compact() {
  plat::NamedMutexLock hold(*lock_);
  if (!Current()) return false;
  return CompactLocked();
}

bool NXMessageHeader::CompactLocked() {
  if (deleted_ == 0) return true;
  const uint64_t required = NXGU_RoundUp8192(static_cast<uint64_t>(live()) * kRecordBytes + kIndexBytes) + kNXStoreFreeFloor;
  if (!NXGU_HasFreeSpace(directory_, required)) return true;  // the marks are already in the file
  if (NXGU_PreOpenFile(path_, path_ + u"_tmp") != CRVN_SUCCESS) return true;

  std::string used_data(static_cast<size_t>(used_) * kRecordBytes, '\0');
  std::FILE* f = plat::WFopen(path_, u"rb");
  if (!f) return Fail(nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_OPEN_HDRCACHE));
  bool read_ok = used_data.empty() || nxstore::ReadAt(f, kIndexBytes, used_data.data(), used_data.size());
  Close(f);
  if (!read_ok) return Fail(CRVN_ERR_STG_FILEIO_FILE_READ_HDRCACHE);

  uint32_t compacted[kSlots];
  std::fill(std::begin(compacted), std::end(compacted), kFreeSlot);
  std::string content(kIndexBytes, '\0');
  content.reserve(kIndexBytes + static_cast<size_t>(live()) * kRecordBytes);
  uint32_t kept = 0;
  for (uint32_t slot = 0; slot < used_; ++slot) {
    if (index_[slot] == kDeletedSlot) continue;
    compacted[kept++] = index_[slot];
    content.append(used_data, static_cast<size_t>(slot) * kRecordBytes, kRecordBytes);
  }
  std::memcpy(content.data(), compacted, kIndexBytes);
  uint32_t r = MapCommit(nxstore::ReplaceFileContent(path_, content, CRVN_ERR_STG_FILEIO_FILE_OPEN_HDRCACHE,
                                                     CRVN_ERR_STG_FILEIO_FILE_WRITE_HDRCACHE));
  if (r != CRVN_SUCCESS) return Fail(r);
  SetIndex(compacted);
  Known();
  return true;
}

bool NXMessageHeader::CompactForNew(uint32_t size) {
  plat::NamedMutexLock hold(*lock_);
  if (!Current()) return false;
  uint64_t records = deleted_ ? live() : used_ + 1ull;
  uint64_t cache_blocks = BlocksOf(records * kRecordBytes + kIndexBytes);
  uint64_t message_blocks = BlocksOf(static_cast<uint64_t>(size) + 256);
  uint64_t free_bytes = 0;
  if (!NXGU_FreeSpace(directory_, &free_bytes) || free_bytes <= (cache_blocks + message_blocks) * 8192 + 536576)
    return Fail(CRVN_ERR_STG_DISK_FULL);
  return CompactLocked();
}

bool NXMessageHeader::Rebuild(const std::vector<uint32_t>& ids, MessageSource* folder) {
  if (ids.size() > kSlots) return Fail(CRVN_ERR_STG_FOLDER_TOO_MANY_MESSAGES);
  // The messages are read before the cache's lock is taken: a message's
  // attribute change takes the cache's lock after the message's own, so
  // holding ours while opening messages could deadlock.
  NXMessageCodec& codec = NXMessageCodec::Current();
  std::string content(kIndexBytes, '\0');
  uint32_t entries[kSlots];
  std::fill(std::begin(entries), std::end(entries), kFreeSlot);
  for (size_t i = 0; i < ids.size(); ++i) {
    NXMessage* message = folder ? folder->OpenMessage(ids[i]) : nullptr;
    if (!message) return false;
    std::string raw;
    message->SeekToHead();
    bool read = message->Read(&raw);
    message->GetMessageSet()->ReleaseMessage(message);
    if (!read) return false;
    Email email;
    if (!codec.Decode(raw, &email)) return false;
    NXFolderMsgHeader rec{};
    rec.messageId = ids[i];
    std::u16string address;
    if (!email.to.empty() && codec.ParseAddress(email.to.front(), &address)) NXSetRecordText(rec.recipient, address);
    NXSetRecordText(rec.sender, email.from);
    NXSetRecordShortText(rec.shortSender, email.fromName);
    NXSetRecordShortText(rec.shortSubject, email.subject);
    rec.date = NXMessageInterface::LocalTimeToSystemTime(email.date);
    content.append(reinterpret_cast<const char*>(&rec), kRecordBytes);
    entries[i] = ids[i];
  }
  std::memcpy(content.data(), entries, kIndexBytes);

  plat::NamedMutexLock hold(*lock_);
  NXGU_PreOpenFile(path_, path_ + u"_tmp");
  uint32_t r = MapCommit(nxstore::ReplaceFileContent(path_, content, CRVN_ERR_STG_FILEIO_FILE_OPEN_HDRCACHE,
                                                     CRVN_ERR_STG_FILEIO_FILE_WRITE_HDRCACHE));
  if (r != CRVN_SUCCESS) return Fail(r);
  SetIndex(entries);
  Known();
  return true;
}

bool NXMessageHeader::HasRoomFor(uint64_t records, uint32_t size, NXFreeSpaceBudget& budget) {
  uint64_t cache_blocks = BlocksOf(records * kRecordBytes + kIndexBytes);
  uint64_t message_blocks = BlocksOf(static_cast<uint64_t>(size) + 256);
  const uint64_t need = (cache_blocks + message_blocks) * 8192 + 536576;
  uint64_t free_bytes = 0;
  if (!budget.Free(directory_, need, &free_bytes) || free_bytes <= need)
    return Fail(CRVN_ERR_STG_DISK_FULL);
  return true;
}

std::vector<NXFolderMsgHeader> NXMessageHeader::TakePending() {
  std::vector<NXFolderMsgHeader> taken;
  taken.swap(pending_);
  return taken;
}

uint32_t NXMessageHeader::PrepareCommit(const std::vector<NXFolderMsgHeader>& taken, NXCommitSync* sync) {
  const uint32_t r = WriteTaken(taken);
  // The folder too: the swap of the last commit is made durable with it.
  if (r == CRVN_SUCCESS && sync) {
    sync->AddFile(appended_from_ != kNotAppended ? path_ : path_ + u"_tmp");
    sync->AddFolder(nxstore::DirectoryOf(path_));
    if (appended_from_ != kNotAppended) {
      // The records at the end, and the index entries that FinishCommit writes.
      std::string records;
      for (const NXFolderMsgHeader& record : taken) records.append(reinterpret_cast<const char*>(&record), kRecordBytes);
      sync->LogRange(path_, RecordOffset(appended_from_), std::move(records));
      sync->LogRange(path_, uint64_t{appended_from_} * 4,
                     std::string(reinterpret_cast<const char*>(&committed_index_[appended_from_]), taken.size() * 4));
    } else {
      sync->LogWhole(path_, std::move(prepared_));
    }
  }
  prepared_.clear();
  return r;
}

uint32_t NXMessageHeader::WriteTaken(const std::vector<NXFolderMsgHeader>& taken) {
  lock_->Lock();
  committing_ = true;
  NXGU_PreOpenFile(path_, path_ + u"_tmp");
  appended_from_ = kNotAppended;
  // Nobody changed the cache since this object last read or wrote it: the
  // index in memory is the file's, and the records go at its end unread.
  uint64_t size = 0;
  if (index_known_ && plat::ChangeCount(path_) == seen_change_ && deleted_ == 0) {
    if (live() + taken.size() > kSlots) return CRVN_INT_HDRCACHE_FULL;
    if (ends_after_used_) return AppendTaken(taken, RecordOffset(used_));
    if (plat::GetFileSize(path_, &size) && size == RecordOffset(used_)) return AppendTaken(taken, size);
  }
  std::FILE* f = plat::WFopen(path_, u"r+b");
  if (!f) return nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_OPEN_HDRCACHE);
  uint32_t r = ReadIndex(f);
  if (r != CRVN_SUCCESS) {
    std::fclose(f);
    return CRVN_ERR_STG_FILE_FMTILLGL_HDRCACHE;
  }
  if (live() + taken.size() > kSlots) {
    std::fclose(f);
    return CRVN_INT_HDRCACHE_FULL;
  }
  // A cache with no deletion marks and nothing past its records takes the
  // new records at its end, in place: the bytes a rewrite would give, without
  // reading and writing the whole file. The records go now, the index entries
  // that show them at FinishCommit; a cut in between leaves records past the
  // used ones, which nothing reads.
  if (deleted_ == 0 && nxstore::StreamSize(f, &size) && size == RecordOffset(used_)) {
    std::fclose(f);
    return AppendTaken(taken, size);
  }
  std::string used_data(static_cast<size_t>(used_) * kRecordBytes, '\0');
  bool read_ok = used_data.empty() || nxstore::ReadAt(f, kIndexBytes, used_data.data(), used_data.size());
  std::fclose(f);
  if (!read_ok) return CRVN_ERR_STG_FILE_FMTILLGL_HDRCACHE;

  // The same bytes as a compaction followed by one append per record.
  std::fill(std::begin(committed_index_), std::end(committed_index_), kFreeSlot);
  std::string content(kIndexBytes, '\0');
  content.reserve(kIndexBytes + (static_cast<size_t>(live()) + taken.size()) * kRecordBytes);
  uint32_t kept = 0;
  for (uint32_t slot = 0; slot < used_; ++slot) {
    if (index_[slot] == kDeletedSlot) continue;
    committed_index_[kept++] = index_[slot];
    content.append(used_data, static_cast<size_t>(slot) * kRecordBytes, kRecordBytes);
  }
  for (const NXFolderMsgHeader& record : taken) {
    committed_index_[kept++] = record.messageId;
    content.append(reinterpret_cast<const char*>(&record), kRecordBytes);
  }
  std::memcpy(content.data(), committed_index_, kIndexBytes);
  r = nxstore::WriteTempFile(path_, content, CRVN_ERR_STG_FILEIO_FILE_OPEN_HDRCACHE,
                             CRVN_ERR_STG_FILEIO_FILE_WRITE_HDRCACHE);
  if (r == CRVN_SUCCESS) prepared_ = std::move(content);
  return r;
}

void NXMessageHeader::CloseWriter() {
  if (!writer_) return;
  writer_.reset();
  g_kept_writers.fetch_sub(1);
}

bool NXMessageHeader::WriteKept(uint64_t offset, std::string_view data) {
  const uint64_t change = plat::ChangeCount(path_);
  if (writer_ && change != writer_change_) CloseWriter();
  if (!writer_) {
    // A store of many folders keeps a bounded number of caches open.
    if (g_kept_writers.fetch_add(1) >= kMaxKeptWriters) {
      g_kept_writers.fetch_sub(1);
      return plat::WriteFileAt(path_, offset, data);
    }
    writer_ = plat::OpenFileWriter(path_);
    if (!writer_) {
      g_kept_writers.fetch_sub(1);
      return false;
    }
  }
  // This write, counted before and after it, is then the one change the
  // count shows; any other change (or one of a path sharing the counter)
  // opens the file again.
  if (!writer_->WriteAt(offset, data)) return false;
  writer_change_ = plat::ChangeCount(path_) == change + 2 ? change + 2 : ~0ull;
  return true;
}

uint32_t NXMessageHeader::AppendTaken(const std::vector<NXFolderMsgHeader>& taken, uint64_t size) {
  std::string records;
  records.reserve(taken.size() * kRecordBytes);
  for (const NXFolderMsgHeader& record : taken) records.append(reinterpret_cast<const char*>(&record), kRecordBytes);
  if (!WriteKept(size, records)) {
    const uint32_t code = nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_WRITE_HDRCACHE);
    CloseWriter();
    plat::SetFileSize(path_, size);
    return code;
  }
  appended_from_ = used_;
  std::copy(std::begin(index_), std::end(index_), std::begin(committed_index_));
  for (size_t i = 0; i < taken.size(); ++i) committed_index_[used_ + i] = taken[i].messageId;
  return CRVN_SUCCESS;
}

uint32_t NXMessageHeader::FinishCommit(const std::vector<NXFolderMsgHeader>& taken) {
  uint32_t r;
  if (appended_from_ != kNotAppended) {
    r = CRVN_SUCCESS;
    const std::string_view entries(reinterpret_cast<const char*>(&committed_index_[appended_from_]), taken.size() * 4);
    if (!taken.empty() && !WriteKept(static_cast<uint64_t>(appended_from_) * 4, entries))
      r = nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_WRITE_HDRCACHE);
    appended_from_ = kNotAppended;
  } else {
    r = MapCommit(NXGU_SwapFile(path_, path_ + u"_tmp"));
  }
  if (r == CRVN_SUCCESS) {
    SetIndex(committed_index_);
    Known();  // our own swap: the next open need not read the index again
    ends_after_used_ = true;  // appended or written whole, by us
    NXGU_KeepWhole(path_);
  } else {
    index_known_ = false;
  }
  committing_ = false;
  lock_->Unlock();
  return r;
}

void NXMessageHeader::AbortCommit() {
  if (!committing_) return;
  // Ours, written under the lock still held.
  CloseWriter();
  if (appended_from_ != kNotAppended) plat::SetFileSize(path_, RecordOffset(appended_from_));
  else plat::DeleteFile(path_ + u"_tmp");
  appended_from_ = kNotAppended;
  committing_ = false;
  lock_->Unlock();
}
