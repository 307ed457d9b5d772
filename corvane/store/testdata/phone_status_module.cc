// A stand-in for the maker's phone-status library, for the bridge tests: it
// keeps one number and one text per item.
#include <cstring>
#include <map>
#include <string>

namespace {
std::map<unsigned, unsigned> g_numbers;
std::map<unsigned, std::u16string> g_texts;
}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))
EXPORT int SetPhoneStatus(unsigned item, unsigned value) {
  g_numbers[item] = value;
  return 1;
}
EXPORT unsigned GetPhoneStatus(unsigned item) { return g_numbers.count(item) ? g_numbers[item] : 0; }
EXPORT int SetPhoneStatusStr(unsigned item, const char16_t* text) {
  g_texts[item] = text;
  return 1;
}
EXPORT unsigned GetPhoneStatusStr(unsigned item, char16_t* buffer) {
  const std::u16string& t = g_texts[item];
  std::memcpy(buffer, t.c_str(), (t.size() + 1) * sizeof(char16_t));
  return static_cast<unsigned>(t.size());
}
