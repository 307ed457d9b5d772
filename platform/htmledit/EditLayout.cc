/*
 * Turns a document's cells into measured, broken lines, answers position and point queries from
 * them, and paints them. Measuring gives a paragraph one advance per cell, and breaking then turns
 * those advances into lines whose y counts from the paragraph's own top. Prefix sums over block
 * heights and line counts convert these to document coordinates, so an edit in one paragraph
 * leaves the others' lines as they are. A layout call has to come before the queries and Paint,
 * and again after the model or the font changes, since the queries read the stored blocks against
 * the model passed in. Layout, queries and painting share width_, the font cache and the picture
 * cache.
 */
#include "platform/htmledit/EditLayout.h"

#include <algorithm>
#include <cstdlib>

#include "platform/controls/Edit.h"
#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"
#include "platform/htmledit/HtmlEditTestHooks.h"

namespace scrivlet {
namespace {

// Empty unless a test sets it; Slot calls it once per new cache entry, before the file is read.
std::function<void(std::u16string_view)> g_pictureObserver;

// Sizes 1..7 against size 3, in sixteenths.
constexpr int kSizeScale[8] = {16, 10, 13, 16, 18, 24, 32, 48};
constexpr plat::COLORREF kLinkColor = plat::RGB(0, 0, 255);

// An index past the last cell gives false, so the paragraph's end does not forbid a break before
// it.
bool StartsNoLine(const std::vector<Cell>& cells, size_t i) {
  return i < cells.size() && cells[i].kind == CellKind::kChar && !plat::MayStartLine(cells[i].ch);
}

// Between Japanese characters and after blanks, never before a closing mark
// or after an opening bracket.
bool CanBreakAfter(const std::vector<Cell>& cells, size_t i) {
  const Cell& c = cells[i];
  // Tested before the cell's own kind, so even a picture is not parted from a closing mark that
  // follows it.
  if (StartsNoLine(cells, i + 1)) return false;
  if (c.kind != CellKind::kChar) return true;
  if (!plat::MayEndLine(c.ch)) return false;
  if (c.ch == u' ' || c.ch == u'\t' || c.ch >= 0x2E80) return true;
  // A character below 0x2E80 allows a break after it just when a non-character cell or one from
  // 0x2E80 up follows: none inside "ab", but one between "a" and "あ". At the paragraph's end the
  // answer is false.
  return i + 1 < cells.size() && (cells[i + 1].kind != CellKind::kChar || cells[i + 1].ch >= 0x2E80);
}

plat::COLORREF TextColor(const NXCharFormat& f, bool links) {
  return links && f.GetHyperLink() ? kLinkColor : f.GetColorRef();
}

}  // namespace

namespace test {
void SetPictureOpenObserver(std::function<void(std::u16string_view)> observer) {
  g_pictureObserver = std::move(observer);
}
}  // namespace test

// Finds or creates the entry for a path. The entry goes into the map before the file is read, so a
// failed read is remembered too and is not tried again until Clear. Pictures are held by pointer,
// so references to them outlive later insertions, but not Clear.
PictureCache::Picture& PictureCache::Slot(const std::u16string& path) {
  auto& slot = pictures_[path];
  if (slot) return *slot;
  slot = std::make_unique<Picture>();
  if (g_pictureObserver) g_pictureObserver(path);
  Picture& p = *slot;
  const bool handed = wait_ && wait_(path, &p.bytes);
  // The file is read just when the wait callback did not hand over the bytes; either way the
  // header must give a size.
  if ((!handed && plat::ReadImageFile(path, &p.bytes) != plat::ImageStatus::kOk) ||
      plat::ReadImageSize(p.bytes.data(), p.bytes.size(), &p.width, &p.height) != plat::ImageStatus::kOk) {
    // A failed entry counts as decoded, which keeps Pixels from decoding the bytes cleared here;
    // its image stays empty.
    p.width = p.height = kEmptyFrame;
    p.bytes.clear();
    p.decoded = true;
  }
  return p;
}

// Decodes on the first call and returns the stored image afterwards. The flag is set before
// decoding, so a damaged picture costs one attempt and then stays empty.
const plat::Image& PictureCache::Pixels(const std::u16string& path) {
  Picture& p = Slot(path);
  if (!p.decoded) {
    p.decoded = true;
    // The frame keeps its header's size even when the rest is damaged.
    if (plat::DecodeImage(p.bytes.data(), p.bytes.size(), 32, &p.image) != plat::ImageStatus::kOk ||
        p.image.width != p.width || p.image.height != p.height)
      p.image = plat::Image();
    // Swapping with a temporary frees the memory; clear() would keep the capacity.
    std::vector<uint8_t>().swap(p.bytes);
  }
  return p.image;
}

EditLayout::EditLayout() : measureDc_(plat::CreateCompatibleDC(nullptr)) { SetFont(nullptr); }

// The scaled fonts and the default font belong to the layout and are deleted here. A font passed
// to SetFont is not, so it stays the caller's.
EditLayout::~EditLayout() {
  ClearFonts();
  if (ownFont_) plat::DeleteObject(ownFont_);
  plat::DeleteDC(measureDc_);
}

// Drops the cached widths along with the fonts, so any Font reference from FontFor is dead
// afterwards.
void EditLayout::ClearFonts() {
  for (auto& [key, f] : fonts_)
    if (f->font) plat::DeleteObject(f->font);
  fonts_.clear();
}

// Sets the font that the scaled ones derive from. The stored advances and lines are not touched,
// so they keep the old font's measures until Layout runs; Rewrap would reuse them.
void EditLayout::SetFont(plat::HFONT font) {
  if (!font) {
    if (!ownFont_) {
      plat::LOGFONT lf{};
      lf.lfHeight = -24;
      lf.lfWeight = plat::FW_NORMAL;
      lf.lfCharSet = plat::SHIFTJIS_CHARSET;
      std::u16string_view face = u"ＭＳ Ｐゴシック";
      // The copy brings no terminator; the zeroed structure supplies it.
      std::copy(face.begin(), face.end(), lf.lfFaceName);
      ownFont_ = plat::CreateFontIndirect(&lf);
    }
    font = ownFont_;
  }
  // Compares handles, so setting the same font again keeps the cache.
  if (font == base_) return;
  base_ = font;
  baseLog_ = {};
  plat::GetObject(font, sizeof baseLog_, &baseLog_);
  // The cached fonts were scaled from the previous baseLog_, so they have to go.
  ClearFonts();
}

// Returns the scaled font for a format, creating and measuring it on first use. The key joins the
// size, shifted by 8, with the masked attribute bits; colour is not read here, as Paint sets it
// separately. The size indexes kSizeScale, so it must lie in 0..7.
EditLayout::Font& EditLayout::FontFor(const NXCharFormat& format, bool underline) {
  uint32_t attr = format.GetAttribute();
  if (underline) attr |= NXCharFormat::kUnderLine;
  uint32_t key = static_cast<uint32_t>(format.GetFontSize()) << 8 | (attr & 0x3C);
  auto& slot = fonts_[key];
  if (slot) return *slot;
  slot = std::make_unique<Font>();
  plat::LOGFONT lf = baseLog_;
  // With a base height of -24, size 5 gives 24 * 24 / 16 = 36 and size 1 gives 24 * 10 / 16 = 15.
  // A base height of 0 counts as 24.
  int h = std::abs(lf.lfHeight ? lf.lfHeight : 24) * kSizeScale[format.GetFontSize()] / 16;
  // The sign is kept because GDI reads a positive height as the cell height and a negative one as
  // the character height.
  lf.lfHeight = baseLog_.lfHeight > 0 ? h : -h;
  // Zero lets GDI choose a width that suits the new height.
  lf.lfWidth = 0;
  lf.lfWeight = (attr & NXCharFormat::kBold) ? plat::FW_BOLD : plat::FW_NORMAL;
  lf.lfItalic = (attr & NXCharFormat::kItalic) != 0;
  lf.lfUnderline = (attr & NXCharFormat::kUnderLine) != 0;
  lf.lfStrikeOut = (attr & NXCharFormat::kStrikeOut) != 0;
  slot->font = plat::CreateFontIndirect(&lf);
  plat::HGDIOBJ old = plat::SelectObject(measureDc_, slot->font);
  plat::TEXTMETRIC tm{};
  plat::GetTextMetrics(measureDc_, &tm);
  slot->ascent = tm.tmAscent;
  slot->descent = tm.tmDescent;
  slot->em = tm.tmHeight - tm.tmInternalLeading;
  int geta = 0;
  plat::GetCharWidth32(measureDc_, plat::kPictogramCell, plat::kPictogramCell, &geta);
  slot->geta = geta;
  // The font must not stay selected in the measuring DC, or ClearFonts could not delete it
  // properly.
  plat::SelectObject(measureDc_, old);
  return *slot;
}

// Looks the width up by the high byte, then the low byte: U+3042 is entry 0x42 of block 0x30. GDI
// is asked just once per character and font.
int EditLayout::Advance(Font& font, char16_t c) {
  std::unique_ptr<int16_t[]>& block = font.widths[c >> 8];
  if (!block) {
    block = std::make_unique<int16_t[]>(256);
    std::fill_n(block.get(), 256, int16_t{-1});
  }
  int16_t& w = block[c & 0xFF];
  if (w < 0) {
    // A pictogram takes the width of the cell character that Paint draws in its place.
    if (plat::IsPictogram(c)) {
      w = static_cast<int16_t>(font.geta);
    } else {
      int width = 0;
      plat::HGDIOBJ old = plat::SelectObject(measureDc_, font.font);
      plat::GetCharWidth32(measureDc_, c, c, &width);
      plat::SelectObject(measureDc_, old);
      // The clamp makes the width fit int16_t and keeps it from being negative, which would read
      // as not measured. A tab gets no width.
      w = static_cast<int16_t>(c == u'\t' ? 0 : std::clamp(width, 0, 0x7FFF));
    }
  }
  return w;
}

// Gives the size a picture takes at the current width_. Measuring, line heights and painting all
// ask here, so they agree. The first request for a path reads its file, as the size comes from the
// header.
void EditLayout::PictureSize(const EditModel& model, const Cell& cell, int* w, int* h) {
  const std::u16string& path = model.pictures[cell.picture].path;
  int pw = PictureCache::kEmptyFrame, ph = PictureCache::kEmptyFrame;
  if (!path.empty()) {
    const PictureCache::Picture& p = pictures_.Get(path);
    pw = p.width;
    ph = p.height;
  }
  // Wide pictures are shown scaled to the width.
  int room = std::max(1, width_ - 2 * kMargin);
  if (pw > room) {
    // At a width of 300 the room is 292, so a 584 by 100 picture becomes 292 by 50. The product is
    // taken in 64 bits because a large height times the room could overflow int.
    ph = std::max(1, static_cast<int>(static_cast<int64_t>(ph) * room / pw));
    pw = room;
  }
  *w = pw;
  *h = ph;
}

// Fills the block's advances, one per cell; the block must already exist. Rules and breaks get 0,
// as they take no horizontal room.
void EditLayout::MeasureParagraph(const EditModel& model, size_t paragraph) {
  const auto& cells = model.paragraphs[paragraph].cells;
  auto& adv = blocks_[paragraph].advances;
  adv.resize(cells.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    const Cell& c = cells[i];
    switch (c.kind) {
      case CellKind::kChar: adv[i] = Advance(FontFor(model.Format(c.format), false), c.ch); break;
      case CellKind::kPicture: {
        int w, h;
        PictureSize(model, c, &w, &h);
        adv[i] = w;
        break;
      }
      default: adv[i] = 0; break;
    }
  }
}

// Rebuilds a paragraph's lines from its advances, which must match its cells by now. It goes
// through the cells once, cutting at the last allowed break when a cell no longer fits, and leaves
// at least one line, even for an empty paragraph. LineAt and LineOf rely on that.
void EditLayout::BreakParagraph(const EditModel& model, size_t paragraph) {
  const EditParagraph& para = model.paragraphs[paragraph];
  const auto& cells = para.cells;
  Block& block = blocks_[paragraph];
  const auto& adv = block.advances;
  std::vector<Line>* out = &block.lines;
  out->clear();
  const int room = std::max(1, width_ - 2 * kMargin);
  Font& plain = FontFor(NXCharFormat(), false);

  // Appends the line for cells [first, end). Its y is relative to the paragraph and its paragraph
  // index is left 0; LineAt fills in both.
  auto finish = [&](size_t first, size_t end) {
    Line line{0, static_cast<uint32_t>(first), static_cast<uint32_t>(end), 0, 0, 0, 0, 0};
    int ascent = 0, descent = 0, width = 0;
    bool rule = false;
    for (size_t i = first; i < end; ++i) {
      const Cell& c = cells[i];
      width += adv[i];
      if (c.kind == CellKind::kChar) {
        Font& f = FontFor(model.Format(c.format), false);
        ascent = std::max(ascent, f.ascent);
        descent = std::max(descent, f.descent);
      } else if (c.kind == CellKind::kPicture) {
        int w, h;
        PictureSize(model, c, &w, &h);
        // A picture stands on the baseline, so its whole height counts as ascent.
        ascent = std::max(ascent, h);
      } else if (c.kind == CellKind::kRule) {
        rule = true;
      }
    }
    if (rule) {
      ascent = kRuleHeight;
      descent = 0;
    } else if (ascent == 0) {
      // An empty line is as tall as the format typed there would be.
      Font& f = end > first || cells.empty() ? plain : FontFor(model.Format(cells[std::min(first, cells.size() - 1)].format), false);
      ascent = f.ascent;
      descent = f.descent;
    }
    line.ascent = ascent;
    line.height = ascent + descent;
    line.y = out->empty() ? 0 : out->back().y + out->back().height;
    line.width = width;
    // With a room of 292 and a width of 100, right alignment shifts the line by 192 and centring
    // by 96. A line wider than the room is not shifted.
    int free = std::max(0, room - width);
    if (para.attribute == kAlignRight) line.x = free;
    else if (para.attribute == kAlignCenter) line.x = free / 2;
    out->push_back(line);
  };

  // first is where the current line starts, lastBreak the latest index at which it may end, and x
  // the width of its cells so far.
  size_t first = 0, lastBreak = 0;
  int x = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    const Cell& c = cells[i];
    if (c.kind == CellKind::kRule) {
      // A rule stands alone on its line, so the cells before it are closed off first.
      if (i > first) finish(first, i);
      finish(i, i + 1);
      first = lastBreak = i + 1;
      x = 0;
      continue;
    }
    if (c.kind == CellKind::kBreak) {
      // The break cell belongs to the line it ends.
      finish(first, i + 1);
      first = lastBreak = i + 1;
      x = 0;
      continue;
    }
    // A space may hang over the edge instead of starting a line. A line's first cell stays even if
    // it is too wide, so no empty line is cut and the loop moves on.
    if (x + adv[i] > room && i > first && !(c.kind == CellKind::kChar && c.ch == u' ')) {
      size_t at = lastBreak > first ? lastBreak : i;
      if (at == i)
        at = plat::CutBeforeLineStart(first, at, cells.size(), [&](size_t k) { return StartsNoLine(cells, k); });
      finish(first, at);
      first = at;
      x = 0;
      // The cut may fall after cell i; the cells up to it then stay on the closed line, and the
      // loop resumes at the cut.
      if (at > i) {
        i = at - 1;
        continue;
      }
      // Cells between the cut and i move to the new line and are counted again. With a room of 50
      // and advances of 10, "ab cdef" overflows at "e"; cut after the space, the new line starts
      // with "cd" and x = 20.
      for (size_t k = at; k < i; ++k) x += adv[k];
    }
    x += adv[i];
    if (CanBreakAfter(cells, i)) lastBreak = i + 1;
  }
  // Besides leftover cells, an empty paragraph and one ending in a break need a line here, so that
  // the caret has a place. One ending in a rule gets no extra line.
  if (first < cells.size() || cells.empty() || cells.back().kind == CellKind::kBreak || out->empty())
    finish(first, cells.size());
  block.height = out->back().y + out->back().height;
}

