// MFD_RssNamespace: life cycle, deep copy and accessors.
#include "corvane/feed/src/mfd_rssnamespace.h"

#include "corvane/feed/src/mfd_private.h"

#undef MFD_MODULE
// Manages a record of three owned strings that ties a prefix and URI to the element that declared
// them. The parser creates one for each declaration it registers and keeps pointers to it in its
// lists, so a record must stay at its address until the parser lets go of it.
#define MFD_MODULE ".\\src\\mfd_rssnamespace"

uint32_t MFD_RssNamespace_Create(MFD_RssNamespace** rec_r) {
  if (!rec_r || *rec_r) return MFD_ERR_PARAM;
  MFD_RssNamespace* rec = MFD_NEW(MFD_RssNamespace);
  if (!rec) return MFD_ERR_NOMEMORY;
  *rec_r = rec;
  return MFD_OK;
}

uint32_t MFD_RssNamespace_Destroy(MFD_RssNamespace** rec_r) {
  if (!rec_r || !*rec_r) return MFD_OK;
  MFD_RssNamespace* rec = *rec_r;
  mfd_private::FreeText(&rec->prefix);
  mfd_private::FreeText(&rec->uri);
  mfd_private::FreeText(&rec->element);
  MFD_FREE(rec);
  *rec_r = nullptr;
  return MFD_OK;
}

uint32_t MFD_RssNamespace_Copy(MFD_RssNamespace** dst_r, const MFD_RssNamespace* src) {
  if (!dst_r || !src) return MFD_ERR_PARAM;
  // This empties the destination first, so it stays null if a later step fails, and src must be a
  // different record.
  MFD_RssNamespace_Destroy(dst_r);
  MFD_RssNamespace* copy = nullptr;
  if (MFD_RssNamespace_Create(&copy) != MFD_OK) return MFD_ERR_NOMEMORY;
  bool ok = mfd_private::CopyText(&copy->prefix, src->prefix) &&
            mfd_private::CopyText(&copy->uri, src->uri) &&
            mfd_private::CopyText(&copy->element, src->element);
  if (!ok) {
    MFD_RssNamespace_Destroy(&copy);
    return MFD_ERR_NOMEMORY;
  }
  *dst_r = copy;
  return MFD_OK;
}

MFD_TEXT_ACCESSORS(MFD_RssNamespace, Prefix, prefix)
MFD_TEXT_ACCESSORS(MFD_RssNamespace, Uri, uri)
MFD_TEXT_ACCESSORS(MFD_RssNamespace, Element, element)
