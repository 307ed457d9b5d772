// MFD_RssChannelItem: life cycle, deep copy and accessors.
#include "corvane/feed/src/mfd_rsschannelitem.h"

#include "corvane/feed/src/mfd_private.h"

#undef MFD_MODULE
// Manages the record of one feed entry, the root of a small ownership tree: besides its texts it
// owns an image, a Dublin Core record and a channel set, and the image in turn owns a Dublin Core
// record of its own. Destroy and Copy walk that tree by calling the matching function of each
// sub-record. A field added to the struct therefore has to be added to Destroy, to the chain in
// Copy and to the accessor list, or it leaks, is lost in copies or cannot be reached.
#define MFD_MODULE ".\\src\\mfd_rsschannelitem"

uint32_t MFD_RssChannelItem_Create(MFD_RssChannelItem** rec_r) {
  // A pointer that already holds an item is refused, because storing the new one over it would
  // leak the old item and its sub-records.
  if (!rec_r || *rec_r) return MFD_ERR_PARAM;
  MFD_RssChannelItem* rec = MFD_NEW(MFD_RssChannelItem);
  if (!rec) return MFD_ERR_NOMEMORY;
  *rec_r = rec;
  return MFD_OK;
}

uint32_t MFD_RssChannelItem_Destroy(MFD_RssChannelItem** rec_r) {
  // Answering MFD_OK for a null item lets Copy call this on an empty destination without a test of
  // its own.
  if (!rec_r || !*rec_r) return MFD_OK;
  MFD_RssChannelItem* rec = *rec_r;
  mfd_private::FreeText(&rec->title);
  mfd_private::FreeText(&rec->description);
  mfd_private::FreeText(&rec->link);
  mfd_private::FreeText(&rec->templ);
  mfd_private::FreeText(&rec->author);
  mfd_private::FreeText(&rec->category);
  // An item without an image needs no check, since the image's Destroy returns MFD_OK on a null
  // field. When there is one, its own Dublin Core record goes with it, separately from the item's,
  // which is freed further down.
  MFD_RssChannelImage_Destroy(&rec->image);
  mfd_private::FreeText(&rec->categoryDomain);
  mfd_private::FreeText(&rec->comments);
  mfd_private::FreeText(&rec->enclosureUrl);
  mfd_private::FreeText(&rec->enclosureLength);
  mfd_private::FreeText(&rec->enclosureType);
  mfd_private::FreeText(&rec->guid);
  mfd_private::FreeText(&rec->guidIsPermaLink);
  mfd_private::FreeText(&rec->pubDate);
  mfd_private::FreeText(&rec->source);
  mfd_private::FreeText(&rec->sourceUrl);
  MFD_RssDublinCore_Destroy(&rec->dublinCore);
  MFD_RssChannelSet_Destroy(&rec->channelSet);
  mfd_private::FreeText(&rec->className);
  mfd_private::FreeText(&rec->cinst);
  // The item's memory goes last because the calls above still reach their fields through rec.
  MFD_FREE(rec);
  *rec_r = nullptr;
  return MFD_OK;
}