void EditLayout::Layout(const EditModel& model, int width) {
  blocks_.assign(model.paragraphs.size(), {});
  Wrap(model, width, true);
}

// Compares just the paragraph count, the width and, in Wrap, the cell counts. An edit that keeps
// these goes unnoticed, so edits belong to LayoutParagraphs.
void EditLayout::Rewrap(const EditModel& model, int width) {
  if (blocks_.size() != model.paragraphs.size()) return Layout(model, width);
  if (width == width_ && LineCount()) return;
  Wrap(model, width, false);
}

void EditLayout::Wrap(const EditModel& model, int width, bool measure) {
  // Set first, because PictureSize and BreakParagraph read it.
  width_ = width;
  for (size_t p = 0; p < model.paragraphs.size(); ++p) {
    const auto& cells = model.paragraphs[p].cells;
    // Pictures wider than the room shrink to it.
    if (measure || blocks_[p].advances.size() != cells.size() ||
        std::any_of(cells.begin(), cells.end(), [](const Cell& c) { return c.kind == CellKind::kPicture; }))
      MeasureParagraph(model, p);
    BreakParagraph(model, p);
  }
  CountBlocks();
}

// Rebuilds both sums from the blocks; needed whenever blocks were added or removed, as the later
// ones then have new indexes.
void EditLayout::CountBlocks() {
  std::vector<int> heights(blocks_.size());
  std::vector<size_t> counts(blocks_.size());
  for (size_t p = 0; p < blocks_.size(); ++p) {
    heights[p] = blocks_[p].height;
    counts[p] = blocks_[p].lines.size();
  }
  heights_.Assign(heights);
  lineCounts_.Assign(counts);
}

