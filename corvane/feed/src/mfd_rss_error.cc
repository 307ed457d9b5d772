// MFD_RssError: life cycle, copy and accessors.
#include "corvane/feed/src/mfd_rss_error.h"

#include "corvane/feed/src/mfd_private.h"

#undef MFD_MODULE
// Keeps one parse problem as a heap record made of a position and a message text. The position is
// plain data and the message is the only owned field, so Destroy frees it and Copy duplicates it.
#define MFD_MODULE ".\\src\\mfd_rss_error"

uint32_t MFD_RssError_Create(MFD_RssError** rec_r) {
  if (!rec_r || *rec_r) return MFD_ERR_PARAM;
  MFD_RssError* rec = MFD_NEW(MFD_RssError);
  if (!rec) return MFD_ERR_NOMEMORY;
  // The zero fill would leave 0 as the position, so both numbers are set to -1 to read as unknown
  // until a setter runs.
  rec->line = rec->column = -1;
  *rec_r = rec;
  return MFD_OK;
}

uint32_t MFD_RssError_Destroy(MFD_RssError** rec_r) {
  if (!rec_r || !*rec_r) return MFD_OK;
  mfd_private::FreeText(&(*rec_r)->message);
  MFD_FREE(*rec_r);
  *rec_r = nullptr;
  return MFD_OK;
}

uint32_t MFD_RssError_Copy(MFD_RssError** dst_r, const MFD_RssError* src) {
  if (!dst_r || !src) return MFD_ERR_PARAM;
  // The destination is released before src is read, so src must not be the record held in *dst_r.
  MFD_RssError_Destroy(dst_r);
  MFD_RssError* copy = nullptr;
  if (MFD_RssError_Create(&copy) != MFD_OK) return MFD_ERR_NOMEMORY;
  copy->line = src->line;
  copy->column = src->column;
  if (!mfd_private::CopyText(&copy->message, src->message)) {
    MFD_RssError_Destroy(&copy);
    return MFD_ERR_NOMEMORY;
  }
  *dst_r = copy;
  return MFD_OK;
}

uint32_t MFD_RssError_SetLine(MFD_RssError* rec, int32_t line) {
  if (!rec) return MFD_ERR_PARAM;
  rec->line = line;
  return MFD_OK;
}

uint32_t MFD_RssError_GetLine(const MFD_RssError* rec, int32_t* line) {
  if (!rec || !line) return MFD_ERR_PARAM;
  *line = rec->line;
  return MFD_OK;
}

uint32_t MFD_RssError_SetColumn(MFD_RssError* rec, int32_t column) {
  if (!rec) return MFD_ERR_PARAM;
  rec->column = column;
  return MFD_OK;
}

uint32_t MFD_RssError_GetColumn(const MFD_RssError* rec, int32_t* column) {
  if (!rec || !column) return MFD_ERR_PARAM;
  *column = rec->column;
  return MFD_OK;
}

uint32_t MFD_RssError_SetMessage(MFD_RssError* rec, const MFD_WCHAR* text) {
  // SetText takes null as a request to clear the field, so null is turned away before the call.
  if (!rec || !text) return MFD_ERR_PARAM;
  return mfd_private::SetText(&rec->message, text);
}

uint32_t MFD_RssError_GetMessage(const MFD_RssError* rec, const MFD_WCHAR** text) {
  return (rec && text) ? mfd_private::GetText(rec->message, text) : MFD_ERR_PARAM;
}
