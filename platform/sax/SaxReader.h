// A SAX2-style XML reader, as the phone's platform offered one, written over
// expat. It reports element starts and ends with their namespace URI, local
// and qualified names, the attributes (xmlns declarations included), and the
// text between them, joined into one call per run of character data.
//
// Documents may be UTF-8, UTF-16 with a byte-order mark, or an 8-bit
// encoding that the XML declaration names: Shift_JIS (code page 932, with the
// carrier's pictogram rows) and EUC-JP are converted before expat sees them.
// The reader never loads an external entity or DTD, keeps expat's entity
// amplification limits on and bounds nesting depth, text runs and input size.
//
// Every text handed to a handler is valid only during the call and is
// followed by a NUL unit (data()[size()] == 0), so it may be used as a C text.
//
// A reader belongs to one thread at a time; separate readers are independent.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace plat::sax {

// Position of the event being reported; both -1 when unknown.
class Locator {
 public:
  virtual int LineNumber() const = 0;    // 1-based
  virtual int ColumnNumber() const = 0;  // 1-based

 protected:
  ~Locator() = default;
};

// The attributes of one element start, in document order.
class Attributes {
 public:
  virtual int Length() const = 0;
  // False when index is out of range (the out value is then left alone).
  virtual bool QName(int index, std::u16string_view* name) const = 0;
  virtual bool Value(int index, std::u16string_view* value) const = 0;
  // False when no attribute is an xmlns or xmlns:prefix declaration: a
  // caller looking for declarations then need not read the names.
  virtual bool HasDeclarations() const { return true; }
  // Index of the attribute with this qualified name, or -1.
  virtual int IndexOf(std::u16string_view qName) const {
    std::u16string_view name;
    for (int i = 0; QName(i, &name); ++i) {
      if (name == qName) return i;
    }
    return -1;
  }

 protected:
  ~Attributes() = default;
};

// Content events. A callback answering false aborts the parse
// (Result::kAborted); nothing further is delivered.
class ContentHandler {
 public:
  virtual ~ContentHandler() = default;
  // Called once, before StartDocument; the locator lives until the parse ends.
  virtual void SetDocumentLocator(const Locator* locator) {}
  virtual bool StartDocument() { return true; }
  // Only after the whole document was read without error.
  virtual bool EndDocument() { return true; }
  // uri is empty when the element has no namespace (or an undeclared prefix,
  // which is left to the caller to judge).
  virtual bool StartElement(std::u16string_view uri, std::u16string_view localName,
                            std::u16string_view qName, const Attributes& attributes) {
    return true;
  }
  virtual bool EndElement(std::u16string_view uri, std::u16string_view localName,
                          std::u16string_view qName) {
    return true;
  }
  virtual bool Characters(std::u16string_view text) { return true; }
};

// Problems with the document. FatalError ends the parse whatever it answers;
// for Error and Warning an answer of false aborts it.
class ErrorHandler {
 public:
  virtual ~ErrorHandler() = default;
  virtual bool Error(std::u16string_view message, const Locator& where) { return true; }
  virtual bool FatalError(std::u16string_view message, const Locator& where) { return false; }
  virtual bool Warning(std::u16string_view message, const Locator& where) { return true; }
};

enum class Result {
  kOk,
  kInvalidArgument,  // no data pointer, or a path the file layer refuses
  kNotFound,         // the file does not exist
  kNotWellFormed,    // the document is not well-formed XML (or not in its encoding)
  kLimitExceeded,    // nesting, text or input size over the limits
  kAborted,          // a handler answered false
  kFailed,           // read error or out of memory
};

// Bounds for documents from the network.
struct Limits {
  size_t maxInputBytes = 16u << 20;
  int maxDepth = 256;
  size_t maxTextUnits = 1u << 20;  // one joined run of character data
};

class SaxReader {
 public:
  // Null when out of memory.
  static std::unique_ptr<SaxReader> Create();
  virtual ~SaxReader() = default;

  // Handlers are not owned; null removes them.
  virtual void SetContentHandler(ContentHandler* handler) = 0;
  virtual void SetErrorHandler(ErrorHandler* handler) = 0;
  virtual void SetLimits(const Limits& limits) = 0;
  // When on, a run of character data made only of spaces, tabs, CRs and LFs
  // (the layout between elements) is not reported. Off by default.
  virtual void SetSkipBlankText(bool skip) = 0;

  // Parses a whole file named by device path (platform/files/Files.h).
  virtual Result ParseFile(std::u16string_view devicePath) = 0;
  // Parses a document held in memory (size bytes, no terminator needed).
  virtual Result ParseBytes(const void* data, size_t size) = 0;
};

}  // namespace plat::sax
