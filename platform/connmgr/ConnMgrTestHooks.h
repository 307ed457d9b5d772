// Test controls of the Connection Manager stand-in. Reset() restores the
// default (every request connects) and forgets the counters.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/connmgr/ConnMgr.h"

namespace plat::test {

struct EstablishOutcome {
  bool succeed = true;                         // the call's result
  uint32_t status = CONNMGR_STATUS_CONNECTED;  // reported, and answered by status queries
};

void ResetConnMgr();
// The outcome of the next requests, one entry per request; when they are
// used up, `fallback` applies to every later one.
void SetEstablishOutcomes(std::initializer_list<EstablishOutcome> next,
                          EstablishOutcome fallback = EstablishOutcome{});
// Every open connection answers this status from now on (a dropped line).
void SetConnectionStatus(uint32_t status);
// Status queries or releases fail while set.
void FailStatusQueries(bool fail);
void FailReleases(bool fail);
// Called at the start of every establish request, with its 1-based number.
void OnEstablish(std::function<void(int attempt)> callback);

// Replaces the device's destination list (written to the registry below the
// device root); an empty list leaves the device with no destination.
void SetConnMgrDestinations(const std::vector<std::pair<GUID, std::u16string>>& destinations);
// Removes the list: the device offers its defaults again.
void ClearConnMgrDestinations();
// The ids of the two defaults, in order.
GUID DefaultDestinationId(int index);

int EstablishCount();
int ReleaseCount();
int OpenConnectionCount();
CONNMGR_CONNECTIONINFO LastRequest();
uint32_t LastTimeoutMs();

}  // namespace plat::test
