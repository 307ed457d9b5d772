// The scrambled settings-file format: a lone byte-order-mark line, a key line
// scrambled under the format's fixed key, then name=value lines scrambled
// under the per-file key. Files are small, so each call reads the whole file.
#include "corvane/store/NXProfileManipulator.h"

#include <cstdio>
#include <random>

#include "corvane/store/AccountErrorCodes.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXCommitSync.h"
#include "corvane/store/NXFileUtil.h"
#include "platform/debug/DebugOutput.h"
#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/sync/NamedMutex.h"
#include "platform/time/Time.h"

namespace {

// The transform maps a unit u >= kBase to ((key + kOffset - u) mod kModulus)
// + kBase. On [kBase, 0xFFFF] that is its own inverse for every key, and its
// results never fall below kBase, so no encoded unit is CR or LF. Units
// below kBase (control characters) pass unchanged; CR and LF are never
// stored inside a line.
constexpr int32_t kInitialKey = 0x2A57;
constexpr int32_t kOffset = 0x1D3B;
constexpr int32_t kModulus = 0xFFE0;
constexpr int32_t kBase = 0x20;
constexpr uint32_t kMaxFileKey = 9999;
constexpr std::u16string_view kKeyPrefix = u"key1=";
constexpr int kReplaceRetries = 100;

void Transform(std::u16string& line, int32_t key) {
  for (char16_t& unit : line) {
    const int32_t u = unit;
    if (u < kBase) continue;
    int32_t r = (key + kOffset - u) % kModulus;
    if (r < 0) r += kModulus;
    unit = static_cast<char16_t>(r + kBase);
  }
}

// Keys read from a file are reduced into [0, kModulus): the transform only
// depends on the key modulo kModulus, and the sum above cannot overflow.
int32_t ParseKey(std::u16string_view digits) {
  uint64_t v = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') break;
    v = (v * 10 + static_cast<uint64_t>(c - u'0')) % kModulus;
  }
  return static_cast<int32_t>(v);
}

uint32_t NewFileKey() {
  static thread_local std::mt19937 gen{std::random_device{}()};
  return std::uniform_int_distribution<uint32_t>(1, kMaxFileKey)(gen);
}

bool HasLineBreak(std::u16string_view s) {
  return s.find(u'\r') != std::u16string_view::npos || s.find(u'\n') != std::u16string_view::npos;
}

// The units of the file split into lines without their line ends. A trailing
// odd byte (a file cut short) is ignored.
bool ReadLines(std::FILE* file, std::vector<std::u16string>* lines) {
  std::string bytes;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) bytes.append(buf, n);
  if (std::ferror(file)) return false;
  std::u16string cur;
  bool open_line = false;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t unit = static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                                static_cast<uint8_t>(bytes[i + 1]) << 8);
    if (unit == u'\n') {
      if (!cur.empty() && cur.back() == u'\r') cur.pop_back();
      lines->push_back(std::move(cur));
      cur.clear();
      open_line = false;
    } else {
      cur.push_back(unit);
      open_line = true;
    }
  }
  if (open_line) {
    if (!cur.empty() && cur.back() == u'\r') cur.pop_back();
    lines->push_back(std::move(cur));
  }
  return true;
}

void AppendUnits(std::string* out, std::u16string_view units) { *out += NXGU_Utf16LeBytes(units); }

std::string EncodeLine(std::u16string line, int32_t key, bool lineEnd) {
  Transform(line, key);
  std::string out;
  AppendUnits(&out, line);
  if (lineEnd) AppendUnits(&out, u"\r\n");
  return out;
}

// A write that failed for want of room says so: the person can make room,
// where any other write failure ends the program.
uint32_t NoRoomOr(uint32_t noRoom, uint32_t otherwise) {
  return plat::GetLastError() == plat::ERROR_DISK_FULL ? noRoom : otherwise;
}

