#include "platform/htmledit/EditModel.h"

#include <iterator>

#include <algorithm>
#include <atomic>
#include <new>
#include <utility>

#include "platform/htmledit/HtmlEditMessages.h"
#include "platform/htmledit/HtmlEditTestHooks.h"

namespace scrivlet {
namespace {

std::atomic<bool> g_failNextAllocation{false};

void MaybeFailAllocation() {
  // The exchange lowers the flag as it reads it, so one request fails one operation. Callers run
  // this before they change anything, which leaves the model as it was when the exception passes.
  if (g_failNextAllocation.exchange(false)) throw std::bad_alloc();
}

}  // namespace

namespace test {
void FailNextAllocation() { g_failNextAllocation = true; }
}  // namespace test

// An empty document is one paragraph without cells. Its entry in the size table is 1, for the
// break, so Length comes to 0.
EditModel::EditModel() : links_(std::make_shared<Document>()) {
  paragraphs.emplace_back();
  formats_.emplace_back();  // index 0: the default format
}

EditModel EditModel::Clone() const {
  EditModel copy;
  copy.background = background;
  copy.paragraphs = paragraphs;
  copy.pictures = pictures;
  copy.formats_ = formats_;
  // The copied formats hold plain pointers to links, so the copy must share their owner. The size
  // table and the picture count are not copied; the copy works them out when first asked.
  copy.links_ = links_;
  return copy;
}

void EditModel::Clear() {
  *this = EditModel();
}

uint32_t EditModel::Intern(const NXCharFormat& format) {
  NXCharFormat f = format;
  // Formats that differ only in their composition value get the same index. The search is linear,
  // so callers with many cells should look up a format once per run, as Load and ApplyFormat do.
  f.SetComposition(0);
  for (size_t i = 0; i < formats_.size(); ++i)
    if (formats_[i] == f) return static_cast<uint32_t>(i);
  formats_.push_back(f);
  return static_cast<uint32_t>(formats_.size() - 1);
}

void EditModel::Load(Document document) {
  MaybeFailAllocation();
  // Everything is built in a separate model and moved over at the end, so a failed allocation on
  // the way leaves the present content in place.
  EditModel fresh;
  fresh.background = document.background;
  fresh.paragraphs.clear();
  for (Paragraph& p : document.paragraphs) {
    EditParagraph& e = fresh.paragraphs.emplace_back();
    e.attribute = p.attribute;
    for (Item& item : p.items) {
      Cell cell;
      switch (item.kind) {
        case ItemKind::kText:
          cell.format = fresh.Intern(item.format);
          for (char16_t c : item.text) {
            cell.ch = c;
            e.cells.push_back(cell);
          }
          // The characters are already added, one cell each, so the push after the switch must be
          // skipped.
          continue;
        case ItemKind::kLineBreak: cell.kind = CellKind::kBreak; break;
        case ItemKind::kRule: cell.kind = CellKind::kRule; break;
        case ItemKind::kPicture:
          cell.kind = CellKind::kPicture;
          cell.format = fresh.Intern(item.format);
          cell.picture = static_cast<uint32_t>(fresh.pictures.size());
          fresh.pictures.push_back({std::move(item.text), std::move(item.source)});
          break;
      }
      e.cells.push_back(cell);
    }
  }
  if (fresh.paragraphs.empty()) fresh.paragraphs.emplace_back();
  // Only the links are still needed from the document. Moving it leaves the link objects where
  // they are, so the pointers in the interned formats stay good.
  document.paragraphs.clear();
  fresh.links_ = std::make_shared<Document>(std::move(document));
  *this = std::move(fresh);
}

Document EditModel::ToDocument() const {
  // The result's formats still point to links owned by this model and its clones, not by the
  // result, so it must not be used after they are gone.
  Document doc;
  doc.background = background;
  for (const EditParagraph& e : paragraphs) {
    Paragraph& p = doc.paragraphs.emplace_back();
    p.attribute = e.attribute;
    for (const Cell& c : e.cells) {
      switch (c.kind) {
        case CellKind::kChar:
          // A character joins the run before it when the formats are equal, so neighbouring runs
          // in the result differ in format and none is empty.
          if (!p.items.empty() && p.items.back().kind == ItemKind::kText &&
              p.items.back().format == formats_[c.format]) {
            p.items.back().text += c.ch;
          } else {
            p.items.emplace_back(std::u16string(1, c.ch), formats_[c.format]);
          }
          break;
        case CellKind::kBreak: p.items.emplace_back(ItemKind::kLineBreak); break;
        case CellKind::kRule: p.items.emplace_back(ItemKind::kRule); break;
        case CellKind::kPicture: {
          Item& item = p.items.emplace_back(ItemKind::kPicture);
          item.text = pictures[c.picture].path;
          item.source = pictures[c.picture].source;
          item.format = formats_[c.format];
          break;
        }
      }
    }
  }
  return doc;
}

void EditModel::BuildStarts() const {
  // The size is compared as well because the paragraph list is public and can change without a
  // call to Touch.
  if (startsValid_ && starts_.Size() == paragraphs.size()) return;
  std::vector<size_t> sizes(paragraphs.size());
  for (size_t i = 0; i < paragraphs.size(); ++i) sizes[i] = paragraphs[i].cells.size() + 1;
  starts_.Assign(sizes);
  startsValid_ = true;
}

size_t EditModel::Length() const {
  BuildStarts();
  // Each paragraph counts one for its break, but the last has none. Paragraphs of 3 and 2 cells
  // have sizes 4 and 3, so the length is 7 - 1 = 6.
  return starts_.Total() - 1;
}

size_t EditModel::ParagraphStart(size_t paragraph) const {
  BuildStarts();
  return starts_.Before(std::min(paragraph, paragraphs.size() - 1));
}

EditModel::Place EditModel::Locate(size_t position) const {
  BuildStarts();
  // With paragraphs of 3 and 2 cells, position 3 is the end of the first and position 4 the start
  // of the second. The final min keeps a position past the end at the last paragraph's end.
  const size_t p = starts_.Find(position);
  const size_t start = starts_.Before(p);
  return {p, std::min(position > start ? position - start : 0, paragraphs[p].cells.size())};
}

size_t EditModel::CopyPlainText(char16_t* out, size_t room) const {
  size_t n = 0;
  auto put = [&](char16_t u) {
    // Once the room is used up further units are dropped, so the copy can end between a CR and its
    // LF. No terminating zero is written; that is left to the caller.
    if (n < room) out[n++] = u;
  };
  for (size_t i = 0; i < paragraphs.size() && n < room; ++i) {
    if (i) {
      put(u'\r');
      put(u'\n');
    }
    for (const Cell& c : paragraphs[i].cells) {
      if (c.kind == CellKind::kChar) {
        put(c.ch);
      } else if (c.kind == CellKind::kBreak) {
        put(u'\r');
        put(u'\n');
      } else {
        put(plat::kHtmlObjectChar);
      }
    }
  }
  return n;
}

size_t EditModel::PlainTextLength() const {
  // Each paragraph break is two units, and a line break adds one to the cell already counted.
  // "ab", a line break, "c" and a second paragraph "d" give 2 + 4 + 1 + 1 = 8.
  size_t n = paragraphs.empty() ? 0 : 2 * (paragraphs.size() - 1);
  for (const EditParagraph& p : paragraphs) {
    n += p.cells.size();
    for (const Cell& c : p.cells) n += c.kind == CellKind::kBreak;
  }
  return n;
}

std::u16string EditModel::TextOf(size_t from, size_t to) const {
  std::u16string out;
  if (from >= to) return out;
  Place a = Locate(from), b = Locate(to);
  for (size_t p = a.paragraph; p <= b.paragraph; ++p) {
    if (p != a.paragraph) out += u"\r\n";
    const auto& cells = paragraphs[p].cells;
    size_t first = p == a.paragraph ? a.offset : 0;
    size_t last = p == b.paragraph ? b.offset : cells.size();
    for (size_t i = first; i < last; ++i) {
      if (cells[i].kind == CellKind::kChar) out += cells[i].ch;
      else if (cells[i].kind == CellKind::kBreak) out += u"\r\n";
    }
  }
  return out;
}

size_t EditModel::InsertText(size_t position, std::u16string_view text, uint32_t format) {
  MaybeFailAllocation();
  Place at = Locate(position);
  const size_t paragraphsBefore = paragraphs.size();
  size_t inserted = 0;
  std::vector<Cell> run;
  // Characters are collected and put in together, so the cells after the place are shifted once
  // per run. The cells are looked up anew each time because a split may have moved the paragraphs
  // in memory.
  auto flush = [&] {
    auto& cells = paragraphs[at.paragraph].cells;
    cells.insert(cells.begin() + static_cast<ptrdiff_t>(at.offset), run.begin(), run.end());
    at.offset += run.size();
    inserted += run.size();
    run.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      // A CR LF pair splits once and counts as one position. Inserting "ab", CR LF, "cd" after the
      // x of "xy" gives "xab" and "cdy" and answers 5.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      flush();
      // The cells after the place move to a new paragraph that keeps the alignment or motion of
      // the one it came from.
      EditParagraph tail;
      tail.attribute = paragraphs[at.paragraph].attribute;
      auto& cells = paragraphs[at.paragraph].cells;
      tail.cells.assign(cells.begin() + static_cast<ptrdiff_t>(at.offset), cells.end());
      cells.resize(at.offset);
      paragraphs.insert(paragraphs.begin() + static_cast<ptrdiff_t>(at.paragraph) + 1, std::move(tail));
      ++at.paragraph;
      at.offset = 0;
      ++inserted;
      continue;
    }
    if (c < 0x20 && c != u'\t') continue;
    run.push_back(Cell{c, CellKind::kChar, format, 0});
  }
  flush();
  // The size table can be adjusted in place only while the paragraphs are the same ones; after a
  // split it has to be built again.
  if (paragraphs.size() == paragraphsBefore) Resized(at.paragraph, static_cast<ptrdiff_t>(inserted));
  else Touch();
  return inserted;
}

