// The session shared by the processes of one user: the window directory
// (a small file per process listing its top-level windows), the foreground
// file and the per-process socket with its listener thread. Thread-safe: the
// files are rewritten in place under their locks; the listener serves each
// connection on a thread
// of its own, request after request, and hands window work to the window's
// thread. A process keeps its connections to a peer open and reuses an idle
// one; a second is opened only while the first waits for a reply, so a
// thread never waits for another thread's call to the same peer.
#include "platform/windows/Session.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/text/CodePage.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "platform/windows/WindowSystem_private.h"

namespace plat {
namespace win {
void ActivateFromSession(HWND hwnd, bool withPopups);
void DeactivateForSession(HWND hwnd);
bool RunOnWindowThread(HWND hwnd, std::function<void()> task, bool wait);
}  // namespace win
using namespace win;

namespace {

constexpr uint32_t kMagic = 0x31535751;  // "QWS1"
constexpr uint32_t kMaxTextUnits = 1 << 20;

enum Kind : uint32_t { kPost = 1, kSend = 2, kActivate = 3, kDeactivate = 4 };

struct Request {
  uint32_t magic;
  uint32_t kind;
  uint64_t hwnd;
  uint32_t msg;
  uint32_t textParam;  // TextParam
  uint64_t wParam;
  uint64_t lParam;
  uint32_t textUnits;  // UTF-16 units that follow, without the terminator
  uint32_t reserved;
};

struct Reply {
  int64_t result;
  uint32_t ok;
  uint32_t reserved;
};

struct SessionState {
  std::mutex mu;
  std::map<UINT, TextParam> textMessages{{WM_SETTEXT, TextParam::kLParam}};
  std::u16string modulePath;
  std::u16string exePath;  // read once from /proc
  std::string folder;       // made for this device root
  std::string folderRoot;   // the device root it was made for
  int listenFd = -1;
  std::string listenFolder;
  // This process's top-level windows and the open window directory file.
  struct OwnWindow {
    std::u16string cls, title;
    DWORD tid = 0;
  };
  std::map<uint64_t, OwnWindow> own;
  int directoryFd = -1;
  std::string directoryPath;
  off_t directorySize = -1;  // its length as last cut; -1: unknown
  int foregroundFd = -1;
  std::string foregroundPath;
  // Changes written when the process next waits, talks to or answers
  // another process, or reads the foreground (WriteSessionChanges): the
  // directory, and the window activated last.
  bool directoryDue = false;
  bool foregroundDue = false;
  HWND activated = nullptr;
};

// Any change due; read without the lock before every wait for messages.
std::atomic<bool> g_changesDue{false};

SessionState& SS() {
  static auto* s = new SessionState;  // the listener thread may outlive statics
  return *s;
}

std::string Hex(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

uint64_t Value(HWND h) { return reinterpret_cast<uintptr_t>(h); }
HWND HwndOf(uint64_t v) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(v)); }
DWORD PidOf(HWND h) { return static_cast<DWORD>(Value(h) >> 32); }

bool ProcessAlive(DWORD pid) { return pid && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

// Makes the folder with mode 0700, or accepts an existing one only when it
// is a real directory of ours; a wrong mode of our own folder is fixed.
bool MakePrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  if ((st.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

std::string FolderLocked() {
  SessionState& ss = SS();
  const char* env = std::getenv("CORVANE_SESSION_DIR");
  std::string root = env && *env ? std::string(env) : DeviceRoot();
  if (!ss.folder.empty() && ss.folderRoot == root) return ss.folder;
  std::string folder;
  if (env && *env) {
    folder = root;
  } else {
    std::string platformDir = root + "/.platform";
    ::mkdir(platformDir.c_str(), 0700);
    folder = platformDir + "/session";
  }
  if (!MakePrivateFolder(folder)) return {};
  ss.folder = folder;
  ss.folderRoot = root;
  return folder;
}

std::string DirectoryPath(const std::string& folder, DWORD pid) {
  return folder + "/windows-" + std::to_string(pid);
}
std::string SocketPath(const std::string& folder, DWORD pid) { return folder + "/proc-" + std::to_string(pid) + ".sock"; }

struct EntryInfo {
  std::u16string cls, title, module;
  DWORD pid = 0, tid = 0;
};

// The window directory: a file per process, "windows-<pid>", rewritten in
// place under its lock at each change (a file per window would make and
// delete a file for every dialog and menu bar). Its first line is the
// module path, then a line per top-level window: handle, class, title and
// thread, separated by tabs; UTF-8, with "\\", "\n", "\r" and "\t" escaped.
std::string Escape(const std::u16string& s) {
  std::string u = WideToUtf8(s), out;
  for (char c : u) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out.push_back(c);
  }
  return out;
}

std::u16string Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      out.push_back(n == 'n' ? '\n' : n == 'r' ? '\r' : n == 't' ? '\t' : n);
    } else {
      out.push_back(s[i]);
    }
  }
  return Utf8ToWide(out);
}

