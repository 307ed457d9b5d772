// MFD_RssError: one problem met while parsing a feed document: the reader's
// line and column (-1 when unknown) and a message "where: what".
// Create, Destroy and Copy follow the library's record conventions
// (mfd_rsschannel.h). Not thread-safe.
#pragma once
#include <cstdint>

#include "corvane/feed/src/mfd_common.h"

struct MFD_RssError {
  int32_t line;
  int32_t column;
  MFD_WCHAR* message;
};

uint32_t MFD_RssError_Create(MFD_RssError** rec_r);
uint32_t MFD_RssError_Destroy(MFD_RssError** rec_r);
uint32_t MFD_RssError_Copy(MFD_RssError** dst_r, const MFD_RssError* src);

uint32_t MFD_RssError_SetLine(MFD_RssError* rec, int32_t line);
uint32_t MFD_RssError_GetLine(const MFD_RssError* rec, int32_t* line);
uint32_t MFD_RssError_SetColumn(MFD_RssError* rec, int32_t column);
uint32_t MFD_RssError_GetColumn(const MFD_RssError* rec, int32_t* column);
// MFD_ERR_PARAM for a null text (a message is never cleared).
uint32_t MFD_RssError_SetMessage(MFD_RssError* rec, const MFD_WCHAR* text);
uint32_t MFD_RssError_GetMessage(const MFD_RssError* rec, const MFD_WCHAR** text);