bool WriteBytes(std::FILE* file, const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

bool IsKeyLine(std::u16string_view line) { return line.substr(0, kKeyPrefix.size()) == kKeyPrefix; }

// True when the decoded line is an entry for `name`: it begins with the name
// and "=" follows it directly.
bool IsEntryOf(std::u16string_view line, std::u16string_view name) {
  return line.size() > name.size() && line[name.size()] == u'=' && line.substr(0, name.size()) == name;
}

bool Exists(std::u16string_view path) {
  return plat::GetFileAttributes(path) != plat::INVALID_FILE_ATTRIBUTES;
}

// Replaces the file by its rewritten copy, made durable by the caller, in one
// rename, retrying while the file is busy.
bool ReplaceWithTemp(std::u16string_view path, std::u16string_view tmp) {
  if (plat::MoveFileReplace(tmp, path)) return true;
  for (int retry = 1; retry <= kReplaceRetries; ++retry) {
    if (plat::GetLastError() != plat::ERROR_SHARING_VIOLATION) return false;
    char line[80];
    std::snprintf(line, sizeof line, " Retry DeleteAndRenameFile():(%d) /// Reason: file busy\r\n", retry);
    plat::OutputDebugStringA(line);
    plat::Sleep(1);
    if (plat::MoveFileReplace(tmp, path)) return true;
  }
  return false;
}

bool StoreHasRoomFor(std::u16string_view path) {
  uint64_t size = 0;
  uint64_t free_bytes = 0;
  if (!plat::GetFileSize(path, &size)) size = 0;
  return NXGU_StoreFreeSpace(&free_bytes) && free_bytes > size + kNXProfileFreeFloor;
}

uint32_t ParseUInt(std::u16string_view text, uint32_t def) {
  // Unsigned decimal as the C library reads it: leading digits, saturating.
  uint64_t v = 0;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  bool any = false;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    any = true;
    v = v * 10 + static_cast<uint64_t>(text[i] - u'0');
    if (v > 0xFFFFFFFFull) v = 0x100000000ull;
  }
  uint32_t result = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
  if (negative && v <= 0xFFFFFFFFull) result = 0u - result;
  if (!any) result = 0;
  // "0" is a value; a 0 from anything else ("", "00", "x") is not.
  if (result == 0 && text.size() != 1) return def;
  return result;
}

bool ParseFlag(std::u16string_view text, bool def) {
  if (text == u"1") return true;
  if (text == u"0") return false;
  return def;
}

std::u16string ToDecimal(uint32_t v) {
  std::u16string s;
  do {
    s.insert(s.begin(), static_cast<char16_t>(u'0' + v % 10));
    v /= 10;
  } while (v);
  return s;
}

}  // namespace

NXProfileManipulator::NXProfileManipulator(std::u16string path)
    : path_(std::move(path)),
      mutex_(std::make_unique<plat::NamedMutex>(u"NXProfileManipulator Mutex")),
      tmp_path_(path_ + u"_tmp") {}

NXProfileManipulator::~NXProfileManipulator() { DropItems(); }

bool NXProfileManipulator::GetPrivateProfileString(const std::u16string& name, const std::u16string& def,
                                                   std::u16string* value) {
  plat::NamedMutexLock lock(*mutex_);
  if (name.find(u'=') != std::u16string::npos) {
    SetCorvaneError(CRVN_ERR_PRF_KEY_HAS_EQUALS);
    return false;
  }
  const bool has_file = plat::ProbeExclusive(path_);
  const bool has_tmp = plat::ProbeExclusive(tmp_path_);
  if (!has_file && !has_tmp) {
    SetCorvaneError(CRVN_ERR_PRF_NO_FILE);
    return false;
  }
  if (!has_file) {
    if (!NXGU_MoveFileRetry(tmp_path_, path_)) {
      SetCorvaneError(CRVN_ERR_PRF_TMP_MOVE);
      return false;
    }
  } else if (has_tmp && !plat::DeleteFile(tmp_path_)) {
    SetCorvaneError(CRVN_ERR_PRF_TMP_DELETE);
  }
  std::FILE* file = plat::WFopen(path_, u"rb");
  if (!file) {
    SetCorvaneError(CRVN_ERR_PRF_OPEN_READ);
    return false;
  }
  std::vector<std::u16string> lines;
  const bool read = ReadLines(file, &lines);
  std::fclose(file);
  if (!read) {
    SetCorvaneError(CRVN_ERR_PRF_OPEN_READ);
    return false;
  }
  int32_t key = kInitialKey;
  std::u16string found;
  for (std::u16string& line : lines) {
    Transform(line, key);
    if (IsKeyLine(line)) {
      key = ParseKey(std::u16string_view(line).substr(kKeyPrefix.size()));
      continue;
    }
    if (IsEntryOf(line, name)) {
      found = line.substr(name.size() + 1);
      break;
    }
  }
  *value = found.empty() ? def : found;
  return true;
}

