// The reader wrapper and its two handler objects. The SAX layer hands out
// NUL-terminated views, so names and text reach the callbacks without copies.
#include "corvane/feed/src/mfd_xmlhandler.h"

#include <memory>
#include <new>
#include <string_view>

#include "corvane/feed/src/mfd_private.h"
#include "corvane/feed/src/mfd_rsshandler.h"
#include "platform/sax/SaxReader.h"

#undef MFD_MODULE
// Connects the platform's SAX reader to tables of C-style callbacks. The reader calls the two
// handler objects, which look up the matching entry in their table and pass on the event with the
// user pointer. Positions and attributes travel in two small cells owned by the wrapper: the
// handlers fill them, and the MFD_XmlLocator and MFD_XmlAttributes functions read them from inside
// a callback. Set tables and user data before starting one of the parse functions.
#define MFD_MODULE ".\\src\\mfd_xmlhandler"

namespace {

int32_t Len(std::u16string_view v) { return static_cast<int32_t>(v.size()); }

// Forwards document events. A missing table or entry counts as success, and a callback's 0 becomes
// true for the SAX layer, any other value false.
class MFD_XmlContentHandler final : public plat::sax::ContentHandler {
 public:
  MFD_ContentCallbacks* table = nullptr;
  MFD_LocatorCell* locatorCell = nullptr;
  MFD_AttributesCell* attributesCell = nullptr;
  void* user = nullptr;

  void SetDocumentLocator(const plat::sax::Locator* locator) override {
    // The cell keeps this locator after the callback returns, so later content callbacks can still
    // ask for line and column through it.
    locatorCell->locator = locator;
    if (table && table->documentLocator) table->documentLocator(locatorCell, user);
  }
  bool StartDocument() override { return !table || !table->startDocument || table->startDocument(user) == 0; }
  bool EndDocument() override { return !table || !table->endDocument || table->endDocument(user) == 0; }
  bool StartElement(std::u16string_view uri, std::u16string_view local, std::u16string_view qName,
                    const plat::sax::Attributes& attributes) override {
    // The attributes are lent for the length of the callback only. The cell is cleared afterwards,
    // so a getter called later reports MFD_ERR_EMPTY instead of following a stale pointer.
    attributesCell->attributes = &attributes;
    bool go = !table || !table->startElement ||
              table->startElement(uri.data(), Len(uri), local.data(), Len(local), qName.data(), Len(qName),
                                  attributesCell, user) == 0;
    attributesCell->attributes = nullptr;
    return go;
  }
  bool EndElement(std::u16string_view uri, std::u16string_view local, std::u16string_view qName) override {
    return !table || !table->endElement ||
           table->endElement(uri.data(), Len(uri), local.data(), Len(local), qName.data(), Len(qName), user) == 0;
  }
  bool Characters(std::u16string_view text) override {
    return !table || !table->characters || table->characters(text.data(), 0, Len(text), user) == 0;
  }
};

// Forwards the three kinds of report through Call, which differ only in the table entry used. With
// no callback the answer is true, even for a fatal error.
class MFD_XmlErrorHandler final : public plat::sax::ErrorHandler {
 public:
  MFD_ErrorCallbacks* table = nullptr;
  MFD_LocatorCell* locatorCell = nullptr;
  void* user = nullptr;

  bool Error(std::u16string_view message, const plat::sax::Locator& where) override {
    return Call(table ? table->error : nullptr, message, where);
  }
  bool FatalError(std::u16string_view message, const plat::sax::Locator& where) override {
    return Call(table ? table->fatalError : nullptr, message, where);
  }
  bool Warning(std::u16string_view message, const plat::sax::Locator& where) override {
    return Call(table ? table->warning : nullptr, message, where);
  }

 private:
  bool Call(MFD_ErrorCallback callback, std::u16string_view message, const plat::sax::Locator& where) {
    // The cell is shared with the content handler. It points to the place of the error during the
    // callback and gets the document locator back afterwards, so that later content callbacks read
    // the right position.
    const plat::sax::Locator* saved = locatorCell->locator;
    locatorCell->locator = &where;
    // The message goes out without a length, so the callback relies on its terminator.
    bool go = !callback || callback(message.data(), locatorCell, user, table) == 0;
    locatorCell->locator = saved;
    return go;
  }
};

}  // namespace

// Owns the SAX reader, both handlers and both cells. The SAX reader holds pointers to the handler
// members, so the wrapper must stay at one address while it lives.
struct MFD_XmlReader {
  std::unique_ptr<plat::sax::SaxReader> reader;
  MFD_XmlContentHandler content;
  MFD_XmlErrorHandler errors;
  MFD_LocatorCell* locatorCell;
  MFD_AttributesCell* attributesCell;
  void* user;
};

