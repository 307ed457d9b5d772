// Messages of one store: ids, files, entry table and open-message registry;
// see the header.
#include "corvane/store/NXMessageSet.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXCommitSync.h"
#include "corvane/store/NXFileUtil.h"
#include "corvane/store/NXMessage.h"
#include "corvane/store/NXMessageHeader.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXMessageSetOwner.h"
#include "corvane/store/NXMessageStoreIO.h"
#include "corvane/store/NXSaveLog.h"
#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/files/MappedFile.h"
#include "platform/sync/NamedMutex.h"

namespace {

// Keeps three records of a store's messages in step: the memory-mapped slot table that gives an id
// its folder, one .eml file per id, and the count in the id file. Load has to succeed first, since
// it maps the table that creation, moves, removal and commits index by id. CreateMessage makes
// file, slot and count in one go under the table lock, while WriteNewMessage writes just the file
// and queues the rest in pending_. A commit then runs TakePending, PrepareCommit, SyncCommit and
// FinishCommit, with AbortCommit as the way back. CollectEntries brings slots, files and count
// into line again after an interruption.
constexpr char16_t kTableName[] = u"\\Entry.dat";
constexpr char16_t kLegacyListName[] = u"\\Entry.txt";

// Renames a message file that cannot be read as one to "<name>.damaged"
// (or ".damaged2", ... when that is taken), beside it.
bool SetAside(const std::u16string& path) {
  // The plain name is tried first, then numbers from 2, so n = 2 gives "Entry.dat.damaged2". Only
  // a name already taken moves the loop on; another error ends it with the file still under its
  // own name.
  for (int n = 1; n <= 99; ++n) {
    std::u16string to = path + u".damaged";
    if (n > 1) {
      const std::string digits = std::to_string(n);
      to.append(digits.begin(), digits.end());
    }
    if (plat::MoveFile(path, to)) return true;
    if (plat::GetLastError() != plat::ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

// Sets the error word and yields false, so a caller can report and leave in one statement. A bare
// `return false` below either keeps a code set deeper down or has none to give.
bool Fail(uint32_t code) {
  SetCorvaneError(code);
  return false;
}

// Results of the DATA id file, as the message set reports them.
uint32_t MapIdResult(uint32_t r) {
  // Codes not listed pass through unchanged, CRVN_SUCCESS among them, so a result may be mapped
  // before it is tested, as PrepareCommit and FinishCommit do.
  switch (r) {
    case CRVN_INT_ID_FILE_OPEN: return CRVN_ERR_STG_FILEIO_FILE_OPEN_DATAID;
    case CRVN_INT_ID_FILE_WRITE: return CRVN_ERR_STG_FILEIO_FILE_WRITE_DATAID;
    case CRVN_INT_ID_FILE_READ: return CRVN_ERR_STG_FILEIO_FILE_READ_DATAID;
    case CRVN_INT_REPLACE_BAK_MOVE: return CRVN_ERR_STG_REPLACE_BAK_MOVE_DATAID;
    case CRVN_INT_REPLACE_BAK_DELETE: return CRVN_ERR_STG_REPLACE_BAK_DELETE_DATAID;
    case CRVN_INT_REPLACE_BAK_RESTORE: return CRVN_ERR_STG_REPLACE_BAK_RESTORE_DATAID;
    case CRVN_INT_REPLACE_TMP_DELETE: return CRVN_ERR_STG_REPLACE_TMP_DELETE_DATAID;
    case CRVN_INT_REPLACE_TMP_MOVE: return CRVN_ERR_STG_REPLACE_TMP_MOVE_DATAID;
    case CRVN_INT_REPLACE_NO_FILE: return CRVN_ERR_STG_REPLACE_NO_FILE_DATAID;
    default: return r;
  }
}

// The invalid value is ruled out before the bit test: by the Windows convention it has all bits
// set, and a missing path would pass for a directory.
bool IsDirectory(std::u16string_view path) {
  uint32_t attrs = plat::GetFileAttributes(path);
  return attrs != plat::INVALID_FILE_ATTRIBUTES && (attrs & plat::FILE_ATTRIBUTE_DIRECTORY);
}

// Views the mapped bytes as 32-bit slots indexed by message id: slot 300 lies at byte 1200. The
// table must be mapped, and the pointer is good only as long as that mapping lives.
uint32_t* Slots(plat::MappedFile* table) { return reinterpret_cast<uint32_t*>(table->data()); }

}  // namespace

// The names carry no store path, so message sets of different stores, in one process or several,
// contend for the same three locks.
NXMessageSet::NXMessageSet()
    : registry_lock_(std::make_unique<plat::NamedMutex>(u"NXMessageSet MessageSet Mutex")),
      table_lock_(std::make_unique<plat::NamedMutex>(u"NXMessageSet MessageEntry Mutex")),
      text_lock_(std::make_unique<plat::NamedMutex>(u"NXMessage Mutex")) {}

// Takes ownership and destroys the log held before. With a null log, WriteNewMessage keeps no copy
// of the content, and PrepareCommit then turns logging off for the commit.
void NXMessageSet::SetSaveLog(std::unique_ptr<NXSaveLog> log) { save_log_ = std::move(log); }

NXMessageSet::~NXMessageSet() {
  // The registry owns its messages, so a pointer got from OpenMessage is dead after this, released
  // or not.
  for (auto& [id, holder] : registry_) delete holder.message;
}

// The root directory and id file come first, the all-free table second. An existing DATA ends the
// call before the table is touched.
uint32_t NXMessageSet::CreateData(std::u16string_view storeDir) {
  const std::u16string data = std::u16string(storeDir) + u"\\DATA";
  switch (uint32_t r = NXIdTraits::CreateRoot(data)) {
    case CRVN_SUCCESS: break;
    case CRVN_INT_ID_ROOT_EXISTS: return CRVN_ERR_STG_DATA_EXISTS;
    case CRVN_INT_ID_ROOT_CREATE: return CRVN_ERR_STG_DATA_CREATE_DIR;
    case CRVN_INT_ID_FILE_OPEN: return CRVN_ERR_STG_FILEIO_FILE_OPEN_DATAID;
    case CRVN_INT_ID_FILE_WRITE: return CRVN_ERR_STG_FILEIO_FILE_WRITE_DATAID;
    default: return r;
  }
  const std::u16string table = data + kTableName;
  // The "x" makes the open fail when the file exists, so a table with slots in use cannot be
  // overwritten by a free one.
  std::FILE* f = plat::WFopen(table, u"wbx");
  if (!f) return nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_OPEN_ENTRYTABLE);
  // 0xFF in all 262144 bytes makes each of the 65536 slots read as kFreeSlot.
  const std::string all_free(kTableBytes, '\xFF');
  bool ok = std::fwrite(all_free.data(), 1, all_free.size(), f) == all_free.size();
  // The call stands left of && so that it runs even after a short write; the fclose below is
  // placed the same way, or the handle would leak.
  ok = plat::FlushToDisk(f) && ok;
  // Chosen before fclose and DeleteFile, since both may change the platform's last error.
  uint32_t code = nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_FLUSH_ENTRYTABLE);
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    plat::DeleteFile(table);  // a short table would never load
    return code;
  }
  plat::SyncDirectory(data);
  return CRVN_SUCCESS;
}

