/*
 * Turns HTML text into a Document in one forward pass over UTF-16 input. Run alternates between
 * stretches of text and tags: text is decoded and gathered as items of the current paragraph,
 * while tags push and pop two stacks, one of open blocks and one of open inline elements. The
 * block stack decides a paragraph's attribute, and the inline stack is replayed into the format
 * that new text gets. A paragraph is committed when a block begins or ends, at a rule and at the
 * end of the input; the commit that would pass the length limit stops the pass.
 */
#include "platform/htmledit/HtmlParser.h"

#include <algorithm>
#include <utility>

#include "platform/htmledit/HtmlEntities.h"
#include "platform/htmledit/NXHtmlFileList.h"
#include "platform/text/CaseFold.h"

namespace scrivlet {
namespace {

// Groups spellings by effect: b and strong share kB, so the end tag of one closes the other. No
// value is both a block and an inline tag; kUnknown is neither, so such a tag is dropped while its
// text stays.
enum class Tag : uint8_t {
  kUnknown,
  // Head and document structure.
  kHtml, kHead, kBody, kMeta, kLink, kBase, kTitle,
  // Elements whose content is dropped.
  kScript, kStyle, kObject, kIframe, kApplet,
  // Blocks that carry paragraph attributes, and <pre>.
  kP, kDiv, kCenter, kMarquee, kPre,
  // Other blocks: they only end a paragraph.
  kOtherBlock,
  kBr, kHr, kImg, kA, kFont, kB, kI, kU, kS, kBlink,
};

struct TagName {
  std::u16string_view name;
  Tag tag;
};

// Names must be in lower case, because LookUpTag lowers only its input. td and th are absent, so a
// cell opens no block; EndsImplicitly knows them by name.
constexpr TagName kTags[] = {
    {u"html", Tag::kHtml},       {u"head", Tag::kHead},         {u"body", Tag::kBody},
    {u"meta", Tag::kMeta},       {u"link", Tag::kLink},         {u"base", Tag::kBase},
    {u"title", Tag::kTitle},     {u"script", Tag::kScript},     {u"style", Tag::kStyle},
    {u"object", Tag::kObject},   {u"iframe", Tag::kIframe},     {u"applet", Tag::kApplet},
    {u"p", Tag::kP},             {u"div", Tag::kDiv},           {u"center", Tag::kCenter},
    {u"marquee", Tag::kMarquee}, {u"pre", Tag::kPre},           {u"br", Tag::kBr},
    {u"hr", Tag::kHr},           {u"img", Tag::kImg},           {u"a", Tag::kA},
    {u"font", Tag::kFont},       {u"b", Tag::kB},               {u"strong", Tag::kB},
    {u"i", Tag::kI},             {u"em", Tag::kI},              {u"u", Tag::kU},
    {u"s", Tag::kS},             {u"strike", Tag::kS},          {u"blink", Tag::kBlink},
    {u"blockquote", Tag::kOtherBlock}, {u"h1", Tag::kOtherBlock}, {u"h2", Tag::kOtherBlock},
    {u"h3", Tag::kOtherBlock},   {u"h4", Tag::kOtherBlock},     {u"h5", Tag::kOtherBlock},
    {u"h6", Tag::kOtherBlock},   {u"li", Tag::kOtherBlock},     {u"ul", Tag::kOtherBlock},
    {u"ol", Tag::kOtherBlock},   {u"dl", Tag::kOtherBlock},     {u"dt", Tag::kOtherBlock},
    {u"dd", Tag::kOtherBlock},   {u"table", Tag::kOtherBlock},  {u"tr", Tag::kOtherBlock},
    {u"address", Tag::kOtherBlock}, {u"form", Tag::kOtherBlock},
};

// Sizes the stack buffer in LookUpTag, so it must not drop below the longest name in kTags
// (blockquote, 10 units).
constexpr size_t kMaxTagName = 16;

// U+00A0 is not included, so a no-break space is neither collapsed by FlowText nor trimmed, and a
// paragraph that holds only one is kept.
bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }
bool IsAsciiAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

Tag LookUpTag(std::u16string_view name) {
  // The length test has to come before the copy, which writes into a fixed buffer.
  if (name.empty() || name.size() > kMaxTagName) return Tag::kUnknown;
  char16_t lower[kMaxTagName];
  for (size_t i = 0; i < name.size(); ++i) lower[i] = Lower(name[i]);
  std::u16string_view key(lower, name.size());
  for (const TagName& t : kTags)
    if (t.name == key) return t.tag;
  return Tag::kUnknown;
}

bool IsBlock(Tag t) {
  return t == Tag::kP || t == Tag::kDiv || t == Tag::kCenter || t == Tag::kMarquee || t == Tag::kPre ||
         t == Tag::kOtherBlock;
}
bool IsInline(Tag t) {
  return t == Tag::kA || t == Tag::kFont || t == Tag::kB || t == Tag::kI || t == Tag::kU || t == Tag::kS ||
         t == Tag::kBlink;
}
// Tags that may appear in the head without ending it. StartTag leaves the head at any other tag,
// so a page without </head> still shows its body.
bool BelongsToHead(Tag t) {
  return t == Tag::kHtml || t == Tag::kHead || t == Tag::kMeta || t == Tag::kLink || t == Tag::kBase ||
         t == Tag::kTitle || t == Tag::kScript || t == Tag::kStyle;
}

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Windows-1252 at 0x80 to 0x9F; 0 where it has no character.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Elements whose end tag HTML lets a writer leave out.
bool EndsImplicitly(std::u16string_view name) {
  for (std::u16string_view n : {u"p", u"li", u"td", u"th", u"tr", u"dt", u"dd"})
    if (plat::EqualNoCase(name, n)) return true;
  return false;
}

// Elements without content: hiding one drops only the tag.
bool IsVoid(Tag t) {
  return t == Tag::kBr || t == Tag::kHr || t == Tag::kImg || t == Tag::kMeta || t == Tag::kLink || t == Tag::kBase;
}

// A style attribute that says "display: none" (in any case and spacing):
// mail hides a preheader or a tracking picture this way.
bool HidesElement(std::u16string_view style) {
  // Dropping whitespace and case first lets one search cover the spellings: "Display : None"
  // becomes "display:none".
  std::u16string compact;
  for (char16_t c : style)
    if (!IsSpace(c)) compact += Lower(c);
  for (size_t at = compact.find(u"display:none"); at != std::u16string::npos;
       at = compact.find(u"display:none", at + 1)) {
    const size_t end = at + 12;
    // Only a whole declaration counts. "x-display:none" fails on the character before the match,
    // "display:nonesuch" on the one after; '!' lets "display:none !important" through. After a
    // failed match the search goes on one unit further.
    if ((at == 0 || compact[at - 1] == u';') &&
        (end == compact.size() || compact[end] == u';' || compact[end] == u'!'))
      return true;
  }
  return false;
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// "#rrggbb", "rrggbb" or one of the sixteen colour names; false otherwise.
bool ParseColor(std::u16string_view s, plat::COLORREF* out) {
  struct Named {
    std::u16string_view name;
    uint32_t rgb;
  };
  static constexpr Named kNamed[] = {
      {u"black", 0x000000}, {u"silver", 0xC0C0C0}, {u"gray", 0x808080},   {u"white", 0xFFFFFF},
      {u"maroon", 0x800000}, {u"red", 0xFF0000},   {u"purple", 0x800080}, {u"fuchsia", 0xFF00FF},
      {u"green", 0x008000}, {u"lime", 0x00FF00},   {u"olive", 0x808000},  {u"yellow", 0xFFFF00},
      {u"navy", 0x000080},  {u"blue", 0x0000FF},   {u"teal", 0x008080},   {u"aqua", 0x00FFFF},
  };
  s = Trim(s);
  uint32_t rgb = 0;
  bool found = false;
  for (const Named& n : kNamed)
    if (plat::EqualNoCase(s, n.name)) {
      rgb = n.rgb;
      found = true;
      break;
    }
  if (!found) {
    if (!s.empty() && s.front() == u'#') s.remove_prefix(1);
    // Every failure returns before *out is written, so a bad bgcolor leaves the document's
    // background as it was.
    if (s.size() != 6) return false;
    for (char16_t c : s) {
      int d = HexDigit(c);
      if (d < 0) return false;
      // Each digit adds four bits: "#FF8000" builds 0xFF8000, which is then split into red 255,
      // green 128 and blue 0. The bytes go through RGB because a COLORREF keeps red in its low
      // byte, the reverse of this order.
      rgb = rgb << 4 | static_cast<uint32_t>(d);
    }
  }
  *out = plat::RGB(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb));
  return true;
}

// "1".."7", or "+n" / "-n" from the base size 3; clamped. False when not a
// number.
bool ParseFontSize(std::u16string_view s, int* out) {
  s = Trim(s);
  int sign = 0;
  if (!s.empty() && (s.front() == u'+' || s.front() == u'-')) {
    sign = s.front() == u'+' ? 1 : -1;
    s.remove_prefix(1);
  }
  // Three digits at most, counted after the sign, keep n at 999 or below, so the sum cannot
  // overflow.
  if (s.empty() || s.size() > 3) return false;
  int n = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return false;
    n = n * 10 + (c - u'0');
  }
  // "+2" gives 3 + 2 = 5 while a plain "2" gives 2. "-9" gives -6, which the clamp raises to the
  // smallest size.
  int size = sign ? NXCharFormat::kDefaultSize + sign * n : n;
  *out = std::clamp(size, int{NXCharFormat::kMinSize}, int{NXCharFormat::kMaxSize});
  return true;
}

