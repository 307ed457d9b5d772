// Sums of a list's leading values that follow a change of one value in
// O(log n) (a Fenwick tree): where paragraph n starts, in characters, lines
// or pixels, without walking the paragraphs before it. Values are not
// negative. Made anew, in O(n), when values are inserted or removed.
#pragma once
#include <cstddef>
#include <vector>

namespace scrivlet {

template <typename T>
class PrefixSums {
 public:
  // The values, in order.
  void Assign(const std::vector<T>& values) {
    tree_.assign(values.size() + 1, T{});
    for (size_t i = 1; i < tree_.size(); ++i) {
      tree_[i] += values[i - 1];
      const size_t up = i + (i & (~i + 1));
      if (up < tree_.size()) tree_[up] += tree_[i];
    }
  }
  size_t Size() const { return tree_.empty() ? 0 : tree_.size() - 1; }

  void Add(size_t index, T delta) {
    for (size_t i = index + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
  }
  // The sum of the values before `index`.
  T Before(size_t index) const {
    T sum{};
    for (size_t i = index; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
  }
  T Total() const { return Before(Size()); }
  // The last index whose sum before it is at most `value` (0 when none).
  size_t Find(T value) const {
    size_t at = 0;
    size_t step = 1;
    while (step * 2 < tree_.size()) step *= 2;
    for (; step > 0; step /= 2) {
      if (at + step < tree_.size() && tree_[at + step] <= value) {
        at += step;
        value -= tree_[at];
      }
    }
    return at < Size() ? at : (Size() ? Size() - 1 : 0);
  }

 private:
  std::vector<T> tree_;  // 1-based
};

}  // namespace scrivlet
