// Message list file of a folder; see the header. Thread- and process-safe
// through the named mutex (Load and Save excepted, as documented).
#include "corvane/store/NXMessageEntry.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXCommitSync.h"
#include "corvane/store/NXFileUtil.h"
#include "corvane/store/NXMessageStoreIO.h"
#include "platform/files/Files.h"
#include "platform/sync/NamedMutex.h"

namespace {

uint32_t MapPreOpen(uint32_t r) {
  switch (r) {
    case CRVN_INT_REPLACE_BAK_DELETE: return CRVN_ERR_STG_REPLACE_BAK_DELETE_MSGLIST;
    case CRVN_INT_REPLACE_BAK_RESTORE: return CRVN_ERR_STG_REPLACE_BAK_RESTORE_MSGLIST;
    case CRVN_INT_REPLACE_TMP_DELETE: return CRVN_ERR_STG_REPLACE_TMP_DELETE_MSGLIST;
    case CRVN_INT_REPLACE_TMP_MOVE: return CRVN_ERR_STG_REPLACE_TMP_MOVE_MSGLIST;
    case CRVN_INT_REPLACE_NO_FILE: return CRVN_ERR_STG_REPLACE_NO_FILE_MSGLIST;
    default: return r;
  }
}

uint32_t MapCommit(uint32_t r) {
  switch (r) {
    case CRVN_INT_REPLACE_BAK_MOVE: return CRVN_ERR_STG_REPLACE_BAK_MOVE_MSGLIST;
    case CRVN_INT_REPLACE_BAK_DELETE: return CRVN_ERR_STG_REPLACE_BAK_DELETE_MSGLIST;
    case CRVN_INT_REPLACE_TMP_MOVE: return CRVN_ERR_STG_REPLACE_TMP_MOVE_MSGLIST;
    default: return r;
  }
}

// Reads "%4X\t%d\t%d\r\n" records the way a C scanner does.
class LineScanner {
 public:
  static constexpr int kEnd = -1;
  explicit LineScanner(const std::string& text) : p_(text.data()), end_(text.data() + text.size()) {}

  // Number of fields read, or kEnd when only white space is left.
  int Next(uint32_t* id, int32_t* a, int32_t* b) {
    SkipSpace();
    if (Stop()) return kEnd;
    if (!Hex(id)) return 0;
    SkipSpace();
    if (!Decimal(a)) return 1;
    SkipSpace();
    if (!Decimal(b)) return 2;
    SkipSpace();
    return 3;
  }
  bool AtEnd() const { return p_ == end_; }

 private:
  bool Stop() const { return p_ == end_ || *p_ == 0; }
  void SkipSpace() {
    while (!Stop() && (*p_ == ' ' || (*p_ >= '\t' && *p_ <= '\r'))) ++p_;
  }
  bool Hex(uint32_t* out) {
    uint32_t v = 0;
    int n = 0;
    for (; n < 4 && !Stop(); ++n, ++p_) {
      char c = *p_;
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) break;
      v = v * 16 + static_cast<uint32_t>(d);
    }
    *out = v;
    return n > 0;
  }
  bool Decimal(int32_t* out) {
    bool neg = false;
    if (!Stop() && (*p_ == '-' || *p_ == '+')) neg = *p_++ == '-';
    int64_t v = 0;
    int n = 0;
    for (; !Stop() && *p_ >= '0' && *p_ <= '9'; ++n, ++p_) v = std::min<int64_t>(v * 10 + (*p_ - '0'), INT32_MAX);
    *out = static_cast<int32_t>(neg ? -v : v);
    return n > 0;
  }

  const char* p_;
  const char* end_;
};

// Appends "%04X\t%d\t%d\r\n" lines; by hand, as a list is formatted whole
// at every commit and snprintf made that the dearest step of a save.
void AppendLines(const std::vector<MessageEntryRec>& recs, std::string* text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const size_t start = text->size();
  text->resize(start + recs.size() * 16);  // 8 hex digits at most, then 8 bytes
  char* out = text->data() + start;
  for (const MessageEntryRec& r : recs) {
    int digits = 4;
    while (digits < 8 && (r.id >> (4 * digits)) != 0) ++digits;
    for (int d = digits - 1; d >= 0; --d) *out++ = kHex[(r.id >> (4 * d)) & 0xF];
    *out++ = '\t';
    *out++ = r.unread ? '1' : '0';
    *out++ = '\t';
    *out++ = r.partial ? '1' : '0';
    *out++ = '\r';
    *out++ = '\n';
  }
  text->resize(static_cast<size_t>(out - text->data()));
}

