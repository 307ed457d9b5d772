// MFD_RssSyndication: life cycle, deep copy and accessors.
#include "corvane/feed/src/mfd_rsssyndication.h"

#include "corvane/feed/src/mfd_private.h"
#include "corvane/feed/src/mfd_str.h"

#undef MFD_MODULE
#define MFD_MODULE ".\\src\\mfd_rsssyndication"

uint32_t MFD_RssSyndication_Create(MFD_RssSyndication** rec_r) {
  // A pointer already in use is refused, because overwriting it would lose the record it holds.
  if (!rec_r || *rec_r) return MFD_ERR_PARAM;
  // The fields have to start out null: Destroy reads them, and CopyText leaves a field untouched
  // when its source is null.
  MFD_RssSyndication* rec = MFD_NEW(MFD_RssSyndication);
  if (!rec) return MFD_ERR_NOMEMORY;
  *rec_r = rec;
  return MFD_OK;
}

uint32_t MFD_RssSyndication_Destroy(MFD_RssSyndication** rec_r) {
  if (!rec_r || !*rec_r) return MFD_OK;
  MFD_RssSyndication* rec = *rec_r;
  mfd_private::FreeText(&rec->updatePeriod);
  mfd_private::FreeText(&rec->updateFrequency);
  mfd_private::FreeText(&rec->updateBase);
  MFD_FREE(rec);
  *rec_r = nullptr;
  return MFD_OK;
}

uint32_t MFD_RssSyndication_Copy(MFD_RssSyndication** dst_r, const MFD_RssSyndication* src) {
  if (!dst_r || !src) return MFD_ERR_PARAM;
  // The old record goes before the copy is made, so src must not be the record that *dst_r holds.
  MFD_RssSyndication_Destroy(dst_r);
  MFD_RssSyndication* copy = nullptr;
  if (MFD_RssSyndication_Create(&copy) != MFD_OK) return MFD_ERR_NOMEMORY;
  // Stops at the first text that cannot be copied. The Destroy below then frees those already
  // made, since the remaining fields are still null.
  bool ok = mfd_private::CopyText(&copy->updatePeriod, src->updatePeriod) &&
            mfd_private::CopyText(&copy->updateFrequency, src->updateFrequency) &&
            mfd_private::CopyText(&copy->updateBase, src->updateBase);
  if (!ok) {
    MFD_RssSyndication_Destroy(&copy);
    return MFD_ERR_NOMEMORY;
  }
  *dst_r = copy;
  return MFD_OK;
}

// UpdatePeriod is written out by hand below because its setter checks the word first.
MFD_TEXT_ACCESSORS(MFD_RssSyndication, UpdateFrequency, updateFrequency)
MFD_TEXT_ACCESSORS(MFD_RssSyndication, UpdateBase, updateBase)

uint32_t MFD_RssSyndication_SetUpdatePeriod(MFD_RssSyndication* rec, const MFD_WCHAR* text) {
  if (!rec) return MFD_ERR_PARAM;
  static const MFD_WCHAR* const kPeriods[] = {u"hourly", u"daily", u"weekly", u"monthly", u"yearly"};
  for (const MFD_WCHAR* period : kPeriods) {
    // The match is exact, so "Daily" is refused. Null matches no word either and ends in
    // MFD_ERR_INVALID, leaving the field as it was.
    if (text && MFD_StrCmp(text, period) == 0) return mfd_private::SetText(&rec->updatePeriod, text);
  }
  return MFD_ERR_INVALID;
}

uint32_t MFD_RssSyndication_GetUpdatePeriod(const MFD_RssSyndication* rec, const MFD_WCHAR** text) {
  return (rec && text) ? mfd_private::GetText(rec->updatePeriod, text) : MFD_ERR_PARAM;
}
