// MFD_RssChannel: life cycle, deep copy and accessors.
#include "corvane/feed/src/mfd_rsschannel.h"

#include "corvane/feed/src/mfd_private.h"
#include "corvane/feed/src/mfd_str.h"

#undef MFD_MODULE
// Holds a feed channel as one heap record that owns its texts, skip lists, sub-records and items.
// Create zero-fills the record, so a null pointer means "unset" throughout, and Destroy can
// release a record at any stage of filling. Copy relies on this: it fills a private record field
// by field and destroys it if one step fails. Skip lists and the item list come into being with
// their first element, and their elements are pointers whose targets the channel must free before
// the container goes. A new owned field therefore needs a line in both Destroy and Copy.
#define MFD_MODULE ".\\src\\mfd_rsschannel"

namespace {

// Frees the texts first and then the vector, because the elements are only pointers to strings
// made by MFD_StrDup. Moving the vector's own cursor does no harm here, as the vector is about to
// go.
void DestroyTexts(MFD_Vect** vect) {
  if (!*vect) return;
  for (auto* e = static_cast<MFD_WCHAR**>(MFD_Vect_GetFirst(*vect, nullptr)); e;
       e = static_cast<MFD_WCHAR**>(MFD_Vect_GetNext(*vect, nullptr))) {
    MFD_FREE(*e);
  }
  MFD_Vect_Destroy(vect);
}

// Each node's elem is the address of a slot holding an item pointer, which is the form
// MFD_RssChannelItem_Destroy expects. It frees the item and nulls the slot but leaves the node in
// place, so n->next can still be read.
void DestroyItems(MFD_List** list) {
  if (!*list) return;
  for (MFD_ListNode* n = (*list)->head; n; n = n->next) {
    MFD_RssChannelItem_Destroy(static_cast<MFD_RssChannelItem**>(n->elem));
  }
  MFD_List_Destroy(list);
}

// Serves both skip lists. On failure the field ends as it began: a vector that existed keeps its
// earlier texts, and one made by this call is removed again.
uint32_t AppendText(MFD_Vect** vect, const MFD_WCHAR* text) {
  bool made = false;
  if (!*vect) {
    if (MFD_Vect_Create(vect) != 0) return MFD_ERR_NOMEMORY;
    made = true;
  }
  MFD_WCHAR* copy = MFD_StrDup(text);
  // The element is the pointer itself, so its address and the size of a pointer are passed, not
  // the text and its length. Until the append succeeds the duplicate belongs to this function,
  // which must free it on failure.
  if (!copy || MFD_Vect_Append(*vect, &copy, sizeof copy) != 0) {
    if (copy) MFD_FREE(copy);
    // Without this the getter would answer MFD_OK with an empty vector, although nothing was ever
    // added.
    if (made) MFD_Vect_Destroy(vect);
    return MFD_ERR_NOMEMORY;
  }
  return MFD_OK;
}

// Walks nodes directly so that copying leaves the source's cursor alone.
bool CopyTexts(MFD_Vect** dst, const MFD_Vect* src) {
  if (!src) return true;
  // Making the vector up front means an empty source vector gives an empty copy, not a null one.
  // AppendText then never has to create it. After a failure *dst may be partly filled, and the
  // caller has to release it.
  if (MFD_Vect_Create(dst) != 0) return false;
  for (const MFD_VectNode* n = src->head; n; n = n->next) {
    if (AppendText(dst, *static_cast<MFD_WCHAR* const*>(n->elem)) != MFD_OK) return false;
  }
  return true;
}

// Like CopyTexts, leaves a partly filled list on failure for MFD_RssChannel_Copy to clean up.
// Items keep the order of the source list.
bool CopyItems(MFD_List** dst, const MFD_List* src) {
  if (!src) return true;
  if (MFD_List_Create(dst, sizeof(MFD_RssChannelItem*)) != 0) return false;
  for (const MFD_ListNode* n = src->head; n; n = n->next) {
    MFD_RssChannelItem* item = nullptr;
    if (MFD_RssChannelItem_Copy(&item, *static_cast<MFD_RssChannelItem* const*>(n->elem)) != MFD_OK) return false;
    if (MFD_List_Append(*dst, &item) != 0) {
      // The list did not take this item, so destroying the channel copy later would not reach it.
      MFD_RssChannelItem_Destroy(&item);
      return false;
    }
  }
  return true;
}

}  // namespace

uint32_t MFD_RssChannel_Create(MFD_RssChannel** rec_r) {
  if (!rec_r || *rec_r) return MFD_ERR_PARAM;
  // The zero fill is what makes every pointer field null and menuOn 0; Destroy and the getters
  // depend on it.
  MFD_RssChannel* rec = MFD_NEW(MFD_RssChannel);
  if (!rec) return MFD_ERR_NOMEMORY;
  *rec_r = rec;
  return MFD_OK;
}