// The id file is read first, then the table's size is checked, then the table is mapped. A
// wrong-sized table is moved away, so the open finds no file and takes the same migration path as
// a missing one. A failure after the old mapping is dropped leaves table_ null, and the calls that
// test it then report the entry table as not open.
uint32_t NXMessageSet::Load(std::u16string_view storeDir, NXMessageSetOwner* owner) {
  if (!owner_) owner_ = owner;
  const std::u16string data = std::u16string(storeDir) + u"\\DATA";
  uint32_t r = ids_.LoadStatus(data, kMaxId);
  // Only an unreadable or absent id file is rebuilt. Other results go back to the caller, since
  // the file itself may still be good.
  if (r == CRVN_INT_ID_FILE_READ || r == CRVN_INT_REPLACE_NO_FILE) r = RebuildIdStatus(data, r);
  if (r != CRVN_SUCCESS) return MapIdResult(r);
  data_path_ = data;
  table_.reset();
  const std::u16string table = data + kTableName;
  table_remade_ = false;
  // A table cut short or grown cannot say where any message lies; the folder
  // lists still can, and the store's load gives each listed message its slot
  // again in a fresh table. The old one is kept beside it.
  uint64_t size = 0;
  if (!IsDirectory(table) && plat::GetFileSize(table, &size) && size != kTableBytes) {
    if (!SetAside(table)) return CRVN_ERR_STG_FILEIO_FILE_OPEN_ENTRYTABLE;
    plat::SyncDirectory(data);
    table_remade_ = true;
  }
  auto mapped = plat::MappedFile::Open(table, plat::MappedFile::Mode::kOpenExisting, 0);
  // Only a missing table leads to migration. One that exists but cannot be opened must not be
  // replaced, as its slots may be whole.
  if (!mapped && plat::GetLastError() == plat::ERROR_FILE_NOT_FOUND) {
    r = MigrateEntryTxt(data);
    if (r != CRVN_SUCCESS) return r;
    mapped = plat::MappedFile::Open(table, plat::MappedFile::Mode::kOpenExisting, 0);
  }
  if (!mapped || mapped->size() != kTableBytes) return CRVN_ERR_STG_FILEIO_FILE_OPEN_ENTRYTABLE;
  table_ = std::move(mapped);
  return CRVN_SUCCESS;
}

void NXMessageSet::NoteGone(const std::vector<uint32_t>& ids) {
  std::lock_guard<std::mutex> hold(gone_mutex_);
  // Ids are added and not taken out again; a repeated id changes nothing. IsGone's further tests
  // settle whether a noted id still counts.
  gone_.insert(ids.begin(), ids.end());
}

// An id is gone when it was noted, its slot is free and its file is missing. Once the id is given
// to a new message its slot is in use, so the answer turns false without an update of gone_.
bool NXMessageSet::IsGone(uint32_t id) const {
  {
    std::lock_guard<std::mutex> hold(gone_mutex_);
    if (!gone_.count(id)) return false;
  }
  // gone_mutex_ is released by now, so the file query does not hold up NoteGone.
  if (!table_ || id > kMaxId) return false;
  const uint32_t slot =
      std::atomic_ref<uint32_t>(Slots(table_.get())[id]).load(std::memory_order_relaxed);
  return slot == kFreeSlot && plat::GetFileAttributes(MessagePath(id)) == plat::INVALID_FILE_ATTRIBUTES;
}