std::vector<std::string_view> Split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i)
    if (i == s.size() || s[i] == separator) {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

// The windows of process `pid`, with the module path in each; false when it
// has no directory. Only whole lines count.
bool ReadDirectory(const std::string& folder, DWORD pid, std::vector<std::pair<HWND, EntryInfo>>* windows) {
  int fd = ::open(DirectoryPath(folder, pid).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  ::flock(fd, LOCK_SH);
  std::string data;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(n));
  ::close(fd);
  if (n < 0) return false;
  std::vector<std::string_view> lines = Split(data, '\n');
  lines.pop_back();  // what follows the last line feed
  if (lines.empty()) return false;
  const std::u16string module = Unescape(lines[0]);
  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string_view> fields = Split(lines[i], '\t');
    if (fields.size() != 4) continue;
    const HWND h = HwndOf(std::strtoull(std::string(fields[0]).c_str(), nullptr, 16));
    if (PidOf(h) != pid) continue;
    EntryInfo info;
    info.cls = Unescape(fields[1]);
    info.title = Unescape(fields[2]);
    info.pid = pid;
    info.tid = static_cast<DWORD>(std::strtoul(std::string(fields[3]).c_str(), nullptr, 10));
    info.module = module;
    windows->push_back({h, std::move(info)});
  }
  return true;
}

bool ReadEntry(const std::string& folder, HWND h, EntryInfo* info) {
  std::vector<std::pair<HWND, EntryInfo>> windows;
  if (!ReadDirectory(folder, PidOf(h), &windows)) return false;
  for (auto& [hwnd, entry] : windows)
    if (hwnd == h) {
      *info = std::move(entry);
      return true;
    }
  return false;
}

std::u16string ModulePathLocked() {
  if (!SS().modulePath.empty()) return SS().modulePath;
  // The executable does not change under a running process.
  if (SS().exePath.empty()) {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) SS().exePath = Utf8ToWide(std::string(buf, static_cast<size_t>(n)));
  }
  return SS().exePath;
}

std::u16string ModulePath() {
  std::lock_guard<std::mutex> lock(SS().mu);
  return ModulePathLocked();
}

void CloseDirectoryLocked() {
  SessionState& ss = SS();
  if (ss.directoryFd >= 0) ::close(ss.directoryFd);
  if (!ss.directoryPath.empty()) ::unlink(ss.directoryPath.c_str());
  ss.directoryFd = -1;
  ss.directoryPath.clear();
}

