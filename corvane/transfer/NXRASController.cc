// The connection controller over the platform's Connection Manager. Not
// thread-safe (see the header).
#include "corvane/transfer/NXRASController.h"

#include <cstdio>

#include "corvane/transfer/NXRASController_private.h"
#include "corvane/transfer/TransferErrorCodes.h"
#include "platform/connmgr/ConnMgr.h"
#include "platform/debug/DebugOutput.h"
#include "platform/modules/Modules.h"
#include "platform/registry/Registry.h"
#include "platform/time/Time.h"

namespace transfer {

// Keeps at most one platform connection in connection_ and hands the open one out again instead of
// redialling. Both forms of EstablishConnection read the destination from an account's settings,
// dial through Establish and let FinishEstablish judge the outcome. The two-argument form can also
// switch destinations, tell the listener about the switch and wait for a Wi-Fi hand-over. The
// second-ring setting goes off before dialling and comes back on after a failed attempt or a
// release.
int ReadWifiState() {
  uint32_t word = 0;
  // Opening the key serves only as a test that it exists. Without the key, word stays 0 and the
  // result is 1, while a key that lacks the value gives 0.
  if (plat::RegOpenKey(plat::HKEY_LOCAL_MACHINE, u"System\\State\\Hardware") == 0) {
    if (plat::RegQueryDword(plat::HKEY_LOCAL_MACHINE, u"System\\State\\Hardware", u"Wifi", &word) != 0) return 0;
  }
  char line[64];
  std::snprintf(line, sizeof line, "[WIFI]wifi status :[0x%08x]\r\n", word);
  plat::OutputDebugStringA(line);
  // The bits are tested in order of precedence: bit 0 clear gives 1 whatever else is set, then bit
  // 1 clear gives 2, and 0x8 wins over 0x10. So 0x13 gives 4, 0x1B gives 3 and 0x3 gives 5.
  if (!(word & 0x1)) return 1;
  if (!(word & 0x2)) return 2;
  if (word & 0x8) return 3;
  if (word & 0x10) return 4;
  return 5;
}

void SetSecondRing(int value) {
  plat::HMODULE module = plat::LoadLibrary(u"QuilloDynCall.dll");
  if (!module) return;
  using Fn = void (*)(int);
  if (auto fn = reinterpret_cast<Fn>(plat::GetProcAddress(module, u"PhonelibSet2ndRingFrEmailApp"))) fn(value);
  plat::FreeLibrary(module);
}

}  // namespace transfer

namespace {

constexpr uint32_t kEstablishTimeoutMs = 30000;
constexpr int kWifiPolls = 300;
constexpr uint32_t kWifiPollMs = 1000;
constexpr int kWifiChanging = 3;
constexpr int kWifiReady = 4;

long ResultFromStatus(uint32_t status) {
  switch (status) {
    case plat::CONNMGR_STATUS_UNKNOWN: return CRVN_RAS_STATUS_UNKNOWN;
    case plat::CONNMGR_STATUS_CONNECTIONFAILED: return CRVN_RAS_CONNECTION_FAILED;
    case plat::CONNMGR_STATUS_CONNECTIONDISABLED: return CRVN_RAS_CONNECTION_DISABLED;
    case plat::CONNMGR_STATUS_NOPATHTODESTINATION: return CRVN_RAS_NO_PATH;
    case plat::CONNMGR_STATUS_CONNECTED: return CRVN_RAS_OK;
    default: return CRVN_RAS_OTHER_STATUS;
  }
}

plat::GUID ToPlatform(const NXGuid& g) {
  plat::GUID p{g.Data1, g.Data2, g.Data3, {}};
  for (int i = 0; i < 8; ++i) p.data4[i] = g.Data4[i];
  return p;
}

int32_t Establish(const NXGuid& destination, plat::HCONNECTION* connection, uint32_t* status) {
  // Value-initialised, so the fields not set below, flags among them, go out as zero.
  plat::CONNMGR_CONNECTIONINFO request{};
  request.size = 64;
  request.params = plat::CONNMGR_PARAM_GUIDDESTNET;
  request.priority = plat::CONNMGR_PRIORITY_HIPRIBKGND;
  request.destination = ToPlatform(destination);
  return plat::ConnMgrEstablishConnectionSync(&request, connection, kEstablishTimeoutMs, status);
}

// Steps common to both forms once the request went out: a failure is
// reported from its status; a success must also answer "connected".
bool FinishEstablish(int32_t hr, uint32_t status, plat::HCONNECTION* connection, long* result) {
  char line[96];
  if (hr != plat::CONNMGR_OK) {
    std::snprintf(line, sizeof line, "ConnMgrEstablishConnectionSync failed(ret=%08x, dwStatus=%08x)\r\n",
                  static_cast<uint32_t>(hr), status);
    plat::OutputDebugStringA(line);
    *result = ResultFromStatus(status);
    *connection = nullptr;
    return false;
  }
  std::snprintf(line, sizeof line, "ConnMgrEstablishConnectionSync succeeded(dwStatus=%08x)\r\n", status);
  plat::OutputDebugStringA(line);
  uint32_t now = 0;
  if (plat::ConnMgrConnectionStatus(*connection, &now) != plat::CONNMGR_OK)
    *result = CRVN_RAS_STATUS_UNREADABLE;
  else if (now == plat::CONNMGR_STATUS_CONNECTED)
    return true;
  else
    *result = ResultFromStatus(now);
  // The dial gave a handle that will not be kept, so it is released here. Nulling it afterwards
  // makes the caller store null in connection_, and the next request dials afresh.
  plat::ConnMgrReleaseConnection(*connection, 0);
  *connection = nullptr;
  return false;
}

}  // namespace

