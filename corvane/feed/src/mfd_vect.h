// MFD_Vect: the list of MFD_List with a size of its own per element. In this
// library its elements are pointers to library-owned strings, which the
// vector's owner frees. Answers and cursor rules as MFD_List; the getters
// also give the element's size through an optional out argument (0 first).
// Not thread-safe.
#pragma once
#include <cstdint>

#include "corvane/feed/src/mfd_list.h"

struct MFD_VectNode {
  MFD_VectNode* prev;
  MFD_VectNode* next;
  void* elem;
  uint32_t size;
};

struct MFD_Vect {
  MFD_VectNode* head;
  MFD_VectNode* cursor;
  MFD_VectNode* tail;
  uint32_t count;
};

int MFD_Vect_Create(MFD_Vect** vect_r);
int MFD_Vect_Destroy(MFD_Vect** vect_r);
int MFD_Vect_IsEmpty(const MFD_Vect* vect);
uint32_t MFD_Vect_GetCount(const MFD_Vect* vect);
int MFD_Vect_Seek(MFD_Vect* vect, int32_t steps, int origin);
// size 0 or a null elem is refused.
int MFD_Vect_Insert(MFD_Vect* vect, const void* elem, uint32_t size, int32_t steps, int origin, int side);
int MFD_Vect_InsertHead(MFD_Vect* vect, const void* elem, uint32_t size);
int MFD_Vect_InsertBefore(MFD_Vect* vect, const void* elem, uint32_t size);
int MFD_Vect_InsertAfter(MFD_Vect* vect, const void* elem, uint32_t size);
int MFD_Vect_Append(MFD_Vect* vect, const void* elem, uint32_t size);
int MFD_Vect_RemoveCurrent(MFD_Vect* vect);
void* MFD_Vect_Get(MFD_Vect* vect, int32_t steps, int origin, uint32_t* size);
void* MFD_Vect_GetFirst(MFD_Vect* vect, uint32_t* size);
void* MFD_Vect_GetCurrent(MFD_Vect* vect, uint32_t* size);
void* MFD_Vect_GetNext(MFD_Vect* vect, uint32_t* size);
void* MFD_Vect_GetPrev(MFD_Vect* vect, uint32_t* size);
void* MFD_Vect_GetLast(MFD_Vect* vect, uint32_t* size);
