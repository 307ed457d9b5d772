// Shared ground of the feed document library (the mfd_ modules): the wide
// character type, the status codes and the counted allocator that every
// record, list and string of the library is allocated from.
//
// The library has no locks: a document and what it owns belong to one
// thread. The allocation counters are shared by all threads (atomic).
#pragma once
#include <cstddef>
#include <cstdint>

// Every text of the library is UTF-16 and NUL-terminated.
typedef char16_t MFD_WCHAR;

// Results of the library's operations (lists and vectors answer 0 / -1).
enum MFD_Status : uint32_t {
  MFD_OK = 0,
  MFD_ERR_NOINTERFACE = 1,  // the XML reader cannot be created
  MFD_ERR_NOMEMORY = 2,     // an allocation failed, or a parse failed as a whole
  MFD_ERR_PARAM = 3,        // null argument, occupied out pointer, code out of range
  MFD_ERR_INVALID = 4,      // not one of the accepted words, or no memory input
  MFD_ERR_EMPTY = 5,        // the field is not set, or no error is left
  MFD_ERR_NOTFOUND = 6,     // the reader did not find the resource
  MFD_ERR_XML = 7,          // the document is not well-formed
};

// Counted allocation. Each successful MFD_Malloc counts one "m", each
// MFD_Free of a non-null pointer one "f"; with trace non-zero a line goes to
// stderr. file and line name the caller.
void* MFD_Malloc(size_t size, const char* file, long line, int trace);
void MFD_Free(void* ptr, const char* file, long line, int trace);
int32_t MFD_GetMallocCount(void);
int32_t MFD_GetFreeCount(void);

// For tests: the allocation that comes `countdown` allocations from now
// (1 = the next one) fails; 0 switches the fault off. Answers the countdown
// that was left (0 when the last fault has fired).
int32_t MFD_TestFailAllocation(int32_t countdown);
