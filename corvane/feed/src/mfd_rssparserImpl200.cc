// RSS 2.0. Unprefixed elements live in the pseudo namespace "rss2.0" that
// the root declares, so a document without declarations still has a scope.
#include "corvane/feed/src/mfd_rssparserImpl200.h"

#include "corvane/feed/src/mfd_rssparserImpl_private.h"

using mfd_dialect::RssState;
using mfd_dialect::Tag;
using mfd_parser::AttributeValue;
using mfd_parser::Eq;
using mfd_parser::NamespaceKind;

namespace {

// Turns the SAX events of an RSS 2.0 document into setter calls on the parser's working channel
// and item. The public callbacks run the shared skeleton, which finds the namespace in force and
// then calls the start, text or end rules below. A start updates the container flags and depth in
// RssState and stores attribute values; text is routed by the remembered tag together with those
// flags and depth; an end takes them back. The callbacks read the parser's dialect state as an
// RssState, so it has to come from the Create function here.
constexpr MFD_WCHAR kNamespace[] = u"rss2.0";

// Field elements that count depth + 1 at their start and - 1 at their end.
bool IsDepthStart(Tag t) {
  switch (t) {
    case Tag::kAuthor: case Tag::kCopyright: case Tag::kComments: case Tag::kCinst:
    case Tag::kDescription: case Tag::kDocs: case Tag::kDay: case Tag::kGenerator:
    case Tag::kHour: case Tag::kHeight: case Tag::kLink: case Tag::kLanguage:
    case Tag::kLastBuildDate: case Tag::kManagingEditor: case Tag::kName: case Tag::kPubDate:
    case Tag::kRating: case Tag::kTitle: case Tag::kTtl: case Tag::kUrl:
    case Tag::kWebMaster: case Tag::kWidth:
      return true;
    default:
      return false;
  }
}

// Adds the three elements whose start sets depth itself in FieldStartRules. Cloud and enclosure
// are in neither list, because only their attributes are read and they leave depth alone.
bool IsDepthEnd(Tag t) {
  return IsDepthStart(t) || t == Tag::kCategory || t == Tag::kGuid || t == Tag::kSource;
}

// A missing attribute makes no call, so the record keeps the value it had. The setter's result is
// dropped.
void SetIf(const MFD_WCHAR* value, uint32_t (*setter)(MFD_RssChannel*, const MFD_WCHAR*), MFD_RssChannel* rec) {
  if (value) setter(rec, value);
}

void SetIf(const MFD_WCHAR* value, uint32_t (*setter)(MFD_RssChannelItem*, const MFD_WCHAR*),
           MFD_RssChannelItem* rec) {
  if (value) setter(rec, value);
}

// The rules of the elements that are not containers.
void FieldStartRules(MFD_RssParser* p, RssState* s, Tag t, const MFD_AttributesCell* attrs) {
  switch (t) {
    case Tag::kCategory:
      if (mfd_dialect::AtChannelLevel(s)) {
        // Channel level implies depth 0, so this equals counting one up, and the text that follows
        // meets the depth 1 that TextRules asks for.
        s->depth = 1;
        SetIf(AttributeValue(attrs, u"domain"), MFD_RssChannel_SetCategoryDomain, p->channel);
      } else if (mfd_dialect::AtItemLevel(s)) {
        s->depth = 1;
        SetIf(AttributeValue(attrs, u"domain"), MFD_RssChannelItem_SetCategoryDomain, p->item);
      }
      break;
    case Tag::kCloud:
      // Everything comes from the attributes, so depth stays 0 and TextRules has no case for this
      // tag.
      if (mfd_dialect::AtChannelLevel(s)) {
        SetIf(AttributeValue(attrs, u"domain"), MFD_RssChannel_SetCloudDomain, p->channel);
        SetIf(AttributeValue(attrs, u"port"), MFD_RssChannel_SetCloudPort, p->channel);
        SetIf(AttributeValue(attrs, u"path"), MFD_RssChannel_SetCloudPath, p->channel);
        SetIf(AttributeValue(attrs, u"registerProcedure"), MFD_RssChannel_SetCloudRegisterProcedure, p->channel);
        SetIf(AttributeValue(attrs, u"protocol"), MFD_RssChannel_SetCloudProtocol, p->channel);
      }
      break;
    case Tag::kEnclosure:
      if (mfd_dialect::AtItemLevel(s)) {
        SetIf(AttributeValue(attrs, u"url"), MFD_RssChannelItem_SetEnclosureUrl, p->item);
        SetIf(AttributeValue(attrs, u"length"), MFD_RssChannelItem_SetEnclosureLength, p->item);
        SetIf(AttributeValue(attrs, u"type"), MFD_RssChannelItem_SetEnclosureType, p->item);
      }
      break;
    case Tag::kGuid:
      if (mfd_dialect::AtItemLevel(s)) {
        s->depth = 1;
        SetIf(AttributeValue(attrs, u"isPermaLink"), MFD_RssChannelItem_SetGuidIsPermaLink, p->item);
      }
      break;
    case Tag::kSource:
      if (mfd_dialect::AtItemLevel(s)) {
        s->depth = 1;
        SetIf(AttributeValue(attrs, u"url"), MFD_RssChannelItem_SetSourceUrl, p->item);
      }
      break;
    default:
      if (IsDepthStart(t)) ++s->depth;
      break;
  }
}

void StartRules(MFD_RssParser* p, RssState* s, NamespaceKind ns, const MFD_WCHAR* n, const MFD_AttributesCell* attrs) {
  if (ns == mfd_parser::kNsRss20) {
    const Tag t = mfd_dialect::TagOf(n);
    // A container name is fully handled by the first call; the field rules get the remaining tags,
    // including unknown ones.
    if (!mfd_dialect::StartRssContainer(p, s, t, true)) FieldStartRules(p, s, t, attrs);
    // Done for containers and unknown elements too, so that their text is not credited to the
    // field that started before them.
    mfd_dialect::SetElement(s, n, t);
  } else if (ns == mfd_parser::kNsChannelSet10 && Eq(n, u"channelset") && s->inChannel && !s->inItem) {
    // The remembered RSS element is left as it was, since only this attribute is of interest here.
    SetIf(AttributeValue(attrs, u"about"), MFD_RssChannel_SetAbout, p->channel);
  }
}

// The text is everything accumulated since the last start, not just the newest chunk. If "News"
// arrives as "Ne" and "ws", the setter is called with "Ne" and then with "News".
void TextRules(MFD_RssParser* p, RssState* s, NamespaceKind ns, const MFD_WCHAR* text) {
  const MFD_WCHAR* n = s->element.text;
  // The name is null after an end, so characters between two elements are dropped. RssText goes
  // first and ends the rule for the names it owns.
  if (ns != mfd_parser::kNsRss20 || !n || mfd_dialect::RssText(p, s, s->elementTag, text, {true, true, true})) return;
  MFD_RssChannel* ch = p->channel;
  MFD_RssChannelItem* item = p->item;
  bool d1 = s->depth == 1;
  const Tag t = s->elementTag;
  if (t == Tag::kPubDate) {
    // A publication date may belong to either record, so inItem picks it; category below works the
    // same way. Both must be tested before the channel-only fields.
    if (s->inChannel && d1) s->inItem ? MFD_RssChannelItem_SetPubDate(item, text) : MFD_RssChannel_SetPubDate(ch, text);
  } else if (t == Tag::kCategory) {
    if (s->inChannel && d1) s->inItem ? MFD_RssChannelItem_SetCategory(item, text) : MFD_RssChannel_SetCategory(ch, text);
  } else if (s->inChannel && d1 && mfd_dialect::SetChannelField(ch, t, text)) {
    // A channel field, also when met inside an item.
  } else if (t == Tag::kTtl) {
    // There is no inItem test, so a ttl inside an item still sets the channel's value; generator
    // does the same.
    if (s->inChannel && d1) MFD_RssChannel_SetTtl(ch, text);
  } else if (t == Tag::kGenerator) {
    if (s->inChannel && d1) MFD_RssChannel_SetGenerator(ch, text);
  } else if (s->inItem && d1) {
    switch (t) {
      case Tag::kAuthor: MFD_RssChannelItem_SetAuthor(item, text); break;
      case Tag::kComments: MFD_RssChannelItem_SetComments(item, text); break;
      case Tag::kCinst: MFD_RssChannelItem_SetCinst(item, text); break;
      case Tag::kGuid: MFD_RssChannelItem_SetGuid(item, text); break;
      case Tag::kSource: MFD_RssChannelItem_SetSource(item, text); break;
      default: break;
    }
  }
}

void EndRules(MFD_RssParser* p, RssState* s, NamespaceKind ns, const MFD_WCHAR* n) {
  // The tag is worked out from the closing name because elementTag no longer fits: at the end of
  // an item, the end of its last child has already cleared it.
  if (ns == mfd_parser::kNsRss20) mfd_dialect::EndRssElement(p, s, mfd_dialect::TagOf(n), IsDepthEnd);
}

}  // namespace

