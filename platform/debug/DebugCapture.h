// Test hook: while a DebugCapture lives, debug output is collected (as UTF-8)
// instead of going to stderr. Captures do not nest.
#pragma once
#include <string>
#include <vector>

namespace plat {

class DebugCapture {
 public:
  DebugCapture();
  ~DebugCapture();
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;

  // Every piece of text written so far, one entry per call.
  std::vector<std::string> Entries() const;
  void Clear();
};

}  // namespace plat
