// A stand-in for the maker's phone library, for the controller tests: it
// records every value given to the second-ring function. The test keeps the
// module loaded, so the record outlives the controller's load and free.
#include <vector>

namespace {
std::vector<int> g_calls;
}

#define EXPORT extern "C" __attribute__((visibility("default")))
EXPORT void PhonelibSet2ndRingFrEmailApp(int value) { g_calls.push_back(value); }
EXPORT const std::vector<int>* TestSecondRingCalls() { return &g_calls; }
