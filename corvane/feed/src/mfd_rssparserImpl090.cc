// RSS 0.90: the RDF family's container rules over the RDF and RSS 0.9
// namespaces, with fewer fields than RSS 1.0 and no modules.
#include "corvane/feed/src/mfd_rssparserImpl090.h"

#include "corvane/feed/src/mfd_rssparserImpl_private.h"

using mfd_dialect::RssState;
using mfd_dialect::Tag;
using mfd_parser::NamespaceKind;

namespace {

// Fills the working channel, its image and text input, and the items from elements of two accepted
// namespaces. The entry points at the end pass three rule functions to the shared handlers:
// StartRules sets the flags and depth in RssState, TextRules reads them to place text, and
// EndRules takes them back. IsDepthElement serves both start and end, so that depth returns to its
// old value after a counted element.
bool IsDepthElement(Tag n) {
  switch (n) {
    case Tag::kTitle: case Tag::kLink: case Tag::kDescription: case Tag::kUrl: case Tag::kName:
      return true;
    default:
      return false;
  }
}

bool Own(NamespaceKind k) { return k == mfd_parser::kNsRdf || k == mfd_parser::kNsRss09; }

void StartRules(MFD_RssParser* p, RssState* s, NamespaceKind ns, const MFD_WCHAR* n, const MFD_AttributesCell* attrs) {
  if (!Own(ns)) return;
  const Tag t = mfd_dialect::TagOf(n);
  // For a title in the channel the container function answers false and depth goes from 0 to 1;
  // for the channel itself it answers true and depth stays 0.
  if (!mfd_dialect::StartRdfContainer(p, s, t, attrs, false) && IsDepthElement(t)) ++s->depth;
  mfd_dialect::SetElement(s, n, t);
}

void TextRules(MFD_RssParser* p, RssState* s, NamespaceKind ns, const MFD_WCHAR* text) {
  const MFD_WCHAR* n = s->element.text;
  if (!Own(ns) || !n || mfd_dialect::RssText(p, s, s->elementTag, text, {false, false, false})) return;
  if (s->elementTag == Tag::kDescription) {
    // An item's description is not part of this dialect.
    MFD_RssChannel* ch = p->channel;
    // StartRdfContainer opens no container inside another, so inChannel is clear while an item is
    // open and the item's description matches neither branch.
    if (s->inTextInput) MFD_RssChannelTextInput_SetDescription(ch ? ch->textInput : nullptr, text);
    else if (s->inChannel && s->depth == 1 && !s->inImage) MFD_RssChannel_SetDescription(ch, text);
  }
}

void EndRules(MFD_RssParser* p, RssState* s, NamespaceKind ns, const MFD_WCHAR* n) {
  // The same namespace filter as in StartRules, so foreign elements leave depth and the current
  // element name untouched.
  if (Own(ns)) mfd_dialect::EndRssElement(p, s, mfd_dialect::TagOf(n), IsDepthElement);
}

}  // namespace

uint32_t MFD_RssParserImpl090_Create(void** state_r) { return mfd_dialect::CreateState<RssState>(state_r); }

void MFD_RssParserImpl090_Destroy(void** state_r) { mfd_dialect::DestroyState<RssState>(state_r); }

void MFD_RssParserImpl090_Register(MFD_RssParser* p, const MFD_AttributesCell* attrs, const MFD_WCHAR* qName) {
  mfd_parser::RegisterDeclarations(p, attrs, qName);
}

int MFD_RssParserImpl090_StartElement(const MFD_WCHAR*, int32_t, const MFD_WCHAR* localName, int32_t localLength,
                                      const MFD_WCHAR* qName, int32_t qLength, MFD_AttributesCell* attrs, void* user) {
  return mfd_dialect::StartElement(user, MFD_RssParserImpl090_Register, StartRules, localName,
                                   localLength, qName, qLength, attrs);
}

int MFD_RssParserImpl090_EndElement(const MFD_WCHAR*, int32_t, const MFD_WCHAR* localName, int32_t localLength,
                                    const MFD_WCHAR* qName, int32_t qLength, void* user) {
  return mfd_dialect::EndElement(user, EndRules, localName, localLength, qName, qLength);
}

int MFD_RssParserImpl090_Characters(const MFD_WCHAR* text, int32_t, int32_t length, void* user) {
  return mfd_dialect::Characters(user, TextRules, text, length);
}
