// Save log of a store; see the header for the format and the rules.
#include "corvane/store/NXSaveLog.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include <zlib.h>

#include "corvane/store/CorvaneErrorCodes.h"
#include "corvane/store/NXCommitSync.h"
#include "corvane/store/NXFileUtil.h"
#include "corvane/store/NXMessageStoreIO.h"
#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/sync/NamedMutex.h"

namespace {

constexpr char kMagic[8] = {'C', 'R', 'V', 'N', 'S', 'L', 'G', '2'};
constexpr char kLegacyMagic[8] = {'C', 'R', 'V', 'N', 'S', 'L', 'G', '1'};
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

// The CRC-32 of zip, as zlib computes it: a save's record is checked once
// when written and once when read back.
uint32_t Crc32(const void* data, size_t n) {
  return static_cast<uint32_t>(crc32_z(0, static_cast<const Bytef*>(data), n));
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

constexpr uint64_t kSlotBytes = 32;

std::string Slot(uint64_t generation, bool live) {
  std::string h(kMagic, sizeof kMagic);
  Put<uint64_t>(&h, generation);
  Put<uint32_t>(&h, live ? 1 : 0);
  Put<uint32_t>(&h, Crc32(h.data(), h.size()));
  h.resize(kSlotBytes, '\0');
  return h;
}

struct SlotState {
  bool ok = false;  // false: neither zeros nor a slot
  bool legacy = false;
  bool live = false;
  uint64_t generation = 0;
};

SlotState ParseSlot(const char* h, bool first) {
  SlotState s;
  if (std::all_of(h, h + kSlotBytes, [](char c) { return c == 0; })) {
    s.ok = true;
    return s;
  }
  if (std::memcmp(h, kMagic, sizeof kMagic) == 0 && Get<uint32_t>(h + 20) == Crc32(h, 20) &&
      Get<uint32_t>(h + 16) <= 1) {
    s = {true, false, Get<uint32_t>(h + 16) == 1, Get<uint64_t>(h + 8)};
  } else if (first && std::memcmp(h, kLegacyMagic, sizeof kLegacyMagic) == 0 && Get<uint32_t>(h + 16) == Crc32(h, 16)) {
    s = {true, true, true, Get<uint64_t>(h + 8)};
  }
  return s;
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

// Reads the records of `generation` from *end (*number that of the one
// before) up to `bound`, moving both past each valid one; `all` collects
// their writes.
template <typename Records>
bool Scan(std::FILE* f, uint64_t bound, uint64_t generation, uint64_t* end, uint64_t* number, Records* all) {
  std::string rec, body;
  auto read_at = [f](uint64_t offset, size_t n, std::string* out) {
    out->resize(n);
    return n == 0 || nxstore::ReadAt(f, offset, out->data(), n);
  };
  while (*end + NXSaveLog::kRecordHeaderBytes <= bound) {
    if (!read_at(*end, NXSaveLog::kRecordHeaderBytes, &rec)) return false;
    const char* p = rec.data();
    const uint32_t bytes = Get<uint32_t>(p + 4);
    if (Get<uint32_t>(p) != kRecordMagic || Get<uint32_t>(p + 28) != Crc32(p, 28) ||
        Get<uint64_t>(p + 8) != generation || Get<uint64_t>(p + 16) != *number + 1 ||
        bytes < NXSaveLog::kRecordHeaderBytes + 4 || bytes > bound - *end)
      break;
    if (!read_at(*end + NXSaveLog::kRecordHeaderBytes, bytes - NXSaveLog::kRecordHeaderBytes, &body)) return false;
    if (Get<uint32_t>(p + 24) != Crc32(body.data(), body.size())) break;
    if (all) {
      all->emplace_back();
      if (!ParseBody(body, &all->back().writes)) {
        all->pop_back();
        break;
      }
    }
    *end += bytes;
    ++*number;
  }
  return true;
}

// Full halves being synced by the log's threads, in this process: a fork
// waits for them, as the child would find their work half done and no
// thread to end it.
struct Running {
  std::mutex mutex;
  std::condition_variable ended;
  int count = 0;
};
Running& Behinds() {
  static Running* r = new Running;
  return *r;
}

std::atomic<uint64_t> g_on_save{0}, g_behind{0};

}  // namespace

struct NXSaveLog::Background {
  std::mutex mutex;
  std::condition_variable ended;
  int count = 0;
};

NXSaveLog::Quiet::Quiet() { ++t_quiet; }
NXSaveLog::Quiet::~Quiet() { --t_quiet; }

NXSaveLog::Counts NXSaveLog::Checkpoints() { return {g_on_save.load(), g_behind.load()}; }

std::string NXSaveLog::EncodeSlot(uint64_t generation, bool live) { return Slot(generation, live); }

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
      lock_(std::make_unique<plat::NamedMutex>(u"NXSaveLog Mutex")),
      behind_(std::make_shared<Background>()) {
  for (int h = 0; h < 2; ++h) halves_[h].end = Begin(h);
}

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
// its name is always all there. Written a page at a time: written in one
// piece, the system may cache it in pages of up to 2 MB, and every record
// written into such a page costs several times a small page's write.
bool NXSaveLog::Make() {
  const std::u16string tmp = path_ + u"_tmp";
  plat::DeleteFile(tmp);
  constexpr size_t kPage = 4096;
  std::string page = Slot(1, true);
  page.resize(kPage, '\0');
  bool opened = false;
  bool ok = plat::WriteWholeFile(tmp, {page}, &opened);
  if (ok) {
    std::unique_ptr<plat::FileWriter> file = plat::OpenFileWriter(tmp);
    page.assign(kPage, '\0');
    ok = file != nullptr;
    for (uint64_t at = kPage; ok && at < kLogBytes; at += kPage) ok = file->WriteAt(at, page);
  }
  ok = ok && plat::SyncFile(tmp) && plat::MoveFile(tmp, path_) && plat::SyncDirectory(store_dir_);
  if (!ok && opened) plat::DeleteFile(tmp);
  return ok;
}

bool NXSaveLog::OpenFiles() {
  writer_ = plat::OpenFileWriter(path_);
  return writer_ != nullptr;
}

bool NXSaveLog::Refresh(Records (*all)[2]) {
  // Nobody wrote into the log since this object last knew its ends.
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

bool NXSaveLog::Refresh(std::FILE* f, Records (*all)[2]) {
  std::string head(kSlotAt[1] + kSlotBytes, '\0');
  if (!nxstore::ReadAt(f, 0, head.data(), head.size())) return false;
  SlotState slots[2] = {ParseSlot(head.data(), true), ParseSlot(head.data() + kSlotAt[1], false)};
  if (!slots[0].ok || !slots[1].ok) {
    // A slot that does not read names no generation: the log starts over
    // all zeros, so that no record of an earlier round can pass as one of
    // a new generation.
    const uint64_t generation = std::max(slots[0].generation, slots[1].generation) + 1;
    std::string fresh = Slot(generation, true);
    fresh.resize(kLogBytes, '\0');
    known_change_ = ~0ull;
    if (!writer_->WriteAt(0, fresh) || !writer_->Sync()) return false;
    legacy_ = false;
    halves_[0] = {generation, true, Begin(0), 0};
    halves_[1] = {0, false, Begin(1), 0};
    return true;
  }
  legacy_ = slots[0].legacy;
  for (int h = 0; h < 2; ++h) {
    Half& half = halves_[h];
    if (all || half.generation != slots[h].generation || half.live != slots[h].live)
      half = {slots[h].generation, slots[h].live, Begin(h), 0};
    if (half.live && !Scan(f, Bound(h), half.generation, &half.end, &half.number, all ? &(*all)[h] : nullptr))
      return false;
  }
  return true;
}

int NXSaveLog::Active() const {
  int active = -1;
  for (int h = 0; h < 2; ++h)
    if (halves_[h].live && (active < 0 || halves_[h].generation > halves_[active].generation)) active = h;
  return active;
}

bool NXSaveLog::WriteSlot(int half, uint64_t generation, bool live) {
  known_change_ = ~0ull;
  if (!writer_->WriteAt(kSlotAt[half], Slot(generation, live)) || !writer_->Sync()) return false;
  known_change_ = plat::ChangeCount(path_);
  return true;
}

bool NXSaveLog::StartHalf(int half) {
  const uint64_t generation = std::max(halves_[0].generation, halves_[1].generation) + 1;
  if (!WriteSlot(half, generation, true)) return false;
  halves_[half] = {generation, true, Begin(half), 0};
  return true;
}

bool NXSaveLog::StartOver() {
  const int active = Active();
  const int other = 1 - std::max(active, 0);
  if (active >= 0 && halves_[other].live) {
    if (!WriteSlot(other, halves_[other].generation, false)) return false;
    halves_[other].live = false;
  }
  if (!StartHalf(std::max(active, 0))) return false;
  // A log of one area is now one of two: its first slot is rewritten above,
  // and nothing of it beyond the first half can count again.
  legacy_ = false;
  return true;
}

bool NXSaveLog::SyncNamed(const Records& records) const {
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
  return sync.Run();
}

bool NXSaveLog::SettleLocked() {
  if (!EnsureOpen(false)) {
    // No log yet, or one that cannot be used: no record to keep.
    clean_change_.store(plat::ChangeCount(path_), std::memory_order_release);
    return !Exists(path_);
  }
  Records records[2];
  if (!Refresh(&records)) return false;
  const int active = Active();
  const bool held = (halves_[0].live && halves_[0].end > Begin(0)) || (halves_[1].live && halves_[1].end > Begin(1));
  if (held || legacy_ || (active >= 0 && halves_[1 - active].live)) {
    records[0].insert(records[0].end(), std::make_move_iterator(records[1].begin()),
                      std::make_move_iterator(records[1].end()));
    if (!records[0].empty() && !SyncNamed(records[0])) return false;
    if (!StartOver()) return false;
  }
  clean_change_.store(plat::ChangeCount(path_), std::memory_order_release);
  return true;
}

bool NXSaveLog::Settle() {
  WaitBehind();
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
    if (log->writer_ && log->Refresh(nullptr)) log->StartOver();
  }
}

bool NXSaveLog::Append(const std::vector<Write>& writes) {
  if (!lock_->Lock()) return false;
  bool ok = EnsureOpen(true) && Refresh(nullptr);
  // A log of one area is checkpointed and made one of two halves first.
  if (ok && legacy_) ok = SettleLocked();
  int active = ok ? Active() : -1;
  if (ok && active < 0) {
    ok = StartHalf(0);
    active = 0;
  }
  std::string record;
  if (ok) {
    record = EncodeRecord(writes, halves_[active].generation, halves_[active].number + 1);
    if (record.size() > kHalfBytes) ok = false;
  }
  // The half that the record starts, its slot written with the record: a
  // cut that keeps only one of the two leaves a live half without records or
  // a record that no slot names.
  int started = -1;
  const int full = active;
  if (ok && halves_[active].end + record.size() > Bound(active)) {
    // The other half takes the record; the full one is synced behind.
    const int other = 1 - active;
    if (halves_[other].live) {
      // Its sync is not done yet (or it is another process's): this save
      // does it, and its new slot voids it.
      g_on_save.fetch_add(1, std::memory_order_relaxed);
      Records records[2];
      ok = Refresh(&records) && SyncNamed(records[other]);
    }
    if (ok) {
      started = other;
      halves_[other] = {std::max(halves_[0].generation, halves_[1].generation) + 1, true, Begin(other), 0};
      active = other;
      record = EncodeRecord(writes, halves_[active].generation, 1);
    }
  }
  bool written = false;
  if (ok) {
    written = true;
    known_change_ = ~0ull;
    ok = (started < 0 || writer_->WriteAt(kSlotAt[started], Slot(halves_[started].generation, true))) &&
         writer_->WriteAt(halves_[active].end, record) && writer_->Sync();
  }

  if (!ok) {
    // A record that may stand would put back a save that then failed.
    if (written) writer_->WriteAt(halves_[active].end, std::string(kRecordHeaderBytes, '\0'));
    lock_->Unlock();
    return false;
  }
  // Only now is the full half's generation the lower for good: saves no
  // longer go into it, and its records can be synced and voided.
  if (started >= 0) {
    handed_ = full;
    handed_generation_ = halves_[full].generation;
  }
  halves_[active].end += record.size();
  ++halves_[active].number;
  known_change_ = plat::ChangeCount(path_);
  return true;
}

void NXSaveLog::EndApply() {
  const int handed = handed_;
  handed_ = -1;
  lock_->Unlock();
  // After the save's own writes: its syncs do not wait behind these.
  if (handed >= 0) StartBehind(handed, handed_generation_);
}

void NXSaveLog::StartBehind(int half, uint64_t generation) {
  static const bool hooked = [] {
    // After the sync helpers' hooks, so that this one runs before theirs:
    // the threads it waits for may still post to the helpers.
    NXCommitSync::StartHelpers();
    ::pthread_atfork(
        [] {
          std::unique_lock<std::mutex> lock(Behinds().mutex);
          Behinds().ended.wait(lock, [] { return Behinds().count == 0; });
          lock.release();
        },
        [] { Behinds().mutex.unlock(); }, [] { Behinds().mutex.unlock(); });
    return true;
  }();
  (void)hooked;
  {
    std::lock_guard<std::mutex> lock(Behinds().mutex);
    ++Behinds().count;
  }
  {
    std::lock_guard<std::mutex> lock(behind_->mutex);
    ++behind_->count;
  }
  auto run = [this, half, generation, state = behind_] {
    Behind(half, generation);
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      --state->count;
    }
    state->ended.notify_all();
    {
      std::lock_guard<std::mutex> lock(Behinds().mutex);
      --Behinds().count;
    }
    Behinds().ended.notify_all();
  };
  try {
    std::thread(run).detach();
  } catch (const std::system_error&) {
    run();  // no thread to be had: the save that filled the half waits
  }
}

void NXSaveLog::Behind(int half, uint64_t generation) {
  g_behind.fetch_add(1, std::memory_order_relaxed);
  // The half's records do not change while its slot keeps this generation;
  // read after that, they may stop short, and then the slot tells.
  Records records;
  std::FILE* f = plat::WFopen(path_, u"rb");
  if (!f) return;
  uint64_t end = Begin(half), number = 0;
  const bool read = Scan(f, Begin(half) + kHalfBytes, generation, &end, &number, &records);
  std::fclose(f);
  if (!read || !SyncNamed(records)) return;  // left live: the next checkpoint has it
  plat::NamedMutexLock hold(*lock_);
  if (!hold.locked() || !Refresh(nullptr)) return;
  if (halves_[half].live && halves_[half].generation == generation && WriteSlot(half, generation, false))
    halves_[half].live = false;
}

void NXSaveLog::WaitBehind() {
  std::unique_lock<std::mutex> lock(behind_->mutex);
  behind_->ended.wait(lock, [&] { return behind_->count == 0; });
}

bool NXSaveLog::Replay() {
  Quiet quiet;
  WaitBehind();
  plat::NamedMutexLock hold(*lock_);
  if (!EnsureOpen(false)) return !Exists(path_);
  Records halves[2];
  if (!Refresh(&halves)) return false;
  // The lower generation first: the higher one's saves came after.
  Records records;
  const bool second_first = halves_[1].live && (!halves_[0].live || halves_[1].generation < halves_[0].generation);
  for (int h : {second_first ? 1 : 0, second_first ? 0 : 1})
    records.insert(records.end(), std::make_move_iterator(halves[h].begin()), std::make_move_iterator(halves[h].end()));
  // What each file must hold at the end: its last whole content, then the
  // byte writes after it. Each file is written once, unsynced; the
  // checkpoint then syncs them all together, and until the slots are
  // rewritten a cut only means the same replay again.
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
  if (!records.empty() && !SyncNamed(records)) return false;
  if ((!records.empty() || legacy_ || (halves_[0].live && halves_[1].live)) && !StartOver()) return false;
  clean_change_.store(plat::ChangeCount(path_), std::memory_order_release);
  return true;
}
