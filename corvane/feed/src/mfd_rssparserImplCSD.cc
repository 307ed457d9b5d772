// The feed service's channel-set document. Its `channelset` element
// describes the document's channel; each `channel` element after it is one
// entry, kept as an item of that channel.
#include "corvane/feed/src/mfd_rssparserImplCSD.h"

#include "corvane/feed/src/mfd_rssparserImpl_private.h"

using mfd_parser::AttributeValue;
using mfd_parser::Eq;
using mfd_parser::NamespaceKind;

namespace {

// Routes the elements and text of a channel-set document to the working channel or to the working
// item. The start rules set flags for the open containers and remember the element name, the text
// rules pick a record and field from both, and the end rules clear them. inChannelset and inEntry
// are never both set, because each start is ignored while the other is open; a channel element
// therefore becomes an entry only after the channelset has closed. Dublin Core and syndication
// elements keep their names in separate fields, so they do not disturb the name of the surrounding
// element.
struct State {
  mfd_parser::ElementName element;
  mfd_parser::ElementName dcElement;
  mfd_parser::ElementName syElement;
  uint8_t inChannelset, inEntry, inChannels, inSeq, inPortalmenu;
};

// Both namespace versions share one set of rules; nothing below tells them apart.
bool Own(NamespaceKind k) {
  return k == mfd_parser::kNsChannelSet10 || k == mfd_parser::kNsChannelSet20;
}

void OwnStartRules(MFD_RssParser* p, State* s, const MFD_WCHAR* n, const MFD_AttributesCell* attrs) {
  // Taken before this element changes any flag. Portalmenu is not excluded, so an init inside it
  // is accepted as well.
  bool setLevel = s->inChannelset && !s->inEntry && !s->inChannels && !s->inSeq;
  if (Eq(n, u"channelset")) {
    if (!s->inEntry) {
      s->inChannelset = 1;
      const MFD_WCHAR* about = AttributeValue(attrs, u"about");
      if (about) MFD_RssChannel_SetAbout(p->channel, about);
    }
  } else if (Eq(n, u"channel")) {
    // Inside the channelset a channel element creates no item; only its name is remembered below.
    if (!s->inChannelset) {
      s->inEntry = 1;
      mfd_parser::NewItem(p);
      const MFD_WCHAR* className = AttributeValue(attrs, u"class");
      if (className) MFD_RssChannelItem_SetClassName(p->item, className);
    }
  } else if (Eq(n, u"channels")) {
    s->inChannels = 1;
  } else if (Eq(n, u"Seq")) {
    s->inSeq = 1;
  } else if (Eq(n, u"init")) {
    if (setLevel) {
      int32_t count = 0;
      // A failed count is treated as no attributes, which skips the loop.
      if (MFD_XmlAttributes_GetLength(attrs, &count) != MFD_OK) count = 0;
      bool gotChannel = false, gotMenu = false;
      // Reads both values in one pass and stops once both names were met. With ch first and menu
      // second, a third attribute is never looked at.
      for (int32_t i = 0; i < count && !(gotChannel && gotMenu); ++i) {
        const MFD_WCHAR *name = nullptr, *value = nullptr;
        if (MFD_XmlAttributes_GetQName(attrs, i, &name, nullptr) != MFD_OK ||
            MFD_XmlAttributes_GetValue(attrs, i, &value, nullptr) != MFD_OK) {
          // Values already set by earlier attributes stay in place.
          break;
        }
        if (Eq(name, u"ch")) {
          MFD_RssChannel_SetMenuChannel(p->channel, value);
          gotChannel = true;
        } else if (Eq(name, u"menu")) {
          // Any value other than these two leaves the setting untouched, yet the attribute still
          // counts as found.
          if (Eq(value, u"on")) MFD_RssChannel_SetMenuOn(p->channel, 1);
          else if (Eq(value, u"off")) MFD_RssChannel_SetMenuOn(p->channel, 0);
          gotMenu = true;
        }
      }
    }
  } else if (Eq(n, u"portalmenu")) {
    if (setLevel) {
      const MFD_WCHAR* style = AttributeValue(attrs, u"style");
      if (style) MFD_RssChannel_SetStyle(p->channel, style);
      s->inPortalmenu = 1;
    }
  }
  // Runs for every own element, known or not, so text always belongs to the latest start.
  mfd_parser::SetName(&s->element, n);
}

void OwnTextRules(MFD_RssParser* p, State* s, const MFD_WCHAR* text) {
  const MFD_WCHAR* n = s->element.text;
  if (!n) return;
  MFD_RssChannel* ch = p->channel;
  MFD_RssChannelItem* item = p->item;
  // Text inside channels or Seq is neither entry nor set text, so a title there is dropped.
  bool entry = s->inEntry && !s->inChannelset && !s->inChannels && !s->inSeq;
  bool set = s->inChannelset && !s->inEntry && !s->inChannels && !s->inSeq;
  if (Eq(n, u"title")) {
    if (entry) MFD_RssChannelItem_SetTitle(item, text);
    else if (set) MFD_RssChannel_SetTitle(ch, text);
  } else if (Eq(n, u"link")) {
    if (entry) MFD_RssChannelItem_SetLink(item, text);
    else if (set) MFD_RssChannel_SetLink(ch, text);
  } else if (Eq(n, u"description")) {
    if (entry) MFD_RssChannelItem_SetDescription(item, text);
    else if (set) MFD_RssChannel_SetDescription(ch, text);
  } else if (Eq(n, u"accesskey") || Eq(n, u"image")) {
    if (entry && item) {
      // The record is created by whichever of the two fields comes first and reused by the other.
      // If creation fails, the text is dropped.
      if (!item->channelSet && MFD_RssChannelSet_Create(&item->channelSet) != MFD_OK) return;
      if (Eq(n, u"accesskey")) MFD_RssChannelSet_SetAccessKey(item->channelSet, text);
      else MFD_RssChannelSet_SetImage(item->channelSet, text);
    } else if (set && Eq(n, u"image")) {
      // At set level only image has a meaning; an accesskey there matches no branch and is
      // dropped.
      MFD_RssChannelImage* image = mfd_parser::NewChannelImage(p);
      MFD_RssChannelImage_SetUrl(image, text);
    }
  } else if (Eq(n, u"background-img")) {
    if (set && s->inPortalmenu) MFD_RssChannel_SetBackgroundImg(ch, text);
  } else if (Eq(n, u"template")) {
    if (set && s->inPortalmenu) MFD_RssChannel_SetTemplate(ch, text);
  } else if (Eq(n, u"count")) {
    // The one field that needs channels to be open. A count directly in the channelset, or inside
    // Seq, is ignored.
    if (s->inChannelset && s->inChannels && !s->inEntry && !s->inSeq) MFD_RssChannel_SetCount(ch, text);
  } else if (Eq(n, u"touch")) {
    if (set && !s->inPortalmenu) MFD_RssChannel_SetTouch(ch, text);
  }
}

void DublinCoreText(MFD_RssParser* p, State* s, const MFD_WCHAR* text) {
  // Type and identifier are taken at both levels, while the other names belong to one. A
  // dc:creator inside an entry is therefore dropped.
  static const MFD_WCHAR* const kChannelFields[] = {u"creator", u"date", u"relation", u"type", u"identifier",
                                                     nullptr};
  static const MFD_WCHAR* const kEntryFields[] = {u"type", u"identifier", u"source", u"subject", nullptr};
  // Unlike the own text rules, this does not look at inChannels or inSeq. The null checks are
  // needed because the record's field is addressed directly.
  if (s->inChannelset && !s->inEntry && p->channel) {
    mfd_parser::SetDublinCore(&p->channel->dublinCore, s->dcElement.text, text, kChannelFields);
  } else if (s->inEntry && !s->inChannelset && p->item) {
    mfd_parser::SetDublinCore(&p->item->dublinCore, s->dcElement.text, text, kEntryFields);
  }
}

void OwnEndRules(MFD_RssParser* p, State* s, const MFD_WCHAR* n) {
  if (Eq(n, u"channelset")) s->inChannelset = 0;
  else if (Eq(n, u"channels")) s->inChannels = 0;
  else if (Eq(n, u"Seq")) s->inSeq = 0;
  else if (Eq(n, u"portalmenu")) s->inPortalmenu = 0;
  else if (Eq(n, u"channel")) {
    // The end of a channel element inside the channelset gets here with no entry open, so there is
    // no item to hand over.
    if (s->inEntry) {
      // The flush must come before the destroy, which releases the working item.
      MFD_RssParser_FlushItem(p);
      MFD_RssChannelItem_Destroy(&p->item);
    }
    s->inEntry = 0;
  }
  // Text between this end and the next start then finds no name and is dropped by OwnTextRules.
  mfd_parser::SetName(&s->element, nullptr);
}

void StartRules(MFD_RssParser* p, State* s, NamespaceKind ns, const MFD_WCHAR* n, const MFD_AttributesCell* attrs) {
  if (Own(ns)) OwnStartRules(p, s, n, attrs);
  else mfd_dialect::SetModuleName(s, ns, n);
}

void EndRules(MFD_RssParser* p, State* s, NamespaceKind ns, const MFD_WCHAR* n) {
  if (Own(ns)) OwnEndRules(p, s, n);
  else mfd_dialect::SetModuleName(s, ns, nullptr);
}

void TextRules(MFD_RssParser* p, State* s, NamespaceKind ns, const MFD_WCHAR* text) {
  if (Own(ns)) {
    OwnTextRules(p, s, text);
  } else if (ns == mfd_parser::kNsDublinCore) {
    // Here the field name comes from dcElement, which SetModuleName set at the start and clears at
    // the end.
    DublinCoreText(p, s, text);
  } else if (ns == mfd_parser::kNsSyndication && s->inChannelset && !s->inEntry && p->channel) {
    // Syndication data is kept for the channel only; inside an entry it is ignored.
    mfd_parser::SetSyndication(&p->channel->syndication, s->syElement.text, text);
  }
}

}  // namespace

