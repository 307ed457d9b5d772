// The phone's Connection Manager as the mail clients use it: establish a data
// connection to a network destination (synchronously), ask its status,
// release it, and list the network destinations the user may choose. This
// machine is always online, so by default every request succeeds and every
// connection answers "connected"; ConnMgrTestHooks.h lets a test make
// establishing fail with a chosen status, flip the status of open
// connections in the middle of a transfer, or set the destination list.
// Thread-safe.
#pragma once
#include <cstdint>
#include <vector>

namespace plat {

// A 16-byte identifier (network destinations, accounts).
struct GUID {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
bool operator==(const GUID& a, const GUID& b);
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

// Request parameters.
inline constexpr uint32_t CONNMGR_PARAM_GUIDDESTNET = 0x1;
inline constexpr uint32_t CONNMGR_PRIORITY_HIPRIBKGND = 0x200;

// Connection states.
inline constexpr uint32_t CONNMGR_STATUS_UNKNOWN = 0x00;
inline constexpr uint32_t CONNMGR_STATUS_CONNECTED = 0x10;
inline constexpr uint32_t CONNMGR_STATUS_DISCONNECTED = 0x20;
inline constexpr uint32_t CONNMGR_STATUS_CONNECTIONFAILED = 0x21;
inline constexpr uint32_t CONNMGR_STATUS_CONNECTIONCANCELED = 0x22;
inline constexpr uint32_t CONNMGR_STATUS_CONNECTIONDISABLED = 0x23;
inline constexpr uint32_t CONNMGR_STATUS_NOPATHTODESTINATION = 0x24;
inline constexpr uint32_t CONNMGR_STATUS_WAITINGCONNECTION = 0x40;

// A connection request (64 bytes on the phone).
struct CONNMGR_CONNECTIONINFO {
  uint32_t size;
  uint32_t params;      // CONNMGR_PARAM_* bits naming the fields that count
  uint32_t flags;
  uint32_t priority;
  int32_t exclusive;
  int32_t disabled;
  GUID destination;     // with CONNMGR_PARAM_GUIDDESTNET
  void* window;         // status messages; unused here
  uint32_t message;
  intptr_t messageParam;
  uint64_t maxCost;
  uint64_t minBandwidth;
  uint64_t maxLatency;
};

using HCONNECTION = void*;

// Results: 0 success, negative failure.
inline constexpr int32_t CONNMGR_OK = 0;
inline constexpr int32_t CONNMGR_FAILED = -1;

// Establishes a connection and waits for it (up to timeoutMs); the final
// status goes to *status either way. On success *connection is a new handle.
int32_t ConnMgrEstablishConnectionSync(const CONNMGR_CONNECTIONINFO* request, HCONNECTION* connection,
                                       uint32_t timeoutMs, uint32_t* status);
// The current status of an open connection; fails for an unknown handle.
int32_t ConnMgrConnectionStatus(HCONNECTION connection, uint32_t* status);
// Releases the connection; `cache` 0 closes it at once.
int32_t ConnMgrReleaseConnection(HCONNECTION connection, int32_t cache);

// One network destination.
inline constexpr int CONNMGR_MAX_DESC = 128;
struct CONNMGR_DESTINATION_INFO {
  GUID guid;
  char16_t szDescription[CONNMGR_MAX_DESC];  // terminated; a longer one is cut
  int32_t fSecure;
};

// The destination at `index` (from 0, in configuration order); fails past
// the last one. The list is the device's configuration (the registry key
// HKEY_LOCAL_MACHINE\Comm\ConnMgr\Destinations: one subkey per destination,
// in the order written, with the string "Description" and the id's four
// 32-bit words "Id0" to "Id3"); a device without that key offers
// "センタ名称設定" and "インターネット".
int32_t ConnMgrEnumDestinations(int index, CONNMGR_DESTINATION_INFO* info);
// The whole list at once, as ConnMgrEnumDestinations gives it index by index.
std::vector<CONNMGR_DESTINATION_INFO> ConnMgrListDestinations();

}  // namespace plat