uint32_t MFD_XmlReader_Create(MFD_XmlReader** reader_r) {
  if (!reader_r || *reader_r) return MFD_ERR_PARAM;
  // The parentheses zero the plain pointer members, which lets MFD_XmlReader_Release run on a
  // half-built wrapper.
  auto* wrapper = new (std::nothrow) MFD_XmlReader();
  if (!wrapper) return MFD_ERR_PARAM;
  wrapper->reader = plat::sax::SaxReader::Create();
  wrapper->locatorCell = MFD_NEW(MFD_LocatorCell);
  wrapper->attributesCell = MFD_NEW(MFD_AttributesCell);
  if (!wrapper->reader || !wrapper->locatorCell || !wrapper->attributesCell) {
    // Chosen before the release, which destroys the wrapper and sets it to null. A missing SAX
    // reader has its own code; a failed cell allocation gives MFD_ERR_PARAM.
    uint32_t r = wrapper->reader ? MFD_ERR_PARAM : MFD_ERR_NOINTERFACE;
    MFD_XmlReader_Release(&wrapper);
    return r;
  }
  // Both handlers share one locator cell, so callbacks of either kind read positions in the same
  // way.
  wrapper->content.locatorCell = wrapper->errors.locatorCell = wrapper->locatorCell;
  wrapper->content.attributesCell = wrapper->attributesCell;
  // Blank runs between elements are dropped by the parser's text rules
  // anyway; not reporting them saves a call chain per element.
  wrapper->reader->SetSkipBlankText(true);
  wrapper->reader->SetContentHandler(&wrapper->content);
  wrapper->reader->SetErrorHandler(&wrapper->errors);
  *reader_r = wrapper;
  return MFD_OK;
}

uint32_t MFD_XmlReader_Release(MFD_XmlReader** reader_r) {
  if (!reader_r || !*reader_r) return MFD_OK;
  MFD_XmlReader* wrapper = *reader_r;
  // The cells come from the counted allocator and the wrapper from new, so each goes back by its
  // own route. Either cell can be null after a failed creation.
  if (wrapper->locatorCell) MFD_FREE(wrapper->locatorCell);
  if (wrapper->attributesCell) MFD_FREE(wrapper->attributesCell);
  delete wrapper;
  *reader_r = nullptr;
  return MFD_OK;
}

// Stores the pointer, not a copy: the table has to outlive the parses that use it. Null turns the
// content callbacks off.
uint32_t MFD_XmlReader_SetContentHandler(MFD_XmlReader* reader, MFD_ContentCallbacks* table) {
  if (!reader) return MFD_ERR_PARAM;
  reader->content.table = table;
  return MFD_OK;
}

uint32_t MFD_XmlReader_SetErrorHandler(MFD_XmlReader* reader, MFD_ErrorCallbacks* table) {
  if (!reader) return MFD_ERR_PARAM;
  reader->errors.table = table;
  return MFD_OK;
}

uint32_t MFD_XmlReader_SetUserData(MFD_XmlReader* reader, void* user) {
  if (!reader) return MFD_ERR_PARAM;
  // Each handler has its own copy of the pointer, so all three must change together.
  reader->user = reader->content.user = reader->errors.user = user;
  return MFD_OK;
}

// Unlike the two memory variants, a null argument gives MFD_ERR_INVALID here. Results without a
// case of their own become MFD_ERR_PARAM.
uint32_t MFD_XmlReader_ParseURL(MFD_XmlReader* reader, const MFD_WCHAR* path) {
  if (!reader || !path) return MFD_ERR_INVALID;
  switch (reader->reader->ParseFile(path)) {
    case plat::sax::Result::kOk: return MFD_OK;
    case plat::sax::Result::kInvalidArgument: return MFD_ERR_INVALID;
    case plat::sax::Result::kNotFound: return MFD_ERR_NOTFOUND;
    case plat::sax::Result::kNotWellFormed: return MFD_ERR_XML;
    default: return MFD_ERR_PARAM;
  }
}

uint32_t MFD_XmlReader_ParseBytes(MFD_XmlReader* reader, const void* bytes, size_t size) {
  if (!reader || !bytes) return MFD_ERR_PARAM;
  switch (reader->reader->ParseBytes(bytes, size)) {
    case plat::sax::Result::kOk: return MFD_OK;
    case plat::sax::Result::kNotWellFormed: return MFD_ERR_XML;
    default: return MFD_ERR_PARAM;
  }
}

