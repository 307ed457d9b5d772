// MFD_RssChannel: the channel of a feed document, with its items. Which
// element or attribute fills which field depends on the dialect (the
// mfd_rssparserImpl modules).
// Records follow the library's conventions: Create takes an out pointer that
// must be null (else MFD_ERR_PARAM) and stays null on MFD_ERR_NOMEMORY;
// Destroy frees everything the record owns (items, vectors and their texts,
// sub-records) and nulls the pointer; Copy replaces *dst_r with a deep copy
// (the destination is left empty when the copy fails). Setters copy their
// argument (null clears the field; a failed copy keeps the old value and
// answers MFD_ERR_NOMEMORY); getters hand out the record's own pointer, valid
// until the field is set again or the record is destroyed, and answer
// MFD_ERR_EMPTY when the field is unset.
// Not thread-safe.
#pragma once
#include <cstdint>

#include "corvane/feed/src/mfd_common.h"
#include "corvane/feed/src/mfd_list.h"
#include "corvane/feed/src/mfd_rsschannelimage.h"
#include "corvane/feed/src/mfd_rsschannelitem.h"
#include "corvane/feed/src/mfd_rsschanneltextinput.h"
#include "corvane/feed/src/mfd_rssdublincore.h"
#include "corvane/feed/src/mfd_rsssyndication.h"
#include "corvane/feed/src/mfd_vect.h"

struct MFD_RssChannel {
  MFD_WCHAR* about;
  MFD_WCHAR* title;
  MFD_WCHAR* description;
  MFD_WCHAR* link;
  MFD_WCHAR* language;
  MFD_WCHAR* copyright;
  MFD_WCHAR* managingEditor;
  MFD_WCHAR* webMaster;
  MFD_WCHAR* pubDate;
  MFD_WCHAR* lastBuildDate;
  MFD_WCHAR* category;
  MFD_WCHAR* categoryDomain;
  MFD_WCHAR* generator;
  MFD_WCHAR* docs;
  MFD_WCHAR* reserved;
  MFD_WCHAR* cloudDomain;
  MFD_WCHAR* cloudPort;
  MFD_WCHAR* cloudPath;
  MFD_WCHAR* cloudRegisterProcedure;
  MFD_WCHAR* cloudProtocol;
  MFD_WCHAR* ttl;
  MFD_WCHAR* rating;
  MFD_Vect* skipHours;  // elements: MFD_WCHAR* owned by the channel
  MFD_Vect* skipDays;  // elements: MFD_WCHAR* owned by the channel
  MFD_RssChannelImage* image;
  MFD_RssChannelTextInput* textInput;
  MFD_List* items;  // elements: MFD_RssChannelItem* owned by the channel
  MFD_RssDublinCore* dublinCore;
  MFD_RssSyndication* syndication;
  MFD_WCHAR* count;
  MFD_WCHAR* menuChannel;
  int8_t menuOn;  // 1 "on", 0 "off"
  MFD_WCHAR* style;
  MFD_WCHAR* backgroundImg;
  MFD_WCHAR* templ;
  MFD_WCHAR* touch;
};

uint32_t MFD_RssChannel_Create(MFD_RssChannel** rec_r);
uint32_t MFD_RssChannel_Destroy(MFD_RssChannel** rec_r);
uint32_t MFD_RssChannel_Copy(MFD_RssChannel** dst_r, const MFD_RssChannel* src);

