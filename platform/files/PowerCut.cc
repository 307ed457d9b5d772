// Power-cut test mode: keeps the last synced state of everything below the
// device root (names by folder, contents by inode, as a journalling file
// system keeps them) and, when the power goes, puts the host folder back to
// it: unsynced data dropped, unsynced creates, moves and deletes undone, a
// file whose name was synced but not its data left empty.
// The platform's own folder (".platform": named mutexes, registry) is not
// tracked. Thread-safe.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/files/PowerCut_private.h"

namespace plat::powercut {

std::atomic<bool> g_on{false};

namespace {

// A file's contents are keyed by inode and by how often that inode number
// was freed, so a number the file system hands out again is a new file.
using Key = std::pair<ino_t, uint64_t>;

struct Node {
  bool dir = false;
  Key key{};
};

// What is on the disk: names by relative path, contents by key.
struct State {
  std::map<std::string, Node> names;
  std::map<Key, std::string> data;
};

struct Log {
  std::mutex mutex;
  std::string root;
  std::map<std::string, Node> names;    // relative path -> synced entry
  std::map<Key, std::string> data;      // synced contents
  // Volume syncs under way: the tree as it stood when each began, with the
  // file and folder syncs since. Only that much is on the disk when it ends:
  // what changed while it ran may or may not be.
  std::map<uint64_t, State> volume_syncs;
  uint64_t next_volume_sync = 0;
  std::map<ino_t, uint64_t> reuse;      // times each inode number was freed
  uint64_t changes = 0;
  // Writes since each file's last sync, for a cut that keeps some of them.
  struct Pending {
    uint64_t order = 0;
    bool truncation = false;
    uint64_t offset = 0;
    std::string data;
    std::string rel;
  };
  std::map<Key, std::vector<Pending>> pending;
  uint64_t next_order = 0;
  std::function<bool(const plat::test::UnsyncedWrite&)> keep;
  // Name changes since their folders' last syncs, for a cut that keeps some.
  struct NameChange {
    std::string kind;
    std::string from, to;
    Node from_node, to_node;  // after the change
  };
  std::vector<NameChange> name_changes;
  std::function<bool(const plat::test::UnsyncedNameChange&)> keep_names;
  uint64_t cut_at = 0;                  // 0: no cut chosen
  bool kill = false;                    // the process dies, the power stays
  std::function<void()> on_cut;
};

Log& L() {
  static Log log;
  return log;
}

Key KeyOf(Log& log, ino_t ino) {
  auto it = log.reuse.find(ino);
  return {ino, it == log.reuse.end() ? 0 : it->second};
}

bool Tracked(const std::string& rel) { return rel != ".platform" && rel.rfind(".platform/", 0) != 0; }

std::string Join(const std::string& a, const std::string& b) { return a.empty() ? b : a + "/" + b; }

std::string ParentOf(const std::string& rel) {
  size_t cut = rel.find_last_of('/');
  return cut == std::string::npos ? std::string() : rel.substr(0, cut);
}

// Bytes [from, to) of the file (to its end when shorter). Sized from the
// start: the store's files are read at every sync, and growing the string
// as it went copied each of them several times over.
bool ReadFd(int fd, std::string* out, uint64_t from = 0, uint64_t to = UINT64_MAX) {
  out->clear();
  struct stat st;
  if (::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > from)
    out->reserve(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), to) - from);
  char buf[65536];
  uint64_t at = from;
  while (at < to) {
    ssize_t r = ::pread(fd, buf, std::min<uint64_t>(sizeof buf, to - at), static_cast<off_t>(at));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) break;
    out->append(buf, static_cast<size_t>(r));
    at += static_cast<uint64_t>(r);
  }
  return true;
}

bool ReadPath(const std::string& host, std::string* out) {
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ReadFd(fd, out);
  ::close(fd);
  return ok;
}

// Reads a descriptor that may be open for writing only.
bool ReadAny(int fd, std::string* out, uint64_t from = 0, uint64_t to = UINT64_MAX) {
  if (ReadFd(fd, out, from, to)) return true;
  int own = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
  if (own < 0) return false;
  bool ok = ReadFd(own, out, from, to);
  ::close(own);
  return ok;
}

// The entries of one folder (relative `rel`), without "." and "..".
std::vector<std::pair<std::string, Node>> List(Log& log, const std::string& root, const std::string& rel) {
  std::vector<std::pair<std::string, Node>> out;
  std::string host = rel.empty() ? root : root + "/" + rel;
  DIR* d = ::opendir(host.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    std::string child = Join(rel, e->d_name);
    if (!Tracked(child)) continue;
    struct stat st;
    if (::lstat((root + "/" + child).c_str(), &st) != 0) continue;
    out.push_back({child, Node{S_ISDIR(st.st_mode), KeyOf(log, st.st_ino)}});
  }
  ::closedir(d);
  return out;
}