// Finds the length and encoding of a zero-terminated text, then hands over to
// MFD_XmlReader_ParseBytes. UTF-16 input must end with a zero unit, 8-bit input with a zero byte.
uint32_t MFD_XmlReader_ParseMemory(MFD_XmlReader* reader, const void* text) {
  if (!reader || !text) return MFD_ERR_PARAM;
  const auto* b = static_cast<const unsigned char*>(text);
  // A byte-order mark: UTF-16 up to the zero unit, mark included.
  if (b[0] != 0 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
    // Steps by whole units, because a single zero byte is half of an ordinary character in UTF-16.
    // The bytes FF FE 3C 00 00 00 give n = 4.
    size_t n = 2;
    while (b[n] != 0 || b[n + 1] != 0) n += 2;
    return MFD_XmlReader_ParseBytes(reader, b, n);
  }
  // The count of bytes before the first zero tells the encodings apart, given that markup starts
  // with an ASCII character. "<" is 3C 00 in little-endian UTF-16, giving 1, and 00 3C in
  // big-endian, giving 0; two or more means 8-bit text.
  size_t n8 = 0;
  while (b[n8]) ++n8;
  if (n8 >= 2) return MFD_XmlReader_ParseBytes(reader, b, n8);
  // UTF-16 without a mark: give it one in the text's own byte order.
  size_t units = 0;
  while (b[2 * units] != 0 || b[2 * units + 1] != 0) ++units;
  // Room for the mark and the units; no terminator is needed because the size is passed along.
  auto* bytes = static_cast<unsigned char*>(MFD_ALLOC(2 + 2 * units));
  if (!bytes) return MFD_ERR_PARAM;
  bytes[0] = n8 == 1 ? 0xFF : 0xFE;
  bytes[1] = n8 == 1 ? 0xFE : 0xFF;
  std::memcpy(bytes + 2, b, 2 * units);
  uint32_t r = MFD_XmlReader_ParseBytes(reader, bytes, 2 + 2 * units);
  MFD_FREE(bytes);
  return r;
}

// MFD_ERR_EMPTY covers a null argument as well as a cell outside a start-element callback. On
// failure *length is left untouched.
uint32_t MFD_XmlAttributes_GetLength(const MFD_AttributesCell* cell, int32_t* length) {
  if (!cell || !cell->attributes || !length) return MFD_ERR_EMPTY;
  *length = cell->attributes->Length();
  return MFD_OK;
}

bool MFD_XmlAttributes_HasDeclarations(const MFD_AttributesCell* cell) {
  return cell && cell->attributes && cell->attributes->HasDeclarations();
}

// The name is a view into the reader's data, not a copy, so the caller must not free it. An index
// the attributes refuse gives MFD_ERR_INVALID and leaves the outputs as they were.
uint32_t MFD_XmlAttributes_GetQName(const MFD_AttributesCell* cell, int32_t index, const MFD_WCHAR** name,
                                    int32_t* length) {
  if (!cell || !cell->attributes || !name) return MFD_ERR_EMPTY;
  std::u16string_view v;
  if (!cell->attributes->QName(index, &v)) return MFD_ERR_INVALID;
  *name = v.data();
  if (length) *length = Len(v);
  return MFD_OK;
}

uint32_t MFD_XmlAttributes_GetValue(const MFD_AttributesCell* cell, int32_t index, const MFD_WCHAR** value,
                                    int32_t* length) {
  if (!cell || !cell->attributes || !value) return MFD_ERR_EMPTY;
  std::u16string_view v;
  if (!cell->attributes->Value(index, &v)) return MFD_ERR_INVALID;
  *value = v.data();
  if (length) *length = Len(v);
  return MFD_OK;
}

// Null stands for every failure: no attributes at hand, a null name, or no attribute of that name.
// The result is borrowed, as in the getters above.
const MFD_WCHAR* MFD_XmlAttributes_FindValue(const MFD_AttributesCell* cell, const MFD_WCHAR* qName) {
  if (!cell || !cell->attributes || !qName) return nullptr;
  int index = cell->attributes->IndexOf(qName);
  std::u16string_view v;
  if (index < 0 || !cell->attributes->Value(index, &v)) return nullptr;
  return v.data();
}

// Inside an error callback this is the line of the reported problem, since Call has switched the
// cell to it.
uint32_t MFD_XmlLocator_GetLine(const MFD_LocatorCell* cell, int32_t* line) {
  if (!cell || !cell->locator || !line) return MFD_ERR_EMPTY;
  *line = cell->locator->LineNumber();
  return MFD_OK;
}

uint32_t MFD_XmlLocator_GetColumn(const MFD_LocatorCell* cell, int32_t* column) {
  if (!cell || !cell->locator || !column) return MFD_ERR_EMPTY;
  *column = cell->locator->ColumnNumber();
  return MFD_OK;
}
