// The parser's state and the shared steps the dialects build on (namespace
// scoping, text accumulation, attribute look-up). Only the mfd_rssparser
// and mfd_rssparserImpl modules include this.
#pragma once
#include <cstddef>
#include <cstdint>

#include "corvane/feed/src/mfd_list.h"
#include "corvane/feed/src/mfd_rsschannel.h"
#include "corvane/feed/src/mfd_rssdocument.h"
#include "corvane/feed/src/mfd_rsshandler.h"
#include "corvane/feed/src/mfd_rssnamespace.h"
#include "corvane/feed/src/mfd_rssparser.h"

struct MFD_RssParser {
  MFD_RssDocument* document;   // not owned
  MFD_List* declarations;      // MFD_RssNamespace*, in the order met
  MFD_RssNamespace** scopes;   // stack of declarations (in declarations or retired, not
                               // owned); the last gives the current namespace
  size_t scopeCount;
  size_t scopeCapacity;
  MFD_List* retired;           // declarations out of scope, kept while scope entries may point at them
  MFD_LocatorCell* locator;    // the content handler's cell; null until the reader gives one
  MFD_WCHAR* text;             // text accumulated since the last element start
  size_t textLength;
  size_t textCapacity;
  uint8_t errorFlag;
  int32_t version;
  MFD_RssHandler* handler;
  MFD_RssChannel* channel;     // working channel
  MFD_RssChannelItem* item;    // working item
  void* dialect;               // state of the dialect in force
  int32_t detecting;           // events a dialect handed back to version detection, still running
  const MFD_WCHAR* kindOf[2];  // the two namespace URIs whose kinds were last worked out
  uint8_t kind[2];             // and their mfd_parser::NamespaceKind
};

// Namespace URIs the dialects and version detection know.
extern const MFD_WCHAR kMfdRdfNamespace[];
extern const MFD_WCHAR kMfdRss09Namespace[];
extern const MFD_WCHAR kMfdRss10Namespace[];
extern const MFD_WCHAR kMfdDublinCoreNamespace[];
extern const MFD_WCHAR kMfdSyndicationNamespace[];
// The feed service's channel-set namespaces.
extern const MFD_WCHAR kMfdChannelSet10Namespace[];
extern const MFD_WCHAR kMfdChannelSet20Namespace[];