// The name is the lower-case literal that WantedAttribute answers, not a piece of the input, so
// Find can compare exactly. The value is a decoded copy.
struct Attribute {
  std::u16string_view name;
  std::u16string value;
};

struct TagToken {
  Tag tag = Tag::kUnknown;
  // A view into the input, as the page spelled it; SkipContent looks for the end tag by this name.
  std::u16string_view name;
  bool closing = false;
  bool hidden = false;  // style="display:none": the element and its content are not shown
  std::vector<Attribute> attributes;  // only those the parser reads

  // Null means absent or over the length limit; an attribute written without a value is found as
  // an empty string.
  const std::u16string* Find(std::u16string_view name) const {
    for (const Attribute& a : attributes)
      if (a.name == name) return &a.value;
    return nullptr;
  }
};

// Attributes the parser reads, by tag; all others are skipped unread.
std::u16string_view WantedAttribute(Tag tag, std::u16string_view name) {
  // An attribute that StartTag or a function it calls looks up must be listed here for that tag,
  // or Find answers null.
  auto is = [&](std::u16string_view want) { return plat::EqualNoCase(name, want); };
  switch (tag) {
    case Tag::kBody: return is(u"bgcolor") ? u"bgcolor" : u"";
    case Tag::kP:
    case Tag::kDiv: return is(u"align") ? u"align" : u"";
    case Tag::kMarquee: return is(u"behavior") ? u"behavior" : u"";
    case Tag::kFont:
      if (is(u"size")) return u"size";
      return is(u"color") ? u"color" : u"";
    case Tag::kA: return is(u"href") ? u"href" : u"";
    case Tag::kImg: return is(u"src") ? u"src" : u"";
    default: return u"";
  }
}

