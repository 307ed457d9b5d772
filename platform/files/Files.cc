#include "platform/files/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/errors/LastError.h"
#include "platform/text/CaseFold.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files_private.h"
#include "platform/files/PrivateFile.h"
#include "platform/files/PowerCut_private.h"
#include "platform/text/CodePage.h"

namespace plat {
namespace {

constexpr uint32_t kAttributeArchive = 0x20;

struct Cookie;

// Looked up by views, so that resolving a path makes no key strings.
template <class Char>
struct ViewHash {
  using is_transparent = void;
  size_t operator()(std::basic_string_view<Char> v) const { return std::hash<std::basic_string_view<Char>>{}(v); }
};
template <class Char, class T>
using ViewMap = std::unordered_map<std::basic_string<Char>, T, ViewHash<Char>, std::equal_to<>>;

// Paths share a counter by hash. A kept listing whose counter another folder
// bumps is dropped for good (each name then costs a status call), and a list
// whose counter a message file bumps is read again: with 4096 counters, a
// store's 256 message folders and a few thousand message names met a given
// list or folder often. Only the pages touched take memory.
constexpr size_t kChangeSlots = 65536;

// A folder's names as last listed, for matching without case; valid while
// the folder's shared entry count stands: every process bumps it when it
// adds, removes or moves a name there through this layer, so checking it
// costs no call into the kernel.
struct Listing {
  uint64_t entries;
  ViewMap<char16_t, std::string> names;  // folded -> on disk
  // Not read from the disk: a folder this process made, and the names it
  // put there since. Trusted only for a new file's name, since a name put
  // there from outside this layer cannot show in it.
  bool made = false;
};

struct State {
  std::mutex mutex;
  std::string root;
  // Folders resolved once: folded device path -> host path. A folder removed
  // or moved through this layer leaves the cache; the store names its
  // folders in one case, so a folder made again elsewhere has the same name.
  ViewMap<char16_t, std::string> folders;
  ViewMap<char, Listing> listings;  // host folder -> names
  // Change counters shared by every process using the device root, one per
  // hash of a folded device path.
  uint64_t* changes = nullptr;
  std::map<std::u16string, int> busy;  // folded device path -> remaining failures
  std::optional<uint64_t> write_budget;
  bool deletes_refund_budget = false;
  std::optional<uint64_t> free_space;
  bool free_space_fails = false;
  std::map<FILE*, Cookie*> streams;  // open streams, for FlushToDisk
};

State& S() {
  static State state;
  return state;
}

void MakeDirs(const std::string& path) {
  std::string cur;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || (path[i] == '/' && i > 0)) {
      cur = path.substr(0, i);
      ::mkdir(cur.c_str(), 0700);
    }
  }
}

// The device root holds the passwords and the mail: nobody but its owner
// may enter it, also when an older install or a shell made it 0755.
void MakePrivate(const std::string& folder) {
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077))
    ::chmod(folder.c_str(), st.st_mode & 07700);
}

std::string DefaultRoot() {
  if (const char* env = std::getenv("CORVANE_DEVICE_ROOT"); env && *env) return env;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/corvane/device";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/corvane/device";
}

// The platform's own folder below the root (named mutexes, registry,
// session, change counters), reached by host paths only.
constexpr char kPlatformFolder[] = ".platform";
constexpr std::u16string_view kPlatformFolderName = u".platform";

const std::string& RootLocked() {
  State& s = S();
  if (s.root.empty()) {
    s.root = DefaultRoot();
    MakeDirs(s.root);
    MakePrivate(s.root);
  }
  return s.root;
}

constexpr size_t kChangeBytes = kChangeSlots * sizeof(uint64_t);
// After the counters: the root they belong to, so a later process can tell
// a segment whose root is gone.
constexpr size_t kChangeRootBytes = 4096;
constexpr char kChangeShm[] = "/dev/shm/";
constexpr char kChangePrefix[] = "corvane-changes-";

std::string ChangeSegmentName(const std::string& root) {
  uint64_t h = 14695981039346656037ULL;
  for (char c : root) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return std::string(kChangePrefix) + hex;
}

// Segments of roots that no longer exist (a test's temporary root) would
// stay in memory until the machine restarts.
void SweepChangeSegments(const std::string& own) {
  DIR* d = ::opendir(kChangeShm);
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.rfind(kChangePrefix, 0) != 0 || name == own) continue;
    const std::string path = kChangeShm + name;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char root[kChangeRootBytes] = {};
    const ssize_t n = ::pread(fd, root, sizeof root - 1, static_cast<off_t>(kChangeBytes));
    ::close(fd);
    // A segment whose root is not written yet is being made: it stays.
    struct stat st;
    if (n > 0 && root[0] == '/' && ::stat(root, &st) != 0 && errno == ENOENT) ::unlink(path.c_str());
  }
  ::closedir(d);
}