// A lost or garbled Status.txt would keep every message of the store out of
// reach; the entry table knows how many ids are in use.
uint32_t NXMessageSet::RebuildIdStatus(const std::u16string& data, uint32_t loadResult) {
  // Load calls this before it maps table_, hence a mapping of its own, closed again before the
  // rebuild.
  auto table = plat::MappedFile::Open(data + kTableName, plat::MappedFile::Mode::kOpenExisting, 0);
  if (!table || table->size() != kTableBytes) return loadResult;
  uint32_t used = 0;
  for (uint32_t i = 0; i < kSlots; ++i) {
    uint32_t slot;
    std::memcpy(&slot, table->data() + i * 4, 4);
    if (slot != kFreeSlot) ++used;
  }
  table.reset();
  return ids_.RebuildStatus(data, kMaxId, used);
}

// The table is built whole under a "_tmp" name and takes its final name only after all lists were
// read and the slots flushed. A cut before that leaves the lists in place for another attempt.
// With no lists at all the result is an all-free table.
uint32_t NXMessageSet::MigrateEntryTxt(std::u16string_view dataPath) {
  plat::NamedMutexLock hold(*table_lock_);
  const std::u16string data(dataPath);
  const std::u16string table = data + kTableName;
  const std::u16string tmp = table + u"_tmp";
  // A leftover of an interrupted attempt would stand in the way of the kCreateNew open below.
  plat::DeleteFile(tmp);
  if (!NXGU_HasFreeSpace(data, kNXStoreFreeFloor)) return CRVN_ERR_STG_DISK_FULL;
  auto view = plat::MappedFile::Open(tmp, plat::MappedFile::Mode::kCreateNew, kTableBytes);
  if (!view) return nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_OPEN_ENTRYTABLE);
  std::memset(view->data(), 0xFF, kTableBytes);

  uint32_t code = CRVN_SUCCESS;
  std::vector<std::u16string> lists;
  // The low byte names a directory. As an id below 256 it also stands for that directory in
  // GetDirPath and RemoveDirIfEmptyLocked.
  uint8_t ll = 0;
  do {
    const std::u16string dir = ids_.GetDirPath(ll);
    // In a do-while, `continue` goes to the NextLowByte test, so ll still moves on.
    if (!IsDirectory(dir)) continue;
    const std::u16string list = dir + kLegacyListName;
    uint32_t r = NXGU_PreOpenFile(list, list + u"_tmp");
    // No list is not an error: the directory has nothing to migrate, and it is removed if empty.
    if (r == CRVN_INT_REPLACE_NO_FILE) {
      RemoveDirIfEmptyLocked(ll);
      continue;
    }
    if (r != CRVN_SUCCESS) {
      code = r == CRVN_INT_REPLACE_BAK_DELETE    ? CRVN_ERR_STG_REPLACE_BAK_DELETE_ENTRYLIST
             : r == CRVN_INT_REPLACE_BAK_RESTORE ? CRVN_ERR_STG_REPLACE_BAK_RESTORE_ENTRYLIST
             : r == CRVN_INT_REPLACE_TMP_DELETE  ? CRVN_ERR_STG_REPLACE_TMP_DELETE_ENTRYLIST
                                                 : CRVN_ERR_STG_REPLACE_TMP_MOVE_ENTRYLIST;
      break;
    }
    std::string text;
    if (!nxstore::ReadWholeFile(list, &text)) {
      code = plat::GetLastError() == plat::ERROR_INVALID_DATA ? CRVN_ERR_STG_FILEIO_FILE_READ_ENTRYLIST
                                                              : CRVN_ERR_STG_FILEIO_FILE_OPEN_ENTRYTABLE;
      break;
    }
    // Remembered rather than deleted here: until the new table has its final name, the lists are
    // the only record of these folders.
    lists.push_back(list);
    // Records of exactly 9 bytes: "%02X\t%04X\r\n" (high byte of the id, folder).
    for (size_t at = 0; at < text.size() && code == CRVN_SUCCESS; at += 9) {
      // The tenth byte stays zero and ends the string for sscanf. A short last record is padded
      // with zeros and is rejected only if the two fields no longer parse.
      char record[10] = {};
      std::memcpy(record, text.data() + at, std::min<size_t>(9, text.size() - at));
      unsigned int hh = 0, folder = 0;
      // Example: the record "0A\t0012\r\n" in the directory of low byte 03 gives hh = 10 and
      // folder = 18, so slot 0x0A03 is set to 18.
      if (std::sscanf(record, "%2X\t%4X", &hh, &folder) != 2) code = CRVN_ERR_STG_FILE_FMTILLGL_ENTRYLIST;
      else Slots(view.get())[NXIdTraits::MakeId(ll, hh)] = folder;
    }
    if (code != CRVN_SUCCESS) break;
  } while (ids_.NextLowByte(ll));

  // Flushed and unmapped before the rename, so that the name Entry.dat does not come to stand for
  // slots that never reached the disk.
  bool flushed = view->Flush(0, kTableBytes);
  view.reset();
  if (code != CRVN_SUCCESS) return code;  // the temporary table goes at the next attempt
  if (!flushed) return CRVN_ERR_STG_FILEIO_FILE_FLUSH_ENTRYTABLE;
  if (!NXGU_MoveFileRetry(tmp, table)) return CRVN_ERR_STG_REPLACE_TMP_MOVE_ENTRYLIST;
  plat::SyncDirectory(data);
  for (const std::u16string& list : lists) NXGU_DeleteFileRetry(list);
  return CRVN_SUCCESS;
}