std::string Format(const std::vector<MessageEntryRec>& recs) {
  std::string text;
  AppendLines(recs, &text);
  return text;
}

}  // namespace

NXMessageEntry::NXMessageEntry() : lock_(std::make_unique<plat::NamedMutex>(u"NXMessageEntry Mutex")) {}
NXMessageEntry::~NXMessageEntry() = default;

uint32_t NXMessageEntry::Load(std::u16string_view path) {
  // Locked although the folder is still being built: the repair of an
  // interrupted rewrite must not meet another process's rewrite half-way.
  plat::NamedMutexLock hold(*lock_);
  path_ = path;
  known_ = false;
  const uint64_t change = plat::ChangeCount(path_);
  uint32_t r = ReadFile();
  if (r == CRVN_SUCCESS) Known(change);
  return r;
}

bool NXMessageEntry::MakeLostListEmpty(std::u16string_view path) {
  const std::u16string list(path);
  if (NXGU_RepairFile(list, list + u"_tmp") != CRVN_INT_REPLACE_NO_FILE) return true;
  return nxstore::ReplaceFileContent(list, {}, CRVN_ERR_STG_FILEIO_FILE_OPEN_MSGLIST,
                                     CRVN_ERR_STG_FILEIO_FILE_WRITE_MSGLIST) == CRVN_SUCCESS;
}

void NXMessageEntry::Known(uint64_t change) {
  seen_change_ = change;
  known_ = true;
}

uint32_t NXMessageEntry::ReadFile() {
  records_.clear();
  uint32_t r = NXGU_PreOpenFile(path_, path_ + u"_tmp");
  if (r != CRVN_SUCCESS) return MapPreOpen(r);
  std::string text;
  if (!nxstore::ReadWholeFile(path_, &text)) return nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_OPEN_MSGLIST);
  // The scanner's rules: at most four hex digits for the id, any white space
  // between fields; a flag is set only when its number is exactly 1. A NUL
  // byte ends the scan before the end of the file, like a read error.
  LineScanner scan(text);
  for (;;) {
    uint32_t id = 0;
    int32_t unread = 0, partial = 0;
    int fields = scan.Next(&id, &unread, &partial);
    if (fields == LineScanner::kEnd) break;
    if (fields < 3) return CRVN_ERR_STG_FILE_FMTILLGL_MSGLIST;
    records_.push_back(MessageEntryRec{0, id, static_cast<uint8_t>(unread == 1), static_cast<uint8_t>(partial == 1)});
  }
  if (!scan.AtEnd()) return CRVN_ERR_STG_FILEIO_FILE_READ_MSGLIST;
  if (gone_) std::erase_if(records_, [this](const MessageEntryRec& r) { return gone_(r.id); });
  return CRVN_SUCCESS;
}

void NXMessageEntry::Refresh() {
  const uint64_t change = plat::ChangeCount(path_);
  if (known_ && change == seen_change_) return;
  std::vector<MessageEntryRec> kept = records_;
  if (ReadFile() == CRVN_SUCCESS) {
    Known(change);
  } else {
    records_ = std::move(kept);
    known_ = false;
  }
}

uint32_t NXMessageEntry::Save() {
  uint32_t r = NXGU_PreOpenFile(path_, path_ + u"_tmp");
  if (r != CRVN_SUCCESS) return MapPreOpen(r);
  r = nxstore::ReplaceFileContent(path_, Format(records_), CRVN_ERR_STG_FILEIO_FILE_OPEN_MSGLIST,
                                  CRVN_ERR_STG_FILEIO_FILE_WRITE_MSGLIST);
  // After a failed save the file is not the list in memory: read it again.
  if (r == CRVN_SUCCESS) Known(plat::ChangeCount(path_));
  else known_ = false;
  return MapCommit(r);
}

uint32_t NXMessageEntry::Count() {
  plat::NamedMutexLock hold(*lock_);
  Refresh();
  return static_cast<uint32_t>(records_.size());
}

