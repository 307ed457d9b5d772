/*
 * Turns a document into HTML text in a single pass. WriteHtml writes the head and the body tag and
 * then hands the paragraphs in order to one Writer, which appends to the same string. The Writer
 * opens a block, walks its items, keeps a link open across neighbouring items that share it, and
 * gives each text run its own font and style tags. Spaces and line breaks that a reader would drop
 * are written in a form that survives.
 */
#include "platform/htmledit/HtmlWriter.h"

#include <optional>

namespace scrivlet {
namespace {

// White is written as no bgcolor at all, so a reader has to start from white to get the same
// document back.
constexpr plat::COLORREF kWhite = 0xFFFFFF;
// The template save finds and replaces exactly this tag.
static_assert(kMetaTag.size() == 73);

// Used for text and for double-quoted attribute values alike, which is why the quotation mark is
// escaped too.
void AppendEscaped(std::u16string_view s, std::u16string* out) {
  for (char16_t c : s) {
    switch (c) {
      case u'&': *out += u"&amp;"; break;
      case u'<': *out += u"&lt;"; break;
      case u'>': *out += u"&gt;"; break;
      case u'"': *out += u"&quot;"; break;
      case u'\u00A0': *out += u"&nbsp;"; break;
      default: *out += c;
    }
  }
}

// A COLORREF holds red in its low byte, so the bytes are taken one by one: 0x0000FF becomes
// "#ff0000".
void AppendColor(plat::COLORREF c, std::u16string* out) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  *out += u'#';
  for (uint8_t v : {plat::GetRValue(c), plat::GetGValue(c), plat::GetBValue(c)}) {
    *out += kHex[v >> 4];
    *out += kHex[v & 15];
  }
}

struct Style {
  uint32_t bit;
  std::u16string_view open;
  std::u16string_view close;
};
// The order of the rows is the nesting order of the tags, outermost first; changing it changes the
// canonical text.
constexpr Style kStyles[] = {
    {NXCharFormat::kBold, u"<b>", u"</b>"},          {NXCharFormat::kItalic, u"<i>", u"</i>"},
    {NXCharFormat::kUnderLine, u"<u>", u"</u>"},     {NXCharFormat::kStrikeOut, u"<s>", u"</s>"},
    {NXCharFormat::kBlink, u"<blink>", u"</blink>"},
};

class Writer {
 public:
  Writer(const WriteOptions& options, std::u16string* out) : opt_(options), out_(*out) {}

  void Paragraph(const scrivlet::Paragraph& given) {
    if (given.IsRule()) {
      out_ += u"<hr>";
      return;
    }
    // A paragraph edited by the user may hold spaces a reader would drop.
    std::optional<scrivlet::Paragraph> protectedCopy;
    // Points at the caller's paragraph or at the protected copy, which lives until the method
    // returns. The caller's paragraph is never changed.
    const scrivlet::Paragraph* p = &given;
    if (HasCollapsibleSpace(given)) {
      protectedCopy.emplace();
      protectedCopy->attribute = given.attribute;
      protectedCopy->items = given.items;
      ProtectSpaces(*protectedCopy);
      p = &*protectedCopy;
    }
    switch (p->attribute) {
      case kAlignRight: out_ += u"<div align=\"right\">"; break;
      case kAlignCenter: out_ += u"<div align=\"center\">"; break;
      case kScrolling: out_ += u"<div><marquee>"; break;
      case kSwinging: out_ += u"<div><marquee behavior=\"alternate\">"; break;
      default: out_ += u"<div>"; break;
    }
    const NXHyperLink* open = nullptr;
    for (const Item& item : p->items) {
      // Line breaks and rules count as having no link, so a link that spans a <br> is closed
      // before it and opened again after it.
      const NXHyperLink* link = item.kind == ItemKind::kText || item.kind == ItemKind::kPicture
                                    ? item.format.GetHyperLink()
                                    : nullptr;
      // Links are compared by address, so two neighbouring links with the same href stay two
      // elements.
      if (link != open) {
        if (open) out_ += u"</a>";
        if (link) {
          out_ += u"<a href=\"";
          AppendEscaped(link->href, &out_);
          out_ += u"\">";
        }
        open = link;
      }
      switch (item.kind) {
        case ItemKind::kText: Run(item); break;
        case ItemKind::kLineBreak: out_ += u"<br>"; break;
        case ItemKind::kRule: out_ += u"<hr>"; break;
        case ItemKind::kPicture:
          out_ += u"<img src=\"";
          AppendEscaped(opt_.pictureReference ? opt_.pictureReference(item) : item.source, &out_);
          out_ += u"\">";
          break;
      }
    }
    if (open) out_ += u"</a>";
    // A reader drops a block's last line break: write one more, and one for an
    // empty line.
    if (p->items.empty() || p->items.back().kind == ItemKind::kLineBreak) out_ += u"<br>";
    out_ += p->attribute == kScrolling || p->attribute == kSwinging ? u"</marquee></div>" : u"</div>";
  }

 private:
  void Run(const Item& item) {
    const NXCharFormat& f = item.format;
    // Size 3 and colour 0 (black) are the defaults and are left out; with both at default no font
    // tag is written.
    bool size = f.GetFontSize() != NXCharFormat::kDefaultSize;
    bool color = f.GetColorRef() != 0;
    if (size || color) {
      out_ += u"<font";
      if (size) {
        out_ += u" size=\"";
        // One digit is enough, as SetFontSize keeps sizes within 1 to 7.
        out_ += static_cast<char16_t>(u'0' + f.GetFontSize());
        out_ += u'"';
      }
      if (color) {
        out_ += u" color=\"";
        AppendColor(f.GetColorRef(), &out_);
        out_ += u'"';
      }
      out_ += u'>';
    }
    for (const Style& s : kStyles)
      if (f.GetAttribute() & s.bit) out_ += s.open;
    AppendEscaped(item.text, &out_);
    // Closes in reverse so that the tags nest. The test comes before the decrement, so the
    // unsigned index runs from 4 to 0 without wrapping.
    for (size_t i = std::size(kStyles); i-- > 0;)
      if (f.GetAttribute() & kStyles[i].bit) out_ += kStyles[i].close;
    if (size || color) out_ += u"</font>";
  }

  const WriteOptions& opt_;
  std::u16string& out_;
};

}  // namespace

std::u16string WriteHtml(const Document& document, const WriteOptions& options) {
  std::u16string out;
  // Only a first guess to save reallocations; the string still grows when tags need more.
  out.reserve(document.Length() * 2 + 256);
  out += u"<html><head>";
  out += kMetaTag;
  out += u"</head><body";
  if (document.background != kWhite) {
    out += u" bgcolor=\"";
    AppendColor(document.background, &out);
    out += u'"';
  }
  out += u'>';
  Writer w(options, &out);
  for (size_t i = 0; i < document.paragraphs.size(); ++i) {
    // CR LF goes between paragraphs only, with none before the first or after the last.
    if (i) out += u"\r\n";
    w.Paragraph(document.paragraphs[i]);
  }
  out += u"</body></html>";
  return out;
}

}  // namespace scrivlet