void EditLayout::LayoutParagraphs(const EditModel& model, size_t first, size_t before, size_t now) {
  // If the range or the resulting count does not fit the model, the blocks cannot be matched to
  // paragraphs, and everything is laid out anew.
  if (first + before > blocks_.size() || blocks_.size() - before + now != model.paragraphs.size()) {
    Layout(model, width_);
    return;
  }
  // The blocks after the edit move once, by the paragraphs it added or removed.
  const auto kept = blocks_.begin() + static_cast<ptrdiff_t>(first + std::min(before, now));
  if (now > before) blocks_.insert(kept, now - before, Block());
  else blocks_.erase(kept, kept + static_cast<ptrdiff_t>(before - now));
  for (size_t p = first; p < first + now; ++p) {
    const int height = blocks_[p].height;
    const size_t lines = blocks_[p].lines.size();
    MeasureParagraph(model, p);
    BreakParagraph(model, p);
    if (before == now) {
      heights_.Add(p, blocks_[p].height - height);
      // The difference is unsigned: going from 3 lines to 2 adds a wrapped -1, and unsigned
      // addition brings the total to one less.
      lineCounts_.Add(p, blocks_[p].lines.size() - lines);
    }
  }
  if (before != now) CountBlocks();
}

Line EditLayout::LineAt(size_t line) const {
  const size_t p = lineCounts_.Find(line);
  const std::vector<Line>& lines = blocks_[p].lines;
  Line l = lines[std::min(line - lineCounts_.Before(p), lines.size() - 1)];
  l.paragraph = static_cast<uint32_t>(p);
  l.y += heights_.Before(p);
  return l;
}