bool NXMessageEntry::Find(uint32_t id, MessageEntryRec* out) {
  plat::NamedMutexLock hold(*lock_);
  Refresh();
  auto it = std::find_if(records_.begin(), records_.end(), [id](const auto& r) { return r.id == id; });
  if (it == records_.end()) return false;
  if (out) *out = *it;
  return true;
}

bool NXMessageEntry::Contains(uint32_t id) { return Find(id, nullptr); }

uint32_t NXMessageEntry::CountUnread() {
  plat::NamedMutexLock hold(*lock_);
  Refresh();
  return static_cast<uint32_t>(std::count_if(records_.begin(), records_.end(), [](const auto& r) { return r.unread != 0; }));
}

uint32_t NXMessageEntry::SetFlags(uint32_t id, const MessageEntryRec& request) {
  plat::NamedMutexLock hold(*lock_);
  Refresh();
  auto it = std::find_if(records_.begin(), records_.end(), [id](const auto& r) { return r.id == id; });
  if (it == records_.end()) return CRVN_INT_NO_SUCH_MESSAGE;
  if (request.mask & 1) it->unread = request.unread;
  if (request.mask & 2) it->partial = request.partial;
  return Save();
}

uint32_t NXMessageEntry::SetFlagsMany(const std::vector<MessageEntryRec>& requests) {
  plat::NamedMutexLock hold(*lock_);
  Refresh();
  std::unordered_map<uint32_t, const MessageEntryRec*> wanted;
  for (const MessageEntryRec& q : requests) wanted.emplace(q.id, &q);
  bool any = false;
  for (MessageEntryRec& r : records_) {
    const auto it = wanted.find(r.id);
    if (it == wanted.end()) continue;
    if (it->second->mask & 1) r.unread = it->second->unread;
    if (it->second->mask & 2) r.partial = it->second->partial;
    wanted.erase(it);  // the first record with the id, as SetFlags
    any = true;
  }
  return any ? Save() : CRVN_SUCCESS;
}

uint32_t NXMessageEntry::Remove(uint32_t id) {
  plat::NamedMutexLock hold(*lock_);
  Refresh();
  auto it = std::find_if(records_.begin(), records_.end(), [id](const auto& r) { return r.id == id; });
  if (it == records_.end()) return CRVN_INT_NO_SUCH_MESSAGE;
  records_.erase(it);
  return Save();
}

uint32_t NXMessageEntry::RemoveMany(const std::vector<uint32_t>& ids) {
  if (ids.empty()) return CRVN_SUCCESS;
  plat::NamedMutexLock hold(*lock_);
  Refresh();
  bool erased = false;
  for (uint32_t id : ids) {
    auto it = std::find_if(records_.begin(), records_.end(), [id](const auto& r) { return r.id == id; });
    if (it != records_.end()) {
      records_.erase(it);
      erased = true;
    }
  }
  return erased ? Save() : CRVN_INT_NO_SUCH_MESSAGE;
}

uint32_t NXMessageEntry::Add(const MessageEntryRec& rec) { return AddMany({rec}); }

uint32_t NXMessageEntry::AddMany(const std::vector<MessageEntryRec>& recs) {
  plat::NamedMutexLock hold(*lock_);
  Refresh();
  for (MessageEntryRec r : recs) {
    r.mask = 0;
    records_.push_back(r);
  }
  return Save();
}

bool NXMessageEntry::GetEntries(const std::vector<uint32_t>& ids, std::vector<MessageEntryRec>* out) {
  plat::NamedMutexLock hold(*lock_);
  Refresh();
  bool found = false;
  for (uint32_t id : ids) {
    auto it = std::find_if(records_.begin(), records_.end(), [id](const auto& r) { return r.id == id; });
    if (it != records_.end()) {
      out->push_back(*it);
      found = true;
    }
  }
  return found;
}

bool NXMessageEntry::Replace(const std::vector<MessageEntryRec>& recs) { return Replace(recs, {}); }

