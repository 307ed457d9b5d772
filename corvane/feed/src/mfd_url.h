// MFD_Url: a URL split into scheme, user, host, port and path, as the feed
// client hands the downloaded feed's location to the parser
// ("file:///Application Data/.../recv.rss" gives the path
// "/Application Data/.../recv.rss"). Not thread-safe.
#pragma once
#include <cstdint>

#include "corvane/feed/src/mfd_common.h"

struct MFD_Url {
  MFD_WCHAR* scheme;
  MFD_WCHAR* reserved;  // never filled; freed with the record
  int32_t schemeOnly;   // 1 when nothing follows the scheme's colon
  MFD_WCHAR* user;
  MFD_WCHAR* host;
  MFD_WCHAR* path;
  int32_t port;         // 0 when absent
  MFD_WCHAR* composed;  // freed with the record
};

uint32_t MFD_Url_Create(MFD_Url** url_r);
uint32_t MFD_Url_Destroy(MFD_Url** url_r);

// Parses "scheme:" or "scheme://[user@]host[:port][/path]" (a drive letter
// such as "C:" starts the path). Clears the earlier user, host, path, flag
// and port first. MFD_ERR_NOMEMORY when the text cannot be parsed (no colon,
// no "//" after it, nothing after them, an empty user or host, a port that
// is not a number up to 65535) or memory runs out; MFD_ERR_PARAM for nulls.
uint32_t MFD_Url_Parse(MFD_Url* url, const MFD_WCHAR* text);

// The borrowed path (possibly null); MFD_ERR_PARAM for nulls.
uint32_t MFD_Url_GetPath(const MFD_Url* url, const MFD_WCHAR** path);
