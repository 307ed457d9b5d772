// The message store beside Maildir delivery: 1000 messages of 20 KB created
// in one folder, the folder's header list read, each message opened and
// read, all moved to another folder, all deleted. The same messages go
// through a Maildir in the same run (written to tmp/, fsync'ed, renamed into
// new/, the directory fsync'ed: the store makes new files as durable), and
// each step is reported in messages per second with the store/Maildir ratio.
//
// Saving one message: the store call under every save of the program (one
// new message written once and committed on its own: StoreMessage, which
// the data layer's save of a draft or outbox mail and the sender's save of a
// sent mail make; bench_save times those paths whole) beside one Maildir
// delivery (write to tmp/, fsync, rename into new/, fsync the directory),
// the two taking turns of 16 messages, each turn's time ending with a volume
// sync of its own (no side's unsynced files are written on another's time);
// target: at most 1.5 times the delivery. The first 256 saves each make their id's directory, as in a
// fresh store; the next 256 find it there. The store has its save log, as
// every store the program opens: a save appends its record and syncs the
// log, and the checkpoints its saves cause (when the log is full) are in
// the saves' time. A third side takes the same turns: the file steps of a
// save that syncs its files itself, in the store's folders (the message
// written and moved into place, its entry-table slot, the count file and
// the list written into new temporary files, the cache record appended, the
// syncs of those files and of their folders together as a commit runs them,
// the slot's flush, the record's index entry, the two moves over the old
// files), with none of the store's own work: what the save would cost
// without the log.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "corvane/store/NXCommitSync.h"
#include "corvane/store/NXFolder.h"
#include "corvane/store/NXFolderSet.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXMessageSet.h"
#include "corvane/store/NXMessageSetSimpleOwner.h"
#include "corvane/store/NXSaveLog.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"

