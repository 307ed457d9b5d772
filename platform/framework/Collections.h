// The framework's arrays: CArray and its common instances (CStringArray,
// CPtrArray, CDWordArray, CUIntArray, CWordArray, CByteArray, CObArray), over
// std::vector. Indexes out of range are refused: GetAt and operator[] give
// an empty value (never read past the end), SetAt and RemoveAt do nothing,
// InsertAt past the end appends. Not thread-safe per object, as values.
#pragma once
#include <algorithm>
#include <vector>

#include "platform/framework/Object.h"
#include "platform/framework/String.h"
#include "platform/windows/WinTypes.h"

namespace plat {

template <typename T, typename ArgT = const T&>
class CArray : public CObject {
 public:
  CArray() = default;
  CArray(const CArray&) = default;
  CArray& operator=(const CArray&) = default;

  int GetSize() const { return static_cast<int>(items_.size()); }
  int GetCount() const { return GetSize(); }
  int GetUpperBound() const { return GetSize() - 1; }
  bool IsEmpty() const { return items_.empty(); }
  // Grows with default values or shrinks.
  void SetSize(int size, int /*growBy*/ = -1) { items_.resize(static_cast<size_t>(std::max(size, 0))); }

  T GetAt(int index) const { return InRange(index) ? items_[static_cast<size_t>(index)] : T(); }
  void SetAt(int index, ArgT value) {
    if (InRange(index)) items_[static_cast<size_t>(index)] = value;
  }
  // REQUIRES: 0 <= index < GetSize() for the reference forms.
  T& ElementAt(int index) { return items_.at(static_cast<size_t>(index)); }
  const T& ElementAt(int index) const { return items_.at(static_cast<size_t>(index)); }
  T& operator[](int index) { return ElementAt(index); }
  T operator[](int index) const { return GetAt(index); }
  // Sets the element, growing the array when the index is past the end.
  void SetAtGrow(int index, ArgT value) {
    if (index < 0) return;
    if (index >= GetSize()) SetSize(index + 1);
    items_[static_cast<size_t>(index)] = value;
  }

  int Add(ArgT value) {
    items_.push_back(value);
    return GetSize() - 1;
  }
  int Append(const CArray& other) {
    int first = GetSize();
    items_.insert(items_.end(), other.items_.begin(), other.items_.end());
    return first;
  }
  void Copy(const CArray& other) { items_ = other.items_; }
  void InsertAt(int index, ArgT value, int count = 1) {
    if (index < 0 || count <= 0) return;
    size_t at = std::min(static_cast<size_t>(index), items_.size());
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), static_cast<size_t>(count), value);
  }
  void RemoveAt(int index, int count = 1) {
    if (!InRange(index) || count <= 0) return;
    size_t end = std::min(items_.size(), static_cast<size_t>(index) + static_cast<size_t>(count));
    items_.erase(items_.begin() + index, items_.begin() + static_cast<std::ptrdiff_t>(end));
  }
  void RemoveAll() { items_.clear(); }
  void FreeExtra() { items_.shrink_to_fit(); }

  T* GetData() { return items_.data(); }
  const T* GetData() const { return items_.data(); }

 private:
  bool InRange(int index) const { return index >= 0 && index < GetSize(); }
  std::vector<T> items_;
};

using CStringArray = CArray<CString, const CString&>;
using CPtrArray = CArray<void*, void*>;
using CDWordArray = CArray<DWORD, DWORD>;
using CUIntArray = CArray<UINT, UINT>;
using CWordArray = CArray<WORD, WORD>;
using CByteArray = CArray<BYTE, BYTE>;
using CObArray = CArray<CObject*, CObject*>;

}  // namespace plat
