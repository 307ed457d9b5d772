// The words of a server's reply as the person is shown them, for the POP3
// and SMTP clients alike. Plain functions; no state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace transfer {

// A reply's text is the server's to choose: only printable ASCII is kept
// (anything else becomes '?'), and no more than this much.
constexpr size_t kMaxServerWords = 200;

inline void AppendServerWords(std::string& words, std::string_view text) {
  for (char c : text) {
    if (words.size() >= kMaxServerWords) return;
    words += c >= 0x20 && c < 0x7F ? c : '?';
  }
}

}  // namespace transfer
