// The platform's debug-string sink. Silent unless the environment asks for
// the lines (CORVANE_DEBUG, read once on first use) or a test captures them
// (DebugCapture.h). Thread-safe.
//
//   CORVANE_DEBUG unset, empty or "0"   lines are dropped
//   CORVANE_DEBUG=1                     lines go to stderr
//   CORVANE_DEBUG=<path>                lines are appended to that file; a file
//                                       that cannot be opened means silence
#pragma once
#include <string_view>

namespace plat {

// Writes the text as it is (the caller supplies any "\r\n").
void OutputDebugString(std::u16string_view text);
// Narrow form for ASCII and UTF-8 text.
void OutputDebugStringA(std::string_view text);

}  // namespace plat