// Opens the counters' file: in shared memory, so that neither a volume sync
// writes them back nor the next bump after one faults; below the root when
// there is no shared memory.
int OpenChangeFile(const std::string& root, bool* shared) {
  const std::string name = ChangeSegmentName(root);
  const std::string path = kChangeShm + name;
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 && errno == ENOENT) {
    // A new root: the time to let go of the segments of roots that are gone.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) SweepChangeSegments(name);
    else if (errno == EEXIST) fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  }
  *shared = fd >= 0;
  if (fd >= 0) return fd;
  MakeDirs(root + "/" + kPlatformFolder);
  return ::open((root + "/" + kPlatformFolder + "/changes").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

// The shared counters of the current root, mapped on first use (a new root
// unmaps them); null when they cannot be had (every count then reads as a
// change).
uint64_t* ChangesLocked() {
  State& s = S();
  if (s.changes) return s.changes;
  const std::string& root = RootLocked();
  bool shared = false;
  int fd = OpenChangeFile(root, &shared);
  if (fd < 0) return nullptr;
  struct stat st;
  const size_t bytes = kChangeBytes + (shared ? kChangeRootBytes : 0);
  bool ok = ::fstat(fd, &st) == 0 &&
            (st.st_size >= static_cast<off_t>(bytes) || ::ftruncate(fd, static_cast<off_t>(bytes)) == 0);
  if (ok && shared && root.size() < kChangeRootBytes)
    ok = ::pwrite(fd, root.c_str(), root.size() + 1, static_cast<off_t>(kChangeBytes)) ==
         static_cast<ssize_t>(root.size() + 1);
  void* view = ok ? ::mmap(nullptr, kChangeBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  ::close(fd);
  if (view == MAP_FAILED) return nullptr;
  s.changes = static_cast<uint64_t*>(view);
  return s.changes;
}

void DropChangesLocked() {
  State& s = S();
  if (s.changes) ::munmap(s.changes, kChangeBytes);
  s.changes = nullptr;
}

std::atomic_ref<uint64_t>* ChangeSlotLocked(size_t slot, std::optional<std::atomic_ref<uint64_t>>* holder) {
  uint64_t* changes = ChangesLocked();
  if (!changes) return nullptr;
  holder->emplace(changes[slot]);
  return &**holder;
}

size_t ChangeSlotOf(const std::u16string& key) {
  uint64_t h = 1469598103934665603ULL;
  for (char16_t c : key) h = (h ^ c) * 1099511628211ULL;
  return static_cast<size_t>(h % kChangeSlots);
}

// Every change is counted before it is made and again after it: a process
// killed between the change and its second count still leaves the count
// moved for every reader that knew the file before, and a reader that looked
// in between sees the second count.
void BumpChange(size_t slot) {
  std::lock_guard<std::mutex> lock(S().mutex);
  std::optional<std::atomic_ref<uint64_t>> holder;
  if (auto* counter = ChangeSlotLocked(slot, &holder)) counter->fetch_add(1);
}

// The slot counting changes to the names of a host folder.
size_t EntriesSlotOf(std::string_view hostFolder) {
  uint64_t h = 14695981039346656037ULL;
  for (char c : hostFolder) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  return static_cast<size_t>(h % kChangeSlots);
}

// The folder's entry count; with `bump` it is raised and the count before
// is returned. Without the shared counters every read differs (~0 - n).
uint64_t EntriesLocked(std::string_view hostFolder, bool bump) {
  static uint64_t unshared = 0;
  std::optional<std::atomic_ref<uint64_t>> holder;
  auto* counter = ChangeSlotLocked(EntriesSlotOf(hostFolder), &holder);
  if (!counter) return ~0ULL - ++unshared;
  return bump ? counter->fetch_add(1) : counter->load();
}

std::string HostParent(const std::string& host) {
  size_t cut = host.find_last_of('/');
  return cut == std::string::npos ? std::string() : host.substr(0, cut);
}

// This process added (`exists`) or removed a name: the kept listing of its
// folder follows, at the cost of one status call, instead of being read
// again at the next miss. (A change another process makes in the same
// moment is taken in as well; it can hide only a name of another case.)
void Noted(const std::string& host, bool exists) {
  const std::string folder = HostParent(host);
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  const uint64_t before = EntriesLocked(folder, true);
  auto it = s.listings.find(folder);
  if (it == s.listings.end()) return;
  if (it->second.entries != before) {  // another process changed it meanwhile
    s.listings.erase(it);
    return;
  }
  const std::string name = host.substr(folder.size() + 1);
  std::u16string folded = Utf8ToWide(name);
  for (char16_t& c : folded) c = FoldCase(c);
  if (exists) it->second.names[folded] = name;
  else it->second.names.erase(folded);
  it->second.entries = before + 1;
}

// A folder (or a file) left its place: forget what was resolved below it.
void Gone(const std::u16string& key, const std::string& host) {
  std::lock_guard<std::mutex> lock(S().mutex);
  State& s = S();
  // Folders below a kept folder are kept only with it: a name that is no
  // kept folder (a file, mostly) has nothing below it to forget.
  if (!s.folders.count(key)) {
    s.listings.erase(host);
    return;
  }
  std::erase_if(s.folders, [&](const auto& e) {
    return e.first == key || (e.first.size() > key.size() && e.first.compare(0, key.size(), key) == 0 &&
                              e.first[key.size()] == u'\\');
  });
  s.listings.erase(host);
}

// Marks one change of the tree for the power-cut mode, for its scope: a cut
// waits until the changes under way on other threads are done, and none
// starts after it.
class Changing {
 public:
  explicit Changing(bool changes = true) : on_(changes && powercut::On()) {
    if (on_) powercut::EnterChange();
  }
  ~Changing() {
    if (on_) powercut::LeaveChange();
  }
  Changing(const Changing&) = delete;
  Changing& operator=(const Changing&) = delete;

 private:
  bool on_;
};

void Moved(const std::u16string& ka, const std::string& a, const std::u16string& kb, const std::string& b, bool ok) {
  BumpChange(ChangeSlotOf(ka));
  BumpChange(ChangeSlotOf(kb));
  Gone(ka, a);
  Gone(kb, b);
  if (ok) {
    Noted(a, false);
    Noted(b, true);
  }
}

// Finds a name without case among a folder's entries: on success `found`
// is the host path and `st` its status.
bool FindNoCase(const std::string& folder, const std::u16string& folded, std::string* found, struct stat* st) {
  State& s = S();
  std::string actual;
  bool known = false;
  uint64_t entries = 0;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    entries = EntriesLocked(folder, false);
    auto it = s.listings.find(folder);
    if (it != s.listings.end() && it->second.entries == entries && !it->second.made) {
      known = true;
      auto n = it->second.names.find(folded);
      if (n != it->second.names.end()) actual = n->second;
    }
  }
  if (!known) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return false;
    Listing listing{entries, {}};
    while (dirent* e = ::readdir(d)) {
      std::u16string name = Utf8ToWide(e->d_name);
      for (char16_t& c : name) c = FoldCase(c);
      listing.names.emplace(std::move(name), e->d_name);
    }
    ::closedir(d);
    if (auto n = listing.names.find(folded); n != listing.names.end()) actual = n->second;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.listings.size() > 4096) s.listings.clear();
    s.listings[folder] = std::move(listing);
  }
  if (actual.empty()) return false;
  *found = folder + "/" + actual;
  return ::lstat(found->c_str(), st) == 0;
}

// When the folder's kept listing is current: true, with `host` the name as
// on disk when it is there (else `host` is left as written). `creates`: the
// name is for a new file.
bool KeptName(std::string_view folder, std::u16string_view folded, std::string* host, bool creates) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.listings.find(folder);
  if (it == s.listings.end() || it->second.entries != EntriesLocked(folder, false) || (it->second.made && !creates))
    return false;
  auto n = it->second.names.find(folded);
  if (n != it->second.names.end()) {
    host->resize(folder.size() + 1);
    *host += n->second;
  }
  return true;
}

// Appends a component as UTF-8; most names are ASCII and skip the converter.
void AppendUtf8(std::string* out, std::u16string_view part) {
  for (char16_t c : part)
    if (c >= 0x80) {
      *out += WideToUtf8(part);
      return;
    }
  for (char16_t c : part) out->push_back(static_cast<char>(c));
}

// A device path's components: where each stands in the path and where its
// folded form ends in the path's key. Most paths fit without allocating.
struct PathParts {
  struct Part {
    size_t from, size, keyEnd;
  };
  Part fixed[16];
  std::vector<Part> more;
  size_t count = 0;

