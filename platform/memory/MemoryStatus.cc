#include "platform/memory/MemoryStatus.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/memory/MemoryTestHooks.h"

namespace plat {
namespace {
std::mutex g_mutex;
std::optional<uint64_t> g_fake_avail;
bool g_fails = false;
}  // namespace

bool GlobalMemoryStatus(MemoryStatus* status) {
  if (!status) return false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_fails) return false;
  }
  FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return false;
  char line[256];
  uint64_t total = 0, avail = 0;
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long kb;
    if (std::sscanf(line, "MemTotal: %llu kB", &kb) == 1) total = kb * 1024;
    else if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) avail = kb * 1024;
  }
  std::fclose(f);
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_fake_avail) avail = *g_fake_avail;
  status->totalPhys = total;
  status->availPhys = avail;
  return total != 0;
}

namespace test {
void SetAvailablePhysicalMemory(std::optional<uint64_t> bytes) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_fake_avail = bytes;
}
void SetMemoryStatusFails(bool fails) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_fails = fails;
}
}  // namespace test
}  // namespace plat
