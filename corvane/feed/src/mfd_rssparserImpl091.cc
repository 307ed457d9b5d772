// RSS 0.91: RSS 2.0's container rules without item images, categories,
// clouds, enclosures and the item-only fields; unprefixed elements live in
// the pseudo namespace "rss0.91".
#include "corvane/feed/src/mfd_rssparserImpl091.h"

#include "corvane/feed/src/mfd_rssparserImpl_private.h"

using mfd_dialect::RssState;
using mfd_dialect::Tag;
using mfd_parser::NamespaceKind;

namespace {

// Accepts elements of a single namespace kind and stores their text in the channel, its image,
// text input and skip lists, or the working item. StartRules keeps the flags and depth that
// TextRules depends on, and EndRules reverses them; the shared handlers call all three. Text is
// offered to the common fields first and to the channel-only fields after that.
constexpr MFD_WCHAR kNamespace[] = u"rss0.91";

// Containers are absent because StartRssContainer claims them before StartRules asks here. An
// unlisted name leaves depth alone at its start and at its end.
bool IsDepthElement(Tag n) {
  switch (n) {
    case Tag::kTitle: case Tag::kLink: case Tag::kDescription: case Tag::kLanguage: case Tag::kCopyright:
    case Tag::kManagingEditor: case Tag::kWebMaster: case Tag::kPubDate: case Tag::kLastBuildDate:
    case Tag::kDocs: case Tag::kRating: case Tag::kHour: case Tag::kDay: case Tag::kUrl: case Tag::kWidth:
    case Tag::kHeight: case Tag::kName:
      return true;
    default:
      return false;
  }
}

void StartRules(MFD_RssParser* p, RssState* s, NamespaceKind ns, const MFD_WCHAR* n, const MFD_AttributesCell*) {
  if (ns != mfd_parser::kNsRss091) return;
  const Tag t = mfd_dialect::TagOf(n);
  if (!mfd_dialect::StartRssContainer(p, s, t, false) && IsDepthElement(t)) ++s->depth;
  mfd_dialect::SetElement(s, n, t);
}

void TextRules(MFD_RssParser* p, RssState* s, NamespaceKind ns, const MFD_WCHAR* text) {
  const MFD_WCHAR* n = s->element.text;
  if (ns != mfd_parser::kNsRss091 || !n || mfd_dialect::RssText(p, s, s->elementTag, text, {false, true, true})) return;
  // Channel fields; an item's pubDate also lands here.
  if (s->inChannel && s->depth == 1 && !mfd_dialect::SetChannelField(p->channel, s->elementTag, text) &&
      s->elementTag == Tag::kPubDate)
    MFD_RssChannel_SetPubDate(p->channel, text);
}

void EndRules(MFD_RssParser* p, RssState* s, NamespaceKind ns, const MFD_WCHAR* n) {
  if (ns == mfd_parser::kNsRss091) mfd_dialect::EndRssElement(p, s, mfd_dialect::TagOf(n), IsDepthElement);
}

}  // namespace

uint32_t MFD_RssParserImpl091_Create(void** state_r) { return mfd_dialect::CreateState<RssState>(state_r); }

void MFD_RssParserImpl091_Destroy(void** state_r) { mfd_dialect::DestroyState<RssState>(state_r); }

void MFD_RssParserImpl091_Register(MFD_RssParser* p, const MFD_AttributesCell* attrs, const MFD_WCHAR* qName) {
  // StartRules passes over everything that is not kNsRss091, so unprefixed elements need this name
  // to be recognised.
  mfd_dialect::RegisterWithPseudoNamespace(p, attrs, qName, kNamespace);
}

int MFD_RssParserImpl091_StartElement(const MFD_WCHAR*, int32_t, const MFD_WCHAR* localName, int32_t localLength,
                                      const MFD_WCHAR* qName, int32_t qLength, MFD_AttributesCell* attrs, void* user) {
  return mfd_dialect::StartElement(user, MFD_RssParserImpl091_Register, StartRules, localName,
                                   localLength, qName, qLength, attrs);
}

int MFD_RssParserImpl091_EndElement(const MFD_WCHAR*, int32_t, const MFD_WCHAR* localName, int32_t localLength,
                                    const MFD_WCHAR* qName, int32_t qLength, void* user) {
  return mfd_dialect::EndElement(user, EndRules, localName, localLength, qName, qLength);
}

// The start offset is ignored; only the text pointer and length are passed on.
int MFD_RssParserImpl091_Characters(const MFD_WCHAR* text, int32_t, int32_t length, void* user) {
  return mfd_dialect::Characters(user, TextRules, text, length);
}