  void Add(Part p) {
    if (count < std::size(fixed) && more.empty()) {
      fixed[count++] = p;
      return;
    }
    if (more.empty()) more.assign(fixed, fixed + count);
    more.push_back(p);
    ++count;
  }
  const Part& operator[](size_t i) const { return more.empty() ? fixed[i] : more[i]; }
};

// Makes a device path's key (each component folded, after a backslash) in
// one pass; false, with the last error set, for a refused path. `parts`
// may be null.
bool ParsePath(std::u16string_view path, std::u16string* key, PathParts* parts) {
  // The key is at most one separator longer than the path.
  key->assign(path.size() + 1, u'\0');
  char16_t* const begin = key->data();
  char16_t* out = begin;
  size_t from = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    const char16_t c = i < path.size() ? path[i] : u'\\';
    if (c == 0) {
      SetLastError(ERROR_INVALID_NAME);
      return false;
    }
    if (c != u'\\' && c != u'/') continue;
    const size_t size = i - from;
    const bool dots = size > 0 && size <= 2 && path[from] == u'.' && path[i - 1] == u'.';
    if (dots && size == 2) {
      SetLastError(ERROR_INVALID_NAME);
      return false;
    }
    if (size > 0 && !dots) {
      *out++ = u'\\';
      for (size_t j = from; j < i; ++j) *out++ = FoldCase(path[j]);
      if (parts) parts->Add({from, size, static_cast<size_t>(out - begin)});
    }
    from = i + 1;
  }
  key->resize(static_cast<size_t>(out - begin));
  return true;
}

// Resolves each component without case against what exists on the host.
// Folders found once are kept, so a path costs one status call for its last
// component; a missing name is looked for in the folder's kept listing.
// `exactLast`: the last component is taken as written, unchecked; the caller
// tries it and on ENOENT resolves again without it (ResolveAgain).
// `creates`: the last component names a file that may be created.
bool Resolve(std::u16string_view path, std::string* host, std::u16string* key = nullptr, bool exactLast = false,
             bool creates = false) {
  PathParts parts;
  std::u16string k;
  if (!ParsePath(path, &k, &parts)) return false;
  const size_t count = parts.count;
  auto nameOf = [&](size_t i) { return path.substr(parts[i].from, parts[i].size); };
  auto keyOf = [&](size_t i) { return std::u16string_view(k).substr(0, parts[i].keyEnd); };
  auto foldedOf = [&](size_t i) { return keyOf(i).substr(parts[i].keyEnd - parts[i].size); };
  if (count > 0 && EqualNoCase(nameOf(0), kPlatformFolderName)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  State& s = S();
  std::string cur;
  size_t start = 0;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    const std::string* base = &RootLocked();
    for (size_t i = count; i-- > 1;) {
      auto it = s.folders.find(keyOf(i - 1));
      if (it != s.folders.end()) {
        base = &it->second;
        start = i;
        break;
      }
    }
    cur.reserve(base->size() + 2 * (k.size() - (start ? parts[start - 1].keyEnd : 0)) + 8);
    cur = *base;
  }
  bool parent_exists = true;
  for (size_t i = start; i < count; ++i) {
    const size_t folder = cur.size();
    cur.push_back('/');
    AppendUtf8(&cur, nameOf(i));
    if (!parent_exists || (exactLast && i + 1 == count)) continue;
    // A last name is looked up in its folder's kept listing when that is
    // current: no call into the kernel for the store's own files.
    if (i + 1 == count && KeptName(std::string_view(cur).substr(0, folder), foldedOf(i), &cur, creates)) continue;
    struct stat st;
    bool found = ::lstat(cur.c_str(), &st) == 0;
    if (!found) {
      std::string candidate;
      found = FindNoCase(cur.substr(0, folder), std::u16string(foldedOf(i)), &candidate, &st);
      if (found) cur = std::move(candidate);
    }
    if (!found) {
      parent_exists = false;
    } else if (S_ISDIR(st.st_mode)) {
      std::lock_guard<std::mutex> lock(s.mutex);
      if (s.folders.size() > 4096) s.folders.clear();
      s.folders[std::u16string(keyOf(i))] = cur;
    }
  }
  *host = std::move(cur);
  if (key) *key = std::move(k);
  return true;
}

// A folder this process has just made is empty: kept at once, with an empty
// listing, so that the files created in it next cost no look-up.
void KeepNewFolder(const std::u16string& key, const std::string& host) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.folders.size() > 4096) s.folders.clear();
  s.folders[key] = host;
  if (s.listings.size() > 4096) s.listings.clear();
  s.listings[host] = Listing{EntriesLocked(host, false), {}, true};
}

// After an exact try failed with ENOENT: the name matched without case,
// when that is another host path (errno kept either way).
bool ResolveAgain(std::u16string_view path, std::string* host) {
  const int e = errno;
  std::string again;
  bool other = Resolve(path, &again) && again != *host;
  if (other) *host = again;
  errno = e;
  return other;
}

// True (and ERROR_SHARING_VIOLATION set) when a test marked the path busy.
bool Busy(const std::u16string& key) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.busy.find(key);
  if (it == s.busy.end() || it->second == 0) return false;
  if (it->second > 0) --it->second;
  SetLastError(ERROR_SHARING_VIOLATION);
  return true;
}

bool Fail() {
  SetLastErrorFromErrno();
  return false;
}

// Takes up to n bytes of the write budget; returns what may be written.
size_t TakeBudget(size_t n) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.write_budget) return n;
  size_t allowed = static_cast<size_t>(std::min<uint64_t>(n, *s.write_budget));
  *s.write_budget -= allowed;
  return allowed;
}

// Writes all bytes or fails; a spent budget fails with ENOSPC like a full disk.
bool WriteAll(int fd, const char* buf, size_t n) {
  size_t allowed = TakeBudget(n);
  size_t done = 0;
  if (powercut::On()) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at >= 0) powercut::Wrote(fd, static_cast<uint64_t>(at), buf, allowed);
  }
  while (done < allowed) {
    ssize_t w = ::write(fd, buf + done, allowed - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(w);
  }
  if (allowed < n) {
    errno = ENOSPC;
    return false;
  }
  return true;
}

// C streams over our own descriptors, so the write budget and the error
// mapping apply to every write.
struct Cookie {
  int fd;
  size_t change_slot;
  // Stream buffer: stdio's default of 8 KB would split every message file
  // and list into that many calls.
  std::unique_ptr<char[]> buffer;
};
constexpr size_t kStreamBuffer = 64 * 1024;

ssize_t CookieRead(void* c, char* buf, size_t n) {
  for (;;) {
    ssize_t r = ::read(static_cast<Cookie*>(c)->fd, buf, n);
    if (r >= 0) return r;
    if (errno != EINTR) {
      SetLastErrorFromErrno();
      return -1;
    }
  }
}