size_t EditLayout::LineAtY(int y) const {
  if (blocks_.empty()) return 0;
  const size_t p = heights_.Find(y);
  const std::vector<Line>& lines = blocks_[p].lines;
  const int top = heights_.Before(p);
  auto it = std::upper_bound(lines.begin(), lines.end(), y - top, [](int v, const Line& l) { return v < l.y; });
  return lineCounts_.Before(p) + (it == lines.begin() ? 0 : static_cast<size_t>(it - lines.begin()) - 1);
}

size_t EditLayout::LineOf(const EditModel& model, size_t position) const {
  EditModel::Place at = model.Locate(position);
  const std::vector<Line>& lines = blocks_[at.paragraph].lines;
  const size_t first = lineCounts_.Before(at.paragraph);
  // A line ended by a break keeps the position after the break on the next line.
  for (size_t i = 0; i < lines.size(); ++i)
    if (at.offset < lines[i].end) return first + i;
  // Ends are exclusive, so the position after the paragraph's last cell matches no line above and
  // belongs to the last one.
  return first + lines.size() - 1;
}

size_t EditLayout::LineStartPosition(const EditModel& model, size_t line) const {
  const Line l = LineAt(std::min(line, LineCount() - 1));
  return model.ParagraphStart(l.paragraph) + l.first;
}