// Colour needs its own flag because 0 is a real colour, black.
struct InlineEntry {
  Tag tag;
  // Never decreases from the bottom of the inline stack to its top, which lets CloseBlock stop at
  // the first entry it keeps. With div and p open, closing p (index 1) drops entries of depth 2
  // and keeps those of depth 1.
  size_t blockDepth;  // block stack size when it opened
  int size = 0;       // kFont: 0 = unchanged
  bool hasColor = false;
  plat::COLORREF color = 0;
  NXHyperLink* link = nullptr;  // kA
};

struct BlockEntry {
  Tag tag;
  uint8_t align = 0;      // 0 = inherited
  uint8_t attribute = 0;  // kScrolling / kSwinging for <marquee>
};

// Holds the state of one parse. The input and the options are borrowed and must outlive it, and
// Run moves the document out, so one Parser serves one call.
class Parser {
 public:
  Parser(std::u16string_view in, const ParseOptions& options) : in_(in), opt_(options) {}

  ParseResult Run() {
    // Each turn moves pos_ forward, since Markup consumes at least the '<', so the loop ends on
    // any input.
    while (pos_ < in_.size() && !done_) {
      size_t lt = in_.find(u'<', pos_);
      if (lt == std::u16string_view::npos) lt = in_.size();
      if (lt > pos_) Text(in_.substr(pos_, lt - pos_));
      pos_ = lt;
      if (pos_ < in_.size()) Markup();
    }
    // The input may stop with a paragraph still open. Once the limit has been reached nothing more
    // may be added.
    if (!done_) EndParagraph();
    ParseResult r;
    r.document = std::move(doc_);
    r.truncated = truncated_;
    return r;
  }

 private:
  // ---- Markup ----
  void Markup() {
    size_t start = pos_;
    if (StartsWith(start, u"<!--")) {
      // The search starts after the four units of the opening mark. A comment that is never closed
      // takes the rest of the input with it.
      size_t end = in_.find(u"-->", start + 4);
      pos_ = end == std::u16string_view::npos ? in_.size() : end + 3;
      return;
    }
    char16_t next = start + 1 < in_.size() ? in_[start + 1] : 0;
    if (next == u'!' || next == u'?') {  // declarations and processing instructions
      SkipPast(u'>');
      return;
    }
    bool closing = next == u'/';
    size_t nameStart = start + (closing ? 2 : 1);
    // A tag name has to begin with a letter, so the '<' in "a < b" stays visible.
    if (nameStart >= in_.size() || !IsAsciiAlpha(in_[nameStart])) {
      if (closing) {
        SkipPast(u'>');  // "</ ...>" is a stray end tag
        return;
      }
      Text(in_.substr(start, 1));  // a lone '<' is text
      // Moves one unit only, so what follows is read afresh: "<<b>" gives the text '<' and then a
      // b tag.
      pos_ = start + 1;
      return;
    }
    TagToken token;
    token.closing = closing;
    ReadTag(nameStart, &token);
    if (closing)
      EndTag(token);
    else
      StartTag(token);
  }

  bool StartsWith(size_t at, std::u16string_view s) const { return in_.substr(at, s.size()) == s; }

  void SkipPast(char16_t c) {
    size_t end = in_.find(c, pos_);
    pos_ = end == std::u16string_view::npos ? in_.size() : end + 1;
  }

