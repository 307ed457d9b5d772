// RSS 2.0. Unprefixed elements live in the pseudo namespace "rss2.0" that
// the root declares, so a document without declarations still has a scope.
#include "corvane/feed/src/mfd_rssparserImpl200.h"

#include <initializer_list>

#include "corvane/feed/src/mfd_rssparserImpl_private.h"

using mfd_dialect::RssState;
using mfd_parser::AttributeValue;
using mfd_parser::Eq;
using mfd_parser::NamespaceKind;

namespace {

constexpr MFD_WCHAR kNamespace[] = u"rss2.0";

bool AnyOf(const MFD_WCHAR* name, std::initializer_list<const MFD_WCHAR*> names) {
  for (const MFD_WCHAR* n : names) {
    if (Eq(name, n)) return true;
  }
  return false;
}

// Field elements that count depth + 1 at their start and - 1 at their end.
bool IsDepthStart(const MFD_WCHAR* n) {
  switch (n[0]) {
    case u'a': return Eq(n, u"author");
    case u'c': return AnyOf(n, {u"copyright", u"comments", u"cinst"});
    case u'd': return AnyOf(n, {u"description", u"docs", u"day"});
    case u'g': return Eq(n, u"generator");
    case u'h': return AnyOf(n, {u"hour", u"height"});
    case u'l': return AnyOf(n, {u"link", u"language", u"lastBuildDate"});
    case u'm': return Eq(n, u"managingEditor");
    case u'n': return Eq(n, u"name");
    case u'p': return Eq(n, u"pubDate");
    case u'r': return Eq(n, u"rating");
    case u't': return AnyOf(n, {u"title", u"ttl"});
    case u'u': return Eq(n, u"url");
    case u'w': return AnyOf(n, {u"webMaster", u"width"});
    default: return false;
  }
}

bool IsDepthEnd(const MFD_WCHAR* n) {
  return IsDepthStart(n) || AnyOf(n, {u"category", u"guid", u"source"});
}

void SetIf(const MFD_WCHAR* value, uint32_t (*setter)(MFD_RssChannel*, const MFD_WCHAR*), MFD_RssChannel* rec) {
  if (value) setter(rec, value);
}

void SetIf(const MFD_WCHAR* value, uint32_t (*setter)(MFD_RssChannelItem*, const MFD_WCHAR*),
           MFD_RssChannelItem* rec) {
  if (value) setter(rec, value);
}

// The rules of the elements that are not containers.
void FieldStartRules(MFD_RssParser* p, RssState* s, const MFD_WCHAR* n, const MFD_AttributesCell* attrs) {
  if (Eq(n, u"category")) {
    if (mfd_dialect::AtChannelLevel(s)) {
      s->depth = 1;
      SetIf(AttributeValue(attrs, u"domain"), MFD_RssChannel_SetCategoryDomain, p->channel);
    } else if (mfd_dialect::AtItemLevel(s)) {
      s->depth = 1;
      SetIf(AttributeValue(attrs, u"domain"), MFD_RssChannelItem_SetCategoryDomain, p->item);
    }
  } else if (Eq(n, u"cloud")) {
    if (mfd_dialect::AtChannelLevel(s)) {
      SetIf(AttributeValue(attrs, u"domain"), MFD_RssChannel_SetCloudDomain, p->channel);
      SetIf(AttributeValue(attrs, u"port"), MFD_RssChannel_SetCloudPort, p->channel);
      SetIf(AttributeValue(attrs, u"path"), MFD_RssChannel_SetCloudPath, p->channel);
      SetIf(AttributeValue(attrs, u"registerProcedure"), MFD_RssChannel_SetCloudRegisterProcedure, p->channel);
      SetIf(AttributeValue(attrs, u"protocol"), MFD_RssChannel_SetCloudProtocol, p->channel);
    }
  } else if (Eq(n, u"enclosure")) {
    if (mfd_dialect::AtItemLevel(s)) {
      SetIf(AttributeValue(attrs, u"url"), MFD_RssChannelItem_SetEnclosureUrl, p->item);
      SetIf(AttributeValue(attrs, u"length"), MFD_RssChannelItem_SetEnclosureLength, p->item);
      SetIf(AttributeValue(attrs, u"type"), MFD_RssChannelItem_SetEnclosureType, p->item);
    }
  } else if (Eq(n, u"guid")) {
    if (mfd_dialect::AtItemLevel(s)) {
      s->depth = 1;
      SetIf(AttributeValue(attrs, u"isPermaLink"), MFD_RssChannelItem_SetGuidIsPermaLink, p->item);
    }
  } else if (Eq(n, u"source")) {
    if (mfd_dialect::AtItemLevel(s)) {
      s->depth = 1;
      SetIf(AttributeValue(attrs, u"url"), MFD_RssChannelItem_SetSourceUrl, p->item);
    }
  } else if (IsDepthStart(n)) {
    ++s->depth;
  }
}

void StartRules(MFD_RssParser* p, RssState* s, NamespaceKind ns, const MFD_WCHAR* n, const MFD_AttributesCell* attrs) {
  if (ns == mfd_parser::kNsRss20) {
    if (!mfd_dialect::StartRssContainer(p, s, n, true)) FieldStartRules(p, s, n, attrs);
    mfd_parser::SetName(&s->element, n);
  } else if (ns == mfd_parser::kNsChannelSet10 && Eq(n, u"channelset") && s->inChannel && !s->inItem) {
    SetIf(AttributeValue(attrs, u"about"), MFD_RssChannel_SetAbout, p->channel);
  }
}

void TextRules(MFD_RssParser* p, RssState* s, NamespaceKind ns, const MFD_WCHAR* text) {
  const MFD_WCHAR* n = s->element.text;
  if (ns != mfd_parser::kNsRss20 || !n || mfd_dialect::RssText(p, s, n, text, {true, true, true})) return;
  MFD_RssChannel* ch = p->channel;
  MFD_RssChannelItem* item = p->item;
  bool d1 = s->depth == 1;
  if (Eq(n, u"pubDate")) {
    if (s->inChannel && d1) s->inItem ? MFD_RssChannelItem_SetPubDate(item, text) : MFD_RssChannel_SetPubDate(ch, text);
  } else if (Eq(n, u"category")) {
    if (s->inChannel && d1) s->inItem ? MFD_RssChannelItem_SetCategory(item, text) : MFD_RssChannel_SetCategory(ch, text);
  } else if (s->inChannel && d1 && mfd_dialect::SetChannelField(ch, n, text)) {
    // A channel field, also when met inside an item.
  } else if (Eq(n, u"ttl")) {
    if (s->inChannel && d1) MFD_RssChannel_SetTtl(ch, text);
  } else if (Eq(n, u"generator")) {
    if (s->inChannel && d1) MFD_RssChannel_SetGenerator(ch, text);
  } else if (s->inItem && d1) {
    if (Eq(n, u"author")) MFD_RssChannelItem_SetAuthor(item, text);
    else if (Eq(n, u"comments")) MFD_RssChannelItem_SetComments(item, text);
    else if (Eq(n, u"cinst")) MFD_RssChannelItem_SetCinst(item, text);
    else if (Eq(n, u"guid")) MFD_RssChannelItem_SetGuid(item, text);
    else if (Eq(n, u"source")) MFD_RssChannelItem_SetSource(item, text);
  }
}

void EndRules(MFD_RssParser* p, RssState* s, NamespaceKind ns, const MFD_WCHAR* n) {
  if (ns == mfd_parser::kNsRss20) mfd_dialect::EndRssElement(p, s, n, IsDepthEnd);
}

}  // namespace

