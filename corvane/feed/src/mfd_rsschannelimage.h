// MFD_RssChannelImage: The image of a channel or of an item. width and height are kept as text.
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

struct MFD_RssChannelImage {
  MFD_WCHAR* title;
  MFD_WCHAR* url;
  MFD_WCHAR* link;
  MFD_WCHAR* width;
  MFD_WCHAR* height;
  MFD_WCHAR* description;
  MFD_RssDublinCore* dublinCore;
};

uint32_t MFD_RssChannelImage_Create(MFD_RssChannelImage** rec_r);
uint32_t MFD_RssChannelImage_Destroy(MFD_RssChannelImage** rec_r);
uint32_t MFD_RssChannelImage_Copy(MFD_RssChannelImage** dst_r, const MFD_RssChannelImage* src);

uint32_t MFD_RssChannelImage_SetTitle(MFD_RssChannelImage* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelImage_GetTitle(const MFD_RssChannelImage* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelImage_SetUrl(MFD_RssChannelImage* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelImage_GetUrl(const MFD_RssChannelImage* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelImage_SetLink(MFD_RssChannelImage* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelImage_GetLink(const MFD_RssChannelImage* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelImage_SetWidth(MFD_RssChannelImage* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelImage_GetWidth(const MFD_RssChannelImage* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelImage_SetHeight(MFD_RssChannelImage* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelImage_GetHeight(const MFD_RssChannelImage* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelImage_SetDescription(MFD_RssChannelImage* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelImage_GetDescription(const MFD_RssChannelImage* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelImage_SetDublinCore(MFD_RssChannelImage* rec, const MFD_RssDublinCore* value);  // stores a deep copy
uint32_t MFD_RssChannelImage_GetDublinCore(const MFD_RssChannelImage* rec, MFD_RssDublinCore** value);
