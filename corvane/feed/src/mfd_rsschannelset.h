// MFD_RssChannelSet: Channel-set data of one entry of a channel-set document.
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

struct MFD_RssChannelSet {
  MFD_WCHAR* accessKey;
  MFD_WCHAR* image;
};

uint32_t MFD_RssChannelSet_Create(MFD_RssChannelSet** rec_r);
uint32_t MFD_RssChannelSet_Destroy(MFD_RssChannelSet** rec_r);
uint32_t MFD_RssChannelSet_Copy(MFD_RssChannelSet** dst_r, const MFD_RssChannelSet* src);

uint32_t MFD_RssChannelSet_SetAccessKey(MFD_RssChannelSet* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelSet_GetAccessKey(const MFD_RssChannelSet* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelSet_SetImage(MFD_RssChannelSet* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelSet_GetImage(const MFD_RssChannelSet* rec, const MFD_WCHAR** text);
