// The platform's debug-string sink. Lines go to stderr unless a test captures
// them (DebugCapture.h). Thread-safe.
#pragma once
#include <string_view>

namespace plat {

// Writes the text as it is (the caller supplies any "\r\n").
void OutputDebugString(std::u16string_view text);
// Narrow form for ASCII and UTF-8 text.
void OutputDebugStringA(std::string_view text);

}  // namespace plat