void Walk(Log& log, const std::string& rel, std::map<std::string, Node>* names, std::map<Key, std::string>* data) {
  for (const auto& [child, node] : List(log, log.root, rel)) {
    (*names)[child] = node;
    if (node.dir) {
      Walk(log, child, names, data);
    } else if (data) {
      std::string bytes;
      if (ReadPath(log.root + "/" + child, &bytes)) (*data)[node.key] = std::move(bytes);
    }
  }
}

void SnapshotLocked(Log& log) {
  log.names.clear();
  log.data.clear();
  Walk(log, "", &log.names, &log.data);
}

void RemoveTree(const std::string& host) {
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    if (DIR* d = ::opendir(host.c_str())) {
      std::vector<std::string> kids;
      while (dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) kids.push_back(e->d_name);
      ::closedir(d);
      for (const auto& k : kids) RemoveTree(host + "/" + k);
    }
    ::rmdir(host.c_str());
  } else {
    ::unlink(host.c_str());
  }
}

// Written over in place, then cut to length: emptied first, the file would
// be shorter than a view another thread still reads, which kills the
// process (SIGBUS) before the cut's handler runs.
void WriteWhole(const std::string& host, const std::string& bytes) {
  int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  (void)!::ftruncate(fd, static_cast<off_t>(done));
  ::close(fd);
}

// Puts the host folder back to the synced state. Unchanged files keep their
// inodes, so descriptors other processes hold stay valid.
void RestoreLocked(Log& log) {
  // The names on the disk: the synced ones with the unsynced changes a cut
  // keeps, replayed on them in order.
  std::map<std::string, Node> names = log.names;
  if (log.keep_names) {
    for (size_t i = 0; i < log.name_changes.size(); ++i) {
      const Log::NameChange& c = log.name_changes[i];
      if (!log.keep_names(plat::test::UnsyncedNameChange{c.kind, c.from, c.to, i, log.name_changes.size()})) continue;
      if (c.kind == "create") {
        names[c.to] = c.to_node;
      } else if (c.kind == "rename") {
        // Replayed as the call was: nothing moves when its source is not there.
        auto it = names.find(c.from);
        if (it == names.end()) continue;
        names.erase(it);
        names[c.to] = c.to_node;
      } else if (c.kind == "exchange") {
        if (!names.count(c.from) || !names.count(c.to)) continue;
        names[c.from] = c.from_node;
        names[c.to] = c.to_node;
      } else {
        names.erase(c.to);
      }
    }
  }
  // What survives: entries whose every ancestor is a folder there.
  std::map<std::string, Node> keep;
  for (const auto& [rel, node] : names) {
    bool reachable = true;
    for (std::string p = ParentOf(rel); !p.empty(); p = ParentOf(p)) {
      auto it = names.find(p);
      if (it == names.end() || !it->second.dir) {
        reachable = false;
        break;
      }
    }
    if (reachable) keep[rel] = node;
  }
  // The unsynced writes a cut keeps: numbered in order over all files.
  std::map<Key, std::vector<const Log::Pending*>> kept_writes;
  if (log.keep) {
    std::vector<std::pair<const Log::Pending*, Key>> all;
    for (const auto& [key, writes] : log.pending)
      for (const Log::Pending& w : writes) all.push_back({&w, key});
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first->order < b.first->order; });
    for (size_t i = 0; i < all.size(); ++i) {
      const Log::Pending& w = *all[i].first;
      plat::test::UnsyncedWrite seen{w.rel, w.offset, w.data.size(), w.truncation, i, all.size()};
      if (log.keep(seen)) kept_writes[all[i].second].push_back(&w);
    }
  }
  std::map<std::string, Node> live;
  Walk(log, "", &live, nullptr);
  // Children sort after their parents: walk backwards to drop them first.
  for (auto it = live.rbegin(); it != live.rend(); ++it) {
    auto k = keep.find(it->first);
    if (k == keep.end() || k->second.dir != it->second.dir) RemoveTree(log.root + "/" + it->first);
  }
  for (const auto& [rel, node] : keep) {
    const std::string host = log.root + "/" + rel;
    if (node.dir) {
      ::mkdir(host.c_str(), 0700);
      continue;
    }
    auto d = log.data.find(node.key);
    std::string want = d == log.data.end() ? std::string() : d->second;
    if (auto w = kept_writes.find(node.key); w != kept_writes.end()) {
      for (const Log::Pending* write : w->second) {
        if (write->truncation) {
          want.resize(write->offset, '\0');
          continue;
        }
        if (want.size() < write->offset + write->data.size()) want.resize(write->offset + write->data.size(), '\0');
        std::memcpy(want.data() + write->offset, write->data.data(), write->data.size());
      }
    }
    std::string have;
    if (ReadPath(host, &have) && have == want) continue;
    WriteWhole(host, want);
  }
  ForgetKeptNames();
}