uint32_t MFD_RssChannel_SetAbout(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetAbout(const MFD_RssChannel* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannel_SetTitle(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetTitle(const MFD_RssChannel* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannel_SetDescription(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetDescription(const MFD_RssChannel* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannel_SetLink(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetLink(const MFD_RssChannel* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannel_SetLanguage(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetLanguage(const MFD_RssChannel* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannel_SetCopyright(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetCopyright(const MFD_RssChannel* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannel_SetManagingEditor(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetManagingEditor(const MFD_RssChannel* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannel_SetWebMaster(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetWebMaster(const MFD_RssChannel* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannel_SetPubDate(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetPubDate(const MFD_RssChannel* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannel_SetLastBuildDate(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetLastBuildDate(const MFD_RssChannel* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannel_SetCategory(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetCategory(const MFD_RssChannel* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannel_SetCategoryDomain(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetCategoryDomain(const MFD_RssChannel* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannel_SetGenerator(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetGenerator(const MFD_RssChannel* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannel_SetDocs(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetDocs(const MFD_RssChannel* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannel_SetReserved(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetReserved(const MFD_RssChannel* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannel_SetCloudDomain(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetCloudDomain(const MFD_RssChannel* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannel_SetCloudPort(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetCloudPort(const MFD_RssChannel* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannel_SetCloudPath(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetCloudPath(const MFD_RssChannel* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannel_SetCloudRegisterProcedure(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetCloudRegisterProcedure(const MFD_RssChannel* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannel_SetCloudProtocol(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetCloudProtocol(const MFD_RssChannel* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannel_SetTtl(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetTtl(const MFD_RssChannel* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannel_SetRating(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetRating(const MFD_RssChannel* rec, const MFD_WCHAR** text);
// Appends a copy of the text (the vector is made on first use).
uint32_t MFD_RssChannel_AddSkipHour(MFD_RssChannel* rec, const MFD_WCHAR* hour);
uint32_t MFD_RssChannel_GetSkipHours(const MFD_RssChannel* rec, MFD_Vect** hours);
// As AddSkipHour, but MFD_ERR_INVALID unless the text is exactly one of
// "Monday" ... "Sunday".
uint32_t MFD_RssChannel_AddSkipDay(MFD_RssChannel* rec, const MFD_WCHAR* day);
uint32_t MFD_RssChannel_GetSkipDays(const MFD_RssChannel* rec, MFD_Vect** days);
uint32_t MFD_RssChannel_SetImage(MFD_RssChannel* rec, const MFD_RssChannelImage* value);  // stores a deep copy
uint32_t MFD_RssChannel_GetImage(const MFD_RssChannel* rec, MFD_RssChannelImage** value);
uint32_t MFD_RssChannel_SetTextInput(MFD_RssChannel* rec, const MFD_RssChannelTextInput* value);  // stores a deep copy
uint32_t MFD_RssChannel_GetTextInput(const MFD_RssChannel* rec, MFD_RssChannelTextInput** value);
// Appends a deep copy of the item (the list is made on first use).
uint32_t MFD_RssChannel_AddItem(MFD_RssChannel* rec, const MFD_RssChannelItem* item);
uint32_t MFD_RssChannel_GetItems(const MFD_RssChannel* rec, MFD_List** items);
uint32_t MFD_RssChannel_SetDublinCore(MFD_RssChannel* rec, const MFD_RssDublinCore* value);  // stores a deep copy
uint32_t MFD_RssChannel_GetDublinCore(const MFD_RssChannel* rec, MFD_RssDublinCore** value);
uint32_t MFD_RssChannel_SetSyndication(MFD_RssChannel* rec, const MFD_RssSyndication* value);  // stores a deep copy
uint32_t MFD_RssChannel_GetSyndication(const MFD_RssChannel* rec, MFD_RssSyndication** value);
uint32_t MFD_RssChannel_SetCount(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetCount(const MFD_RssChannel* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannel_SetMenuChannel(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetMenuChannel(const MFD_RssChannel* rec, const MFD_WCHAR** text);
// Stores the low 8 bits; the getter answers MFD_OK also for 0.
uint32_t MFD_RssChannel_SetMenuOn(MFD_RssChannel* rec, int32_t value);
uint32_t MFD_RssChannel_GetMenuOn(const MFD_RssChannel* rec, int8_t* value);
uint32_t MFD_RssChannel_SetStyle(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetStyle(const MFD_RssChannel* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannel_SetBackgroundImg(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetBackgroundImg(const MFD_RssChannel* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannel_SetTemplate(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetTemplate(const MFD_RssChannel* rec, const MFD_WCHAR** text);
uint32_t MFD_RssChannel_SetTouch(MFD_RssChannel* rec, const MFD_WCHAR* text);
uint32_t MFD_RssChannel_GetTouch(const MFD_RssChannel* rec, const MFD_WCHAR** text);

// Appends the item itself, the channel taking ownership (no copy); on
// failure the item stays the caller's. For the parser, which flushes its
// working item.
uint32_t MFD_RssChannel_AdoptItem(MFD_RssChannel* rec, MFD_RssChannelItem* item);
