// MFD_RssDocument: what a parse of a feed produces, and the entry points the
// feed client calls. A document holds one channel per parse that reached the
// end of its input (the caller reads `channels` directly and takes the first
// with MFD_List_GetFirst), the errors of its parses (oldest first), and the
// version code of the last parse.
//
// Not thread-safe: a document belongs to the thread that parses and reads it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "corvane/feed/src/mfd_common.h"
#include "corvane/feed/src/mfd_list.h"
#include "corvane/feed/src/mfd_rss_error.h"
#include "corvane/feed/src/mfd_rsschannel.h"
#include "corvane/feed/src/mfd_url.h"

// Version codes of a document and of a parse.
enum MFD_RssVersion : int32_t {
  MFD_RSS_NONE = 0,
  MFD_RSS_090 = 1,             // RDF with the RSS 0.9 namespace
  MFD_RSS_091 = 2,
  MFD_RSS_100 = 3,             // RDF with the RSS 1.0 namespace
  MFD_RSS_200 = 4,
  MFD_RSS_CHANNELSET_10 = 5,   // channel-set document, namespace version 1.0
  MFD_RSS_CHANNELSET_20 = 6,   // channel-set document, namespace version 2.0
  MFD_RSS_UNDECIDED = 7,       // root element seen, dialect still open
};

struct MFD_RssDocument {
  MFD_List* channels;  // elements: MFD_RssChannel*
  MFD_List* errors;    // elements: MFD_RssError*; null when there is none
  int32_t version;
};

// MFD_ERR_PARAM when doc_r is null or already holds a document.
uint32_t MFD_RssDocument_Create(MFD_RssDocument** doc_r);
uint32_t MFD_RssDocument_Destroy(MFD_RssDocument** doc_r);

// Parses the file named by the URL's path (a device path). MFD_OK, or
// MFD_ERR_NOMEMORY when the parse failed (the errors say why), or
// MFD_ERR_PARAM. A null URL adds the error "invalid url path: ".
uint32_t MFD_RssDocument_ParseURL(MFD_RssDocument* doc, const MFD_Url* url);
// Parses a document held in memory: UTF-16 with a byte-order mark and a zero
// terminating unit, UTF-16 without a mark (its first byte or second byte is
// zero), or 8-bit text up to a zero byte whose XML declaration names the
// encoding. A null text adds "ParseMemory: invalid data" and answers
// MFD_ERR_INVALID. REQUIRES: an empty text is two zero bytes.
uint32_t MFD_RssDocument_ParseMemory(MFD_RssDocument* doc, const void* text);
// Parses size bytes as they stand (no terminator needed); the encoding comes
// from a byte-order mark or the XML declaration.
uint32_t MFD_RssDocument_ParseBytes(MFD_RssDocument* doc, const void* bytes, size_t size);

// Moves the oldest error into *error_r (an error already there is destroyed
// first). MFD_ERR_EMPTY when there is none; MFD_ERR_NOMEMORY when the copy
// fails (the error is removed all the same).
uint32_t MFD_RssDocument_PopError(MFD_RssDocument* doc, MFD_RssError** error_r);

// For the parser.
uint32_t MFD_RssDocument_AddChannel(MFD_RssDocument* doc, const MFD_RssChannel* channel);  // deep copy
// Appends the channel itself, the document taking ownership; on failure it
// stays the caller's.
uint32_t MFD_RssDocument_AdoptChannel(MFD_RssDocument* doc, MFD_RssChannel* channel);
// Takes ownership of error on success; on failure it stays the caller's.
uint32_t MFD_RssDocument_AddError(MFD_RssDocument* doc, MFD_RssError* error);
// Adds an error "where: what" at line and column -1.
uint32_t MFD_RssDocument_AddErrorText(MFD_RssDocument* doc, const MFD_WCHAR* where, const MFD_WCHAR* what);
uint32_t MFD_RssDocument_SetVersion(MFD_RssDocument* doc, int32_t version);  // 1 to 7
uint32_t MFD_RssDocument_GetVersion(const MFD_RssDocument* doc, int32_t* version);
// Destroys every channel and resets the version to 0.
uint32_t MFD_RssDocument_ClearChannels(MFD_RssDocument* doc);