  // Reads the name and attributes from nameStart to the closing '>' (or the
  // end of the text) and moves past it.
  void ReadTag(size_t nameStart, TagToken* token) {
    // The name ends at whitespace, '/' or '>', so "<br/>" is read as br.
    size_t i = nameStart;
    const size_t n = in_.size();
    while (i < n && !IsSpace(in_[i]) && in_[i] != u'/' && in_[i] != u'>') ++i;
    token->name = in_.substr(nameStart, i - nameStart);
    token->tag = LookUpTag(token->name);
    for (;;) {
      while (i < n && (IsSpace(in_[i]) || in_[i] == u'/')) ++i;
      if (i >= n) break;
      if (in_[i] == u'>') {
        ++i;
        break;
      }
      size_t an = i++;  // the first character may be anything, '=' included
      while (i < n && !IsSpace(in_[i]) && in_[i] != u'/' && in_[i] != u'>' && in_[i] != u'=') ++i;
      std::u16string_view name = in_.substr(an, i - an);
      size_t j = i;
      while (j < n && IsSpace(in_[j])) ++j;
      std::u16string_view raw;
      bool hasValue = j < n && in_[j] == u'=';
      if (hasValue) {
        i = j + 1;
        while (i < n && IsSpace(in_[i])) ++i;
        if (i < n && (in_[i] == u'"' || in_[i] == u'\'')) {
          char16_t q = in_[i++];
          // A quoted value may hold whitespace and '>'. Without its closing quote it runs to the
          // end of the input.
          size_t end = in_.find(q, i);
          if (end == std::u16string_view::npos) end = n;
          raw = in_.substr(i, end - i);
          i = end < n ? end + 1 : n;
        } else {
          size_t vs = i;
          while (i < n && !IsSpace(in_[i]) && in_[i] != u'>') ++i;
          raw = in_.substr(vs, i - vs);
        }
      }
      // Tested apart from the wanted attributes and before the length limit, because it applies to
      // every tag, unknown ones included.
      if (plat::EqualNoCase(name, u"style") && HidesElement(raw)) token->hidden = true;
      std::u16string_view wanted = WantedAttribute(token->tag, name);
      // The first stored value wins: size=2 size=5 keeps 2. The limit is measured on the raw
      // value, before references are decoded.
      if (!wanted.empty() && raw.size() <= opt_.maxAttributeLength && !token->Find(wanted)) {
        std::u16string value;
        DecodeReferences(raw, &value, true);
        token->attributes.push_back(Attribute{wanted, std::move(value)});
      }
    }
    pos_ = i;
  }

  void StartTag(const TagToken& t) {
    if (inHead_ && !BelongsToHead(t.tag)) inHead_ = false;
    // Handled before the stacks are touched: a hidden element gets no entry, and SkipContent deals
    // with its end. Elements without content have no end tag to look for, so skipping from one
    // would swallow what follows it.
    if (t.hidden) {
      if (!IsVoid(t.tag)) SkipContent(t.name, true);
      return;
    }
    switch (t.tag) {
      case Tag::kHead: inHead_ = true; return;
      case Tag::kBody:
        inHead_ = false;
        if (const auto* v = t.Find(u"bgcolor")) ParseColor(*v, &doc_.background);
        return;
      case Tag::kTitle:
      case Tag::kScript:
      // Not nested: a "<script" inside script text opens nothing, so the first matching end tag
      // ends the element.
      case Tag::kStyle: SkipContent(t.name, false); return;
      case Tag::kObject:
      case Tag::kIframe:
      case Tag::kApplet: SkipContent(t.name, true); return;
      case Tag::kBr: LineBreak(); return;
      case Tag::kHr: Rule(); return;
      case Tag::kImg: Picture(t); return;
      default: break;
    }
    if (IsBlock(t.tag)) OpenBlock(t);
    else if (IsInline(t.tag)) OpenInline(t);
  }

  void EndTag(const TagToken& t) {
    switch (t.tag) {
      case Tag::kHead: inHead_ = false; return;
      case Tag::kBr: LineBreak(); return;  // "</br>" reads as "<br>"
      default: break;
    }
    if (IsBlock(t.tag)) CloseBlock(t.tag);
    else if (IsInline(t.tag)) CloseInline(t.tag);
  }

