// One parse run: reader set-up, version detection, namespace scoping, text
// accumulation and the assembly of channel and items into the document.
#include "corvane/feed/src/mfd_rssparser.h"

#include "corvane/feed/src/mfd_chain_private.h"
#include "corvane/feed/src/mfd_private.h"
#include "corvane/feed/src/mfd_rssnamespace.h"
#include "corvane/feed/src/mfd_rssparserImpl090.h"
#include "corvane/feed/src/mfd_rssparserImpl091.h"
#include "corvane/feed/src/mfd_rssparserImpl100.h"
#include "corvane/feed/src/mfd_rssparserImpl200.h"
#include "corvane/feed/src/mfd_rssparserImplCSD.h"
#include "corvane/feed/src/mfd_rssparser_private.h"
#include "corvane/feed/src/mfd_str.h"
#include "corvane/feed/src/mfd_xmlhandler.h"

#undef MFD_MODULE
// Runs one parse from source to filled document. Run creates the parser state and a reader that
// passes this state to each callback. DefaultStartElement inspects the first elements, selects a
// dialect, swaps that dialect's callbacks into the table and forwards the current element to it.
// The Begin, End and Finish helpers bracket start, text and end events with the shared namespace
// and text handling. StartDocument makes the channel and EndDocument moves it into the document.
// Nothing here clears errorFlag once it is set, and Run then answers failure.
#define MFD_MODULE ".\\src\\mfd_rssparser"

// The trailing # or / is part of each namespace name; a URI without it names a different
// namespace.
const MFD_WCHAR kMfdRdfNamespace[] = u"http://www.w3.org/1999/02/22-rdf-syntax-ns#";
const MFD_WCHAR kMfdRss09Namespace[] = u"http://my.netscape.com/rdf/simple/0.9/";
const MFD_WCHAR kMfdRss10Namespace[] = u"http://purl.org/rss/1.0/";
const MFD_WCHAR kMfdDublinCoreNamespace[] = u"http://purl.org/dc/elements/1.1/";
const MFD_WCHAR kMfdSyndicationNamespace[] = u"http://purl.org/rss/1.0/modules/syndication/";
// The channel-set namespaces belong to the feed service; these are ours.
const MFD_WCHAR kMfdChannelSet10Namespace[] = u"http://corvane.invalid/ns/channelset/1.0/";
const MFD_WCHAR kMfdChannelSet20Namespace[] = u"http://corvane.invalid/ns/channelset/2.0/";

using mfd_parser::Eq;

