// MFD_Url. Every step checks the length of what is left: a short text such
// as "a:b" or an authority like ":80" fails instead of being read past.
#include "corvane/feed/src/mfd_url.h"

#include "corvane/feed/src/mfd_private.h"
#include "corvane/feed/src/mfd_str.h"

#undef MFD_MODULE
// Splits a URL text into separately allocated parts held in one record. MFD_Url_Parse finds the
// scheme, decides where the authority ends and the path begins, and lets ParseAuthority split
// user, host and port; Take stores each text part. Parts are stored as they are found, so a failed
// parse can leave some of them filled.
#define MFD_MODULE ".\\src\\mfd_url"

namespace {

bool IsAsciiLetter(MFD_WCHAR c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Replaces *field with text[start, start + count).
bool Take(MFD_WCHAR** field, const MFD_WCHAR* text, size_t start, size_t count) {
  // The copy is made before the old text is freed, so a failure leaves the field unchanged. An
  // empty range also fails, since MFD_StrSubstr gives null for a count of 0.
  MFD_WCHAR* part = MFD_StrSubstr(text, start, count);
  if (!part) return false;
  mfd_private::FreeText(field);
  *field = part;
  return true;
}

// Authority text[begin, end): [user@]host[:port].
bool ParseAuthority(MFD_Url* url, const MFD_WCHAR* text, size_t begin, size_t end) {
  size_t at = end;
  for (size_t i = begin; i < end; ++i) {
    if (text[i] == u'@') {
      at = i;
      break;
    }
  }
  if (at != end) {
    if (at == begin || !Take(&url->user, text, begin, at - begin)) return false;
    begin = at + 1;
  }
  size_t colon = end;
  for (size_t i = begin; i < end; ++i) {
    if (text[i] == u':') {
      colon = i;
      break;
    }
  }
  if (colon == begin || begin == end) return false;  // empty host
  if (!Take(&url->host, text, begin, colon - begin)) return false;
  if (colon != end) {
    long port = 0;
    size_t i = colon + 1;
    if (i == end) return false;
    for (; i < end && text[i] >= u'0' && text[i] <= u'9'; ++i) {
      port = port * 10 + (text[i] - u'0');
      // Checked after each digit, so port never exceeds 655359 and cannot overflow however many
      // digits follow.
      if (port > 65535) return false;
    }
    if (i == colon + 1) return false;
    url->port = static_cast<int32_t>(port);
  }
  return true;
}

}  // namespace

uint32_t MFD_Url_Create(MFD_Url** url_r) {
  // A non-null *url_r is refused, so an existing record is not overwritten and leaked.
  if (!url_r || *url_r) return MFD_ERR_PARAM;
  MFD_Url* url = MFD_NEW(MFD_Url);
  if (!url) return MFD_ERR_NOMEMORY;
  *url_r = url;
  return MFD_OK;
}

uint32_t MFD_Url_Destroy(MFD_Url** url_r) {
  if (!url_r || !*url_r) return MFD_OK;
  MFD_Url* url = *url_r;
  mfd_private::FreeText(&url->scheme);
  mfd_private::FreeText(&url->reserved);
  mfd_private::FreeText(&url->user);
  mfd_private::FreeText(&url->host);
  mfd_private::FreeText(&url->path);
  mfd_private::FreeText(&url->composed);
  MFD_FREE(url);
  *url_r = nullptr;
  return MFD_OK;
}

uint32_t MFD_Url_Parse(MFD_Url* url, const MFD_WCHAR* text) {
  if (!url || !text) return MFD_ERR_PARAM;
  mfd_private::FreeText(&url->user);
  mfd_private::FreeText(&url->host);
  mfd_private::FreeText(&url->path);
  url->schemeOnly = 0;
  url->port = 0;

  size_t len = MFD_StrLen(text);
  int32_t colonAt = MFD_StrIndexOf(text, u":");
  // -1 means no colon and 0 an empty scheme; both are refused.
  if (colonAt <= 0) return MFD_ERR_NOMEMORY;
  size_t colon = static_cast<size_t>(colonAt);
  if (!Take(&url->scheme, text, 0, colon)) return MFD_ERR_NOMEMORY;
  if (colon + 1 == len) {
    url->schemeOnly = 1;
    return MFD_OK;
  }
  // The colon must be followed by "//" and something after it.
  if (len - colon < 4 || text[colon + 1] != u'/' || text[colon + 2] != u'/') return MFD_ERR_NOMEMORY;
  size_t rest = colon + 3;

  size_t slash = len;
  for (size_t i = rest; i < len; ++i) {
    if (text[i] == u'/') {
      slash = i;
      break;
    }
  }
  // Without a slash the whole rest is the authority, and path stays null.
  if (slash == len) return ParseAuthority(url, text, rest, len) ? MFD_OK : MFD_ERR_NOMEMORY;

  size_t authorityEnd = slash, pathStart = slash;
  if (slash - rest >= 2 && IsAsciiLetter(text[slash - 2]) && text[slash - 1] == u':') {
    authorityEnd = pathStart = slash - 2;  // "C:/..." belongs to the path
  } else if (len - slash >= 3 && IsAsciiLetter(text[slash + 1]) && text[slash + 2] == u':') {
    pathStart = slash + 1;  // "/C:/...": the slash is dropped
  }
  if (authorityEnd > rest && !ParseAuthority(url, text, rest, authorityEnd)) return MFD_ERR_NOMEMORY;
  if (!Take(&url->path, text, pathStart, len - pathStart)) return MFD_ERR_NOMEMORY;
  return MFD_OK;
}

// The next MFD_Url_Parse or MFD_Url_Destroy on this record frees the returned text.
uint32_t MFD_Url_GetPath(const MFD_Url* url, const MFD_WCHAR** path) {
  if (!url || !path) return MFD_ERR_PARAM;
  *path = url->path;
  return MFD_OK;
}