  // Drops everything up to the end tag of this name (counting nested ones
  // when the element may nest), or to the end of the text. An element whose
  // end tag may be left out (a cell, a list item) also ends before the next
  // one of its kind begins, or where the block round it ends.
  void SkipContent(std::u16string_view name, bool nests) {
    const bool implicit = EndsImplicitly(name);
    int depth = 1;
    int inner = 0;  // blocks opened inside an element that ends implicitly
    while (pos_ < in_.size()) {
      size_t lt = in_.find(u'<', pos_);
      if (lt == std::u16string_view::npos) break;
      bool closing = lt + 1 < in_.size() && in_[lt + 1] == u'/';
      size_t ns = lt + (closing ? 2 : 1);
      size_t ne = ns;
      while (ne < in_.size() && ne - ns <= kMaxTagName && (IsAsciiAlpha(in_[ne]) || (in_[ne] >= u'0' && in_[ne] <= u'9')))
        ++ne;
      // Steps past the '<' at once, so each path that continues the loop makes progress.
      pos_ = lt + 1;
      // The name must be followed by a delimiter or the end of the input, so "<p-x" does not pass
      // for a p.
      if (ne == ns || (ne < in_.size() && !IsSpace(in_[ne]) && in_[ne] != u'>' && in_[ne] != u'/')) continue;
      const std::u16string_view other = in_.substr(ns, ne - ns);
      if (!plat::EqualNoCase(other, name)) {
        // Other elements matter only when the end tag may be left out. EndsImplicitly is asked as
        // well because td and th are not in kTags.
        if (!implicit || !(IsBlock(LookUpTag(other)) || EndsImplicitly(other))) continue;
        if (!closing) {
          ++inner;
        } else if (inner > 0) {
          --inner;
        } else {
          // Stays on the '<' so that Run reads this end tag itself: in "<tr><td hidden>x</tr>",
          // with the cell hidden by its style, </tr> still closes the row.
          pos_ = lt;
          return;
        }
        continue;
      }
      if (closing) {
        if (--depth == 0) {
          pos_ = ne;
          SkipPast(u'>');
          return;
        }
      } else if (implicit && inner == 0) {
        // A second <td> ends the hidden cell and is left for Run to read. With a table opened
        // inside the cell, inner is above 0, so its <td> raises depth instead and its </td> lowers
        // it again.
        pos_ = lt;
        return;
      } else if (nests) {
        ++depth;
      }
    }
    pos_ = in_.size();
  }

  // ---- Blocks ----
  void OpenBlock(const TagToken& t) {
    // Comes before the depth check, so a block too deep to be recorded still separates the text
    // around it.
    EndParagraph();
    // Paragraphs do not nest: in "<p align=right>a<p>b" the second does not inherit the right
    // alignment, and inline elements opened in the first end with it.
    if (t.tag == Tag::kP && !blocks_.empty() && blocks_.back().tag == Tag::kP) CloseBlock(Tag::kP);
    if (blocks_.size() >= opt_.maxDepth) return;
    BlockEntry b{t.tag};
    if (t.tag == Tag::kCenter) b.align = kAlignCenter;
    if (const auto* v = t.Find(u"align")) {
      std::u16string_view a = Trim(*v);
      if (plat::EqualNoCase(a, u"left")) b.align = kAlignLeft;
      else if (plat::EqualNoCase(a, u"right")) b.align = kAlignRight;
      else if (plat::EqualNoCase(a, u"center") || plat::EqualNoCase(a, u"middle")) b.align = kAlignCenter;
    }
    if (t.tag == Tag::kMarquee) {
      const auto* v = t.Find(u"behavior");
      b.attribute = v && plat::EqualNoCase(Trim(*v), u"alternate") ? kSwinging : kScrolling;
    }
    // pre_ equals the number of kPre entries on the block stack. The depth check returns before
    // this point, so an ignored <pre> is not counted.
    if (t.tag == Tag::kPre) {
      ++pre_;
      preStart_ = true;
    }
    blocks_.push_back(b);
  }

  void CloseBlock(Tag tag) {
    EndParagraph();
    // Takes the innermost match and closes everything opened inside it: in "<div><center>a</div>"
    // the center goes too. An end tag without a match only ends the paragraph.
    for (size_t i = blocks_.size(); i-- > 0;) {
      if (blocks_[i].tag != tag) continue;
      for (size_t k = i; k < blocks_.size(); ++k)
        if (blocks_[k].tag == Tag::kPre) --pre_;
      blocks_.resize(i);
      // Inline elements opened inside the block end with it.
      size_t keep = inlines_.size();
      while (keep > 0 && inlines_[keep - 1].blockDepth > i) --keep;
      if (keep != inlines_.size()) {
        inlines_.resize(keep);
        UpdateFormat();
      }
      return;
    }
  }

  // Two passes, because a paragraph has a single attribute: a moving block anywhere on the stack
  // wins over alignment, even over one set further in. Within each pass the innermost value
  // counts.
  uint8_t CurrentAttribute() const {
    for (size_t i = blocks_.size(); i-- > 0;)
      if (blocks_[i].attribute) return blocks_[i].attribute;
    for (size_t i = blocks_.size(); i-- > 0;)
      if (blocks_[i].align) return blocks_[i].align;
    return kAlignLeft;
  }

  // ---- Inline formats ----
  void OpenInline(const TagToken& t) {
    if (inlines_.size() >= opt_.maxDepth) return;
    InlineEntry e{t.tag, blocks_.size()};
    if (t.tag == Tag::kFont) {
      if (const auto* v = t.Find(u"size")) ParseFontSize(*v, &e.size);
      if (const auto* v = t.Find(u"color")) e.hasColor = ParseColor(*v, &e.color);
    } else if (t.tag == Tag::kA) {
      const auto* v = t.Find(u"href");
      // A refused link still gets an entry, with a null link. Its text stays, and its </a> finds
      // this entry instead of closing an outer <a>.
      if (v && IsAllowedLink(*v)) e.link = doc_.AddLink(std::u16string(Trim(*v)));
    }
    inlines_.push_back(e);
    UpdateFormat();
  }

