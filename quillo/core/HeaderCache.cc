/*
 * Keeps decoded rows in a deque searched from the front, and since adding does not look for an
 * earlier row with the same id, a changed row must be dropped first or lookups go on returning the
 * old copy.
 */
#include "quillo/core/HeaderCache.h"

#include <algorithm>

bool HeaderCache::Find(uint32_t messageId, NXListRow* row) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::find_if(rows_.begin(), rows_.end(), [&](const NXListRow& r) { return r.messageId == messageId; });
  if (it == rows_.end()) return false;
  *row = *it;
  return true;
}

void HeaderCache::Add(const NXListRow& row) {
  std::lock_guard<std::mutex> lock(mutex_);
  // With a capacity of 2, adding rows 1, 2 and 3 leaves 2 and 3.
  rows_.push_back(row);
  while (rows_.size() > capacity_) rows_.pop_front();
}

void HeaderCache::Drop(uint32_t messageId) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(rows_, [&](const NXListRow& r) { return r.messageId == messageId; });
}

void HeaderCache::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  rows_.clear();
}

size_t HeaderCache::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rows_.size();
}
