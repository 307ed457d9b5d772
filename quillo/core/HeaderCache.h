// The header cache: the message list's decoded rows, oldest first, at most
// kHeaderCacheCapacity; adding past that drops the oldest. The UI thread
// reads and fills it; the folder listener drops rows from whatever thread
// changed the store, so every call takes the one lock.
#pragma once
#include <cstdint>
#include <deque>
#include <mutex>

#include "quillo/core/DataLayer.h"

class HeaderCache {
 public:
  explicit HeaderCache(size_t capacity) : capacity_(capacity) {}
  HeaderCache(const HeaderCache&) = delete;
  HeaderCache& operator=(const HeaderCache&) = delete;

  // Copies the oldest row with the id; false when none is held.
  bool Find(uint32_t messageId, NXListRow* row) const;
  void Add(const NXListRow& row);
  void Drop(uint32_t messageId);  // every row with the id
  void Clear();
  size_t Size() const;

 private:
  const size_t capacity_;
  mutable std::mutex mutex_;
  std::deque<NXListRow> rows_;
};
