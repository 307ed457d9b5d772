/*
 * Measures, compares and flattens documents, and guards their spaces against whitespace
 * collapsing. One walk over a paragraph finds the spaces at risk: ProtectSpaces uses it to replace
 * them, and HasCollapsibleSpace stops it at the first hit. Links are owned by the document and
 * compared by their address text, not by identity.
 */
#include "platform/htmledit/HtmlDocument.h"

#include <utility>

#include "platform/htmledit/HtmlEditMessages.h"

namespace scrivlet {
namespace {

constexpr char16_t kSpace = u' ';
constexpr char16_t kNoBreakSpace = u'\u00A0';

bool SameLink(const NXHyperLink* a, const NXHyperLink* b) {
  if (!a || !b) return a == b;
  return a->href == b->href;
}

bool SameItem(const Item& a, const Item& b) {
  if (a.kind != b.kind || a.text != b.text || a.source != b.source) return false;
  // Line breaks and rules are equal whatever format they carry, since a format means something
  // only for text and pictures.
  if (a.kind != ItemKind::kText && a.kind != ItemKind::kPicture) return true;
  const NXCharFormat& f = a.format;
  const NXCharFormat& g = b.format;
  return f.GetFontSize() == g.GetFontSize() && f.GetAttribute() == g.GetAttribute() &&
         f.GetColorRef() == g.GetColorRef() && SameLink(f.GetHyperLink(), g.GetHyperLink());
}

// Walks the spaces of a paragraph with what comes before and after each,
// calling fix(item, index) for each collapsible one; stops early when fix
// answers false.
template <typename P, typename Fix>
void ForEachCollapsibleSpace(P& paragraph, Fix fix) {
  // Both flags live outside the loops, so a space that ends one run is seen by the next. In "a",
  // three spaces and "b", the first space stays, the second is fixed and the third stays, because
  // a fixed space no longer counts as a space before it.
  bool lineStart = true;
  bool afterSpace = false;
  auto& items = paragraph.items;
  for (size_t i = 0; i < items.size(); ++i) {
    auto& item = items[i];
    if (item.kind == ItemKind::kLineBreak || item.kind == ItemKind::kRule) {
      lineStart = true;
      afterSpace = false;
      continue;
    }
    // A picture counts as visible content, so a single space on either side of it is kept as it
    // is.
    if (item.kind == ItemKind::kPicture) {
      lineStart = afterSpace = false;
      continue;
    }
    for (size_t k = 0; k < item.text.size(); ++k) {
      if (item.text[k] != kSpace) {
        lineStart = afterSpace = false;
        continue;
      }
      bool lineEnd = false;
      if (k + 1 == item.text.size()) {
        // The next item decides: nothing or a break ends the line.
        size_t j = i + 1;
        lineEnd = j == items.size() || items[j].kind == ItemKind::kLineBreak || items[j].kind == ItemKind::kRule;
      }
      if (lineStart || afterSpace || lineEnd) {
        if (!fix(item, k)) return;
        afterSpace = false;  // now a no-break space
      } else {
        afterSpace = true;
      }
      lineStart = false;
    }
  }
}

}  // namespace

size_t Paragraph::Length() const {
  size_t n = 0;
  for (const Item& item : items) n += item.Length();
  return n;
}

NXHyperLink* Document::AddLink(std::u16string href) {
  // Each link has its own heap block, so growth of the list moves the owning pointers and not the
  // links.
  links_.push_back(std::make_unique<NXHyperLink>(NXHyperLink{std::move(href)}));
  return links_.back().get();
}

size_t Document::Length() const {
  // Without paragraphs there is no break to count, and subtracting one from zero would wrap
  // around.
  size_t n = paragraphs.empty() ? 0 : paragraphs.size() - 1;
  for (const Paragraph& p : paragraphs) n += p.Length();
  return n;
}

std::u16string Document::PlainText() const {
  std::u16string out;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    if (i) out += u"\r\n";
    for (const Item& item : paragraphs[i].items) {
      switch (item.kind) {
        case ItemKind::kText: out += item.text; break;
        case ItemKind::kLineBreak: out += u"\r\n"; break;
        case ItemKind::kPicture:
        case ItemKind::kRule: out += plat::kHtmlObjectChar; break;
      }
    }
  }
  return out;
}

bool Document::SameAs(const Document& other) const {
  if (background != other.background || paragraphs.size() != other.paragraphs.size()) return false;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    const Paragraph& a = paragraphs[i];
    const Paragraph& b = other.paragraphs[i];
    if (a.attribute != b.attribute || a.items.size() != b.items.size()) return false;
    // Items are compared pairwise, so the same text cut into different runs does not count as
    // equal.
    for (size_t k = 0; k < a.items.size(); ++k)
      if (!SameItem(a.items[k], b.items[k])) return false;
  }
  return true;
}

void ProtectSpaces(Paragraph& paragraph) {
  ForEachCollapsibleSpace(paragraph, [](Item& item, size_t k) {
    item.text[k] = kNoBreakSpace;
    return true;
  });
}

bool HasCollapsibleSpace(const Paragraph& paragraph) {
  bool found = false;
  ForEachCollapsibleSpace(paragraph, [&](const Item&, size_t) {
    found = true;
    return false;
  });
  return found;
}

}  // namespace scrivlet
