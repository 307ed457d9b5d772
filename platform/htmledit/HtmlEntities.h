// The named character references of HTML 4 (Latin-1, symbols, Greek and the
// special characters), which is what mail programs write. Thread-safe.
#pragma once
#include <string_view>

namespace scrivlet {

// The character a name stands for ("amp" -> '&'), 0 when unknown. Names are
// matched exactly first, then without case (old mail writes "&NBSP;").
char32_t LookUpEntity(std::string_view name);

}  // namespace scrivlet
