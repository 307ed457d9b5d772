// The SAX reader over expat. Expat's own namespace processing is off so that
// qualified names and xmlns attributes reach the handlers as written; the
// prefixes are resolved here from a stack of declarations.
#include "platform/sax/SaxReader.h"

#include <expat.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/text/CodePage.h"

namespace plat::sax {
namespace {

// Start gives this to the prefix xml without looking at the declarations.
constexpr char16_t kXmlNamespace[] = u"http://www.w3.org/XML/1998/namespace";

// A growable UTF-16 buffer that is always NUL-terminated. Unlike
// std::u16string it does not zero what it is about to overwrite, which
// matters at one conversion per name, attribute and text run.
class WideBuf {
 public:
  WideBuf() = default;
  WideBuf(const WideBuf&) = delete;
  WideBuf& operator=(const WideBuf&) = delete;
  // The heap block changes hands but stays where it is, so views into it survive a move.
  // Frame::local relies on this when frames_ grows.
  WideBuf(WideBuf&& o) noexcept : data_(o.data_), size_(o.size_), cap_(o.cap_) { o.data_ = nullptr, o.size_ = o.cap_ = 0; }
  ~WideBuf() { std::free(data_); }

  // Keeps the memory, so a buffer used again for the next name or text run seldom allocates.
  void clear() {
    size_ = 0;
    if (data_) data_[0] = 0;
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::u16string_view view() const { return data_ ? std::u16string_view(data_, size_) : std::u16string_view(u""); }

  // Expat hands out valid UTF-8 only, so no error paths are needed here.
  void AppendUtf8(const char* s, size_t n) {
    // One to three bytes give one unit and four bytes give two, so n bytes need at most n units,
    // plus one for the NUL. The loop below can therefore write without checking for room.
    Reserve(size_ + n + 1);  // never more units than bytes
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    const auto* end = p + n;
    char16_t* w = data_ + size_;
    while (p < end) {
      unsigned c = *p;
      if (c < 0x80) {
        *w++ = static_cast<char16_t>(c);
        ++p;
      } else if ((c & 0xF0) == 0xE0) {
        // Japanese text is mostly 3-byte sequences: take a run of them in
        // one loop.
        do {
          *w++ = static_cast<char16_t>((c & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
          // For example E3 81 82 gives 0x3000 | 0x40 | 0x02 = U+3042. The loop condition also
          // reloads c, which the next pass uses.
          p += 3;
        } while (p < end && ((c = *p) & 0xF0) == 0xE0);
      } else if (c < 0xE0) {
        *w++ = static_cast<char16_t>((c & 0x1F) << 6 | (p[1] & 0x3F));
        p += 2;
      } else {
        unsigned cp = (c & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
        // What is left above the BMP is 20 bits, ten for each surrogate. F0 9F 98 80 is U+1F600;
        // less 0x10000 that is 0xF600, which gives D83D and DE00.
        cp -= 0x10000;
        *w++ = static_cast<char16_t>(0xD800 | cp >> 10);
        *w++ = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
        p += 4;
      }
    }
    size_ = static_cast<size_t>(w - data_);
    data_[size_] = 0;
  }
  // A NUL-terminated text; names are short and mostly ASCII, so they are
  // copied in one pass without measuring them first.
  void AssignUtf8(const char* s) {
    // Makes sure there is a buffer even for an empty text, so the writes below have somewhere to
    // go. A fresh buffer gets 128 units, since Reserve doubles the request.
    Reserve(64);
    const size_t room = cap_ - 1;
    size_t n = 0;
    for (unsigned char c; n < room && (c = static_cast<unsigned char>(s[n])) != 0 && c < 0x80; ++n) data_[n] = c;
    size_ = n;
    // The ASCII pass stopped early, at a byte of 0x80 or more or at a full buffer. size_ is
    // already n, so AppendUtf8 carries on from there and grows the buffer if needed.
    if (s[n]) {
      AppendUtf8(s + n, std::strlen(s + n));
    } else {
      data_[size_] = 0;
    }
  }

 private:
  void Reserve(size_t units) {
    if (units <= cap_) return;
    size_t cap = units < 32 ? 32 : units * 2;
    // realloc keeps the units already written, which AppendUtf8 depends on. If it fails, data_
    // still owns the old block and the destructor frees it. The bad_alloc is caught in the expat
    // callbacks, which turn it into kFailed.
    auto* grown = static_cast<char16_t*>(std::realloc(data_, cap * sizeof(char16_t)));
    if (!grown) throw std::bad_alloc();
    data_ = grown;
    cap_ = cap;
  }

  char16_t* data_ = nullptr;
  size_t size_ = 0, cap_ = 0;
};

std::u16string Wide(const char* ascii) {
  WideBuf w;
  w.AssignUtf8(ascii);
  return std::u16string(w.view());
}

// A position that does not change, for errors reported while no expat parser exists. Line and
// column are -1 where there is no place to name, as when a file cannot be opened.
class FixedLocator final : public Locator {
 public:
  FixedLocator(int line, int column) : line_(line), column_(column) {}
  int LineNumber() const override { return line_; }
  int ColumnNumber() const override { return column_; }

 private:
  int line_, column_;
};

// Line and column (1-based) of a byte offset, for errors found before expat.
FixedLocator PositionOf(const char* data, size_t offset) {
  int line = 1, column = 1;
  for (size_t i = 0; i < offset; ++i) {
    if (data[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return FixedLocator(line, column);
}

// Which way Run takes: kAsIs leaves the encoding to expat, kUtf16 names it to expat, and the two
// Japanese ones are converted to UTF-8 first.
enum class Encoding { kAsIs, kUtf16, kShiftJis, kEucJp };

// Only a is folded, and only its ASCII letters, so b must be given in lower case.
bool EqualNoCase(std::string_view a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// The encoding pseudo-attribute of an 8-bit document's XML declaration.
std::string_view DeclaredEncoding(const char* data, size_t size) {
  // A declaration that does not end within the first 512 bytes counts as none, and the document is
  // then left to expat.
  std::string_view head(data, size < 512 ? size : 512);
  if (head.substr(0, 5) != "<?xml") return {};
  size_t end = head.find("?>");
  if (end == std::string_view::npos) return {};
  std::string_view decl = head.substr(0, end);
  size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  // Eight is the length of "encoding". In <?xml version="1.0" encoding="Shift_JIS"?> the word is
  // at 20, so i starts on the = at 28, the name begins at 30 and the closing quote is at 39.
  size_t i = at + 8;
  auto skip = [&] {
    while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
  };
  skip();
  if (i >= decl.size() || decl[i] != '=') return {};
  ++i;
  skip();
  if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return {};
  // The name ends at the same kind of quote that opened it.
  char quote = decl[i++];
  size_t close = decl.find(quote, i);
  if (close == std::string_view::npos) return {};
  return decl.substr(i, close - i);
}

Encoding Sniff(const char* data, size_t size) {
  // The byte order mark is looked at first, because a UTF-16 document cannot be searched for an
  // 8-bit declaration.
  if (size >= 2) {
    auto b0 = static_cast<unsigned char>(data[0]), b1 = static_cast<unsigned char>(data[1]);
    if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) return Encoding::kUtf16;
  }
  // An empty name, from a missing or malformed declaration, equals none of the names below and
  // ends as kAsIs.
  std::string_view name = DeclaredEncoding(data, size);
  for (const char* n : {"shift_jis", "shift-jis", "sjis", "x-sjis", "windows-31j", "cp932", "ms_kanji",
                        "csshiftjis"}) {
    if (EqualNoCase(name, n)) return Encoding::kShiftJis;
  }
  for (const char* n : {"euc-jp", "eucjp", "x-euc-jp", "cseucpkdfmtjapanese"}) {
    if (EqualNoCase(name, n)) return Encoding::kEucJp;
  }
  return Encoding::kAsIs;
}

// Shift_JIS to UTF-8 through code page 932. On a bad byte sequence returns
// false with *badOffset at the first character that failed.
bool ShiftJisToUtf8(const char* data, size_t size, std::string* out, size_t* badOffset) {
  std::u16string wide;
  wide.reserve(size);
  size_t i = 0;
  // Convert in slices that end on a character boundary, so a failure can be
  // placed and no int overflows.
  while (i < size) {
    // n grows by whole characters, so it can pass 65536 by one: 65535 single bytes followed by a
    // two-byte character make a slice of 65537.
    size_t n = 0;
    while (i + n < size && n < 65536) n += IsDBCSLeadByte(static_cast<uint8_t>(data[i + n])) ? 2 : 1;
    // Only a lead byte at the very end of the data, with no second byte, takes the slice past the
    // end.
    if (i + n > size) {
      *badOffset = size - 1;
      return false;
    }
    size_t base = wide.size();
    // A character gives no more units than it has bytes, so n units are enough; the string is cut
    // to the real count after the call.
    wide.resize(base + n);
    int got = MultiByteToWideChar(CP_932, MB_ERR_INVALID_CHARS, data + i, static_cast<int>(n),
                                  wide.data() + base, static_cast<int>(n));
    // The slice is never empty, so zero means failure and not an empty result. The call does not
    // say where it failed, so the slice is converted again one character at a time.
    if (got == 0) {
      // Find the failing character within the slice.
      size_t j = i;
      while (j < i + n) {
        int clen = IsDBCSLeadByte(static_cast<uint8_t>(data[j])) ? 2 : 1;
        char16_t u;
        if (MultiByteToWideChar(CP_932, MB_ERR_INVALID_CHARS, data + j, clen, &u, 1) == 0) break;
        j += static_cast<size_t>(clen);
      }
      *badOffset = j;
      return false;
    }
    wide.resize(base + static_cast<size_t>(got));
    i += n;
  }
  *out = WideToUtf8(wide);
  return true;
}

bool EucJpToUtf8(const char* data, size_t size, std::string* out, size_t* badOffset) {
  iconv_t cd = iconv_open("UTF-8", "EUC-JP");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    *badOffset = 0;
    return false;
  }
  // Two EUC-JP bytes usually become three in UTF-8, hence half as much again: 100 bytes of input
  // get 166. The E2BIG branch covers input that needs more.
  out->resize(size * 3 / 2 + 16);
  // iconv takes a non-const pointer but does not write to the input.
  char* in = const_cast<char*>(data);
  size_t inLeft = size;
  char* o = out->data();
  size_t outLeft = out->size();
  bool ok = true;
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) {
      // iconv has moved in and o past what it converted, so the loop can go on from there. resize
      // may move the string, so o is worked out again from its offset.
      size_t used = static_cast<size_t>(o - out->data());
      out->resize(out->size() * 2);
      o = out->data() + used;
      outLeft = out->size() - used;
      continue;
    }
    ok = false;  // EILSEQ or EINVAL (cut off)
    break;
  }
  iconv_close(cd);
  if (!ok) {
    *badOffset = size - inLeft;
    return false;
  }
  out->resize(static_cast<size_t>(o - out->data()));
  return true;
}

// Follows expat's current position during a parse. RunExpat clears the parser before freeing it,
// so a handler that keeps the locator reads -1 afterwards and not freed memory.
class ExpatLocator final : public Locator {
 public:
  XML_Parser parser = nullptr;
  int LineNumber() const override {
    return parser ? static_cast<int>(XML_GetCurrentLineNumber(parser)) : -1;
  }
  int ColumnNumber() const override {
    // Expat counts columns from 0, the Locator from 1.
    return parser ? static_cast<int>(XML_GetCurrentColumnNumber(parser)) + 1 : -1;
  }
};

// Attributes are converted to UTF-16 only when a handler asks for them:
// most elements of a feed carry attributes that nobody reads.
class AttributeList final : public Attributes {
 public:
  // Points at expat's array of alternating names and values, which lasts only for the start
  // callback. The vectors never shrink, so their buffers serve later elements; clearing the first
  // count * 2 flags makes Get convert afresh.
  void Reset(const XML_Char** atts, int count, bool declarations) {
    atts_ = atts;
    count_ = count;
    declarations_ = declarations;
    if (ready_.size() < static_cast<size_t>(count) * 2) {
      ready_.resize(static_cast<size_t>(count) * 2);
      texts_.resize(static_cast<size_t>(count) * 2);
    }
    std::fill(ready_.begin(), ready_.begin() + count * 2, 0);
  }
  int Length() const override { return count_; }
  bool QName(int index, std::u16string_view* name) const override { return Get(index, 0, name); }
  bool Value(int index, std::u16string_view* value) const override { return Get(index, 1, value); }
  bool HasDeclarations() const override { return declarations_; }
  // An ASCII name (as every name a caller looks up is) is compared with the
  // UTF-8 names as they stand, so no name is converted to be looked at.
  int IndexOf(std::u16string_view qName) const override {
    for (char16_t c : qName) {
      if (c >= 0x80) return Attributes::IndexOf(qName);
    }
    for (int i = 0; i < count_; ++i) {
      const char* name = atts_[2 * i];
      size_t j = 0;
      while (j < qName.size() && static_cast<unsigned char>(name[j]) == qName[j]) ++j;
      // Both must end together, so "id" does not match an attribute "idx".
      if (j == qName.size() && name[j] == 0) return i;
    }
    return -1;
  }

 private:
  bool Get(int index, int which, std::u16string_view* out) const {
    if (index < 0 || index >= count_) return false;
    // Slots follow the layout of atts_: the name of attribute 1 is slot 2 and its value slot 3.
    // The view handed out points into texts_ and holds until the slot is converted again for a
    // later element.
    size_t k = static_cast<size_t>(index) * 2 + static_cast<size_t>(which);
    if (!ready_[k]) {
      texts_[k].AssignUtf8(atts_[k]);
      ready_[k] = 1;
    }
    *out = texts_[k].view();
    return true;
  }

  const XML_Char** atts_ = nullptr;
  int count_ = 0;
  bool declarations_ = false;
  mutable std::vector<uint8_t> ready_;
  mutable std::vector<WideBuf> texts_;
};

// One xmlns attribute in force. depth is that of the element carrying it, by which End knows when
// to drop it.
struct Binding {
  std::u16string prefix;  // empty for a default declaration
  std::u16string uri;
  int depth;
};

// Parses one document at a time: ParseFile and ParseBytes check the size, Run settles the
// encoding, and RunExpat drives expat, whose callbacks feed the content handler. A handler that
// returns false, a limit or a lack of memory goes through Stop, which records the result for
// RunExpat to return.
class ExpatReader final : public SaxReader {
 public:
  void SetContentHandler(ContentHandler* handler) override { content_ = handler; }
  void SetErrorHandler(ErrorHandler* handler) override { errors_ = handler; }
  void SetLimits(const Limits& limits) override { limits_ = limits; }
  void SetSkipBlankText(bool skip) override { skipBlank_ = skip; }

  Result ParseFile(std::u16string_view devicePath) override;
  Result ParseBytes(const void* data, size_t size) override;

 private:
  Result Run(const char* data, size_t size);
  Result RunExpat(const char* data, size_t size, const char* encoding);
  void Stop(Result why);
  bool Fatal(const char* message, const Locator& where);
  bool FlushText();
  const std::u16string* Resolve(std::u16string_view prefix) const;
  void SplitName(std::u16string_view qname, std::u16string_view* prefix, std::u16string_view* local) const;

  static void OnStart(void* self, const XML_Char* name, const XML_Char** atts);
  static void OnEnd(void* self, const XML_Char* name);
  static void OnText(void* self, const XML_Char* s, int len);
  void Start(const XML_Char* name, const XML_Char** atts);
  void End(const XML_Char* name);

  ContentHandler* content_ = nullptr;
  ErrorHandler* errors_ = nullptr;
  Limits limits_;
  bool skipBlank_ = false;

  // One parse.
  XML_Parser parser_ = nullptr;
  ExpatLocator locator_;
  Result stopped_ = Result::kOk;
  int depth_ = 0;
  std::deque<Binding> bindings_;  // a deque: frames point into it
  // One open element. Frames above depth_ are left over from closed elements and are kept for
  // their buffers.
  struct Frame {
    WideBuf qName;
    std::u16string_view local;  // within qName
    const std::u16string* uri;
  };
  std::vector<Frame> frames_;
  AttributeList attrs_;
  WideBuf text_;
  bool textBlank_ = true;  // text_ holds only spaces, tabs, CRs and LFs
};

Result ExpatReader::ParseFile(std::u16string_view devicePath) {
  std::FILE* f = WFopen(devicePath, u"rb");
  if (!f) {
    // Read at once, before another call can change the last error.
    uint32_t err = GetLastError();
    Result r = (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) ? Result::kNotFound
               : err == ERROR_INVALID_NAME                                    ? Result::kInvalidArgument
                                                                              : Result::kFailed;
    Fatal(r == Result::kNotFound ? "the file was not found" : "the file cannot be opened", FixedLocator(-1, -1));
    return r;
  }
  std::string data;
  char buf[16384];
  size_t n;
  bool tooLarge = false;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    // Checked before appending, so data never holds more than the limit.
    if (data.size() + n > limits_.maxInputBytes) {
      tooLarge = true;
      break;
    }
    data.append(buf, n);
  }
  bool readError = std::ferror(f) != 0;
  std::fclose(f);
  if (tooLarge) {
    Fatal("the document is too large", FixedLocator(-1, -1));
    return Result::kLimitExceeded;
  }
  if (readError) {
    Fatal("the file cannot be read", FixedLocator(-1, -1));
    return Result::kFailed;
  }
  return Run(data.data(), data.size());
}

Result ExpatReader::ParseBytes(const void* data, size_t size) {
  // A null pointer is refused even with size 0, and the error handler is not told.
  if (!data) return Result::kInvalidArgument;
  if (size > limits_.maxInputBytes) {
    Fatal("the document is too large", FixedLocator(-1, -1));
    return Result::kLimitExceeded;
  }
  return Run(static_cast<const char*>(data), size);
}

// Only reports. It neither stops expat nor sets the result, so callers do that themselves.
bool ExpatReader::Fatal(const char* message, const Locator& where) {
  if (errors_) errors_->FatalError(Wide(message), where);
  return false;
}

Result ExpatReader::Run(const char* data, size_t size) {
  std::string converted;
  size_t bad = 0;
  switch (Sniff(data, size)) {
    case Encoding::kAsIs:
      return RunExpat(data, size, nullptr);
    case Encoding::kUtf16:
      // A BOM decides, whatever the declaration says.
      return RunExpat(data, size, "UTF-16");
    case Encoding::kShiftJis:
      if (!ShiftJisToUtf8(data, size, &converted, &bad)) break;
      // The converted text still carries its old declaration, such as Shift_JIS. Naming UTF-8 here
      // makes expat ignore it.
      return RunExpat(converted.data(), converted.size(), "UTF-8");
    case Encoding::kEucJp:
      if (!EucJpToUtf8(data, size, &converted, &bad)) break;
      return RunExpat(converted.data(), converted.size(), "UTF-8");
  }
  // Reached only by the breaks above. bad is an offset into the original data, so the position is
  // counted there and not in the converted text.
  Fatal("invalid character for the declared encoding", PositionOf(data, bad));
  return Result::kNotWellFormed;
}

Result ExpatReader::RunExpat(const char* data, size_t size, const char* encoding) {
  XML_Parser p = XML_ParserCreate(encoding);
  if (!p) return Result::kFailed;
  parser_ = p;
  locator_.parser = p;
  stopped_ = Result::kOk;
  depth_ = 0;
  bindings_.clear();
  text_.clear();
  textBlank_ = true;
  XML_SetUserData(p, this);
  XML_SetElementHandler(p, &ExpatReader::OnStart, &ExpatReader::OnEnd);
  XML_SetCharacterDataHandler(p, &ExpatReader::OnText);
  // No external entity handler is set, so expat skips external entities and
  // never reads an external DTD.
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
#ifdef XML_DTD
  // Limits entity expansion: once more than 1 MiB has been processed, output beyond 100 times the
  // direct input fails the parse.
  XML_SetBillionLaughsAttackProtectionMaximumAmplification(p, 100.0f);
  XML_SetBillionLaughsAttackProtectionActivationThreshold(p, 1u << 20);
#endif

  Result result = Result::kOk;
  if (content_) content_->SetDocumentLocator(&locator_);
  if (content_ && !content_->StartDocument()) {
    result = Result::kAborted;
  } else {
    XML_Status status = XML_STATUS_OK;
    size_t off = 0;
    do {
      // XML_Parse takes an int length, so the input goes in pieces of at most 1 GiB. Empty input
      // still makes one final call, which lets expat report that there is no element.
      size_t n = size - off < (1u << 30) ? size - off : (1u << 30);
      bool last = off + n == size;
      status = XML_Parse(p, data + off, static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
      off += n;
    } while (status == XML_STATUS_OK && off < size);
    // Tested before status, because stopping the parser also makes XML_Parse return an error. The
    // first reason wins, and the handler is not sent a second message about the abort.
    if (stopped_ != Result::kOk) {
      result = stopped_;
    } else if (status != XML_STATUS_OK) {
      std::u16string message = Wide(XML_ErrorString(XML_GetErrorCode(p)));
      if (errors_) errors_->FatalError(message, locator_);
      result = Result::kNotWellFormed;
    } else if (!FlushText()) {
      result = stopped_ != Result::kOk ? stopped_ : Result::kAborted;
    } else if (content_ && !content_->EndDocument()) {
      result = Result::kAborted;
    }
  }
  locator_.parser = nullptr;
  parser_ = nullptr;
  XML_ParserFree(p);
  bindings_.clear();
  return result;
}

void ExpatReader::Stop(Result why) {
  // The first reason is kept; a later one is usually a consequence of it.
  if (stopped_ == Result::kOk) stopped_ = why;
  XML_StopParser(parser_, XML_FALSE);
}

// Hands over the text gathered since the last tag. Expat delivers one run in several pieces, and
// comments have no handler here, so a<!-- x -->b arrives as a single "ab". False means the parse
// has been stopped, and the caller must return at once.
bool ExpatReader::FlushText() {
  if (text_.empty()) return true;
  bool go = (skipBlank_ && textBlank_) || !content_ || content_->Characters(text_.view());
  text_.clear();
  textBlank_ = true;
  if (!go) Stop(Result::kAborted);
  return go;
}

const std::u16string* ExpatReader::Resolve(std::u16string_view prefix) const {
  // Newest first, so an inner declaration hides an outer one for the same prefix. An unprefixed
  // name has an empty prefix and so finds the default declaration.
  for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
    if (it->prefix == prefix) return &it->uri;
  }
  return nullptr;
}

void ExpatReader::SplitName(std::u16string_view qname, std::u16string_view* prefix,
                            std::u16string_view* local) const {
  size_t colon = qname.find(u':');
  if (colon == std::u16string_view::npos) {
    *prefix = {};
    *local = qname;
  } else {
    *prefix = qname.substr(0, colon);
    *local = qname.substr(colon + 1);
  }
}

void ExpatReader::OnStart(void* self, const XML_Char* name, const XML_Char** atts) {
  auto* r = static_cast<ExpatReader*>(self);
  // Expat may still make a few callbacks after being stopped, and they must not reach the handler.
  if (r->stopped_ != Result::kOk) return;
  // An exception must not unwind through expat's C code, so running out of memory becomes a result
  // here.
  try {
    r->Start(name, atts);
  } catch (const std::bad_alloc&) {
    r->Stop(Result::kFailed);
  }
}

void ExpatReader::OnEnd(void* self, const XML_Char* name) {
  auto* r = static_cast<ExpatReader*>(self);
  if (r->stopped_ != Result::kOk) return;
  try {
    r->End(name);
  } catch (const std::bad_alloc&) {
    r->Stop(Result::kFailed);
  }
}

void ExpatReader::OnText(void* self, const XML_Char* s, int len) {
  auto* r = static_cast<ExpatReader*>(self);
  if (r->stopped_ != Result::kOk) return;
  try {
    // len counts bytes, which are never fewer than the units they become, so text_ cannot grow
    // past the limit.
    if (r->text_.size() + static_cast<size_t>(len) > r->limits_.maxTextUnits) {
      r->Fatal("the text is too long", r->locator_);
      r->Stop(Result::kLimitExceeded);
      return;
    }
    // Once a piece holds anything else, the run stays non-blank until FlushText resets the flag.
    if (r->textBlank_) {
      int i = 0;
      while (i < len && (s[i] == ' ' || s[i] == '\n' || s[i] == '\t' || s[i] == '\r')) ++i;
      r->textBlank_ = i == len;
    }
    r->text_.AppendUtf8(s, static_cast<size_t>(len));
  } catch (const std::bad_alloc&) {
    r->Stop(Result::kFailed);
  }
}

void ExpatReader::Start(const XML_Char* name, const XML_Char** atts) {
  // Text before this tag belongs to the parent, so it goes out before the depth and the bindings
  // change.
  if (!FlushText()) return;
  if (++depth_ > limits_.maxDepth) {
    Fatal("the elements are nested too deeply", locator_);
    Stop(Result::kLimitExceeded);
    return;
  }
  int count = 0;
  for (const XML_Char** a = atts; a[0]; a += 2) ++count;
  bool declarations = false;
  for (int i = 0; i < count; ++i) {
    const char* n = atts[2 * i];
    // Takes "xmlns" itself and "xmlns:a", but not a name such as "xmlnsfoo".
    if (std::strncmp(n, "xmlns", 5) != 0 || (n[5] != 0 && n[5] != ':')) continue;
    declarations = true;
    WideBuf prefix, uri;
    // Six skips "xmlns:". The bindings are added before the element's own name is resolved, so
    // <a:b xmlns:a="urn:x"> finds its own declaration.
    prefix.AssignUtf8(n[5] ? n + 6 : "");
    uri.AssignUtf8(atts[2 * i + 1]);
    bindings_.push_back(Binding{std::u16string(prefix.view()), std::u16string(uri.view()), depth_});
  }
  attrs_.Reset(atts, count, declarations);
  // The name and namespace are kept per depth, so the end needs neither a
  // second conversion nor a second look-up.
  if (frames_.size() < static_cast<size_t>(depth_)) frames_.resize(static_cast<size_t>(depth_));
  Frame& f = frames_[static_cast<size_t>(depth_ - 1)];
  f.qName.AssignUtf8(name);
  std::u16string_view prefix;
  SplitName(f.qName.view(), &prefix, &f.local);
  static const std::u16string kXml(kXmlNamespace);
  // Static, because the frame keeps a pointer to it until End. An undeclared prefix is not an
  // error: the handler gets an empty namespace and the name as written.
  static const std::u16string kNone;
  f.uri = prefix == u"xml" ? &kXml : Resolve(prefix);
  if (!f.uri) f.uri = &kNone;
  if (content_ && !content_->StartElement(*f.uri, f.local, f.qName.view(), attrs_)) Stop(Result::kAborted);
}

void ExpatReader::End(const XML_Char*) {
  if (!FlushText()) return;
  const Frame& f = frames_[static_cast<size_t>(depth_ - 1)];
  // Must come before the bindings are dropped, since f.uri may point into one of them. Stop waits
  // until the depth is back in step.
  bool go = !content_ || content_->EndElement(*f.uri, f.local, f.qName.view());
  while (!bindings_.empty() && bindings_.back().depth == depth_) bindings_.pop_back();
  --depth_;
  if (!go) Stop(Result::kAborted);
}

}  // namespace

std::unique_ptr<SaxReader> SaxReader::Create() {
  // Gives a null pointer when there is no memory for the reader.
  return std::unique_ptr<SaxReader>(new (std::nothrow) ExpatReader());
}

}  // namespace plat::sax
