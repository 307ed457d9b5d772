// The HTML editing control's document: a body background colour and a list
// of paragraphs, each a list of items (text runs with one character format,
// line breaks, pictures and horizontal rules). Links are objects of the
// document that the formats of the runs under them point to.
//
// Character positions count as the rich edit counts them: every UTF-16 unit
// of text, one for each line break, picture and rule, and one for each
// paragraph end but the last (CR LF in the plain text counts as one).
//
// Invariants kept by the parser (and expected by the writer): adjacent text
// runs differ in format; no text run is empty; a space (U+0020) never starts
// a line, ends one or follows another space, so that whitespace collapsing
// by a reader cannot change the text.
//
// A document belongs to one thread at a time. It is movable, not copyable
// (the formats point into its link list).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/drawing/GdiTypes.h"
#include "platform/htmledit/NXCharFormat.h"

struct NXHyperLink {
  std::u16string href;
};

namespace scrivlet {

// Paragraph attributes of HCM_SETPARAATTR: alignment, or one of the two
// moving kinds (which are drawn left-aligned).
enum ParagraphAttribute : uint8_t {
  kAlignLeft = 1,
  kAlignRight = 2,
  kAlignCenter = 3,
  kScrolling = 4,  // <marquee>
  kSwinging = 5,   // <marquee behavior="alternate">
};

enum class ItemKind : uint8_t { kText, kLineBreak, kPicture, kRule };

struct Item {
  Item() = default;
  explicit Item(ItemKind k) : kind(k) {}
  Item(std::u16string run, const NXCharFormat& f) : text(std::move(run)), format(f) {}

  ItemKind kind = ItemKind::kText;
  // kText: the characters. kPicture: the picture file's path, or empty when
  // the reference was not resolved to a file of the message (an empty frame).
  std::u16string text;
  // kPicture: the reference the picture came from (its src).
  std::u16string source;
  // kText and kPicture: the format, with the link the item belongs to.
  NXCharFormat format;

  // Characters the item takes.
  size_t Length() const { return kind == ItemKind::kText ? text.size() : 1; }
};

struct Paragraph {
  uint8_t attribute = kAlignLeft;
  std::vector<Item> items;

  size_t Length() const;
  // Only a rule, as the writer's <hr>.
  bool IsRule() const { return items.size() == 1 && items[0].kind == ItemKind::kRule; }
};

class Document {
 public:
  Document() = default;
  Document(Document&&) = default;
  Document& operator=(Document&&) = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  plat::COLORREF background = 0xFFFFFF;
  std::vector<Paragraph> paragraphs;

  // A new link owned by the document; the pointer stays valid as long as the
  // document (also across moves).
  NXHyperLink* AddLink(std::u16string href);
  size_t LinkCount() const { return links_.size(); }

  // Character positions, as described above.
  size_t Length() const;
  // The text as the rich edit gives it: paragraphs separated by CR LF, a line
  // break as CR LF too, a picture or rule as U+FFFC.
  std::u16string PlainText() const;

  // Same background, paragraphs and items, with links compared by href.
  bool SameAs(const Document& other) const;

 private:
  std::vector<std::unique_ptr<NXHyperLink>> links_;
};

// Turns every space that a reader would collapse (at a line's start or end,
// after another space) into U+00A0, so that the paragraph reads back as it is.
void ProtectSpaces(Paragraph& paragraph);
// True when ProtectSpaces would change something.
bool HasCollapsibleSpace(const Paragraph& paragraph);

}  // namespace scrivlet