bool NXMessageEntry::Replace(const std::vector<MessageEntryRec>& recs, const std::function<bool(uint32_t id)>& owns) {
  plat::NamedMutexLock hold(*lock_);
  if (owns) {
    Refresh();  // a damaged file keeps what was read of it
    std::vector<MessageEntryRec> listed;
    listed.swap(records_);
    std::unordered_set<uint32_t> seen;
    for (const MessageEntryRec& r : recs)
      if (owns(r.id) && seen.insert(r.id).second) records_.push_back(r);
    for (const MessageEntryRec& r : listed)
      if (!seen.count(r.id) && owns(r.id) && seen.insert(r.id).second) records_.push_back(r);
  } else {
    records_ = recs;
  }
  for (MessageEntryRec& r : records_) r.mask = 0;
  // Recovery rewrites a list that may be damaged or missing; it still goes
  // through the temporary file so that a cut leaves the old list or the new.
  NXGU_PreOpenFile(path_, path_ + u"_tmp");
  uint32_t r = MapCommit(nxstore::ReplaceFileContent(path_, Format(records_), CRVN_ERR_STG_FILEIO_FILE_OPEN_MSGLIST,
                                                     CRVN_ERR_STG_FILEIO_FILE_WRITE_MSGLIST));
  if (r != CRVN_SUCCESS) {
    known_ = false;
    SetCorvaneError(r);
    return false;
  }
  Known(plat::ChangeCount(path_));
  return true;
}

bool NXMessageEntry::GetIds(std::vector<uint32_t>* ids) {
  plat::NamedMutexLock hold(*lock_);
  Refresh();
  ids->clear();
  for (const auto& r : records_) ids->push_back(r.id);
  return true;
}

bool NXMessageEntry::GetPartialIds(std::vector<uint32_t>* ids) {
  plat::NamedMutexLock hold(*lock_);
  Refresh();
  for (const auto& r : records_)
    if (r.partial) ids->push_back(r.id);
  return true;
}

bool NXMessageEntry::GetUnreadIds(std::vector<uint32_t>* ids) {
  plat::NamedMutexLock hold(*lock_);
  Refresh();
  for (const auto& r : records_)
    if (r.unread) ids->push_back(r.id);
  return true;
}

void NXMessageEntry::AddPending(const MessageEntryRec& rec) {
  MessageEntryRec r = rec;
  r.mask = 0;
  pending_.push_back(r);
}

std::vector<MessageEntryRec> NXMessageEntry::TakePending() {
  std::vector<MessageEntryRec> taken;
  taken.swap(pending_);
  return taken;
}

uint32_t NXMessageEntry::PrepareCommit(const std::vector<MessageEntryRec>& taken, NXCommitSync* sync) {
  lock_->Lock();
  committing_ = true;
  uint32_t r = NXGU_PreOpenFile(path_, path_ + u"_tmp");
  if (r == CRVN_SUCCESS) {
    // Under the lock the list is read again only when another writer changed
    // it: the batch before this one left its list in memory.
    const uint64_t change = plat::ChangeCount(path_);
    if (!known_ || change != seen_change_) {
      r = ReadFile();
      if (r == CRVN_SUCCESS) Known(change);
      else known_ = false;
    }
  }
  if (r == CRVN_SUCCESS) {
    std::string text;
    text.reserve((records_.size() + taken.size()) * 12);
    AppendLines(records_, &text);
    AppendLines(taken, &text);
    r = nxstore::WriteTempFile(path_, text, CRVN_ERR_STG_FILEIO_FILE_OPEN_MSGLIST,
                               CRVN_ERR_STG_FILEIO_FILE_WRITE_MSGLIST);
    // The folder too: the swap of the last commit is made durable with it.
    if (r == CRVN_SUCCESS && sync) {
      sync->AddFile(path_ + u"_tmp");
      sync->AddFolder(nxstore::DirectoryOf(path_));
      sync->LogWhole(path_, std::move(text));
    }
  } else {
    r = MapPreOpen(r);
  }
  return r;
}

uint32_t NXMessageEntry::FinishCommit(const std::vector<MessageEntryRec>& taken) {
  uint32_t r = MapCommit(NXGU_SwapFile(path_, path_ + u"_tmp"));
  if (r == CRVN_SUCCESS) {
    records_.insert(records_.end(), taken.begin(), taken.end());
    Known(plat::ChangeCount(path_));
  } else {
    known_ = false;
  }
  committing_ = false;
  lock_->Unlock();
  return r;
}

void NXMessageEntry::AbortCommit() {
  if (!committing_) return;
  plat::DeleteFile(path_ + u"_tmp");  // ours: written under the lock still held
  committing_ = false;
  lock_->Unlock();
}
