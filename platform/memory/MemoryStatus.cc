#include "platform/memory/MemoryStatus.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/memory/MemoryTestHooks.h"

namespace plat {
namespace {
std::mutex g_status_mutex;
std::optional<uint64_t> g_fake_avail;
bool g_fails = false;

// The parser and the POP3 client ask several times per message; the kernel's
// figure is read at most once per interval.
constexpr auto kReadInterval = std::chrono::milliseconds(50);
std::chrono::steady_clock::time_point g_read_at;
uint64_t g_total = 0, g_avail = 0;

// The figure after `key` in kB, as bytes; 0 when it is not there.
uint64_t Field(const char* text, const char* key) {
  const char* at = std::strstr(text, key);
  if (!at) return 0;
  return std::strtoull(at + std::strlen(key), nullptr, 10) * 1024;
}

// Both figures are among the file's first lines: one read of its start,
// not a stream parsed line by line (the kernel makes the whole text anew at
// each read, so fewer calls matter).
bool ReadMemInfo(uint64_t* total, uint64_t* avail) {
  const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[1024];
  ssize_t n;
  while ((n = ::read(fd, text, sizeof text - 1)) < 0 && errno == EINTR) {
  }
  ::close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  *total = Field(text, "MemTotal:");
  *avail = Field(text, "MemAvailable:");
  return true;
}
}  // namespace

bool GlobalMemoryStatus(MemoryStatus* status) {
  if (!status) return false;
  std::lock_guard<std::mutex> lock(g_status_mutex);
  if (g_fails) return false;
  const auto now = std::chrono::steady_clock::now();
  if (g_total == 0 || now - g_read_at >= kReadInterval) {
    if (!ReadMemInfo(&g_total, &g_avail)) g_total = 0;
    g_read_at = now;
  }
  uint64_t total = g_total, avail = g_avail;
  if (g_fake_avail) avail = *g_fake_avail;
  status->totalPhys = total;
  status->availPhys = avail;
  return total != 0;
}

namespace test {
void SetAvailablePhysicalMemory(std::optional<uint64_t> bytes) {
  std::lock_guard<std::mutex> lock(g_status_mutex);
  g_fake_avail = bytes;
}
void SetMemoryStatusFails(bool fails) {
  std::lock_guard<std::mutex> lock(g_status_mutex);
  g_fails = fails;
}
}  // namespace test
}  // namespace plat
