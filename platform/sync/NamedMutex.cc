#include "platform/sync/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/text/CodePage.h"

namespace plat {

// One per name and process: the in-process recursive lock and the lock file.
// flock() locks belong to an open file description, so the process takes the
// file lock once, on the outermost Lock() of whichever thread holds it.
struct NamedMutex::Shared {
  std::string path;
  std::recursive_mutex local;
  int depth = 0;     // guarded by `local`
  int lock_fd = -1;  // guarded by `local`
  int ref_fd = -1;   // held with a shared lock while any handle in this process is open
  int handles = 0;   // guarded by the registry mutex

  // Goes with the last handle of the name: its files go too, or a name
  // opened and closed over and over (one per stored message) runs the
  // process out of descriptors.
  ~Shared() {
    if (lock_fd >= 0) ::close(lock_fd);
    if (ref_fd >= 0) ::close(ref_fd);
  }
};

namespace {

std::mutex g_registry_mutex;
std::map<std::u16string, std::weak_ptr<NamedMutex::Shared>>& Registry() {
  static std::map<std::u16string, std::weak_ptr<NamedMutex::Shared>> registry;
  return registry;
}

// Made when a lock file cannot be opened for want of it, not at every open.
std::string LockFolder() { return DeviceRoot() + "/.platform/locks"; }

// The lock file's folder and the one above it (".platform").
void MakeLockFolder(const std::string& lockFile) {
  const std::string dir = lockFile.substr(0, lockFile.rfind('/'));
  ::mkdir(dir.substr(0, dir.rfind('/')).c_str(), 0700);
  ::mkdir(dir.c_str(), 0700);
}

// A file name for any mutex name: readable part plus a hash of the whole.
std::string FileNameFor(std::u16string_view name) {
  std::string utf8 = WideToUtf8(name);
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : utf8) h = (h ^ c) * 1099511628211ULL;
  std::string readable;
  for (char c : utf8) {
    if (readable.size() >= 40) break;
    readable.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return readable + "-" + hex;
}

int OpenLockFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 && errno == ENOENT) {
    MakeLockFolder(path);
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  }
  return fd;
}

}  // namespace

NamedMutex::NamedMutex(std::u16string_view name) {
  std::string folder = LockFolder();
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  // Keyed by folder too: tests move the device root between cases.
  auto& weak = Registry()[Utf8ToWide(folder) + u'|' + std::u16string(name)];
  shared_ = weak.lock();
  if (shared_ && shared_->handles > 0) {
    already_existed_ = true;
  } else {
    shared_ = std::make_shared<Shared>();
    shared_->path = folder + "/" + FileNameFor(name);
    weak = shared_;
    // Existence across processes: every process with an open handle holds a
    // shared lock on the ".ref" file; an exclusive try fails while any does.
    shared_->ref_fd = OpenLockFile(shared_->path + ".ref");
    if (shared_->ref_fd >= 0) {
      if (::flock(shared_->ref_fd, LOCK_EX | LOCK_NB) != 0) already_existed_ = true;
      ::flock(shared_->ref_fd, LOCK_SH);
    }
  }
  ++shared_->handles;
}

NamedMutex::~NamedMutex() {
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  if (--shared_->handles == 0 && shared_->ref_fd >= 0) {
    ::close(shared_->ref_fd);
    shared_->ref_fd = -1;
  }
}

bool NamedMutex::Lock() {
  shared_->local.lock();
  if (shared_->depth == 0) {
    if (shared_->lock_fd < 0) shared_->lock_fd = OpenLockFile(shared_->path);
    int r = -1;
    if (shared_->lock_fd >= 0) {
      while ((r = ::flock(shared_->lock_fd, LOCK_EX)) != 0 && errno == EINTR) {
      }
    }
    if (r != 0) {
      SetLastErrorFromErrno();
      shared_->local.unlock();
      return false;
    }
  }
  ++shared_->depth;
  return true;
}

void NamedMutex::Unlock() {
  if (--shared_->depth == 0) ::flock(shared_->lock_fd, LOCK_UN);
  shared_->local.unlock();
}

}  // namespace plat
