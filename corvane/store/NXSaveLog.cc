// Save log of a store; see the header for the format and the rules.
#include "corvane/store/NXSaveLog.h"

#include <algorithm>
#include <array>
#include <map>
#include <cstring>
#include <mutex>

#include "corvane/store/CorvaneErrorCodes.h"
#include "corvane/store/NXCommitSync.h"
#include "corvane/store/NXFileUtil.h"
#include "corvane/store/NXMessageStoreIO.h"
#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/sync/NamedMutex.h"

namespace {

constexpr char kMagic[8] = {'C', 'R', 'V', 'N', 'S', 'L', 'G', '1'};
constexpr uint32_t kRecordMagic = 0x52474F4C;  // "LOGR"
constexpr uint32_t kWhole = 1, kRange = 2;
constexpr char16_t kName[] = u"\\SaveLog.dat";

thread_local int t_quiet = 0;

struct Registry {
  std::mutex mutex;
  std::vector<NXSaveLog*> logs;
};
Registry& Logs() {
  static Registry* r = new Registry;
  return *r;
}

// CRC-32 (the polynomial of zip), eight bytes a step: a save's record is
// checked once when written and once when read back.
uint32_t Crc32(const void* data, size_t n, uint32_t crc = 0) {
  static const auto tables = [] {
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
      for (size_t s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    return t;
  }();
  const auto* p = static_cast<const uint8_t*>(data);
  auto word = [](const uint8_t* b) {
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  };
  crc = ~crc;
  for (; n >= 8; n -= 8, p += 8) {
    const uint32_t lo = word(p) ^ crc, hi = word(p + 4);
    crc = tables[7][lo & 0xFF] ^ tables[6][(lo >> 8) & 0xFF] ^ tables[5][(lo >> 16) & 0xFF] ^ tables[4][lo >> 24] ^
          tables[3][hi & 0xFF] ^ tables[2][(hi >> 8) & 0xFF] ^ tables[1][(hi >> 16) & 0xFF] ^ tables[0][hi >> 24];
  }
  for (; n > 0; --n, ++p) crc = tables[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

template <typename T>
void Put(std::string* out, T v) {
  char b[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<char>(static_cast<uint64_t>(v) >> (8 * i));
  out->append(b, sizeof(T));
}

template <typename T>
T Get(const char* p) {
  uint64_t v = 0;
  for (size_t i = 0; i < sizeof(T); ++i) v |= uint64_t{static_cast<uint8_t>(p[i])} << (8 * i);
  return static_cast<T>(v);
}

std::string Header(uint64_t generation) {
  std::string h(kMagic, sizeof kMagic);
  Put<uint64_t>(&h, generation);
  Put<uint32_t>(&h, Crc32(h.data(), h.size()));
  h.resize(32, '\0');
  return h;
}

bool ParseHeader(const std::string& h, uint64_t* generation) {
  if (h.size() < 20 || std::memcmp(h.data(), kMagic, sizeof kMagic) != 0) return false;
  if (Get<uint32_t>(h.data() + 16) != Crc32(h.data(), 16)) return false;
  *generation = Get<uint64_t>(h.data() + 8);
  return true;
}

// The body's writes; false when it does not parse whole.
bool ParseBody(const std::string& body, std::vector<NXSaveLog::Write>* writes) {
  if (body.size() < 4) return false;
  const uint32_t count = Get<uint32_t>(body.data());
  size_t at = 4;
  for (uint32_t i = 0; i < count; ++i) {
    if (body.size() - at < 20) return false;
    NXSaveLog::Write w;
    const uint32_t kind = Get<uint32_t>(body.data() + at);
    const uint32_t path_bytes = Get<uint32_t>(body.data() + at + 4);
    w.offset = Get<uint64_t>(body.data() + at + 8);
    const uint32_t data_bytes = Get<uint32_t>(body.data() + at + 16);
    at += 20;
    if ((kind != kWhole && kind != kRange) || path_bytes % 2 || body.size() - at < uint64_t{path_bytes} + data_bytes)
      return false;
    w.whole = kind == kWhole;
    for (uint32_t k = 0; k < path_bytes; k += 2) w.path.push_back(Get<char16_t>(body.data() + at + k));
    at += path_bytes;
    w.data.assign(body, at, data_bytes);
    at += data_bytes;
    writes->push_back(std::move(w));
  }
  return at == body.size();
}

std::u16string Parent(std::u16string_view path) {
  const size_t cut = path.find_last_of(u'\\');
  return cut == std::u16string_view::npos || cut == 0 ? std::u16string(u"\\") : std::u16string(path.substr(0, cut));
}

bool Exists(std::u16string_view path) { return plat::GetFileAttributes(path) != plat::INVALID_FILE_ATTRIBUTES; }

}  // namespace

NXSaveLog::Quiet::Quiet() { ++t_quiet; }
NXSaveLog::Quiet::~Quiet() { --t_quiet; }

std::string NXSaveLog::EncodeRecord(const std::vector<Write>& writes, uint64_t generation, uint64_t number) {
  std::string body;
  Put<uint32_t>(&body, static_cast<uint32_t>(writes.size()));
  for (const Write& w : writes) {
    Put<uint32_t>(&body, w.whole ? kWhole : kRange);
    Put<uint32_t>(&body, static_cast<uint32_t>(w.path.size() * 2));
    Put<uint64_t>(&body, w.whole ? 0 : w.offset);
    Put<uint32_t>(&body, static_cast<uint32_t>(w.data.size()));
    for (char16_t c : w.path) Put<uint16_t>(&body, c);
    body += w.data;
  }
  std::string record;
  Put<uint32_t>(&record, kRecordMagic);
  Put<uint32_t>(&record, static_cast<uint32_t>(kRecordHeaderBytes + body.size()));
  Put<uint64_t>(&record, generation);
  Put<uint64_t>(&record, number);
  Put<uint32_t>(&record, Crc32(body.data(), body.size()));
  Put<uint32_t>(&record, Crc32(record.data(), record.size()));
  return record + body;
}

NXSaveLog::NXSaveLog(std::u16string storeDir)
    : store_dir_(std::move(storeDir)),
      prefix_(store_dir_ + u"\\"),
      path_(store_dir_ + kName),
      lock_(std::make_unique<plat::NamedMutex>(u"NXSaveLog Mutex")) {}

std::unique_ptr<NXSaveLog> NXSaveLog::Open(std::u16string_view storeDir) {
  std::unique_ptr<NXSaveLog> log(new NXSaveLog(std::u16string(storeDir)));
  std::lock_guard<std::mutex> guard(Logs().mutex);
  Logs().logs.push_back(log.get());
  return log;
}

NXSaveLog::~NXSaveLog() {
  {
    std::lock_guard<std::mutex> guard(Logs().mutex);
    auto& logs = Logs().logs;
    logs.erase(std::remove(logs.begin(), logs.end(), this), logs.end());
  }
  Settle();
}

bool NXSaveLog::EnsureOpen(bool make) {
  if (writer_) return true;
  uint64_t size = 0;
  // One of another size was not written by a save: no record in it can be
  // trusted, and it must not stop saves.
  if (plat::GetFileSize(path_, &size) && size != kLogBytes) plat::DeleteFile(path_);
  if (!Exists(path_) && (!make || !Make())) return false;
  return OpenFiles();
}

// Made whole under another name and moved into place: the log found under
// its name is always all there.
bool NXSaveLog::Make() {
  const std::u16string tmp = path_ + u"_tmp";
  plat::DeleteFile(tmp);
  const std::string zeros(kLogBytes - 32, '\0');
  bool opened = false;
  const std::string header = Header(1);
  bool ok = plat::WriteWholeFile(tmp, {header, zeros}, &opened) && plat::SyncFile(tmp) &&
            plat::MoveFile(tmp, path_) && plat::SyncDirectory(store_dir_);
  if (!ok && opened) plat::DeleteFile(tmp);
  return ok;
}

bool NXSaveLog::OpenFiles() {
  writer_ = plat::OpenFileWriter(path_);
  return writer_ != nullptr;
}

bool NXSaveLog::Refresh(std::vector<Record>* all) {
  // Nobody wrote into the log since this object last knew its end.
  const uint64_t change = plat::ChangeCount(path_);
  if (!all && change == known_change_) return true;
  // Opened afresh under the lock: a stream kept open could read from its
  // buffer what another process has written over since.
  std::FILE* f = plat::WFopen(path_, u"rb");
  if (!f) return false;
  const bool ok = Refresh(f, all);
  std::fclose(f);
  known_change_ = ok ? plat::ChangeCount(path_) : ~0ull;
  return ok;
}

bool NXSaveLog::Refresh(std::FILE* f, std::vector<Record>* all) {
  auto read_at = [f](uint64_t offset, size_t n, std::string* out) {
    out->resize(n);
    return n == 0 || nxstore::ReadAt(f, offset, out->data(), n);
  };
  std::string head;
  uint64_t generation = 0;
  if (!read_at(0, 32, &head)) return false;
  if (!ParseHeader(head, &generation)) {
    // A header that does not read names no generation: the log starts over
    // all zeros, so that no record of an earlier round can pass as one of
    // the new generation.
    std::string fresh = Header(1);
    fresh.resize(kLogBytes, '\0');
    known_change_ = ~0ull;
    if (!writer_->WriteAt(0, fresh) || !writer_->Sync()) return false;
    generation_ = 1;
    end_ = kHeaderBytes;
    number_ = 0;
    return true;
  }
  if (generation != generation_ || all) {
    generation_ = generation;
    end_ = kHeaderBytes;
    number_ = 0;
  }
  std::string rec, body;
  while (end_ + kRecordHeaderBytes <= kLogBytes) {
    if (!read_at(end_, kRecordHeaderBytes, &rec)) return false;
    const char* p = rec.data();
    const uint32_t bytes = Get<uint32_t>(p + 4);
    if (Get<uint32_t>(p) != kRecordMagic || Get<uint32_t>(p + 28) != Crc32(p, 28) ||
        Get<uint64_t>(p + 8) != generation_ || Get<uint64_t>(p + 16) != number_ + 1 || bytes < kRecordHeaderBytes + 4 ||
        bytes > kLogBytes - end_)
      break;
    if (!read_at(end_ + kRecordHeaderBytes, bytes - kRecordHeaderBytes, &body)) return false;
    if (Get<uint32_t>(p + 24) != Crc32(body.data(), body.size())) break;
    if (all) {
      Record r;
      if (!ParseBody(body, &r.writes)) break;
      all->push_back(std::move(r));
    }
    end_ += bytes;
    ++number_;
  }
  return true;
}

// The next generation, synced: every record before it is void.
bool NXSaveLog::StartOver() {
  known_change_ = ~0ull;
  if (!writer_->WriteAt(0, Header(generation_ + 1)) || !writer_->Sync()) return false;
  ++generation_;
  end_ = kHeaderBytes;
  number_ = 0;
  known_change_ = plat::ChangeCount(path_);
  return true;
}

bool NXSaveLog::Checkpoint(const std::vector<Record>& records) {
  if (!records.empty()) {
    NXCommitSync sync;
    for (const Record& r : records) {
      for (const Write& w : r.writes) {
        // Gone only with the store or after the work of a process that died.
        if (Exists(w.path)) sync.AddFile(w.path);
        if (!w.whole) continue;
        // The folder holds the swap; the one above it a folder made for it.
        const std::u16string folder = Parent(w.path);
        if (Exists(folder)) sync.AddFolder(folder);
        if (folder.size() > store_dir_.size() && Exists(Parent(folder))) sync.AddFolder(Parent(folder));
      }
    }
    if (!sync.Run()) return false;
  }
  return StartOver();
}

bool NXSaveLog::SettleLocked() {
  if (!EnsureOpen(false)) {
    // No log yet, or one that cannot be used: no record to keep.
    clean_change_.store(plat::ChangeCount(path_), std::memory_order_release);
    return !Exists(path_);
  }
  std::vector<Record> records;
  if (!Refresh(&records)) return false;
  if (end_ > kHeaderBytes && !Checkpoint(records)) return false;
  clean_change_.store(plat::ChangeCount(path_), std::memory_order_release);
  return true;
}

bool NXSaveLog::Settle() {
  plat::NamedMutexLock hold(*lock_);
  return SettleLocked();
}

void NXSaveLog::BeforeWrite(std::u16string_view path) {
  if (t_quiet) return;
  std::lock_guard<std::mutex> guard(Logs().mutex);
  for (NXSaveLog* log : Logs().logs) {
    if (path.size() <= log->prefix_.size() || path.compare(0, log->prefix_.size(), log->prefix_) != 0) continue;
    if (path == log->path_) continue;
    // Nothing written into the log since it was last seen empty.
    if (plat::ChangeCount(log->path_) == log->clean_change_.load(std::memory_order_acquire)) continue;
    if (log->Settle()) continue;
    // The syncs failed: the records go all the same, as a replay of them
    // would put older contents back over the write that follows.
    plat::NamedMutexLock hold(*log->lock_);
    if (log->writer_) log->StartOver();
  }
}

bool NXSaveLog::Append(const std::vector<Write>& writes) {
  if (!lock_->Lock()) return false;
  bool ok = EnsureOpen(true) && Refresh(nullptr);
  std::string record;
  if (ok) {
    record = EncodeRecord(writes, generation_, number_ + 1);
    if (record.size() > kLogBytes - kHeaderBytes) ok = false;
  }
  if (ok && end_ > kHeaderBytes && end_ - kHeaderBytes + record.size() > kCheckpointBytes) {
    ok = SettleLocked();
    record = EncodeRecord(writes, generation_, number_ + 1);
  }
  bool written = false;
  if (ok) {
    written = true;
    known_change_ = ~0ull;
    ok = writer_->WriteAt(end_, record) && writer_->Sync();
  }

  if (!ok) {
    // A record that may stand would put back a save that then failed.
    if (written) writer_->WriteAt(end_, std::string(kRecordHeaderBytes, '\0'));
    lock_->Unlock();
    return false;
  }
  end_ += record.size();
  ++number_;
  known_change_ = plat::ChangeCount(path_);
  return true;
}

void NXSaveLog::EndApply() { lock_->Unlock(); }

bool NXSaveLog::Replay() {
  Quiet quiet;
  plat::NamedMutexLock hold(*lock_);
  if (!EnsureOpen(false)) return !Exists(path_);
  std::vector<Record> records;
  if (!Refresh(&records)) return false;
  // What each file must hold at the end: its last whole content, then the
  // byte writes after it. Each file is written once, unsynced; the
  // checkpoint then syncs them all together, and until its new generation
  // is on the disk a cut only means the same replay again.
  std::vector<std::u16string> order;
  std::map<std::u16string, std::vector<const Write*>> last;
  for (const Record& r : records) {
    for (const Write& w : r.writes) {
      auto [it, fresh] = last.try_emplace(w.path);
      if (fresh) order.push_back(w.path);
      if (w.whole) it->second.clear();
      it->second.push_back(&w);
    }
  }
  for (const std::u16string& path : order) {
    const std::vector<const Write*>& writes = last[path];
    NXGU_RepairFile(path, path + u"_tmp");
    size_t next = 0;
    if (writes.front()->whole) {
      next = 1;
      std::string now;
      // A file that a kill (not a cut) left whole is written no more.
      if (!plat::ReadWholeFile(path, &now) || now != writes.front()->data) {
        // The folder of a message made for it may be gone with the cut.
        plat::CreateDirectory(Parent(path));
        if (nxstore::WriteTempFile(path, writes.front()->data, CRVN_ERR_STG_FILEIO_FILE_OPEN_EML,
                                   CRVN_ERR_STG_FILEIO_FILE_WRITE_EML) != CRVN_SUCCESS ||
            NXGU_SwapFile(path, path + u"_tmp") != CRVN_SUCCESS)
          return false;
      }
    } else if (!Exists(path)) {
      continue;  // a folder's cache, the folder removed after the save
    }
    if (next == writes.size()) continue;
    std::unique_ptr<plat::FileWriter> file = plat::OpenFileWriter(path);
    if (!file) return false;
    for (; next < writes.size(); ++next)
      if (!file->WriteAt(writes[next]->offset, writes[next]->data)) return false;
  }
  if (!Checkpoint(records)) return false;
  clean_change_.store(plat::ChangeCount(path_), std::memory_order_release);
  return true;
}
