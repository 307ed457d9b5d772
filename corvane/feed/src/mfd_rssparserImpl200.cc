// RSS 2.0. Unprefixed elements live in the pseudo namespace "rss2.0" that
// the root declares, so a document without declarations still has a scope.
#include "corvane/feed/src/mfd_rssparserImpl200.h"

#include <initializer_list>

#include "corvane/feed/src/mfd_private.h"
#include "corvane/feed/src/mfd_rssparser_private.h"

#define MFD_MODULE ".\\src\\mfd_rssparserImpl200"

using mfd_parser::AttributeValue;
using mfd_parser::Eq;

namespace {

constexpr MFD_WCHAR kNamespace[] = u"rss2.0";

struct State {
  mfd_parser::ElementName element;  // local name of the latest start in "rss2.0"
  uint8_t inRss, inChannel, inImage, inTextInput, inItem, inSkipHours, inSkipDays;
  int32_t depth;
};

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

void StartRules(MFD_RssParser* p, State* s, const MFD_WCHAR* n, const MFD_AttributesCell* attrs) {
  // Item-level rules share one condition.
  bool itemLevel = s->inRss && s->inChannel && s->inItem && !s->inImage && !s->inSkipDays && !s->inTextInput &&
                   s->depth == 0;
  bool channelLevel = s->inRss && s->inChannel && !s->inItem && !s->inImage && !s->inSkipDays && !s->inTextInput &&
                      s->depth == 0;
  if (Eq(n, u"rss")) {
    s->inRss = 1;
  } else if (Eq(n, u"channel")) {
    if (s->inRss && !s->inItem && !s->inImage && !s->inSkipDays && !s->inSkipHours && !s->inTextInput &&
        s->depth == 0) {
      s->inChannel = 1;
    }
  } else if (Eq(n, u"item")) {
    if (s->inRss && s->inChannel && !s->inImage && !s->inSkipDays && !s->inSkipHours && !s->inTextInput &&
        s->depth == 0) {
      s->inItem = 1;
      mfd_parser::NewItem(p);
    }
  } else if (Eq(n, u"image")) {
    if (s->inRss && s->inChannel && !s->inItem && !s->inSkipDays && !s->inSkipHours && !s->inTextInput &&
        s->depth == 0) {
      s->inImage = 1;
      mfd_parser::NewChannelImage(p);
    } else if (itemLevel) {
      s->inImage = 1;
      mfd_parser::NewItemImage(p);
    }
  } else if (Eq(n, u"textinput")) {
    if (s->inRss && s->inChannel && !s->inItem && !s->inImage && !s->inSkipDays && !s->inSkipHours &&
        s->depth == 0) {
      s->inTextInput = 1;
      mfd_parser::NewTextInput(p);
    }
  } else if (Eq(n, u"category")) {
    if (channelLevel) {
      s->depth = 1;
      SetIf(AttributeValue(attrs, u"domain"), MFD_RssChannel_SetCategoryDomain, p->channel);
    } else if (itemLevel) {
      s->depth = 1;
      SetIf(AttributeValue(attrs, u"domain"), MFD_RssChannelItem_SetCategoryDomain, p->item);
    }
  } else if (Eq(n, u"cloud")) {
    if (channelLevel) {
      SetIf(AttributeValue(attrs, u"domain"), MFD_RssChannel_SetCloudDomain, p->channel);
      SetIf(AttributeValue(attrs, u"port"), MFD_RssChannel_SetCloudPort, p->channel);
      SetIf(AttributeValue(attrs, u"path"), MFD_RssChannel_SetCloudPath, p->channel);
      SetIf(AttributeValue(attrs, u"registerProcedure"), MFD_RssChannel_SetCloudRegisterProcedure, p->channel);
      SetIf(AttributeValue(attrs, u"protocol"), MFD_RssChannel_SetCloudProtocol, p->channel);
    }
  } else if (Eq(n, u"skipHours")) {
    if (channelLevel) s->inSkipHours = 1;
  } else if (Eq(n, u"skipDays")) {
    if (s->inRss && s->inChannel && !s->inItem && !s->inImage && !s->inSkipHours && !s->inTextInput &&
        s->depth == 0) {
      s->inSkipDays = 1;
    }
  } else if (Eq(n, u"enclosure")) {
    if (itemLevel) {
      SetIf(AttributeValue(attrs, u"url"), MFD_RssChannelItem_SetEnclosureUrl, p->item);
      SetIf(AttributeValue(attrs, u"length"), MFD_RssChannelItem_SetEnclosureLength, p->item);
      SetIf(AttributeValue(attrs, u"type"), MFD_RssChannelItem_SetEnclosureType, p->item);
    }
  } else if (Eq(n, u"guid")) {
    if (itemLevel) {
      s->depth = 1;
      SetIf(AttributeValue(attrs, u"isPermaLink"), MFD_RssChannelItem_SetGuidIsPermaLink, p->item);
    }
  } else if (Eq(n, u"source")) {
    if (itemLevel) {
      s->depth = 1;
      SetIf(AttributeValue(attrs, u"url"), MFD_RssChannelItem_SetSourceUrl, p->item);
    }
  } else if (IsDepthStart(n)) {
    ++s->depth;
  }
  mfd_parser::SetName(&s->element, n);
}

void TextRules(MFD_RssParser* p, State* s, const MFD_WCHAR* text) {
  const MFD_WCHAR* n = s->element.text;
  if (!n) return;
  MFD_RssChannel* ch = p->channel;
  MFD_RssChannelItem* item = p->item;
  MFD_RssChannelImage* itemImage = item ? item->image : nullptr;
  MFD_RssChannelImage* chImage = ch ? ch->image : nullptr;
  MFD_RssChannelTextInput* ti = ch ? ch->textInput : nullptr;
  bool d1 = s->depth == 1;
  if (Eq(n, u"title")) {
    if (s->inItem && d1) s->inImage ? MFD_RssChannelImage_SetTitle(itemImage, text) : MFD_RssChannelItem_SetTitle(item, text);
    else if (s->inImage) MFD_RssChannelImage_SetTitle(chImage, text);
    else if (s->inTextInput) MFD_RssChannelTextInput_SetTitle(ti, text);
    else if (s->inChannel && d1) MFD_RssChannel_SetTitle(ch, text);
  } else if (Eq(n, u"link")) {
    if (s->inItem && d1) s->inImage ? MFD_RssChannelImage_SetLink(itemImage, text) : MFD_RssChannelItem_SetLink(item, text);
    else if (s->inTextInput) MFD_RssChannelTextInput_SetLink(ti, text);
    else if (s->inImage) MFD_RssChannelImage_SetLink(chImage, text);
    else if (s->inChannel && d1) MFD_RssChannel_SetLink(ch, text);
  } else if (Eq(n, u"description")) {
    if (s->inItem && d1) {
      s->inImage ? MFD_RssChannelImage_SetDescription(itemImage, text) : MFD_RssChannelItem_SetDescription(item, text);
    } else if (s->inImage) {
      MFD_RssChannelImage_SetDescription(chImage, text);
    } else if (s->inTextInput) {
      MFD_RssChannelTextInput_SetDescription(ti, text);
    } else if (s->inChannel && d1) {
      MFD_RssChannel_SetDescription(ch, text);
    }
  } else if (Eq(n, u"url")) {
    if (s->inImage) MFD_RssChannelImage_SetUrl(s->inItem ? itemImage : chImage, text);
  } else if (Eq(n, u"name")) {
    if (s->inTextInput) MFD_RssChannelTextInput_SetName(ti, text);
  } else if (Eq(n, u"pubDate")) {
    if (s->inChannel && d1) s->inItem ? MFD_RssChannelItem_SetPubDate(item, text) : MFD_RssChannel_SetPubDate(ch, text);
  } else if (Eq(n, u"hour")) {
    if (s->inSkipHours) MFD_RssChannel_AddSkipHour(ch, text);
  } else if (Eq(n, u"day")) {
    if (s->inSkipDays) MFD_RssChannel_AddSkipDay(ch, text);
  } else if (Eq(n, u"width")) {
    if (s->inImage) MFD_RssChannelImage_SetWidth(s->inItem ? itemImage : chImage, text);
  } else if (Eq(n, u"height")) {
    if (s->inImage) MFD_RssChannelImage_SetHeight(s->inItem ? itemImage : chImage, text);
  } else if (Eq(n, u"category")) {
    if (s->inChannel && d1) s->inItem ? MFD_RssChannelItem_SetCategory(item, text) : MFD_RssChannel_SetCategory(ch, text);
  } else if (s->inChannel && d1 && (Eq(n, u"copyright") || Eq(n, u"lastBuildDate") || Eq(n, u"docs") ||
                                    Eq(n, u"managingEditor") || Eq(n, u"webMaster") || Eq(n, u"language") ||
                                    Eq(n, u"rating") || Eq(n, u"ttl") || Eq(n, u"generator"))) {
    // Channel fields, also when met inside an item.
    if (Eq(n, u"copyright")) MFD_RssChannel_SetCopyright(ch, text);
    else if (Eq(n, u"lastBuildDate")) MFD_RssChannel_SetLastBuildDate(ch, text);
    else if (Eq(n, u"docs")) MFD_RssChannel_SetDocs(ch, text);
    else if (Eq(n, u"managingEditor")) MFD_RssChannel_SetManagingEditor(ch, text);
    else if (Eq(n, u"webMaster")) MFD_RssChannel_SetWebMaster(ch, text);
    else if (Eq(n, u"language")) MFD_RssChannel_SetLanguage(ch, text);
    else if (Eq(n, u"rating")) MFD_RssChannel_SetRating(ch, text);
    else if (Eq(n, u"ttl")) MFD_RssChannel_SetTtl(ch, text);
    else MFD_RssChannel_SetGenerator(ch, text);
  } else if (s->inItem && d1) {
    if (Eq(n, u"author")) MFD_RssChannelItem_SetAuthor(item, text);
    else if (Eq(n, u"comments")) MFD_RssChannelItem_SetComments(item, text);
    else if (Eq(n, u"cinst")) MFD_RssChannelItem_SetCinst(item, text);
    else if (Eq(n, u"guid")) MFD_RssChannelItem_SetGuid(item, text);
    else if (Eq(n, u"source")) MFD_RssChannelItem_SetSource(item, text);
  }
}

void EndRules(MFD_RssParser* p, State* s, const MFD_WCHAR* n) {
  if (Eq(n, u"rss")) s->inRss = 0;
  else if (Eq(n, u"channel")) s->inChannel = 0;
  else if (Eq(n, u"image")) s->inImage = 0;
  else if (Eq(n, u"textinput")) s->inTextInput = 0;
  else if (Eq(n, u"skipHours")) s->inSkipHours = 0;
  else if (Eq(n, u"skipDays")) s->inSkipDays = 0;
  else if (Eq(n, u"item")) {
    if (s->inItem) {
      MFD_RssParser_FlushItem(p);
      s->inItem = 0;
      MFD_RssChannelItem_Destroy(&p->item);
    }
  } else if (IsDepthEnd(n)) {
    if (s->depth > 0) --s->depth;
  }
  mfd_parser::SetName(&s->element, nullptr);
}

}  // namespace