// Works in the order file, slot, count. A failure undoes the steps before it: the file is deleted,
// the slot freed and a directory made by this call removed. The id is handed out only on success.
bool NXMessageSet::CreateMessage(uint32_t* id, uint32_t folderId) {
  if (!id) return Fail(CRVN_INT_MISSING_ARGUMENT);
  if (!table_) return Fail(CRVN_ERR_STG_FILEIO_FILE_OPEN_ENTRYTABLE);
  // The table lock covers the whole creation: the file-existence test and the
  // file's creation must not interleave with another process's.
  plat::NamedMutexLock hold(*table_lock_);
  uint32_t candidate = 0;
  bool found = false;
  // AllocateId may offer an id in use, so both slot and file are tested. The range test must come
  // first, as the id then indexes the table. The bound of 65536 tries ends the search when nothing
  // is free.
  for (uint32_t tries = 0; tries < kSlots && !found; ++tries) {
    candidate = ids_.AllocateId();
    found = candidate <= kMaxId && Slots(table_.get())[candidate] == kFreeSlot &&
            plat::GetFileAttributes(MessagePath(candidate)) == plat::INVALID_FILE_ATTRIBUTES;
  }
  if (!found) return false;  // every id is taken; no code for this case

  const std::u16string dir = ids_.GetDirPath(candidate);
  const std::u16string path = MessagePath(candidate);
  bool made_dir = false;
  if (!IsDirectory(dir)) {
    if (!plat::CreateDirectory(dir)) return Fail(nxstore::DiskFullOr(CRVN_ERR_STG_DATA_CREATE_DIR));
    made_dir = true;
  }
  // A directory that was there before this call is left alone, even if empty.
  auto undo_dir = [&] {
    if (made_dir) plat::RemoveDirectory(dir);
  };
  std::FILE* f = plat::WFopen(path, u"wb");
  if (!f) {
    // Taken before undo_dir, whose RemoveDirectory may change the platform's last error.
    uint32_t code = nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_OPEN_EML);
    undo_dir();
    return Fail(code);
  }
  uint8_t header[NXMessage::kHeaderSize];
  plat::SYSTEMTIME now;
  plat::GetSystemTime(&now);
  NXMessage::MakeHeader(header, now);
  // Not forced to the disk here: the text's write commits the file with a
  // sync, and a header-only file lost to a power cut reads as missing or
  // malformed, which recovery drops from the table.
  bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
  // fwrite may only fill a buffer; fflush brings out a write error while the last error still
  // belongs to it.
  ok = std::fflush(f) == 0 && ok;
  uint32_t code = nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_WRITE_EML);
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    plat::DeleteFile(path);
    undo_dir();
    return Fail(code);
  }
  // SetEntryLocked has set the error word, hence the bare return.
  if (!SetEntryLocked(kAllocate, candidate, folderId)) {
    plat::DeleteFile(path);
    undo_dir();
    return false;
  }
  uint32_t r = ids_.IncrementCount();
  if (r != CRVN_SUCCESS) {
    plat::DeleteFile(path);
    SetEntryLocked(kFree, candidate, 0);
    if (made_dir) RemoveDirIfEmptyLocked(candidate);
    return Fail(MapIdResult(r));
  }
  *id = candidate;
  return true;
}