namespace {

enum class Source { kPath, kMemory, kBytes };

// The list stores record pointers, so each elem is the address of such a pointer. The records are
// destroyed first because they are reached through the nodes.
void DestroyNamespaces(MFD_List** list) {
  if (!*list) return;
  for (MFD_ListNode* n = (*list)->head; n; n = n->next) {
    MFD_RssNamespace_Destroy(static_cast<MFD_RssNamespace**>(n->elem));
  }
  MFD_List_Destroy(list);
}

// The dialect pointer carries no type of its own; version alone tells which Destroy fits it. Call
// this while version still names the dialect that made the object. Versions 0 and 7 have none.
void ReleaseDialect(MFD_RssParser* p) {
  switch (p->version) {
    case 1: MFD_RssParserImpl090_Destroy(&p->dialect); break;
    case 2: MFD_RssParserImpl091_Destroy(&p->dialect); break;
    case 3: MFD_RssParserImpl100_Destroy(&p->dialect); break;
    case 4: MFD_RssParserImpl200_Destroy(&p->dialect); break;
    case 5:
    case 6: MFD_RssParserImplCSD_Destroy(&p->dialect); break;
    default: break;
  }
  p->dialect = nullptr;
}

// Appends a namespace record to a list; the record is destroyed on failure.
bool AppendNamespace(MFD_List* list, MFD_RssNamespace* ns) {
  // The lists are created for pointer-sized elements, hence the address of ns rather than ns
  // itself.
  if (MFD_List_Append(list, &ns) == 0) return true;
  MFD_RssNamespace_Destroy(&ns);
  return false;
}

// Length of a qualified name's prefix (0 without a colon).
size_t PrefixLength(const MFD_WCHAR* qName) {
  // For dc:title this gives 2. A name that starts with a colon also gives 0, so callers test
  // whether qName[length] is a colon to tell a prefixed name from a plain one.
  for (size_t i = 0; qName[i]; ++i) {
    if (qName[i] == u':') return i;
  }
  return 0;
}

// The same from the colon position the reader's lengths give.
size_t PrefixLength(const MFD_WCHAR* qName, int32_t colon) {
  // A position of -1 means there is no colon. Any other position is trusted only if a colon really
  // stands there, else the name is scanned; a position past the end of qName must not be passed.
  if (colon == -1) return 0;
  if (colon >= 0 && qName[colon] == u':') return static_cast<size_t>(colon);
  return PrefixLength(qName);
}

// Compares a stored prefix with the first length units of qName. A shorter prefix fails inside the
// loop at its terminator, and a longer one fails at the last test: dcx against dc:title with
// length 2 leaves x where the terminator should be. A null prefix counts as empty.
bool PrefixEquals(const MFD_WCHAR* prefix, const MFD_WCHAR* qName, size_t length) {
  if (!prefix) return length == 0;
  for (size_t i = 0; i < length; ++i) {
    if (prefix[i] != qName[i]) return false;
  }
  return prefix[length] == 0;
}

uint32_t Run(MFD_RssDocument* document, const void* source, size_t size, Source kind) {
  MFD_RssParser* parser = nullptr;
  uint32_t r = MFD_RssParser_Create(&parser, document);
  if (r != MFD_OK) return MFD_ERR_NOMEMORY;
  MFD_XmlReader* reader = nullptr;
  r = MFD_XmlReader_Create(&reader);
  if (r == MFD_OK) {
    // The reader gets the address of the parser's own tables, which is why a later Install takes
    // effect in the middle of a parse.
    MFD_XmlReader_SetContentHandler(reader, parser->handler->content);
    MFD_XmlReader_SetErrorHandler(reader, parser->handler->errors);
    MFD_XmlReader_SetUserData(reader, parser);
    switch (kind) {
      case Source::kPath: r = MFD_XmlReader_ParseURL(reader, static_cast<const MFD_WCHAR*>(source)); break;
      case Source::kMemory: r = MFD_XmlReader_ParseMemory(reader, source); break;
      case Source::kBytes: r = MFD_XmlReader_ParseBytes(reader, source, size); break;
    }
  }
  if (reader) {
    // The tables and the user data belong to the parser, which is destroyed below, so the reader
    // is detached from them before it is released.
    MFD_XmlReader_SetContentHandler(reader, nullptr);
    MFD_XmlReader_SetErrorHandler(reader, nullptr);
    MFD_XmlReader_SetUserData(reader, nullptr);
    MFD_XmlReader_Release(&reader);
  }
  // The callbacks here answer 0 even after an error, so the reader may report success although
  // errorFlag is set. Both are checked, and the flag has to be read before the parser is
  // destroyed. Each kind of failure becomes the same code; the details are in the document's error
  // list.
  bool failed = r != MFD_OK || parser->errorFlag;
  MFD_RssParser_Destroy(&parser);
  return failed ? MFD_ERR_NOMEMORY : MFD_OK;
}

}  // namespace

uint32_t MFD_RssParser_Parse(MFD_RssDocument* document, const void* source, int mode) {
  if (!document || !source || (mode != MFD_PARSE_PATH && mode != MFD_PARSE_MEMORY)) return MFD_ERR_PARAM;
  // The size is used only for Source::kBytes, so 0 is a mere placeholder here.
  return Run(document, source, 0, mode == MFD_PARSE_PATH ? Source::kPath : Source::kMemory);
}

uint32_t MFD_RssParser_ParseBytes(MFD_RssDocument* document, const void* bytes, size_t size) {
  if (!document || !bytes) return MFD_ERR_PARAM;
  return Run(document, bytes, size, Source::kBytes);
}

uint32_t MFD_RssParser_Create(MFD_RssParser** parser_r, MFD_RssDocument* document) {
  if (!parser_r || *parser_r || !document) return MFD_ERR_PARAM;
  MFD_RssParser* p = MFD_NEW(MFD_RssParser);
  if (!p) return MFD_ERR_NOMEMORY;
  // The document is borrowed: Destroy does not free it.
  p->document = document;
  // The chain stops at the first failure, and Destroy then meets members that were never created.
  // It copes because they are still null from MFD_NEW.
  if (MFD_List_Create(&p->declarations, sizeof(MFD_RssNamespace*)) != 0 ||
      MFD_List_Create(&p->retired, sizeof(MFD_RssNamespace*)) != 0 || MFD_RssHandler_Create(&p->handler) != MFD_OK ||
      MFD_RssHandler_Install(p->handler, MFD_HANDLER_DEFAULT) != MFD_OK) {
    MFD_RssParser_Destroy(&p);
    return MFD_ERR_NOMEMORY;
  }
  *parser_r = p;
  return MFD_OK;
}

