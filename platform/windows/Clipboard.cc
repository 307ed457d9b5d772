// The session's clipboard; see Clipboard.h. The text lives in the session
// folder as a file of UTF-16 units, replaced atomically, so every process
// reads the same; a lock file held with flock while a thread has the
// clipboard open keeps other processes out, a mutex keeps other threads of
// this process out. Without a session folder the text stays in this process.
#include "platform/windows/Clipboard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/errors/LastError.h"
#include "platform/windows/Session.h"
#include "platform/windows/Windows.h"

namespace plat {
namespace {

// Larger files are not clipboard text this layer wrote; they read as none.
constexpr size_t kMaxTextBytes = 64 << 20;

struct Clip {
  std::mutex mu;
  DWORD openThread = 0;  // 0: closed
  int lockFd = -1;
  std::u16string local;  // the text when there is no session folder
  bool localHasText = false;
  std::u16string readCopy;  // what GetClipboardData gave out, kept until close
};

Clip& C() {
  static auto* c = new Clip;
  return *c;
}

std::string DataPath() {
  std::string folder = SessionFolder();
  return folder.empty() ? std::string() : folder + "/clipboard";
}

bool ReadText(Clip& c, std::u16string* text) {
  std::string path = DataPath();
  if (path.empty()) {
    *text = c.local;
    return c.localHasText;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  std::string bytes;
  char buf[8192];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0 && bytes.size() <= kMaxTextBytes) bytes.append(buf, static_cast<size_t>(n));
  ::close(fd);
  if (n < 0 || bytes.size() > kMaxTextBytes) return false;
  text->assign(bytes.size() / 2, u'\0');
  if (!text->empty()) std::memcpy(text->data(), bytes.data(), text->size() * 2);
  return true;
}

bool WriteText(Clip& c, const std::u16string* text) {
  std::string path = DataPath();
  if (path.empty()) {
    c.localHasText = text != nullptr;
    c.local = text ? *text : std::u16string();
    return true;
  }
  if (!text) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t size = text->size() * 2;
  bool ok = ::write(fd, text->data(), size) == static_cast<ssize_t>(size);
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

// The caller holds c.mu.
bool OpenHereLocked(const Clip& c) {
  if (c.openThread != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return true;
}

}  // namespace

BOOL OpenClipboard(HWND) {
  Clip& c = C();
  std::lock_guard<std::mutex> lock(c.mu);
  if (c.openThread) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::string path = DataPath();
  if (!path.empty()) {
    int fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (fd >= 0) ::close(fd);
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    c.lockFd = fd;
  }
  c.openThread = GetCurrentThreadId();
  return TRUE;
}

BOOL CloseClipboard() {
  Clip& c = C();
  std::lock_guard<std::mutex> lock(c.mu);
  if (!OpenHereLocked(c)) return FALSE;
  if (c.lockFd >= 0) ::close(c.lockFd);  // closing drops the flock
  c.lockFd = -1;
  c.openThread = 0;
  c.readCopy.clear();
  return TRUE;
}

BOOL EmptyClipboard() {
  Clip& c = C();
  std::lock_guard<std::mutex> lock(c.mu);
  if (!OpenHereLocked(c)) return FALSE;
  return WriteText(c, nullptr) ? TRUE : FALSE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  Clip& c = C();
  std::lock_guard<std::mutex> lock(c.mu);
  if (!OpenHereLocked(c)) return nullptr;
  if (format != CF_UNICODETEXT) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::u16string text(static_cast<const char16_t*>(data));
  if (!WriteText(c, &text)) {
    SetLastError(ERROR_DISK_FULL);
    return nullptr;
  }
  return data;
}

HANDLE GetClipboardData(UINT format) {
  Clip& c = C();
  std::lock_guard<std::mutex> lock(c.mu);
  if (!OpenHereLocked(c)) return nullptr;
  std::u16string text;
  if (format != CF_UNICODETEXT || !ReadText(c, &text)) return nullptr;
  c.readCopy = std::move(text);
  return c.readCopy.data();
}

BOOL IsClipboardFormatAvailable(UINT format) {
  Clip& c = C();
  std::lock_guard<std::mutex> lock(c.mu);
  std::u16string text;
  return format == CF_UNICODETEXT && ReadText(c, &text) ? TRUE : FALSE;
}

}  // namespace plat
