// Test hooks of the store; one relaxed load per call while unset.
#include "corvane/store/NXStoreTestHooks.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex g_mutex;
std::atomic<bool> g_armed{false};
uint32_t g_fault_folder = 0;
uint32_t g_fault_code = 0;
std::function<void()> g_collected;

void Rearm() { g_armed.store(g_fault_code != 0 || static_cast<bool>(g_collected), std::memory_order_release); }

}  // namespace

namespace nxstore::test {

void FailNextFolderRead(uint32_t folderId, uint32_t code) {
  std::lock_guard<std::mutex> guard(g_mutex);
  g_fault_folder = folderId;
  g_fault_code = code;
  Rearm();
}

void SetRecoveryCollectedHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> guard(g_mutex);
  g_collected = std::move(hook);
  Rearm();
}

}  // namespace nxstore::test

namespace nxstore::hooks {

uint32_t TakeFolderReadFault(uint32_t folderId) {
  if (!g_armed.load(std::memory_order_acquire)) return 0;
  std::lock_guard<std::mutex> guard(g_mutex);
  if (g_fault_code == 0 || g_fault_folder != folderId) return 0;
  const uint32_t code = g_fault_code;
  g_fault_code = 0;
  Rearm();
  return code;
}

void RecoveryCollected() {
  if (!g_armed.load(std::memory_order_acquire)) return;
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    hook = g_collected;
  }
  if (hook) hook();  // outside the lock: the hook may store or recover itself
}

}  // namespace nxstore::hooks
