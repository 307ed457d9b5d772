// MFD_RssParser: one parse run that turns a feed file or text into an
// MFD_RssDocument. It runs the SAX reader, picks the feed dialect from the
// root element (version detection), hands the events to that dialect's rules
// and turns every problem into an error of the document. The callers are the
// document's entry points (mfd_rssdocument.h).
//
// A parse runs synchronously on the caller's thread; the parser belongs to
// that one run.
#pragma once
#include <cstddef>
#include <cstdint>

#include "corvane/feed/src/mfd_common.h"

struct MFD_RssDocument;
struct MFD_RssParser;

enum { MFD_PARSE_PATH = 0, MFD_PARSE_MEMORY = 1 };

// mode MFD_PARSE_PATH: source is a device path (MFD_WCHAR text);
// MFD_PARSE_MEMORY: source is document text as MFD_RssDocument_ParseMemory
// describes. MFD_OK when the reader finished and no version or namespace
// error was met, else MFD_ERR_NOMEMORY (the document's errors say why);
// MFD_ERR_PARAM for nulls or another mode.
uint32_t MFD_RssParser_Parse(MFD_RssDocument* document, const void* source, int mode);
// The same over a byte array of known size.
uint32_t MFD_RssParser_ParseBytes(MFD_RssDocument* document, const void* bytes, size_t size);

uint32_t MFD_RssParser_Create(MFD_RssParser** parser_r, MFD_RssDocument* document);
uint32_t MFD_RssParser_Destroy(MFD_RssParser** parser_r);
// Codes 1 to 6 create that dialect's state (replacing one in force), 7 none;
// the code is then recorded in the parser and the document. Other codes
// change nothing. MFD_ERR_NOMEMORY when the state cannot be made.
uint32_t MFD_RssParser_SelectVersion(MFD_RssParser* parser, int32_t code);
// Adds an error "where: what" at the reader's position (-1 when unknown).
void MFD_RssParser_Report(MFD_RssParser* parser, const MFD_WCHAR* where, const MFD_WCHAR* what);
// Moves the working channel into the document / the working item into the
// channel. MFD_ERR_INVALID when one of them is missing.
uint32_t MFD_RssParser_FlushChannel(MFD_RssParser* parser);
uint32_t MFD_RssParser_FlushItem(MFD_RssParser* parser);
