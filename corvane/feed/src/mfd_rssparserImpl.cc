// The handling the dialect modules share (see mfd_rssparserImpl_private.h).
#include "corvane/feed/src/mfd_rssparserImpl_private.h"

#include "corvane/feed/src/mfd_private.h"

#undef MFD_MODULE
// Tracks the position in a feed with container flags and a depth counter, and uses them to route
// text to the open channel, item, image or text input. A dialect turns an element name into a Tag,
// offers the start to one of the two container functions and raises the depth itself when that
// function declines. RssText and SetField then place the text by those flags and the depth, and
// EndRssElement takes them back and passes a finished item to the channel. The working objects
// belong to the parser, the flags and depth to RssState.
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
  // The flags decide, not whether an image exists, so the result is null when the chosen item or
  // channel has none.
  return itemImages && s->inItem ? ItemImage(p) : ChannelImage(p);
}

// The element being read has already raised the depth, so depth 1 means a direct child of the
// container. In <item><title>A</title></item> the title start takes depth from 0 to 1 and A goes
// to the item; a title nested in a description is at depth 2 and matches neither the item nor the
// channel branch. The item is tested before the channel because in the RSS family both flags are
// set while an item is open.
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

namespace {

// n and name agree from their second unit on (the first was switched on).
inline bool Rest(const MFD_WCHAR* n, const MFD_WCHAR* name) {
  size_t i = 1;
  while (name[i] && n[i] == name[i]) ++i;
  // The loop stops at the end of name or at the first difference, so equality here means that both
  // strings ended together. For n "items" and name "item" it stops at i = 4, 's' against the
  // terminator, and the answer is false.
  return n[i] == name[i];
}

}  // namespace

// Matching is exact and case-sensitive, which is why Seq has its own case beside the lowercase s
// names. Null and unlisted names give kOther. Reordering the tests within a letter cannot change
// the answer, since Rest accepts whole names only.
Tag TagOf(const MFD_WCHAR* n) {
  if (!n) return Tag::kOther;
  // The commonest names of each letter first.
  switch (n[0]) {
    case u'a':
      if (Rest(n, u"author")) return Tag::kAuthor;
      break;
    case u'c':
      if (Rest(n, u"category")) return Tag::kCategory;
      if (Rest(n, u"channel")) return Tag::kChannel;
      if (Rest(n, u"comments")) return Tag::kComments;
      if (Rest(n, u"copyright")) return Tag::kCopyright;
      if (Rest(n, u"cloud")) return Tag::kCloud;
      if (Rest(n, u"cinst")) return Tag::kCinst;
      break;
    case u'd':
      if (Rest(n, u"description")) return Tag::kDescription;
      if (Rest(n, u"day")) return Tag::kDay;
      if (Rest(n, u"docs")) return Tag::kDocs;
      break;
    case u'e':
      if (Rest(n, u"enclosure")) return Tag::kEnclosure;
      break;
    case u'g':
      if (Rest(n, u"guid")) return Tag::kGuid;
      if (Rest(n, u"generator")) return Tag::kGenerator;
      break;
    case u'h':
      if (Rest(n, u"hour")) return Tag::kHour;
      if (Rest(n, u"height")) return Tag::kHeight;
      break;
    case u'i':
      if (Rest(n, u"item")) return Tag::kItem;
      if (Rest(n, u"image")) return Tag::kImage;
      if (Rest(n, u"items")) return Tag::kItems;
      break;
    case u'l':
      if (Rest(n, u"link")) return Tag::kLink;
      if (Rest(n, u"language")) return Tag::kLanguage;
      if (Rest(n, u"lastBuildDate")) return Tag::kLastBuildDate;
      if (Rest(n, u"li")) return Tag::kLi;
      break;
    case u'm':
      if (Rest(n, u"managingEditor")) return Tag::kManagingEditor;
      break;
    case u'n':
      if (Rest(n, u"name")) return Tag::kName;
      break;
    case u'p':
      if (Rest(n, u"pubDate")) return Tag::kPubDate;
      break;
    case u'r':
      if (Rest(n, u"rss")) return Tag::kRss;
      if (Rest(n, u"rating")) return Tag::kRating;
      break;
    case u's':
      if (Rest(n, u"source")) return Tag::kSource;
      if (Rest(n, u"skipHours")) return Tag::kSkipHours;
      if (Rest(n, u"skipDays")) return Tag::kSkipDays;
      break;
    case u'S':
      if (Rest(n, u"Seq")) return Tag::kSeq;
      break;
    case u't':
      if (Rest(n, u"title")) return Tag::kTitle;
      if (Rest(n, u"ttl")) return Tag::kTtl;
      if (Rest(n, u"textinput")) return Tag::kTextinput;
      if (Rest(n, u"template")) return Tag::kTemplate;
      break;
    case u'u':
      if (Rest(n, u"url")) return Tag::kUrl;
      break;
    case u'w':
      if (Rest(n, u"width")) return Tag::kWidth;
      if (Rest(n, u"webMaster")) return Tag::kWebMaster;
      break;
    default:
      break;
  }
  return Tag::kOther;
}