ssize_t CookieWrite(void* c, const char* buf, size_t n) {
  auto* cookie = static_cast<Cookie*>(c);
  const Changing change;
  BumpChange(cookie->change_slot);
  bool ok = WriteAll(cookie->fd, buf, n);
  int e = errno;
  BumpChange(cookie->change_slot);
  if (!ok) {
    errno = e;
    SetLastErrorFromErrno();
    return 0;
  }
  return static_cast<ssize_t>(n);
}

int CookieSeek(void* c, off64_t* pos, int whence) {
  off_t r = ::lseek(static_cast<Cookie*>(c)->fd, *pos, whence);
  if (r < 0) {
    SetLastErrorFromErrno();
    return -1;
  }
  *pos = r;
  return 0;
}

int CookieClose(void* c) {
  auto* cookie = static_cast<Cookie*>(c);
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    std::erase_if(S().streams, [cookie](const auto& entry) { return entry.second == cookie; });
  }
  int r = ::close(cookie->fd);
  delete cookie;
  return r;
}

struct stat* StatOf(const std::string& host, struct stat* st) { return ::stat(host.c_str(), st) == 0 ? st : nullptr; }

uint32_t AttributesOf(const struct stat& st) {
  return (S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : kAttributeArchive) |
         ((st.st_mode & S_ISVTX) ? FILE_ATTRIBUTE_HIDDEN : 0);
}

FILETIME FileTimeOf(const struct timespec& ts) {
  uint64_t v = static_cast<uint64_t>(ts.tv_sec) * 10000000ULL + static_cast<uint64_t>(ts.tv_nsec) / 100 +
               116444736000000000ULL;
  return FILETIME{static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)};
}

bool SyncPath(const std::string& host, int flags) {
  const Changing change;
  int fd = ::open(host.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return Fail();
  // A file's data and size are what a reader needs after a crash; its times
  // are not worth a journal commit of their own.
  int r = (flags & O_DIRECTORY) ? ::fsync(fd) : ::fdatasync(fd);
  int e = errno;
  if (r == 0 && powercut::On()) {
    if (flags & O_DIRECTORY) powercut::SyncedDirectory(host);
    else powercut::SyncedData(fd);
  }
  ::close(fd);
  if (r != 0) {
    errno = e;
    return Fail();
  }
  return true;
}

}  // namespace

class FindHandle {
 public:
  std::vector<FindData> entries;
  size_t next = 0;
};

std::string DeviceRoot() {
  std::lock_guard<std::mutex> lock(S().mutex);
  return RootLocked();
}

std::string HostPath(std::u16string_view devicePath) {
  std::string host;
  return Resolve(devicePath, &host) ? host : std::string();
}

