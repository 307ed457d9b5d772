// Folder index file (".fld") of a standard folder; see the header. Locked
// operations hold the shared "NXFolderEntry Mutex" (recursive), including the
// save they trigger.
#include "corvane/store/NXFolderEntry.h"

#include <algorithm>
#include <cstdio>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/FolderErrorCodes.h"
#include "corvane/store/NXFileUtil.h"
#include "corvane/store/NXMessageStoreIO.h"
#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/sync/NamedMutex.h"
#include "platform/text/CodePage.h"

namespace {

uint32_t MapPreOpen(uint32_t r) {
  switch (r) {
    case CRVN_INT_REPLACE_BAK_DELETE: return CRVN_ERR_STG_REPLACE_BAK_DELETE_FLDLIST;
    case CRVN_INT_REPLACE_BAK_RESTORE: return CRVN_ERR_STG_REPLACE_BAK_RESTORE_FLDLIST;
    case CRVN_INT_REPLACE_TMP_DELETE: return CRVN_ERR_STG_REPLACE_TMP_DELETE_FLDLIST;
    case CRVN_INT_REPLACE_TMP_MOVE: return CRVN_ERR_STG_REPLACE_TMP_MOVE_FLDLIST;
    case CRVN_INT_REPLACE_NO_FILE: return CRVN_ERR_STG_REPLACE_NO_FILE_FLDLIST;
    default: return r;
  }
}

uint32_t MapCommit(uint32_t r) {
  switch (r) {
    case CRVN_INT_REPLACE_BAK_MOVE: return CRVN_ERR_STG_REPLACE_BAK_MOVE_FLDLIST;
    case CRVN_INT_REPLACE_BAK_DELETE: return CRVN_ERR_STG_REPLACE_BAK_DELETE_FLDLIST;
    case CRVN_INT_REPLACE_TMP_MOVE: return CRVN_ERR_STG_REPLACE_TMP_MOVE_FLDLIST;
    default: return r;
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One line as a 260-byte line reader hands it out: up to and including '\n',
// at most kMaxLineBytes bytes (a longer line comes in pieces).
std::string_view NextLine(std::string_view text, size_t* at) {
  size_t start = *at;
  size_t limit = std::min(text.size(), start + NXFolderEntry::kMaxLineBytes);
  size_t end = start;
  while (end < limit && text[end] != '\n') ++end;
  if (end < limit) ++end;  // take the '\n'
  *at = end;
  return text.substr(start, end - start);
}

bool ParseLine(std::string_view line, FolderEntryRec* rec) {
  if (line.size() < 7 || line[4] != '\t') return false;
  uint32_t id = 0;
  for (int i = 0; i < 4; ++i) {
    int d = HexDigit(line[i]);
    if (d < 0) return false;
    id = id * 16 + static_cast<uint32_t>(d);
  }
  if (line.substr(line.size() - 2) != "\r\n") return false;
  std::string_view name = line.substr(5, line.size() - 7);
  if (name.find('\0') != std::string_view::npos) return false;
  rec->mask = 0;
  rec->id = id;
  rec->name.clear();
  if (name.empty()) return true;
  int n = plat::MultiByteToWideChar(plat::CP_932, plat::MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()),
                                    nullptr, 0);
  if (n <= 0) return false;
  rec->name.resize(static_cast<size_t>(n));
  return plat::MultiByteToWideChar(plat::CP_932, plat::MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()),
                                   rec->name.data(), n) == n;
}

// The name in code page 932; false when a character has no code there.
bool ToCodePage(std::u16string_view name, std::string* out) {
  out->clear();
  if (name.empty()) return true;
  bool lossy = false;
  int n = plat::WideCharToMultiByte(plat::CP_932, 0, name.data(), static_cast<int>(name.size()), nullptr, 0, nullptr,
                                    &lossy);
  if (n <= 0 || lossy) return false;
  out->resize(static_cast<size_t>(n));
  n = plat::WideCharToMultiByte(plat::CP_932, 0, name.data(), static_cast<int>(name.size()), out->data(), n, nullptr,
                                &lossy);
  return n > 0 && !lossy;
}

}  // namespace

NXFolderEntry::NXFolderEntry() : lock_(std::make_unique<plat::NamedMutex>(u"NXFolderEntry Mutex")) {}
NXFolderEntry::~NXFolderEntry() = default;

bool NXFolderEntry::IsStorableName(std::u16string_view name) {
  // A line break or NUL would end the line early and make the whole index
  // unreadable; so would a name longer than a line can carry.
  if (name.find_first_of(std::u16string_view(u"\0\r\n", 3)) != std::u16string_view::npos) return false;
  std::string bytes;
  return ToCodePage(name, &bytes) && bytes.size() <= kMaxNameBytes;
}

std::vector<FolderEntryRec> NXFolderEntry::Salvage(std::string_view text, std::vector<uint32_t>* unnamed) {
  std::vector<FolderEntryRec> records;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(at, end - at);
    at = end;
    FolderEntryRec rec;
    if (line.size() <= kMaxLineBytes && ParseLine(line, &rec)) {
      records.push_back(std::move(rec));
      continue;
    }
    if (line.size() < 5 || line[4] != '\t') continue;
    uint32_t id = 0;
    bool hex = true;
    for (int i = 0; i < 4 && hex; ++i) {
      const int d = HexDigit(line[i]);
      hex = d >= 0;
      id = id * 16 + static_cast<uint32_t>(d);
    }
    if (!hex) continue;
    records.push_back(FolderEntryRec{0, id, {}});
    if (unnamed) unnamed->push_back(id);
  }
  return records;
}

