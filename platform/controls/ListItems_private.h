// The item list that list boxes and combo boxes share: texts with their item
// data, sorted insertion and the prefix and exact searches (without case).
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat::ctl {

struct ListItem {
  std::u16string text;
  uintptr_t data = 0;
};

inline char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= u'Ａ' && c <= u'Ｚ') return static_cast<char16_t>(c + 32);
  return c;
}

// Compares without case; < 0, 0 or > 0.
inline int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = FoldCase(a[i]), y = FoldCase(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

class ItemList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  bool Valid(int i) const { return i >= 0 && i < Count(); }
  const ListItem& At(int i) const { return items_[static_cast<size_t>(i)]; }
  ListItem& At(int i) { return items_[static_cast<size_t>(i)]; }

  // At `index` (-1: the end; sorted lists find their own place); the index
  // used, or -1 when `index` is beyond the end.
  int Insert(int index, ListItem item, bool sorted) {
    if (sorted) {
      auto it = std::upper_bound(items_.begin(), items_.end(), item, [](const ListItem& a, const ListItem& b) {
        return CompareNoCase(a.text, b.text) < 0;
      });
      index = static_cast<int>(it - items_.begin());
    } else if (index < 0) {
      index = Count();
    } else if (index > Count()) {
      return -1;
    }
    items_.insert(items_.begin() + index, std::move(item));
    return index;
  }
  bool Erase(int i) {
    if (!Valid(i)) return false;
    items_.erase(items_.begin() + i);
    return true;
  }
  void Clear() { items_.clear(); }
  void Reserve(size_t n) { items_.reserve(n); }

  // The first item after `start` (-1: from the top), wrapping round, whose
  // text begins with (or, exact, equals) `text`; -1 when none.
  int Find(int start, std::u16string_view text, bool exact) const {
    const int n = Count();
    if (n == 0) return -1;
    if (start < -1 || start >= n) start = -1;
    for (int k = 1; k <= n; ++k) {
      int i = (start + k) % n;
      std::u16string_view t = At(i).text;
      if (exact ? CompareNoCase(t, text) == 0 : (t.size() >= text.size() && CompareNoCase(t.substr(0, text.size()), text) == 0))
        return i;
    }
    return -1;
  }

 private:
  std::vector<ListItem> items_;
};

}  // namespace plat::ctl