// Adds up the advances from the line's start to the position. The margin and the alignment are
// included, but neither scrolling nor the client's left edge, which the caller has to apply.
plat::POINT EditLayout::PointOf(const EditModel& model, size_t position, int* height) const {
  const Line l = LineAt(LineOf(model, position));
  EditModel::Place at = model.Locate(position);
  const auto& adv = blocks_[l.paragraph].advances;
  int x = kMargin + l.x;
  for (size_t i = l.first; i < std::min<size_t>(at.offset, l.end); ++i) x += adv[i];
  if (height) *height = l.height;
  return {x, l.y};
}

// Passes a cell once x lies beyond its middle. With two advances of 10 from 4, x = 12 is past 9
// but not past 19, so the position after the first cell is returned.
size_t EditLayout::PositionAt(const EditModel& model, int x, int y) const {
  const Line l = LineAt(LineAtY(y));
  const auto& cells = model.paragraphs[l.paragraph].cells;
  const auto& adv = blocks_[l.paragraph].advances;
  int cx = kMargin + l.x;
  size_t offset = l.first;
  size_t end = l.end;
  if (end > l.first && cells[end - 1].kind == CellKind::kBreak) --end;  // not past the break
  while (offset < end && cx + adv[offset] / 2 < x) cx += adv[offset++];
  return model.ParagraphStart(l.paragraph) + offset;
}

