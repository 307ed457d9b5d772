// MFD_RssNamespace: One namespace declaration in scope during a parse: prefix (empty for a
// default declaration), URI, and the qualified name of the declaring element.
// Records follow the library's conventions: Create takes an out pointer that
// must be null (else MFD_ERR_PARAM) and stays null on MFD_ERR_NOMEMORY;
// Destroy frees everything the record owns and nulls the pointer; Copy
// replaces *dst_r with a deep copy (the destination is left empty when the
// copy fails). Setters copy their argument (null clears the field; a failed
// copy keeps the old value and answers MFD_ERR_NOMEMORY); getters hand out the
// record's own pointer, valid until the field is set again or the record is
// destroyed, and answer MFD_ERR_EMPTY when the field is unset.
// Not thread-safe.
#pragma once
#include <cstdint>

#include "corvane/feed/src/mfd_common.h"

struct MFD_RssNamespace {
  MFD_WCHAR* prefix;
  MFD_WCHAR* uri;
  MFD_WCHAR* element;
};

uint32_t MFD_RssNamespace_Create(MFD_RssNamespace** rec_r);
uint32_t MFD_RssNamespace_Destroy(MFD_RssNamespace** rec_r);
uint32_t MFD_RssNamespace_Copy(MFD_RssNamespace** dst_r, const MFD_RssNamespace* src);

uint32_t MFD_RssNamespace_SetPrefix(MFD_RssNamespace* rec, const MFD_WCHAR* text);
uint32_t MFD_RssNamespace_GetPrefix(const MFD_RssNamespace* rec, const MFD_WCHAR** text);
uint32_t MFD_RssNamespace_SetUri(MFD_RssNamespace* rec, const MFD_WCHAR* text);
uint32_t MFD_RssNamespace_GetUri(const MFD_RssNamespace* rec, const MFD_WCHAR** text);
uint32_t MFD_RssNamespace_SetElement(MFD_RssNamespace* rec, const MFD_WCHAR* text);
uint32_t MFD_RssNamespace_GetElement(const MFD_RssNamespace* rec, const MFD_WCHAR** text);
