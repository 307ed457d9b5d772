// The rules of RSS 0.91: a small state machine over
// element starts, ends and text that fills the parser's working channel and
// items. Installed by version detection (mfd_rssparser). Not thread-safe.
#pragma once
#include <cstdint>

#include "corvane/feed/src/mfd_common.h"
#include "corvane/feed/src/mfd_xmlhandler.h"

struct MFD_RssParser;

uint32_t MFD_RssParserImpl091_Create(void** state_r);
void MFD_RssParserImpl091_Destroy(void** state_r);
// Adds the element's namespace declarations to the parser.
void MFD_RssParserImpl091_Register(MFD_RssParser* parser, const MFD_AttributesCell* attributes,
                                    const MFD_WCHAR* qName);
int MFD_RssParserImpl091_StartElement(const MFD_WCHAR* uri, int32_t uriLength, const MFD_WCHAR* localName,
                                       int32_t localLength, const MFD_WCHAR* qName, int32_t qLength,
                                       MFD_AttributesCell* attributes, void* user);
int MFD_RssParserImpl091_EndElement(const MFD_WCHAR* uri, int32_t uriLength, const MFD_WCHAR* localName,
                                     int32_t localLength, const MFD_WCHAR* qName, int32_t qLength, void* user);
int MFD_RssParserImpl091_Characters(const MFD_WCHAR* text, int32_t start, int32_t length, void* user);