uint32_t MFD_RssParser_Destroy(MFD_RssParser** parser_r) {
  if (!parser_r || !*parser_r) return MFD_OK;
  MFD_RssParser* p = *parser_r;
  ReleaseDialect(p);
  DestroyNamespaces(&p->declarations);
  DestroyNamespaces(&p->retired);
  // Only the array is freed. Its entries point at records that went with the two lists above, so
  // they must not be followed any more.
  if (p->scopes) MFD_FREE(p->scopes);
  if (p->text) MFD_FREE(p->text);
  MFD_RssHandler_Destroy(&p->handler);
  // Only an item or channel that was never handed over is still here, because the flush functions
  // null these pointers on success. That keeps objects owned by the document from being freed
  // twice.
  MFD_RssChannelItem_Destroy(&p->item);
  MFD_RssChannel_Destroy(&p->channel);
  MFD_FREE(p);
  *parser_r = nullptr;
  return MFD_OK;
}

// Replaces the dialect object and records the version in both parser and document. A code outside
// 1 to 7 changes nothing and still answers MFD_OK.
uint32_t MFD_RssParser_SelectVersion(MFD_RssParser* p, int32_t code) {
  if (!p || code < 1 || code > 7) return MFD_OK;
  // Must come before version is overwritten, since the old version selects the matching Destroy.
  ReleaseDialect(p);
  uint32_t r = MFD_OK;
  switch (code) {
    case 1: r = MFD_RssParserImpl090_Create(&p->dialect); break;
    case 2: r = MFD_RssParserImpl091_Create(&p->dialect); break;
    case 3: r = MFD_RssParserImpl100_Create(&p->dialect); break;
    case 4: r = MFD_RssParserImpl200_Create(&p->dialect); break;
    case 5:
    case 6: r = MFD_RssParserImplCSD_Create(&p->dialect); break;
    default: break;
  }
  // Code 7 creates no dialect but is recorded all the same. DefaultStartElement then sees a
  // version other than 0 and will not accept a second rss or rdf:RDF root.
  p->version = code;
  MFD_RssDocument_SetVersion(p->document, code);
  return r;
}

// Adds an entry with position and text to the document's error list. It does not touch errorFlag,
// so a caller that wants the parse to fail sets the flag itself. If no entry can be made, the
// report is dropped.
void MFD_RssParser_Report(MFD_RssParser* p, const MFD_WCHAR* where, const MFD_WCHAR* what) {
  if (!p) return;
  MFD_RssError* error = nullptr;
  if (MFD_RssError_Create(&error) != MFD_OK) return;
  // A position of -1 stands for unknown, for example when the locator cannot give a line.
  int32_t line = -1, column = -1;
  if (MFD_XmlLocator_GetLine(p->locator, &line) != MFD_OK) line = -1;
  if (MFD_XmlLocator_GetColumn(p->locator, &column) != MFD_OK) column = -1;
  error->line = line;
  error->column = column;
  // The 2 is for the colon and space between the parts: a where of 5 units and a what of 3 need
  // 10, and the allocation adds one for the terminator. If it fails, the entry is still added with
  // its position but no message.
  size_t n = MFD_StrLen(where) + 2 + MFD_StrLen(what);
  auto* message = static_cast<MFD_WCHAR*>(MFD_ALLOC((n + 1) * sizeof(MFD_WCHAR)));
  if (message) {
    MFD_StrCpy(message, where);
    MFD_StrCat(message, u": ");
    MFD_StrCat(message, what);
    error->message = message;
  }
  // On success the document owns the entry; only a refused one is destroyed here.
  if (MFD_RssDocument_AddError(p->document, error) != MFD_OK) MFD_RssError_Destroy(&error);
}

uint32_t MFD_RssParser_FlushChannel(MFD_RssParser* p) {
  if (!p || !p->document || !p->channel) return MFD_ERR_INVALID;
  uint32_t r = MFD_RssDocument_AdoptChannel(p->document, p->channel);
  // The pointer is dropped only once the document has taken the channel. After a failure the
  // parser still owns it.
  if (r == MFD_OK) p->channel = nullptr;
  return r;
}

uint32_t MFD_RssParser_FlushItem(MFD_RssParser* p) {
  // An item can only go into a channel that is still open, so items have to be flushed before the
  // channel is.
  if (!p || !p->document || !p->channel || !p->item) return MFD_ERR_INVALID;
  uint32_t r = MFD_RssChannel_AdoptItem(p->channel, p->item);
  if (r == MFD_OK) p->item = nullptr;
  return r;
}