namespace mfd_parser {

// Upper bound of the accumulated text of one element, in UTF-16 units.
constexpr size_t kMaxTextUnits = 1u << 20;

inline bool Eq(const MFD_WCHAR* a, const MFD_WCHAR* b) {
  if (!a || !b) return a == b;
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// The namespaces the dialects tell apart.
enum NamespaceKind : uint8_t {
  kNsNone,  // no scope
  kNsOther,
  kNsRss20,   // the pseudo namespace of RSS 2.0 documents
  kNsRss091,  // the pseudo namespace of RSS 0.91 documents
  kNsRdf,
  kNsRss09,
  kNsRss10,
  kNsDublinCore,
  kNsSyndication,
  kNsChannelSet10,
  kNsChannelSet20,
};
NamespaceKind KindOf(const MFD_WCHAR* uri);

// Appends one declaration; false when memory runs out.
bool AddDeclaration(MFD_RssParser* p, const MFD_WCHAR* prefix, const MFD_WCHAR* uri, const MFD_WCHAR* element);
// Every attribute whose name holds "xmlns" becomes a declaration of element.
void RegisterDeclarations(MFD_RssParser* p, const MFD_AttributesCell* attrs, const MFD_WCHAR* element);
bool HasDeclarations(const MFD_RssParser* p);

// Where the first colon of a qualified name is, from the lengths the reader
// reports with it (the local name follows that colon): -1 for none, -2 when
// the lengths are not given. Spares measuring the name again; a position
// that does not fit the name is ignored and the name searched.
inline int32_t ColonAt(int32_t qLength, int32_t localLength) {
  return qLength > 0 && localLength >= 0 && localLength <= qLength ? qLength - localLength - 1 : -2;
}
// Element start: checks the prefix and pushes the scope. False (error flag
// set, report added) when the prefix was never declared.
bool EnterElement(MFD_RssParser* p, const MFD_WCHAR* qName, int32_t colon);
// Element end: checks the prefix; false after the report when undeclared.
bool CheckEndPrefix(MFD_RssParser* p, const MFD_WCHAR* qName, int32_t colon);
// Pops one scope entry and drops the declarations made by an element named
// localName.
void LeaveElement(MFD_RssParser* p, const MFD_WCHAR* localName);
// URI of the last scope entry; null when there is none.
inline const MFD_WCHAR* CurrentNamespace(const MFD_RssParser* p) {
  return p->scopeCount ? p->scopes[p->scopeCount - 1]->uri : nullptr;
}
// Its kind. Declarations live until the parser ends, so a URI pointer seen
// before still names the same text and its kind is reused.
// Two are kept: feeds alternate between their own and a module's namespace.
inline NamespaceKind CurrentKind(MFD_RssParser* p) {
  const MFD_WCHAR* uri = CurrentNamespace(p);
  if (!uri) return kNsNone;
  if (uri == p->kindOf[0]) return static_cast<NamespaceKind>(p->kind[0]);
  if (uri == p->kindOf[1]) return static_cast<NamespaceKind>(p->kind[1]);
  p->kindOf[1] = p->kindOf[0];
  p->kind[1] = p->kind[0];
  p->kindOf[0] = uri;
  p->kind[0] = KindOf(uri);
  return static_cast<NamespaceKind>(p->kind[0]);
}

// Text accumulation: false when the chunk is dropped (no dialect, error flag,
// blanks only, no scope, or no memory, which sets the error flag).
bool AccumulateText(MFD_RssParser* p, const MFD_WCHAR* chunk, int32_t length);
void ClearText(MFD_RssParser* p);

// Value of the first attribute of exactly that qualified name, or null.
const MFD_WCHAR* AttributeValue(const MFD_AttributesCell* attrs, const MFD_WCHAR* qName);

// Common actions of the dialects.
void NewItem(MFD_RssParser* p);
MFD_RssChannelImage* NewChannelImage(MFD_RssParser* p);
MFD_RssChannelImage* NewItemImage(MFD_RssParser* p);
MFD_RssChannelTextInput* NewTextInput(MFD_RssParser* p);
// Sets the Dublin Core field named by element on *record, creating the
// record on first use; unknown names are dropped. `allowed` (optional, null
// terminated) limits the names taken.
void SetDublinCore(MFD_RssDublinCore** record, const MFD_WCHAR* element, const MFD_WCHAR* text,
                   const MFD_WCHAR* const* allowed);
// The same for the syndication module's fields.
void SetSyndication(MFD_RssSyndication** record, const MFD_WCHAR* element, const MFD_WCHAR* text);
// The name of the element whose text is arriving; short names (nearly all)
// need no allocation.
struct ElementName {
  MFD_WCHAR* text;  // null when cleared; points at buf or at the heap
  MFD_WCHAR buf[32];
};
// Replaces the name (null clears it; a long name that cannot be copied
// clears it too).
void SetName(ElementName* name, const MFD_WCHAR* value);
void FreeName(ElementName* name);

// Version detection: the default set's startElement.
int DefaultStartElement(const MFD_WCHAR* uri, int32_t uriLength, const MFD_WCHAR* localName,
                        int32_t localLength, const MFD_WCHAR* qName, int32_t qLength,
                        MFD_AttributesCell* attributes, void* user);
// A dialect's way back into version detection with an event of another
// dialect's namespace. Detection then may only move to another dialect: an
// event that would come back to the one in force is a version error, so no
// input can send the event round.
int HandBackStartElement(const MFD_WCHAR* uri, int32_t uriLength, const MFD_WCHAR* localName,
                         int32_t localLength, const MFD_WCHAR* qName, int32_t qLength,
                         MFD_AttributesCell* attributes, void* user);
int DefaultEndElement(const MFD_WCHAR* uri, int32_t uriLength, const MFD_WCHAR* localName, int32_t localLength,
                      const MFD_WCHAR* qName, int32_t qLength, void* user);
// The common callbacks installed with every set.
int StartDocument(void* user);
int EndDocument(void* user);
int DocumentLocator(MFD_LocatorCell* locator, void* user);
int FatalError(const MFD_WCHAR* message, MFD_LocatorCell* locator, void* user, MFD_ErrorCallbacks* table);
int Error(const MFD_WCHAR* message, MFD_LocatorCell* locator, void* user, MFD_ErrorCallbacks* table);
int Warning(const MFD_WCHAR* message, MFD_LocatorCell* locator, void* user, MFD_ErrorCallbacks* table);

// The common skeleton of the dialects' callbacks.
typedef void (*RegisterFn)(MFD_RssParser* p, const MFD_AttributesCell* attrs, const MFD_WCHAR* qName);
// Steps before a dialect's start rules: false when the event is dropped.
// The lengths are the reader's (see ColonAt).
bool BeginStart(MFD_RssParser* p, RegisterFn registerFn, const MFD_AttributesCell* attrs, const MFD_WCHAR* qName,
                int32_t qLength, int32_t localLength);
// Steps after them: the parse-error report and clearing the text.
void EndStart(MFD_RssParser* p, const MFD_WCHAR* localName);
// Before a dialect's end rules: false when the event is dropped.
bool BeginEnd(MFD_RssParser* p, const MFD_WCHAR* qName, int32_t qLength, int32_t localLength);
// After them: the parse-error report and the scope pop.
void FinishEnd(MFD_RssParser* p, const MFD_WCHAR* localName);
// Text accumulation for a dialect: the whole text, or null when the chunk
// is dropped.
const MFD_WCHAR* BeginText(MFD_RssParser* p, const MFD_WCHAR* chunk, int32_t length);
void EndText(MFD_RssParser* p, const MFD_WCHAR* elementName);

}  // namespace mfd_parser