bool NXProfileManipulator::WritePrivateProfileString(const std::u16string& name, const std::u16string& value) {
  plat::NamedMutexLock lock(*mutex_);
  if (!Exists(path_) && !Exists(tmp_path_)) {
    SetCorvaneError(CRVN_ERR_PRF_MISSING_SINGLE);
    return false;
  }
  if (!StoreHasRoomFor(path_)) {
    SetCorvaneError(CRVN_ERR_PRF_NO_SPACE);
    return false;
  }
  if (name.find(u'=') != std::u16string::npos) {
    SetCorvaneError(CRVN_ERR_PRF_KEY_HAS_EQUALS);
    return false;
  }
  if (HasLineBreak(name) || HasLineBreak(value)) {
    SetCorvaneError(CRVN_ERR_PRF_LINE_BREAK);
    return false;
  }
  const bool has_file = plat::ProbeExclusive(path_);
  const bool has_tmp = plat::ProbeExclusive(tmp_path_);
  if (has_file && has_tmp) {
    if (!plat::DeleteFile(tmp_path_)) {
      SetCorvaneError(CRVN_ERR_PRF_TMP_DELETE);
      return false;
    }
  } else if (has_tmp) {
    if (!NXGU_MoveFileRetry(tmp_path_, path_)) {
      SetCorvaneError(CRVN_ERR_PRF_TMP_MOVE);
      return false;
    }
  } else if (!has_file) {
    SetCorvaneError(CRVN_ERR_PRF_NO_FILE);
    std::FILE* fresh = plat::WFopen(path_, u"wb");
    if (fresh) {
      std::string bom;
      AppendUnits(&bom, u"\uFEFF\r\n");
      WriteBytes(fresh, bom);
      std::fclose(fresh);
    }
  }

  std::FILE* in = plat::WFopen(path_, u"rb");
  if (!in) {
    SetCorvaneError(CRVN_ERR_PRF_OPEN_REWRITE);
    return false;
  }
  std::vector<std::u16string> lines;
  const bool read = ReadLines(in, &lines);
  std::fclose(in);
  if (!read) {
    SetCorvaneError(CRVN_ERR_PRF_OPEN_REWRITE);
    return false;
  }

  // Rebuild the file: every line is re-encoded with the key it was read
  // under, so untouched lines come out as they were.
  std::string out;
  int32_t key = kInitialKey;
  size_t i = 0;
  bool found = false;
  for (; i < lines.size(); ++i) {
    std::u16string line = lines[i];
    Transform(line, key);
    if (IsKeyLine(line)) {
      out += EncodeLine(line, key, true);
      key = ParseKey(std::u16string_view(line).substr(kKeyPrefix.size()));
      continue;
    }
    if (IsEntryOf(line, name)) {
      found = true;
      break;
    }
    out += EncodeLine(line, key, true);
  }
  std::u16string entry = name + u"=" + value;
  if (found) {
    out += EncodeLine(entry, key, true);
    for (++i; i < lines.size(); ++i) {
      AppendUnits(&out, lines[i]);
      AppendUnits(&out, u"\r\n");
    }
  } else {
    out += EncodeLine(entry, key, false);
  }

  std::FILE* tmp = plat::WFopen(tmp_path_, u"wb");
  if (!tmp) {
    SetCorvaneError(CRVN_ERR_PRF_OPEN_REWRITE);
    return false;
  }
  const bool wrote = WriteBytes(tmp, out);
  const bool closed = std::fclose(tmp) == 0;
  if (!wrote || !closed) {
    const uint32_t code = NoRoomOr(CRVN_ERR_PRF_NO_SPACE, CRVN_ERR_PRF_WRITE);
    plat::DeleteFile(tmp_path_);
    SetCorvaneError(code);
    return false;
  }
  plat::SyncFile(tmp_path_);
  if (!ReplaceWithTemp(path_, tmp_path_)) {
    SetCorvaneError(CRVN_ERR_PRF_REPLACE);
    return false;
  }
  return true;
}