std::FILE* WFopen(std::u16string_view path, std::u16string_view mode) {
  std::string host;
  std::u16string key;
  const bool opens = !mode.empty() && mode[0] == u'r';  // an existing file: its name is tried as written first
  if (!Resolve(path, &host, &key, opens, !opens)) return nullptr;
  bool plus = mode.find(u'+') != std::u16string_view::npos;
  bool excl = mode.find(u'x') != std::u16string_view::npos;
  int flags = O_CLOEXEC;
  const char* cmode;
  switch (mode.empty() ? u'?' : mode[0]) {
    case u'r': flags |= plus ? O_RDWR : O_RDONLY; cmode = plus ? "r+" : "r"; break;
    case u'w': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | (excl ? O_EXCL : 0); cmode = plus ? "w+" : "w"; break;
    case u'a': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; cmode = plus ? "a+" : "a"; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
  if (Busy(key)) return nullptr;
  const bool changes = (flags & (O_CREAT | O_TRUNC)) != 0;
  const Changing change(changes);
  if (changes) BumpChange(ChangeSlotOf(key));
  const bool makes = (flags & O_CREAT) && powercut::On() && ::access(host.c_str(), F_OK) != 0;
  int fd = ::open(host.c_str(), flags, 0600);
  if (fd < 0 && errno == ENOENT && opens && ResolveAgain(path, &host)) fd = ::open(host.c_str(), flags, 0600);
  if (fd >= 0 && makes) powercut::NameMade(host);
  if (changes) {
    BumpChange(ChangeSlotOf(key));
    if (fd >= 0) Noted(host, true);
    if (fd >= 0 && (flags & O_TRUNC) && powercut::On()) powercut::Truncated(fd, 0);
  }
  if (fd >= 0 && (flags & (O_WRONLY | O_RDWR))) files::KeepPrivate(fd);
  if (fd < 0) {
    if (errno == EEXIST) SetLastError(ERROR_FILE_EXISTS);
    else if (errno == ENOENT && (flags & O_CREAT)) SetLastError(ERROR_PATH_NOT_FOUND);
    else SetLastErrorFromErrno();
    return nullptr;
  }
  auto* cookie = new Cookie{fd, ChangeSlotOf(key), std::unique_ptr<char[]>(new char[kStreamBuffer])};
  cookie_io_functions_t io{CookieRead, CookieWrite, CookieSeek, CookieClose};
  FILE* f = ::fopencookie(cookie, cmode, io);
  if (!f) {
    ::close(fd);
    delete cookie;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::setvbuf(f, cookie->buffer.get(), _IOFBF, kStreamBuffer);
  std::lock_guard<std::mutex> lock(S().mutex);
  S().streams[f] = cookie;
  return f;
}

// The descriptor of a stream this layer opened; false (ERROR_INVALID_HANDLE)
// for any other.
static bool StreamFd(std::FILE* stream, int* fd) {
  std::lock_guard<std::mutex> lock(S().mutex);
  auto it = S().streams.find(stream);
  if (it == S().streams.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  *fd = it->second->fd;
  return true;
}

bool FlushToDisk(std::FILE* stream) {
  if (!stream) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (std::fflush(stream) != 0) return false;  // the cookie set the last error
  int fd;
  if (!StreamFd(stream, &fd)) return false;
  const Changing change;
  if (::fsync(fd) != 0) return Fail();
  if (powercut::On()) powercut::SyncedData(fd);
  return true;
}

bool ReserveSpace(std::FILE* stream, uint64_t bytes) {
  int fd;
  if (!StreamFd(stream, &fd)) return false;
  return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) == 0 || Fail();
}

// An existing file opened for reading; -1 with the last error set.
static int OpenExistingForReading(std::u16string_view path) {
  std::string host;
  std::u16string key;
  if (!Resolve(path, &host, &key, true)) return -1;
  if (Busy(key)) return -1;
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && ResolveAgain(path, &host)) fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail();
  return fd;
}

bool ReadWholeFile(std::u16string_view path, std::string* data, bool* opened) {
  return ReadFileFrom(path, 0, data, opened, nullptr);
}

bool ReadFileFrom(std::u16string_view path, uint64_t offset, std::string* data, bool* opened, uint64_t* size) {
  if (opened) *opened = false;
  int fd = OpenExistingForReading(path);
  if (fd < 0) return false;
  if (opened) *opened = true;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0) return Fail();
  const uint64_t whole = static_cast<uint64_t>(st.st_size);
  if (size) *size = whole;
  try {
    data->resize(offset < whole ? static_cast<size_t>(whole - offset) : 0);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  } catch (const std::length_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  size_t done = 0;
  while (done < data->size()) {
    ssize_t r = ::pread(fd, data->data() + done, data->size() - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return Fail();
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  if (done < data->size()) {
    data->resize(done);
    SetLastError(ERROR_HANDLE_EOF);
    return false;
  }
  return true;
}

namespace {

// Writes `data` at `offset`; false with errno set. A spent write budget cuts
// the write where a full disk would.
bool WriteAt(int fd, std::string_view data, uint64_t offset) {
  const size_t allowed = TakeBudget(data.size());
  size_t done = 0;
  if (powercut::On()) powercut::Wrote(fd, offset, data.data(), allowed);
  while (done < allowed) {
    ssize_t w = ::pwrite(fd, data.data() + done, allowed - done, static_cast<off_t>(offset + done));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return false;
    done += static_cast<size_t>(w);
  }
  if (allowed < data.size()) {
    errno = ENOSPC;
    return false;
  }
  return true;
}

// Opens a file to write, made when missing; -1 with the last error set (a
// missing folder as path not found).
int OpenForWrite(const std::string& host, int flags) {
  const bool makes = powercut::On() && ::access(host.c_str(), F_OK) != 0;
  const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
  if (fd >= 0 && makes) powercut::NameMade(host);
  if (fd < 0) {
    if (errno == ENOENT) SetLastError(ERROR_PATH_NOT_FOUND);
    else SetLastErrorFromErrno();
  } else {
    files::KeepPrivate(fd);
  }
  return fd;
}

}  // namespace

bool OverwriteFile(std::u16string_view path, std::string_view data, bool* opened) {
  *opened = false;
  std::string host;
  std::u16string key;
  if (!Resolve(path, &host, &key, false, true)) return false;
  if (Busy(key)) return false;
  const Changing change;
  const size_t slot = ChangeSlotOf(key);
  BumpChange(slot);
  const int fd = OpenForWrite(host, 0);
  if (fd < 0) return false;
  Noted(host, true);
  *opened = true;
  bool ok = WriteAt(fd, data, 0);
  struct stat st;
  if (ok && (::fstat(fd, &st) != 0 || (st.st_size > static_cast<off_t>(data.size()) &&
                                       ::ftruncate(fd, static_cast<off_t>(data.size())) != 0)))
    ok = false;
  if (ok && powercut::On()) powercut::Truncated(fd, data.size());
  const int e = errno;
  BumpChange(slot);
  ::close(fd);
  if (!ok) {
    errno = e;
    SetLastErrorFromErrno();
  }
  return ok;
}

std::unique_ptr<FileWriter> OpenFileWriter(std::u16string_view path) {
  std::string host;
  std::u16string key;
  if (!Resolve(path, &host, &key, true)) return nullptr;
  if (Busy(key)) return nullptr;
  int fd = ::open(host.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && ResolveAgain(path, &host)) fd = ::open(host.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  files::KeepPrivate(fd);
  return std::unique_ptr<FileWriter>(new FileWriter(fd, ChangeSlotOf(key)));
}

FileWriter::~FileWriter() { ::close(fd_); }

bool FileWriter::WriteAt(uint64_t offset, std::string_view data) {
  const Changing change;
  BumpChange(change_slot_);
  bool ok = plat::WriteAt(fd_, data, offset);
  const int e = errno;
  BumpChange(change_slot_);
  if (!ok) {
    errno = e;
    SetLastErrorFromErrno();
  }
  return ok;
}

bool FileWriter::SetSize(uint64_t size) {
  const Changing change;
  BumpChange(change_slot_);
  const bool ok = ::ftruncate(fd_, static_cast<off_t>(size)) == 0 || Fail();
  if (ok && powercut::On()) powercut::Truncated(fd_, size);
  BumpChange(change_slot_);
  return ok;
}

// A write lease is granted only while no other open of the file exists.
bool FileWriter::OpenOnlyHere() {
  if (::fcntl(fd_, F_SETLEASE, F_WRLCK) != 0) {
    if (errno == EAGAIN) SetLastError(ERROR_SHARING_VIOLATION);
    else Fail();
    return false;
  }
  ::fcntl(fd_, F_SETLEASE, F_UNLCK);
  return true;
}

bool FileWriter::Sync() {
  const Changing change;
  if (::fdatasync(fd_) != 0) return Fail();
  if (powercut::On()) powercut::SyncedData(fd_);
  return true;
}

bool WriteFileAt(std::u16string_view path, uint64_t offset, std::string_view data) {
  std::unique_ptr<FileWriter> writer = OpenFileWriter(path);
  return writer && writer->WriteAt(offset, data);
}

namespace {

// Starts the write-back of files handed over, on a thread of its own: the
// kernel allocates the blocks and queues the writes there, not on the
// writing thread, which goes on with its next file. The writer hands over
// its descriptor instead of closing it, and it is closed here: a close on
// the writer would only drop a reference anyway, as this thread holds the
// file open until its write-back is started. Lives until the process ends
// (never destroyed: its thread may still run at exit). A forked child gets
// one of its own, as the thread stays with the parent.
class WriteBackStarter {
 public:
  static WriteBackStarter& Get() {
    static const bool made = [] {
      instance_ = new WriteBackStarter;
      ::pthread_atfork([] { instance_->mutex_.lock(); }, [] { instance_->mutex_.unlock(); },
                       [] {
                         // The old one is left as it is: its condition
                         // variable may count the parent's thread waiting.
                         WriteBackStarter* parents = instance_;
                         parents->mutex_.unlock();
                         for (int fd : parents->fds_) ::close(fd);
                         instance_ = new WriteBackStarter;
                       });
      return true;
    }();
    (void)made;
    return *instance_;
  }

  // Takes the descriptor (true); without the thread or beyond the bound it
  // stays the caller's, and the write-back is left to the sync.
  bool Hand(int fd) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!Started() || fds_.size() >= kMaxQueued) return false;
    fds_.push_back(fd);
    // Woken for a few files at once, and only when it waits: a wake costs
    // both threads a system call. Fewer wait for the next files or a sync.
    const bool wake = idle_ && fds_.size() >= kWakeAt;
    if (wake) idle_ = false;
    lock.unlock();
    if (wake) wake_.notify_one();
    return true;
  }

  // A volume sync writes what still waits: the descriptors are let go.
  void Drop() {
    std::vector<int> dropped;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (fds_.empty()) return;
      dropped.swap(fds_);
    }
    for (int fd : dropped) ::close(fd);
  }

 private:
  static constexpr size_t kMaxQueued = 256;
  static constexpr size_t kWakeAt = 4;
  // Below the threads of the work that waits on the network or the user.
  static constexpr int kNiceSteps = 10;

  bool Started() {
    if (tried_) return started_;
    tried_ = true;
    try {
      std::thread([this] { Run(); }).detach();
      started_ = true;
    } catch (const std::system_error&) {
    }
    return started_;
  }

  void Run() {
    const int now = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), std::min(now + kNiceSteps, 19));
    std::vector<int> taken;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      idle_ = true;
      wake_.wait(lock, [this] { return fds_.size() >= kWakeAt; });
      idle_ = false;
      taken.swap(fds_);
      lock.unlock();
      for (int fd : taken) {
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        ::close(fd);
      }
      taken.clear();
      lock.lock();
    }
  }

  // Set before any other thread can use it, and again only in a child
  // that has no other thread yet.
  static inline WriteBackStarter* instance_ = nullptr;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<int> fds_;
  bool idle_ = false;
  bool tried_ = false;
  bool started_ = false;
};

}  // namespace

