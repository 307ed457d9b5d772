// Scans an arbitrary received text (UTF-16LE bytes) for links as the body
// view does: ranges lie inside the text, in order without overlap, within
// their length limits, and a tap anywhere finds the range under it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "quillo/foundation/NXLinkScanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  NXLinkScanner scanner;
  scanner.Scan(text);
  const int n = static_cast<int>(text.size());
  int end = 0;
  for (const NXLinkScanner::Range& r : scanner.ranges) {
    if (r.start < end || r.length <= 0 || r.start + r.length > n) __builtin_trap();
    if (r.type == NXLinkScanner::kWeb && r.length > NXLinkScanner::kMaxWeb) __builtin_trap();
    if (r.type == NXLinkScanner::kMail && r.length > NXLinkScanner::kMaxMail) __builtin_trap();
    end = r.start + r.length;
  }
  size_t next = 0;
  for (int p = 0; p <= n; ++p) {
    while (next < scanner.ranges.size() && scanner.ranges[next].start + scanner.ranges[next].length <= p) ++next;
    const bool inside = next < scanner.ranges.size() && scanner.ranges[next].start <= p;
    if (scanner.FindLinkAt(p) != (inside ? static_cast<int>(next) : -1)) __builtin_trap();
  }
  return 0;
}
