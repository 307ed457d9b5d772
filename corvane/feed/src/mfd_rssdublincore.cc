// MFD_RssDublinCore: life cycle, deep copy and accessors.
#include "corvane/feed/src/mfd_rssdublincore.h"

#include "corvane/feed/src/mfd_private.h"

#undef MFD_MODULE
// Allocates, frees and deep-copies a record of fifteen separately owned strings. Copy is built on
// the other two: it clears the destination, has Create make a fresh record, fills it field by
// field and hands it over only when every field succeeded. The fields are listed by hand in
// Destroy, in Copy and in the accessor lines, so a new field has to be added in all three places.
#define MFD_MODULE ".\\src\\mfd_rssdublincore"

uint32_t MFD_RssDublinCore_Create(MFD_RssDublinCore** rec_r) {
  if (!rec_r || *rec_r) return MFD_ERR_PARAM;
  // The fields are not set here. Destroy and a half-finished Copy depend on MFD_NEW delivering
  // them as null.
  MFD_RssDublinCore* rec = MFD_NEW(MFD_RssDublinCore);
  if (!rec) return MFD_ERR_NOMEMORY;
  *rec_r = rec;
  return MFD_OK;
}

uint32_t MFD_RssDublinCore_Destroy(MFD_RssDublinCore** rec_r) {
  // An already empty pointer counts as success, which lets Copy call this on a destination that
  // holds nothing.
  if (!rec_r || !*rec_r) return MFD_OK;
  MFD_RssDublinCore* rec = *rec_r;
  mfd_private::FreeText(&rec->title);
  mfd_private::FreeText(&rec->creator);
  mfd_private::FreeText(&rec->subject);
  mfd_private::FreeText(&rec->description);
  mfd_private::FreeText(&rec->publisher);
  mfd_private::FreeText(&rec->contributor);
  mfd_private::FreeText(&rec->date);
  mfd_private::FreeText(&rec->type);
  mfd_private::FreeText(&rec->format);
  mfd_private::FreeText(&rec->identifier);
  mfd_private::FreeText(&rec->source);
  mfd_private::FreeText(&rec->language);
  mfd_private::FreeText(&rec->relation);
  mfd_private::FreeText(&rec->coverage);
  mfd_private::FreeText(&rec->rights);
  MFD_FREE(rec);
  *rec_r = nullptr;
  return MFD_OK;
}

uint32_t MFD_RssDublinCore_Copy(MFD_RssDublinCore** dst_r, const MFD_RssDublinCore* src) {
  if (!dst_r || !src) return MFD_ERR_PARAM;
  // The old destination goes before src is read, so src must not be the record that *dst_r points
  // to.
  MFD_RssDublinCore_Destroy(dst_r);
  MFD_RssDublinCore* copy = nullptr;
  if (MFD_RssDublinCore_Create(&copy) != MFD_OK) return MFD_ERR_NOMEMORY;
  // The chain stops at the first field that cannot be copied. Later fields stay as Create left
  // them, so Destroy can still walk the whole record.
  bool ok = mfd_private::CopyText(&copy->title, src->title) &&
            mfd_private::CopyText(&copy->creator, src->creator) &&
            mfd_private::CopyText(&copy->subject, src->subject) &&
            mfd_private::CopyText(&copy->description, src->description) &&
            mfd_private::CopyText(&copy->publisher, src->publisher) &&
            mfd_private::CopyText(&copy->contributor, src->contributor) &&
            mfd_private::CopyText(&copy->date, src->date) &&
            mfd_private::CopyText(&copy->type, src->type) &&
            mfd_private::CopyText(&copy->format, src->format) &&
            mfd_private::CopyText(&copy->identifier, src->identifier) &&
            mfd_private::CopyText(&copy->source, src->source) &&
            mfd_private::CopyText(&copy->language, src->language) &&
            mfd_private::CopyText(&copy->relation, src->relation) &&
            mfd_private::CopyText(&copy->coverage, src->coverage) &&
            mfd_private::CopyText(&copy->rights, src->rights);
  if (!ok) {
    MFD_RssDublinCore_Destroy(&copy);
    return MFD_ERR_NOMEMORY;
  }
  *dst_r = copy;
  return MFD_OK;
}

// Each line supplies the Set and Get pair declared in the header: the second argument forms the
// function names, the third is the struct field.
MFD_TEXT_ACCESSORS(MFD_RssDublinCore, Title, title)
MFD_TEXT_ACCESSORS(MFD_RssDublinCore, Creator, creator)
MFD_TEXT_ACCESSORS(MFD_RssDublinCore, Subject, subject)
MFD_TEXT_ACCESSORS(MFD_RssDublinCore, Description, description)
MFD_TEXT_ACCESSORS(MFD_RssDublinCore, Publisher, publisher)
MFD_TEXT_ACCESSORS(MFD_RssDublinCore, Contributor, contributor)
MFD_TEXT_ACCESSORS(MFD_RssDublinCore, Date, date)
MFD_TEXT_ACCESSORS(MFD_RssDublinCore, Type, type)
MFD_TEXT_ACCESSORS(MFD_RssDublinCore, Format, format)
MFD_TEXT_ACCESSORS(MFD_RssDublinCore, Identifier, identifier)
MFD_TEXT_ACCESSORS(MFD_RssDublinCore, Source, source)
MFD_TEXT_ACCESSORS(MFD_RssDublinCore, Language, language)
MFD_TEXT_ACCESSORS(MFD_RssDublinCore, Relation, relation)
MFD_TEXT_ACCESSORS(MFD_RssDublinCore, Coverage, coverage)
MFD_TEXT_ACCESSORS(MFD_RssDublinCore, Rights, rights)