// Writes this process's directory anew; without windows it is removed.
void RewriteDirectoryLocked() {
  SessionState& ss = SS();
  const std::string folder = FolderLocked();
  if (folder.empty() || ss.own.empty()) return CloseDirectoryLocked();
  const std::string path = DirectoryPath(folder, static_cast<DWORD>(ThisProcess()));
  if (path != ss.directoryPath) {
    CloseDirectoryLocked();
    ss.directoryFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (ss.directoryFd < 0) return;
    ss.directoryPath = path;
    ss.directorySize = -1;
  }
  std::string data = Escape(ModulePathLocked()) + "\n";
  for (const auto& [value, w] : ss.own)
    data += Hex(value) + "\t" + Escape(w.cls) + "\t" + Escape(w.title) + "\t" + std::to_string(w.tid) + "\n";
  const int fd = ss.directoryFd;
  ::flock(fd, LOCK_EX);
  // A file left by a process that is gone and had the same number is
  // replaced whole; after that it is cut only when it shrinks.
  if (::pwrite(fd, data.data(), data.size(), 0) != static_cast<ssize_t>(data.size())) {
    ::ftruncate(fd, 0);
    ss.directorySize = -1;
  } else if (ss.directorySize < 0 || static_cast<off_t>(data.size()) < ss.directorySize) {
    ss.directorySize = ::ftruncate(fd, static_cast<off_t>(data.size())) == 0 ? static_cast<off_t>(data.size()) : -1;
  } else {
    ss.directorySize = static_cast<off_t>(data.size());
  }
  ::flock(fd, LOCK_UN);
}

void WriteEntry(HWND h) {
  SessionState::OwnWindow entry;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    Window* w = FindLocked(h);
    if (!w) return;
    entry.cls = w->cls->name;
    entry.title = w->text;
    entry.tid = w->tid;
  }
  std::lock_guard<std::mutex> lock(SS().mu);
  SS().own[Value(h)] = std::move(entry);
  SS().directoryDue = true;
  g_changesDue = true;
}

