// Test helpers for the feed document library (included by the tests only):
// a flat dump of a document ("channel.title=...", "item[0].guid=...", one
// line per set field) so that a test compares a whole parse at once.
#pragma once
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/feed/src/mfd_rssdocument.h"
#include "platform/text/CodePage.h"

namespace mfd_testing {

// Turns a parsed document into a flat list of "key=value" strings that a test can compare as a
// whole. Dump walks the channels, then adds the version and the errors; Channel calls Item, Image
// and DublinCore, and they pass string fields to Text, which drops null ones. The key prefix k
// travels down the calls, so the same helper serves a channel and an item. Line order is fixed by
// the order of calls here, not by the order in the feed, so moving a call changes what tests
// compare.
inline std::string U8(const MFD_WCHAR* text) { return text ? plat::WideToUtf8(text) : "<null>"; }
inline std::u16string W(const std::string& utf8) { return plat::Utf8ToWide(utf8); }

// Binary mode keeps line ends and byte-order marks as they are on disk, which matters for parser
// input. A file that cannot be opened gives an empty string, not an error.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// CORVANE_SOURCE_DIR has to be defined by the build as the root of the source tree.
inline std::string TestData(const std::string& name) {
  return std::string(CORVANE_SOURCE_DIR) + "/corvane/feed/testdata/" + name;
}

namespace internal {

// A null field leaves no line while an empty text gives "key=", so a test can tell an absent field
// from an empty one.
inline void Text(std::vector<std::string>* out, const std::string& key, const MFD_WCHAR* value) {
  if (value) out->push_back(key + "=" + U8(value));
}

// Writes no marker line of its own: a record whose fields are all null leaves no trace in the
// dump, just like a null record.
inline void DublinCore(std::vector<std::string>* out, const std::string& k, const MFD_RssDublinCore* dc) {
  if (!dc) return;
  Text(out, k + ".dc.title", dc->title);
  Text(out, k + ".dc.creator", dc->creator);
  Text(out, k + ".dc.subject", dc->subject);
  Text(out, k + ".dc.description", dc->description);
  Text(out, k + ".dc.publisher", dc->publisher);
  Text(out, k + ".dc.contributor", dc->contributor);
  Text(out, k + ".dc.date", dc->date);
  Text(out, k + ".dc.type", dc->type);
  Text(out, k + ".dc.format", dc->format);
  Text(out, k + ".dc.identifier", dc->identifier);
  Text(out, k + ".dc.source", dc->source);
  Text(out, k + ".dc.language", dc->language);
  Text(out, k + ".dc.relation", dc->relation);
  Text(out, k + ".dc.coverage", dc->coverage);
  Text(out, k + ".dc.rights", dc->rights);
}

inline void Image(std::vector<std::string>* out, const std::string& k, const MFD_RssChannelImage* im) {
  if (!im) return;
  // A bare marker line, so that an image without any field set still differs from no image.
  out->push_back(k + ".image");
  Text(out, k + ".image.title", im->title);
  Text(out, k + ".image.url", im->url);
  Text(out, k + ".image.link", im->link);
  Text(out, k + ".image.width", im->width);
  Text(out, k + ".image.height", im->height);
  Text(out, k + ".image.description", im->description);
  DublinCore(out, k + ".image", im->dublinCore);
}

// The item must not be null. k is its full prefix, so the title of the first item becomes
// "item[0].title=...".
inline void Item(std::vector<std::string>* out, const std::string& k, const MFD_RssChannelItem* it) {
  Text(out, k + ".title", it->title);
  Text(out, k + ".description", it->description);
  Text(out, k + ".link", it->link);
  Text(out, k + ".template", it->templ);
  Text(out, k + ".author", it->author);
  Text(out, k + ".category", it->category);
  Image(out, k, it->image);
  Text(out, k + ".categoryDomain", it->categoryDomain);
  Text(out, k + ".comments", it->comments);
  Text(out, k + ".enclosureUrl", it->enclosureUrl);
  Text(out, k + ".enclosureLength", it->enclosureLength);
  Text(out, k + ".enclosureType", it->enclosureType);
  Text(out, k + ".guid", it->guid);
  Text(out, k + ".guidIsPermaLink", it->guidIsPermaLink);
  Text(out, k + ".pubDate", it->pubDate);
  Text(out, k + ".source", it->source);
  Text(out, k + ".sourceUrl", it->sourceUrl);
  DublinCore(out, k, it->dublinCore);
  // Like the Dublin Core fields, these have no marker line. The "cs" part keeps this image text
  // apart from the ".image" lines of the item's image record.
  if (it->channelSet) {
    Text(out, k + ".cs.accessKey", it->channelSet->accessKey);
    Text(out, k + ".cs.image", it->channelSet->image);
  }
  Text(out, k + ".className", it->className);
  Text(out, k + ".cinst", it->cinst);
}

// Every channel is dumped under the same prefix, and item numbers start again at 0 in each one;
// the "channel#N" line that Dump writes first tells them apart.
inline void Channel(std::vector<std::string>* out, const std::string& k, const MFD_RssChannel* ch) {
  Text(out, k + ".about", ch->about);
  Text(out, k + ".title", ch->title);
  Text(out, k + ".description", ch->description);
  Text(out, k + ".link", ch->link);
  Text(out, k + ".language", ch->language);
  Text(out, k + ".copyright", ch->copyright);
  Text(out, k + ".managingEditor", ch->managingEditor);
  Text(out, k + ".webMaster", ch->webMaster);
  Text(out, k + ".pubDate", ch->pubDate);
  Text(out, k + ".lastBuildDate", ch->lastBuildDate);
  Text(out, k + ".category", ch->category);
  Text(out, k + ".categoryDomain", ch->categoryDomain);
  Text(out, k + ".generator", ch->generator);
  Text(out, k + ".docs", ch->docs);
  Text(out, k + ".reserved", ch->reserved);
  Text(out, k + ".cloudDomain", ch->cloudDomain);
  Text(out, k + ".cloudPort", ch->cloudPort);
  Text(out, k + ".cloudPath", ch->cloudPath);
  Text(out, k + ".cloudRegisterProcedure", ch->cloudRegisterProcedure);
  Text(out, k + ".cloudProtocol", ch->cloudProtocol);
  Text(out, k + ".ttl", ch->ttl);
  Text(out, k + ".rating", ch->rating);
  // The vector stores a copy of a string pointer in each element, so elem is a pointer to that
  // pointer and needs one more dereference. Each hour gives a line with the same key, in list
  // order.
  for (const MFD_VectNode* n = ch->skipHours ? ch->skipHours->head : nullptr; n; n = n->next) {
    Text(out, k + ".skipHour", *static_cast<MFD_WCHAR* const*>(n->elem));
  }
  for (const MFD_VectNode* n = ch->skipDays ? ch->skipDays->head : nullptr; n; n = n->next) {
    Text(out, k + ".skipDay", *static_cast<MFD_WCHAR* const*>(n->elem));
  }
  Image(out, k, ch->image);
  if (const MFD_RssChannelTextInput* ti = ch->textInput) {
    // A marker line, as for images, so that a text input with no fields still shows.
    out->push_back(k + ".textInput");
    Text(out, k + ".textInput.title", ti->title);
    Text(out, k + ".textInput.description", ti->description);
    Text(out, k + ".textInput.name", ti->name);
    Text(out, k + ".textInput.link", ti->link);
  }
  int i = 0;
  for (const MFD_ListNode* n = ch->items ? ch->items->head : nullptr; n; n = n->next, ++i) {
    // List elements are pointers to items too, hence the cast and dereference. The key does not
    // start with the channel's prefix, so Lines with "channel." leaves items out.
    Item(out, "item[" + std::to_string(i) + "]", *static_cast<MFD_RssChannelItem* const*>(n->elem));
  }
  DublinCore(out, k, ch->dublinCore);
  if (const MFD_RssSyndication* sy = ch->syndication) {
    Text(out, k + ".sy.updatePeriod", sy->updatePeriod);
    Text(out, k + ".sy.updateFrequency", sy->updateFrequency);
    Text(out, k + ".sy.updateBase", sy->updateBase);
  }
  Text(out, k + ".count", ch->count);
  Text(out, k + ".menuChannel", ch->menuChannel);
  // A number has no null state, so 0 counts as not set and gives no line.
  if (ch->menuOn) out->push_back(k + ".menuOn=" + std::to_string(ch->menuOn));
  Text(out, k + ".style", ch->style);
  Text(out, k + ".backgroundImg", ch->backgroundImg);
  Text(out, k + ".template", ch->templ);
  Text(out, k + ".touch", ch->touch);
}

}  // namespace internal

// Requires a non-null document; null channel and error lists are treated as empty. The version
// line is written even for a document with no channels.
inline std::vector<std::string> Dump(const MFD_RssDocument* doc) {
  std::vector<std::string> out;
  int i = 0;
  for (const MFD_ListNode* n = doc->channels ? doc->channels->head : nullptr; n; n = n->next, ++i) {
    out.push_back("channel#" + std::to_string(i));
    internal::Channel(&out, "channel", *static_cast<MFD_RssChannel* const*>(n->elem));
  }
  out.push_back("version=" + std::to_string(doc->version));
  for (const MFD_ListNode* n = doc->errors ? doc->errors->head : nullptr; n; n = n->next) {
    const MFD_RssError* e = *static_cast<MFD_RssError* const*>(n->elem);
    // Line, column and message, for example "error=3:14:text"; a null message shows as "<null>".
    out.push_back("error=" + std::to_string(e->line) + ":" + std::to_string(e->column) + ":" + U8(e->message));
  }
  return out;
}

// Keeps the order of the dump. The match is on the plain prefix: "channel.category" also picks up
// "channel.categoryDomain=...", so end the prefix with "=" to get a single field. An empty prefix
// keeps every line.
inline std::vector<std::string> Lines(const std::vector<std::string>& dump, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& l : dump) {
    if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
  }
  return out;
}

}  // namespace mfd_testing