  // Removes only the innermost element of this kind and leaves later ones open, so misnested
  // markup works: after "<b><i>x</b>" the text is still italic.
  void CloseInline(Tag tag) {
    for (size_t i = inlines_.size(); i-- > 0;) {
      if (inlines_[i].tag != tag) continue;
      inlines_.erase(inlines_.begin() + static_cast<std::ptrdiff_t>(i));
      UpdateFormat();
      return;
    }
  }

  // Builds format_ anew from the whole stack, outermost first, so inner values override outer ones
  // and the rest adds up: size=5 around color=red gives both. It must run after every change to
  // inlines_, since TextRun reads only format_.
  void UpdateFormat() {
    NXCharFormat f;
    uint32_t bits = 0;
    for (const InlineEntry& e : inlines_) {
      switch (e.tag) {
        case Tag::kFont:
          if (e.size) f.SetFontSize(e.size);
          if (e.hasColor) f.SetColorRef(e.color);
          break;
        case Tag::kA: f.SetHyperLink(e.link); break;
        case Tag::kB: bits |= NXCharFormat::kBold; break;
        case Tag::kI: bits |= NXCharFormat::kItalic; break;
        case Tag::kU: bits |= NXCharFormat::kUnderLine; break;
        case Tag::kS: bits |= NXCharFormat::kStrikeOut; break;
        case Tag::kBlink: bits |= NXCharFormat::kBlink; break;
        default: break;
      }
    }
    f.SetAttribute(bits);
    format_ = f;
  }

  // ---- Content ----
  void StartParagraph() {
    // The attribute is fixed when the first content arrives, not when a block opens. Later calls
    // for the same paragraph change nothing.
    if (started_) return;
    started_ = true;
    cur_.attribute = CurrentAttribute();
  }

  bool AtLineStart() const {
    if (cur_.items.empty()) return true;
    ItemKind k = cur_.items.back().kind;
    return k == ItemKind::kLineBreak || k == ItemKind::kRule;
  }

  bool AfterSpace() const {
    // Needs a text item that is not empty. That holds because callers of TextRun append at once
    // and TrimTrailingSpaces removes runs it empties.
    return !cur_.items.empty() && cur_.items.back().kind == ItemKind::kText && cur_.items.back().text.back() == u' ';
  }

  // The run that text in the current format goes to.
  std::u16string& TextRun() {
    StartParagraph();
    // Text in an unchanged format joins the last run, so "a", an ignored tag and "b" make one
    // item. The reference answered is good only until the items change.
    if (cur_.items.empty() || cur_.items.back().kind != ItemKind::kText || !(cur_.items.back().format == format_)) {
      cur_.items.push_back(Item(std::u16string(), format_));
    }
    return cur_.items.back().text;
  }

  void Text(std::u16string_view raw) {
    if (inHead_) return;
    std::u16string decoded;
    std::u16string_view text = raw;
    // Text without '&' or NUL is used in place, without a copy. Decoding comes before whitespace
    // is handled, so a space written as &#32; collapses like any other.
    if (raw.find(u'&') != std::u16string_view::npos || raw.find(u'\0') != std::u16string_view::npos) {
      DecodeReferences(raw, &decoded);
      text = decoded;
    }
    if (pre_ > 0) PreText(text);
    else FlowText(text);
  }

