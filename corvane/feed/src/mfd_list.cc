// MFD_List. A node and its element copy share one allocation.
#include "corvane/feed/src/mfd_list.h"

#include <cstring>

#include "corvane/feed/src/mfd_chain_private.h"
#include "corvane/feed/src/mfd_private.h"

#undef MFD_MODULE
#define MFD_MODULE ".\\src\\mfd_list"

using mfd_private::LinkNode;
using mfd_private::SeekNode;

int MFD_List_Create(MFD_List** list_r, uint32_t elemSize) {
  if (!list_r || *list_r || elemSize == 0) return -1;
  MFD_List* list = MFD_NEW(MFD_List);
  if (!list) return -1;
  // Only elemSize is set here, so the null pointers and zero count of an empty list have to come
  // from MFD_NEW.
  list->elemSize = elemSize;
  *list_r = list;
  return 0;
}

int MFD_List_Destroy(MFD_List** list_r) {
  if (!list_r || !*list_r) return 0;
  MFD_ListNode* node = (*list_r)->head;
  while (node) {
    // The link lies inside the block about to be freed, so it has to be read first.
    MFD_ListNode* next = node->next;
    MFD_FREE(node);
    node = next;
  }
  MFD_FREE(*list_r);
  *list_r = nullptr;
  return 0;
}

int MFD_List_IsEmpty(const MFD_List* list) {
  if (!list) return -1;
  return (list->count == 0 || !list->head || !list->head->elem) ? 1 : 0;
}

uint32_t MFD_List_GetCount(const MFD_List* list) { return list ? list->count : 0; }

int MFD_List_Seek(MFD_List* list, int32_t steps, int origin) {
  MFD_ListNode* node = SeekNode<MFD_List, MFD_ListNode>(list, steps, origin);
  if (!node) return -1;
  list->cursor = node;
  return 0;
}

int MFD_List_Insert(MFD_List* list, const void* elem, int32_t steps, int origin, int side) {
  if (!list || !elem || (side != 0 && side != 1) || list->count == 0xFFFFFFFFu) return -1;
  MFD_ListNode* at = nullptr;
  // An empty list ignores steps and origin, and LinkNode makes the node its only one. Otherwise a
  // failed seek refuses the insert: once the tail has been removed there is no cursor, so
  // InsertBefore and InsertAfter answer -1 while InsertHead and Append still work.
  if (list->count > 0) {
    at = SeekNode<MFD_List, MFD_ListNode>(list, steps, origin);
    if (!at) return -1;
  }
  auto* node = static_cast<MFD_ListNode*>(MFD_ALLOC(sizeof(MFD_ListNode) + list->elemSize));
  if (!node) return -1;
  // The copy starts right behind the node header: with 8-byte pointers the header takes 24 bytes,
  // so a 4-byte element sits at offset 24 of a 28-byte block. It dies with the node and must not
  // be freed by itself.
  node->elem = node + 1;
  std::memcpy(node->elem, elem, list->elemSize);
  LinkNode(list, node, at, side);
  return 0;
}

int MFD_List_InsertHead(MFD_List* list, const void* elem) { return MFD_List_Insert(list, elem, 0, 0, 0); }
int MFD_List_InsertBefore(MFD_List* list, const void* elem) { return MFD_List_Insert(list, elem, 0, 1, 0); }
int MFD_List_InsertAfter(MFD_List* list, const void* elem) { return MFD_List_Insert(list, elem, 0, 1, 1); }
int MFD_List_Append(MFD_List* list, const void* elem) { return MFD_List_Insert(list, elem, 0, 2, 1); }

int MFD_List_RemoveCurrent(MFD_List* list) {
  if (!list || !list->cursor) return -1;
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // argument. Only the node is freed; a record its element points to stays with the owner.
  MFD_FREE((mfd_private::UnlinkCursor<MFD_List, MFD_ListNode>(list)));
  return 0;
}

void* MFD_List_Get(MFD_List* list, int32_t steps, int origin) {
  if (MFD_List_Seek(list, steps, origin) != 0) return nullptr;
  return list->cursor->elem;
}

void* MFD_List_GetFirst(MFD_List* list) { return MFD_List_Get(list, 0, 0); }
void* MFD_List_GetCurrent(MFD_List* list) { return MFD_List_Get(list, 0, 1); }
// After a removal the cursor already stands on the following node, so a walk that removes goes on
// with GetCurrent; GetNext would skip one.
void* MFD_List_GetNext(MFD_List* list) { return MFD_List_Get(list, 1, 1); }
void* MFD_List_GetPrev(MFD_List* list) { return MFD_List_Get(list, -1, 1); }
void* MFD_List_GetLast(MFD_List* list) { return MFD_List_Get(list, 0, 2); }
