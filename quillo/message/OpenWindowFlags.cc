/*
 * Counts holders per flag bit, so that only the first acquire sets a flag and the last release
 * clears it.
 */
#include "quillo/message/OpenWindowFlags.h"

#include <array>

#include "quillo/core/NXMainFrame.h"

namespace {

// Open pages per bit of the flag word.
std::array<int, 32> g_counts{};

}  // namespace

void AcquireOpenWindowFlags(plat::UINT bits) {
  plat::UINT first = 0;
  for (int i = 0; i < 32; ++i)
    if (bits & (1u << i) && g_counts[i]++ == 0) first |= 1u << i;
  if (first) SetOpenWindowFlags(first);
}

void ReleaseOpenWindowFlags(plat::UINT bits) {
  // A release at count zero is ignored, so counts never go negative.
  plat::UINT last = 0;
  for (int i = 0; i < 32; ++i)
    if (bits & (1u << i) && g_counts[i] > 0 && --g_counts[i] == 0) last |= 1u << i;
  if (last) ClearOpenWindowFlags(last);
}
