// MFD_RssChannelSet: life cycle, deep copy and accessors.
#include "corvane/feed/src/mfd_rsschannelset.h"

#include "corvane/feed/src/mfd_private.h"

#undef MFD_MODULE
// Manages a small record of two owned texts; unlike the image of an item, the image here is plain
// text and not a sub-record.
#define MFD_MODULE ".\\src\\mfd_rsschannelset"

uint32_t MFD_RssChannelSet_Create(MFD_RssChannelSet** rec_r) {
  if (!rec_r || *rec_r) return MFD_ERR_PARAM;
  MFD_RssChannelSet* rec = MFD_NEW(MFD_RssChannelSet);
  if (!rec) return MFD_ERR_NOMEMORY;
  *rec_r = rec;
  return MFD_OK;
}

uint32_t MFD_RssChannelSet_Destroy(MFD_RssChannelSet** rec_r) {
  // A null record counts as already destroyed, so an item can pass its channelSet field without
  // checking it.
  if (!rec_r || !*rec_r) return MFD_OK;
  MFD_RssChannelSet* rec = *rec_r;
  mfd_private::FreeText(&rec->accessKey);
  mfd_private::FreeText(&rec->image);
  MFD_FREE(rec);
  *rec_r = nullptr;
  return MFD_OK;
}

uint32_t MFD_RssChannelSet_Copy(MFD_RssChannelSet** dst_r, const MFD_RssChannelSet* src) {
  if (!dst_r || !src) return MFD_ERR_PARAM;
  // Frees the old destination first; src must be a different record.
  MFD_RssChannelSet_Destroy(dst_r);
  MFD_RssChannelSet* copy = nullptr;
  if (MFD_RssChannelSet_Create(&copy) != MFD_OK) return MFD_ERR_NOMEMORY;
  // If accessKey is copied and image fails, ok is false and the Destroy below frees the copied
  // key.
  bool ok = mfd_private::CopyText(&copy->accessKey, src->accessKey) &&
            mfd_private::CopyText(&copy->image, src->image);
  if (!ok) {
    MFD_RssChannelSet_Destroy(&copy);
    return MFD_ERR_NOMEMORY;
  }
  *dst_r = copy;
  return MFD_OK;
}

MFD_TEXT_ACCESSORS(MFD_RssChannelSet, AccessKey, accessKey)
MFD_TEXT_ACCESSORS(MFD_RssChannelSet, Image, image)
