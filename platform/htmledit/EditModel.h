// The editing form of the control's document: paragraphs of cells, one cell
// per character position (a UTF-16 unit, a line break, a picture or a rule),
// each pointing at an interned character format. Positions count as the
// document model counts them: the cells, plus one between paragraphs.
// Converts from and to the document model; the edit operations keep at
// least one paragraph. One thread at a time; not copyable apart from Clone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/htmledit/HtmlDocument.h"
#include "platform/htmledit/PrefixSums.h"

namespace scrivlet {

enum class CellKind : uint8_t { kChar, kBreak, kPicture, kRule };

struct Cell {
  char16_t ch = 0;
  CellKind kind = CellKind::kChar;
  uint32_t format = 0;   // index into the model's formats
  uint32_t picture = 0;  // kPicture: index into the model's pictures
};

struct EditParagraph {
  uint8_t attribute = kAlignLeft;
  std::vector<Cell> cells;
};

struct PictureEntry {
  std::u16string path;    // empty: not resolved to a file (an empty frame)
  std::u16string source;  // the reference it was read from
};

class EditModel {
 public:
  EditModel();
  EditModel(EditModel&&) = default;
  EditModel& operator=(EditModel&&) = default;
  // Same paragraphs, formats and pictures, sharing the links.
  EditModel Clone() const;

  plat::COLORREF background = 0xFFFFFF;
  std::vector<EditParagraph> paragraphs;  // never empty
  std::vector<PictureEntry> pictures;     // grows; cells point into it

  // Takes the document, its links included.
  void Load(Document document);
  Document ToDocument() const;
  void Clear();

  uint32_t Intern(const NXCharFormat& format);
  const NXCharFormat& Format(uint32_t index) const { return formats_[index]; }

  size_t Length() const;
  struct Place {
    size_t paragraph;
    size_t offset;
  };
  // Clamped to the document.
  Place Locate(size_t position) const;
  size_t ParagraphStart(size_t paragraph) const;

  // The text as WM_GETTEXT gives it (CR LF between paragraphs and for line
  // breaks, U+FFFC for pictures and rules), written straight into the
  // caller's buffer: at most `room` units, answering how many; its length
  // is counted without writing it. TextOf skips pictures and rules.
  size_t CopyPlainText(char16_t* out, size_t room) const;
  size_t PlainTextLength() const;
  std::u16string TextOf(size_t from, size_t to) const;

  // Inserts text at a position: CR LF, CR or LF splits the paragraph; other
  // control characters but tab are dropped. Answers the positions inserted.
  size_t InsertText(size_t position, std::u16string_view text, uint32_t format);
  // A line break, picture or rule cell; a rule takes a paragraph of its own.
  size_t InsertCell(size_t position, const Cell& cell);
  void Erase(size_t from, size_t to);
  // Paragraphs [first, first + count) become `with` (an undo of a change of
  // text puts back the paragraphs it touched).
  void ReplaceParagraphs(size_t first, size_t count, std::vector<EditParagraph> with);
  // The masked fields of `format` onto every cell in the range.
  void ApplyFormat(size_t from, size_t to, uint32_t mask, const NXCharFormat& format);
  // The paragraphs that the range touches.
  void SetAttribute(size_t from, size_t to, uint8_t attribute);
  void ClearAttribute(size_t from, size_t to, uint8_t attribute);

  // The format a character typed at the position takes: the one before it
  // in its paragraph, else after it, else the default (the link left off).
  NXCharFormat FormatAt(size_t position) const;
  // The format of the cell at a position (the default past the end).
  const NXCharFormat& CellFormat(size_t position) const;
  size_t PictureCount() const;

  static NXCharFormat Merge(const NXCharFormat& base, uint32_t mask, const NXCharFormat& given);

 private:
  // Paragraphs came or went: the starts are counted again when next asked.
  void Touch() { startsValid_ = false; }
  // One paragraph grew or shrank: a key costs the same in a long mail.
  void Resized(size_t paragraph, ptrdiff_t delta) {
    if (startsValid_) starts_.Add(paragraph, static_cast<size_t>(delta));
  }
  void BuildStarts() const;

  // Picture cells, counted once and then kept by the edits (a key must not
  // count the whole document); none until asked.
  mutable std::optional<size_t> pictures_;
  std::vector<NXCharFormat> formats_;
  std::shared_ptr<Document> links_;  // owns the links the formats point to
  // Per paragraph its cells and the break after it.
  mutable PrefixSums<size_t> starts_;
  mutable bool startsValid_ = false;
};

}  // namespace scrivlet