// ---- Socket I/O ----

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size) {
    ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size) {
    ssize_t n = ::recv(fd, p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool PeerIsSameUser(int fd) {
  struct ucred cred;
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

// One request and its reply; false when the connection is to be closed.
bool ServeOne(int fd) {
  Request req;
  Reply reply{0, 0, 0};
  std::u16string text;
  if (!ReadAll(fd, &req, sizeof req) || req.magic != kMagic || req.textUnits > kMaxTextUnits) return false;
  if (req.textUnits) {
    text.resize(req.textUnits);
    if (!ReadAll(fd, text.data(), req.textUnits * sizeof(char16_t))) return false;
  }
  HWND h = HwndOf(req.hwnd);
  WPARAM wParam = static_cast<WPARAM>(req.wParam);
  LPARAM lParam = static_cast<LPARAM>(req.lParam);
  bool local = IsLocalHandle(h) && IsWindow(h);
  if (local) {
    switch (req.kind) {
      case kPost: {
        // Acknowledge first: the message may end the process (WM_CLOSE to
        // its main window) before a later reply got out. The lock keeps
        // posts that come over several connections in order.
        static std::mutex order;
        std::lock_guard<std::mutex> lock(order);
        reply.ok = 1;
        if (!WriteAll(fd, &reply, sizeof reply)) return false;
        PostMessageW(h, req.msg, wParam, lParam);
        return true;
      }
      case kSend: {
        if (req.textParam == static_cast<uint32_t>(TextParam::kWParam)) wParam = reinterpret_cast<WPARAM>(text.c_str());
        if (req.textParam == static_cast<uint32_t>(TextParam::kLParam)) lParam = reinterpret_cast<LPARAM>(text.c_str());
        reply.result = SendMessageW(h, req.msg, wParam, lParam);
        reply.ok = 1;
        break;
      }
      case kActivate:
        reply.ok = RunOnWindowThread(h, [h, wParam] { ActivateFromSession(h, wParam != 0); }, true) ? 1 : 0;
        break;
      case kDeactivate:
        reply.ok = RunOnWindowThread(h, [h] { DeactivateForSession(h); }, false) ? 1 : 0;
        break;
      default: break;
    }
  }
  // The caller finds what the request changed here, the foreground included.
  WriteSessionChanges();
  return WriteAll(fd, &reply, sizeof reply);
}

// Serves one peer's connection until it closes it.
void Serve(int fd) {
  if (PeerIsSameUser(fd)) {
    while (ServeOne(fd)) {
    }
  }
  ::close(fd);
}

void ListenLoop(int listenFd) {
  for (;;) {
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    std::thread(Serve, fd).detach();
  }
}

// Removes the sockets of processes that are gone (ended without removing
// theirs, or killed).
void SweepDeadSockets(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name.rfind("proc-", 0) != 0 || name.size() < 11 || name.compare(name.size() - 5, 5, ".sock") != 0) continue;
    DWORD pid = static_cast<DWORD>(std::strtoul(name.c_str() + 5, nullptr, 10));
    if (pid && !ProcessAlive(pid)) ::unlink((folder + "/" + name).c_str());
  }
  ::closedir(dir);
}

void RemoveOwnSocket() {
  SessionState& ss = SS();
  std::lock_guard<std::mutex> lock(ss.mu);
  if (!ss.listenFolder.empty()) ::unlink(SocketPath(ss.listenFolder, static_cast<DWORD>(ThisProcess())).c_str());
}

// Starts this process's listener for the current session folder (once per
// folder; tests change the device root between cases).
void EnsureListener() {
  std::string folder = SessionFolder();
  if (folder.empty()) return;
  SessionState& ss = SS();
  std::lock_guard<std::mutex> lock(ss.mu);
  if (ss.listenFd >= 0 && ss.listenFolder == folder) return;
  std::string path = SocketPath(folder, static_cast<DWORD>(ThisProcess()));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return;  // too long a folder: no hand-over
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  ::unlink(path.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return;
  }
  ::chmod(path.c_str(), 0600);
  ss.listenFd = fd;
  ss.listenFolder = folder;
  std::thread(ListenLoop, fd).detach();
  SweepDeadSockets(folder);
  static const bool atExit = std::atexit(RemoveOwnSocket) == 0;
  (void)atExit;
}

// Open connections to peers, by socket path; `busy` ones carry a call now.
struct Connection {
  std::string path;
  int fd = -1;
  bool busy = false;
};

struct Connections {
  std::mutex mu;
  std::vector<Connection> all;
};

Connections& Conns() {
  static auto* c = new Connections;
  return *c;
}

int Connect(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return -1;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// An idle connection to the path, marked busy; `reused` tells whether it
// was open already. -1 when none can be made.
int TakeConnection(const std::string& path, bool* reused) {
  Connections& c = Conns();
  {
    std::lock_guard<std::mutex> lock(c.mu);
    for (auto it = c.all.begin(); it != c.all.end();) {
      if (it->path != path || it->busy) {
        ++it;
        continue;
      }
      // An idle connection that reads as ready was closed by its peer.
      pollfd p{it->fd, POLLIN, 0};
      if (::poll(&p, 1, 0) != 0) {
        ::close(it->fd);
        it = c.all.erase(it);
        continue;
      }
      it->busy = true;
      *reused = true;
      return it->fd;
    }
  }
  *reused = false;
  int fd = Connect(path);
  if (fd < 0) return -1;
  std::lock_guard<std::mutex> lock(c.mu);
  c.all.push_back(Connection{path, fd, true});
  return fd;
}

// Back to the pool, or closed and forgotten when it failed.
void GiveBack(int fd, bool ok) {
  Connections& c = Conns();
  std::lock_guard<std::mutex> lock(c.mu);
  for (auto it = c.all.begin(); it != c.all.end(); ++it) {
    if (it->fd != fd) continue;
    if (ok) {
      it->busy = false;
    } else {
      ::close(fd);
      c.all.erase(it);
    }
    return;
  }
}

// One request to the process that owns `h`; waits for the reply while the
// calling thread keeps servicing messages sent to it.
bool Call(HWND h, const Request& req, const std::u16string* text, Reply* reply) {
  WriteSessionChanges();  // the peer sees this process as it is now
  std::string folder = SessionFolder();
  if (folder.empty()) return false;
  std::string path = SocketPath(folder, PidOf(h));
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool reused = false;
    int fd = TakeConnection(path, &reused);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, &req, sizeof req);
    if (ok && text && !text->empty()) ok = WriteAll(fd, text->data(), text->size() * sizeof(char16_t));
    if (!ok) {
      GiveBack(fd, false);
      // A kept connection the peer has closed meanwhile: once more on a
      // fresh one (nothing of the request was taken).
      if (reused) continue;
      return false;
    }
    auto q = CurrentQueue();
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      int r = ::poll(&p, 1, 20);
      if (r > 0) break;
      if (r < 0 && errno != EINTR) {
        ok = false;
        break;
      }
      std::unique_lock<std::mutex> lock(S().mu);
      while (ServiceOneSentLocked(lock, q.get())) {
      }
    }
    if (ok) ok = ReadAll(fd, reply, sizeof *reply);
    GiveBack(fd, ok);
    return ok;
  }
  return false;
}