// Users of an id share one object, and each successful call needs its own ReleaseMessage. Neither
// slot nor file is looked at here, so a missing file shows only when the message is read. Null
// means that memory ran out.
NXMessage* NXMessageSet::OpenMessage(uint32_t id) {
  plat::NamedMutexLock hold(*registry_lock_);
  auto it = registry_.find(id);
  if (it != registry_.end()) {
    ++it->second.count;
    return it->second.message;
  }
  NXMessage* message = new (std::nothrow) NXMessage(id, this, MessagePath(id));
  if (!message) {
    Fail(CRVN_ERR_STG_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  registry_.emplace(id, Holder{1, message});
  return message;
}

// The search goes by pointer, so an unregistered one is refused without being dereferenced. After
// two opens the first release takes the count from 2 to 1 and the object stays; the second deletes
// it.
bool NXMessageSet::ReleaseMessage(NXMessage* message) {
  plat::NamedMutexLock hold(*registry_lock_);
  auto it = std::find_if(registry_.begin(), registry_.end(), [message](const auto& e) { return e.second.message == message; });
  if (it == registry_.end()) return false;
  if (--it->second.count == 0) {
    delete it->second.message;
    registry_.erase(it);
  }
  return true;
}

bool NXMessageSet::IsMessageOpen(uint32_t id) {
  plat::NamedMutexLock hold(*registry_lock_);
  return registry_.count(id) != 0;
}

// Looks at open messages only: files queued in pending_ have no registry entry and do not make the
// set busy.
bool NXMessageSet::IsIdle() {
  plat::NamedMutexLock hold(*registry_lock_);
  return registry_.empty();
}

bool NXMessageSet::SetEntry(int op, uint32_t id, uint32_t folderId) {
  plat::NamedMutexLock hold(*table_lock_);
  return SetEntryLocked(op, id, folderId);
}

// The caller holds the table lock. kAllocate needs a free slot, kMove and kFree a used one, so
// claiming a taken id or freeing twice fails without a change. kFree ignores folderId. With
// `flush` false, the caller must flush the slot before it reports success.
bool NXMessageSet::SetEntryLocked(int op, uint32_t id, uint32_t folderId, bool flush) {
  // The save log hears of the table before a slot in it changes, since commits log ranges of this
  // same file.
  NXSaveLog::BeforeWrite(data_path_ + kTableName);
  if (op < kAllocate || op > kFree) return false;
  // Must precede the slot access: id 65536 would lie one past the end of the table.
  if (id > kMaxId) return Fail(CRVN_INT_ID_BEYOND_MAX);
  if (!table_) return Fail(CRVN_ERR_STG_FILEIO_FILE_OPEN_ENTRYTABLE);
  uint32_t& slot = Slots(table_.get())[id];
  if (op == kAllocate && slot != kFreeSlot) return Fail(CRVN_INT_SLOT_IN_USE);
  if (op != kAllocate && slot == kFreeSlot) return Fail(CRVN_INT_NO_SUCH_MESSAGE);
  const uint32_t before = slot;
  slot = op == kFree ? kFreeSlot : folderId;
  // A slot's byte offset is id * 4, so id 300 flushes bytes 1200 to 1203. On failure the old value
  // returns, so that memory does not show a change reported as failed.
  if (flush && !table_->Flush(static_cast<uint64_t>(id) * 4, 4)) {
    slot = before;
    return Fail(CRVN_ERR_STG_FILEIO_FILE_FLUSH_ENTRYTABLE);
  }
  return true;
}

// Covers one range with both ends included: 10 and 12 give offset 40 and length (12 - 10 + 1) * 4
// = 12, the untouched slot 11 with them. Needs a mapped table and first <= last.
bool NXMessageSet::FlushSlots(uint32_t first, uint32_t last) {
  if (table_->Flush(static_cast<uint64_t>(first) * 4, (static_cast<uint64_t>(last) - first + 1) * 4)) return true;
  return Fail(CRVN_ERR_STG_FILEIO_FILE_FLUSH_ENTRYTABLE);
}

bool NXMessageSet::MoveEntries(const std::vector<uint32_t>& ids, uint32_t folderId) {
  if (ids.empty()) return true;
  plat::NamedMutexLock hold(*table_lock_);
  // Starting values crossed on purpose: first <= last stays false until a slot has changed, so a
  // batch that fails on its first id flushes nothing.
  uint32_t first = kMaxId, last = 0;
  bool ok = true;
  for (uint32_t id : ids) {
    if (!SetEntryLocked(kMove, id, folderId, false)) {
      // The loop stops but the function goes on, because the moves already made stay and still
      // need their flush. The error word of the failed id stands unless that flush fails too.
      ok = false;
      break;
    }
    first = std::min(first, id);
    last = std::max(last, id);
  }
  // One flush for the whole batch: the moves are on the disk when this returns.
  if (first <= last && !FlushSlots(first, last)) return false;
  return ok;
}

// Success means only that the slot was read: a free one yields kFreeSlot, which FolderOf turns
// into CRVN_INT_NO_SUCH_MESSAGE.
bool NXMessageSet::GetEntry(uint32_t id, uint32_t* folderId) {
  if (!folderId) return Fail(CRVN_INT_MISSING_ARGUMENT);
  if (id > kMaxId) return Fail(CRVN_INT_ID_BEYOND_MAX);
  plat::NamedMutexLock hold(*table_lock_);
  if (!table_) return Fail(CRVN_ERR_STG_FILEIO_FILE_OPEN_ENTRYTABLE);
  *folderId = Slots(table_.get())[id];
  return true;
}

bool NXMessageSet::RemoveMessage(uint32_t id) {
  if (id > kMaxId) return Fail(CRVN_INT_ID_BEYOND_MAX);
  plat::NamedMutexLock hold(*table_lock_);
  if (!table_) return Fail(CRVN_ERR_STG_FILEIO_FILE_OPEN_ENTRYTABLE);
  if (Slots(table_.get())[id] == kFreeSlot) return Fail(CRVN_INT_NO_SUCH_MESSAGE);
  // The file goes before the slot: a cut in between leaves a used slot
  // without a file, which recovery drops, rather than a file nobody owns.
  NXGU_DeleteFileRetry(MessagePath(id));
  if (!SetEntryLocked(kFree, id, 0)) return false;
  // Comes after the file's deletion, as the directory may have become empty by it. The result is
  // not passed on, since the message is gone either way.
  RemoveDirIfEmptyLocked(id);
  uint32_t r = ids_.DecrementCount();
  return r == CRVN_SUCCESS || Fail(MapIdResult(r));
}

// A failing id ends the loop, yet the messages removed before it stay removed and their slots are
// flushed. An id listed twice fails the second time, because its slot is free by then.
bool NXMessageSet::RemoveMessages(const std::vector<uint32_t>& ids, NXMessageHeader* cache) {
  if (ids.empty()) return true;
  plat::NamedMutexLock hold(*table_lock_);
  if (!table_) return Fail(CRVN_ERR_STG_FILEIO_FILE_OPEN_ENTRYTABLE);
  // The slots are flushed once, when the loop ends, however it ends.
  uint32_t first = kMaxId, last = 0;
  bool ok = true;
  for (uint32_t id : ids) {
    if (id > kMaxId) {
      ok = Fail(CRVN_INT_ID_BEYOND_MAX);
      break;
    }
    if (Slots(table_.get())[id] == kFreeSlot) {
      ok = Fail(CRVN_INT_NO_SUCH_MESSAGE);
      break;
    }
    NXGU_DeleteFileRetry(MessagePath(id));
    SetEntryLocked(kFree, id, 0, false);
    first = std::min(first, id);
    last = std::max(last, id);
    if (!RemoveDirIfEmptyLocked(id)) {
      ok = false;
      break;
    }
    if (cache) cache->DeleteRecord(id);
  }
  if (first <= last && !FlushSlots(first, last)) return false;
  if (!ok) return false;
  // The size is cast before it is negated: 3 ids give -3, where negating the unsigned size would
  // wrap to a huge number.
  uint32_t r = ids_.AddCount(-static_cast<int32_t>(ids.size()));
  return r == CRVN_SUCCESS || Fail(MapIdResult(r));
}

// Slots and count stay as they are, so a later RemoveMessages still finds the slots in use and can
// finish the removal.
void NXMessageSet::DeleteMessageFiles(const std::vector<uint32_t>& ids) {
  for (uint32_t id : ids)
    if (id <= kMaxId) NXGU_DeleteFileRetry(MessagePath(id));
}

bool NXMessageSet::RemoveDirIfEmpty(uint32_t id) {
  plat::NamedMutexLock hold(*table_lock_);
  return RemoveDirIfEmptyLocked(id);
}

// Any id of the directory will do. True also covers a directory that still holds something or is
// already gone; false means that it could not be listed.
bool NXMessageSet::RemoveDirIfEmptyLocked(uint32_t id) {
  const std::u16string dir = ids_.GetDirPath(id);
  plat::FindData found;
  if (plat::FindHandle* h = plat::FindFirstFile(dir + u"\\*.*", &found)) {
    plat::FindClose(h);
    return true;
  }
  switch (plat::GetLastError()) {
    case plat::ERROR_FILE_NOT_FOUND:
    case plat::ERROR_NO_MORE_FILES:
      plat::RemoveDirectory(dir);
      return true;
    case plat::ERROR_PATH_NOT_FOUND:
      return true;  // already gone
    default:
      return Fail(CRVN_INT_LIST_MSG_DIR);
  }
}

bool NXMessageSet::FolderOf(uint32_t id, uint32_t* folderId) {
  if (!GetEntry(id, folderId)) return false;
  if (*folderId == kFreeSlot) return Fail(CRVN_INT_NO_SUCH_MESSAGE);
  if (!owner_) return Fail(CRVN_INT_NO_SUCH_FOLDER);
  return true;
}

// The table lock taken for the lookup is released before the owner is called. The && keeps owner_
// unused when the slot is free or no owner is set.
bool NXMessageSet::SetListFlags(uint32_t id, uint8_t unread, uint8_t partial) {
  uint32_t folder = 0;
  return FolderOf(id, &folder) && owner_->SetMessageFlagsIn(folder, id, unread, partial);
}

bool NXMessageSet::WriteHeaderRecord(const NXFolderMsgHeader& record) {
  uint32_t folder = 0;
  return FolderOf(record.messageId, &folder) && owner_->WriteMessageHeaderIn(folder, record);
}

// The caller must fill in record->messageId beforehand, as it picks the folder to read from.
bool NXMessageSet::ReadHeaderRecord(NXFolderMsgHeader* record) {
  if (!record) return Fail(CRVN_INT_MISSING_ARGUMENT);
  uint32_t folder = 0;
  return FolderOf(record->messageId, &folder) && owner_->ReadMessageHeaderIn(folder, record);
}

// Runs in three phases: the used ids are noted under the table lock, each message is read without
// it, and the lock is taken again to record or drop that message. Slot and file are looked at anew
// in the last phase, as both may have changed in between. When false is returned, the map may be
// partly filled.
bool NXMessageSet::CollectEntries(std::map<uint32_t, CollectedEntry>* out) {
  if (!out) return Fail(CRVN_INT_MISSING_ARGUMENT);
  out->clear();
  if (!table_) return Fail(CRVN_ERR_STG_FILEIO_FILE_OPEN_ENTRYTABLE);
  // Messages are read without the table lock held: a message's attribute
  // change takes the table lock after the message's own lock.
  std::vector<uint32_t> used;
  {
    plat::NamedMutexLock hold(*table_lock_);
    const uint32_t* slots = Slots(table_.get());
    for (uint32_t id = 0; id < kSlots; ++id)
      if (slots[id] != kFreeSlot) used.push_back(id);
  }
  for (uint32_t id : used) {
    NXMessage* message = OpenMessage(id);
    if (!message) return false;
    NXMessageInterface::Attributes a;
    a.mask = NXMessageInterface::kUnread | NXMessageInterface::kPartial;
    bool read = message->GetAttributes(&a);
    // Read before ReleaseMessage, which may delete the message and disturb the error word.
    uint32_t code = read ? CRVN_SUCCESS : GetCorvaneError();
    ReleaseMessage(message);

    plat::NamedMutexLock hold(*table_lock_);
    uint32_t& slot = Slots(table_.get())[id];
    if (slot == kFreeSlot) continue;  // removed meanwhile
    const std::u16string path = MessagePath(id);
    // A header in the old format counts as read: the message stays listed instead of being
    // dropped.
    if (code == CRVN_SUCCESS || code == CRVN_INT_OLD_HEADER_FORMAT) {
      (*out)[id] = CollectedEntry{slot, a.unread, a.partial};
    } else if (code == CRVN_ERR_STG_FILE_FMTILLGL_EML || code == CRVN_ERR_STG_FILE_UNKNOWN_FORMAT_EML) {
      // The user's text may still be in there: the file is set aside under a
      // name no id maps to, never deleted; one bad file stops nothing.
      if (!SetAside(path)) continue;
      // The file has left its name by now, so the id can be given out again; had the rename
      // failed, the slot would have stayed in use.
      SetEntryLocked(kFree, id, 0);
    } else if (code == CRVN_ERR_STG_REPLACE_NO_FILE_EML) {
      if (plat::GetFileAttributes(path) != plat::INVALID_FILE_ATTRIBUTES) continue;  // made again meanwhile
      if (!SetEntryLocked(kFree, id, 0)) continue;
      RemoveDirIfEmptyLocked(id);
    } else {
      // Other errors do not prove the message lost, so recovery stops rather than free its slot.
      return false;
    }
  }
  // The number collected is taken as the truth: 12 collected against a count of 15 adds -3. The
  // signed casts keep that difference from wrapping.
  const uint32_t count = ids_.GetCount();
  if (out->size() != count) {
    uint32_t r = ids_.AddCount(static_cast<int32_t>(out->size()) - static_cast<int32_t>(count));
    if (r != CRVN_SUCCESS) return Fail(MapIdResult(r));
  }
  return true;
}

bool NXMessageSet::WriteNewMessage(const uint8_t* header, const std::string& text, uint32_t folderId, uint32_t* id,
                                   bool startWriteBack) {
  if (!table_) return Fail(CRVN_ERR_STG_FILEIO_FILE_OPEN_ENTRYTABLE);
  const std::string_view head(reinterpret_cast<const char*>(header), NXMessage::kHeaderSize);
  // Ids written but not committed still have free slots, so the table alone would show them as
  // available.
  auto pending = [this](uint32_t candidate) {
    return std::any_of(pending_.begin(), pending_.end(), [candidate](const Pending& p) { return p.id == candidate; });
  };
  for (uint32_t tries = 0; tries < kSlots; ++tries) {
    const uint32_t candidate = ids_.AllocateId();
    if (candidate > kMaxId || Slots(table_.get())[candidate] != kFreeSlot || pending(candidate)) continue;
    const std::u16string path = MessagePath(candidate);
    const std::u16string tmp = path + u"_tmp";
    // Header and text in one write, straight from the caller's buffer.
    bool opened = false;
    bool ok = plat::WriteWholeFile(tmp, {head, text}, &opened, startWriteBack);
    // A file that could not be opened for a reason other than a full disk is taken to lack its
    // directory, and the write is tried once more. Another writer may make the directory first, so
    // ERROR_ALREADY_EXISTS is no failure.
    if (!ok && !opened && plat::GetLastError() != plat::ERROR_DISK_FULL) {
      // The id's directory is made on its first message.
      if (!plat::CreateDirectory(ids_.GetDirPath(candidate)) && plat::GetLastError() != plat::ERROR_ALREADY_EXISTS)
        return Fail(nxstore::DiskFullOr(CRVN_ERR_STG_DATA_CREATE_DIR));
      ok = plat::WriteWholeFile(tmp, {head, text}, &opened, startWriteBack);
    }
    if (!ok && !opened) return Fail(nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_OPEN_EML));
    // The code is settled before DeleteFile can change the last error.
    uint32_t code = nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_WRITE_EML);
    if (!ok) {
      plat::DeleteFile(tmp);
      return Fail(code);
    }
    // Never onto an existing name: another process may have taken this id
    // meanwhile, and its message must survive.
    if (plat::MoveFile(tmp, path)) {
      // Joins pending_ only once the file has its final name, so AbortPending cannot delete a
      // message that another process stored under this id.
      pending_.push_back(Pending{candidate, folderId, {}});
      // A single save logs the file's content rather than syncing it.
      if (!startWriteBack && save_log_ && head.size() + text.size() < NXSaveLog::kLogBytes / 2) {
        // Content from half of kLogBytes upwards is not kept; the empty string left behind tells
        // PrepareCommit that this message cannot be logged.
        pending_.back().content.reserve(head.size() + text.size());
        pending_.back().content.append(head).append(text);
      }
      *id = candidate;
      return true;
    }
    // CRVN_SUCCESS here means that the name was taken meanwhile: the temporary file goes and the
    // loop tries another id. Other move errors end the call.
    code = plat::GetLastError() == plat::ERROR_ALREADY_EXISTS ? CRVN_SUCCESS : CRVN_ERR_STG_FILEIO_FILE_OPEN_EML;
    plat::DeleteFile(tmp);
    if (code != CRVN_SUCCESS) return Fail(code);
  }
  return false;  // every id is taken; no code for this case, as CreateMessage
}

