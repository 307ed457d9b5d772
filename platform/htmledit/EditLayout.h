// Lays the control's document out in lines for a width, answers positions
// for points and points for positions, and paints. Fonts come from the
// control's font (size 3) scaled for sizes 1..7; character widths are cached
// per font. Pictures come through the picture cache: only paths the document
// holds (already resolved by the safe rules) are opened, and a picture that
// cannot be decoded is an empty frame. UI thread only.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/drawing/GdiText.h"
#include "platform/htmledit/EditModel.h"
#include "platform/htmledit/PrefixSums.h"
#include "platform/images/Image.h"

namespace scrivlet {

// Pictures by path, sized from their headers when laid out and decoded
// only when first painted; an entry without pixels is an empty frame.
class PictureCache {
 public:
  struct Picture {
    int width = 0;  // the frame's natural size
    int height = 0;
    bool decoded = false;
    std::vector<uint8_t> bytes;  // the file, until decoded
    plat::Image image;           // empty: not decoded (yet) or damaged
  };
  const Picture& Get(const std::u16string& path) { return Slot(path); }
  const plat::Image& Pixels(const std::u16string& path);
  void Clear() { pictures_.clear(); }
  // Called with a file's path before it is first read (null: none); true
  // when it gave the file's bytes, which are then not read.
  using ReadWait = bool (*)(std::u16string_view path, std::vector<uint8_t>* bytes);
  void SetReadWait(ReadWait wait) { wait_ = wait; }

  static constexpr int kEmptyFrame = 40;

 private:
  Picture& Slot(const std::u16string& path);
  std::unordered_map<std::u16string, std::unique_ptr<Picture>> pictures_;
  ReadWait wait_ = nullptr;
};

struct Line {
  uint32_t paragraph;
  uint32_t first;  // cells [first, end) of the paragraph
  uint32_t end;
  int y;  // document coordinates (inside a block: from its paragraph's top)
  int height;
  int ascent;
  int x;  // alignment offset
  int width;
};

class EditLayout {
 public:
  EditLayout();
  ~EditLayout();
  EditLayout(const EditLayout&) = delete;
  EditLayout& operator=(const EditLayout&) = delete;

  // The font that size 3 means (null: the layout's own default).
  void SetFont(plat::HFONT font);
  plat::HFONT BaseFont() const { return base_; }

  // Everything, or only the paragraphs an edit changed: [first, first +
  // before) of the laid-out document became the model's [first, first +
  // now). The paragraphs after them are not touched, so that a key costs
  // the same however long the document is.
  void Layout(const EditModel& model, int width);
  void LayoutParagraphs(const EditModel& model, size_t first, size_t before, size_t now);
  // The laid-out document at another width: characters keep their measured
  // advances and only the lines break again. Nothing at the same width.
  void Rewrap(const EditModel& model, int width);

  // Lines of the whole document, counted from 0.
  size_t LineCount() const { return lineCounts_.Total(); }
  Line LineAt(size_t line) const;
  // The last line whose top is at most y (the first line above the document).
  size_t LineAtY(int y) const;
  int Height() const { return heights_.Total(); }
  int Width() const { return width_; }

  size_t LineOf(const EditModel& model, size_t position) const;
  size_t LineStartPosition(const EditModel& model, size_t line) const;
  // The caret's point (document coordinates, top of the line) and height.
  plat::POINT PointOf(const EditModel& model, size_t position, int* height = nullptr) const;
  size_t PositionAt(const EditModel& model, int x, int y) const;
  // The document rectangle of the cells [from, to) on one line.
  plat::RECT SpanRect(const EditModel& model, size_t line, size_t from, size_t to) const;

  struct PaintState {
    size_t selFrom = 0, selTo = 0;  // selection to highlight
    bool inactive = false;          // the focus is elsewhere: the selection in the quiet colour
    bool links = false;             // view mode: links coloured and underlined
    size_t linkFrom = 0, linkTo = 0;  // the current link's cells, framed
    int scrollY = 0;
  };
  void Paint(plat::HDC dc, const EditModel& model, const plat::RECT& client, const plat::RECT& clip,
             const PaintState& state);

  PictureCache& Pictures() { return pictures_; }

  static constexpr int kMargin = 4;
  static constexpr int kRuleHeight = 12;

 private:
  struct Font {
    plat::HFONT font = nullptr;
    int ascent = 0;
    int descent = 0;
    int em = 0;    // the characters' height, which picks the pictogram strip
    int geta = 0;  // width of the pictogram cell
    // Per block of 256 characters, made when one of them is first measured
    // (a table for all 65,536 cost more to clear than a page's text takes
    // to measure); -1: not measured yet.
    std::array<std::unique_ptr<int16_t[]>, 256> widths;
  };
  Font& FontFor(const NXCharFormat& format, bool underline);
  int Advance(Font& font, char16_t c);
  // One paragraph laid out: its lines' y from the paragraph's top.
  struct Block {
    std::vector<int32_t> advances;  // per cell
    std::vector<Line> lines;
    int height = 0;
  };
  void MeasureParagraph(const EditModel& model, size_t paragraph);
  void BreakParagraph(const EditModel& model, size_t paragraph);
  void Wrap(const EditModel& model, int width, bool measure);
  void CountBlocks();
  void PictureSize(const EditModel& model, const Cell& cell, int* w, int* h);
  void ClearFonts();

  plat::HFONT base_ = nullptr;
  plat::HFONT ownFont_ = nullptr;
  plat::LOGFONT baseLog_{};
  plat::HDC measureDc_ = nullptr;
  std::unordered_map<uint32_t, std::unique_ptr<Font>> fonts_;
  int width_ = 0;
  std::vector<Block> blocks_;       // per paragraph
  PrefixSums<int> heights_;         // the paragraphs' tops
  PrefixSums<size_t> lineCounts_;   // their first lines
  PictureCache pictures_;
};

}  // namespace scrivlet