// Accepts a null or already cleared pointer and answers MFD_OK, so it can be called twice on the
// same variable. The record itself is freed last, since the fields are reached through it.
uint32_t MFD_RssChannel_Destroy(MFD_RssChannel** rec_r) {
  if (!rec_r || !*rec_r) return MFD_OK;
  MFD_RssChannel* rec = *rec_r;
  mfd_private::FreeText(&rec->about);
  mfd_private::FreeText(&rec->title);
  mfd_private::FreeText(&rec->description);
  mfd_private::FreeText(&rec->link);
  mfd_private::FreeText(&rec->language);
  mfd_private::FreeText(&rec->copyright);
  mfd_private::FreeText(&rec->managingEditor);
  mfd_private::FreeText(&rec->webMaster);
  mfd_private::FreeText(&rec->pubDate);
  mfd_private::FreeText(&rec->lastBuildDate);
  mfd_private::FreeText(&rec->category);
  mfd_private::FreeText(&rec->categoryDomain);
  mfd_private::FreeText(&rec->generator);
  mfd_private::FreeText(&rec->docs);
  mfd_private::FreeText(&rec->reserved);
  mfd_private::FreeText(&rec->cloudDomain);
  mfd_private::FreeText(&rec->cloudPort);
  mfd_private::FreeText(&rec->cloudPath);
  mfd_private::FreeText(&rec->cloudRegisterProcedure);
  mfd_private::FreeText(&rec->cloudProtocol);
  mfd_private::FreeText(&rec->ttl);
  mfd_private::FreeText(&rec->rating);
  DestroyTexts(&rec->skipHours);
  DestroyTexts(&rec->skipDays);
  MFD_RssChannelImage_Destroy(&rec->image);
  MFD_RssChannelTextInput_Destroy(&rec->textInput);
  DestroyItems(&rec->items);
  MFD_RssDublinCore_Destroy(&rec->dublinCore);
  MFD_RssSyndication_Destroy(&rec->syndication);
  mfd_private::FreeText(&rec->count);
  mfd_private::FreeText(&rec->menuChannel);
  mfd_private::FreeText(&rec->style);
  mfd_private::FreeText(&rec->backgroundImg);
  mfd_private::FreeText(&rec->templ);
  mfd_private::FreeText(&rec->touch);
  MFD_FREE(rec);
  *rec_r = nullptr;
  return MFD_OK;
}

uint32_t MFD_RssChannel_Copy(MFD_RssChannel** dst_r, const MFD_RssChannel* src) {
  if (!dst_r || !src) return MFD_ERR_PARAM;
  // The old destination goes first, which leaves *dst_r null if the copy fails later. For the same
  // reason src must not be the record that *dst_r holds.
  MFD_RssChannel_Destroy(dst_r);
  MFD_RssChannel* copy = nullptr;
  if (MFD_RssChannel_Create(&copy) != MFD_OK) return MFD_ERR_NOMEMORY;
  // The one field that is a plain value; its copy cannot fail, so it stays outside the chain
  // below.
  copy->menuOn = src->menuOn;
  // The chain stops at the first failure, and the fields after it keep their null from Create. For
  // example, if title cannot be copied, about is already filled while description and the rest are
  // still unset.
  bool ok = mfd_private::CopyText(&copy->about, src->about) &&
            mfd_private::CopyText(&copy->title, src->title) &&
            mfd_private::CopyText(&copy->description, src->description) &&
            mfd_private::CopyText(&copy->link, src->link) &&
            mfd_private::CopyText(&copy->language, src->language) &&
            mfd_private::CopyText(&copy->copyright, src->copyright) &&
            mfd_private::CopyText(&copy->managingEditor, src->managingEditor) &&
            mfd_private::CopyText(&copy->webMaster, src->webMaster) &&
            mfd_private::CopyText(&copy->pubDate, src->pubDate) &&
            mfd_private::CopyText(&copy->lastBuildDate, src->lastBuildDate) &&
            mfd_private::CopyText(&copy->category, src->category) &&
            mfd_private::CopyText(&copy->categoryDomain, src->categoryDomain) &&
            mfd_private::CopyText(&copy->generator, src->generator) &&
            mfd_private::CopyText(&copy->docs, src->docs) &&
            mfd_private::CopyText(&copy->reserved, src->reserved) &&
            mfd_private::CopyText(&copy->cloudDomain, src->cloudDomain) &&
            mfd_private::CopyText(&copy->cloudPort, src->cloudPort) &&
            mfd_private::CopyText(&copy->cloudPath, src->cloudPath) &&
            mfd_private::CopyText(&copy->cloudRegisterProcedure, src->cloudRegisterProcedure) &&
            mfd_private::CopyText(&copy->cloudProtocol, src->cloudProtocol) &&
            mfd_private::CopyText(&copy->ttl, src->ttl) &&
            mfd_private::CopyText(&copy->rating, src->rating) &&
            CopyTexts(&copy->skipHours, src->skipHours) &&
            CopyTexts(&copy->skipDays, src->skipDays) &&
            mfd_private::CopySub(&copy->image, src->image, MFD_RssChannelImage_Copy) &&
            mfd_private::CopySub(&copy->textInput, src->textInput, MFD_RssChannelTextInput_Copy) &&
            CopyItems(&copy->items, src->items) &&
            mfd_private::CopySub(&copy->dublinCore, src->dublinCore, MFD_RssDublinCore_Copy) &&
            mfd_private::CopySub(&copy->syndication, src->syndication, MFD_RssSyndication_Copy) &&
            mfd_private::CopyText(&copy->count, src->count) &&
            mfd_private::CopyText(&copy->menuChannel, src->menuChannel) &&
            mfd_private::CopyText(&copy->style, src->style) &&
            mfd_private::CopyText(&copy->backgroundImg, src->backgroundImg) &&
            mfd_private::CopyText(&copy->templ, src->templ) &&
            mfd_private::CopyText(&copy->touch, src->touch);
  // The helpers report only true or false, so whatever code a sub-record's copy gave, the caller
  // sees MFD_ERR_NOMEMORY.
  if (!ok) {
    MFD_RssChannel_Destroy(&copy);
    return MFD_ERR_NOMEMORY;
  }
  *dst_r = copy;
  return MFD_OK;
}