size_t EditModel::InsertCell(size_t position, const Cell& cell) {
  MaybeFailAllocation();
  Place at = Locate(position);
  if (cell.kind == CellKind::kRule) {
    // A paragraph of its own before the caret's, which is split first.
    size_t inserted = at.offset > 0 ? InsertText(position, u"\r", 0) : 0;
    if (inserted) at = {at.paragraph + 1, 0};
    EditParagraph rule;
    rule.cells.push_back(cell);
    paragraphs.insert(paragraphs.begin() + static_cast<ptrdiff_t>(at.paragraph), std::move(rule));
    Touch();
    // The rule's cell and the break after its paragraph make 2 positions, and a split before it
    // adds 1. The caret thus lands at the start of the paragraph after the rule.
    return inserted + 2;
  }
  auto& cells = paragraphs[at.paragraph].cells;
  cells.insert(cells.begin() + static_cast<ptrdiff_t>(at.offset), cell);
  if (pictures_ && cell.kind == CellKind::kPicture) ++*pictures_;
  Resized(at.paragraph, 1);
  return 1;
}

void EditModel::ReplaceParagraphs(size_t first, size_t count, std::vector<EditParagraph> with) {
  const auto at = paragraphs.begin() + static_cast<ptrdiff_t>(first);
  paragraphs.erase(at, at + static_cast<ptrdiff_t>(count));
  paragraphs.insert(paragraphs.begin() + static_cast<ptrdiff_t>(first), std::make_move_iterator(with.begin()),
                    std::make_move_iterator(with.end()));
  if (paragraphs.empty()) paragraphs.emplace_back();
  // The paragraphs put in may hold other pictures than those taken out, so the count is dropped
  // and made again when asked.
  pictures_.reset();
  Touch();
}