uint32_t NXFolderEntry::Load(std::u16string_view path) {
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

void NXFolderEntry::Known(uint64_t change) {
  seen_change_ = change;
  known_ = true;
}

uint32_t NXFolderEntry::ReadFile() {
  records_.clear();
  uint32_t r = NXGU_PreOpenFile(path_, path_ + u"_tmp");
  if (r != CRVN_SUCCESS) return MapPreOpen(r);
  std::string text;
  if (!nxstore::ReadWholeFile(path_, &text)) {
    if (plat::GetLastError() == plat::ERROR_INVALID_DATA) return CRVN_ERR_STG_FILEIO_FILE_READ_FLDLIST;
    return nxstore::DiskFullOr(CRVN_ERR_STG_FILEIO_FILE_OPEN_FLDLIST);
  }
  size_t at = 0;
  while (at < text.size()) {
    FolderEntryRec rec;
    if (!ParseLine(NextLine(text, &at), &rec)) return CRVN_ERR_STG_FILE_FMTILLGL_FLDLIST;
    records_.push_back(std::move(rec));
  }
  return CRVN_SUCCESS;
}

// A list that cannot be read again stays as it was; the next call tries again.
void NXFolderEntry::Refresh() {
  if (path_.empty()) return;
  const uint64_t change = plat::ChangeCount(path_);
  if (known_ && change == seen_change_) return;
  std::vector<FolderEntryRec> kept = records_;
  if (ReadFile() == CRVN_SUCCESS) {
    Known(change);
  } else {
    records_ = std::move(kept);
    known_ = false;
  }
}

uint32_t NXFolderEntry::Save() {
  uint32_t r = NXGU_PreOpenFile(path_, path_ + u"_tmp");
  if (r != CRVN_SUCCESS) return MapPreOpen(r);
  std::string content;
  std::string name;
  char head[8];
  for (const FolderEntryRec& rec : records_) {
    // A name that cannot be converted is written as far as the code page
    // goes; create and rename refuse such names before they get here.
    if (!ToCodePage(rec.name, &name)) name = plat::WideToSjis(rec.name);
    std::snprintf(head, sizeof head, "%04X\t", rec.id & 0xFFFF);
    content.append(head).append(name).append("\r\n");
  }
  r = nxstore::ReplaceFileContent(path_, content, CRVN_ERR_STG_FILEIO_FILE_OPEN_FLDLIST,
                                  CRVN_ERR_STG_FILEIO_FILE_WRITE_FLDLIST);
  // After a failed save the file is not the list in memory: read it again.
  if (r == CRVN_SUCCESS) Known(plat::ChangeCount(path_));
  else known_ = false;
  return MapCommit(r);
}

bool NXFolderEntry::Exists(uint32_t id) {
  plat::NamedMutexLock hold(*lock_);
  Refresh();
  return std::any_of(records_.begin(), records_.end(), [id](const auto& r) { return r.id == id; });
}

bool NXFolderEntry::Get(uint32_t id, FolderEntryRec* record) {
  plat::NamedMutexLock hold(*lock_);
  Refresh();
  auto it = std::find_if(records_.begin(), records_.end(), [id](const auto& r) { return r.id == id; });
  if (it == records_.end()) return false;
  if (record) *record = *it;
  return true;
}

uint32_t NXFolderEntry::Update(uint32_t id, const FolderEntryRec& record) {
  plat::NamedMutexLock hold(*lock_);
  Refresh();
  auto it = std::find_if(records_.begin(), records_.end(), [id](const auto& r) { return r.id == id; });
  if (it == records_.end()) return CRVN_INT_NOT_A_CHILD;
  if (record.mask & 1) it->name = record.name;
  return Save();
}

uint32_t NXFolderEntry::Remove(uint32_t id) {
  plat::NamedMutexLock hold(*lock_);
  Refresh();
  auto it = std::find_if(records_.begin(), records_.end(), [id](const auto& r) { return r.id == id; });
  if (it == records_.end()) return CRVN_INT_NOT_A_CHILD;
  records_.erase(it);
  return Save();
}

uint32_t NXFolderEntry::Add(const FolderEntryRec& record) {
  plat::NamedMutexLock hold(*lock_);
  Refresh();
  FolderEntryRec stored = record;
  stored.mask = 0;
  records_.push_back(std::move(stored));
  return Save();
}

bool NXFolderEntry::GetIds(std::vector<uint32_t>* ids) {
  plat::NamedMutexLock hold(*lock_);
  Refresh();
  ids->clear();
  for (const FolderEntryRec& r : records_) ids->push_back(r.id);
  return true;
}

void NXFolderEntry::Restore(std::vector<FolderEntryRec> records) {
  plat::NamedMutexLock hold(*lock_);
  records_ = std::move(records);
  if (!path_.empty()) Known(plat::ChangeCount(path_));
}