// Zeroed memory is the starting state the rules rely on: container flags clear and depth 0.
void* AllocateState(size_t size) { return mfd_private::Zeroed(MFD_ALLOC(size), size); }

void FreeState(void* state) { MFD_FREE(state); }

// The answer says whether the name is a container of this family, not whether it opened. An item
// inside an image changes no flag yet returns true, so the caller does not count it in depth.
bool StartRssContainer(MFD_RssParser* p, RssState* s, Tag n, bool itemImages) {
  switch (n) {
    case Tag::kRss:
      s->inRss = 1;
      break;
    case Tag::kChannel:
      if (s->inRss && !s->inItem && !s->inImage && !s->inSkipDays && !s->inSkipHours && !s->inTextInput &&
          s->depth == 0) {
        s->inChannel = 1;
      }
      break;
    case Tag::kItem:
      if (s->inRss && s->inChannel && !s->inImage && !s->inSkipDays && !s->inSkipHours && !s->inTextInput &&
          s->depth == 0) {
        // inChannel stays set while the item is open, which is why the conditions for
        // channel-level containers also test inItem.
        s->inItem = 1;
        mfd_parser::NewItem(p);
      }
      break;
    case Tag::kImage:
      if (s->inRss && s->inChannel && !s->inItem && !s->inSkipDays && !s->inSkipHours && !s->inTextInput &&
          s->depth == 0) {
        s->inImage = 1;
        mfd_parser::NewChannelImage(p);
      } else if (itemImages && AtItemLevel(s)) {
        // Channel and item images share inImage; ImageInForce and SetField tell them apart by
        // inItem.
        s->inImage = 1;
        mfd_parser::NewItemImage(p);
      }
      break;
    case Tag::kTextinput:
      if (s->inRss && s->inChannel && !s->inItem && !s->inImage && !s->inSkipDays && !s->inSkipHours &&
          s->depth == 0) {
        s->inTextInput = 1;
        mfd_parser::NewTextInput(p);
      }
      break;
    case Tag::kSkipHours:
      if (AtChannelLevel(s)) s->inSkipHours = 1;
      break;
    case Tag::kSkipDays:
      if (s->inRss && s->inChannel && !s->inItem && !s->inImage && !s->inSkipHours && !s->inTextInput &&
          s->depth == 0) {
        s->inSkipDays = 1;
      }
      break;
    default:
      return false;
  }
  return true;
}

bool StartRdfContainer(MFD_RssParser* p, RssState* s, Tag n, const MFD_AttributesCell* attrs,
                       bool readAbout) {
  // The four are siblings under the root: none opens inside another.
  const bool none = !s->inChannel && !s->inItem && !s->inImage && !s->inTextInput;
  switch (n) {
    case Tag::kChannel:
      if (none) {
        // Unlike the other three containers, the channel gets no new object here; p->channel is
        // used as it stands.
        s->inChannel = 1;
        const MFD_WCHAR* about = readAbout ? mfd_parser::AttributeValue(attrs, u"rdf:about") : nullptr;
        if (about) MFD_RssChannel_SetAbout(p->channel, about);
      }
      break;
    case Tag::kItem:
      if (none) {
        s->inItem = 1;
        mfd_parser::NewItem(p);
      }
      break;
    case Tag::kImage:
      if (none && s->depth == 0) {
        s->inImage = 1;
        mfd_parser::NewChannelImage(p);
      }
      break;
    case Tag::kTextinput:
      if (none && s->depth == 0) {
        s->inTextInput = 1;
        mfd_parser::NewTextInput(p);
      }
      break;
    default:
      return false;
  }
  return true;
}

