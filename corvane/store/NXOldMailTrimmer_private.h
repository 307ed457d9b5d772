// Internals of the old-mail trimmer, on plain data: the sort key of a
// candidate and the walk that removes the oldest ones. Thread-safe.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/time/Time.h"

struct NXTrimCandidate {
  std::string key;  // the message date as "%04d/%02d/%02d %02d:%02d:%02d"
  uint32_t id;
};

// A key whose byte order is the chronological order of the dates.
std::string NXTrimSortKey(const plat::SYSTEMTIME& date);

// Orders the candidates oldest first; equal keys keep their order.
void NXOrderOldest(std::vector<NXTrimCandidate>* candidates);

// Walks the ordered candidates and removes with `remove` until `k` went. A
// removal that fails with 0x2004719 (the message is open) is skipped; any
// other failure ends the walk. Returns the number removed.
uint32_t NXRemoveOldest(const std::vector<NXTrimCandidate>& ordered, uint32_t k,
                        const std::function<bool(uint32_t id)>& remove);
