// Test hooks: fake the available memory or a failing query.
#pragma once
#include <cstdint>
#include <optional>

namespace plat::test {

void SetAvailablePhysicalMemory(std::optional<uint64_t> bytes);
void SetMemoryStatusFails(bool fails);

}  // namespace plat::test
