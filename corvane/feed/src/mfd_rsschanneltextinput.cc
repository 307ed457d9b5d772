// MFD_RssChannelTextInput: life cycle, deep copy and accessors.
#include "corvane/feed/src/mfd_rsschanneltextinput.h"

#include "corvane/feed/src/mfd_private.h"

#undef MFD_MODULE
// Manages a record of four owned texts and a Dublin Core sub-record. Copy fills a private record
// made by Create and publishes it once complete, using Destroy both to clear the destination and
// to undo a partial copy.
#define MFD_MODULE ".\\src\\mfd_rsschanneltextinput"

uint32_t MFD_RssChannelTextInput_Create(MFD_RssChannelTextInput** rec_r) {
  // Both the out pointer and an empty target are required; overwriting a live record would leak
  // it.
  if (!rec_r || *rec_r) return MFD_ERR_PARAM;
  MFD_RssChannelTextInput* rec = MFD_NEW(MFD_RssChannelTextInput);
  if (!rec) return MFD_ERR_NOMEMORY;
  *rec_r = rec;
  return MFD_OK;
}

uint32_t MFD_RssChannelTextInput_Destroy(MFD_RssChannelTextInput** rec_r) {
  if (!rec_r || !*rec_r) return MFD_OK;
  MFD_RssChannelTextInput* rec = *rec_r;
  mfd_private::FreeText(&rec->title);
  mfd_private::FreeText(&rec->description);
  mfd_private::FreeText(&rec->name);
  mfd_private::FreeText(&rec->link);
  // The sub-record is freed through its own Destroy, not FreeText, so that what it owns is
  // released too.
  MFD_RssDublinCore_Destroy(&rec->dublinCore);
  MFD_FREE(rec);
  *rec_r = nullptr;
  return MFD_OK;
}

uint32_t MFD_RssChannelTextInput_Copy(MFD_RssChannelTextInput** dst_r, const MFD_RssChannelTextInput* src) {
  if (!dst_r || !src) return MFD_ERR_PARAM;
  // This comes after the parameter check, so a null src leaves the destination untouched, while a
  // later failure leaves it empty.
  MFD_RssChannelTextInput_Destroy(dst_r);
  MFD_RssChannelTextInput* copy = nullptr;
  if (MFD_RssChannelTextInput_Create(&copy) != MFD_OK) return MFD_ERR_NOMEMORY;
  // dublinCore comes last, so it is not attempted once a text copy has failed.
  bool ok = mfd_private::CopyText(&copy->title, src->title) &&
            mfd_private::CopyText(&copy->description, src->description) &&
            mfd_private::CopyText(&copy->name, src->name) &&
            mfd_private::CopyText(&copy->link, src->link) &&
            mfd_private::CopySub(&copy->dublinCore, src->dublinCore, MFD_RssDublinCore_Copy);
  if (!ok) {
    MFD_RssChannelTextInput_Destroy(&copy);
    return MFD_ERR_NOMEMORY;
  }
  *dst_r = copy;
  return MFD_OK;
}

MFD_TEXT_ACCESSORS(MFD_RssChannelTextInput, Title, title)
MFD_TEXT_ACCESSORS(MFD_RssChannelTextInput, Description, description)
MFD_TEXT_ACCESSORS(MFD_RssChannelTextInput, Name, name)
MFD_TEXT_ACCESSORS(MFD_RssChannelTextInput, Link, link)
MFD_RECORD_ACCESSORS(MFD_RssChannelTextInput, DublinCore, dublinCore, MFD_RssDublinCore)