Request MakeRequest(uint32_t kind, HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  Request r{};
  r.magic = kMagic;
  r.kind = kind;
  r.hwnd = Value(h);
  r.msg = msg;
  r.wParam = wParam;
  r.lParam = static_cast<uint64_t>(lParam);
  return r;
}

TextParam TextParamOf(UINT msg) {
  std::lock_guard<std::mutex> lock(SS().mu);
  auto it = SS().textMessages.find(msg);
  return it == SS().textMessages.end() ? TextParam::kNone : it->second;
}

// The foreground file holds one window as 16 hex digits, rewritten in place
// under its lock: a replacement by rename would make a new file at every
// activation, and ext4 flushes a file renamed over another to disk. Losing
// the value to a power cut is harmless: no window outlives it. Being only
// rewritten, it stays open once opened (activations are frequent), and is
// opened anew when the session folder changes.
constexpr size_t kForegroundDigits = 16;

int ForegroundFdLocked(bool create) {
  SessionState& ss = SS();
  const std::string folder = FolderLocked();
  if (folder.empty()) return -1;
  const std::string path = folder + "/foreground";
  if (ss.foregroundFd >= 0 && ss.foregroundPath == path) return ss.foregroundFd;
  if (ss.foregroundFd >= 0) ::close(ss.foregroundFd);
  ss.foregroundFd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
  ss.foregroundPath = ss.foregroundFd >= 0 ? path : std::string();
  return ss.foregroundFd;
}

HWND ReadForeground() {
  std::lock_guard<std::mutex> lock(SS().mu);
  const int fd = ForegroundFdLocked(false);
  if (fd < 0) return nullptr;
  char digits[kForegroundDigits + 1] = {};
  ::flock(fd, LOCK_SH);
  const ssize_t n = ::pread(fd, digits, kForegroundDigits, 0);
  ::flock(fd, LOCK_UN);
  return n > 0 ? HwndOf(std::strtoull(digits, nullptr, 16)) : nullptr;
}

// Writes the window as the foreground and returns the one it replaces, under
// one lock: two processes activating at once each see the other's window.
HWND ExchangeForeground(HWND hwnd) {
  std::lock_guard<std::mutex> lock(SS().mu);
  const int fd = ForegroundFdLocked(true);
  if (fd < 0) return nullptr;
  char digits[kForegroundDigits + 1] = {};
  ::flock(fd, LOCK_EX);
  const ssize_t n = ::pread(fd, digits, kForegroundDigits, 0);
  const HWND old = n > 0 ? HwndOf(std::strtoull(digits, nullptr, 16)) : nullptr;
  if (old != hwnd) {
    const std::string now = Hex(Value(hwnd));
    if (::pwrite(fd, now.data(), now.size(), 0) != static_cast<ssize_t>(now.size())) ::ftruncate(fd, 0);
  }
  ::flock(fd, LOCK_UN);
  return old;
}

}  // namespace

