/*
 * Gives a test a throwaway folder as its device root and puts the fault, memory and clock hooks
 * back to neutral both before and after it, so no setting leaks into the next test. Free helpers
 * read and write whole host files and collect a forked child.
 */
#include "platform/testing/TestDeviceRoot.h"

#include <ftw.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/files/FileTestHooks.h"
#include "platform/memory/MemoryTestHooks.h"
#include "platform/time/TimeTestHooks.h"

namespace plat::test {
namespace {
// remove() deletes a folder only when empty, so the walk must visit contents first (FTW_DEPTH).
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

void ResetHooks() {
  ResetFileFaults();
  SetAvailablePhysicalMemory(std::nullopt);
  SetMemoryStatusFails(false);
  SetClockSpeed(1);
  SetFixedSystemTime(std::nullopt);
}
}  // namespace

TestDeviceRoot::TestDeviceRoot() {
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp replaces the six X in place, so it needs this writable string.
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvane-test-XXXXXX";
  char* made = ::mkdtemp(templ.data());
  host_ = made ? made : templ;
  SetDeviceRoot(host_);
  ResetHooks();
}

TestDeviceRoot::~TestDeviceRoot() {
  ResetHooks();
  ::nftw(host_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TestDeviceRoot::Host(const std::string& devicePath) const {
  std::string out = host_;
  if (devicePath.empty() || (devicePath[0] != '\\' && devicePath[0] != '/')) out.push_back('/');
  for (char c : devicePath) out.push_back(c == '\\' ? '/' : c);
  return out;
}

std::string ReadHostFile(const std::string& hostPath) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(hostPath, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteHostFile(const std::string& hostPath, const std::string& bytes) {
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads to the end before waiting: a child blocked on a full pipe would never exit.
int CollectChild(pid_t child, int fd, std::string* written) {
  char buf[256];
  for (ssize_t r; (r = ::read(fd, buf, sizeof buf)) > 0;) written->append(buf, static_cast<size_t>(r));
  ::close(fd);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace plat::test
