// Name comparison without case, as the phone compares file, key and value
// names: ASCII and full-width Latin letters fold; nothing depends on the locale.
#pragma once
#include <string_view>

namespace plat {

inline char16_t FoldCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= u'\uFF41' && c <= u'\uFF5A') return static_cast<char16_t>(c - 32);  // full-width Latin
  return c;
}

inline bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

}  // namespace plat
