// Helpers shared by the mfd_ modules' implementations; not for callers.
// Each .cc defines MFD_MODULE (its source path as the allocator shows it)
// before using the macros, after an #undef: sources share a unity batch.
#pragma once
#include <cstring>

#include "corvane/feed/src/mfd_common.h"

#define MFD_ALLOC(size) MFD_Malloc((size), MFD_MODULE, __LINE__, 0)
#define MFD_FREE(ptr) MFD_Free((ptr), MFD_MODULE, __LINE__, 0)

// A zero-filled object of type T from the counted allocator, or null.
#define MFD_NEW(T) static_cast<T*>(mfd_private::Zeroed(MFD_ALLOC(sizeof(T)), sizeof(T)))

namespace mfd_private {

inline void* Zeroed(void* p, size_t size) {
  if (p) std::memset(p, 0, size);
  return p;
}

// Replaces *field with a copy of text (null clears it). On a failed copy the
// field keeps its value and the result is MFD_ERR_NOMEMORY.
uint32_t SetText(MFD_WCHAR** field, const MFD_WCHAR* text);
// The borrowed pointer of a text field: MFD_ERR_EMPTY when it is unset.
uint32_t GetText(const MFD_WCHAR* field, const MFD_WCHAR** out);
// Frees a text field and clears it.
void FreeText(MFD_WCHAR** field);

}  // namespace mfd_private

// Text and record accessor pairs, one macro use per field.
#define MFD_TEXT_ACCESSORS(Rec, Name, field)                                          \
  uint32_t Rec##_Set##Name(Rec* rec, const MFD_WCHAR* text) {                         \
    return rec ? mfd_private::SetText(&rec->field, text) : MFD_ERR_PARAM;             \
  }                                                                                   \
  uint32_t Rec##_Get##Name(const Rec* rec, const MFD_WCHAR** text) {                  \
    return (rec && text) ? mfd_private::GetText(rec->field, text) : MFD_ERR_PARAM;    \
  }

#define MFD_RECORD_ACCESSORS(Rec, Name, field, Sub)                                   \
  uint32_t Rec##_Set##Name(Rec* rec, const Sub* value) {                              \
    if (!rec) return MFD_ERR_PARAM;                                                   \
    return mfd_private::SetRecord<Sub>(&rec->field, value, Sub##_Copy, Sub##_Destroy); \
  }                                                                                   \
  uint32_t Rec##_Get##Name(const Rec* rec, Sub** value) {                             \
    if (!rec || !value) return MFD_ERR_PARAM;                                         \
    *value = rec->field;                                                              \
    return rec->field ? MFD_OK : MFD_ERR_EMPTY;                                       \
  }

namespace mfd_private {

// Copies a text into an empty field of a new record; false on no memory.
bool CopyText(MFD_WCHAR** dst, const MFD_WCHAR* src);

// Replaces *field with a deep copy of value (null clears it); a failed copy
// keeps the old value.
template <typename Sub>
uint32_t SetRecord(Sub** field, const Sub* value, uint32_t (*copy)(Sub**, const Sub*),
                   uint32_t (*destroy)(Sub**)) {
  Sub* fresh = nullptr;
  if (value) {
    uint32_t r = copy(&fresh, value);
    if (r != MFD_OK) return r;
  }
  destroy(field);
  *field = fresh;
  return MFD_OK;
}

// Deep-copies an optional sub-record into an empty field; false on failure.
template <typename Sub>
bool CopySub(Sub** dst, const Sub* src, uint32_t (*copy)(Sub**, const Sub*)) {
  return !src || copy(dst, src) == MFD_OK;
}

}  // namespace mfd_private
