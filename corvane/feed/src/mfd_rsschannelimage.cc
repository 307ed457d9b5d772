// MFD_RssChannelImage: life cycle, deep copy and accessors.
#include "corvane/feed/src/mfd_rsschannelimage.h"

#include "corvane/feed/src/mfd_private.h"

#undef MFD_MODULE
// Manages a heap record that owns six text fields and a Dublin Core sub-record. Copy is built from
// the other two life-cycle calls: Destroy empties the destination, Create supplies a fresh record,
// and Destroy again discards that record if it could be filled only in part.
#define MFD_MODULE ".\\src\\mfd_rsschannelimage"

uint32_t MFD_RssChannelImage_Create(MFD_RssChannelImage** rec_r) {
  if (!rec_r || *rec_r) return MFD_ERR_PARAM;
  // No field is set here, so Destroy and Copy count on MFD_NEW to hand back a record whose
  // pointers are null.
  MFD_RssChannelImage* rec = MFD_NEW(MFD_RssChannelImage);
  if (!rec) return MFD_ERR_NOMEMORY;
  *rec_r = rec;
  return MFD_OK;
}

uint32_t MFD_RssChannelImage_Destroy(MFD_RssChannelImage** rec_r) {
  if (!rec_r || !*rec_r) return MFD_OK;
  MFD_RssChannelImage* rec = *rec_r;
  mfd_private::FreeText(&rec->title);
  mfd_private::FreeText(&rec->url);
  mfd_private::FreeText(&rec->link);
  mfd_private::FreeText(&rec->width);
  mfd_private::FreeText(&rec->height);
  mfd_private::FreeText(&rec->description);
  MFD_RssDublinCore_Destroy(&rec->dublinCore);
  MFD_FREE(rec);
  *rec_r = nullptr;
  return MFD_OK;
}

uint32_t MFD_RssChannelImage_Copy(MFD_RssChannelImage** dst_r, const MFD_RssChannelImage* src) {
  if (!dst_r || !src) return MFD_ERR_PARAM;
  // The old destination is freed before src is read, so src must not be the record that *dst_r
  // holds.
  MFD_RssChannelImage_Destroy(dst_r);
  MFD_RssChannelImage* copy = nullptr;
  if (MFD_RssChannelImage_Create(&copy) != MFD_OK) return MFD_ERR_NOMEMORY;
  // The chain stops at the first failed copy; fields after it stay as Create left them, which lets
  // Destroy below release the partial record.
  bool ok = mfd_private::CopyText(&copy->title, src->title) &&
            mfd_private::CopyText(&copy->url, src->url) &&
            mfd_private::CopyText(&copy->link, src->link) &&
            mfd_private::CopyText(&copy->width, src->width) &&
            mfd_private::CopyText(&copy->height, src->height) &&
            mfd_private::CopyText(&copy->description, src->description) &&
            mfd_private::CopySub(&copy->dublinCore, src->dublinCore, MFD_RssDublinCore_Copy);
  if (!ok) {
    MFD_RssChannelImage_Destroy(&copy);
    return MFD_ERR_NOMEMORY;
  }
  *dst_r = copy;
  return MFD_OK;
}

MFD_TEXT_ACCESSORS(MFD_RssChannelImage, Title, title)
MFD_TEXT_ACCESSORS(MFD_RssChannelImage, Url, url)
MFD_TEXT_ACCESSORS(MFD_RssChannelImage, Link, link)
MFD_TEXT_ACCESSORS(MFD_RssChannelImage, Width, width)
MFD_TEXT_ACCESSORS(MFD_RssChannelImage, Height, height)
MFD_TEXT_ACCESSORS(MFD_RssChannelImage, Description, description)
MFD_RECORD_ACCESSORS(MFD_RssChannelImage, DublinCore, dublinCore, MFD_RssDublinCore)
