// MFD_Vect. A node and its element copy share one allocation.
#include "corvane/feed/src/mfd_vect.h"

#include <cstring>

#include "corvane/feed/src/mfd_chain_private.h"
#include "corvane/feed/src/mfd_private.h"

#undef MFD_MODULE
// Keeps a doubly linked list of byte copies with a cursor. Insertions go through MFD_Vect_Insert
// and reads through MFD_Vect_Get, which moves the cursor; the short forms only fix the arguments.
// They pass origin 0 for the head, 1 for the cursor and 2 for the tail, and side 0 for before and
// 1 for after.
#define MFD_MODULE ".\\src\\mfd_vect"

using mfd_private::LinkNode;
using mfd_private::SeekNode;

int MFD_Vect_Create(MFD_Vect** vect_r) {
  if (!vect_r || *vect_r) return -1;
  MFD_Vect* vect = MFD_NEW(MFD_Vect);
  if (!vect) return -1;
  *vect_r = vect;
  return 0;
}

int MFD_Vect_Destroy(MFD_Vect** vect_r) {
  if (!vect_r || !*vect_r) return 0;
  MFD_VectNode* node = (*vect_r)->head;
  while (node) {
    // Read before the node is freed. Memory that an element points to is not freed here.
    MFD_VectNode* next = node->next;
    MFD_FREE(node);
    node = next;
  }
  MFD_FREE(*vect_r);
  *vect_r = nullptr;
  return 0;
}

// Null gives -1, which is also true in a plain condition; compare with 1 or 0 where the difference
// matters.
int MFD_Vect_IsEmpty(const MFD_Vect* vect) {
  if (!vect) return -1;
  return (vect->count == 0 || !vect->head || !vect->head->elem) ? 1 : 0;
}

uint32_t MFD_Vect_GetCount(const MFD_Vect* vect) { return vect ? vect->count : 0; }

int MFD_Vect_Seek(MFD_Vect* vect, int32_t steps, int origin) {
  // The cursor moves only when the target exists; a failed seek leaves it in place.
  MFD_VectNode* node = SeekNode<MFD_Vect, MFD_VectNode>(vect, steps, origin);
  if (!node) return -1;
  vect->cursor = node;
  return 0;
}

int MFD_Vect_Insert(MFD_Vect* vect, const void* elem, uint32_t size, int32_t steps, int origin, int side) {
  if (!vect || !elem || size == 0 || (side != 0 && side != 1) || vect->count == 0xFFFFFFFFu) return -1;
  MFD_VectNode* at = nullptr;
  // In an empty vector there is nothing to seek from, so steps and origin are ignored and at stays
  // null.
  if (vect->count > 0) {
    at = SeekNode<MFD_Vect, MFD_VectNode>(vect, steps, origin);
    if (!at) return -1;
  }
  // Keeps header plus element within 32 bits, so the sum below cannot wrap.
  if (size > 0xFFFFFFFFu - sizeof(MFD_VectNode)) return -1;
  auto* node = static_cast<MFD_VectNode*>(MFD_ALLOC(sizeof(MFD_VectNode) + size));
  if (!node) return -1;
  // The element's bytes start right behind the node header, so freeing the node frees them too.
  node->elem = node + 1;
  node->size = size;
  std::memcpy(node->elem, elem, size);
  LinkNode(vect, node, at, side);
  return 0;
}

int MFD_Vect_InsertHead(MFD_Vect* v, const void* e, uint32_t n) { return MFD_Vect_Insert(v, e, n, 0, 0, 0); }
int MFD_Vect_InsertBefore(MFD_Vect* v, const void* e, uint32_t n) { return MFD_Vect_Insert(v, e, n, 0, 1, 0); }
int MFD_Vect_InsertAfter(MFD_Vect* v, const void* e, uint32_t n) { return MFD_Vect_Insert(v, e, n, 0, 1, 1); }
int MFD_Vect_Append(MFD_Vect* v, const void* e, uint32_t n) { return MFD_Vect_Insert(v, e, n, 0, 2, 1); }

int MFD_Vect_RemoveCurrent(MFD_Vect* vect) {
  if (!vect || !vect->cursor) return -1;
  // The inner parentheses keep the comma of the template arguments from splitting a macro
  // argument.
  MFD_FREE((mfd_private::UnlinkCursor<MFD_Vect, MFD_VectNode>(vect)));
  return 0;
}

// The result points into the node, so it dies with that node.
void* MFD_Vect_Get(MFD_Vect* vect, int32_t steps, int origin, uint32_t* size) {
  if (size) *size = 0;
  if (MFD_Vect_Seek(vect, steps, origin) != 0) return nullptr;
  if (size) *size = vect->cursor->size;
  return vect->cursor->elem;
}

void* MFD_Vect_GetFirst(MFD_Vect* v, uint32_t* n) { return MFD_Vect_Get(v, 0, 0, n); }
void* MFD_Vect_GetCurrent(MFD_Vect* v, uint32_t* n) { return MFD_Vect_Get(v, 0, 1, n); }
void* MFD_Vect_GetNext(MFD_Vect* v, uint32_t* n) { return MFD_Vect_Get(v, 1, 1, n); }
void* MFD_Vect_GetPrev(MFD_Vect* v, uint32_t* n) { return MFD_Vect_Get(v, -1, 1, n); }
void* MFD_Vect_GetLast(MFD_Vect* v, uint32_t* n) { return MFD_Vect_Get(v, 0, 2, n); }
