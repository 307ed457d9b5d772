// The handling the dialect modules share (see mfd_rssparserImpl_private.h).
#include "corvane/feed/src/mfd_rssparserImpl_private.h"

#include "corvane/feed/src/mfd_private.h"

#undef MFD_MODULE
#define MFD_MODULE ".\\src\\mfd_rssparserImpl"

using mfd_parser::Eq;

namespace mfd_dialect {
namespace {

// Where one text field goes in each container.
struct FieldSetters {
  uint32_t (*item)(MFD_RssChannelItem*, const MFD_WCHAR*);
  uint32_t (*image)(MFD_RssChannelImage*, const MFD_WCHAR*);
  uint32_t (*textInput)(MFD_RssChannelTextInput*, const MFD_WCHAR*);
  uint32_t (*channel)(MFD_RssChannel*, const MFD_WCHAR*);
  bool textInputFirst;  // the text input is asked before the image
};

constexpr FieldSetters kTitle = {MFD_RssChannelItem_SetTitle, MFD_RssChannelImage_SetTitle,
                                 MFD_RssChannelTextInput_SetTitle, MFD_RssChannel_SetTitle, false};
constexpr FieldSetters kLink = {MFD_RssChannelItem_SetLink, MFD_RssChannelImage_SetLink,
                                MFD_RssChannelTextInput_SetLink, MFD_RssChannel_SetLink, true};
constexpr FieldSetters kDescription = {MFD_RssChannelItem_SetDescription, MFD_RssChannelImage_SetDescription,
                                       MFD_RssChannelTextInput_SetDescription, MFD_RssChannel_SetDescription,
                                       false};

MFD_RssChannelImage* ChannelImage(const MFD_RssParser* p) { return p->channel ? p->channel->image : nullptr; }
MFD_RssChannelImage* ItemImage(const MFD_RssParser* p) { return p->item ? p->item->image : nullptr; }
MFD_RssChannelTextInput* TextInput(const MFD_RssParser* p) {
  return p->channel ? p->channel->textInput : nullptr;
}

// The image a url, width or height belongs to.
MFD_RssChannelImage* ImageInForce(const MFD_RssParser* p, const RssState* s, bool itemImages) {
  return itemImages && s->inItem ? ItemImage(p) : ChannelImage(p);
}

void SetField(MFD_RssParser* p, const RssState* s, const FieldSetters& f, const MFD_WCHAR* text, bool itemImages) {
  const bool d1 = s->depth == 1;
  if (s->inItem && d1) {
    if (itemImages && s->inImage) {
      f.image(ItemImage(p), text);
    } else {
      f.item(p->item, text);
    }
  } else if (f.textInputFirst && s->inTextInput) {
    f.textInput(TextInput(p), text);
  } else if (s->inImage) {
    f.image(ChannelImage(p), text);
  } else if (s->inTextInput) {
    f.textInput(TextInput(p), text);
  } else if (s->inChannel && d1) {
    f.channel(p->channel, text);
  }
}

}  // namespace

void* AllocateState(size_t size) { return mfd_private::Zeroed(MFD_ALLOC(size), size); }

void FreeState(void* state) { MFD_FREE(state); }

bool StartRssContainer(MFD_RssParser* p, RssState* s, const MFD_WCHAR* n, bool itemImages) {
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
    } else if (itemImages && AtItemLevel(s)) {
      s->inImage = 1;
      mfd_parser::NewItemImage(p);
    }
  } else if (Eq(n, u"textinput")) {
    if (s->inRss && s->inChannel && !s->inItem && !s->inImage && !s->inSkipDays && !s->inSkipHours &&
        s->depth == 0) {
      s->inTextInput = 1;
      mfd_parser::NewTextInput(p);
    }
  } else if (Eq(n, u"skipHours")) {
    if (AtChannelLevel(s)) s->inSkipHours = 1;
  } else if (Eq(n, u"skipDays")) {
    if (s->inRss && s->inChannel && !s->inItem && !s->inImage && !s->inSkipHours && !s->inTextInput &&
        s->depth == 0) {
      s->inSkipDays = 1;
    }
  } else {
    return false;
  }
  return true;
}

bool StartRdfContainer(MFD_RssParser* p, RssState* s, const MFD_WCHAR* n, const MFD_AttributesCell* attrs,
                       bool readAbout) {
  // The four are siblings under the root: none opens inside another.
  const bool none = !s->inChannel && !s->inItem && !s->inImage && !s->inTextInput;
  if (Eq(n, u"channel")) {
    if (none) {
      s->inChannel = 1;
      const MFD_WCHAR* about = readAbout ? mfd_parser::AttributeValue(attrs, u"rdf:about") : nullptr;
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
  } else {
    return false;
  }
  return true;
}

void EndRssElement(MFD_RssParser* p, RssState* s, const MFD_WCHAR* n, bool (*isDepth)(const MFD_WCHAR*)) {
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
  } else if (isDepth(n)) {
    if (s->depth > 0) --s->depth;
  }
  mfd_parser::SetName(&s->element, nullptr);
}

bool RssText(MFD_RssParser* p, const RssState* s, const MFD_WCHAR* n, const MFD_WCHAR* text,
             const RssTextRules& rules) {
  if (Eq(n, u"title")) {
    SetField(p, s, kTitle, text, rules.itemImages);
  } else if (Eq(n, u"link")) {
    SetField(p, s, kLink, text, rules.itemImages);
  } else if (rules.description && Eq(n, u"description")) {
    SetField(p, s, kDescription, text, rules.itemImages);
  } else if (Eq(n, u"url")) {
    if (s->inImage) MFD_RssChannelImage_SetUrl(ImageInForce(p, s, rules.itemImages), text);
  } else if (Eq(n, u"name")) {
    if (s->inTextInput) MFD_RssChannelTextInput_SetName(TextInput(p), text);
  } else if (!rules.skipsAndSizes) {
    return false;
  } else if (Eq(n, u"hour")) {
    if (s->inSkipHours) MFD_RssChannel_AddSkipHour(p->channel, text);
  } else if (Eq(n, u"day")) {
    if (s->inSkipDays) MFD_RssChannel_AddSkipDay(p->channel, text);
  } else if (Eq(n, u"width")) {
    if (s->inImage) MFD_RssChannelImage_SetWidth(ImageInForce(p, s, rules.itemImages), text);
  } else if (Eq(n, u"height")) {
    if (s->inImage) MFD_RssChannelImage_SetHeight(ImageInForce(p, s, rules.itemImages), text);
  } else {
    return false;
  }
  return true;
}

bool SetChannelField(MFD_RssChannel* ch, const MFD_WCHAR* n, const MFD_WCHAR* text) {
  if (Eq(n, u"copyright")) MFD_RssChannel_SetCopyright(ch, text);
  else if (Eq(n, u"lastBuildDate")) MFD_RssChannel_SetLastBuildDate(ch, text);
  else if (Eq(n, u"docs")) MFD_RssChannel_SetDocs(ch, text);
  else if (Eq(n, u"managingEditor")) MFD_RssChannel_SetManagingEditor(ch, text);
  else if (Eq(n, u"webMaster")) MFD_RssChannel_SetWebMaster(ch, text);
  else if (Eq(n, u"language")) MFD_RssChannel_SetLanguage(ch, text);
  else if (Eq(n, u"rating")) MFD_RssChannel_SetRating(ch, text);
  else return false;
  return true;
}

}  // namespace mfd_dialect