// After the swap the caller holds the only list of these messages. AbortPending no longer reaches
// their files, so a failed commit must pass the list to AbortCommit.
std::vector<NXMessageSet::Pending> NXMessageSet::TakePending() {
  batch_space_.Forget();
  std::vector<Pending> taken;
  taken.swap(pending_);
  return taken;
}

// The count needs no undoing here, as it is touched only from PrepareCommit on.
void NXMessageSet::AbortPending() {
  batch_space_.Forget();
  // Files no slot and no list names yet: this batch's own.
  for (const Pending& p : pending_) NXGU_DeleteFileRetry(MessagePath(p.id));
  pending_.clear();
}

void NXMessageSet::StoreSlots(const std::vector<Pending>& pending, bool free) {
  // Through the file, in runs of adjacent ids: the page a commit's sync
  // wrote back then takes the next commit's slots without a write fault.
  uint32_t* slots = Slots(table_.get());
  std::vector<uint32_t> run;
  uint32_t first = 0;
  auto store = [&] {
    if (!run.empty() && !table_->Write(uint64_t{first} * 4, run.data(), run.size() * 4))
      std::copy(run.begin(), run.end(), slots + first);  // the view cannot fail
    run.clear();
  };
  for (const Pending& p : pending) {
    // A run ends where the next id does not follow on. Ids 7, 8, 9, 20 give two writes: 12 bytes
    // at offset 28, then 4 bytes at offset 80.
    if (!run.empty() && p.id != first + run.size()) store();
    if (run.empty()) first = p.id;
    run.push_back(free ? kFreeSlot : p.folderId);
  }
  // The last run has no later id to trigger its write; with an empty list this does nothing.
  store();
}