namespace {

constexpr int kMessages = 1000;
constexpr size_t kSize = 20 * 1024;

std::string Message(int i) {
  std::string s = "From: sender" + std::to_string(i) + "@example.jp\r\nTo: you@example.jp\r\nSubject: message " +
                  std::to_string(i) + "\r\n\r\n";
  s.resize(kSize, static_cast<char>('a' + i % 26));
  return s;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

bool FsyncPath(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

struct Times {
  double create = 0, list = 0, read = 0, move = 0, remove = 0;
};

Times RunStore(benchmark::State& state) {
  Times t;
  plat::CreateDirectory(u"\\S");
  NXMessageSet::CreateData(u"\\S");
  NXMessageSetSimpleOwner owner(u"\\S");
  owner.CreateFolderFiles(1);
  owner.CreateFolderFiles(2);
  NXMessageSet set;
  if (set.Load(u"\\S", &owner) != CRVN_SUCCESS) state.SkipWithError("store load");
  std::vector<uint32_t> ids;

  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kMessages; ++i) {
    uint32_t id = 0;
    if (!owner.CreateMessageIn(set, 1, kSize, &id)) state.SkipWithError("create");
    NXMessageInterface m(set.OpenMessage(id));
    if (!m.Write(Message(i))) state.SkipWithError("write");
    ids.push_back(id);
  }
  t.create = Seconds(start);

  std::vector<NXFolderMsgHeader> recs(kMessages);
  NXMessageHeader& cache = owner.Get(1)->cache;
  start = std::chrono::steady_clock::now();
  if (!cache.ReadAll(recs.data(), kMessages)) state.SkipWithError("header list");
  t.list = Seconds(start);

  start = std::chrono::steady_clock::now();
  std::string text;
  for (uint32_t id : ids) {
    NXMessageInterface m(set.OpenMessage(id));
    if (!m.Read(&text) || text.size() != kSize) state.SkipWithError("read");
  }
  t.read = Seconds(start);

  start = std::chrono::steady_clock::now();
  if (!owner.MoveMessagesIn(set, 1, 2, ids)) state.SkipWithError("move");
  t.move = Seconds(start);

  start = std::chrono::steady_clock::now();
  if (!owner.RemoveMessagesIn(set, 2, ids)) state.SkipWithError("remove");
  t.remove = Seconds(start);
  return t;
}

Times RunMaildir(benchmark::State& state, const std::string& base) {
  Times t;
  for (const char* d : {"", "/tmp", "/new", "/cur", "/.Other", "/.Other/tmp", "/.Other/new", "/.Other/cur"})
    ::mkdir((base + d).c_str(), 0700);
  std::vector<std::string> names;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kMessages; ++i) {
    std::string name = std::to_string(1700000000 + i) + ".M" + std::to_string(i) + "P1.host";
    std::string tmp = base + "/tmp/" + name;
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    std::string body = Message(i);
    if (fd < 0 || ::write(fd, body.data(), body.size()) != static_cast<ssize_t>(body.size()) || ::fsync(fd) != 0)
      state.SkipWithError("maildir write");
    ::close(fd);
    if (::rename(tmp.c_str(), (base + "/new/" + name).c_str()) != 0) state.SkipWithError("maildir rename");
    FsyncPath(base + "/new", O_RDONLY | O_DIRECTORY);
    names.push_back(name);
  }
  t.create = Seconds(start);

  // A Maildir has no header cache: a folder list opens every message.
  start = std::chrono::steady_clock::now();
  int listed = 0;
  char head[512];
  if (DIR* d = ::opendir((base + "/new").c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.') continue;
      int fd = ::open((base + "/new/" + e->d_name).c_str(), O_RDONLY);
      if (fd >= 0 && ::read(fd, head, sizeof head) > 0) ++listed;
      ::close(fd);
    }
    ::closedir(d);
  }
  if (listed != kMessages) state.SkipWithError("maildir list");
  t.list = Seconds(start);

  start = std::chrono::steady_clock::now();
  std::string text(kSize, '\0');
  for (const std::string& name : names) {
    int fd = ::open((base + "/new/" + name).c_str(), O_RDONLY);
    if (fd < 0 || ::read(fd, text.data(), kSize) != static_cast<ssize_t>(kSize)) state.SkipWithError("maildir read");
    ::close(fd);
  }
  t.read = Seconds(start);

  start = std::chrono::steady_clock::now();
  for (const std::string& name : names)
    if (::rename((base + "/new/" + name).c_str(), (base + "/.Other/cur/" + name + ":2,S").c_str()) != 0)
      state.SkipWithError("maildir move");
  FsyncPath(base + "/new", O_RDONLY | O_DIRECTORY);
  FsyncPath(base + "/.Other/cur", O_RDONLY | O_DIRECTORY);
  t.move = Seconds(start);

  start = std::chrono::steady_clock::now();
  for (const std::string& name : names) ::unlink((base + "/.Other/cur/" + name + ":2,S").c_str());
  FsyncPath(base + "/.Other/cur", O_RDONLY | O_DIRECTORY);
  t.remove = Seconds(start);
  return t;
}

void BM_StoreBesideMaildir(benchmark::State& state) {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvane-bench-XXXXXX";
  if (!::mkdtemp(templ.data())) {
    state.SkipWithError("mkdtemp");
    return;
  }
  Times store, maildir;
  for (auto _ : state) {
    ::nftw(templ.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    ::mkdir(templ.c_str(), 0700);
    plat::test::SetDeviceRoot(templ + "/device");
    store = RunStore(state);
    maildir = RunMaildir(state, templ + "/Maildir");
  }
  ::nftw(templ.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);

  auto rate = [](double seconds) { return seconds > 0 ? kMessages / seconds : 0; };
  struct Row {
    const char* step;
    double s, m;
  } rows[] = {{"create", store.create, maildir.create},
              {"header list", store.list, maildir.list},
              {"open+read", store.read, maildir.read},
              {"move", store.move, maildir.move},
              {"delete", store.remove, maildir.remove}};
  std::printf("\n%-12s %14s %14s %22s\n", "step", "store msg/s", "maildir msg/s", "store cost / maildir");
  for (const Row& r : rows) {
    std::printf("%-12s %14.0f %14.0f %22.2f\n", r.step, rate(r.s), rate(r.m), r.m > 0 ? r.s / r.m : 0);
    state.counters[std::string(r.step) + " store/s"] = rate(r.s);
    state.counters[std::string(r.step) + " maildir/s"] = rate(r.m);
  }
  std::printf("header list of %d records: %.3f ms\n", kMessages, store.list * 1000);
  state.counters["create cost ratio"] = maildir.create > 0 ? store.create / maildir.create : 0;
  state.counters["header list ms"] = store.list * 1000;
}
BENCHMARK(BM_StoreBesideMaildir)->Iterations(1)->Unit(benchmark::kSecond);

// The first 256 ids of a fresh store each make their directory; the next 256
// find it there, as in a store in use.
constexpr int kSaves = 512;
constexpr int kFresh = 256;
constexpr int kTurn = 16;

// One Maildir delivery: write to tmp/, fsync, rename into new/, fsync new/.
bool Deliver(const std::string& base, int i) {
  std::string name = std::to_string(1700000000 + i) + ".M" + std::to_string(i) + "P1.host";
  std::string tmp = base + "/tmp/" + name;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  std::string body = Message(i);
  bool ok = ::write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size()) && ::fsync(fd) == 0;
  ::close(fd);
  return ok && ::rename(tmp.c_str(), (base + "/new/" + name).c_str()) == 0 &&
         FsyncPath(base + "/new", O_RDONLY | O_DIRECTORY);
}

// The file steps of one save alone, in the store's own layout and sizes:
// DATA holds the count file, the entry table (kept mapped, as the store
// keeps it) and the message folders; the folder's bucket TREE/01 its list
// and its header cache (index first, records after). Below the device root
// (as \bare) so that its syncs go through the commit's own sync.
struct BareStore {
  std::string data, tree;
  int table = -1;  // DATA/Entry.dat
  const uint32_t* slots = nullptr;
  int cache = -1;  // TREE/01/00.fdb
  bool Open(const std::string& base) {
    data = base + "/DATA";
    tree = base + "/TREE/01";
    for (const std::string& d : {base, data, base + "/TREE", tree}) ::mkdir(d.c_str(), 0700);
    const std::string freeSlots(262144, '\xFF');
    table = ::open((data + "/Entry.dat").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    cache = ::open((tree + "/00.fdb").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (table < 0 || cache < 0 || ::pwrite(table, freeSlots.data(), freeSlots.size(), 0) != 262144 ||
        ::pwrite(cache, freeSlots.data(), 4000, 0) != 4000)
      return false;
    void* view = ::mmap(nullptr, 262144, PROT_READ | PROT_WRITE, MAP_SHARED, table, 0);
    slots = view == MAP_FAILED ? nullptr : static_cast<const uint32_t*>(view);
    return slots && ::syncfs(table) == 0;
  }
  ~BareStore() {
    if (slots) ::munmap(const_cast<uint32_t*>(slots), 262144);
    if (table >= 0) ::close(table);
    if (cache >= 0) ::close(cache);
  }
};

bool BareSave(const BareStore& b, int i) {
  auto put = [](const std::string& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && ok;
  };
  char dir[8], name[16];
  std::snprintf(dir, sizeof dir, "/%02X", i & 0xFF);
  std::snprintf(name, sizeof name, "/%02X.eml", (i >> 8) & 0xFF);
  const bool madeDir = ::mkdir((b.data + dir).c_str(), 0700) == 0;
  std::string eml = b.data + dir + name;
  if (b.slots[i] != 0xFFFFFFFF || !put(eml + "_tmp", std::string(256, '\0') + Message(i)) ||
      ::renameat2(AT_FDCWD, (eml + "_tmp").c_str(), AT_FDCWD, eml.c_str(), RENAME_NOREPLACE) != 0)
    return false;
  const uint32_t folder = 1, id = static_cast<uint32_t>(i);
  std::string list;
  for (int k = 0; k <= i; ++k) list += "0000\t0\t0\r\n";
  const std::string record(1180, 'r');
  const off_t end = 4000 + static_cast<off_t>(i) * 1180;
  if (::pwrite(b.table, &folder, 4, 4 * i) != 4 || !put(b.data + "/Status.txt_tmp", "0000\t000") ||
      !put(b.tree + "/00.msg_tmp", list) || ::pwrite(b.cache, record.data(), 1180, end) != 1180)
    return false;
  // The commit's syncs: the files written and their folders together, then
  // the slot.
  auto device = [](const std::string& s) {
    std::u16string path = u"\\bare\\" + std::u16string(s.begin(), s.end());
    std::replace(path.begin(), path.end(), u'/', u'\\');
    return path;
  };
  NXCommitSync sync;
  sync.AddFile(device(std::string("DATA") + dir + name));
  sync.AddFile(device("DATA/Status.txt_tmp"));
  sync.AddFile(device("TREE/01/00.msg_tmp"));
  sync.AddFile(device("TREE/01/00.fdb"));
  sync.AddFolder(device(std::string("DATA") + dir));
  if (madeDir || i == 0) sync.AddFolder(device("DATA"));
  sync.AddFolder(device("TREE/01"));
  const long page = ::sysconf(_SC_PAGESIZE);
  const uintptr_t slot = reinterpret_cast<uintptr_t>(&b.slots[i]);
  if (!sync.Run() ||
      ::msync(reinterpret_cast<void*>(slot / page * page), slot % page + 4, MS_SYNC) != 0 ||
      ::pwrite(b.cache, &id, 4, 4 * i) != 4)
    return false;
  return ::rename((b.tree + "/00.msg_tmp").c_str(), (b.tree + "/00.msg").c_str()) == 0 &&
         ::rename((b.data + "/Status.txt_tmp").c_str(), (b.data + "/Status.txt").c_str()) == 0;
}

// Saves, deliveries and the bare steps take turns of 16 messages, so the
// load of the shared disk falls on all alike; each side's time is summed.
// Each turn starts on a synced volume (untimed): what the side before left
// unwritten (a volume sync writes it all, an fsync only its own file and the
// journal) is not paid by the next.
// Times [0] of the saves that make their id's directory, [1] of the others.
void SaveBesideDelivery(benchmark::State& state, const std::string& maildir, const std::string& bare,
                        double store[2], double delivery[2], double bareSave[2]) {
  for (const char* d : {"", "/tmp", "/new", "/cur"}) ::mkdir((maildir + d).c_str(), 0700);
  BareStore bareStore;
  if (!bareStore.Open(bare)) {
    state.SkipWithError("bare store");
    return;
  }
  plat::CreateDirectory(u"\\T");
  NXFolderSet folders;
  NXMessageSet messages;
  uint32_t id = 0;
  if (folders.CreateTreeRoot(u"\\T") != CRVN_SUCCESS || NXMessageSet::CreateData(u"\\T") != CRVN_SUCCESS ||
      folders.LoadTree(u"\\T", &messages) != CRVN_SUCCESS || messages.Load(u"\\T", &folders) != CRVN_SUCCESS ||
      !folders.CreateFolder(&id)) {
    state.SkipWithError("store");
    return;
  }
  messages.SetSaveLog(NXSaveLog::Open(u"\\T"));
  NXFolder* root = folders.OpenFolder(0);
  root->CreateFolder(u"drafts", &id);
  NXFolder* drafts = folders.OpenFolder(id);
  NXMessageInterface::Attributes a;
  a.mask = NXMessageInterface::kAllFields;
  a.originKind = NXMessageInterface::kOriginWritten;
  a.sender = u"me@example.jp";
  a.shortSubject = u"draft";
  // A volume sync ends each turn and is that turn's: what a side left
  // unsynced is written on its own time, never the next side's.
  auto syncVolume = [&] {
    const int fd = ::open(maildir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      ::syncfs(fd);
      ::close(fd);
    }
  };
  syncVolume();
  for (int first = 0; first < kSaves; first += kTurn) {
    auto start = std::chrono::steady_clock::now();
    for (int i = first; i < first + kTurn; ++i)
      if (!drafts->StoreMessage(a, Message(i), &id)) state.SkipWithError("save");
    syncVolume();
    store[first >= kFresh] += Seconds(start);
    start = std::chrono::steady_clock::now();
    for (int i = first; i < first + kTurn; ++i)
      if (!Deliver(maildir, i)) state.SkipWithError("maildir delivery");
    syncVolume();
    delivery[first >= kFresh] += Seconds(start);
    start = std::chrono::steady_clock::now();
    for (int i = first; i < first + kTurn; ++i)
      if (!BareSave(bareStore, i)) state.SkipWithError("bare save");
    syncVolume();
    bareSave[first >= kFresh] += Seconds(start);
  }
  // The checkpoint of what the log still holds is the saves' too.
  const auto start = std::chrono::steady_clock::now();
  if (!messages.save_log()->Settle()) state.SkipWithError("checkpoint");
  store[1] += Seconds(start);
  folders.ReleaseFolder(drafts);
  folders.ReleaseFolder(root);
}

void BM_SaveOneMessageBesideMaildir(benchmark::State& state) {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvane-bench-XXXXXX";
  if (!::mkdtemp(templ.data())) {
    state.SkipWithError("mkdtemp");
    return;
  }
  double store[2] = {0, 0}, maildir[2] = {0, 0}, bare[2] = {0, 0};
  for (auto _ : state) {
    ::nftw(templ.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    ::mkdir(templ.c_str(), 0700);
    plat::test::SetDeviceRoot(templ + "/device");
    SaveBesideDelivery(state, templ + "/Maildir", templ + "/device/bare", store, maildir, bare);
  }
  ::nftw(templ.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  const double s = store[0] + store[1], m = maildir[0] + maildir[1], b = bare[0] + bare[1];
  std::printf("\nsaving one message, %d in turn: store %.3f ms, Maildir delivery %.3f ms each\n", kSaves,
              s * 1000 / kSaves, m * 1000 / kSaves);
  std::printf("save cost / Maildir delivery: %.2f (target: at most 1.5); %.2f with a new id directory, %.2f without\n",
              m > 0 ? s / m : 0, maildir[0] > 0 ? store[0] / maildir[0] : 0,
              maildir[1] > 0 ? store[1] / maildir[1] : 0);
  std::printf("file steps of a save syncing its files: %.3f ms each, %.2f times the delivery; the store's save is %.2f "
              "times them\n",
              b * 1000 / kSaves, m > 0 ? b / m : 0, b > 0 ? s / b : 0);
  state.counters["save/maildir cost"] = m > 0 ? s / m : 0;
  state.counters["bare steps/maildir"] = m > 0 ? b / m : 0;
  state.counters["new dir save/maildir"] = maildir[0] > 0 ? store[0] / maildir[0] : 0;
  state.counters["dir there save/maildir"] = maildir[1] > 0 ? store[1] / maildir[1] : 0;
}
BENCHMARK(BM_SaveOneMessageBesideMaildir)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