NXRASController::NXRASController() { plat::OutputDebugStringA("NXRASController::Create!!\r\n"); }

NXRASController::NXRASController(NXAccountInfoInterface* account) : account_(account) {}

// Goes through ReleaseConnection rather than straight to the platform, so the second ring is
// turned back on as well.
NXRASController::~NXRASController() {
  long ignored = 0;
  ReleaseConnection(&ignored);
}

bool NXRASController::RegisterNotifyRas(NotifyRas* listener) {
  plat::OutputDebugStringA("NXRASController::RegisterNotifyRas()\r\n");
  // The pointer is kept until the next registration, so a listener that goes away earlier has to
  // be cleared with null first.
  listener_ = listener;
  return true;
}

void NXRASController::Notify(long state) {
  if (listener_) listener_->OnEvent(0, state, 0);
}

void* NXRASController::EstablishConnection(long* result, NXAccountInfoInterface* account) {
  long ignored = 0;
  // Lets the helpers below write through result without a null check of their own.
  if (!result) result = &ignored;
  *result = CRVN_RAS_OK;
  plat::OutputDebugStringA("NXRASController::EstablishConnection\r\n");
  NXAccountInfoInterface::Attributes attributes;
  attributes.mask0 = 0x20002;  // sender address, network destination
  attributes.mask1 = 0;
  if (!account || !account->GetAccountInfoAttributes(&attributes)) {
    plat::OutputDebugStringA("NULL Pointer access block#8!!\r\n");
    return nullptr;
  }
  return EstablishTo(result, attributes.guidNetworkSetting, attributes.strSenderAddress);
}

void* NXRASController::EstablishTo(long* result, const NXGuid& destination, const std::u16string& senderAddress) {
  *result = CRVN_RAS_OK;
  // Decided before Connect, which reads the flag to choose whether to touch the second ring.
  feedAccount_ = senderAddress == kNXFeedAccountAddress;
  if (!connection_) {
    Connect(result, destination, true);
  } else if (!(destination_ == destination)) {
    Notify(2);
    // After a failed release nothing is dialled and null is returned, so the listener has heard
    // state 2 and neither 1 nor 3.
    if (ReleaseConnection(result)) {
      Notify(1);
      Connect(result, destination, true);
      Notify(3);
    } else {
      connection_ = nullptr;
    }
  }
  return connection_;
}

// Makes one or two dial attempts and stores the handle, or null. After a success the second ring
// stays off until ReleaseConnection; after a failure it is turned on again here.
bool NXRASController::Connect(long* result, const NXGuid& destination, bool waitForWifi) {
  if (!feedAccount_) transfer::SetSecondRing(0);
  plat::HCONNECTION connection = nullptr;
  uint32_t status = 0;
  int32_t hr = Establish(destination, &connection, &status);
  // While Wi-Fi is handing over, the attempt may fail only for the moment:
  // wait for the state to settle and try once more when it becomes ready.
  if (hr != plat::CONNMGR_OK && waitForWifi && transfer::ReadWifiState() == kWifiChanging) {
    // One poll a second. State 3 keeps waiting and state 4 earns the one further attempt. Any
    // other state, or running out of polls, leaves hr and status from the first attempt in place,
    // so FinishEstablish reports the original failure.
    for (int i = 0; i < kWifiPolls; ++i) {
      plat::Sleep(kWifiPollMs);
      int state = transfer::ReadWifiState();
      if (state == kWifiChanging) continue;
      if (state == kWifiReady) hr = Establish(destination, &connection, &status);
      break;
    }
  }
  bool ok = FinishEstablish(hr, status, &connection, result);
  connection_ = connection;
  if (ok) {
    // Changes only on success, because EstablishTo compares it with the next request while a
    // connection is open.
    destination_ = destination;
  } else if (!feedAccount_) {
    transfer::SetSecondRing(1);
  }
  return ok;
}

bool NXRASController::EstablishConnection(long* result) {
  long ignored = 0;
  if (!result) result = &ignored;
  *result = CRVN_RAS_OK;
  if (connection_) return true;
  // The ring goes off before the account is read, so each failing exit below has to turn it on
  // again.
  transfer::SetSecondRing(0);
  NXAccountInfoInterface::Attributes attributes;
  attributes.mask0 = 0x20000;  // network destination only
  attributes.mask1 = 0;
  if (!account_ || !account_->GetAccountInfoAttributes(&attributes)) {
    transfer::SetSecondRing(1);
    return false;
  }
  plat::HCONNECTION connection = nullptr;
  uint32_t status = 0;
  int32_t hr = Establish(attributes.guidNetworkSetting, &connection, &status);
  bool ok = FinishEstablish(hr, status, &connection, result);
  connection_ = connection;
  if (!ok) transfer::SetSecondRing(1);
  return ok;
}

bool NXRASController::ReleaseConnection(long* result) {
  plat::OutputDebugStringA("NXRASController::ReleaseConnection()\r\n");
  if (result) *result = CRVN_RAS_OK;
  if (!connection_) return true;
  uint32_t status = 0;
  plat::ConnMgrConnectionStatus(connection_, &status);  // asked, as the phone did; not used
  bool ok = plat::ConnMgrReleaseConnection(connection_, 0) == plat::CONNMGR_OK;
  // Forgotten even when the platform call failed, so the same handle is not released a second time
  // and the next request dials anew.
  connection_ = nullptr;
  if (!feedAccount_) transfer::SetSecondRing(1);
  return ok;
}