// Serves both families; flags that StartRdfContainer does not set are just cleared again. isDepth
// must be the test used at the start, or depth drifts and later fields miss their depth 1 check.
void EndRssElement(MFD_RssParser* p, RssState* s, Tag n, bool (*isDepth)(Tag)) {
  switch (n) {
    case Tag::kRss: s->inRss = 0; break;
    case Tag::kChannel: s->inChannel = 0; break;
    case Tag::kImage: s->inImage = 0; break;
    case Tag::kTextinput: s->inTextInput = 0; break;
    case Tag::kSkipHours: s->inSkipHours = 0; break;
    case Tag::kSkipDays: s->inSkipDays = 0; break;
    case Tag::kItem:
      if (s->inItem) {
        // The item has to reach the channel before it is destroyed below. The result is not
        // checked, so an item that could not be moved is dropped.
        MFD_RssParser_FlushItem(p);
        s->inItem = 0;
        MFD_RssChannelItem_Destroy(&p->item);
      }
      break;
    default:
      // An end that arrives at depth 0 is ignored, so depth cannot go negative.
      if (isDepth(n) && s->depth > 0) --s->depth;
      break;
  }
  // The parent's name is not restored: in <description>a<link>b</link>c</description> the c finds
  // no element and is not stored.
  SetElement(s, nullptr, Tag::kOther);
}

// True means the tag is dealt with, even when its container is not open and nothing was stored.
// False leaves the tag to the dialect, as for description when rules.description is off.
bool RssText(MFD_RssParser* p, const RssState* s, Tag tag, const MFD_WCHAR* text,
             const RssTextRules& rules) {
  switch (tag) {
    case Tag::kTitle: SetField(p, s, kTitle, text, rules.itemImages); return true;
    case Tag::kLink: SetField(p, s, kLink, text, rules.itemImages); return true;
    case Tag::kDescription:
      if (!rules.description) return false;
      SetField(p, s, kDescription, text, rules.itemImages);
      return true;
    case Tag::kUrl:
      if (s->inImage) MFD_RssChannelImage_SetUrl(ImageInForce(p, s, rules.itemImages), text);
      return true;
    case Tag::kName:
      if (s->inTextInput) MFD_RssChannelTextInput_SetName(TextInput(p), text);
      return true;
    default: break;
  }
  if (!rules.skipsAndSizes) return false;
  switch (tag) {
    case Tag::kHour:
      if (s->inSkipHours) MFD_RssChannel_AddSkipHour(p->channel, text);
      return true;
    case Tag::kDay:
      if (s->inSkipDays) MFD_RssChannel_AddSkipDay(p->channel, text);
      return true;
    case Tag::kWidth:
      if (s->inImage) MFD_RssChannelImage_SetWidth(ImageInForce(p, s, rules.itemImages), text);
      return true;
    case Tag::kHeight:
      if (s->inImage) MFD_RssChannelImage_SetHeight(ImageInForce(p, s, rules.itemImages), text);
      return true;
    default: return false;
  }
}

// Checks no position, so the caller must first make sure that the text belongs to the channel.
// pubDate is not covered and answers false, which lets the caller place it.
bool SetChannelField(MFD_RssChannel* ch, Tag n, const MFD_WCHAR* text) {
  switch (n) {
    case Tag::kCopyright: MFD_RssChannel_SetCopyright(ch, text); return true;
    case Tag::kLastBuildDate: MFD_RssChannel_SetLastBuildDate(ch, text); return true;
    case Tag::kDocs: MFD_RssChannel_SetDocs(ch, text); return true;
    case Tag::kManagingEditor: MFD_RssChannel_SetManagingEditor(ch, text); return true;
    case Tag::kWebMaster: MFD_RssChannel_SetWebMaster(ch, text); return true;
    case Tag::kLanguage: MFD_RssChannel_SetLanguage(ch, text); return true;
    case Tag::kRating: MFD_RssChannel_SetRating(ch, text); return true;
    default: return false;
  }
}

}  // namespace mfd_dialect
