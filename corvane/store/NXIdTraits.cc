// Id allocator and store paths; see the header. Thread-safe through the
// named mutex for allocation and counts; Load/Save run under the owner's care.
#include "corvane/store/NXIdTraits.h"

#include <cstdio>
#include <cstdlib>

#include "corvane/store/CorvaneErrorCodes.h"
#include "corvane/store/NXFileUtil.h"
#include "corvane/store/NXMessageStoreIO.h"
#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/sync/NamedMutex.h"

namespace {

// Begins with its own backslash, so it is appended directly to a root that has none at its end.
constexpr char16_t kStatusName[] = u"\\Status.txt";

// Parses "<hex>\t<hex>" where the tab may be any white space. The count of a
// full id space (0x10000) needs ten characters, so the whole line is read.
bool ParseStatus(const char* text, uint32_t* next, uint32_t* count) {
  // The results go through locals, so the caller's numbers stay untouched unless both fields
  // parse. "001A\t3" gives 0x1A and 3.
  unsigned int a = 0, b = 0;
  if (std::sscanf(text, "%X %X", &a, &b) != 2) return false;
  *next = a;
  *count = b;
  return true;
}

// Uses the low eight bits only, always as two digits: 5 gives "05".
std::u16string Hex2(uint32_t v) {
  static const char16_t digits[] = u"0123456789ABCDEF";
  return {digits[(v >> 4) & 0xF], digits[v & 0xF]};
}

}  // namespace

NXIdTraits::NXIdTraits() : lock_(std::make_unique<plat::NamedMutex>(u"NXIdTraits Mutex")) {}
// Defined here because the header only forward-declares NamedMutex, and unique_ptr needs the
// complete type to delete it.
NXIdTraits::~NXIdTraits() = default;

uint32_t NXIdTraits::ReadStatusFile(uint32_t* next, uint32_t* count) const {
  const std::u16string file = root_ + kStatusName;
  std::FILE* f = plat::WFopen(file, u"rb");
  if (!f) return CRVN_INT_ID_FILE_OPEN;
  char buf[32] = {};
  // At most 31 bytes are read, which leaves room for the terminator at buf[n]. A short read is
  // normal, so ferror decides whether reading failed; an empty file is turned down by ParseStatus.
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  buf[n] = 0;
  if (failed || !ParseStatus(buf, next, count)) return CRVN_INT_ID_FILE_READ;
  return CRVN_SUCCESS;
}

uint32_t NXIdTraits::LoadStatus(std::u16string_view root, uint32_t maxId) {
  // The pre-open may repair the file: not while another process rewrites it.
  plat::NamedMutexLock hold(*lock_);
  // ReadStatusFile builds its path from root_, so the new root is set before the read and the old
  // one kept for a failure.
  const std::u16string saved_root = root_;
  root_ = root;
  const std::u16string file = root_ + kStatusName;
  uint32_t r = NXGU_PreOpenFile(file, file + u"_tmp");
  uint32_t next = 0, count = 0;
  // Taken before the read: if the file changes in between, the stored value is already out of date
  // and the next refresh reads again instead of missing the change.
  const uint64_t change = plat::ChangeCount(file);
  if (r == CRVN_SUCCESS) r = ReadStatusFile(&next, &count);
  if (r != CRVN_SUCCESS) {
    root_ = saved_root;
    known_ = false;
    return r;
  }
  SetNextId(next);
  saved_next_ = next;
  count_ = count;
  max_id_ = maxId;
  known_ = true;
  seen_change_ = change;
  return CRVN_SUCCESS;
}

// Called after this object's own successful write, so that RefreshFromFile does not take that
// write for someone else's.
void NXIdTraits::Known(const std::u16string& file) {
  seen_change_ = plat::ChangeCount(file);
  known_ = true;
}

void NXIdTraits::RefreshFromFile(const std::u16string& file) {
  const uint64_t change = plat::ChangeCount(file);
  if (known_ && change == seen_change_) return;
  uint32_t next = 0, count = 0;
  if (NXGU_PreOpenFile(file, file + u"_tmp") == CRVN_SUCCESS && ReadStatusFile(&next, &count) == CRVN_SUCCESS) {
    count_ = count;
    // The counter in memory may be ahead of the file through AllocateId. With 5 last seen in the
    // file and 8 in memory, a file still at 5 leaves the 8 alone, while a file at 9 replaces it.
    if (next != saved_next_) SetNextId(next);
    saved_next_ = next;
    known_ = true;
    seen_change_ = change;
  }
}

