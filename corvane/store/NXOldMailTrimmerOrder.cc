// Choosing and removing the oldest candidates of the old-mail trimmer.
// Pure functions; thread-safe.
#include <algorithm>
#include <cstdio>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXOldMailTrimmer_private.h"

std::string NXTrimSortKey(const plat::SYSTEMTIME& d) {
  char buf[64];  // room for any u16 fields
  // Zero padding makes text order follow date order; without it "2009/10" would sort before
  // "2009/2". Milliseconds are left out, so messages of the same second tie.
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", d.wYear, d.wMonth, d.wDay, d.wHour, d.wMinute,
                d.wSecond);
  return buf;
}

void NXOrderOldest(std::vector<NXTrimCandidate>* candidates) {
  std::stable_sort(candidates->begin(), candidates->end(),
                   [](const NXTrimCandidate& a, const NXTrimCandidate& b) { return a.key < b.key; });
}

uint32_t NXRemoveOldest(const std::vector<NXTrimCandidate>& ordered, uint32_t k,
                        const std::function<bool(uint32_t id)>& remove) {
  uint32_t removed = 0;
  for (const NXTrimCandidate& c : ordered) {
    // Checked before the call, so k = 0 removes nothing.
    if (removed >= k) break;
    // A failing callback must set the error, since that code decides between skipping and
    // stopping.
    if (remove(c.id)) {
      ++removed;
    } else if (GetCorvaneError() != CRVN_INT_MESSAGE_OPEN) {
      break;
    }
  }
  return removed;
}
