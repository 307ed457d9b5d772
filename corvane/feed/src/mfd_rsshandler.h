// MFD_RssHandler: the two callback tables a parse runs on. The content table
// is switched from the default set (version detection) to the set of the
// dialect that detection selects. Every callback gets the parser as user
// data and answers 0 to go on, non-zero to abort the parse.
// Not thread-safe.
#pragma once
#include <cstdint>

#include "corvane/feed/src/mfd_common.h"
#include "corvane/feed/src/mfd_xmlhandler.h"

typedef int (*MFD_CharactersCallback)(const MFD_WCHAR* text, int32_t start, int32_t length, void* user);
typedef int (*MFD_StartElementCallback)(const MFD_WCHAR* uri, int32_t uriLength, const MFD_WCHAR* localName,
                                        int32_t localLength, const MFD_WCHAR* qName, int32_t qLength,
                                        MFD_AttributesCell* attributes, void* user);
typedef int (*MFD_EndElementCallback)(const MFD_WCHAR* uri, int32_t uriLength, const MFD_WCHAR* localName,
                                      int32_t localLength, const MFD_WCHAR* qName, int32_t qLength, void* user);
typedef int (*MFD_DocumentCallback)(void* user);
typedef int (*MFD_LocatorCallback)(MFD_LocatorCell* locator, void* user);

struct MFD_ContentCallbacks {
  MFD_CharactersCallback characters;
  MFD_StartElementCallback startElement;
  MFD_EndElementCallback endElement;
  MFD_CharactersCallback ignorableWhitespace;  // no set fills it
  MFD_DocumentCallback startDocument;
  MFD_DocumentCallback endDocument;
  MFD_LocatorCallback documentLocator;
};

typedef int (*MFD_ErrorCallback)(const MFD_WCHAR* message, MFD_LocatorCell* locator, void* user,
                                 MFD_ErrorCallbacks* table);

struct MFD_ErrorCallbacks {
  MFD_ErrorCallback fatalError;
  MFD_ErrorCallback error;
  MFD_ErrorCallback warning;
};

struct MFD_RssHandler {
  MFD_ContentCallbacks* content;
  MFD_ErrorCallbacks* errors;
};

// Install codes beyond the version codes: the default set.
enum { MFD_HANDLER_DEFAULT = 8 };

uint32_t MFD_RssHandler_Create(MFD_RssHandler** handler_r);  // both tables, empty
uint32_t MFD_RssHandler_Destroy(MFD_RssHandler** handler_r);
// Sets the error callbacks, then the content set of the code: 0 or 8 the
// default set, 1 to 6 that dialect's set; 7 answers MFD_ERR_NOMEMORY (no set
// exists for an undecided version); MFD_ERR_PARAM outside 0 to 8.
uint32_t MFD_RssHandler_Install(MFD_RssHandler* handler, int32_t code);
