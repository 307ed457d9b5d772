// MFD_RssChannelItem: One item of a channel (one entry of a channel-set document). Lengths and
// flags read from attributes are kept as text.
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
#include "corvane/feed/src/mfd_rsschannelimage.h"
#include "corvane/feed/src/mfd_rsschannelset.h"

struct MFD_RssChannelItem {
  MFD_WCHAR* title;
  MFD_WCHAR* description;
  MFD_WCHAR* link;
  MFD_WCHAR* templ;
  MFD_WCHAR* author;
  MFD_WCHAR* category;
  MFD_RssChannelImage* image;
  MFD_WCHAR* categoryDomain;
  MFD_WCHAR* comments;
  MFD_WCHAR* enclosureUrl;
  MFD_WCHAR* enclosureLength;
  MFD_WCHAR* enclosureType;
  MFD_WCHAR* guid;
  MFD_WCHAR* guidIsPermaLink;
  MFD_WCHAR* pubDate;
  MFD_WCHAR* source;
  MFD_WCHAR* sourceUrl;
  MFD_RssDublinCore* dublinCore;
  MFD_RssChannelSet* channelSet;
  MFD_WCHAR* className;
  MFD_WCHAR* cinst;
};

uint32_t MFD_RssChannelItem_Create(MFD_RssChannelItem** rec_r);
uint32_t MFD_RssChannelItem_Destroy(MFD_RssChannelItem** rec_r);
uint32_t MFD_RssChannelItem_Copy(MFD_RssChannelItem** dst_r, const MFD_RssChannelItem* src);

uint32_t MFD_RssChannelItem_SetTitle(MFD_RssChannelItem* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelItem_GetTitle(const MFD_RssChannelItem* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelItem_SetDescription(MFD_RssChannelItem* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelItem_GetDescription(const MFD_RssChannelItem* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelItem_SetLink(MFD_RssChannelItem* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelItem_GetLink(const MFD_RssChannelItem* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelItem_SetTemplate(MFD_RssChannelItem* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelItem_GetTemplate(const MFD_RssChannelItem* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelItem_SetAuthor(MFD_RssChannelItem* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelItem_GetAuthor(const MFD_RssChannelItem* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelItem_SetCategory(MFD_RssChannelItem* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelItem_GetCategory(const MFD_RssChannelItem* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelItem_SetImage(MFD_RssChannelItem* rec, const MFD_RssChannelImage* value);  // stores a deep copy
uint32_t MFD_RssChannelItem_GetImage(const MFD_RssChannelItem* rec, MFD_RssChannelImage** value);
uint32_t MFD_RssChannelItem_SetCategoryDomain(MFD_RssChannelItem* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelItem_GetCategoryDomain(const MFD_RssChannelItem* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelItem_SetComments(MFD_RssChannelItem* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelItem_GetComments(const MFD_RssChannelItem* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelItem_SetEnclosureUrl(MFD_RssChannelItem* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelItem_GetEnclosureUrl(const MFD_RssChannelItem* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelItem_SetEnclosureLength(MFD_RssChannelItem* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelItem_GetEnclosureLength(const MFD_RssChannelItem* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelItem_SetEnclosureType(MFD_RssChannelItem* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelItem_GetEnclosureType(const MFD_RssChannelItem* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelItem_SetGuid(MFD_RssChannelItem* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelItem_GetGuid(const MFD_RssChannelItem* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelItem_SetGuidIsPermaLink(MFD_RssChannelItem* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelItem_GetGuidIsPermaLink(const MFD_RssChannelItem* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelItem_SetPubDate(MFD_RssChannelItem* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelItem_GetPubDate(const MFD_RssChannelItem* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelItem_SetSource(MFD_RssChannelItem* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelItem_GetSource(const MFD_RssChannelItem* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelItem_SetSourceUrl(MFD_RssChannelItem* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelItem_GetSourceUrl(const MFD_RssChannelItem* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelItem_SetDublinCore(MFD_RssChannelItem* rec, const MFD_RssDublinCore* value);  // stores a deep copy
uint32_t MFD_RssChannelItem_GetDublinCore(const MFD_RssChannelItem* rec, MFD_RssDublinCore** value);
uint32_t MFD_RssChannelItem_SetChannelSet(MFD_RssChannelItem* rec, const MFD_RssChannelSet* value);  // stores a deep copy
uint32_t MFD_RssChannelItem_GetChannelSet(const MFD_RssChannelItem* rec, MFD_RssChannelSet** value);
uint32_t MFD_RssChannelItem_SetClassName(MFD_RssChannelItem* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelItem_GetClassName(const MFD_RssChannelItem* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannelItem_SetCinst(MFD_RssChannelItem* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannelItem_GetCinst(const MFD_RssChannelItem* rec, const MFD_WCHAR** text);