// The table lock stays held on return, also on an error code, so the same thread must go on to
// FinishCommit or AbortCommit.
uint32_t NXMessageSet::PrepareCommit(const std::vector<Pending>& taken, NXCommitSync* sync) {
  table_lock_->Lock();
  committing_ = true;
  uint32_t* slots = Slots(table_.get());
  // Checked for the whole list before one slot is written, so a clash leaves the table untouched.
  for (const Pending& p : taken)
    if (slots[p.id] != kFreeSlot) return CRVN_INT_SLOT_IN_USE;
  // Tells AbortCommit that there are slots to free. After a clash above it stays false, because
  // the slot found in use belongs to another message.
  slots_written_ = true;
  StoreSlots(taken, false);
  // With nothing in `sync` yet that must reach the disk first (a listener's
  // files), the slots are synced with the message files, not after them: a
  // slot that is on the disk before its file's text names a message that
  // loading sweeps (its save never returned), and the lists are swapped
  // only after both.
  slots_in_sync_ = sync->Empty();
  if (slots_in_sync_ && !taken.empty()) sync->AddFile(data_path_ + kTableName);
  for (const Pending& p : taken) {
    sync->AddFile(MessagePath(p.id));
    sync->AddFolder(ids_.GetDirPath(p.id));
    // One message without kept content turns logging off for the whole commit, not just for
    // itself.
    if (p.content.empty()) sync->SetLogging(false);
    sync->LogWhole(MessagePath(p.id), p.content);
    // The slot is logged as it lies in the little-endian table: folder 18 for id 300 becomes the
    // bytes 12 00 00 00 at offset 1200.
    const uint32_t slot = p.folderId;
    sync->LogRange(data_path_ + kTableName, uint64_t{p.id} * 4, std::string(reinterpret_cast<const char*>(&slot), 4));
  }
  const uint32_t r = MapIdResult(ids_.PrepareCount(static_cast<int32_t>(taken.size())));
  // DATA too: the id directories made for the messages, and the count
  // file's last swap.
  if (r == CRVN_SUCCESS) {
    // The new count still sits in the "_tmp" file, so that is what gets synced, while the log
    // records it under the final name.
    sync->AddFile(ids_.StatusPath() + u"_tmp");
    sync->AddFolder(data_path_);
    sync->LogWhole(ids_.StatusPath(), ids_.PreparedStatus());
  }
  return r;
}