// Takes no lock itself; AddCount and RebuildStatus call it with the named mutex held.
uint32_t NXIdTraits::SaveStatus() {
  const std::u16string file = root_ + kStatusName;
  const std::u16string tmp = file + u"_tmp";
  uint32_t r = NXGU_PreOpenFile(file, tmp);
  if (r != CRVN_SUCCESS) {
    known_ = false;  // the count in memory is not the file's
    return r;
  }
  char text[32];
  const uint32_t next = GetNextId();
  // A next id of 0x1A and a count of 3 give "001A\t3". Two full 32-bit values need 17 characters,
  // so the buffer suffices.
  int len = std::snprintf(text, sizeof text, "%04X\t%X", next, count_);
  // A full disk is reported as such, so callers can tell the user why.
  r = nxstore::ReplaceFileContent(file, std::string_view(text, static_cast<size_t>(len)), CRVN_INT_ID_FILE_OPEN,
                                  CRVN_INT_ID_FILE_WRITE);
  if (r == CRVN_SUCCESS) {
    saved_next_ = next;
    Known(file);
  } else {
    known_ = false;
  }
  return r;
}

// The inner block ends before LoadStatus is called, so the named mutex is released before
// LoadStatus takes it again.
uint32_t NXIdTraits::RebuildStatus(std::u16string_view root, uint32_t maxId, uint32_t count) {
  {
    plat::NamedMutexLock hold(*lock_);
    const std::u16string saved_root = root_;
    root_ = root;
    const std::u16string file = root_ + kStatusName;
    // The replacement needs a file to replace: an empty one stands in.
    if (plat::GetFileAttributes(file) == plat::INVALID_FILE_ATTRIBUTES) {
      std::FILE* f = plat::WFopen(file, u"wb");
      if (!f) {
        root_ = saved_root;
        return nxstore::DiskFullOr(CRVN_INT_ID_FILE_OPEN);
      }
      std::fclose(f);
    }
    // SaveStatus writes whatever the members hold, so both numbers must be set before it runs.
    SetNextId(0);
    count_ = count;
    max_id_ = maxId;
    const uint32_t r = SaveStatus();
    if (r != CRVN_SUCCESS) {
      root_ = saved_root;
      return r;
    }
  }
  return LoadStatus(root, maxId);
}

uint32_t NXIdTraits::CreateRoot(std::u16string_view root) {
  const std::u16string dir(root);
  if (!plat::CreateDirectory(dir)) {
    uint32_t e = plat::GetLastError();
    if (e == plat::ERROR_ALREADY_EXISTS) return CRVN_INT_ID_ROOT_EXISTS;
    return e == plat::ERROR_DISK_FULL ? CRVN_ERR_STG_DISK_FULL : CRVN_INT_ID_ROOT_CREATE;
  }
  const std::u16string file = dir + kStatusName;
  // The "x" makes creation exclusive: a file that already exists is an error and is not truncated.
  std::FILE* f = plat::WFopen(file, u"wbx");
  if (!f) {
    // The error is fetched before RemoveDirectory can replace it. The directory is removed so that
    // another try does not end in CRVN_INT_ID_ROOT_EXISTS.
    uint32_t e = plat::GetLastError();
    plat::RemoveDirectory(dir);
    return e == plat::ERROR_DISK_FULL ? CRVN_ERR_STG_DISK_FULL : CRVN_INT_ID_FILE_OPEN;
  }
  static const char kFresh[] = "0000\t0";
  // Six bytes are four digits, the TAB and one digit, without the string's terminator.
  bool ok = std::fwrite(kFresh, 1, 6, f) == 6;
  // The call stands left of "&& ok" so that it runs even after a failed write; the fclose below is
  // ordered the same way, or the file would stay open.
  ok = plat::FlushToDisk(f) && ok;
  uint32_t e = plat::GetLastError();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    plat::DeleteFile(file);
    return e == plat::ERROR_DISK_FULL ? CRVN_ERR_STG_DISK_FULL : CRVN_INT_ID_FILE_WRITE;
  }
  plat::SyncDirectory(dir);
  return CRVN_SUCCESS;
}