bool WriteWholeFile(std::u16string_view path, std::initializer_list<std::string_view> pieces, bool* opened,
                    bool startWriteBack) {
  *opened = false;
  std::string host;
  std::u16string key;
  if (!Resolve(path, &host, &key, false, true)) return false;
  if (Busy(key)) return false;
  const Changing change;
  const size_t slot = ChangeSlotOf(key);
  BumpChange(slot);
  const int fd = OpenForWrite(host, O_TRUNC);
  if (fd < 0) return false;
  Noted(host, true);
  *opened = true;
  std::vector<iovec> io;
  size_t total = 0;
  if (powercut::On()) powercut::Truncated(fd, 0);
  for (std::string_view piece : pieces) {
    if (piece.empty()) continue;
    if (powercut::On()) powercut::Wrote(fd, total, piece.data(), piece.size());
    io.push_back(iovec{const_cast<char*>(piece.data()), piece.size()});
    total += piece.size();
  }
  // A spent write budget cuts the write where a full disk would.
  const size_t allowed = TakeBudget(total);
  const Changing write;
  size_t done = 0, first = 0;
  bool ok = true;
  while (done < allowed) {
    size_t count = 0, bytes = 0;
    while (first + count < io.size() && bytes < allowed - done) bytes += io[first + count++].iov_len;
    if (bytes > allowed - done) io[first + count - 1].iov_len -= bytes - (allowed - done);
    ssize_t w = ::writev(fd, io.data() + first, static_cast<int>(count));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(w);
    for (size_t left = static_cast<size_t>(w); left > 0 && first < io.size();) {
      const size_t step = std::min(left, io[first].iov_len);
      io[first].iov_base = static_cast<char*>(io[first].iov_base) + step;
      io[first].iov_len -= step;
      left -= step;
      if (io[first].iov_len == 0) ++first;
    }
  }
  if (ok && allowed < total) {
    errno = ENOSPC;
    ok = false;
  }
  const int writeErrno = errno;
  BumpChange(slot);
  if (ok && startWriteBack && WriteBackStarter::Get().Hand(fd)) return true;
  if (::close(fd) != 0 && ok) return Fail();
  if (!ok) {
    errno = writeErrno;
    return Fail();
  }
  return true;
}