// Gives back the lock PrepareCommit took, even when the count file's swap fails. The flags are
// cleared while it is still held.
uint32_t NXMessageSet::FinishCommit() {
  uint32_t r = MapIdResult(ids_.FinishCount());
  slots_written_ = false;
  committing_ = false;
  table_lock_->Unlock();
  return r;
}

// Locks the table once more for itself, which needs a lock that its holder can take again. The
// Unlock at the end gives back PrepareCommit's hold, and is skipped when there was none.
void NXMessageSet::AbortCommit(const std::vector<Pending>& taken) {
  plat::NamedMutexLock hold(*table_lock_);
  ids_.AbortCount();
  uint32_t* slots = table_ ? Slots(table_.get()) : nullptr;
  if (slots_written_ && slots) {
    std::vector<Pending> freed;
    // Only slots that still name this commit's folder are freed.
    for (const Pending& p : taken)
      if (slots[p.id] == p.folderId) freed.push_back(p);
    StoreSlots(freed, true);
  }
  for (const Pending& p : taken) NXGU_DeleteFileRetry(MessagePath(p.id));
  slots_written_ = false;
  if (committing_) {
    committing_ = false;
    table_lock_->Unlock();
  }
}

bool NXMessageSet::SyncCommit(const std::vector<Pending>& taken, const NXCommitSync& sync) {
  if (!sync.Run()) return false;
  // With slots_in_sync_ set, the table was among the files Run has synced. Otherwise the slots
  // follow now, after the files that had to reach the disk first.
  if (slots_in_sync_ || taken.empty() || !table_) return true;
  uint32_t first = kMaxId, last = 0;
  for (const Pending& p : taken) {
    first = std::min(first, p.id);
    last = std::max(last, p.id);
  }
  // Flushes directly rather than through FlushSlots, which would set the error word; this function
  // reports by the platform's last error.
  return table_->Flush(uint64_t{first} * 4, (uint64_t{last} - first + 1) * 4);
}

// Returns a copy, which may be out of date at once unless the caller holds table_lock() around the
// call and its use. An unmapped table gives an empty map, just like a store without messages.
std::map<uint32_t, uint32_t> NXMessageSet::UsedEntries() {
  std::map<uint32_t, uint32_t> used;
  plat::NamedMutexLock hold(*table_lock_);
  if (!table_) return used;
  const uint32_t* slots = Slots(table_.get());
  for (uint32_t id = 0; id <= kMaxId; ++id)
    if (slots[id] != kFreeSlot) used.emplace(id, slots[id]);
  return used;
}
