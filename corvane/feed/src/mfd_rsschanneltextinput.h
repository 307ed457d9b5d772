// MFD_RssChannelTextInput: The text input of a channel.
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
#include "corvane/feed/src/mfd_rssdublincore.h"

struct MFD_RssChannelTextInput {
  MFD_WCHAR* title;
  MFD_WCHAR* description;
  MFD_WCHAR* name;
  MFD_WCHAR* link;
  MFD_RssDublinCore* dublinCore;
};

uint32_t MFD_RssChannelTextInput_Create(MFD_RssChannelTextInput** rec_r);
uint32_t MFD_RssChannelTextInput_Destroy(MFD_RssChannelTextInput** rec_r);
uint32_t MFD_RssChannelTextInput_Copy(MFD_RssChannelTextInput** dst_r, const MFD_RssChannelTextInput* src);

uint32_t MFD_RssChannelTextInput_SetTitle(MFD_RssChannelTextInput* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelTextInput_GetTitle(const MFD_RssChannelTextInput* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelTextInput_SetDescription(MFD_RssChannelTextInput* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelTextInput_GetDescription(const MFD_RssChannelTextInput* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelTextInput_SetName(MFD_RssChannelTextInput* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelTextInput_GetName(const MFD_RssChannelTextInput* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelTextInput_SetLink(MFD_RssChannelTextInput* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelTextInput_GetLink(const MFD_RssChannelTextInput* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelTextInput_SetDublinCore(MFD_RssChannelTextInput* rec, const MFD_RssDublinCore* value);  // stores a deep copy
uint32_t MFD_RssChannelTextInput_GetDublinCore(const MFD_RssChannelTextInput* rec, MFD_RssDublinCore** value);