// Each use defines a setter and a getter by pasting names: About with about gives
// MFD_RssChannel_SetAbout and MFD_RssChannel_GetAbout on rec->about. The Template pair works on
// templ, because template is a reserved word in C++. Sub-record setters copy the new value before
// destroying the old one.
MFD_TEXT_ACCESSORS(MFD_RssChannel, About, about)
MFD_TEXT_ACCESSORS(MFD_RssChannel, Title, title)
MFD_TEXT_ACCESSORS(MFD_RssChannel, Description, description)
MFD_TEXT_ACCESSORS(MFD_RssChannel, Link, link)
MFD_TEXT_ACCESSORS(MFD_RssChannel, Language, language)
MFD_TEXT_ACCESSORS(MFD_RssChannel, Copyright, copyright)
MFD_TEXT_ACCESSORS(MFD_RssChannel, ManagingEditor, managingEditor)
MFD_TEXT_ACCESSORS(MFD_RssChannel, WebMaster, webMaster)
MFD_TEXT_ACCESSORS(MFD_RssChannel, PubDate, pubDate)
MFD_TEXT_ACCESSORS(MFD_RssChannel, LastBuildDate, lastBuildDate)
MFD_TEXT_ACCESSORS(MFD_RssChannel, Category, category)
MFD_TEXT_ACCESSORS(MFD_RssChannel, CategoryDomain, categoryDomain)
MFD_TEXT_ACCESSORS(MFD_RssChannel, Generator, generator)
MFD_TEXT_ACCESSORS(MFD_RssChannel, Docs, docs)
MFD_TEXT_ACCESSORS(MFD_RssChannel, Reserved, reserved)
MFD_TEXT_ACCESSORS(MFD_RssChannel, CloudDomain, cloudDomain)
MFD_TEXT_ACCESSORS(MFD_RssChannel, CloudPort, cloudPort)
MFD_TEXT_ACCESSORS(MFD_RssChannel, CloudPath, cloudPath)
MFD_TEXT_ACCESSORS(MFD_RssChannel, CloudRegisterProcedure, cloudRegisterProcedure)
MFD_TEXT_ACCESSORS(MFD_RssChannel, CloudProtocol, cloudProtocol)
MFD_TEXT_ACCESSORS(MFD_RssChannel, Ttl, ttl)
MFD_TEXT_ACCESSORS(MFD_RssChannel, Rating, rating)
MFD_RECORD_ACCESSORS(MFD_RssChannel, Image, image, MFD_RssChannelImage)
MFD_RECORD_ACCESSORS(MFD_RssChannel, TextInput, textInput, MFD_RssChannelTextInput)
MFD_RECORD_ACCESSORS(MFD_RssChannel, DublinCore, dublinCore, MFD_RssDublinCore)
MFD_RECORD_ACCESSORS(MFD_RssChannel, Syndication, syndication, MFD_RssSyndication)
MFD_TEXT_ACCESSORS(MFD_RssChannel, Count, count)
MFD_TEXT_ACCESSORS(MFD_RssChannel, MenuChannel, menuChannel)
MFD_TEXT_ACCESSORS(MFD_RssChannel, Style, style)
MFD_TEXT_ACCESSORS(MFD_RssChannel, BackgroundImg, backgroundImg)
MFD_TEXT_ACCESSORS(MFD_RssChannel, Template, templ)
MFD_TEXT_ACCESSORS(MFD_RssChannel, Touch, touch)

