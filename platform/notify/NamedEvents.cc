/*
 * Keeps each event as an empty marker file: setting creates it, taking unlinks it, and both sides
 * find it through the same name-to-path function.
 */
#include "platform/notify/NamedEvents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <string>

#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/text/CodePage.h"

namespace plat {
namespace {

// A file name for any event name: its letters and digits plus a hash.
std::string EventPath(std::u16string_view name) {
  std::string dir = DeviceRoot() + "/.platform";
  ::mkdir(dir.c_str(), 0700);
  dir += "/events";
  ::mkdir(dir.c_str(), 0700);
  // The hash runs over every byte while the readable part stops at 40 and turns other characters
  // into '_', so "a/b" and "a_b" both read "a_b" and differ in the hash.
  const std::string utf8 = WideToUtf8(name);
  uint64_t h = 1469598103934665603ULL;
  std::string readable;
  for (unsigned char c : utf8) {
    h = (h ^ c) * 1099511628211ULL;
    if (readable.size() < 40) readable.push_back(std::isalnum(c) ? static_cast<char>(c) : '_');
  }
  return dir + "/" + readable + "-" + std::to_string(h);
}

}  // namespace

bool SetNamedEvent(std::u16string_view name) {
  // Without O_EXCL, setting an event that is already set succeeds too.
  int fd = ::open(EventPath(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastErrorFromErrno();
    return false;
  }
  ::close(fd);
  return true;
}

// One unlink both tests and resets, so of several waiters only one gets true.
bool TakeNamedEvent(std::u16string_view name) { return ::unlink(EventPath(name).c_str()) == 0; }

}  // namespace plat