// Takes the left edge of the first cell in the range and the right edge of the last. Real x values
// start at kMargin, so -1 can mark that none was found; the result is then an empty rectangle.
plat::RECT EditLayout::SpanRect(const EditModel& model, size_t line, size_t from, size_t to) const {
  const Line l = LineAt(line);
  size_t start = model.ParagraphStart(l.paragraph);
  const auto& adv = blocks_[l.paragraph].advances;
  int x = kMargin + l.x, left = -1, right = -1;
  for (size_t i = l.first; i < l.end; ++i) {
    size_t pos = start + i;
    if (pos >= from && pos < to) {
      if (left < 0) left = x;
      right = x + adv[i];
    }
    x += adv[i];
  }
  if (left < 0) return {0, 0, 0, 0};
  return {left, l.y, right, l.y + l.height};
}

// Fills the background, then draws the lines that meet the clip, working in runs of like cells.
// Both the font and the picture cache may grow on the way, since pictures are decoded here first.
void EditLayout::Paint(plat::HDC dc, const EditModel& model, const plat::RECT& client, const plat::RECT& asked,
                       const PaintState& st) {
  // Only what shows: a body as tall as its document, which the page
  // scrolls, lies mostly outside the screen.
  plat::RECT clip = asked, shown;
  // If the clip box cannot be had, the whole asked area is painted.
  if (plat::GetClipBox(dc, &shown) != plat::ERROR_REGION && !plat::IntersectRect(&clip, &asked, &shown)) return;
  plat::HBRUSH bg = plat::CreateSolidBrush(model.background);
  plat::RECT fill = clip;
  plat::FillRect(dc, &fill, bg);
  plat::SetBkColor(dc, model.background);  // behind the pictograms
  plat::SetBkMode(dc, plat::TRANSPARENT);
  // As lists and trees show theirs without the focus: grey behind the text,
  // which keeps its own colour (what a decoration chosen meanwhile did).
  const plat::COLORREF hiBack = plat::GetSysColor(st.inactive ? plat::COLOR_BTNFACE : plat::COLOR_HIGHLIGHT);
  const plat::COLORREF hiText = plat::GetSysColor(plat::COLOR_HIGHLIGHTTEXT);
  plat::HBRUSH hiBrush = plat::CreateSolidBrush(hiBack);
  std::u16string buffer;
  std::vector<int> dx;

  // The clip in document coordinates; lines are looked up there, while drawing subtracts scrollY
  // again.
  int top = clip.top + st.scrollY, bottom = clip.bottom + st.scrollY;
  for (size_t li = LineAtY(top); li < LineCount(); ++li) {
    const Line l = LineAt(li);
    if (l.y >= bottom) break;
    const auto& cells = model.paragraphs[l.paragraph].cells;
    const auto& adv = blocks_[l.paragraph].advances;
    size_t start = model.ParagraphStart(l.paragraph);
    int y = l.y - st.scrollY;
    int baseline = y + l.ascent;
    int x = client.left + kMargin + l.x;
    size_t i = l.first;
    while (i < l.end) {
      const Cell& c = cells[i];
      size_t pos = start + i;
      bool selected = pos >= st.selFrom && pos < st.selTo;
      if (c.kind == CellKind::kRule) {
        // Two pixels high in the middle of the line: with kRuleHeight 12, from y + 5 to y + 7.
        plat::RECT r{client.left + kMargin, y + kRuleHeight / 2 - 1, client.right - kMargin, y + kRuleHeight / 2 + 1};
        plat::HBRUSH b = plat::CreateSolidBrush(plat::RGB(128, 128, 128));
        plat::FillRect(dc, &r, b);
        plat::DeleteObject(b);
        if (selected) plat::InvertRect(dc, &r);
        ++i;
        continue;
      }
      if (c.kind == CellKind::kBreak) {
        ++i;
        continue;
      }
      if (c.kind == CellKind::kPicture) {
        int w, h;
        PictureSize(model, c, &w, &h);
        plat::RECT r{x, baseline - h, x + w, baseline};
        const std::u16string& path = model.pictures[c.picture].path;
        const plat::Image* pic = path.empty() ? nullptr : &pictures_.Pixels(path);
        if (pic && !pic->empty()) {
          plat::BITMAPINFO bi{};
          bi.bmiHeader.biSize = sizeof(plat::BITMAPINFOHEADER);
          bi.bmiHeader.biWidth = pic->width;
          // A negative height tells GDI that the rows run from top to bottom.
          bi.bmiHeader.biHeight = -pic->height;
          bi.bmiHeader.biPlanes = 1;
          bi.bmiHeader.biBitCount = 32;
          bi.bmiHeader.biCompression = plat::BI_RGB;
          plat::StretchDIBits(dc, r.left, r.top, w, h, 0, 0, pic->width, pic->height, pic->pixels.data(), &bi,
                              plat::DIB_RGB_COLORS, plat::SRCCOPY);
        } else {
          plat::HBRUSH frame = plat::CreateSolidBrush(plat::RGB(160, 160, 160));
          plat::FrameRect(dc, &r, frame);
          plat::DeleteObject(frame);
        }
        if (selected) plat::InvertRect(dc, &r);
        x += adv[i];
        ++i;
        continue;
      }
      // A run of characters with one format and one selection state.
      size_t j = i;
      int runWidth = 0;
      buffer.clear();
      dx.clear();
      // The run ends at a new format, another kind of cell or the selection's edge, so one font,
      // one colour and one background serve it whole.
      while (j < l.end && cells[j].kind == CellKind::kChar && cells[j].format == c.format &&
             ((start + j >= st.selFrom && start + j < st.selTo) == selected)) {
        char16_t ch = cells[j].ch;
        // A pictogram shows as a geta mark, which the program may paint over.
        buffer += plat::IsPictogram(ch) ? plat::kPictogramCell : ch == u'\t' ? u' ' : ch;
        // Handing the layout's advances to ExtTextOut puts the characters where PointOf and
        // PositionAt expect them.
        dx.push_back(adv[j]);
        runWidth += adv[j];
        ++j;
      }
      const NXCharFormat& f = model.Format(c.format);
      bool link = st.links && f.GetHyperLink();
      // A link's underlined font is used just for drawing. Layout measured without the underline,
      // so switching links on needs no new layout.
      Font& font = FontFor(f, link);
      if (selected) {
        plat::RECT r{x, y, x + runWidth, y + l.height};
        // Filled before the text, which is drawn with a transparent background and would otherwise
        // be covered.
        plat::FillRect(dc, &r, hiBrush);
      }
      plat::HGDIOBJ old = plat::SelectObject(dc, font.font);
      plat::SetTextColor(dc, selected && !st.inactive ? hiText : TextColor(f, st.links));
      // The top is the baseline less the font's own ascent, so runs of different sizes share one
      // baseline.
      plat::ExtTextOut(dc, x, baseline - font.ascent, 0, nullptr, buffer.data(), static_cast<unsigned>(buffer.size()),
                       dx.data());
      // Runs after the text so that the painter can cover the geta marks; cellX follows the same
      // advances as the text.
      if (plat::PictogramPainter paint = plat::GetPictogramPainter()) {
        int cellX = x;
        for (size_t k = i; k < j; ++k) {
          if (plat::IsPictogram(cells[k].ch)) {
            const plat::RECT cell{cellX, baseline - font.ascent, cellX + adv[k], baseline + font.descent};
            paint(dc, cell, cells[k].ch, font.em, selected && !st.inactive);
          }
          cellX += adv[k];
        }
      }
      plat::SelectObject(dc, old);
      x += runWidth;
      i = j;
    }
    if (st.links && st.linkTo > st.linkFrom) {
      // Done line by line, so a link that wraps gets a frame on each of its lines. SpanRect gives
      // document coordinates, hence the offset.
      plat::RECT r = SpanRect(model, li, st.linkFrom, st.linkTo);
      if (r.right > r.left) {
        plat::OffsetRect(&r, client.left, -st.scrollY);
        plat::DrawFocusRect(dc, &r);
      }
    }
  }
  plat::DeleteObject(hiBrush);
  plat::DeleteObject(bg);
}

}  // namespace scrivlet
