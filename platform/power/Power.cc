/*
 * Records power requests in memory instead of acting on them, and answers state queries from the
 * last unattended-mode notice, all under one mutex.
 */
#include "platform/power/Power.h"

#include <algorithm>
#include <mutex>
#include <string_view>

#include "platform/power/PowerTestHooks.h"

namespace plat {
namespace {

struct PowerRecord {
  std::mutex lock;
  std::vector<test::PowerNotice> notices;
  uint32_t idleResets = 0;
  bool unattended = false;
};

PowerRecord& Record() {
  static PowerRecord record;
  return record;
}

}  // namespace

BOOL PowerPolicyNotify(DWORD message, DWORD data) {
  PowerRecord& r = Record();
  std::lock_guard<std::mutex> hold(r.lock);
  r.notices.push_back({message, data});
  // Other messages are recorded but leave the mode alone; any nonzero data turns it on, 0 turns it
  // off.
  if (message == PPN_UNATTENDEDMODE) r.unattended = data != 0;
  return TRUE;
}

void SystemIdleTimerReset() {
  PowerRecord& r = Record();
  std::lock_guard<std::mutex> hold(r.lock);
  ++r.idleResets;
}

// Both outputs are optional. The capacity counts the terminator, and a longer name is cut:
// "unattended" with capacity 4 gives "una".
DWORD GetSystemPowerState(char16_t* name, DWORD capacity, DWORD* flags) {
  PowerRecord& r = Record();
  std::lock_guard<std::mutex> hold(r.lock);
  std::u16string_view state = r.unattended ? u"unattended" : u"on";
  if (name && capacity > 0) {
    size_t n = std::min<size_t>(state.size(), capacity - 1);
    std::copy_n(state.data(), n, name);
    name[n] = 0;
  }
  if (flags) *flags = r.unattended ? POWER_STATE_UNATTENDED : POWER_STATE_ON;
  return 0;
}

namespace test {

// Returns a copy, so the caller can read it after the lock is gone.
std::vector<PowerNotice> PowerNotices() {
  PowerRecord& r = Record();
  std::lock_guard<std::mutex> hold(r.lock);
  return r.notices;
}

uint32_t IdleTimerResets() {
  PowerRecord& r = Record();
  std::lock_guard<std::mutex> hold(r.lock);
  return r.idleResets;
}

// Also leaves unattended mode, so the next state query answers "on".
void ResetPowerRecord() {
  PowerRecord& r = Record();
  std::lock_guard<std::mutex> hold(r.lock);
  r.notices.clear();
  r.idleResets = 0;
  r.unattended = false;
}

}  // namespace test
}  // namespace plat