uint32_t MFD_RssChannelItem_Copy(MFD_RssChannelItem** dst_r, const MFD_RssChannelItem* src) {
  if (!dst_r || !src) return MFD_ERR_PARAM;
  // Whatever the destination held is gone from here on, even if the copy fails later. src must be
  // neither that item nor a part of it.
  MFD_RssChannelItem_Destroy(dst_r);
  MFD_RssChannelItem* copy = nullptr;
  // Since copy starts out null, the one way Create can fail here is lack of memory, hence the
  // fixed error code.
  if (MFD_RssChannelItem_Create(&copy) != MFD_OK) return MFD_ERR_NOMEMORY;
  // Work goes into a local item, and *dst_r is assigned after every field has succeeded, so a
  // caller never sees a half-filled item. CopySub receives the sub-record's Copy function, which
  // makes the image and its nested data independent of src as well.
  bool ok = mfd_private::CopyText(&copy->title, src->title) &&
            mfd_private::CopyText(&copy->description, src->description) &&
            mfd_private::CopyText(&copy->link, src->link) &&
            mfd_private::CopyText(&copy->templ, src->templ) &&
            mfd_private::CopyText(&copy->author, src->author) &&
            mfd_private::CopyText(&copy->category, src->category) &&
            mfd_private::CopySub(&copy->image, src->image, MFD_RssChannelImage_Copy) &&
            mfd_private::CopyText(&copy->categoryDomain, src->categoryDomain) &&
            mfd_private::CopyText(&copy->comments, src->comments) &&
            mfd_private::CopyText(&copy->enclosureUrl, src->enclosureUrl) &&
            mfd_private::CopyText(&copy->enclosureLength, src->enclosureLength) &&
            mfd_private::CopyText(&copy->enclosureType, src->enclosureType) &&
            mfd_private::CopyText(&copy->guid, src->guid) &&
            mfd_private::CopyText(&copy->guidIsPermaLink, src->guidIsPermaLink) &&
            mfd_private::CopyText(&copy->pubDate, src->pubDate) &&
            mfd_private::CopyText(&copy->source, src->source) &&
            mfd_private::CopyText(&copy->sourceUrl, src->sourceUrl) &&
            mfd_private::CopySub(&copy->dublinCore, src->dublinCore, MFD_RssDublinCore_Copy) &&
            mfd_private::CopySub(&copy->channelSet, src->channelSet, MFD_RssChannelSet_Copy) &&
            mfd_private::CopyText(&copy->className, src->className) &&
            mfd_private::CopyText(&copy->cinst, src->cinst);
  if (!ok) {
    // If pubDate fails, for example, the fields from title to guidIsPermaLink, image included, are
    // already copied and are released here.
    MFD_RssChannelItem_Destroy(&copy);
    return MFD_ERR_NOMEMORY;
  }
  *dst_r = copy;
  return MFD_OK;
}

// Each line defines the Set and Get pair declared in the header: the second argument gives the
// name suffix, the third the field. Template maps to templ because template is a reserved word in
// C++.
MFD_TEXT_ACCESSORS(MFD_RssChannelItem, Title, title)
MFD_TEXT_ACCESSORS(MFD_RssChannelItem, Description, description)
MFD_TEXT_ACCESSORS(MFD_RssChannelItem, Link, link)
MFD_TEXT_ACCESSORS(MFD_RssChannelItem, Template, templ)
MFD_TEXT_ACCESSORS(MFD_RssChannelItem, Author, author)
MFD_TEXT_ACCESSORS(MFD_RssChannelItem, Category, category)
MFD_RECORD_ACCESSORS(MFD_RssChannelItem, Image, image, MFD_RssChannelImage)
MFD_TEXT_ACCESSORS(MFD_RssChannelItem, CategoryDomain, categoryDomain)
MFD_TEXT_ACCESSORS(MFD_RssChannelItem, Comments, comments)
MFD_TEXT_ACCESSORS(MFD_RssChannelItem, EnclosureUrl, enclosureUrl)
MFD_TEXT_ACCESSORS(MFD_RssChannelItem, EnclosureLength, enclosureLength)
MFD_TEXT_ACCESSORS(MFD_RssChannelItem, EnclosureType, enclosureType)
MFD_TEXT_ACCESSORS(MFD_RssChannelItem, Guid, guid)
MFD_TEXT_ACCESSORS(MFD_RssChannelItem, GuidIsPermaLink, guidIsPermaLink)
MFD_TEXT_ACCESSORS(MFD_RssChannelItem, PubDate, pubDate)
MFD_TEXT_ACCESSORS(MFD_RssChannelItem, Source, source)
MFD_TEXT_ACCESSORS(MFD_RssChannelItem, SourceUrl, sourceUrl)
MFD_RECORD_ACCESSORS(MFD_RssChannelItem, DublinCore, dublinCore, MFD_RssDublinCore)
MFD_RECORD_ACCESSORS(MFD_RssChannelItem, ChannelSet, channelSet, MFD_RssChannelSet)
MFD_TEXT_ACCESSORS(MFD_RssChannelItem, ClassName, className)
MFD_TEXT_ACCESSORS(MFD_RssChannelItem, Cinst, cinst)
