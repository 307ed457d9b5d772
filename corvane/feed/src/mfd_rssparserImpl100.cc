// RSS 1.0: RDF whose channel, items, image and text input are siblings
// under the root, with the Dublin Core and syndication modules.
#include "corvane/feed/src/mfd_rssparserImpl100.h"

#include "corvane/feed/src/mfd_rssparserImpl_private.h"

using mfd_dialect::RssState;
using mfd_dialect::Tag;
using mfd_parser::Eq;
using mfd_parser::NamespaceKind;

namespace {

// Builds the channel, items, image and text input from RDF and RSS 1.0 elements, and fills the
// module records of the channel and items. Elements of the dialect itself move the flags and depth
// in RssState, while module elements only record their name there, so their text is judged by the
// position of the container around them. AnyText sends text to the right rules by namespace. A
// start in the RSS 0.9 namespace leaves this dialect by way of version detection.
bool IsDepthElement(Tag n) {
  switch (n) {
    case Tag::kTitle: case Tag::kLink: case Tag::kDescription: case Tag::kTemplate: case Tag::kUrl:
    case Tag::kName: case Tag::kItems: case Tag::kSeq: case Tag::kLi:
      return true;
    default:
      return false;
  }
}

bool Own(NamespaceKind k) { return k == mfd_parser::kNsRdf || k == mfd_parser::kNsRss10; }

// RssText has description switched off and does not know template, so both arrive here. The item
// branch comes first, but the order does not matter for channel and item, whose flags are not set
// together.
void TextRules(MFD_RssParser* p, RssState* s, const MFD_WCHAR* text) {
  const MFD_WCHAR* n = s->element.text;
  if (!n || mfd_dialect::RssText(p, s, s->elementTag, text, {false, false, false})) return;
  MFD_RssChannel* ch = p->channel;
  MFD_RssChannelItem* item = p->item;
  bool d1 = s->depth == 1;
  if (Eq(n, u"description")) {
    if (s->inItem && d1) MFD_RssChannelItem_SetDescription(item, text);
    else if (s->inTextInput) MFD_RssChannelTextInput_SetDescription(ch ? ch->textInput : nullptr, text);
    else if (s->inChannel && d1 && !s->inImage) MFD_RssChannel_SetDescription(ch, text);
  } else if (Eq(n, u"template")) {
    if (s->inItem && d1) MFD_RssChannelItem_SetTemplate(item, text);
    else if (s->inChannel && d1 && !s->inImage && !s->inTextInput) MFD_RssChannel_SetTemplate(ch, text);
  }
}

void DublinCoreText(MFD_RssParser* p, RssState* s, const MFD_WCHAR* text) {
  // Module elements do not raise depth, so a direct child of the item or channel is seen at 0, not
  // at 1 as for the dialect's own fields. A module element inside a title finds depth 1 and is
  // ignored.
  if (s->depth != 0) return;
  if (s->inItem && !s->inChannel && p->item) {
    mfd_parser::SetDublinCore(&p->item->dublinCore, s->dcElement.text, text, nullptr);
  } else if (s->inChannel && !s->inItem && p->channel) {
    mfd_parser::SetDublinCore(&p->channel->dublinCore, s->dcElement.text, text, nullptr);
  }
}

void SyndicationText(MFD_RssParser* p, RssState* s, const MFD_WCHAR* text) {
  // Syndication values are kept for the channel only; inside an item they are dropped.
  if (s->inChannel && s->depth == 0 && !s->inItem && !s->inImage && !s->inTextInput && p->channel) {
    mfd_parser::SetSyndication(&p->channel->syndication, s->syElement.text, text);
  }
}

void AnyText(MFD_RssParser* p, RssState* s, NamespaceKind ns, const MFD_WCHAR* text) {
  if (Own(ns)) TextRules(p, s, text);
  else if (ns == mfd_parser::kNsDublinCore) DublinCoreText(p, s, text);
  else if (ns == mfd_parser::kNsSyndication) SyndicationText(p, s, text);
}

void EndRules(MFD_RssParser* p, RssState* s, NamespaceKind ns, const MFD_WCHAR* n) {
  // Clears only the module name. Depth and the dialect's own element name stay, as the start of a
  // module element did not change them.
  if (Own(ns)) mfd_dialect::EndRssElement(p, s, mfd_dialect::TagOf(n), IsDepthElement);
  else mfd_dialect::SetModuleName(s, ns, nullptr);
}

}  // namespace

uint32_t MFD_RssParserImpl100_Create(void** state_r) { return mfd_dialect::CreateState<RssState>(state_r); }

void MFD_RssParserImpl100_Destroy(void** state_r) { mfd_dialect::DestroyState<RssState>(state_r); }

void MFD_RssParserImpl100_Register(MFD_RssParser* p, const MFD_AttributesCell* attrs, const MFD_WCHAR* qName) {
  mfd_parser::RegisterDeclarations(p, attrs, qName);
}

// Not the shared skeleton: an RSS 0.9 element hands the whole event on.
int MFD_RssParserImpl100_StartElement(const MFD_WCHAR* uri, int32_t uriLength, const MFD_WCHAR* localName,
                                      int32_t localLength, const MFD_WCHAR* qName, int32_t qLength,
                                      MFD_AttributesCell* attrs, void* user) {
  auto* p = static_cast<MFD_RssParser*>(user);
  // When this fails, no rule runs and EndStart is not called; the event is answered with 0.
  if (!mfd_parser::BeginStart(p, MFD_RssParserImpl100_Register, attrs, qName, qLength, localLength)) return 0;
  auto* s = static_cast<RssState*>(p->dialect);
  NamespaceKind ns = mfd_parser::CurrentKind(p);
  int answer = 0;
  if (Own(ns)) {
    const Tag t = mfd_dialect::TagOf(localName);
    // The contents list shows the count: items, Seq and li take depth to 1, 2 and 3, and their
    // ends bring it back to 0. Without that, module text following the list would fail its depth 0
    // test.
    if (!mfd_dialect::StartRdfContainer(p, s, t, attrs, true) && IsDepthElement(t)) ++s->depth;
    mfd_dialect::SetElement(s, localName, t);
  } else if (ns == mfd_parser::kNsRss09) {
    // An RSS 0.90 element: detection picks that dialect, which replaces
    // this state; s is not used after this.
    answer = mfd_parser::HandBackStartElement(uri, uriLength, localName, localLength, qName, qLength, attrs, user);
  } else {
    mfd_dialect::SetModuleName(s, ns, localName);
  }
  // Runs on all three paths, and takes the parser rather than s because the state may have been
  // replaced by now.
  mfd_parser::EndStart(p, localName);
  return answer;
}

int MFD_RssParserImpl100_EndElement(const MFD_WCHAR*, int32_t, const MFD_WCHAR* localName, int32_t localLength,
                                    const MFD_WCHAR* qName, int32_t qLength, void* user) {
  return mfd_dialect::EndElement(user, EndRules, localName, localLength, qName, qLength);
}

int MFD_RssParserImpl100_Characters(const MFD_WCHAR* text, int32_t, int32_t length, void* user) {
  return mfd_dialect::Characters(user, AnyText, text, length);
}
