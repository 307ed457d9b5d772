// RSS 0.91: RSS 2.0's container rules without item images, categories,
// clouds, enclosures and the item-only fields; unprefixed elements live in
// the pseudo namespace "rss0.91".
#include "corvane/feed/src/mfd_rssparserImpl091.h"

#include <initializer_list>

#include "corvane/feed/src/mfd_private.h"
#include "corvane/feed/src/mfd_rssparser_private.h"

#define MFD_MODULE ".\\src\\mfd_rssparserImpl091"

using mfd_parser::Eq;

namespace {

constexpr MFD_WCHAR kNamespace[] = u"rss0.91";

struct State {
  mfd_parser::ElementName element;
  uint8_t inRss, inChannel, inImage, inTextInput, inItem, inSkipHours, inSkipDays;
  int32_t depth;
};

bool IsDepthElement(const MFD_WCHAR* n) {
  for (const MFD_WCHAR* name : {u"title", u"link", u"description", u"language", u"copyright", u"managingEditor",
                                u"webMaster", u"pubDate", u"lastBuildDate", u"docs", u"rating", u"hour", u"day",
                                u"url", u"width", u"height", u"name"}) {
    if (Eq(n, name)) return true;
  }
  return false;
}

void StartRules(MFD_RssParser* p, State* s, const MFD_WCHAR* n) {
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
    }
  } else if (Eq(n, u"textinput")) {
    if (s->inRss && s->inChannel && !s->inItem && !s->inImage && !s->inSkipDays && !s->inSkipHours &&
        s->depth == 0) {
      s->inTextInput = 1;
      mfd_parser::NewTextInput(p);
    }
  } else if (Eq(n, u"skipHours")) {
    if (s->inRss && s->inChannel && !s->inItem && !s->inImage && !s->inSkipDays && !s->inTextInput &&
        s->depth == 0) {
      s->inSkipHours = 1;
    }
  } else if (Eq(n, u"skipDays")) {
    if (s->inRss && s->inChannel && !s->inItem && !s->inImage && !s->inSkipHours && !s->inTextInput &&
        s->depth == 0) {
      s->inSkipDays = 1;
    }
  } else if (IsDepthElement(n)) {
    ++s->depth;
  }
  mfd_parser::SetName(&s->element, n);
}

void TextRules(MFD_RssParser* p, State* s, const MFD_WCHAR* text) {
  const MFD_WCHAR* n = s->element.text;
  if (!n) return;
  MFD_RssChannel* ch = p->channel;
  MFD_RssChannelItem* item = p->item;
  MFD_RssChannelImage* image = ch ? ch->image : nullptr;
  MFD_RssChannelTextInput* ti = ch ? ch->textInput : nullptr;
  bool d1 = s->depth == 1;
  if (Eq(n, u"title")) {
    if (s->inItem && d1) MFD_RssChannelItem_SetTitle(item, text);
    else if (s->inImage) MFD_RssChannelImage_SetTitle(image, text);
    else if (s->inTextInput) MFD_RssChannelTextInput_SetTitle(ti, text);
    else if (s->inChannel && d1) MFD_RssChannel_SetTitle(ch, text);
  } else if (Eq(n, u"link")) {
    if (s->inItem && d1) MFD_RssChannelItem_SetLink(item, text);
    else if (s->inTextInput) MFD_RssChannelTextInput_SetLink(ti, text);
    else if (s->inImage) MFD_RssChannelImage_SetLink(image, text);
    else if (s->inChannel && d1) MFD_RssChannel_SetLink(ch, text);
  } else if (Eq(n, u"description")) {
    if (s->inItem && d1) MFD_RssChannelItem_SetDescription(item, text);
    else if (s->inImage) MFD_RssChannelImage_SetDescription(image, text);
    else if (s->inTextInput) MFD_RssChannelTextInput_SetDescription(ti, text);
    else if (s->inChannel && d1) MFD_RssChannel_SetDescription(ch, text);
  } else if (Eq(n, u"url")) {
    if (s->inImage) MFD_RssChannelImage_SetUrl(image, text);
  } else if (Eq(n, u"name")) {
    if (s->inTextInput) MFD_RssChannelTextInput_SetName(ti, text);
  } else if (Eq(n, u"hour")) {
    if (s->inSkipHours) MFD_RssChannel_AddSkipHour(ch, text);
  } else if (Eq(n, u"day")) {
    if (s->inSkipDays) MFD_RssChannel_AddSkipDay(ch, text);
  } else if (Eq(n, u"width")) {
    if (s->inImage) MFD_RssChannelImage_SetWidth(image, text);
  } else if (Eq(n, u"height")) {
    if (s->inImage) MFD_RssChannelImage_SetHeight(image, text);
  } else if (s->inChannel && d1) {
    // Channel fields; an item's pubDate also lands here.
    if (Eq(n, u"copyright")) MFD_RssChannel_SetCopyright(ch, text);
    else if (Eq(n, u"pubDate")) MFD_RssChannel_SetPubDate(ch, text);
    else if (Eq(n, u"lastBuildDate")) MFD_RssChannel_SetLastBuildDate(ch, text);
    else if (Eq(n, u"docs")) MFD_RssChannel_SetDocs(ch, text);
    else if (Eq(n, u"managingEditor")) MFD_RssChannel_SetManagingEditor(ch, text);
    else if (Eq(n, u"webMaster")) MFD_RssChannel_SetWebMaster(ch, text);
    else if (Eq(n, u"language")) MFD_RssChannel_SetLanguage(ch, text);
    else if (Eq(n, u"rating")) MFD_RssChannel_SetRating(ch, text);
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
  } else if (IsDepthElement(n)) {
    if (s->depth > 0) --s->depth;
  }
  mfd_parser::SetName(&s->element, nullptr);
}

}  // namespace