uint32_t MFD_RssParserImpl200_Create(void** state_r) { return mfd_dialect::CreateState<RssState>(state_r); }

void MFD_RssParserImpl200_Destroy(void** state_r) { mfd_dialect::DestroyState<RssState>(state_r); }

void MFD_RssParserImpl200_Register(MFD_RssParser* p, const MFD_AttributesCell* attrs, const MFD_WCHAR* qName) {
  // Existing declarations are checked before this element's own are read. A first element that
  // declares just a dc prefix therefore still gets the pseudo namespace for its unprefixed names.
  mfd_dialect::RegisterWithPseudoNamespace(p, attrs, qName, kNamespace);
}

int MFD_RssParserImpl200_StartElement(const MFD_WCHAR*, int32_t, const MFD_WCHAR* localName, int32_t localLength,
                                      const MFD_WCHAR* qName, int32_t qLength, MFD_AttributesCell* attrs, void* user) {
  // The namespace URI in the first argument is not used. The rules go by the parser's own scope
  // stack, which is where the pseudo namespace is known.
  return mfd_dialect::StartElement(user, MFD_RssParserImpl200_Register, StartRules, localName,
                                   localLength, qName, qLength, attrs);
}

int MFD_RssParserImpl200_EndElement(const MFD_WCHAR*, int32_t, const MFD_WCHAR* localName, int32_t localLength,
                                    const MFD_WCHAR* qName, int32_t qLength, void* user) {
  // The rules run before the scope is popped, so they still see the closing element's namespace.
  // Without a dialect state they are skipped, but the closing steps still run.
  return mfd_dialect::EndElement(user, EndRules, localName, localLength, qName, qLength);
}

int MFD_RssParserImpl200_Characters(const MFD_WCHAR* text, int32_t, int32_t length, void* user) {
  return mfd_dialect::Characters(user, TextRules, text, length);
}