namespace mfd_parser {

bool AddDeclaration(MFD_RssParser* p, const MFD_WCHAR* prefix, const MFD_WCHAR* uri, const MFD_WCHAR* element) {
  MFD_RssNamespace* ns = nullptr;
  if (MFD_RssNamespace_Create(&ns) != MFD_OK) return false;
  if (MFD_RssNamespace_SetPrefix(ns, prefix) != MFD_OK || MFD_RssNamespace_SetUri(ns, uri) != MFD_OK ||
      MFD_RssNamespace_SetElement(ns, element) != MFD_OK) {
    MFD_RssNamespace_Destroy(&ns);
    return false;
  }
  // From here on the list owns the record; if appending fails, AppendNamespace has already
  // destroyed it.
  return AppendNamespace(p->declarations, ns);
}

void RegisterDeclarations(MFD_RssParser* p, const MFD_AttributesCell* attrs, const MFD_WCHAR* element) {
  int32_t count = 0;
  if (!MFD_XmlAttributes_HasDeclarations(attrs) || MFD_XmlAttributes_GetLength(attrs, &count) != MFD_OK) return;
  for (int32_t i = 0; i < count; ++i) {
    const MFD_WCHAR *name = nullptr, *value = nullptr;
    if (MFD_XmlAttributes_GetQName(attrs, i, &name, nullptr) != MFD_OK) continue;
    // Only xmlns and xmlns:prefix declare: an attribute such as xmlns0 is an
    // ordinary one, and taking it for a declaration puts the element in a
    // namespace the reader does not see.
    const MFD_WCHAR* prefix;
    // A plain xmlns yields the empty prefix, and xmlns:dc yields dc, the part after the six units
    // of xmlns:. A bare xmlns: with nothing behind it is skipped.
    if (Eq(name, u"xmlns")) prefix = u"";
    else if (MFD_StrNCmp(name, u"xmlns:", 6) == 0 && name[6]) prefix = name + 6;
    else continue;
    // The value only of a declaration: most attributes are never read.
    if (MFD_XmlAttributes_GetValue(attrs, i, &value, nullptr) != MFD_OK) continue;
    AddDeclaration(p, prefix, value, element);
  }
}

// Maps a URI to its kind by comparing it with each entry in turn. The first two entries are plain
// words rather than web addresses but are matched the same way. Anything not listed becomes
// kNsOther.
NamespaceKind KindOf(const MFD_WCHAR* uri) {
  static const struct {
    const MFD_WCHAR* uri;
    NamespaceKind kind;
  } kKinds[] = {
      {u"rss2.0", kNsRss20},
      {u"rss0.91", kNsRss091},
      {kMfdRdfNamespace, kNsRdf},
      {kMfdRss09Namespace, kNsRss09},
      {kMfdRss10Namespace, kNsRss10},
      {kMfdDublinCoreNamespace, kNsDublinCore},
      {kMfdSyndicationNamespace, kNsSyndication},
      {kMfdChannelSet10Namespace, kNsChannelSet10},
      {kMfdChannelSet20Namespace, kNsChannelSet20},
  };
  for (const auto& k : kKinds) {
    if (Eq(uri, k.uri)) return k.kind;
  }
  return kNsOther;
}

// DefaultStartElement asks this so that it does not store a root's declarations a second time.
bool HasDeclarations(const MFD_RssParser* p) { return MFD_List_GetCount(p->declarations) > 0; }

namespace {

// The declaration a prefix refers to must have a non-empty prefix.
bool PrefixDeclared(const MFD_RssParser* p, const MFD_WCHAR* qName, size_t length) {
  for (const MFD_ListNode* n = p->declarations->head; n; n = n->next) {
    const MFD_RssNamespace* ns = *static_cast<MFD_RssNamespace* const*>(n->elem);
    if (ns->prefix && ns->prefix[0] && PrefixEquals(ns->prefix, qName, length)) return true;
  }
  return false;
}

}  // namespace

// Checks that the name's prefix is declared, then pushes the declarations that match it onto the
// scope stack. The element's own declarations must already be registered, or an element that
// declares the prefix it uses would be rejected.
bool EnterElement(MFD_RssParser* p, const MFD_WCHAR* qName, int32_t colon) {
  size_t length = PrefixLength(qName, colon);
  bool prefixed = qName[length] == u':';
  if (prefixed && !PrefixDeclared(p, qName, length)) {
    p->errorFlag = 1;
    MFD_RssParser_Report(p, u"startElement (namespace error)", u"no namespace matched");
    return false;
  }
  // Scope entries point at the declarations; a declaration that goes out of
  // scope is retired, not freed, so no entry is left dangling.
  for (const MFD_ListNode* n = p->declarations->head; n; n = n->next) {
    MFD_RssNamespace* ns = *static_cast<MFD_RssNamespace* const*>(n->elem);
    // An unprefixed name is compared with length 0, so it matches only default declarations, whose
    // prefix is empty.
    if (!PrefixEquals(ns->prefix, qName, prefixed ? length : 0)) continue;
    if (p->scopeCount == p->scopeCapacity) {
      // The capacity grows 16, 32, 64 and so on. The old entries are copied before the old array
      // is freed.
      size_t capacity = p->scopeCapacity ? p->scopeCapacity * 2 : 16;
      auto* grown = static_cast<MFD_RssNamespace**>(MFD_ALLOC(capacity * sizeof(MFD_RssNamespace*)));
      if (!grown) continue;
      if (p->scopeCount) std::memcpy(grown, p->scopes, p->scopeCount * sizeof(MFD_RssNamespace*));
      if (p->scopes) MFD_FREE(p->scopes);
      p->scopes = grown;
      p->scopeCapacity = capacity;
    }
    p->scopes[p->scopeCount++] = ns;
  }
  return true;
}

// Has to run before LeaveElement, while the declarations made on the element itself are still in
// the list.
bool CheckEndPrefix(MFD_RssParser* p, const MFD_WCHAR* qName, int32_t colon) {
  size_t length = PrefixLength(qName, colon);
  if (qName[length] == u':' && !PrefixDeclared(p, qName, length)) {
    p->errorFlag = 1;
    MFD_RssParser_Report(p, u"endElement (namespace error)", u"element name has unknown namespace prefix.");
    return false;
  }
  return true;
}

void LeaveElement(MFD_RssParser* p, const MFD_WCHAR* localName) {
  if (p->scopeCount > 0) --p->scopeCount;
  MFD_ListNode* n = p->declarations->tail;
  while (n) {
    // Saved first because moving the node to the other list changes its links.
    MFD_ListNode* prev = n->prev;
    if (Eq((*static_cast<MFD_RssNamespace**>(n->elem))->element, localName)) {
      // Moves the node itself, so retiring needs no memory.
      p->declarations->cursor = n;
      MFD_ListNode* node = mfd_private::UnlinkCursor<MFD_List, MFD_ListNode>(p->declarations);
      mfd_private::LinkNode(p->retired, node, p->retired->tail, 1);
    }
    n = prev;
  }
}

// Appends a chunk to the text of the current element and answers true only if something was added.
// False alone is not an error: blank chunks, and text outside any scope, are simply dropped.
// Exceeding the limit or running out of memory also sets errorFlag.
bool AccumulateText(MFD_RssParser* p, const MFD_WCHAR* chunk, int32_t length) {
  if (!p->dialect || p->errorFlag || length <= 0) return false;
  // Only a chunk made up entirely of white space is dropped. In a mixed chunk the leading and
  // trailing blanks are kept.
  bool blank = true;
  for (int32_t i = 0; i < length && blank; ++i) {
    MFD_WCHAR c = chunk[i];
    blank = c == u'\r' || c == u'\n' || c == u' ' || c == u'\t';
  }
  if (blank || p->scopeCount == 0) return false;
  size_t need = p->textLength + static_cast<size_t>(length);
  if (need > kMaxTextUnits) {
    p->errorFlag = 1;
    return false;
  }
  if (need + 1 > p->textCapacity) {
    // One unit is reserved for the terminator. A first chunk of 10 units gets a buffer of 64; when
    // the text reaches 64 units, 65 are needed and 130 are allocated, so many small chunks cause
    // few copies.
    size_t capacity = need + 1 < 64 ? 64 : (need + 1) * 2;
    auto* grown = static_cast<MFD_WCHAR*>(MFD_ALLOC(capacity * sizeof(MFD_WCHAR)));
    if (!grown) {
      p->errorFlag = 1;
      return false;
    }
    if (p->textLength) std::memcpy(grown, p->text, p->textLength * sizeof(MFD_WCHAR));
    if (p->text) MFD_FREE(p->text);
    p->text = grown;
    p->textCapacity = capacity;
  }
  std::memcpy(p->text + p->textLength, chunk, static_cast<size_t>(length) * sizeof(MFD_WCHAR));
  p->textLength = need;
  p->text[need] = 0;
  return true;
}

// Keeps the buffer for the next element and only resets its length. The terminator is rewritten so
// that text reads as empty at once.
void ClearText(MFD_RssParser* p) {
  p->textLength = 0;
  if (p->text) p->text[0] = 0;
}

const MFD_WCHAR* AttributeValue(const MFD_AttributesCell* attrs, const MFD_WCHAR* qName) {
  return MFD_XmlAttributes_FindValue(attrs, qName);
}

// An item that was started but not flushed is discarded here.
void NewItem(MFD_RssParser* p) {
  MFD_RssChannelItem_Destroy(&p->item);
  MFD_RssChannelItem_Create(&p->item);
}

// The returned image is owned by the channel, so the caller must not free it. A second call
// replaces the first image and makes its pointer invalid. Null means there is no channel or no
// image could be made. NewItemImage and NewTextInput work the same way.
MFD_RssChannelImage* NewChannelImage(MFD_RssParser* p) {
  if (!p->channel) return nullptr;
  MFD_RssChannelImage_Destroy(&p->channel->image);
  MFD_RssChannelImage_Create(&p->channel->image);
  return p->channel->image;
}

MFD_RssChannelImage* NewItemImage(MFD_RssParser* p) {
  if (!p->item) return nullptr;
  MFD_RssChannelImage_Destroy(&p->item->image);
  MFD_RssChannelImage_Create(&p->item->image);
  return p->item->image;
}

MFD_RssChannelTextInput* NewTextInput(MFD_RssParser* p) {
  if (!p->channel) return nullptr;
  MFD_RssChannelTextInput_Destroy(&p->channel->textInput);
  MFD_RssChannelTextInput_Create(&p->channel->textInput);
  return p->channel->textInput;
}

// Finds the setter for a Dublin Core element by name and stores the text. A null allowed list
// admits each name in the table; otherwise it must end with a null entry, and names not on it are
// ignored.
void SetDublinCore(MFD_RssDublinCore** record, const MFD_WCHAR* element, const MFD_WCHAR* text,
                   const MFD_WCHAR* const* allowed) {
  typedef uint32_t (*Setter)(MFD_RssDublinCore*, const MFD_WCHAR*);
  static const struct {
    const MFD_WCHAR* name;
    Setter set;
  } kFields[] = {
      {u"contributor", MFD_RssDublinCore_SetContributor}, {u"coverage", MFD_RssDublinCore_SetCoverage},
      {u"creator", MFD_RssDublinCore_SetCreator},         {u"date", MFD_RssDublinCore_SetDate},
      {u"description", MFD_RssDublinCore_SetDescription}, {u"format", MFD_RssDublinCore_SetFormat},
      {u"identifier", MFD_RssDublinCore_SetIdentifier},   {u"language", MFD_RssDublinCore_SetLanguage},
      {u"publisher", MFD_RssDublinCore_SetPublisher},     {u"relation", MFD_RssDublinCore_SetRelation},
      {u"rights", MFD_RssDublinCore_SetRights},           {u"source", MFD_RssDublinCore_SetSource},
      {u"subject", MFD_RssDublinCore_SetSubject},         {u"title", MFD_RssDublinCore_SetTitle},
      {u"type", MFD_RssDublinCore_SetType},
  };
  if (!element) return;
  if (allowed) {
    bool ok = false;
    for (const MFD_WCHAR* const* a = allowed; *a && !ok; ++a) ok = Eq(*a, element);
    if (!ok) return;
  }
  for (const auto& f : kFields) {
    if (!Eq(f.name, element)) continue;
    // The record is created only after the name has matched, so an unknown element leaves no empty
    // record behind.
    if (!*record && MFD_RssDublinCore_Create(record) != MFD_OK) return;
    f.set(*record, text);
    return;
  }
}

void SetSyndication(MFD_RssSyndication** record, const MFD_WCHAR* element, const MFD_WCHAR* text) {
  uint32_t (*set)(MFD_RssSyndication*, const MFD_WCHAR*) = nullptr;
  if (Eq(element, u"updatePeriod")) set = MFD_RssSyndication_SetUpdatePeriod;
  else if (Eq(element, u"updateFrequency")) set = MFD_RssSyndication_SetUpdateFrequency;
  else if (Eq(element, u"updateBase")) set = MFD_RssSyndication_SetUpdateBase;
  if (!set) return;
  // Remembers whether the record was made by this call. One that existed before is kept when a
  // value is refused, along with the fields already set in it.
  bool made = false;
  if (!*record) {
    if (MFD_RssSyndication_Create(record) != MFD_OK) return;
    made = true;
  }
  // A refused period word leaves no empty record behind.
  if (set(*record, text) != MFD_OK && made) MFD_RssSyndication_Destroy(record);
}

// Stores short names in the built-in buffer and only longer ones on the heap. The old name is
// freed first, so value must not point into the same ElementName.
void SetName(ElementName* name, const MFD_WCHAR* value) {
  FreeName(name);
  if (!value) return;
  constexpr size_t kRoom = sizeof name->buf / sizeof name->buf[0];
  // The terminator has to fit as well. With room for 4 units, abc stops at n = 3 and stays in the
  // buffer, while abcd reaches n = 4 and is duplicated.
  size_t n = 0;
  while (n < kRoom && (name->buf[n] = value[n]) != 0) ++n;
  if (n < kRoom) {
    name->text = name->buf;
  } else {
    name->text = MFD_StrDup(value);
  }
}

// Text that points at the built-in buffer was not allocated and must not be freed. For the same
// reason a plain struct copy of an ElementName is wrong: its text would still point into the
// original's buffer.
void FreeName(ElementName* name) {
  if (name->text && name->text != name->buf) MFD_FREE(name->text);
  name->text = nullptr;
}

bool BeginStart(MFD_RssParser* p, RegisterFn registerFn, const MFD_AttributesCell* attrs, const MFD_WCHAR* qName,
                int32_t qLength, int32_t localLength) {
  if (!p->dialect || p->errorFlag) return false;
  // Registration comes first so that EnterElement can resolve a prefix declared on this very
  // element.
  registerFn(p, attrs, qName);
  return EnterElement(p, qName, ColonAt(qLength, localLength));
}

void EndStart(MFD_RssParser* p, const MFD_WCHAR* localName) {
  if (p->errorFlag) MFD_RssParser_Report(p, u"startElement (parse error)", localName);
  // Drops text gathered before this start tag, so the new element begins with an empty buffer.
  ClearText(p);
}

bool BeginEnd(MFD_RssParser* p, const MFD_WCHAR* qName, int32_t qLength, int32_t localLength) {
  return CheckEndPrefix(p, qName, ColonAt(qLength, localLength));
}

void FinishEnd(MFD_RssParser* p, const MFD_WCHAR* localName) {
  if (p->errorFlag) MFD_RssParser_Report(p, u"endElement (parse error)", localName);
  // Leaving the scope comes last and happens even after an error.
  LeaveElement(p, localName);
}

// Returns all text gathered so far, not just this chunk: ab followed by cd gives ab and then abcd,
// so a field set from it each time ends up complete. Null means there is nothing new to store.
const MFD_WCHAR* BeginText(MFD_RssParser* p, const MFD_WCHAR* chunk, int32_t length) {
  // Separates an error caused by this chunk from an earlier one, so the loss is reported just
  // once.
  bool wasSet = p->errorFlag;
  if (AccumulateText(p, chunk, length)) return p->text;
  // A chunk lost for want of memory (or room) fails the parse visibly.
  if (!wasSet && p->errorFlag) MFD_RssParser_Report(p, u"characters (parse error)", u"text too long");
  return nullptr;
}

void EndText(MFD_RssParser* p, const MFD_WCHAR* elementName) {
  if (p->errorFlag) MFD_RssParser_Report(p, u"characters (parse error)", elementName ? elementName : u"");
}

// Works out the version from an element and starts the matching dialect. Codes 1 to 6 name a
// dialect, 7 means a known root whose version is still open, and 0 means not recognised. The code
// comes from the name and URI first; for 7 the attributes are searched as well.
int DefaultStartElement(const MFD_WCHAR* uri, int32_t uriLength, const MFD_WCHAR* localName, int32_t localLength,
                        const MFD_WCHAR* qName, int32_t qLength, MFD_AttributesCell* attributes, void* user) {
  auto* p = static_cast<MFD_RssParser*>(user);
  int32_t code = 0;
  if (Eq(qName, u"csd")) {
    code = Eq(uri, kMfdChannelSet20Namespace) ? 6 : Eq(uri, kMfdChannelSet10Namespace) ? 5 : 0;
  } else if (Eq(qName, u"rdf:RDF")) {
    code = (Eq(uri, kMfdRdfNamespace) && p->version == 0) ? 7 : 0;
  } else if (Eq(qName, u"rss")) {
    code = p->version == 0 ? 7 : 0;
  } else {
    // Reached, for example, by the first child of an RDF root that left the version open: its
    // namespace then decides between 1 and 3.
    code = Eq(uri, kMfdRss09Namespace) ? 1 : Eq(uri, kMfdRss10Namespace) ? 3 : 0;
  }
  // Handed back by a dialect whose scoping and the reader's namespaces
  // disagree: the event would go to that dialect again (see
  // HandBackStartElement).
  if (p->detecting > 0 && (code == p->version || p->detecting > 1)) code = 0;
  // Answering 0 lets the reader go on, but errorFlag makes the whole run fail in the end.
  if (code == 0) {
    p->errorFlag = 1;
    if (uriLength == 0) {
      MFD_RssParser_Report(p, u"defaultStartElement: version error (no namespace)", qName);
    } else {
      MFD_RssParser_Report(p, u"defaultStartElement: version error", qName);
      MFD_RssParser_Report(p, u"defaultStartElement: version error", uri);
    }
    return 0;
  }
  if (code == 7) {
    int32_t count = 0;
    if (MFD_XmlAttributes_GetLength(attributes, &count) != MFD_OK) count = 0;
    bool rdf = false, rss09 = false, rss10 = false;
    for (int32_t i = 0; i < count; ++i) {
      const MFD_WCHAR *name = nullptr, *value = nullptr;
      if (MFD_XmlAttributes_GetQName(attributes, i, &name, nullptr) != MFD_OK ||
          MFD_XmlAttributes_GetValue(attributes, i, &value, nullptr) != MFD_OK) {
        return 0;
      }
      // A version attribute settles the matter at once: 0.91 gives 2 and 2.0 gives 4. With any
      // other value, such as 0.92, the code stays 7, and a following channel element without a
      // namespace ends in the version error above.
      if (Eq(name, u"version") && Eq(value, u"0.91")) {
        code = 2;
        break;
      }
      if (Eq(name, u"version") && Eq(value, u"2.0")) {
        code = 4;
        break;
      }
      if (Eq(name, u"xmlns:rdf") && Eq(value, kMfdRdfNamespace)) {
        rdf = true;
      } else if (Eq(name, u"xmlns") && Eq(value, kMfdRss09Namespace)) {
        rss09 = true;
      } else if (Eq(name, u"xmlns") && Eq(value, kMfdRss10Namespace)) {
        rss10 = true;
      }
      // Attributes come in any order, so both flags are collected before acting. The code stays 7
      // here: the dialect's Register sees the root's attributes, but the dialect itself is
      // selected by a later element in that namespace.
      if (rdf && rss09) {
        MFD_RssParserImpl090_Register(p, attributes, qName);
        break;
      }
      if (rdf && rss10) {
        MFD_RssParserImpl100_Register(p, attributes, qName);
        break;
      }
    }
  }
  // The dialect object has to exist before its start callback runs below.
  if (MFD_RssParser_SelectVersion(p, code) != MFD_OK) return 0;
  if (code == 7) {
    // An RDF root whose RSS namespace is bound to a prefix: keep its
    // declarations, or its own end would not resolve.
    if (Eq(qName, u"rdf:RDF") && !HasDeclarations(p)) RegisterDeclarations(p, attributes, qName);
    return 0;
  }
  if (MFD_RssHandler_Install(p->handler, code) != MFD_OK) return 0;
  // The reader will not deliver this element again, so it is forwarded to the dialect now. An rss
  // root with version 2.0, for example, goes straight on to MFD_RssParserImpl200_StartElement.
  MFD_StartElementCallback start = p->handler->content->startElement;
  return start ? start(uri, uriLength, localName, localLength, qName, qLength, attributes, user) : 0;
}

// Lets a dialect return an element it cannot place, so that detection runs again for it. The
// counter limits this to one new attempt: if the newly chosen dialect hands the element back too,
// detecting reaches 2, the code is forced to 0 and the recursion ends in a version error.
int HandBackStartElement(const MFD_WCHAR* uri, int32_t uriLength, const MFD_WCHAR* localName, int32_t localLength,
                         const MFD_WCHAR* qName, int32_t qLength, MFD_AttributesCell* attributes, void* user) {
  auto* p = static_cast<MFD_RssParser*>(user);
  ++p->detecting;
  int answer = DefaultStartElement(uri, uriLength, localName, localLength, qName, qLength, attributes, user);
  --p->detecting;
  return answer;
}

// DefaultStartElement enters no scope of its own, so there is nothing to leave here.
int DefaultEndElement(const MFD_WCHAR*, int32_t, const MFD_WCHAR*, int32_t, const MFD_WCHAR*, int32_t, void*) {
  return 0;
}

namespace {

// Errors can come before the document's locator (a file that cannot be
// read, a bad byte in the declared encoding): use the cell the reader gave.
void ReportAt(MFD_RssParser* p, MFD_LocatorCell* locator, const MFD_WCHAR* where, const MFD_WCHAR* what) {
  // The locator is kept in the parser, so later reports use it too.
  if (locator) p->locator = locator;
  MFD_RssParser_Report(p, where, what);
}

}  // namespace

int StartDocument(void* user) {
  auto* p = static_cast<MFD_RssParser*>(user);
  // A channel left from an earlier start is dropped, so each document begins with an empty one.
  MFD_RssChannel_Destroy(&p->channel);
  MFD_RssChannel_Create(&p->channel);
  return 0;
}

int EndDocument(void* user) {
  auto* p = static_cast<MFD_RssParser*>(user);
  if (p->channel) {
    MFD_RssParser_FlushChannel(p);
    // After a successful flush the pointer is already null and this does nothing. It frees a
    // channel that the document did not take.
    MFD_RssChannel_Destroy(&p->channel);
  }
  return 0;
}

int DocumentLocator(MFD_LocatorCell* locator, void* user) {
  // Only the pointer is kept, so Report reads the position at the time of the error. The cell must
  // stay valid as long as reports can be made.
  static_cast<MFD_RssParser*>(user)->locator = locator;
  return 0;
}

// Records the message but leaves errorFlag alone, as do Error and Warning. Whether such an event
// fails the run therefore depends on the result the reader returns to Run.
int FatalError(const MFD_WCHAR* message, MFD_LocatorCell* locator, void* user, MFD_ErrorCallbacks*) {
  ReportAt(static_cast<MFD_RssParser*>(user), locator, u"fatalError", message);
  return 0;
}

int Error(const MFD_WCHAR* message, MFD_LocatorCell* locator, void* user, MFD_ErrorCallbacks*) {
  ReportAt(static_cast<MFD_RssParser*>(user), locator, u"error", message);
  return 0;
}

int Warning(const MFD_WCHAR* message, MFD_LocatorCell* locator, void* user, MFD_ErrorCallbacks*) {
  ReportAt(static_cast<MFD_RssParser*>(user), locator, u"warning", message);
  return 0;
}

}  // namespace mfd_parser
