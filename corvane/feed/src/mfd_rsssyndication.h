// MFD_RssSyndication: Syndication module fields of a channel. updatePeriod accepts only "hourly", "daily",
// "weekly", "monthly" and "yearly" (else MFD_ERR_INVALID, field unchanged).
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

struct MFD_RssSyndication {
  MFD_WCHAR* updatePeriod;
  MFD_WCHAR* updateFrequency;
  MFD_WCHAR* updateBase;
};

uint32_t MFD_RssSyndication_Create(MFD_RssSyndication** rec_r);
uint32_t MFD_RssSyndication_Destroy(MFD_RssSyndication** rec_r);
uint32_t MFD_RssSyndication_Copy(MFD_RssSyndication** dst_r, const MFD_RssSyndication* src);

uint32_t MFD_RssSyndication_SetUpdatePeriod(MFD_RssSyndication* rec, const MFD_WCHAR* text);
uint32_t MFD_RssSyndication_GetUpdatePeriod(const MFD_RssSyndication* rec, const MFD_WCHAR** text);
uint32_t MFD_RssSyndication_SetUpdateFrequency(MFD_RssSyndication* rec, const MFD_WCHAR* text);
uint32_t MFD_RssSyndication_GetUpdateFrequency(const MFD_RssSyndication* rec, const MFD_WCHAR** text);
uint32_t MFD_RssSyndication_SetUpdateBase(MFD_RssSyndication* rec, const MFD_WCHAR* text);
uint32_t MFD_RssSyndication_GetUpdateBase(const MFD_RssSyndication* rec, const MFD_WCHAR** text);