  // Outside <pre>: every run of whitespace is one space, none at a line's
  // start.
  void FlowText(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size()) {
      if (IsSpace(text[i])) {
        while (i < text.size() && IsSpace(text[i])) ++i;
        // Whitespace at a line's start never reaches TextRun, so blanks between block tags start
        // no paragraph. The check looks at the last item whatever its format, so "a <b> b" keeps
        // one space.
        if (!AtLineStart() && !AfterSpace()) TextRun() += u' ';
        continue;
      }
      size_t j = i;
      while (j < text.size() && !IsSpace(text[j])) ++j;
      TextRun().append(text.substr(i, j - i));
      i = j;
    }
  }

  // Inside <pre>: line ends are line breaks, a tab is a space; spaces that a
  // reader would collapse are protected when the paragraph ends.
  void PreText(std::u16string_view text) {
    curHasPre_ = true;
    for (size_t i = 0; i < text.size(); ++i) {
      char16_t c = text[i];
      // Covers a single unit: after <pre>, the first of two line feeds is dropped and the second
      // becomes a line break.
      bool first = preStart_;
      preStart_ = false;
      if (c == u'\r' || c == u'\n') {
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        if (!first) LineBreak();  // the line end right after <pre> is not content
        continue;
      }
      TextRun() += (c == u'\t' || c == u'\f') ? u' ' : c;
    }
  }

  void TrimTrailingSpaces() {
    // Goes back over several runs, because trailing spaces may lie in different formats, and stops
    // at a break, rule or picture.
    while (!cur_.items.empty() && cur_.items.back().kind == ItemKind::kText) {
      std::u16string& s = cur_.items.back().text;
      while (!s.empty() && s.back() == u' ') s.pop_back();
      if (!s.empty()) return;
      cur_.items.pop_back();
    }
  }

  void LineBreak() {
    if (inHead_) return;
    StartParagraph();
    TrimTrailingSpaces();
    cur_.items.push_back(Item(ItemKind::kLineBreak));
  }

  void Picture(const TagToken& t) {
    if (inHead_) return;
    const auto* src = t.Find(u"src");
    if (!src) return;
    std::u16string_view reference = Trim(*src);
    if (reference.empty()) return;
    StartParagraph();
    Item item(ItemKind::kPicture);
    item.source = std::u16string(reference);
    // Empty when the reference does not resolve. The item is added all the same, with the page's
    // own reference kept in source.
    item.text = ResolvePicture(reference);
    item.format.SetHyperLink(format_.GetHyperLink());
    cur_.items.push_back(std::move(item));
  }

  std::u16string ResolvePicture(std::u16string_view reference) const {
    // The resolver's answer alone is not enough: the path must also be in one of the message's
    // lists or among the inserted pictures. Null lists are skipped.
    if (!opt_.resolvePicture) return {};
    std::u16string path = opt_.resolvePicture(reference);
    if (path.empty()) return {};
    for (const NXHtmlFileList* list : opt_.messageFiles)
      if (list && list->findByPath(path) != list->end()) return path;
    for (const std::u16string& inserted : opt_.insertedPictures)
      if (plat::EqualNoCase(inserted, path)) return path;
    return {};
  }

  void Rule() {
    if (inHead_) return;
    EndParagraph();
    // Ending the paragraph may have reached the limit. A rule is short and might still fit, which
    // would place it after the cut.
    if (done_) return;
    Paragraph p;
    p.items.push_back(Item(ItemKind::kRule));
    Commit(std::move(p));
  }

  void EndParagraph() {
    // Blocks without content never start a paragraph, so a row of tags such as "</p></div><div>"
    // adds nothing.
    if (!started_) return;
    TrimTrailingSpaces();
    bool droppedBreak = false;
    if (!cur_.items.empty() && cur_.items.back().kind == ItemKind::kLineBreak) {
      cur_.items.pop_back();  // a reader does not show a last line break
      // Keeps a blank line: "<p><br></p>" loses its only item here but is still committed as an
      // empty paragraph.
      droppedBreak = true;
    }
    if (!cur_.items.empty() || droppedBreak) {
      if (curHasPre_) ProtectSpaces(cur_);
      Commit(std::move(cur_));
    }
    // Resets on both paths, since a committed paragraph has been moved from.
    cur_ = Paragraph{};
    started_ = false;
    curHasPre_ = false;
  }

  // Adds a paragraph within the length limit; past it the document ends.
  void Commit(Paragraph p) {
    // One unit stands between paragraphs. With a limit of 10, paragraphs of 4 and 5 fit exactly (4
    // + 1 + 5), and even an empty third one would not.
    size_t separator = doc_.paragraphs.empty() ? 0 : 1;
    size_t length = p.Length();
    if (length_ + separator + length <= opt_.maxLength) {
      length_ += separator + length;
      doc_.paragraphs.push_back(std::move(p));
      return;
    }
    // done_ stops Run. A paragraph that does not fit is dropped whole unless it is the first.
    truncated_ = true;
    done_ = true;
    if (!doc_.paragraphs.empty()) return;
    Cut(&p, opt_.maxLength);
    if (!p.items.empty()) doc_.paragraphs.push_back(std::move(p));
  }

  // Keeps whole items while they fit, then part of one text run. With room for 7 and runs of 4 and
  // 6, the first leaves 3, the second is cut to 3 and the rest go. Other kinds of item are never
  // split.
  static void Cut(Paragraph* p, size_t room) {
    size_t i = 0;
    for (; i < p->items.size(); ++i) {
      Item& item = p->items[i];
      size_t n = item.Length();
      if (n <= room) {
        room -= n;
        continue;
      }
      if (item.kind == ItemKind::kText && room > 0) {
        size_t keep = room;
        // Steps back when the cut would fall between the two halves of a surrogate pair; a run
        // left with nothing is dropped.
        if (keep < item.text.size() && item.text[keep] >= 0xDC00 && item.text[keep] <= 0xDFFF) --keep;
        item.text.resize(keep);
        if (keep > 0) ++i;
      }
      break;
    }
    p->items.resize(i);
  }

  // ---- Character references ----
  // NUL units go as HTML reads them: dropped from text, U+FFFD in an
  // attribute value (`inValue`); none ends the text the page copies out.
  void DecodeReferences(std::u16string_view raw, std::u16string* out, bool inValue = false) const {
    out->reserve(out->size() + raw.size());
    size_t i = 0;
    while (i < raw.size()) {
      size_t amp = raw.find(u'&', i);
      if (amp == std::u16string_view::npos) amp = raw.size();
      for (char16_t c : raw.substr(i, amp - i))
        if (c) *out += c;
        else if (inValue) *out += u'\uFFFD';
      i = amp;
      if (i >= raw.size()) break;
      size_t used = DecodeReference(raw.substr(i), out);
      // Not a reference: the '&' stays as text, and one unit is consumed so that the loop moves
      // on.
      if (used == 0) {
        *out += u'&';
        used = 1;
      }
      i += used;
    }
  }

  // Decodes the reference at the start of s ("&...") into out; answers the
  // units it took, 0 when it is no reference.
  size_t DecodeReference(std::u16string_view s, std::u16string* out) const {
    // The 2 makes room for "&#" on top of the permitted length.
    const size_t limit = std::min(s.size(), opt_.maxReferenceLength + 2);
    if (s.size() > 1 && s[1] == u'#') {
      bool hex = s.size() > 2 && (s[2] == u'x' || s[2] == u'X');
      size_t i = hex ? 3 : 2;
      size_t start = i;
      uint32_t value = 0;
      bool overflow = false;
      for (; i < limit; ++i) {
        int d = hex ? HexDigit(s[i]) : (s[i] >= u'0' && s[i] <= u'9' ? s[i] - u'0' : -1);
        if (d < 0) break;
        value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
        if (value > 0x10FFFF) {
          overflow = true;
          value = 0x110000;  // keeps the sum from wrapping
        }
      }
      if (i == start) return 0;
      if (i < s.size() && s[i] == u';') ++i;
      else if (i == limit && i < s.size() && HexDigit(s[i]) >= 0) return 0;  // too long: text
      // Zero, surrogates and values past U+10FFFF are no characters, so they become U+FFFD.
      if (overflow || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
      // 128 to 159 are control codes in Unicode; HTML reads them as the
      // Windows-1252 characters mail programs meant (&#153; is a trade mark).
      if (value >= 0x80 && value <= 0x9F && kWindows1252[value - 0x80]) value = kWindows1252[value - 0x80];
      AppendCodePoint(value, out);
      return i;
    }
    size_t i = 1;
    while (i < limit && (IsAsciiAlpha(s[i]) || (s[i] >= u'0' && s[i] <= u'9'))) ++i;
    if (i == 1) return 0;
    char name[64];
    // A caller may raise maxReferenceLength beyond this buffer, so the copy is capped and leaves
    // room for the final zero.
    size_t len = std::min<size_t>(i - 1, sizeof name - 1);
    for (size_t k = 0; k < len; ++k) name[k] = static_cast<char>(s[1 + k]);
    name[len] = 0;
    // The whole run of letters and digits is looked up, with no shorter prefix tried: "&ampx;"
    // stays text.
    char32_t c = LookUpEntity(std::string_view(name, len));
    if (!c) return 0;
    AppendCodePoint(c, out);
    // The semicolon is optional, so "&amp b" decodes too; it is consumed when present.
    return i < s.size() && s[i] == u';' ? i + 1 : i;
  }

  static void AppendCodePoint(uint32_t c, std::u16string* out) {
    if (c < 0x10000) {
      *out += static_cast<char16_t>(c);
    } else {
      // Splits into a surrogate pair: 0x1F600 leaves 0xF600, whose upper ten bits 0x3D and lower
      // ten 0x200 give D83D DE00.
      c -= 0x10000;
      *out += static_cast<char16_t>(0xD800 + (c >> 10));
      *out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
  }

  std::u16string_view in_;
  const ParseOptions& opt_;
  size_t pos_ = 0;
  Document doc_;
  Paragraph cur_;
  bool started_ = false;
  bool curHasPre_ = false;  // spaces of the paragraph may need protecting
  NXCharFormat format_;
  std::vector<InlineEntry> inlines_;
  std::vector<BlockEntry> blocks_;
  int pre_ = 0;
  bool preStart_ = false;
  bool inHead_ = false;
  // Units committed so far, separators included.
  size_t length_ = 0;
  bool truncated_ = false;
  bool done_ = false;
};

}  // namespace

ParseResult ParseHtml(std::u16string_view html, const ParseOptions& options) {
  return Parser(html, options).Run();
}

bool IsAllowedLink(std::u16string_view href) {
  href = Trim(href);
  size_t colon = href.find(u':');
  // Without a scheme there is nothing to match, so relative references are refused.
  if (colon == std::u16string_view::npos) return false;
  std::u16string_view scheme = href.substr(0, colon);
  for (std::u16string_view allowed : {u"http", u"https", u"mailto", u"tel", u"image"})
    if (plat::EqualNoCase(scheme, allowed)) return true;
  return false;
}

}  // namespace scrivlet