ino_t InodeOf(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

}  // namespace

namespace {

// Changes under way hold this shared; a cut holds it alone, so it waits for
// them and no change starts after it (the process normally ends in the cut).
std::shared_mutex g_gate;
thread_local int t_depth = 0;  // changes under way on this thread

}  // namespace

void EnterChange() {
  if (t_depth++ == 0) g_gate.lock_shared();
  Log& log = L();
  {
    std::lock_guard<std::mutex> lock(log.mutex);
    if (!On()) return;
    ++log.changes;
    if (log.cut_at == 0 || log.changes != log.cut_at) return;
    log.cut_at = 0;
  }
  // The power goes: once the other threads' changes under way are done.
  g_gate.unlock_shared();
  g_gate.lock();
  std::function<void()> on_cut;
  {
    std::lock_guard<std::mutex> lock(log.mutex);
    if (!log.kill) RestoreLocked(log);
    on_cut = std::move(log.on_cut);
  }
  // Still on while the cut runs: the other threads' next changes wait at the
  // gate instead of touching the restored tree.
  if (on_cut) on_cut();
  g_on.store(false);
  g_gate.unlock();
  g_gate.lock_shared();
}

void LeaveChange() {
  if (--t_depth == 0) g_gate.unlock_shared();
}

void BeforeUnlink(const std::string& host) {
  Log& log = L();
  std::lock_guard<std::mutex> lock(log.mutex);
  if (!On()) return;
  struct stat st;
  if (::lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1) ++log.reuse[st.st_ino];
}

namespace {

void NotePending(int fd, Log::Pending write) {
  Log& log = L();
  std::lock_guard<std::mutex> lock(log.mutex);
  if (!On()) return;
  const ino_t ino = InodeOf(fd);
  char host[4096];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), host, sizeof host - 1);
  if (!ino || n <= 0) return;
  const std::string path(host, static_cast<size_t>(n));
  if (path.rfind(log.root + "/", 0) != 0) return;
  write.rel = path.substr(log.root.size() + 1);
  if (!Tracked(write.rel)) return;
  write.order = ++log.next_order;
  log.pending[KeyOf(log, ino)].push_back(std::move(write));
}

}  // namespace

namespace {

// The relative path of a host path below the root, or false.
bool RelOf(const Log& log, const std::string& host, std::string* rel) {
  if (host.rfind(log.root + "/", 0) != 0) return false;
  *rel = host.substr(log.root.size() + 1);
  return Tracked(*rel);
}

bool NodeOf(Log& log, const std::string& host, Node* node) {
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) return false;
  *node = Node{S_ISDIR(st.st_mode), KeyOf(log, st.st_ino)};
  return true;
}

void NoteNames(const std::string& kind, const std::string& a, const std::string& b) {
  Log& log = L();
  std::lock_guard<std::mutex> lock(log.mutex);
  if (!On()) return;
  Log::NameChange c{kind, {}, {}, {}, {}};
  if (!RelOf(log, b, &c.to)) return;
  if (!a.empty() && !RelOf(log, a, &c.from)) return;
  if (kind != "delete" && !NodeOf(log, b, &c.to_node)) return;
  if (kind == "exchange" && !NodeOf(log, a, &c.from_node)) return;
  log.name_changes.push_back(std::move(c));
}

}  // namespace

void NameMade(const std::string& host) { NoteNames("create", {}, host); }
void NameMoved(const std::string& from, const std::string& to) { NoteNames("rename", from, to); }
void NamesExchanged(const std::string& a, const std::string& b) { NoteNames("exchange", a, b); }
void NameGoing(const std::string& host) { NoteNames("delete", {}, host); }

void Wrote(int fd, uint64_t offset, const char* data, size_t bytes) {
  NotePending(fd, Log::Pending{0, false, offset, std::string(data, bytes), {}});
}

void Truncated(int fd, uint64_t size) { NotePending(fd, Log::Pending{0, true, size, {}, {}}); }

void SyncedData(int fd) {
  Log& log = L();
  std::lock_guard<std::mutex> lock(log.mutex);
  if (!On()) return;
  std::string bytes;
  if (ino_t ino = InodeOf(fd); ino && ReadAny(fd, &bytes)) {
    const Key key = KeyOf(log, ino);
    log.pending.erase(key);
    for (auto& [token, state] : log.volume_syncs) state.data[key] = bytes;
    log.data[key] = std::move(bytes);
  }
}

