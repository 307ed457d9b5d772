// Per-run layout records of the MIME composer. Not thread-safe (values).
#pragma once
#include <string>

struct BoundStr {
  std::string mixed;           // multipart/mixed boundary
  std::string alternative;     // multipart/alternative boundary
  std::string related;         // multipart/related boundary
  std::string attachmentPart;  // the boundary the attachments go under, or empty
};

struct MimeFlags {
  bool needMixed = false;    // attachments go under multipart/mixed
  bool hasHtml = false;      // an HTML body exists: multipart/alternative
  bool needRelated = false;  // multipart/related is written
  bool topLevel = false;     // the next multipart header is the outermost one
};
