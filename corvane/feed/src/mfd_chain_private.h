// The linked-list walk shared by MFD_List and MFD_Vect: both have head,
// cursor and tail node pointers and a count, and nodes with prev and next.
#pragma once
#include <cstdint>

namespace mfd_private {

template <typename L, typename N>
N* SeekNode(const L* list, int32_t steps, int origin) {
  if (!list || list->count == 0 || !list->head) return nullptr;
  N* node = origin == 0 ? list->head : origin == 1 ? list->cursor : origin == 2 ? list->tail : nullptr;
  if (origin < 0 || origin > 2) return nullptr;
  while (node && steps > 0) {
    node = node->next;
    --steps;
  }
  while (node && steps < 0) {
    node = node->prev;
    ++steps;
  }
  return node;
}

// Links a new node before (side 0) or after (side 1) `at`; `at` is null only
// for an empty list.
template <typename L, typename N>
void LinkNode(L* list, N* node, N* at, int side) {
  if (!at) {
    node->prev = node->next = nullptr;
    list->head = list->tail = node;
  } else if (side == 0) {
    node->next = at;
    node->prev = at->prev;
    if (at->prev) at->prev->next = node;
    else list->head = node;
    at->prev = node;
  } else {
    node->prev = at;
    node->next = at->next;
    if (at->next) at->next->prev = node;
    else list->tail = node;
    at->next = node;
  }
  list->cursor = node;
  ++list->count;
}

// Unlinks the cursor node and moves the cursor to the following one.
template <typename L, typename N>
N* UnlinkCursor(L* list) {
  N* node = list->cursor;
  if (node->prev) node->prev->next = node->next;
  else list->head = node->next;
  if (node->next) node->next->prev = node->prev;
  else list->tail = node->prev;
  list->cursor = node->next;
  --list->count;
  return node;
}

}  // namespace mfd_private