void EditModel::Erase(size_t from, size_t to) {
  if (from >= to) return;
  Place a = Locate(from), b = Locate(to);
  // The removed pictures must be counted before the cells go. With no count held yet there is
  // nothing to correct.
  if (pictures_) {
    for (size_t p = a.paragraph; p <= b.paragraph; ++p) {
      const auto& cells = paragraphs[p].cells;
      const size_t end = p == b.paragraph ? b.offset : cells.size();
      for (size_t i = p == a.paragraph ? a.offset : 0; i < end; ++i) *pictures_ -= cells[i].kind == CellKind::kPicture;
    }
  }
  auto& first = paragraphs[a.paragraph].cells;
  if (a.paragraph == b.paragraph) {
    first.erase(first.begin() + static_cast<ptrdiff_t>(a.offset), first.begin() + static_cast<ptrdiff_t>(b.offset));
    Resized(a.paragraph, -static_cast<ptrdiff_t>(b.offset - a.offset));
    return;
  }
  auto& last = paragraphs[b.paragraph].cells;
  // The first paragraph keeps its start and its attribute and takes over what follows the range in
  // the last one. The paragraphs after it, up to and including the last, are then removed.
  first.resize(a.offset);
  first.insert(first.end(), last.begin() + static_cast<ptrdiff_t>(b.offset), last.end());
  paragraphs.erase(paragraphs.begin() + static_cast<ptrdiff_t>(a.paragraph) + 1,
                   paragraphs.begin() + static_cast<ptrdiff_t>(b.paragraph) + 1);
  Touch();
}