namespace test {
size_t SessionConnectionCount() {
  std::lock_guard<std::mutex> lock(Conns().mu);
  return Conns().all.size();
}
}  // namespace test

namespace win {

void SessionWindowCreated(HWND hwnd) {
  EnsureListener();
  WriteEntry(hwnd);
}

void SessionWindowChanged(HWND hwnd) { WriteEntry(hwnd); }

void SessionWindowDestroyed(HWND hwnd) {
  std::lock_guard<std::mutex> lock(SS().mu);
  // An activation not yet written dies with its window: written later it
  // would take the foreground from another process for a window that is gone.
  if (SS().activated == hwnd) {
    SS().activated = nullptr;
    SS().foregroundDue = false;
  }
  if (!SS().own.erase(Value(hwnd))) return;
  if (SS().own.empty()) {
    // The last one: the directory goes at once, before the process may end.
    SS().directoryDue = false;
    RewriteDirectoryLocked();
    return;
  }
  SS().directoryDue = true;
  g_changesDue = true;
}

void SessionNoteActivated(HWND hwnd) {
  std::lock_guard<std::mutex> lock(SS().mu);
  SS().activated = hwnd;
  SS().foregroundDue = true;
  g_changesDue = true;
}

bool SessionChangesDue() { return g_changesDue.load(std::memory_order_relaxed); }

void WriteSessionChanges() {
  if (!g_changesDue.exchange(false)) return;
  HWND activated = nullptr;
  {
    std::lock_guard<std::mutex> lock(SS().mu);
    if (std::exchange(SS().directoryDue, false)) RewriteDirectoryLocked();
    if (!std::exchange(SS().foregroundDue, false)) return;
    activated = SS().activated;
  }
  const HWND old = ExchangeForeground(activated);
  // The process that held the foreground loses its active window.
  if (old && old != activated && PidOf(old) != PidOf(activated) && ProcessAlive(PidOf(old))) {
    Request req = MakeRequest(kDeactivate, old, 0, 0, 0);
    Reply reply;
    Call(old, req, nullptr, &reply);
  }
}

bool RemoteIsWindow(HWND hwnd) {
  EntryInfo info;
  std::string folder = SessionFolder();
  return !folder.empty() && ReadEntry(folder, hwnd, &info) && ProcessAlive(info.pid);
}

bool RemoteInfo(HWND hwnd, std::u16string* className, std::u16string* title, DWORD* pid, DWORD* tid) {
  EntryInfo info;
  std::string folder = SessionFolder();
  if (folder.empty() || !ReadEntry(folder, hwnd, &info) || !ProcessAlive(info.pid)) return false;
  if (className) *className = info.cls;
  if (title) *title = info.title;
  if (pid) *pid = info.pid;
  if (tid) *tid = info.tid;
  return true;
}

bool RemotePost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (TextParamOf(msg) != TextParam::kNone) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return false;
  }
  Reply reply{};
  if (!Call(hwnd, MakeRequest(kPost, hwnd, msg, wParam, lParam), nullptr, &reply) || !reply.ok) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  return true;
}

LRESULT RemoteSend(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Request req = MakeRequest(kSend, hwnd, msg, wParam, lParam);
  std::u16string text;
  TextParam tp = TextParamOf(msg);
  if (tp != TextParam::kNone) {
    const char16_t* p = reinterpret_cast<const char16_t*>(tp == TextParam::kWParam ? static_cast<uintptr_t>(wParam)
                                                                                    : static_cast<uintptr_t>(lParam));
    if (p) text = p;
    if (text.size() > kMaxTextUnits) text.resize(kMaxTextUnits);
    req.textParam = static_cast<uint32_t>(tp);
    req.textUnits = static_cast<uint32_t>(text.size());
    if (tp == TextParam::kWParam) req.wParam = 0;
    else req.lParam = 0;
  }
  Reply reply{};
  if (!Call(hwnd, req, &text, &reply) || !reply.ok) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<LRESULT>(reply.result);
}