uint32_t NXIdTraits::GetNextId() const {
  std::lock_guard<std::mutex> hold(next_mutex_);
  return next_id_;
}

void NXIdTraits::SetNextId(uint32_t next) {
  std::lock_guard<std::mutex> hold(next_mutex_);
  next_id_ = next;
}

uint32_t NXIdTraits::AllocateId() {
  std::lock_guard<std::mutex> hold(next_mutex_);
  uint32_t r = next_id_;
  // With a maximum of 0xFFFF, the call that returns 0xFFFF sets the counter to 0.
  next_id_ = r + 1 > max_id_ ? 0 : r + 1;
  return r;
}

// Returns the number in memory without looking at the file, so another process's change shows only
// after a refresh.
uint32_t NXIdTraits::GetCount() {
  plat::NamedMutexLock hold(*lock_);
  return count_;
}

uint32_t NXIdTraits::AddCount(int32_t delta) {
  plat::NamedMutexLock hold(*lock_);
  // Another process may have changed the count since we read it: start from
  // the file's value, and take its next id when someone else moved it on.
  RefreshFromFile(root_ + kStatusName);
  // Added as signed 64-bit so that a negative delta subtracts: 3 and -1 give 2.
  count_ = static_cast<uint32_t>(static_cast<int64_t>(count_) + delta);
  return SaveStatus();
}

std::u16string NXIdTraits::StatusPath() const { return root_ + kStatusName; }

std::u16string NXIdTraits::GetDirPath(uint32_t id) const { return root_ + u"\\" + Hex2(id & 0xFF); }

// With the low byte as directory, consecutive ids fall into different directories: 1 is 01\00 and
// 2 is 02\00.
std::u16string NXIdTraits::GetPath(uint32_t id) const { return GetDirPath(id) + u"\\" + Hex2(id >> 8); }

// Started at 0 with a maximum of 0xFFFF, it yields 1 to 0xFF and then false. The caller handles
// directory 0 itself, and the counter cannot wrap because it is below the limit when advanced.
bool NXIdTraits::NextLowByte(uint8_t& counter) const {
  if (counter < (max_id_ & 0xFF)) {
    ++counter;
    return true;
  }
  return false;
}

// Returns with the named mutex held, on failure too, so each call must be followed by FinishCount
// or AbortCount.
uint32_t NXIdTraits::PrepareCount(int32_t delta) {
  lock_->Lock();
  counting_ = true;
  const std::u16string file = root_ + kStatusName;
  uint32_t r = NXGU_PreOpenFile(file, file + u"_tmp");
  if (r != CRVN_SUCCESS) return r;
  RefreshFromFile(file);
  // The new numbers are kept apart from count_, which stays at the file's value until the swap
  // succeeds.
  prepared_count_ = static_cast<uint32_t>(static_cast<int64_t>(count_) + delta);
  prepared_next_ = GetNextId();
  char text[32];
  int len = std::snprintf(text, sizeof text, "%04X\t%X", prepared_next_, prepared_count_);
  prepared_text_.assign(text, static_cast<size_t>(len));
  return nxstore::WriteTempFile(file, prepared_text_, CRVN_INT_ID_FILE_OPEN, CRVN_INT_ID_FILE_WRITE);
}

// Must follow PrepareCount, since it unlocks without testing counting_.
uint32_t NXIdTraits::FinishCount() {
  const std::u16string file = root_ + kStatusName;
  uint32_t r = NXGU_SwapFile(file, file + u"_tmp");
  if (r == CRVN_SUCCESS) {
    count_ = prepared_count_;
    // Uses the next id that was written, not the current one: AllocateId may have advanced the
    // counter since PrepareCount.
    saved_next_ = prepared_next_;
    Known(file);
  } else {
    // After a failed swap the numbers in memory are not relied on; the next refresh reads the file
    // again.
    known_ = false;
  }
  counting_ = false;
  lock_->Unlock();
  return r;
}

void NXIdTraits::AbortCount() {
  // Makes the call harmless when nothing was prepared or FinishCount has already released the
  // lock.
  if (!counting_) return;
  plat::DeleteFile(root_ + kStatusName + u"_tmp");
  // Cleared while the lock is still held, as PrepareCount sets it only after locking.
  counting_ = false;
  lock_->Unlock();
}