uint32_t GetFileAttributes(std::u16string_view path) {
  std::string host;
  struct stat st;
  if (!Resolve(path, &host, nullptr, true)) return INVALID_FILE_ATTRIBUTES;
  if (!StatOf(host, &st) && !(errno == ENOENT && ResolveAgain(path, &host) && StatOf(host, &st))) {
    SetLastErrorFromErrno();
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(st);
}

bool SetFileAttributes(std::u16string_view path, uint32_t attributes) {
  std::string host;
  struct stat st;
  if (!Resolve(path, &host, nullptr, true)) return false;
  if (!StatOf(host, &st) && !(errno == ENOENT && ResolveAgain(path, &host) && StatOf(host, &st))) return Fail();
  mode_t mode = st.st_mode & 07777;
  mode = (attributes & FILE_ATTRIBUTE_HIDDEN) ? (mode | S_ISVTX) : (mode & ~static_cast<mode_t>(S_ISVTX));
  if (::chmod(host.c_str(), mode) != 0) return Fail();
  return true;
}

bool GetFileSize(std::u16string_view path, uint64_t* size) {
  std::string host;
  struct stat st;
  if (!Resolve(path, &host, nullptr, true)) return false;
  if (!StatOf(host, &st) && !(errno == ENOENT && ResolveAgain(path, &host) && StatOf(host, &st))) return Fail();
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool SetFileSize(std::u16string_view path, uint64_t size) {
  std::string host;
  std::u16string key;
  if (!Resolve(path, &host, &key)) return false;
  if (Busy(key)) return false;
  const Changing change;
  BumpChange(ChangeSlotOf(key));
  bool ok;
  if (powercut::On()) {
    const int fd = ::open(host.c_str(), O_WRONLY | O_CLOEXEC);
    ok = (fd >= 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0) || Fail();
    if (ok) powercut::Truncated(fd, size);
    if (fd >= 0) ::close(fd);
  } else {
    ok = ::truncate(host.c_str(), static_cast<off_t>(size)) == 0 || Fail();
  }
  BumpChange(ChangeSlotOf(key));
  return ok;
}

bool MoveFile(std::u16string_view from, std::u16string_view to) {
  std::string a, b;
  std::u16string ka, kb;
  // `from` is tried as written first (a file just made under that name, as
  // the store moves them, costs no look-up); `to` names a file to be made:
  // never replaced.
  if (!Resolve(from, &a, &ka, true) || !Resolve(to, &b, &kb, false, true)) return false;
  if (Busy(ka) || Busy(kb)) return false;
  const Changing change;
  BumpChange(ChangeSlotOf(ka));
  BumpChange(ChangeSlotOf(kb));
  auto move = [&] { return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0; };
  bool ok = move() || (errno == ENOENT && ResolveAgain(from, &a) && move()) || Fail();
  if (ok && powercut::On()) powercut::NameMoved(a, b);
  Moved(ka, a, kb, b, ok);
  return ok;
}

bool MoveFileReplace(std::u16string_view from, std::u16string_view to) {
  std::string a, b;
  std::u16string ka, kb;
  if (!Resolve(from, &a, &ka) || !Resolve(to, &b, &kb)) return false;
  if (Busy(ka) || Busy(kb)) return false;
  const Changing change;
  BumpChange(ChangeSlotOf(ka));
  BumpChange(ChangeSlotOf(kb));
  if (powercut::On()) powercut::BeforeUnlink(b);
  bool ok = ::rename(a.c_str(), b.c_str()) == 0 || Fail();
  if (ok && powercut::On()) powercut::NameMoved(a, b);
  Moved(ka, a, kb, b, ok);
  return ok;
}

bool ExchangeFiles(std::u16string_view a, std::u16string_view b) {
  std::string x, y;
  std::u16string kx, ky;
  if (!Resolve(a, &x, &kx) || !Resolve(b, &y, &ky)) return false;
  if (Busy(kx) || Busy(ky)) return false;
  const Changing change;
  BumpChange(ChangeSlotOf(kx));
  BumpChange(ChangeSlotOf(ky));
  bool ok = ::renameat2(AT_FDCWD, x.c_str(), AT_FDCWD, y.c_str(), RENAME_EXCHANGE) == 0 || Fail();
  if (ok && powercut::On()) powercut::NamesExchanged(x, y);
  BumpChange(ChangeSlotOf(kx));
  BumpChange(ChangeSlotOf(ky));
  return ok;
}

bool CreateHardLink(std::u16string_view newPath, std::u16string_view existingPath) {
  std::string a, b;
  std::u16string ka, kb;
  // The existing name is tried as written first, as a move does.
  if (!Resolve(existingPath, &a, &ka, true) || !Resolve(newPath, &b, &kb, false, true)) return false;
  if (Busy(ka) || Busy(kb)) return false;
  const Changing change;
  BumpChange(ChangeSlotOf(kb));
  auto link = [&] { return ::linkat(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), 0) == 0; };
  const bool ok = link() || (errno == ENOENT && ResolveAgain(existingPath, &a) && link()) || Fail();
  BumpChange(ChangeSlotOf(kb));
  if (ok) Noted(b, true);
  return ok;
}

bool DeleteFile(std::u16string_view path) {
  std::string host;
  std::u16string key;
  // The name is tried as written first (files are mostly deleted by the
  // name they were made with): no look-up of it before.
  if (!Resolve(path, &host, &key, true)) return false;
  if (Busy(key)) return false;
  const Changing change;
  BumpChange(ChangeSlotOf(key));
  // unlink refuses a folder itself (EISDIR): no stat first.
  auto unlinkHost = [&] {
    if (powercut::On()) powercut::BeforeUnlink(host);
    const bool gone = ::unlink(host.c_str()) == 0;
    if (gone && powercut::On()) powercut::NameGoing(host);
    return gone;
  };
  uint64_t freed = 0;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    struct stat st {};
    if (S().write_budget && S().deletes_refund_budget && ::stat(host.c_str(), &st) == 0) freed = st.st_size;
  }
  const bool ok = unlinkHost() || (errno == ENOENT && ResolveAgain(path, &host) && unlinkHost());
  const int error = errno;
  BumpChange(ChangeSlotOf(key));
  if (!ok) {
    if (error == EISDIR) {
      SetLastError(ERROR_ACCESS_DENIED);
    } else {
      errno = error;
      Fail();
    }
    return false;
  }
  if (freed) {
    std::lock_guard<std::mutex> lock(S().mutex);
    if (S().write_budget) *S().write_budget += freed;
  }
  Noted(host, false);
  return true;
}

bool CopyFile(std::u16string_view from, std::u16string_view to, bool failIfExists) {
  std::string a, b;
  std::u16string ka, kb;
  if (!Resolve(from, &a, &ka) || !Resolve(to, &b, &kb)) return false;
  if (Busy(ka) || Busy(kb)) return false;
  const Changing change;
  struct Bump {
    std::string host;
    size_t slot;
    ~Bump() {
      BumpChange(slot);
      Noted(host, ::access(host.c_str(), F_OK) == 0);
    }
  } bump{b, ChangeSlotOf(kb)};
  BumpChange(bump.slot);
  int in = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail();
  const bool makes = powercut::On() && ::access(b.c_str(), F_OK) != 0;
  int out = ::open(b.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0), 0600);
  if (out >= 0 && makes) powercut::NameMade(b);
  if (out < 0) {
    int e = errno;
    ::close(in);
    errno = e;
    return Fail();
  }
  files::KeepPrivate(out);
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t r = ::read(in, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) { ok = false; break; }
    if (r == 0) break;
    if (!WriteAll(out, buf, static_cast<size_t>(r))) { ok = false; break; }
  }
  int e = errno;
  ::close(in);
  if (::close(out) != 0 && ok) { ok = false; e = errno; }
  if (!ok) {
    errno = e;
    return Fail();
  }
  return true;
}

bool CreateDirectory(std::u16string_view path) {
  std::string host;
  std::u16string key;
  if (!Resolve(path, &host, &key)) return false;
  const Changing change;
  bool ok = ::mkdir(host.c_str(), 0700) == 0 || Fail();
  if (ok && powercut::On()) powercut::NameMade(host);
  if (ok) {
    Noted(host, true);
    KeepNewFolder(key, host);
  }
  return ok;
}

bool RemoveDirectory(std::u16string_view path) {
  std::string host;
  std::u16string key;
  if (!Resolve(path, &host, &key)) return false;
  const Changing change;
  bool ok = ::rmdir(host.c_str()) == 0 || Fail();
  if (ok && powercut::On()) powercut::NameGoing(host);
  Gone(key, host);
  if (ok) Noted(host, false);
  return ok;
}

bool ProbeExclusive(std::u16string_view path) {
  int fd = OpenExistingForReading(path);
  if (fd < 0) return false;
  struct stat st;
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  if (!regular) SetLastError(ERROR_ACCESS_DENIED);
  return regular;
}

bool SyncFile(std::u16string_view path) {
  std::string host;
  return Resolve(path, &host) && SyncPath(host, O_RDONLY);
}

bool SyncDirectory(std::u16string_view path) {
  std::string host;
  return Resolve(path, &host) && SyncPath(host, O_RDONLY | O_DIRECTORY);
}

std::unique_ptr<FileSync> StartFileSync(std::u16string_view path) {
  std::string host;
  if (!Resolve(path, &host)) return nullptr;
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Fail();
    return nullptr;
  }
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  return std::unique_ptr<FileSync>(new FileSync(fd));
}

FileSync::~FileSync() { ::close(fd_); }

bool FileSync::Sync() {
  const Changing change;
  if (::fdatasync(fd_) != 0) return Fail();
  if (powercut::On()) powercut::SyncedData(fd_);
  return true;
}

