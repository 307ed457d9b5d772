// Process-wide table of the open connections, under one lock.
#include "platform/connmgr/ConnMgr.h"

#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "platform/connmgr/ConnMgrTestHooks.h"

namespace plat {
namespace {

struct State {
  std::mutex mutex;
  std::map<uintptr_t, uint32_t> open;  // handle -> status
  uintptr_t nextHandle = 1;
  std::deque<test::EstablishOutcome> queued;
  test::EstablishOutcome fallback;
  bool failStatus = false;
  bool failRelease = false;
  std::function<void(int)> onEstablish;
  int establishCount = 0;
  int releaseCount = 0;
  CONNMGR_CONNECTIONINFO lastRequest{};
  uint32_t lastTimeout = 0;
};

State& TheState() {
  static State s;
  return s;
}

}  // namespace

bool operator==(const GUID& a, const GUID& b) {
  return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
         std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

int32_t ConnMgrEstablishConnectionSync(const CONNMGR_CONNECTIONINFO* request, HCONNECTION* connection,
                                       uint32_t timeoutMs, uint32_t* status) {
  State& s = TheState();
  std::function<void(int)> callback;
  int attempt;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    attempt = ++s.establishCount;
    callback = s.onEstablish;
  }
  if (callback) callback(attempt);  // outside the lock: it may call the hooks
  std::lock_guard<std::mutex> lock(s.mutex);
  if (request) s.lastRequest = *request;
  s.lastTimeout = timeoutMs;
  test::EstablishOutcome outcome = s.fallback;
  if (!s.queued.empty()) {
    outcome = s.queued.front();
    s.queued.pop_front();
  }
  if (status) *status = outcome.status;
  if (!request || !connection || !outcome.succeed) {
    if (connection) *connection = nullptr;
    return CONNMGR_FAILED;
  }
  uintptr_t handle = s.nextHandle++;
  s.open[handle] = outcome.status;
  *connection = reinterpret_cast<HCONNECTION>(handle);
  return CONNMGR_OK;
}

int32_t ConnMgrConnectionStatus(HCONNECTION connection, uint32_t* status) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.open.find(reinterpret_cast<uintptr_t>(connection));
  if (s.failStatus || it == s.open.end() || !status) return CONNMGR_FAILED;
  *status = it->second;
  return CONNMGR_OK;
}

int32_t ConnMgrReleaseConnection(HCONNECTION connection, int32_t) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.releaseCount;
  if (s.failRelease) return CONNMGR_FAILED;
  return s.open.erase(reinterpret_cast<uintptr_t>(connection)) ? CONNMGR_OK : CONNMGR_FAILED;
}

namespace test {

void ResetConnMgr() {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.open.clear();
  s.queued.clear();
  s.fallback = EstablishOutcome{};
  s.failStatus = s.failRelease = false;
  s.onEstablish = nullptr;
  s.establishCount = s.releaseCount = 0;
  s.lastRequest = CONNMGR_CONNECTIONINFO{};
  s.lastTimeout = 0;
}

void SetEstablishOutcomes(std::initializer_list<EstablishOutcome> next, EstablishOutcome fallback) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.queued.assign(next.begin(), next.end());
  s.fallback = fallback;
}

void SetConnectionStatus(uint32_t status) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (auto& [handle, st] : s.open) st = status;
}

void FailStatusQueries(bool fail) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.failStatus = fail;
}

void FailReleases(bool fail) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.failRelease = fail;
}

void OnEstablish(std::function<void(int)> callback) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.onEstablish = std::move(callback);
}

int EstablishCount() {
  std::lock_guard<std::mutex> lock(TheState().mutex);
  return TheState().establishCount;
}
int ReleaseCount() {
  std::lock_guard<std::mutex> lock(TheState().mutex);
  return TheState().releaseCount;
}
int OpenConnectionCount() {
  std::lock_guard<std::mutex> lock(TheState().mutex);
  return static_cast<int>(TheState().open.size());
}
CONNMGR_CONNECTIONINFO LastRequest() {
  std::lock_guard<std::mutex> lock(TheState().mutex);
  return TheState().lastRequest;
}
uint32_t LastTimeoutMs() {
  std::lock_guard<std::mutex> lock(TheState().mutex);
  return TheState().lastTimeout;
}

}  // namespace test
}  // namespace plat
