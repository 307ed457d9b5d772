#include "platform/memory/MemoryStatus.h"

#include <atomic>
#include <chrono>
#include <cstdio>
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

bool ReadMemInfo(uint64_t* total, uint64_t* avail) {
  FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return false;
  char line[256];
  *total = *avail = 0;
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long kb;
    if (std::sscanf(line, "MemTotal: %llu kB", &kb) == 1) *total = kb * 1024;
    else if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) *avail = kb * 1024;
  }
  std::fclose(f);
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