uint32_t MFD_RssChannel_AddSkipHour(MFD_RssChannel* rec, const MFD_WCHAR* hour) {
  // The hour is stored as given, with no check of its range or for duplicates.
  if (!rec || !hour) return MFD_ERR_PARAM;
  return AppendText(&rec->skipHours, hour);
}

// Hands out the channel's own vector, so the caller must not destroy it. When no hour was added,
// *hours is set to null along with MFD_ERR_EMPTY.
uint32_t MFD_RssChannel_GetSkipHours(const MFD_RssChannel* rec, MFD_Vect** hours) {
  if (!rec || !hours) return MFD_ERR_PARAM;
  *hours = rec->skipHours;
  return rec->skipHours ? MFD_OK : MFD_ERR_EMPTY;
}

uint32_t MFD_RssChannel_AddSkipDay(MFD_RssChannel* rec, const MFD_WCHAR* day) {
  if (!rec || !day) return MFD_ERR_PARAM;
  static const MFD_WCHAR* const kDays[] = {u"Monday", u"Tuesday", u"Wednesday", u"Thursday",
                                           u"Friday", u"Saturday", u"Sunday"};
  // The name is checked before AppendText runs, so a refused text such as "Mon" does not create
  // the vector. A day added twice is stored twice.
  for (const MFD_WCHAR* name : kDays) {
    if (MFD_StrCmp(day, name) == 0) return AppendText(&rec->skipDays, day);
  }
  return MFD_ERR_INVALID;
}

uint32_t MFD_RssChannel_GetSkipDays(const MFD_RssChannel* rec, MFD_Vect** days) {
  if (!rec || !days) return MFD_ERR_PARAM;
  *days = rec->skipDays;
  return rec->skipDays ? MFD_OK : MFD_ERR_EMPTY;
}

uint32_t MFD_RssChannel_AdoptItem(MFD_RssChannel* rec, MFD_RssChannelItem* item) {
  if (!rec || !item) return MFD_ERR_PARAM;
  bool made = false;
  if (!rec->items) {
    if (MFD_List_Create(&rec->items, sizeof(MFD_RssChannelItem*)) != 0) return MFD_ERR_NOMEMORY;
    made = true;
  }
  // Stores the pointer, not the item's contents. After success DestroyItems will free the item, so
  // the caller must not destroy it or give it to another channel.
  if (MFD_List_Append(rec->items, &item) != 0) {
    // Takes back a list made by this call, so that GetItems goes on answering MFD_ERR_EMPTY.
    if (made) MFD_List_Destroy(&rec->items);
    return MFD_ERR_NOMEMORY;
  }
  return MFD_OK;
}

uint32_t MFD_RssChannel_AddItem(MFD_RssChannel* rec, const MFD_RssChannelItem* item) {
  if (!rec || !item) return MFD_ERR_PARAM;
  MFD_RssChannelItem* copy = nullptr;
  uint32_t r = MFD_RssChannelItem_Copy(&copy, item);
  if (r != MFD_OK) return r;
  r = MFD_RssChannel_AdoptItem(rec, copy);
  // AdoptItem takes ownership only on success, so the copy is still ours to destroy here. The
  // caller's own item is untouched either way.
  if (r != MFD_OK) MFD_RssChannelItem_Destroy(&copy);
  return r;
}

uint32_t MFD_RssChannel_GetItems(const MFD_RssChannel* rec, MFD_List** items) {
  if (!rec || !items) return MFD_ERR_PARAM;
  *items = rec->items;
  return rec->items ? MFD_OK : MFD_ERR_EMPTY;
}

uint32_t MFD_RssChannel_SetMenuOn(MFD_RssChannel* rec, int32_t value) {
  if (!rec) return MFD_ERR_PARAM;
  // Only the low byte survives, and it is read back as signed: 1 stays 1, 256 becomes 0, 257
  // becomes 1 and 255 becomes -1.
  rec->menuOn = static_cast<int8_t>(value & 0xFF);
  return MFD_OK;
}

// There is no unset state for this field: a new record gives 0 with MFD_OK, the same as one set to
// 0.
uint32_t MFD_RssChannel_GetMenuOn(const MFD_RssChannel* rec, int8_t* value) {
  if (!rec || !value) return MFD_ERR_PARAM;
  *value = rec->menuOn;
  return MFD_OK;
}
