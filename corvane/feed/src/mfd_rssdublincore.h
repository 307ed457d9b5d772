// MFD_RssDublinCore: Dublin Core element set 1.1 fields of a channel, item, image or text input.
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

struct MFD_RssDublinCore {
  MFD_WCHAR* title;
  MFD_WCHAR* creator;
  MFD_WCHAR* subject;
  MFD_WCHAR* description;
  MFD_WCHAR* publisher;
  MFD_WCHAR* contributor;
  MFD_WCHAR* date;
  MFD_WCHAR* type;
  MFD_WCHAR* format;
  MFD_WCHAR* identifier;
  MFD_WCHAR* source;
  MFD_WCHAR* language;
  MFD_WCHAR* relation;
  MFD_WCHAR* coverage;
  MFD_WCHAR* rights;
};

uint32_t MFD_RssDublinCore_Create(MFD_RssDublinCore** rec_r);
uint32_t MFD_RssDublinCore_Destroy(MFD_RssDublinCore** rec_r);
uint32_t MFD_RssDublinCore_Copy(MFD_RssDublinCore** dst_r, const MFD_RssDublinCore* src);

uint32_t MFD_RssDublinCore_SetTitle(MFD_RssDublinCore* rec, const MFD_WCHAR* text);
uint32_t MFD_RssDublinCore_GetTitle(const MFD_RssDublinCore* rec, const MFD_WCHAR** text);
uint32_t MFD_RssDublinCore_SetCreator(MFD_RssDublinCore* rec, const MFD_WCHAR* text);
uint32_t MFD_RssDublinCore_GetCreator(const MFD_RssDublinCore* rec, const MFD_WCHAR** text);
uint32_t MFD_RssDublinCore_SetSubject(MFD_RssDublinCore* rec, const MFD_WCHAR* text);
uint32_t MFD_RssDublinCore_GetSubject(const MFD_RssDublinCore* rec, const MFD_WCHAR** text);
uint32_t MFD_RssDublinCore_SetDescription(MFD_RssDublinCore* rec, const MFD_WCHAR* text);
uint32_t MFD_RssDublinCore_GetDescription(const MFD_RssDublinCore* rec, const MFD_WCHAR** text);
uint32_t MFD_RssDublinCore_SetPublisher(MFD_RssDublinCore* rec, const MFD_WCHAR* text);
uint32_t MFD_RssDublinCore_GetPublisher(const MFD_RssDublinCore* rec, const MFD_WCHAR** text);
uint32_t MFD_RssDublinCore_SetContributor(MFD_RssDublinCore* rec, const MFD_WCHAR* text);
uint32_t MFD_RssDublinCore_GetContributor(const MFD_RssDublinCore* rec, const MFD_WCHAR** text);
uint32_t MFD_RssDublinCore_SetDate(MFD_RssDublinCore* rec, const MFD_WCHAR* text);
uint32_t MFD_RssDublinCore_GetDate(const MFD_RssDublinCore* rec, const MFD_WCHAR** text);
uint32_t MFD_RssDublinCore_SetType(MFD_RssDublinCore* rec, const MFD_WCHAR* text);
uint32_t MFD_RssDublinCore_GetType(const MFD_RssDublinCore* rec, const MFD_WCHAR** text);
uint32_t MFD_RssDublinCore_SetFormat(MFD_RssDublinCore* rec, const MFD_WCHAR* text);
uint32_t MFD_RssDublinCore_GetFormat(const MFD_RssDublinCore* rec, const MFD_WCHAR** text);
uint32_t MFD_RssDublinCore_SetIdentifier(MFD_RssDublinCore* rec, const MFD_WCHAR* text);
uint32_t MFD_RssDublinCore_GetIdentifier(const MFD_RssDublinCore* rec, const MFD_WCHAR** text);
uint32_t MFD_RssDublinCore_SetSource(MFD_RssDublinCore* rec, const MFD_WCHAR* text);
uint32_t MFD_RssDublinCore_GetSource(const MFD_RssDublinCore* rec, const MFD_WCHAR** text);
uint32_t MFD_RssDublinCore_SetLanguage(MFD_RssDublinCore* rec, const MFD_WCHAR* text);
uint32_t MFD_RssDublinCore_GetLanguage(const MFD_RssDublinCore* rec, const MFD_WCHAR** text);
uint32_t MFD_RssDublinCore_SetRelation(MFD_RssDublinCore* rec, const MFD_WCHAR* text);
uint32_t MFD_RssDublinCore_GetRelation(const MFD_RssDublinCore* rec, const MFD_WCHAR** text);
uint32_t MFD_RssDublinCore_SetCoverage(MFD_RssDublinCore* rec, const MFD_WCHAR* text);
uint32_t MFD_RssDublinCore_GetCoverage(const MFD_RssDublinCore* rec, const MFD_WCHAR** text);
uint32_t MFD_RssDublinCore_SetRights(MFD_RssDublinCore* rec, const MFD_WCHAR* text);
uint32_t MFD_RssDublinCore_GetRights(const MFD_RssDublinCore* rec, const MFD_WCHAR** text);