NXCharFormat EditModel::Merge(const NXCharFormat& base, uint32_t mask, const NXCharFormat& given) {
  NXCharFormat f = base;
  if (mask & NXCharFormat::kColor) f.SetColorRef(given.GetColorRef());
  if (mask & NXCharFormat::kSize) f.SetFontSize(given.GetFontSize());
  // Style bits outside the mask keep the base's value. Base bits 0101 with mask 0011 and given
  // bits 0010 result in 0110.
  uint32_t styles = mask & NXCharFormat::kStyleBits;
  f.SetAttribute((f.GetAttribute() & ~styles) | (given.GetAttribute() & styles));
  return f;
}

void EditModel::ApplyFormat(size_t from, size_t to, uint32_t mask, const NXCharFormat& format) {
  if (from >= to) return;
  Place a = Locate(from), b = Locate(to);
  std::vector<std::pair<uint32_t, uint32_t>> mapped;  // old index -> new index
  for (size_t p = a.paragraph; p <= b.paragraph; ++p) {
    auto& cells = paragraphs[p].cells;
    size_t first = p == a.paragraph ? a.offset : 0;
    size_t last = p == b.paragraph ? b.offset : cells.size();
    for (size_t i = first; i < last; ++i) {
      if (cells[i].kind != CellKind::kChar && cells[i].kind != CellKind::kPicture) continue;
      uint32_t old = cells[i].format;
      auto it = std::find_if(mapped.begin(), mapped.end(), [&](auto& m) { return m.first == old; });
      if (it == mapped.end()) {
        // Each old format is merged once, however many cells use it. Merge returns a value before
        // Intern may grow the list, so the reference to the old format is no longer in use by
        // then.
        mapped.emplace_back(old, Intern(Merge(formats_[old], mask, format)));
        it = mapped.end() - 1;
      }
      cells[i].format = it->second;
    }
  }
}

void EditModel::SetAttribute(size_t from, size_t to, uint8_t attribute) {
  // An empty range still touches the paragraph the position is in, so a bare caret is enough to
  // align it.
  Place a = Locate(from), b = Locate(std::max(from, to));
  for (size_t p = a.paragraph; p <= b.paragraph; ++p) paragraphs[p].attribute = attribute;
}

void EditModel::ClearAttribute(size_t from, size_t to, uint8_t attribute) {
  Place a = Locate(from), b = Locate(std::max(from, to));
  for (size_t p = a.paragraph; p <= b.paragraph; ++p)
    if (paragraphs[p].attribute == attribute) paragraphs[p].attribute = kAlignLeft;
}

NXCharFormat EditModel::FormatAt(size_t position) const {
  Place at = Locate(position);
  const auto& cells = paragraphs[at.paragraph].cells;
  NXCharFormat f;
  if (at.offset > 0 && cells[at.offset - 1].kind == CellKind::kChar) f = formats_[cells[at.offset - 1].format];
  else if (at.offset < cells.size() && cells[at.offset].kind == CellKind::kChar) f = formats_[cells[at.offset].format];
  f.SetHyperLink(nullptr);
  return f;
}

const NXCharFormat& EditModel::CellFormat(size_t position) const {
  Place at = Locate(position);
  const auto& cells = paragraphs[at.paragraph].cells;
  if (at.offset < cells.size()) return formats_[cells[at.offset].format];
  return formats_[0];
}

size_t EditModel::PictureCount() const {
  // The count is kept from here on by InsertCell and Erase, while ReplaceParagraphs drops it.
  if (pictures_) return *pictures_;
  size_t n = 0;
  for (const EditParagraph& p : paragraphs)
    for (const Cell& c : p.cells) n += c.kind == CellKind::kPicture;
  pictures_ = n;
  return n;
}

}  // namespace scrivlet