bool NXProfileManipulator::CreateProfileFile() {
  std::string out;
  AppendUnits(&out, u"\uFEFF\r\n");
  std::u16string key_line = std::u16string(kKeyPrefix) + ToDecimal(NewFileKey());
  out += EncodeLine(key_line, kInitialKey, true);
  std::FILE* file = plat::WFopen(path_, u"wb");
  if (!file) {
    SetCorvaneError(CRVN_ERR_PRF_WRITE);
    return false;
  }
  const bool wrote = WriteBytes(file, out);
  if (!(std::fclose(file) == 0 && wrote)) {
    SetCorvaneError(CRVN_ERR_PRF_WRITE);
    return false;
  }
  return true;
}

bool NXProfileManipulator::GetProfileBool(const std::u16string& name, bool def, bool* value) {
  std::u16string text;
  if (!GetPrivateProfileString(name, def ? u"1" : u"0", &text)) return false;
  *value = ParseFlag(text, def);
  return true;
}

bool NXProfileManipulator::GetProfileUInt(const std::u16string& name, uint32_t def, uint32_t* value) {
  std::u16string text;
  if (!GetPrivateProfileString(name, ToDecimal(def), &text)) return false;
  *value = ParseUInt(text, def);
  return true;
}

bool NXProfileManipulator::WriteProfileBool(const std::u16string& name, uint8_t value) {
  return WritePrivateProfileString(name, value == 1 ? u"1" : u"0");
}

bool NXProfileManipulator::WriteProfileUInt(const std::u16string& name, uint32_t value) {
  return WritePrivateProfileString(name, ToDecimal(value));
}

namespace {

// Decodes every line into the map; the first entry of a name wins.
void LoadEntries(const std::vector<std::u16string>& lines, std::map<std::u16string, std::u16string>* map) {
  int32_t key = kInitialKey;
  for (std::u16string line : lines) {
    Transform(line, key);
    if (IsKeyLine(line)) {
      key = ParseKey(std::u16string_view(line).substr(kKeyPrefix.size()));
      continue;
    }
    const size_t eq = line.find(u'=');
    if (eq == std::u16string::npos) continue;
    map->emplace(line.substr(0, eq), line.substr(eq + 1));
  }
}

// The whole file decoded into the map, for a batch read or write.
bool LoadBatchEntries(const std::u16string& path, const std::u16string& tmpPath,
                      std::map<std::u16string, std::u16string>* map) {
  if (NXGU_PreOpenFile(path, tmpPath) != CRVN_SUCCESS) return false;
  std::FILE* file = plat::WFopen(path, u"rb");
  if (!file) {
    SetCorvaneError(CRVN_ERR_PRF_OPEN_BATCH);
    return false;
  }
  std::vector<std::u16string> lines;
  const bool read = ReadLines(file, &lines);
  std::fclose(file);
  if (!read) {
    SetCorvaneError(CRVN_ERR_PRF_OPEN_BATCH);
    return false;
  }
  map->clear();
  LoadEntries(lines, map);
  return true;
}

}  // namespace

bool NXProfileManipulator::ReadItems(std::vector<ProfileItem>* items) {
  plat::NamedMutexLock lock(*mutex_);
  batch_mode_ = 0;
  if (!LoadBatchEntries(path_, tmp_path_, &map_)) return false;
  for (ProfileItem& item : *items) {
    auto it = map_.find(item.name);
    if (it == map_.end()) continue;
    switch (item.kind) {
      case ProfileItem::kText:
        item.text = it->second;
        break;
      case ProfileItem::kNumber:
        item.number = ParseUInt(it->second, item.number);
        break;
      case ProfileItem::kFlag:
        item.flag = ParseFlag(it->second, item.flag != 0) ? 1 : 0;
        break;
    }
  }
  map_.clear();
  return true;
}

bool NXProfileManipulator::WriteItems(const std::vector<ProfileItem>& items) {
  NXCommitSync sync;
  if (!PrepareItems(items, sync)) return false;
  sync.Run();  // as before, a failed sync is not one of the write's failures
  return PlaceItems();
}

bool NXProfileManipulator::PrepareItems(const std::vector<ProfileItem>& items, NXCommitSync& sync) {
  // Held until the rewritten copy is placed or dropped: a reader in between
  // would take the copy for one a cut write left, and delete it.
  held_ = mutex_->Lock();
  if (!WriteTemp(items, sync)) {
    DropItems();
    return false;
  }
  return true;
}