void SyncedRange(int fd, uint64_t offset, uint64_t length) {
  Log& log = L();
  std::lock_guard<std::mutex> lock(log.mutex);
  if (!On()) return;
  // Only the synced pages are read: a mapped file syncs a few pages at a time.
  struct stat st;
  if (::fstat(fd, &st) != 0 || !st.st_ino) return;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  const uint64_t first = offset / page * page;
  const uint64_t end = std::min<uint64_t>(size, (offset + std::max<uint64_t>(length, 1) + page - 1) / page * page);
  std::string pages;
  if (first < end && !ReadAny(fd, &pages, first, end)) return;
  auto apply = [&](std::map<Key, std::string>& data) {
    std::string& kept = data[KeyOf(log, st.st_ino)];
    if (kept.size() != size) kept.resize(size, '\0');
    if (!pages.empty()) std::memcpy(kept.data() + first, pages.data(), pages.size());
  };
  for (auto& [token, state] : log.volume_syncs) apply(state.data);
  apply(log.data);
}

void SyncedDirectory(const std::string& hostFolder) {
  Log& log = L();
  std::lock_guard<std::mutex> lock(log.mutex);
  if (!On()) return;
  if (hostFolder.rfind(log.root, 0) != 0) return;
  std::string rel = hostFolder.substr(log.root.size());
  while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
  while (!rel.empty() && rel.back() == '/') rel.pop_back();
  if (!rel.empty() && !Tracked(rel)) return;
  const auto listed = List(log, log.root, rel);
  std::erase_if(log.name_changes, [&](const Log::NameChange& c) {
    return ParentOf(c.to) == rel || (!c.from.empty() && ParentOf(c.from) == rel);
  });
  auto apply = [&](std::map<std::string, Node>& names) {
    std::erase_if(names, [&](const auto& entry) { return ParentOf(entry.first) == rel; });
    for (const auto& [child, node] : listed) names[child] = node;
  };
  for (auto& [token, state] : log.volume_syncs) apply(state.names);
  apply(log.names);
}

uint64_t BeginSyncAll() {
  Log& log = L();
  std::lock_guard<std::mutex> lock(log.mutex);
  if (!On()) return 0;
  const uint64_t token = ++log.next_volume_sync;
  State& state = log.volume_syncs[token];
  Walk(log, "", &state.names, &state.data);
  return token;
}

void SyncedAll(uint64_t token) {
  Log& log = L();
  std::lock_guard<std::mutex> lock(log.mutex);
  auto it = log.volume_syncs.find(token);
  if (it == log.volume_syncs.end()) return;
  if (On()) {
    log.names = std::move(it->second.names);
    log.data = std::move(it->second.data);
    log.pending.clear();
    log.name_changes.clear();
  }
  log.volume_syncs.erase(it);
}

void DropSyncAll(uint64_t token) {
  Log& log = L();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.volume_syncs.erase(token);
}

}  // namespace plat::powercut

namespace plat::test {

void StartPowerCutLog() {
  using namespace plat::powercut;
  Log& log = L();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.root = DeviceRoot();
  log.changes = 0;
  log.cut_at = 0;
  log.reuse.clear();
  log.volume_syncs.clear();
  log.on_cut = nullptr;
  log.pending.clear();
  log.keep = nullptr;
  log.name_changes.clear();
  log.keep_names = nullptr;
  SnapshotLocked(log);
  g_on.store(true);
}

void SetPowerCutAt(uint64_t change, std::function<void()> onCut) {
  using namespace plat::powercut;
  Log& log = L();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.cut_at = log.changes + change;
  log.kill = false;
  log.on_cut = std::move(onCut);
}

void SetKillAt(uint64_t change, std::function<void()> onKill) {
  SetPowerCutAt(change, std::move(onKill));
  using namespace plat::powercut;
  std::lock_guard<std::mutex> lock(L().mutex);
  L().kill = true;
}

void SetPowerCutKeep(std::function<bool(const UnsyncedWrite&)> keep) {
  using namespace plat::powercut;
  std::lock_guard<std::mutex> lock(L().mutex);
  L().keep = std::move(keep);
}

void SetPowerCutKeepNames(std::function<bool(const UnsyncedNameChange&)> keep) {
  using namespace plat::powercut;
  std::lock_guard<std::mutex> lock(L().mutex);
  L().keep_names = std::move(keep);
}

uint64_t PowerCutChanges() {
  using namespace plat::powercut;
  std::lock_guard<std::mutex> lock(L().mutex);
  return L().changes;
}

void CutPowerNow() {
  using namespace plat::powercut;
  Log& log = L();
  std::lock_guard<std::mutex> lock(log.mutex);
  if (!On()) return;
  RestoreLocked(log);
  g_on.store(false);
}

void StopPowerCutLog() {
  using namespace plat::powercut;
  Log& log = L();
  std::lock_guard<std::mutex> lock(log.mutex);
  g_on.store(false);
  log.names.clear();
  log.data.clear();
  log.volume_syncs.clear();
  log.on_cut = nullptr;
  log.pending.clear();
  log.name_changes.clear();
}

}  // namespace plat::test