uint32_t MFD_RssParserImpl200_Create(void** state_r) {
  if (!state_r) return MFD_ERR_PARAM;
  State* s = MFD_NEW(State);
  if (!s) return MFD_ERR_NOMEMORY;
  *state_r = s;
  return MFD_OK;
}

void MFD_RssParserImpl200_Destroy(void** state_r) {
  if (!state_r || !*state_r) return;
  auto* s = static_cast<State*>(*state_r);
  mfd_parser::FreeName(&s->element);
  MFD_FREE(s);
  *state_r = nullptr;
}

void MFD_RssParserImpl200_Register(MFD_RssParser* p, const MFD_AttributesCell* attrs, const MFD_WCHAR* qName) {
  if (!mfd_parser::HasDeclarations(p)) mfd_parser::AddDeclaration(p, u"", kNamespace, qName);
  mfd_parser::RegisterDeclarations(p, attrs, qName);
}

int MFD_RssParserImpl200_StartElement(const MFD_WCHAR*, int32_t, const MFD_WCHAR* localName, int32_t,
                                      const MFD_WCHAR* qName, int32_t, MFD_AttributesCell* attrs, void* user) {
  auto* p = static_cast<MFD_RssParser*>(user);
  if (!mfd_parser::BeginStart(p, MFD_RssParserImpl200_Register, attrs, qName)) return 0;
  auto* s = static_cast<State*>(p->dialect);
  mfd_parser::NamespaceKind ns = mfd_parser::CurrentKind(p);
  if (ns == mfd_parser::kNsRss20) {
    StartRules(p, s, localName, attrs);
  } else if (ns == mfd_parser::kNsChannelSet10 && Eq(localName, u"channelset") && s->inChannel && !s->inItem) {
    SetIf(AttributeValue(attrs, u"about"), MFD_RssChannel_SetAbout, p->channel);
  }
  mfd_parser::EndStart(p, localName);
  return 0;
}

int MFD_RssParserImpl200_EndElement(const MFD_WCHAR*, int32_t, const MFD_WCHAR* localName, int32_t,
                                    const MFD_WCHAR* qName, int32_t, void* user) {
  auto* p = static_cast<MFD_RssParser*>(user);
  if (!mfd_parser::BeginEnd(p, qName)) return 0;
  auto* s = static_cast<State*>(p->dialect);
  if (s && mfd_parser::CurrentKind(p) == mfd_parser::kNsRss20) EndRules(p, s, localName);
  mfd_parser::FinishEnd(p, localName);
  return 0;
}

int MFD_RssParserImpl200_Characters(const MFD_WCHAR* text, int32_t, int32_t length, void* user) {
  auto* p = static_cast<MFD_RssParser*>(user);
  const MFD_WCHAR* whole = mfd_parser::BeginText(p, text, length);
  if (!whole) return 0;
  auto* s = static_cast<State*>(p->dialect);
  if (mfd_parser::CurrentKind(p) == mfd_parser::kNsRss20) TextRules(p, s, whole);
  mfd_parser::EndText(p, s->element.text);
  return 0;
}