bool RemoteForeground(HWND hwnd, bool withPopups) {
  Reply reply{};
  return Call(hwnd, MakeRequest(kActivate, hwnd, 0, withPopups ? 1 : 0, 0), nullptr, &reply) && reply.ok;
}

void EnumSessionTopLevels(std::vector<HWND>* out) {
  std::string folder = SessionFolder();
  if (folder.empty()) return;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const DWORD self = static_cast<DWORD>(ThisProcess());
  std::vector<DWORD> pids;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    constexpr std::string_view kPrefix = "windows-";
    if (name.rfind(kPrefix, 0) != 0 || name.size() == kPrefix.size() ||
        name.find_first_not_of("0123456789", kPrefix.size()) != std::string::npos)
      continue;
    const auto pid = static_cast<DWORD>(std::strtoul(name.c_str() + kPrefix.size(), nullptr, 10));
    if (pid == self) continue;  // this process's come from its own table
    if (!ProcessAlive(pid)) {
      ::unlink((folder + "/" + name).c_str());  // left by a process that died
      continue;
    }
    pids.push_back(pid);
  }
  ::closedir(dir);
  for (DWORD pid : pids) {
    std::vector<std::pair<HWND, EntryInfo>> windows;
    ReadDirectory(folder, pid, &windows);
    for (const auto& w : windows) out->push_back(w.first);
  }
}

HWND SessionForeground() {
  WriteSessionChanges();
  HWND h = ReadForeground();
  return h && IsWindow(h) ? h : nullptr;
}

}  // namespace win

void RegisterTextMessage(UINT msg, TextParam param) {
  std::lock_guard<std::mutex> lock(SS().mu);
  if (param == TextParam::kNone) SS().textMessages.erase(msg);
  else SS().textMessages[msg] = param;
}

void SetModuleFileName(std::u16string_view path) {
  std::lock_guard<std::mutex> lock(SS().mu);
  SS().modulePath = std::u16string(path);
  if (!SS().own.empty()) {
    SS().directoryDue = true;
    g_changesDue = true;
  }
}

DWORD GetModuleFileNameW(void* module, char16_t* buffer, DWORD capacity) {
  if (module || !buffer || capacity == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string path = ModulePath();
  DWORD n = static_cast<DWORD>(std::min<size_t>(path.size(), capacity - 1));
  std::copy(path.begin(), path.begin() + n, buffer);
  buffer[n] = 0;
  if (n < path.size()) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return n;
}

bool GetWindowModuleFileName(HWND hwnd, std::u16string* path) {
  if (IsLocalHandle(hwnd)) {
    if (!IsWindow(hwnd)) return false;
    if (path) *path = ModulePath();
    return true;
  }
  EntryInfo info;
  std::string folder = SessionFolder();
  if (folder.empty() || !ReadEntry(folder, hwnd, &info) || !ProcessAlive(info.pid)) return false;
  if (path) *path = info.module;
  return true;
}

std::string SessionFolder() {
  std::lock_guard<std::mutex> lock(SS().mu);
  return FolderLocked();
}

BOOL SetForegroundWindow(HWND hwnd) {
  bool withPopups = (Value(hwnd) & 1) != 0;
  hwnd = HwndOf(Value(hwnd) & ~uint64_t{1});
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!IsLocalHandle(hwnd)) return RemoteForeground(hwnd, withPopups) ? TRUE : FALSE;
  return RunOnWindowThread(hwnd, [hwnd, withPopups] { ActivateFromSession(hwnd, withPopups); }, true) ? TRUE : FALSE;
}

HWND GetForegroundWindow() { return SessionForeground(); }

}  // namespace plat