uint32_t MFD_RssParserImpl091_Create(void** state_r) {
  if (!state_r) return MFD_ERR_PARAM;
  State* s = MFD_NEW(State);
  if (!s) return MFD_ERR_NOMEMORY;
  *state_r = s;
  return MFD_OK;
}

void MFD_RssParserImpl091_Destroy(void** state_r) {
  if (!state_r || !*state_r) return;
  auto* s = static_cast<State*>(*state_r);
  mfd_parser::FreeName(&s->element);
  MFD_FREE(s);
  *state_r = nullptr;
}

void MFD_RssParserImpl091_Register(MFD_RssParser* p, const MFD_AttributesCell* attrs, const MFD_WCHAR* qName) {
  if (!mfd_parser::HasDeclarations(p)) mfd_parser::AddDeclaration(p, u"", kNamespace, qName);
  mfd_parser::RegisterDeclarations(p, attrs, qName);
}

int MFD_RssParserImpl091_StartElement(const MFD_WCHAR*, int32_t, const MFD_WCHAR* localName, int32_t,
                                      const MFD_WCHAR* qName, int32_t, MFD_AttributesCell* attrs, void* user) {
  auto* p = static_cast<MFD_RssParser*>(user);
  if (!mfd_parser::BeginStart(p, MFD_RssParserImpl091_Register, attrs, qName)) return 0;
  auto* s = static_cast<State*>(p->dialect);
  if (mfd_parser::CurrentKind(p) == mfd_parser::kNsRss091) StartRules(p, s, localName);
  mfd_parser::EndStart(p, localName);
  return 0;
}

int MFD_RssParserImpl091_EndElement(const MFD_WCHAR*, int32_t, const MFD_WCHAR* localName, int32_t,
                                    const MFD_WCHAR* qName, int32_t, void* user) {
  auto* p = static_cast<MFD_RssParser*>(user);
  if (!mfd_parser::BeginEnd(p, qName)) return 0;
  auto* s = static_cast<State*>(p->dialect);
  if (s && mfd_parser::CurrentKind(p) == mfd_parser::kNsRss091) EndRules(p, s, localName);
  mfd_parser::FinishEnd(p, localName);
  return 0;
}

int MFD_RssParserImpl091_Characters(const MFD_WCHAR* text, int32_t, int32_t length, void* user) {
  auto* p = static_cast<MFD_RssParser*>(user);
  const MFD_WCHAR* whole = mfd_parser::BeginText(p, text, length);
  if (!whole) return 0;
  auto* s = static_cast<State*>(p->dialect);
  if (mfd_parser::CurrentKind(p) == mfd_parser::kNsRss091) TextRules(p, s, whole);
  mfd_parser::EndText(p, s->element.text);
  return 0;
}