uint32_t MFD_RssParserImplCSD_Create(void** state_r) { return mfd_dialect::CreateState<State>(state_r); }

void MFD_RssParserImplCSD_Destroy(void** state_r) { mfd_dialect::DestroyState<State>(state_r); }

void MFD_RssParserImplCSD_Register(MFD_RssParser* p, const MFD_AttributesCell* attrs, const MFD_WCHAR* qName) {
  // No pseudo namespace is added, so the own rules apply only where the document itself declares
  // one of the channel-set namespaces.
  mfd_parser::RegisterDeclarations(p, attrs, qName);
}

int MFD_RssParserImplCSD_StartElement(const MFD_WCHAR*, int32_t, const MFD_WCHAR* localName, int32_t localLength,
                                      const MFD_WCHAR* qName, int32_t qLength, MFD_AttributesCell* attrs, void* user) {
  return mfd_dialect::StartElement(user, MFD_RssParserImplCSD_Register, StartRules, localName,
                                   localLength, qName, qLength, attrs);
}

int MFD_RssParserImplCSD_EndElement(const MFD_WCHAR*, int32_t, const MFD_WCHAR* localName, int32_t localLength,
                                    const MFD_WCHAR* qName, int32_t qLength, void* user) {
  // An entry's item is flushed within these rules, before the closing steps pop the element's
  // scope.
  return mfd_dialect::EndElement(user, EndRules, localName, localLength, qName, qLength);
}

int MFD_RssParserImplCSD_Characters(const MFD_WCHAR* text, int32_t, int32_t length, void* user) {
  // Chunks the skeleton drops, such as blanks only, never reach TextRules.
  return mfd_dialect::Characters(user, TextRules, text, length);
}
