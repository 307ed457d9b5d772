// RSS 0.90: the RDF family's container rules over the RDF and RSS 0.9
// namespaces, with fewer fields than RSS 1.0 and no modules.
#include "corvane/feed/src/mfd_rssparserImpl090.h"

#include <initializer_list>

#include "corvane/feed/src/mfd_private.h"
#include "corvane/feed/src/mfd_rssparser_private.h"

#define MFD_MODULE ".\\src\\mfd_rssparserImpl090"

using mfd_parser::Eq;

namespace {

struct State {
  mfd_parser::ElementName element;
  uint8_t inChannel, inImage, inTextInput, inItem;
  int32_t depth;
};

bool IsDepthElement(const MFD_WCHAR* n) {
  for (const MFD_WCHAR* name : {u"title", u"link", u"description", u"url", u"name"}) {
    if (Eq(n, name)) return true;
  }
  return false;
}

bool Own(mfd_parser::NamespaceKind k) { return k == mfd_parser::kNsRdf || k == mfd_parser::kNsRss09; }

void StartRules(MFD_RssParser* p, State* s, const MFD_WCHAR* n) {
  bool none = !s->inChannel && !s->inItem && !s->inImage && !s->inTextInput;
  if (Eq(n, u"channel")) {
    if (none) s->inChannel = 1;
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
  MFD_RssChannelImage* image = ch ? ch->image : nullptr;
  MFD_RssChannelTextInput* ti = ch ? ch->textInput : nullptr;
  bool d1 = s->depth == 1;
  if (Eq(n, u"title")) {
    if (s->inItem && d1) MFD_RssChannelItem_SetTitle(p->item, text);
    else if (s->inImage) MFD_RssChannelImage_SetTitle(image, text);
    else if (s->inTextInput) MFD_RssChannelTextInput_SetTitle(ti, text);
    else if (s->inChannel && d1) MFD_RssChannel_SetTitle(ch, text);
  } else if (Eq(n, u"link")) {
    if (s->inItem && d1) MFD_RssChannelItem_SetLink(p->item, text);
    else if (s->inTextInput) MFD_RssChannelTextInput_SetLink(ti, text);
    else if (s->inImage) MFD_RssChannelImage_SetLink(image, text);
    else if (s->inChannel && d1) MFD_RssChannel_SetLink(ch, text);
  } else if (Eq(n, u"description")) {
    // An item's description is not part of this dialect.
    if (s->inTextInput) MFD_RssChannelTextInput_SetDescription(ti, text);
    else if (s->inChannel && d1 && !s->inImage) MFD_RssChannel_SetDescription(ch, text);
  } else if (Eq(n, u"url")) {
    if (s->inImage) MFD_RssChannelImage_SetUrl(image, text);
  } else if (Eq(n, u"name")) {
    if (s->inTextInput) MFD_RssChannelTextInput_SetName(ti, text);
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

uint32_t MFD_RssParserImpl090_Create(void** state_r) {
  if (!state_r) return MFD_ERR_PARAM;
  State* s = MFD_NEW(State);
  if (!s) return MFD_ERR_NOMEMORY;
  *state_r = s;
  return MFD_OK;
}

void MFD_RssParserImpl090_Destroy(void** state_r) {
  if (!state_r || !*state_r) return;
  auto* s = static_cast<State*>(*state_r);
  mfd_parser::FreeName(&s->element);
  MFD_FREE(s);
  *state_r = nullptr;
}

void MFD_RssParserImpl090_Register(MFD_RssParser* p, const MFD_AttributesCell* attrs, const MFD_WCHAR* qName) {
  mfd_parser::RegisterDeclarations(p, attrs, qName);
}

int MFD_RssParserImpl090_StartElement(const MFD_WCHAR*, int32_t, const MFD_WCHAR* localName, int32_t,
                                      const MFD_WCHAR* qName, int32_t, MFD_AttributesCell* attrs, void* user) {
  auto* p = static_cast<MFD_RssParser*>(user);
  if (!mfd_parser::BeginStart(p, MFD_RssParserImpl090_Register, attrs, qName)) return 0;
  auto* s = static_cast<State*>(p->dialect);
  if (Own(mfd_parser::CurrentKind(p))) StartRules(p, s, localName);
  mfd_parser::EndStart(p, localName);
  return 0;
}

int MFD_RssParserImpl090_EndElement(const MFD_WCHAR*, int32_t, const MFD_WCHAR* localName, int32_t,
                                    const MFD_WCHAR* qName, int32_t, void* user) {
  auto* p = static_cast<MFD_RssParser*>(user);
  if (!mfd_parser::BeginEnd(p, qName)) return 0;
  auto* s = static_cast<State*>(p->dialect);
  if (s && Own(mfd_parser::CurrentKind(p))) EndRules(p, s, localName);
  mfd_parser::FinishEnd(p, localName);
  return 0;
}

int MFD_RssParserImpl090_Characters(const MFD_WCHAR* text, int32_t, int32_t length, void* user) {
  auto* p = static_cast<MFD_RssParser*>(user);
  const MFD_WCHAR* whole = mfd_parser::BeginText(p, text, length);
  if (!whole) return 0;
  auto* s = static_cast<State*>(p->dialect);
  if (Own(mfd_parser::CurrentKind(p))) TextRules(p, s, whole);
  mfd_parser::EndText(p, s->element.text);
  return 0;
}
