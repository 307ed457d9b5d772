// The bridge between the SAX reader (platform/sax) and the parser's plain
// callback tables: MFD_XmlReader owns one reader and the content and error
// handler objects that forward every event to the tables of mfd_rsshandler.h
// with the parser as user data. A callback answering non-zero aborts the
// parse. Texts handed to callbacks are NUL-terminated and valid only during
// the call.
//
// One reader belongs to one parse on one thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "corvane/feed/src/mfd_common.h"

namespace plat::sax {
class Attributes;
class Locator;
}  // namespace plat::sax

struct MFD_ContentCallbacks;
struct MFD_ErrorCallbacks;

// One-pointer cells through which callbacks reach the reader's position and
// the attributes of the current element start.
struct MFD_LocatorCell {
  const plat::sax::Locator* locator;
};
struct MFD_AttributesCell {
  const plat::sax::Attributes* attributes;
};

struct MFD_XmlReader;

// MFD_ERR_NOINTERFACE when no reader can be made, MFD_ERR_PARAM on other
// failures (nothing is left allocated), else MFD_OK.
uint32_t MFD_XmlReader_Create(MFD_XmlReader** reader_r);
uint32_t MFD_XmlReader_Release(MFD_XmlReader** reader_r);
// A null table detaches the handler's callbacks.
uint32_t MFD_XmlReader_SetContentHandler(MFD_XmlReader* reader, MFD_ContentCallbacks* table);
uint32_t MFD_XmlReader_SetErrorHandler(MFD_XmlReader* reader, MFD_ErrorCallbacks* table);
uint32_t MFD_XmlReader_SetUserData(MFD_XmlReader* reader, void* user);

// Parses a file by device path: MFD_OK; MFD_ERR_INVALID for a refused path;
// MFD_ERR_NOTFOUND; MFD_ERR_XML when not well-formed; else MFD_ERR_PARAM.
uint32_t MFD_XmlReader_ParseURL(MFD_XmlReader* reader, const MFD_WCHAR* path);
// Parses text in memory (see MFD_RssDocument_ParseMemory for its forms):
// MFD_OK, MFD_ERR_XML, else MFD_ERR_PARAM.
uint32_t MFD_XmlReader_ParseMemory(MFD_XmlReader* reader, const void* text);
// Parses size bytes as they stand; results as MFD_XmlReader_ParseMemory.
uint32_t MFD_XmlReader_ParseBytes(MFD_XmlReader* reader, const void* bytes, size_t size);

// Attribute and position access for the dialects: MFD_OK, MFD_ERR_EMPTY for a
// missing pointer, MFD_ERR_INVALID for an index out of range. Names and
// values are NUL-terminated.
uint32_t MFD_XmlAttributes_GetLength(const MFD_AttributesCell* cell, int32_t* length);
// False when none of the attributes declares a namespace (names unread).
bool MFD_XmlAttributes_HasDeclarations(const MFD_AttributesCell* cell);
uint32_t MFD_XmlAttributes_GetQName(const MFD_AttributesCell* cell, int32_t index, const MFD_WCHAR** name,
                                    int32_t* length);
uint32_t MFD_XmlAttributes_GetValue(const MFD_AttributesCell* cell, int32_t index, const MFD_WCHAR** value,
                                    int32_t* length);
// The value of the attribute named qName (NUL-terminated), or null.
const MFD_WCHAR* MFD_XmlAttributes_FindValue(const MFD_AttributesCell* cell, const MFD_WCHAR* qName);
uint32_t MFD_XmlLocator_GetLine(const MFD_LocatorCell* cell, int32_t* line);
uint32_t MFD_XmlLocator_GetColumn(const MFD_LocatorCell* cell, int32_t* column);