uint32_t MFD_RssParserImpl200_Create(void** state_r) { return mfd_dialect::CreateState<RssState>(state_r); }

void MFD_RssParserImpl200_Destroy(void** state_r) { mfd_dialect::DestroyState<RssState>(state_r); }

void MFD_RssParserImpl200_Register(MFD_RssParser* p, const MFD_AttributesCell* attrs, const MFD_WCHAR* qName) {
  mfd_dialect::RegisterWithPseudoNamespace(p, attrs, qName, kNamespace);
}

int MFD_RssParserImpl200_StartElement(const MFD_WCHAR*, int32_t, const MFD_WCHAR* localName, int32_t,
                                      const MFD_WCHAR* qName, int32_t, MFD_AttributesCell* attrs, void* user) {
  return mfd_dialect::StartElement(user, MFD_RssParserImpl200_Register, StartRules, localName, qName, attrs);
}

int MFD_RssParserImpl200_EndElement(const MFD_WCHAR*, int32_t, const MFD_WCHAR* localName, int32_t,
                                    const MFD_WCHAR* qName, int32_t, void* user) {
  return mfd_dialect::EndElement(user, EndRules, localName, qName);
}

int MFD_RssParserImpl200_Characters(const MFD_WCHAR* text, int32_t, int32_t length, void* user) {
  return mfd_dialect::Characters(user, TextRules, text, length);
}
