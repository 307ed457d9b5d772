// MFD_List: a doubly linked list of fixed-size elements with a cursor. Each
// element is copied into its node. In this library every element is one
// pointer to a record that the list's owner creates and destroys.
//
// Answers are 0 for success and -1 for failure; element getters answer the
// node's element copy or null. Seeking and getting move the cursor.
// Not thread-safe.
#pragma once
#include <cstdint>

struct MFD_ListNode {
  MFD_ListNode* prev;
  MFD_ListNode* next;
  void* elem;  // elemSize bytes owned by the node
};

struct MFD_List {
  MFD_ListNode* head;
  MFD_ListNode* cursor;
  MFD_ListNode* tail;
  uint32_t elemSize;
  uint32_t count;
};

// Seek origins and insert sides.
enum { MFD_SEEK_HEAD = 0, MFD_SEEK_CURSOR = 1, MFD_SEEK_TAIL = 2 };
enum { MFD_INSERT_BEFORE = 0, MFD_INSERT_AFTER = 1 };

// -1 when list_r is null or already holds a list, or elemSize is 0.
int MFD_List_Create(MFD_List** list_r, uint32_t elemSize);
// Frees every node and element copy, then the list; sets *list_r to null.
int MFD_List_Destroy(MFD_List** list_r);

// -1 for a null list; 1 when it holds nothing; else 0.
int MFD_List_IsEmpty(const MFD_List* list);
uint32_t MFD_List_GetCount(const MFD_List* list);  // 0 for a null list

// Moves the cursor `steps` nodes from the origin (negative: backwards). -1,
// cursor unchanged, when the list is empty, the origin node is missing or a
// step leaves the list.
int MFD_List_Seek(MFD_List* list, int32_t steps, int origin);

// Copies elemSize bytes of elem into a new node before or after the node the
// seek finds (an empty list needs no seek). The new node becomes the cursor.
int MFD_List_Insert(MFD_List* list, const void* elem, int32_t steps, int origin, int side);
int MFD_List_InsertHead(MFD_List* list, const void* elem);    // before the head
int MFD_List_InsertBefore(MFD_List* list, const void* elem);  // before the cursor
int MFD_List_InsertAfter(MFD_List* list, const void* elem);   // after the cursor
int MFD_List_Append(MFD_List* list, const void* elem);        // after the tail

// Unlinks and frees the cursor node; the cursor moves to the following node
// (none after the tail). -1 when there is no cursor.
int MFD_List_RemoveCurrent(MFD_List* list);

// Seeks as MFD_List_Seek and answers the element copy of the reached node.
void* MFD_List_Get(MFD_List* list, int32_t steps, int origin);
void* MFD_List_GetFirst(MFD_List* list);
void* MFD_List_GetCurrent(MFD_List* list);
void* MFD_List_GetNext(MFD_List* list);
void* MFD_List_GetPrev(MFD_List* list);
void* MFD_List_GetLast(MFD_List* list);
