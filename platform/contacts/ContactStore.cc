#include "platform/contacts/ContactStore.h"

#include <algorithm>
#include <cstdio>

#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/sync/NamedMutex.h"

namespace plat {
namespace {

NamedMutex& StoreMutex() {
  static auto* mutex = new NamedMutex(u"Contacts Mutex");
  return *mutex;
}

const std::u16string kTmp = std::u16string(ContactStore::kPath) + u"_tmp";
const std::u16string kBak = std::u16string(ContactStore::kPath) + u"_bak";

bool Exists(const std::u16string& path) { return GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES; }

// What an interrupted swap left: the target back from "_bak" (the old
// content, complete) or else from "_tmp" (forced to disk before any swap);
// leftovers beside a present target go.
bool Repair() {
  const std::u16string target = ContactStore::kPath;
  if (!Exists(target)) {
    if (Exists(kBak)) {
      if (!MoveFile(kBak, target)) return false;
    } else if (Exists(kTmp)) {
      if (!MoveFile(kTmp, target)) return false;
    }
  }
  if (Exists(target)) {
    if (Exists(kTmp) && !DeleteFile(kTmp)) return false;
    if (Exists(kBak) && !DeleteFile(kBak)) return false;
  }
  return true;
}

bool ReadAll(const std::u16string& path, size_t limit, std::string* out) {
  std::FILE* f = WFopen(path, u"rb");
  if (!f) return false;
  out->clear();
  char buf[65536];
  size_t n;
  // One byte past the limit tells that the file is longer.
  while (out->size() <= limit && (n = std::fread(buf, 1, sizeof(buf), f)) > 0) out->append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) SetLastError(ERROR_INVALID_DATA);
  if (out->size() > limit + 1) out->resize(limit + 1);
  return ok;
}

}  // namespace

bool ContactStore::Refresh() {
  NamedMutexLock lock(StoreMutex());
  if (!lock.locked()) return false;
  uint64_t count = ChangeCount(kPath);
  if (loaded_ && count == changeCount_) return true;
  if (!Repair()) return false;
  std::string bytes;
  vcard::Limits limits;
  if (!Exists(kPath)) {
    bytes.clear();
  } else if (!ReadAll(kPath, limits.maxFileBytes, &bytes)) {
    return false;
  }
  bytes_ = std::move(bytes);
  parsed_ = vcard::Parse(bytes_, limits);
  changeCount_ = ChangeCount(kPath);
  loaded_ = true;
  return true;
}

const vcard::Card* ContactStore::Find(uint32_t oid) const {
  for (const auto& card : parsed_.cards)
    if (card.oid == oid) return &card;
  return nullptr;
}

bool ContactStore::Add(vcard::Card* card) {
  NamedMutexLock lock(StoreMutex());  // from the read to the write
  if (!lock.locked() || !Refresh()) return false;
  uint32_t highest = 0;
  for (const auto& c : parsed_.cards)
    if (c.oid < vcard::kAssignedOidBase) highest = std::max(highest, c.oid);
  if (highest + 1 >= vcard::kAssignedOidBase) {
    SetLastError(ERROR_FILE_TOO_LARGE);
    return false;
  }
  card->oid = highest + 1;
  std::string bytes = bytes_;
  if (!bytes.empty() && bytes.back() != '\n') bytes += "\r\n";
  bytes += vcard::Serialize(*card);
  return Write(bytes);
}

bool ContactStore::Update(const vcard::Card& card) {
  NamedMutexLock lock(StoreMutex());
  if (!lock.locked() || !Refresh()) return false;
  const vcard::Card* old = Find(card.oid);
  if (!old) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  std::string bytes = bytes_.substr(0, old->begin);
  bytes += vcard::Rewrite(std::string_view(bytes_).substr(old->begin, old->end - old->begin), card);
  bytes += bytes_.substr(old->end);
  return Write(bytes);
}

bool ContactStore::Write(const std::string& bytes) {
  if (parsed_.truncated || bytes.size() > vcard::Limits().maxFileBytes) {
    SetLastError(ERROR_FILE_TOO_LARGE);
    return false;
  }
  NamedMutexLock lock(StoreMutex());
  if (!lock.locked()) return false;
  // Another process may have written since the caller's read: start again.
  if (ChangeCount(kPath) != changeCount_) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
  }
  for (std::u16string_view dir : {u"\\Application Data", u"\\Application Data\\Contacts"})
    if (!Exists(std::u16string(dir)) && !CreateDirectory(dir)) return false;
  if (!Repair()) return false;
  std::FILE* f = WFopen(kTmp, u"wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && FlushToDisk(f);
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_DISK_FULL);
    DeleteFile(kTmp);
    return false;
  }
  const std::u16string target = kPath;
  if (Exists(target) && !MoveFile(target, kBak)) return false;
  if (!MoveFile(kTmp, target)) return false;
  DeleteFile(kBak);
  SyncDirectory(u"\\Application Data\\Contacts");
  bytes_ = bytes;
  parsed_ = vcard::Parse(bytes_);
  changeCount_ = ChangeCount(kPath);
  return true;
}

}  // namespace plat