bool NXProfileManipulator::PlaceItems() {
  bool ok = true;
  if (placing_ && !ReplaceWithTemp(path_, tmp_path_)) {
    SetCorvaneError(CRVN_ERR_PRF_BATCH_REPLACE);
    ok = false;
  }
  placing_ = false;
  Release();
  return ok;
}

void NXProfileManipulator::DropItems() {
  if (placing_) plat::DeleteFile(tmp_path_);
  placing_ = false;
  Release();
}

void NXProfileManipulator::Release() {
  if (held_) mutex_->Unlock();
  held_ = false;
}

bool NXProfileManipulator::WriteTemp(const std::vector<ProfileItem>& items, NXCommitSync& sync) {
  if (!Exists(path_) && !Exists(tmp_path_) && !Exists(NXGU_BackupPath(path_))) {
    SetCorvaneError(CRVN_ERR_PRF_MISSING_BATCH);
    return false;
  }
  if (!StoreHasRoomFor(path_)) {
    SetCorvaneError(CRVN_ERR_PRF_NO_SPACE_BATCH);
    return false;
  }
  for (const ProfileItem& item : items) {
    if (item.name.find(u'=') != std::u16string::npos) {
      SetCorvaneError(CRVN_ERR_PRF_KEY_HAS_EQUALS);
      return false;
    }
    if (HasLineBreak(item.name) || (item.kind == ProfileItem::kText && HasLineBreak(item.text))) {
      SetCorvaneError(CRVN_ERR_PRF_LINE_BREAK);
      return false;
    }
  }
  batch_mode_ = 1;
  if (!LoadBatchEntries(path_, tmp_path_, &map_)) return false;
  // A file that holds every value already is left as it is: it is durable,
  // and each rewrite waits for the disk twice.
  bool changed = !Exists(path_) || Exists(tmp_path_);
  for (const ProfileItem& item : items) {
    std::u16string value = item.kind == ProfileItem::kNumber ? ToDecimal(item.number)
                           : item.kind == ProfileItem::kFlag ? std::u16string(item.flag == 1 ? u"1" : u"0")
                                                              : item.text;
    auto [it, inserted] = map_.try_emplace(item.name, value);
    if (inserted || it->second != value) {
      it->second = std::move(value);
      changed = true;
    }
  }
  if (!changed) {
    map_.clear();
    return true;
  }

  std::string head;
  AppendUnits(&head, u"\uFEFF\r\n");
  const int32_t key = static_cast<int32_t>(NewFileKey());
  std::string key_line = EncodeLine(std::u16string(kKeyPrefix) + ToDecimal(static_cast<uint32_t>(key)),
                                    kInitialKey, true);
  std::string body;
  for (const auto& [name, value] : map_) body += EncodeLine(name + u"=" + value, key, true);
  map_.clear();

  std::FILE* tmp = plat::WFopen(tmp_path_, u"wb");
  if (!tmp) {
    SetCorvaneError(NoRoomOr(CRVN_ERR_PRF_NO_SPACE_BATCH, CRVN_ERR_PRF_OPEN_BATCH));
    return false;
  }
  uint32_t failure = CRVN_SUCCESS;
  if (!WriteBytes(tmp, head)) failure = CRVN_ERR_PRF_BATCH_FIRST_LINE;
  else if (!WriteBytes(tmp, key_line)) failure = CRVN_ERR_PRF_BATCH_KEY_LINE;
  else if (!WriteBytes(tmp, body)) failure = CRVN_ERR_PRF_WRITE;
  if (failure != CRVN_SUCCESS) failure = NoRoomOr(CRVN_ERR_PRF_NO_SPACE_BATCH, failure);
  if (std::fclose(tmp) != 0 && failure == CRVN_SUCCESS) failure = NoRoomOr(CRVN_ERR_PRF_NO_SPACE_BATCH, CRVN_ERR_PRF_WRITE);
  if (failure != CRVN_SUCCESS) {
    plat::DeleteFile(tmp_path_);
    SetCorvaneError(failure);
    return false;
  }
  sync.AddFile(tmp_path_);
  placing_ = true;
  return true;
}
