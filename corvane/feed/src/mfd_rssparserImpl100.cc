// RSS 1.0: RDF whose channel, items, image and text input are siblings
// under the root, with the Dublin Core and syndication modules.
#include "corvane/feed/src/mfd_rssparserImpl100.h"

#include <initializer_list>

#include "corvane/feed/src/mfd_private.h"
#include "corvane/feed/src/mfd_rssparser_private.h"

#define MFD_MODULE ".\\src\\mfd_rssparserImpl100"

using mfd_parser::Eq;

namespace {

struct State {
  mfd_parser::ElementName element;      // latest start in the RDF or RSS 1.0 namespace
  mfd_parser::ElementName dcElement;    // latest Dublin Core start
  mfd_parser::ElementName syElement;    // latest syndication start
  uint8_t inChannel, inImage, inTextInput, inItem;
  int32_t depth;
};

bool IsDepthElement(const MFD_WCHAR* n) {
  for (const MFD_WCHAR* name :
       {u"title", u"link", u"description", u"template", u"url", u"name", u"items", u"Seq", u"li"}) {
    if (Eq(n, name)) return true;
  }
  return false;
}

bool Own(mfd_parser::NamespaceKind k) { return k == mfd_parser::kNsRdf || k == mfd_parser::kNsRss10; }

void StartRules(MFD_RssParser* p, State* s, const MFD_WCHAR* n, const MFD_AttributesCell* attrs) {
  bool none = !s->inChannel && !s->inItem && !s->inImage && !s->inTextInput;
  if (Eq(n, u"channel")) {
    if (none) {
      s->inChannel = 1;
      const MFD_WCHAR* about = mfd_parser::AttributeValue(attrs, u"rdf:about");
      if (about) MFD_RssChannel_SetAbout(p->channel, about);
    }
  } else if (Eq(n, u"item")) {
    if (none) {
      s->inItem = 1;
      mfd_parser::NewItem(p);
    }
  } else if (Eq(n, u"image")) {
    if (none && s->depth == 0) {
      s->inImage = 1;
      mfd_parser::NewChannelImage(p);
    }
  } else if (Eq(n, u"textinput")) {
    if (none && s->depth == 0) {
      s->inTextInput = 1;
      mfd_parser::NewTextInput(p);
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
    else if (s->inTextInput) MFD_RssChannelTextInput_SetDescription(ti, text);
    else if (s->inChannel && d1 && !s->inImage) MFD_RssChannel_SetDescription(ch, text);
  } else if (Eq(n, u"template")) {
    if (s->inItem && d1) MFD_RssChannelItem_SetTemplate(item, text);
    else if (s->inChannel && d1 && !s->inImage && !s->inTextInput) MFD_RssChannel_SetTemplate(ch, text);
  } else if (Eq(n, u"url")) {
    if (s->inImage) MFD_RssChannelImage_SetUrl(image, text);
  } else if (Eq(n, u"name")) {
    if (s->inTextInput) MFD_RssChannelTextInput_SetName(ti, text);
  }
}

void DublinCoreText(MFD_RssParser* p, State* s, const MFD_WCHAR* text) {
  if (s->depth != 0) return;
  if (s->inItem && !s->inChannel && p->item) {
    mfd_parser::SetDublinCore(&p->item->dublinCore, s->dcElement.text, text, nullptr);
  } else if (s->inChannel && !s->inItem && p->channel) {
    mfd_parser::SetDublinCore(&p->channel->dublinCore, s->dcElement.text, text, nullptr);
  }
}

void SyndicationText(MFD_RssParser* p, State* s, const MFD_WCHAR* text) {
  if (s->inChannel && s->depth == 0 && !s->inItem && !s->inImage && !s->inTextInput && p->channel) {
    mfd_parser::SetSyndication(&p->channel->syndication, s->syElement.text, text);
  }
}

void EndRules(MFD_RssParser* p, State* s, const MFD_WCHAR* n) {
  if (Eq(n, u"channel")) s->inChannel = 0;
  else if (Eq(n, u"image")) s->inImage = 0;
  else if (Eq(n, u"textinput")) s->inTextInput = 0;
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

uint32_t MFD_RssParserImpl100_Create(void** state_r) {
  if (!state_r) return MFD_ERR_PARAM;
  State* s = MFD_NEW(State);
  if (!s) return MFD_ERR_NOMEMORY;
  *state_r = s;
  return MFD_OK;
}

void MFD_RssParserImpl100_Destroy(void** state_r) {
  if (!state_r || !*state_r) return;
  auto* s = static_cast<State*>(*state_r);
  mfd_parser::FreeName(&s->element);
  mfd_parser::FreeName(&s->dcElement);
  mfd_parser::FreeName(&s->syElement);
  MFD_FREE(s);
  *state_r = nullptr;
}

void MFD_RssParserImpl100_Register(MFD_RssParser* p, const MFD_AttributesCell* attrs, const MFD_WCHAR* qName) {
  mfd_parser::RegisterDeclarations(p, attrs, qName);
}

int MFD_RssParserImpl100_StartElement(const MFD_WCHAR* uri, int32_t uriLength, const MFD_WCHAR* localName,
                                      int32_t localLength, const MFD_WCHAR* qName, int32_t qLength,
                                      MFD_AttributesCell* attrs, void* user) {
  auto* p = static_cast<MFD_RssParser*>(user);
  if (!mfd_parser::BeginStart(p, MFD_RssParserImpl100_Register, attrs, qName)) return 0;
  auto* s = static_cast<State*>(p->dialect);
  mfd_parser::NamespaceKind ns = mfd_parser::CurrentKind(p);
  int answer = 0;
  if (Own(ns)) {
    StartRules(p, s, localName, attrs);
  } else if (ns == mfd_parser::kNsDublinCore) {
    mfd_parser::SetName(&s->dcElement, localName);
  } else if (ns == mfd_parser::kNsSyndication) {
    mfd_parser::SetName(&s->syElement, localName);
  } else if (ns == mfd_parser::kNsRss09) {
    // An RSS 0.90 element: detection picks that dialect, which replaces
    // this state; s is not used after this.
    answer = mfd_parser::DefaultStartElement(uri, uriLength, localName, localLength, qName, qLength, attrs, user);
  }
  mfd_parser::EndStart(p, localName);
  return answer;
}

int MFD_RssParserImpl100_EndElement(const MFD_WCHAR*, int32_t, const MFD_WCHAR* localName, int32_t,
                                    const MFD_WCHAR* qName, int32_t, void* user) {
  auto* p = static_cast<MFD_RssParser*>(user);
  if (!mfd_parser::BeginEnd(p, qName)) return 0;
  auto* s = static_cast<State*>(p->dialect);
  mfd_parser::NamespaceKind ns = mfd_parser::CurrentKind(p);
  if (s) {
    if (Own(ns)) EndRules(p, s, localName);
    else if (ns == mfd_parser::kNsDublinCore) mfd_parser::SetName(&s->dcElement, nullptr);
    else if (ns == mfd_parser::kNsSyndication) mfd_parser::SetName(&s->syElement, nullptr);
  }
  mfd_parser::FinishEnd(p, localName);
  return 0;
}

int MFD_RssParserImpl100_Characters(const MFD_WCHAR* text, int32_t, int32_t length, void* user) {
  auto* p = static_cast<MFD_RssParser*>(user);
  const MFD_WCHAR* whole = mfd_parser::BeginText(p, text, length);
  if (!whole) return 0;
  auto* s = static_cast<State*>(p->dialect);
  mfd_parser::NamespaceKind ns = mfd_parser::CurrentKind(p);
  if (Own(ns)) TextRules(p, s, whole);
  else if (ns == mfd_parser::kNsDublinCore) DublinCoreText(p, s, whole);
  else if (ns == mfd_parser::kNsSyndication) SyndicationText(p, s, whole);
  mfd_parser::EndText(p, s->element.text);
  return 0;
}
