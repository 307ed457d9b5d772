// What the dialect modules (mfd_rssparserImpl090/091/100/200/CSD) share: the
// state record of the four RSS dialects, the container, end and text rules
// that read the same in several of them, state creation and release, and the
// callback skeleton they run their own rules in. Only the dialect modules
// include this. Not thread-safe.
#pragma once
#include <cstddef>
#include <cstdint>

#include "corvane/feed/src/mfd_rssparser_private.h"

namespace mfd_dialect {

// The element names the RSS dialects' rules tell apart. Naming an element
// once and switching on the tag replaces chains of name comparisons that
// run per element.
enum class Tag : uint8_t {
  kOther,
  kRss, kChannel, kItem, kImage, kTextinput, kSkipHours, kSkipDays,
  kTitle, kLink, kDescription, kUrl, kName, kHour, kDay, kWidth, kHeight,
  kCategory, kCloud, kEnclosure, kGuid, kSource, kPubDate, kTtl, kGenerator,
  kAuthor, kComments, kCinst, kDocs, kCopyright, kLastBuildDate, kManagingEditor, kWebMaster, kLanguage,
  kRating, kTemplate, kItems, kSeq, kLi,
};
// The tag of a local name (case-sensitive; kOther for null or any other).
Tag TagOf(const MFD_WCHAR* n);

// Dialect state of RSS 0.90, 0.91, 1.0 and 2.0; each dialect uses the
// fields it knows and leaves the others zero.
struct RssState {
  mfd_parser::ElementName element;    // latest start in the dialect's own namespaces
  Tag elementTag;                     // and its tag
  mfd_parser::ElementName dcElement;  // latest Dublin Core start (1.0)
  mfd_parser::ElementName syElement;  // latest syndication start (1.0)
  uint8_t inRss, inChannel, inImage, inTextInput, inItem, inSkipHours, inSkipDays;
  int32_t depth;  // open field elements
};

// Names the latest start in the dialect's own namespaces (null at an end).
inline void SetElement(RssState* s, const MFD_WCHAR* n, Tag t) {
  mfd_parser::SetName(&s->element, n);
  s->elementTag = n ? t : Tag::kOther;
}

// A zero-filled block from the counted allocator, or null; and its release.
void* AllocateState(size_t size);
void FreeState(void* state);

// Every dialect state (RssState, the channel-set state) has the three names
// element, dcElement and syElement.
// A zeroed state in *state_r: MFD_ERR_PARAM (null state_r), MFD_ERR_NOMEMORY.
template <class State>
uint32_t CreateState(void** state_r) {
  if (!state_r) return MFD_ERR_PARAM;
  void* s = AllocateState(sizeof(State));
  if (!s) return MFD_ERR_NOMEMORY;
  *state_r = s;
  return MFD_OK;
}
// Frees the state and its names; *state_r becomes null.
template <class State>
void DestroyState(void** state_r) {
  if (!state_r || !*state_r) return;
  auto* s = static_cast<State*>(*state_r);
  mfd_parser::FreeName(&s->element);
  mfd_parser::FreeName(&s->dcElement);
  mfd_parser::FreeName(&s->syElement);
  FreeState(s);
  *state_r = nullptr;
}

// Dublin Core and syndication elements (1.0, channel-set) only name the
// field their text goes to: pass the local name at a start, null at an end.
// False for other namespaces.
template <class State>
bool SetModuleName(State* s, mfd_parser::NamespaceKind ns, const MFD_WCHAR* name) {
  if (ns == mfd_parser::kNsDublinCore) {
    mfd_parser::SetName(&s->dcElement, name);
  } else if (ns == mfd_parser::kNsSyndication) {
    mfd_parser::SetName(&s->syElement, name);
  } else {
    return false;
  }
  return true;
}

// Declaration registration of RSS 0.91 and 2.0: a document without any
// declaration gets the unprefixed pseudo namespace `uri` first.
inline void RegisterWithPseudoNamespace(MFD_RssParser* p, const MFD_AttributesCell* attrs, const MFD_WCHAR* qName,
                                        const MFD_WCHAR* uri) {
  if (!mfd_parser::HasDeclarations(p)) mfd_parser::AddDeclaration(p, u"", uri, qName);
  mfd_parser::RegisterDeclarations(p, attrs, qName);
}

// RSS 0.91 and 2.0: directly in the channel, outside every other container
// and field, and directly in an item.
inline bool AtChannelLevel(const RssState* s) {
  return s->inRss && s->inChannel && !s->inItem && !s->inImage && !s->inSkipDays && !s->inTextInput &&
         s->depth == 0;
}
inline bool AtItemLevel(const RssState* s) {
  return s->inRss && s->inChannel && s->inItem && !s->inImage && !s->inSkipDays && !s->inTextInput &&
         s->depth == 0;
}

// Start rules of the containers of RSS 0.91 and 2.0: rss, channel, item,
// image, textinput, skipHours, skipDays. With itemImages (2.0) an image
// directly in an item is the item's. False when n names none of them.
bool StartRssContainer(MFD_RssParser* p, RssState* s, Tag n, bool itemImages);
// Start rules of the RDF family's containers (RSS 0.90 and 1.0): channel,
// item, image, textinput. With readAbout (1.0) the channel takes the
// attribute rdf:about. False when n names none of them.
bool StartRdfContainer(MFD_RssParser* p, RssState* s, Tag n, const MFD_AttributesCell* attrs,
                       bool readAbout);

// End rules of all four: container flags cleared, the item flushed, the
// dialect's field elements (isDepth) counted down, the element name cleared.
void EndRssElement(MFD_RssParser* p, RssState* s, Tag n, bool (*isDepth)(Tag));

// Which of the shared text rules a dialect has.
struct RssTextRules {
  bool itemImages;     // 2.0: an item's image takes the texts met in it
  bool description;    // 0.91, 2.0: description goes where title goes
  bool skipsAndSizes;  // 0.91, 2.0: hour, day, width, height
};
// The shared text rules for the element named n: title and link (the item
// at depth 1, the channel image, the text input, the channel at depth 1;
// link asks the text input before the image), description when the dialect
// has it, url (the image), name (the text input), and with skipsAndSizes
// hour, day (the skip lists), width and height (the image). False when n is
// not one of these names, so the dialect's own rules decide.
bool RssText(MFD_RssParser* p, const RssState* s, Tag n, const MFD_WCHAR* text,
             const RssTextRules& rules);
// The channel fields of RSS 0.91 and 2.0 that both name alike: copyright,
// lastBuildDate, docs, managingEditor, webMaster, language, rating. False
// when n is none of them.
bool SetChannelField(MFD_RssChannel* ch, Tag n, const MFD_WCHAR* text);

// The SAX callbacks of a dialect (each answers 0): the common skeleton (drop
// checks, declarations, scope, parse-error reports) around the dialect's
// rules, which get the kind of the namespace in force.
template <class State>
int StartElement(void* user, mfd_parser::RegisterFn registerFn,
                 void (*rules)(MFD_RssParser*, State*, mfd_parser::NamespaceKind, const MFD_WCHAR* localName,
                               const MFD_AttributesCell*),
                 const MFD_WCHAR* localName, int32_t localLength, const MFD_WCHAR* qName, int32_t qLength,
                 MFD_AttributesCell* attrs) {
  auto* p = static_cast<MFD_RssParser*>(user);
  if (!mfd_parser::BeginStart(p, registerFn, attrs, qName, qLength, localLength)) return 0;
  rules(p, static_cast<State*>(p->dialect), mfd_parser::CurrentKind(p), localName, attrs);
  mfd_parser::EndStart(p, localName);
  return 0;
}

template <class State>
int EndElement(void* user, void (*rules)(MFD_RssParser*, State*, mfd_parser::NamespaceKind, const MFD_WCHAR* localName),
               const MFD_WCHAR* localName, int32_t localLength, const MFD_WCHAR* qName, int32_t qLength) {
  auto* p = static_cast<MFD_RssParser*>(user);
  if (!mfd_parser::BeginEnd(p, qName, qLength, localLength)) return 0;
  if (auto* s = static_cast<State*>(p->dialect)) rules(p, s, mfd_parser::CurrentKind(p), localName);
  mfd_parser::FinishEnd(p, localName);
  return 0;
}

template <class State>
int Characters(void* user, void (*rules)(MFD_RssParser*, State*, mfd_parser::NamespaceKind, const MFD_WCHAR* text),
               const MFD_WCHAR* text, int32_t length) {
  auto* p = static_cast<MFD_RssParser*>(user);
  const MFD_WCHAR* whole = mfd_parser::BeginText(p, text, length);
  if (!whole) return 0;
  auto* s = static_cast<State*>(p->dialect);
  rules(p, s, mfd_parser::CurrentKind(p), whole);
  mfd_parser::EndText(p, s->element.text);
  return 0;
}

}  // namespace mfd_dialect
