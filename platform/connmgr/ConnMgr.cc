// Process-wide table of the open connections, under one lock.
#include "platform/connmgr/ConnMgr.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/text/CaseFold.h"

#include "platform/connmgr/ConnMgrTestHooks.h"

namespace plat {
namespace {

// The connection calls and the test hooks work on one shared State, and each locks its mutex for
// as long as it touches the fields. Establishing takes a scripted outcome and, on success, enters
// a handle in `open`; status queries and releases look that handle up, and a release removes it.
// The hooks script outcomes and failures beforehand and read the counters and the last request
// afterwards. Destinations are kept apart from this: they are read from the registry on each call,
// without the mutex. Handles start at 1, so a null connection matches no entry.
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

// Built on the first call, and C++ makes that thread-safe, so no start-up order has to be kept.
State& TheState() {
  static State s;
  return s;
}

constexpr char16_t kDestinationsKey[] = u"Comm\\ConnMgr\\Destinations";
constexpr char16_t kIdNames[4][4] = {u"Id0", u"Id1", u"Id2", u"Id3"};

// The defaults of a device whose list was never configured.
constexpr GUID kDefaultIds[2] = {
    {0x436EF144, 0xB4FB, 0x4863, {0xA0, 0x41, 0x8F, 0x90, 0x5A, 0x62, 0xC5, 0x72}},
    {0x7022E968, 0x5A97, 0x4051, {0xBC, 0x1C, 0xC5, 0x78, 0xE2, 0xFB, 0xA5, 0xD9}},
};
constexpr const char16_t* kDefaultDescriptions[2] = {u"センタ名称設定", u"インターネット"};

// Copies raw memory, so the words follow the machine's byte order. On a little-endian machine the
// first default id gives 0x436EF144, 0x4863B4FB, 0x908F41A0 and 0x72C5625A: data2 is the low half
// of the second word, data3 the high half. WordsToId must stay the exact reverse.
void IdToWords(const GUID& id, uint32_t words[4]) {
  static_assert(sizeof(GUID) == 16);
  std::memcpy(words, &id, 16);
}

GUID WordsToId(const uint32_t words[4]) {
  GUID id;
  std::memcpy(&id, words, 16);
  return id;
}

void Fill(CONNMGR_DESTINATION_INFO* info, const GUID& id, std::u16string_view description) {
  *info = CONNMGR_DESTINATION_INFO{};
  info->guid = id;
  // One unit is held back so that a longer description is cut and still ends in a zero from the
  // clearing above.
  const size_t n = std::min(description.size(), static_cast<size_t>(CONNMGR_MAX_DESC - 1));
  std::copy_n(description.begin(), n, info->szDescription);
}

}  // namespace

bool operator==(const GUID& a, const GUID& b) {
  return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
         std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

// Nothing here waits: the timeout is only recorded. The lock is taken twice, with the callback in
// between, so outcomes the callback sets already apply to this attempt.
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
  // The mutex is not recursive, so a hook called from here under the lock would lock it a second
  // time.
  if (callback) callback(attempt);  // outside the lock: it may call the hooks
  std::lock_guard<std::mutex> lock(s.mutex);
  if (request) s.lastRequest = *request;
  s.lastTimeout = timeoutMs;
  test::EstablishOutcome outcome = s.fallback;
  // Queued outcomes are used up in order, then the fallback repeats. With one failure queued and a
  // succeeding fallback, attempt 1 fails and attempt 2 onwards succeed.
  if (!s.queued.empty()) {
    outcome = s.queued.front();
    s.queued.pop_front();
  }
  // Written before the failure check, so a failed attempt reports its status too.
  if (status) *status = outcome.status;
  // A call with a null argument has used up a queued outcome by now, but opens nothing.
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

// Refused releases and unknown handles count as well. A forced failure leaves the connection open;
// releasing the same handle twice fails the second time.
int32_t ConnMgrReleaseConnection(HCONNECTION connection, int32_t) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.releaseCount;
  if (s.failRelease) return CONNMGR_FAILED;
  return s.open.erase(reinterpret_cast<uintptr_t>(connection)) ? CONNMGR_OK : CONNMGR_FAILED;
}

std::vector<CONNMGR_DESTINATION_INFO> ConnMgrListDestinations() {
  std::vector<CONNMGR_DESTINATION_INFO> list;
  std::vector<std::u16string> keys;
  // Only a failed enumeration brings the defaults; one that succeeds without keys gives an empty
  // list.
  if (RegEnumKeys(HKEY_LOCAL_MACHINE, kDestinationsKey, &keys) != 0) {
    list.resize(2);
    for (int i = 0; i < 2; ++i) Fill(&list[size_t(i)], kDefaultIds[i], kDefaultDescriptions[i]);
    return list;
  }
  // Each entry's values read in one call, not one call a value.
  list.resize(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    std::vector<RegValue> values;
    RegEnumValues(HKEY_LOCAL_MACHINE, std::u16string(kDestinationsKey) + u"\\" + keys[i], &values);
    // A half-written entry still counts, with what it has.
    std::u16string description;
    uint32_t words[4] = {};
    for (const RegValue& v : values) {
      // A value of the wrong type is passed over, leaving the description empty or that id word
      // zero.
      if (v.type == REG_SZ && EqualNoCase(v.name, u"Description")) description = v.text;
      for (int w = 0; w < 4; ++w)
        if (v.type == REG_DWORD && EqualNoCase(v.name, kIdNames[w])) words[w] = v.dword;
    }
    Fill(&list[i], WordsToId(words), description);
  }
  return list;
}

// The list is read anew on each call, so an index holds only while the registry stays unchanged.
// Callers can count up from 0 until the call fails.
int32_t ConnMgrEnumDestinations(int index, CONNMGR_DESTINATION_INFO* info) {
  if (index < 0 || !info) return CONNMGR_FAILED;
  const std::vector<CONNMGR_DESTINATION_INFO> list = ConnMgrListDestinations();
  if (static_cast<size_t>(index) >= list.size()) return CONNMGR_FAILED;
  *info = list[size_t(index)];
  return CONNMGR_OK;
}

namespace test {

void SetConnMgrDestinations(const std::vector<std::pair<GUID, std::u16string>>& destinations) {
  // Entries of an earlier, longer list would otherwise stay behind the new ones.
  RegDeleteKey(HKEY_LOCAL_MACHINE, kDestinationsKey);
  RegCreateKey(HKEY_LOCAL_MACHINE, kDestinationsKey);
  for (size_t i = 0; i < destinations.size(); ++i) {
    const std::string number = std::to_string(i);
    const std::u16string key = std::u16string(kDestinationsKey) + u"\\" + std::u16string(number.begin(), number.end());
    uint32_t words[4];
    IdToWords(destinations[i].first, words);
    RegSetString(HKEY_LOCAL_MACHINE, key, u"Description", destinations[i].second);
    for (int w = 0; w < 4; ++w) RegSetDword(HKEY_LOCAL_MACHINE, key, kIdNames[w], words[w]);
  }
}

// With the key gone, listing falls back to the two defaults, unlike setting an empty list, which
// creates the key.
void ClearConnMgrDestinations() { RegDeleteKey(HKEY_LOCAL_MACHINE, kDestinationsKey); }

GUID DefaultDestinationId(int index) { return kDefaultIds[index == 0 ? 0 : 1]; }

// `nextHandle` is left running, so a handle from before the reset cannot match a connection opened
// later.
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
  // Replaces whatever was still queued.
  s.queued.assign(next.begin(), next.end());
  s.fallback = fallback;
}

void SetConnectionStatus(uint32_t status) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Reaches only connections open now; later ones take the status of their own outcome.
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

// An empty function removes the callback. An attempt that has already copied the old one still
// runs it.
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
// An attempt with a null request leaves the earlier request here, though its timeout is still
// recorded.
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