bool SyncVolume(std::u16string_view path) {
  std::string host;
  if (!Resolve(path, &host)) return false;
  // The nearest existing folder stands for the volume.
  int fd = -1;
  while ((fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) {
    size_t cut = host.find_last_of('/');
    if (cut == std::string::npos || cut == 0) return Fail();
    host.resize(cut);
  }
  const bool ok = files::SyncVolumeOf(fd);
  const int e = errno;
  ::close(fd);
  errno = e;
  return ok || Fail();
}

FolderUse::~FolderUse() { ::close(fd_); }

void FolderUse::Share() {
  while (::flock(fd_, LOCK_SH) != 0 && errno == EINTR) {
  }
}

bool FolderUse::TrySole() {
  int r;
  while ((r = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  return r == 0;
}

std::unique_ptr<FolderUse> UseFolder(std::u16string_view path, bool* alone) {
  std::string host;
  if (!Resolve(path, &host)) return nullptr;
  int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    Fail();
    return nullptr;
  }
  std::unique_ptr<FolderUse> use(new FolderUse(fd));
  *alone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (!*alone) use->Share();
  return use;
}

uint64_t ChangeCount(std::u16string_view path) {
  std::u16string key;
  if (!ParsePath(path, &key, nullptr)) return 0;
  static std::atomic<uint64_t> unshared{1ULL << 63};
  std::lock_guard<std::mutex> lock(S().mutex);
  std::optional<std::atomic_ref<uint64_t>> holder;
  auto* counter = ChangeSlotLocked(ChangeSlotOf(key), &holder);
  return counter ? counter->load() : unshared.fetch_add(1);
}

FindHandle* FindFirstFile(std::u16string_view pattern, FindData* data) {
  size_t cut = pattern.find_last_of(u"\\/");
  std::u16string_view dir = cut == std::u16string_view::npos ? std::u16string_view() : pattern.substr(0, cut);
  std::u16string_view spec = cut == std::u16string_view::npos ? pattern : pattern.substr(cut + 1);
  std::string host;
  if (!Resolve(dir, &host)) return nullptr;
  DIR* d = ::opendir(host.c_str());
  if (!d) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
    return nullptr;
  }
  std::string spec8 = WideToUtf8(spec);
  if (spec8 == "*.*") spec8 = "*";
  auto handle = std::make_unique<FindHandle>();
  const bool root = host == DeviceRoot();  // the platform's folder is not listed there
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (root && ::strcasecmp(e->d_name, kPlatformFolder) == 0) continue;
    if (::fnmatch(spec8.c_str(), e->d_name, FNM_CASEFOLD) != 0) continue;
    struct stat st;
    if (::lstat((host + "/" + e->d_name).c_str(), &st) != 0) continue;
    handle->entries.push_back(FindData{AttributesOf(st), FileTimeOf(st.st_mtim), static_cast<uint64_t>(st.st_size),
                                       Utf8ToWide(e->d_name)});
  }
  ::closedir(d);
  if (handle->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::sort(handle->entries.begin(), handle->entries.end(),
            [](const FindData& x, const FindData& y) { return x.cFileName < y.cFileName; });
  *data = handle->entries[0];
  handle->next = 1;
  return handle.release();
}

bool FindNextFile(FindHandle* handle, FindData* data) {
  if (!handle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (handle->next >= handle->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return false;
  }
  *data = handle->entries[handle->next++];
  return true;
}

void FindClose(FindHandle* handle) { delete handle; }

bool GetDiskFreeSpaceEx(std::u16string_view path, uint64_t* freeToCaller, uint64_t* totalBytes,
                        uint64_t* totalFree) {
  std::string host;
  // Taken as written: a name of another case falls back to its folder below,
  // which lies on the same volume.
  if (!Resolve(path, &host, nullptr, true)) return false;
  {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.free_space_fails) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
  }
  // The nearest existing folder stands for the volume.
  struct statvfs vfs;
  while (::statvfs(host.c_str(), &vfs) != 0) {
    size_t cut = host.find_last_of('/');
    if (cut == std::string::npos || cut == 0) return Fail();
    host.resize(cut);
  }
  uint64_t avail = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  uint64_t total = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  uint64_t free_all = static_cast<uint64_t>(vfs.f_bfree) * vfs.f_frsize;
  {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.free_space) avail = free_all = *s.free_space;
  }
  if (freeToCaller) *freeToCaller = avail;
  if (totalBytes) *totalBytes = total;
  if (totalFree) *totalFree = free_all;
  return true;
}

bool GetStoreFreeSpace(uint64_t* freeBytes) { return GetDiskFreeSpaceEx(u"\\", freeBytes, nullptr, nullptr); }

namespace files {
void NoteName(const std::string& host, bool exists) { Noted(host, exists); }

bool SyncVolumeOf(int fd) {
  const Changing change;
  // Only what was written before the call is sure to be on the disk when it
  // returns: other threads may write meanwhile.
  const uint64_t token = powercut::On() ? powercut::BeginSyncAll() : 0;
  WriteBackStarter::Get().Drop();
  const int r = ::syncfs(fd);
  const int e = errno;
  if (r != 0) {
    if (token) powercut::DropSyncAll(token);
    errno = e;
    return false;
  }
  if (token) powercut::SyncedAll(token);
  return true;
}
}  // namespace files

namespace powercut {
void ForgetKeptNames() {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().folders.clear();
  S().listings.clear();
}
}  // namespace powercut

namespace test {

void SetDeviceRoot(const std::string& hostFolder) {
  MakeDirs(hostFolder);
  MakePrivate(hostFolder);
  std::lock_guard<std::mutex> lock(S().mutex);
  if (S().root != hostFolder) DropChangesLocked();
  S().root = hostFolder;
  S().folders.clear();
  S().listings.clear();
}

void SetFileBusy(std::u16string_view devicePath, int times) {
  std::u16string key;
  if (!ParsePath(devicePath, &key, nullptr)) return;
  std::lock_guard<std::mutex> lock(S().mutex);
  S().busy[std::move(key)] = times;
}

void SetWriteBudget(std::optional<uint64_t> bytes) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().write_budget = bytes;
}

void SetDeletesRefundWriteBudget(bool refund) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().deletes_refund_budget = refund;
}

void SetFreeSpace(std::optional<uint64_t> bytes) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().free_space = bytes;
}

void SetFreeSpaceQueryFails(bool fails) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().free_space_fails = fails;
}

void ResetFileFaults() {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().busy.clear();
  S().write_budget.reset();
  S().deletes_refund_budget = false;
  S().free_space.reset();
  S().free_space_fails = false;
}

}  // namespace test
}  // namespace plat
