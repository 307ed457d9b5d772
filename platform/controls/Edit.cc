/*
 * Implements the edit control's text, layout, selection, undo, scrolling and painting, for both
 * the plain edit and the rich edit built upon it. EditProc finds the control object in the
 * window's first extra bytes and passes messages to Handle; edits from typing, pasting, undo and
 * WM_SETTEXT come together in Replace. The raw text has a twin of equal length holding what is
 * drawn, and both are measured paragraph by paragraph into lines, on demand after a new text or
 * width. Parent notifications are sent in the middle of operations and may destroy the window, so
 * the object outlives its window until the outermost message returns.
 */
#include "platform/controls/Edit.h"

#include <algorithm>
#include <climits>
#include <cstddef>

#include "platform/controls/ControlState_private.h"
#include "platform/controls/Edit_private.h"
#include "platform/drawing/Gdi.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/Caret.h"
#include "platform/windows/Clipboard.h"
#include "platform/windows/Dialog.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Ime.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Paint.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/Windows.h"

namespace plat::editctl {
namespace {

constexpr int kMargin = 2;
constexpr int kEditDefaultLimit = 30000;
constexpr int kRichDefaultLimit = 32767;
constexpr int kMaxLimit = 0x7FFFFFFE;
// Used for measuring unbroken lines and for drawing, so that both treat tabs and the & sign alike.
constexpr unsigned kLineFormat = DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS;

bool IsHigh(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

LRESULT Packed(int lo, int hi) {
  return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi)));
}

PictogramPainter g_pictogramPainter = nullptr;  // UI thread, set at start

}  // namespace

EditControl::EditControl(HWND hwnd, bool rich)
    : hwnd_(hwnd),
      rich_(rich),
      leftMargin_(kMargin),
      rightMargin_(kMargin),
      limit_(rich ? kRichDefaultLimit : kEditDefaultLimit) {
  // A memory DC that keeps the current font selected, so text can be measured outside a paint.
  measure_ = CreateCompatibleDC(nullptr);
  if (Style() & ES_PASSWORD) passwordChar_ = u'*';
  // Needed even without a font of its own: it sets the line height and character width that later
  // divisions use and lays out the empty text as one line.
  SetFont(nullptr, false);
}

EditControl::~EditControl() {
  if (measure_) DeleteDC(measure_);
}

DWORD EditControl::Style() const { return static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE)); }
bool EditControl::Multiline() const { return (Style() & ES_MULTILINE) != 0; }
// A horizontal scroll bar, like ES_AUTOHSCROLL, keeps lines unbroken.
bool EditControl::Wraps() const { return Multiline() && !(Style() & (ES_AUTOHSCROLL | WS_HSCROLL)); }

HFONT EditControl::Font() const {
  return font_ ? font_ : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

void EditControl::SetFont(HFONT font, bool redraw) {
  font_ = font;
  SelectObject(measure_, Font());
  TEXTMETRIC tm{};
  GetTextMetrics(measure_, &tm);
  // At least 1, as VisibleLines and CharFromPos divide by it; charWidth_ below is a divisor in the
  // scroll bar sums for the same reason.
  lineHeight_ = std::max(1, tm.tmHeight);
  glyphHeight_ = std::max(1, int(tm.tmHeight - tm.tmInternalLeading));
  SIZE x{};
  GetTextExtentPoint32(measure_, u"x", 1, &x);
  charWidth_ = std::max(1, int(x.cx));
  tabWidth_ = 8 * charWidth_;
  // The order matters: the rectangle gives the wrapping width, the layout gives the lines, and
  // only then can the first line be clamped and the bar and caret placed.
  UpdateFormatRect();
  LayoutAll();
  firstLine_ = ClampLine(firstLine_);
  UpdateScrollBar();
  UpdateCaret();
  if (redraw) InvalidateRect(hwnd_, nullptr, FALSE);
}

void EditControl::SetBreakRule(LineBreakRule rule) {
  breakRule_ = rule;
  LayoutAll();
  firstLine_ = ClampLine(firstLine_);
  UpdateScrollBar();
  UpdateCaret();
  InvalidateRect(hwnd_, nullptr, FALSE);
}

// ---- Text and layout ----

char16_t EditControl::Shown(char16_t c) const {
  // One unit in gives one unit out, so an index means the same place in text_ and shown_. The mask
  // comes first, so a password hides pictograms as well.
  if (passwordChar_) return passwordChar_;
  return IsPictogram(c) ? kPictogramCell : c;
}

void EditControl::RebuildShown() {
  shown_.resize(text_.size());
  for (size_t i = 0; i < text_.size(); ++i) shown_[i] = Shown(text_[i]);
}

int EditControl::ParagraphEnd(int pos) const {
  const int n = Length();
  // A single-line field is one paragraph whatever it holds, so break characters in it do not start
  // a new line.
  if (!Multiline()) return n;
  while (pos < n && !IsBreak(text_[size_t(pos)])) ++pos;
  return pos;
}

int EditControl::AfterBreak(int pos) const {
  // Expects pos to be on a break character; a CR LF pair counts as one break.
  if (text_[size_t(pos)] == u'\r' && pos + 1 < Length() && text_[size_t(pos) + 1] == u'\n') return pos + 2;
  return pos + 1;
}

void EditControl::LayoutParagraph(int begin, int end, std::vector<TextLine>* out) const {
  if (begin == end) {
    // An empty paragraph still takes a line of its own, which is why a finished layout has at
    // least one line.
    out->push_back({begin, 0, 0});
    return;
  }
  const unsigned format = Wraps() ? (DT_WORDBREAK | DT_EDITCONTROL | DT_EXPANDTABS | DT_NOPREFIX) : kLineFormat;
  const int width = std::max(1, int(fmt_.right - fmt_.left));
  std::vector<TextLine> lines =
      LayoutText(measure_, std::u16string_view(shown_).substr(size_t(begin), size_t(end - begin)), width, format,
                 breakRule_);
  if (lines.empty()) lines.push_back({0, 0, 0});
  for (TextLine l : lines) {
    // LayoutText saw just this paragraph, so its starts count from 0. With begin = 10, a line
    // starting at 4 is stored as 14.
    l.start += begin;
    out->push_back(l);
  }
}

int EditControl::LayoutMode() const { return (Multiline() ? 2 : 0) | (Wraps() ? 1 : 0); }

void EditControl::DeferLayout() {
  // Remembers the mode the lines belong to, so WM_STYLECHANGED can tell whether a new style asks
  // for another layout.
  layoutMode_ = LayoutMode();
  lines_.clear();
  // The start of the next paragraph still to be laid out; -1 means that the layout is complete.
  nextParagraph_ = 0;
}

void EditControl::LayoutAll() {
  DeferLayout();
  LayoutRest();
}

void EditControl::LayoutNextParagraph() const {
  const int begin = nextParagraph_;
  const int end = ParagraphEnd(begin);
  LayoutParagraph(begin, end, &lines_);
  // For "ab" and a CR, the paragraph ends at 2 and the next begins at 3, the text's length. That
  // one is empty and becomes the last line, where the caret stands after a final Enter.
  nextParagraph_ = end >= Length() ? -1 : AfterBreak(end);
}

// Lays out paragraphs until the one containing pos is done; what follows stays deferred. It is
// const because the lines are a cache filled on demand.
void EditControl::LayoutThrough(int pos) const {
  while (nextParagraph_ >= 0 && nextParagraph_ <= pos) LayoutNextParagraph();
}

void EditControl::LayoutLines(int count) const {
  while (nextParagraph_ >= 0 && int(lines_.size()) < count) LayoutNextParagraph();
}

void EditControl::LayoutRest() const {
  while (nextParagraph_ >= 0) LayoutNextParagraph();
}

int EditControl::LineCount() const {
  // The count is known only once the whole text is laid out, so asking for it ends any deferral.
  LayoutRest();
  return int(lines_.size());
}

bool EditControl::HasLine(int line) const {
  LayoutLines(line + 1);
  return line >= 0 && line < int(lines_.size());
}

// The line must exist; ask HasLine or use ClampLine first. The reference points into lines_, so it
// must not be held across a call that may lay out more text.
const TextLine& EditControl::Line(int line) const {
  LayoutLines(line + 1);
  return lines_[size_t(line)];
}

int EditControl::ClampLine(int line) const {
  line = std::max(0, line);
  LayoutLines(line + 1);
  // Past the end gives the last line and a negative number gives the first, after laying out no
  // more than was needed to decide.
  return std::min(line, int(lines_.size()) - 1);
}

// Lays out again only the paragraphs the change touched; the lines after
// them keep their breaks and move by the change in length.
void EditControl::Relayout(int from, int removed, int inserted) {
  const int n = Length();
  // Partial work needs a complete old layout to start from; a deferred one is simply done anew.
  if (!Multiline() || lines_.empty() || nextParagraph_ >= 0) return LayoutAll();
  // Widens the change to whole paragraphs: back to just after the previous break, and forward to
  // the next break in the new text.
  int begin = from;
  while (begin > 0 && !IsBreak(text_[size_t(begin) - 1])) --begin;
  int end = ParagraphEnd(from + inserted);
  // A CR LF pair made or split at either edge changes the neighbours too.
  if (begin > 0 && begin < n && text_[size_t(begin) - 1] == u'\r' && text_[size_t(begin)] == u'\n') return LayoutAll();
  if (end > 0 && end < n && text_[size_t(end)] == u'\n' && text_[size_t(end) - 1] == u'\r') return LayoutAll();
  const int delta = inserted - removed;
  // Line starts in lines_ still count in the old text, so the end is turned back into old
  // positions before searching.
  const int oldEnd = end - delta;
  // Take lines "ab", "cd", "ef" parted by single CRs, with starts 0, 3 and 6, and insert one
  // character at 4. Then begin = 3, end = 6, delta = 1 and oldEnd = 5, so the line at 3 is
  // replaced and the line at 6 moves to 7.
  auto first = std::lower_bound(lines_.begin(), lines_.end(), begin,
                                [](const TextLine& l, int v) { return l.start < v; });
  auto last = std::upper_bound(first, lines_.end(), oldEnd,
                               [](int v, const TextLine& l) { return v < l.start; });
  std::vector<TextLine> fresh;
  for (int p = begin;;) {
    int e = ParagraphEnd(p);
    LayoutParagraph(p, e, &fresh);
    if (e >= end) break;
    p = AfterBreak(e);
  }
  const size_t at = size_t(first - lines_.begin());
  lines_.erase(first, last);
  for (auto it = lines_.begin() + std::ptrdiff_t(at); it != lines_.end(); ++it) it->start += delta;
  lines_.insert(lines_.begin() + std::ptrdiff_t(at), fresh.begin(), fresh.end());
}

void EditControl::UpdateFormatRect() {
  // A rectangle set by EM_SETRECT stands until the message comes with a null pointer; neither size
  // nor margins move it.
  if (customRect_) return;
  RECT client{};
  GetClientRect(hwnd_, &client);
  fmt_ = client;
  fmt_.left += leftMargin_;
  // Margins wider than the window give a width of 0, not a negative one.
  fmt_.right = std::max(fmt_.left, fmt_.right - rightMargin_);
}

int EditControl::VisibleLines() const {
  // Whole lines only, but at least 1, so paging moves on even in a window lower than a line.
  return std::max(1, int(fmt_.bottom - fmt_.top) / lineHeight_);
}

int EditControl::LineOf(int pos) const {
  LayoutThrough(pos);
  // Finds the last line starting at or before pos. Where a paragraph wraps, the position shared by
  // two lines therefore belongs to the lower one.
  auto it = std::upper_bound(lines_.begin(), lines_.end(), pos,
                             [](int v, const TextLine& l) { return v < l.start; });
  return std::max(0, int(it - lines_.begin()) - 1);
}

// The x of each character boundary from start to end, relative to the line's left edge: end -
// start + 1 values with 0 first. start has to be a line's start, as tab stops are counted from
// there.
std::vector<int> EditControl::Offsets(int start, int end) const {
  std::vector<int> out(size_t(end - start) + 1, 0);
  std::vector<int> dx;
  int x = 0;
  for (int i = start; i < end;) {
    if (shown_[size_t(i)] == u'\t') {
      // Moves on to the next tab stop: with tabWidth_ = 48, x = 10 goes to 48 and x = 48 goes to
      // 96.
      x += tabWidth_ - x % tabWidth_;
      out[size_t(++i - start)] = x;
      continue;
    }
    int j = i;
    while (j < end && shown_[size_t(j)] != u'\t') ++j;
    dx.assign(size_t(j - i), 0);
    SIZE size{};
    // A run between tabs is measured in one call, which gives the extent up to each of its
    // characters; those are added to the x where the run begins.
    GetTextExtentExPoint(measure_, shown_.data() + i, j - i, 0, nullptr, dx.data(), &size);
    for (int k = 0; k < j - i; ++k) out[size_t(i - start + k + 1)] = x + dx[size_t(k)];
    x += size.cx;
    i = j;
  }
  return out;
}

POINT EditControl::PosFromChar(int pos) const {
  pos = std::clamp(pos, 0, Length());
  const int line = LineOf(pos);
  const TextLine& l = Line(line);
  std::vector<int> off = Offsets(l.start, pos);
  // Client coordinates with both scroll offsets taken off, so a position scrolled out of sight
  // lies outside the rectangle.
  return {int(fmt_.left) - xOffset_ + off.back(), int(fmt_.top) + (line - firstLine_) * lineHeight_};
}

int EditControl::CharFromPos(int x, int y, int* lineOut) const {
  // Above the rectangle the line before the first visible one is meant. Plain division would round
  // a small negative distance to 0 and a drag upward would not scroll.
  int line = firstLine_ + (y - int(fmt_.top) >= 0 ? (y - int(fmt_.top)) / lineHeight_ : -1);
  line = ClampLine(line);
  if (lineOut) *lineOut = line;
  return CharOnLine(line, x);
}

// The boundary nearest to client x on a line.
int EditControl::CharOnLine(int line, int x) const {
  const TextLine& l = Line(line);
  std::vector<int> off = Offsets(l.start, l.start + l.length);
  const int rel = x - (int(fmt_.left) - xOffset_);
  int best = 0;
  for (size_t i = 1; i < off.size(); ++i) {
    // A boundary wins from the middle of its character on. With offsets 0, 10 and 20, x = 4 gives
    // boundary 0 and x = 5 gives boundary 1.
    if (rel >= (off[i - 1] + off[i] + 1) / 2) best = int(i);
  }
  return Snap(l.start + best);
}

// One step to the right as the user sees it: a CR LF pair or a surrogate pair is passed as a
// whole. Prev does the same to the left.
int EditControl::Next(int pos) const {
  const int n = Length();
  if (pos >= n) return n;
  if (text_[size_t(pos)] == u'\r' && pos + 1 < n && text_[size_t(pos) + 1] == u'\n') return pos + 2;
  if (IsHigh(text_[size_t(pos)]) && pos + 1 < n && IsLow(text_[size_t(pos) + 1])) return pos + 2;
  return pos + 1;
}

int EditControl::Prev(int pos) const {
  if (pos <= 0) return 0;
  if (pos >= 2 && text_[size_t(pos) - 1] == u'\n' && text_[size_t(pos) - 2] == u'\r') return pos - 2;
  if (pos >= 2 && IsLow(text_[size_t(pos) - 1]) && IsHigh(text_[size_t(pos) - 2])) return pos - 2;
  return pos - 1;
}

// A position never splits a CR LF pair or a surrogate pair.
int EditControl::Snap(int pos) const {
  pos = std::clamp(pos, 0, Length());
  if (pos > 0 && pos < Length()) {
    char16_t a = text_[size_t(pos) - 1], b = text_[size_t(pos)];
    // Inside a pair the position moves forward: in "a", CR, LF, "b" position 2 becomes 3.
    if ((a == u'\r' && b == u'\n') || (IsHigh(a) && IsLow(b))) ++pos;
  }
  return pos;
}

// The rich edit keeps one CR per line break.
std::u16string EditControl::Normalized(std::u16string_view s) const {
  size_t lf = rich_ ? s.find(u'\n') : std::u16string_view::npos;
  if (lf == std::u16string_view::npos) return std::u16string(s);
  // Runs between line feeds are copied whole; an LF after a CR goes, any
  // other becomes a CR.
  std::u16string out(s.size(), u'\0');
  size_t n = 0, from = 0;
  for (;;) {
    std::copy_n(s.data() + from, lf - from, out.data() + n);
    n += lf - from;
    if (lf == s.size()) break;
    if (lf == 0 || s[lf - 1] != u'\r') out[n++] = u'\r';
    from = lf + 1;
    lf = std::min(s.find(u'\n', from), s.size());
  }
  out.resize(n);
  return out;
}

// The text as the outside sees it: the rich edit's breaks as CR LF.
std::u16string EditControl::External(std::u16string_view s) const {
  const size_t breaks = rich_ ? size_t(std::count(s.begin(), s.end(), u'\r')) : 0;
  if (!breaks) return std::u16string(s);
  std::u16string out(s.size() + breaks, u'\0');
  size_t n = 0;
  for (char16_t c : s) {
    out[n++] = c;
    if (c == u'\r') out[n++] = u'\n';
  }
  return out;
}

// The first units of the outside's text, at most `capacity`; true when the
// text went on.
bool EditControl::CopyExternal(char16_t* out, size_t capacity, size_t* copied) const {
  size_t n = 0;
  bool more = false;
  if (!rich_) {
    n = std::min(capacity, text_.size());
    std::copy_n(text_.data(), n, out);
    more = n < text_.size();
  } else {
    // Runs up to each CR are copied whole, an LF after each CR.
    size_t from = 0;
    while (from < text_.size() && n < capacity) {
      const size_t cr = std::min(text_.find(u'\r', from), text_.size());
      const size_t run = std::min(cr - from, capacity - n);
      std::copy_n(text_.data() + from, run, out + n);
      n += run;
      from += run;
      // In each of these cases the loop condition ends the loop: the run was cut by the capacity,
      // the text is used up, or there is no room for the break.
      if (from != cr || cr == text_.size() || n == capacity) continue;
      out[n++] = u'\r';
      ++from;
      if (n < capacity) out[n++] = u'\n';
      else more = true;  // the LF did not fit
    }
    more = more || from < text_.size();
  }
  *copied = n;
  return more;
}

// ---- Changes ----

bool EditControl::Replace(int from, int to, std::u16string text, UndoPolicy undo, bool limit, After after) {
  from = Snap(from);
  to = Snap(std::max(from, to));
  text = Normalized(text);
  bool maxed = false;
  if (limit) {
    // The room counts the replaced part as already gone: with a limit of 10, a length of 8 and 3
    // units selected, 10 - (8 - 3) = 5 units fit.
    const int room = limit_ - (Length() - (to - from));
    if (room < int(text.size())) {
      size_t keep = size_t(std::max(0, room));
      // The cut must not leave half a surrogate pair, nor a CR without its LF.
      if (keep > 0 && IsHigh(text[keep - 1])) --keep;
      if (keep > 0 && text[keep - 1] == u'\r' && keep < text.size() && text[keep] == u'\n') --keep;
      text.resize(keep);
      maxed = true;
    }
  }
  if (text.empty() && from == to) {
    if (maxed) Notify(EN_MAXTEXT);
    return false;
  }
  std::u16string removed = text_.substr(size_t(from), size_t(to - from));
  switch (undo) {
    case UndoPolicy::kMergeTyping:
      // Typing joins the running record if it removes nothing and begins where the last insertion
      // ended, so one undo takes back the whole run. A caret moved elsewhere starts a new record.
      if (undo_.valid && undo_.typing && removed.empty() &&
          undo_.pos + int(undo_.inserted.size()) == from) {
        undo_.inserted += text;
        break;
      }
      undo_ = {true, from, removed, text, true};
      break;
    case UndoPolicy::kRecord: undo_ = {true, from, removed, text, false}; break;
    case UndoPolicy::kClear: undo_ = {}; break;
    case UndoPolicy::kKeep: break;
  }
  text_.replace(size_t(from), size_t(to - from), text);
  std::u16string shown(text.size(), 0);
  for (size_t i = 0; i < text.size(); ++i) shown[i] = Shown(text[i]);
  shown_.replace(size_t(from), size_t(to - from), shown);
  // A new text is laid out as far as it is used: the control is often
  // resized before its first paint.
  if (after == After::kStart) DeferLayout();
  else Relayout(from, to - from, int(text.size()));
  anchor_ = caret_ = from + int(text.size());
  if (after == After::kSelectInserted) anchor_ = from;
  modified_ = true;
  // A deletion may have removed the line that was first in view.
  firstLine_ = ClampLine(firstLine_);
  // A text set from outside starts from the top and counts as unmodified, unlike an edit.
  if (after == After::kStart) {
    anchor_ = caret_ = 0;
    firstLine_ = 0;
    xOffset_ = 0;
    modified_ = false;
  }
  ScrollToCaret();
  UpdateScrollBar();
  // EN_UPDATE comes before the repaint and EN_CHANGE after it. The parent may destroy the window
  // in either, or while it answers the paint's colour question, so dead is tested before the
  // window is used again.
  Notify(EN_UPDATE);
  if (dead) return true;
  Repaint();
  if (dead) return true;
  UpdateCaret();
  Notify(EN_CHANGE);
  if (maxed && !dead) Notify(EN_MAXTEXT);
  return true;
}

bool EditControl::Undo() {
  if (!undo_.valid || ReadOnly()) return false;
  UndoRecord r = undo_;
  // The record is turned round, so a second undo brings the change back. After typing "abc" at 5,
  // the first undo empties 5 to 8 and the second puts "abc" in at 5.
  undo_ = {true, r.pos, r.inserted, r.removed, false};
  // kKeep protects the record just turned round from being overwritten by this very replacement.
  if (!Replace(r.pos, r.pos + int(r.inserted.size()), r.removed, UndoPolicy::kKeep, false,
               After::kSelectInserted)) {
    SetSel(r.pos, r.pos);
  }
  return true;
}

void EditControl::SetText(std::u16string_view text) {
  // Copied before text_ is emptied, so the source may even be a view into the control's own text.
  std::u16string t = Normalized(text);
  text_.clear();
  shown_.clear();
  anchor_ = caret_ = 0;
  firstLine_ = 0;
  xOffset_ = 0;
  // Brings the lines in step with the emptied text, which leaves one empty line and a valid state
  // should Replace find nothing to insert.
  LayoutAll();
  undo_ = {};
  if (!Replace(0, 0, std::move(t), UndoPolicy::kClear, false, After::kStart)) {
    // Empty to empty is still a change of the text.
    modified_ = false;
    Notify(EN_UPDATE);
    if (dead) return;
    Repaint();
    if (dead) return;
    UpdateCaret();
    Notify(EN_CHANGE);
  }
}

void EditControl::TypeChar(char16_t c) {
  if (ReadOnly()) return;
  // A character outside the basic plane arrives as two WM_CHARs. The first half waits here and
  // goes in together with the second, as one change; if something else follows, the waiting half
  // is dropped.
  if (IsHigh(c)) {
    pendingHigh_ = c;
    return;
  }
  std::u16string s;
  if (IsLow(c) && pendingHigh_) s.push_back(pendingHigh_);
  pendingHigh_ = 0;
  s.push_back(c);
  if ((Style() & ES_NUMBER) && !(c >= u'0' && c <= u'9')) return;
  ReplaceSel(s, UndoPolicy::kMergeTyping, true);
}

void EditControl::Backspace() {
  if (ReadOnly()) return;
  // With a selection, Backspace and Delete remove it and do not touch the characters beside it.
  if (SelStart() != SelEnd()) return ReplaceSel(u"", UndoPolicy::kRecord, false);
  if (caret_ > 0) Replace(Prev(caret_), caret_, u"", UndoPolicy::kRecord, false);
}

void EditControl::DeleteForward() {
  if (ReadOnly()) return;
  if (SelStart() != SelEnd()) return ReplaceSel(u"", UndoPolicy::kRecord, false);
  if (caret_ < Length()) Replace(caret_, Next(caret_), u"", UndoPolicy::kRecord, false);
}

std::u16string EditControl::Selected() const {
  return External(std::u16string_view(text_).substr(size_t(SelStart()), size_t(SelEnd() - SelStart())));
}

void EditControl::Copy() {
  // Masked text does not reach the clipboard, and an empty selection leaves the clipboard as it
  // was.
  if (passwordChar_ || SelStart() == SelEnd()) return;
  if (!OpenClipboard(hwnd_)) return;
  std::u16string s = Selected();
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, s.data());
  CloseClipboard();
}

void EditControl::Cut() {
  if (ReadOnly() || passwordChar_ || SelStart() == SelEnd()) return;
  Copy();
  ReplaceSel(u"", UndoPolicy::kRecord, false);
}

void EditControl::Clear() {
  if (ReadOnly() || SelStart() == SelEnd()) return;
  ReplaceSel(u"", UndoPolicy::kRecord, false);
}

void EditControl::Paste() {
  if (ReadOnly() || !OpenClipboard(hwnd_)) return;
  std::u16string s;
  if (auto* data = static_cast<const char16_t*>(GetClipboardData(CF_UNICODETEXT))) s = data;
  // Closed before the text goes in, since the notifications of that change run the parent's code,
  // which may want the clipboard itself.
  CloseClipboard();
  // A single-line field takes the first line only.
  if (!Multiline()) s = s.substr(0, s.find_first_of(u"\r\n"));
  if (!s.empty()) ReplaceSel(s, UndoPolicy::kRecord, true);
}

// ---- Selection, caret, scrolling ----

void EditControl::SetSel(int start, int end) {
  if (start < 0) {
    // No selection; the caret stays where it is.
    anchor_ = caret_;
  } else {
    anchor_ = Snap(start);
    caret_ = end < 0 ? Length() : Snap(end);
  }
  ScrollToCaret();
  UpdateScrollBar();
  Repaint();
  UpdateCaret();
}

void EditControl::MoveTo(int pos, bool extend) {
  caret_ = Snap(pos);
  if (!extend) anchor_ = caret_;
  ScrollToCaret();
  UpdateScrollBar();
  Repaint();
  UpdateCaret();
}

void EditControl::ScrollToCaret() {
  if (Multiline()) {
    const int line = LineOf(caret_), before = firstLine_;
    if (line < firstLine_) firstLine_ = line;
    else if (line >= firstLine_ + VisibleLines()) firstLine_ = line - VisibleLines() + 1;
    // The rich edit reports every vertical scroll, the edit only requested ones.
    if (rich_ && firstLine_ != before) Notify(EN_VSCROLL);
  }
  if (!Wraps()) {
    // Adding the offset back gives the caret's x within the text, independent of the present
    // scrolling.
    const int x = PosFromChar(caret_).x + xOffset_ - int(fmt_.left);
    const int width = int(fmt_.right - fmt_.left);
    if (x < xOffset_) xOffset_ = x;
    else if (x > xOffset_ + width - 1) xOffset_ = x - width + 1;
    xOffset_ = std::max(0, xOffset_);
  }
}

bool EditControl::SetFirstLine(int line, bool notify) {
  line = ClampLine(line);
  if (line == firstLine_) return false;
  // Sent before the line changes, so a parent that asks during the notification still gets the old
  // first line.
  if (notify) Notify(EN_VSCROLL);
  if (dead) return false;
  firstLine_ = line;
  UpdateScrollBar();
  Repaint();
  UpdateCaret();
  return true;
}

void EditControl::UpdateScrollBar() {
  if (Style() & WS_HSCROLL) {
    // In steps of the width of "x", as EM_LINESCROLL counts.
    int widest = 0;
    // The widest line is known only from a complete layout, so WS_HSCROLL gives up the deferral.
    LayoutRest();
    for (const TextLine& l : lines_) widest = std::max(widest, l.width);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMax = widest / charWidth_;
    si.nPage = UINT(std::max(1, int(fmt_.right - fmt_.left) / charWidth_));
    si.nPos = xOffset_ / charWidth_;
    SetScrollInfo(hwnd_, SB_HORZ, &si, TRUE);
  }
  // Leaving here spares a control without a vertical bar the LineCount below, which would lay out
  // the whole text.
  if (!wantsVerticalBar && !(Style() & WS_VSCROLL)) return;
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = LineCount() - 1;
  si.nPage = UINT(VisibleLines());
  si.nPos = firstLine_;
  SetScrollInfo(hwnd_, SB_VERT, &si, TRUE);
}

void EditControl::ScrollHorizontally(int x) {
  x = std::max(0, x);
  if (x == xOffset_) return;
  xOffset_ = x;
  UpdateScrollBar();
  Repaint();
  UpdateCaret();
}

void EditControl::UpdateCaret() {
  // The system caret is shared by the thread's windows; moving it without the focus would shift
  // another window's caret.
  if (!focused_) return;
  POINT p = PosFromChar(caret_);
  SetCaretPos(p.x, p.y);
}

// UpdateWindow paints at once, and the paint asks the parent for colours. The parent's code thus
// runs inside this call.
void EditControl::Repaint() { InvalidateRect(hwnd_, nullptr, FALSE); UpdateWindow(hwnd_); }

void EditControl::KeyDown(UINT vk) {
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  const int line = LineOf(caret_);
  const TextLine& l = Line(line);
  // Goes to the place on the target line nearest to the caret's present x. The target may lie
  // outside the text, as ClampLine brings it back.
  auto toLine = [&](int target) {
    target = ClampLine(target);
    MoveTo(CharOnLine(target, PosFromChar(caret_).x), shift);
  };
  switch (vk) {
    case VK_LEFT:
      // Without Shift a selection collapses to the side of the arrow, and the caret makes no
      // further step.
      if (!shift && SelStart() != SelEnd()) return MoveTo(SelStart(), false);
      return MoveTo(Prev(caret_), shift);
    case VK_RIGHT:
      if (!shift && SelStart() != SelEnd()) return MoveTo(SelEnd(), false);
      return MoveTo(Next(caret_), shift);
    case VK_UP:
      if (!Multiline()) return MoveTo(Prev(caret_), shift);
      if (line > 0) return toLine(line - 1);
      // The rich edit goes on to the start of the text.
      if (rich_) MoveTo(0, shift);
      return;
    case VK_DOWN:
      if (!Multiline()) return MoveTo(Next(caret_), shift);
      if (HasLine(line + 1)) return toLine(line + 1);
      if (rich_) MoveTo(Length(), shift);
      return;
    case VK_PRIOR:
      if (Multiline()) toLine(line - VisibleLines());
      return;
    case VK_NEXT:
      if (Multiline()) toLine(line + VisibleLines());
      return;
    case VK_HOME: return MoveTo(ctrl ? 0 : l.start, shift);
    case VK_END: return MoveTo(ctrl ? Length() : l.start + l.length, shift);
    case VK_DELETE:
      if (shift) return Cut();
      return DeleteForward();
    case VK_INSERT:
      if (shift) return Paste();
      if (ctrl) return Copy();
      return;
    default: break;
  }
  // The letters are handled on the key; the WM_CHARs that follow with Ctrl down are dropped in
  // Handle.
  if (!ctrl) return;
  switch (vk) {
    case 'A': return SetSel(0, -1);
    case 'C': return Copy();
    case 'X': return Cut();
    case 'V': return Paste();
    case 'Z': Undo(); return;
    default: return;
  }
}

// ---- Painting ----

HBRUSH EditControl::CtlColor(HDC dc) {
  const bool disabled = !IsWindowEnabled(hwnd_);
  const UINT msg = (ReadOnly() || disabled) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
  // For a window that is no child GetParent may give the owner, which is not to be asked for
  // colours.
  HWND parent = (Style() & WS_CHILD) ? GetParent(hwnd_) : nullptr;
  LRESULT r = parent ? SendMessageW(parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd_)) : 0;
  if (!r) r = DefWindowProcW(hwnd_, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd_));
  // Set after the parent's answer, so a disabled field is grey whatever text colour the parent
  // chose.
  if (disabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  return reinterpret_cast<HBRUSH>(r);
}

void EditControl::PaintPictograms(HDC dc, const TextLine& l, int x0, int y, int selFrom, int selTo) const {
  if (!g_pictogramPainter) return;
  std::vector<int> off;
  for (int k = l.start; k < l.start + l.length; ++k) {
    if (shown_[size_t(k)] != kPictogramCell || !IsPictogram(text_[size_t(k)])) continue;  // not under a password mask
    // Measured on the first pictogram found, so lines without any cost no measuring.
    if (off.empty()) off = Offsets(l.start, l.start + l.length);
    const RECT cell{x0 + off[size_t(k - l.start)], y, x0 + off[size_t(k - l.start + 1)], y + lineHeight_};
    g_pictogramPainter(dc, cell, text_[size_t(k)], glyphHeight_, k >= selFrom && k < selTo);
  }
}

void EditControl::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  if (!dc) return;
  // First of all, because the answer also sets the DC's text colour, which is read below and set
  // again for each line.
  HBRUSH brush = CtlColor(dc);
  // WM_ERASEBKGND leaves the background alone, so it is filled here, margins included, before the
  // clipping to the text rectangle.
  if (brush) FillRect(dc, &ps.rcPaint, brush);
  const COLORREF textColor = GetTextColor(dc);
  HGDIOBJ oldFont = SelectObject(dc, Font());
  SetBkMode(dc, TRANSPARENT);
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, fmt_.left, fmt_.top, fmt_.right, fmt_.bottom);
  const bool showSel = SelStart() != SelEnd() && (focused_ || (Style() & ES_NOHIDESEL));
  const int x0 = int(fmt_.left) - xOffset_;
  // Asking line by line lays out no more of a deferred text than is in view.
  for (int i = firstLine_; HasLine(i); ++i) {
    const int y = int(fmt_.top) + (i - firstLine_) * lineHeight_;
    if (y >= fmt_.bottom || y >= ps.rcPaint.bottom) break;
    if (y + lineHeight_ <= ps.rcPaint.top) continue;
    const TextLine& l = Line(i);
    RECT r{x0, y, std::max(int(fmt_.right), x0 + l.width), y + lineHeight_};
    SetTextColor(dc, textColor);
    DrawText(dc, shown_.data() + l.start, l.length, &r, kLineFormat);
    // The selected part of this line; a >= b means that the selection does not touch it.
    const int a = std::max(SelStart(), l.start), b = std::min(SelEnd(), l.start + l.length);
    if (!showSel || a >= b) {
      PaintPictograms(dc, l, x0, y, 0, 0);
      continue;
    }
    std::vector<int> off = Offsets(l.start, b);
    const int inner = SaveDC(dc);
    // The line is drawn whole a second time, from the same origin but clipped to the selection, so
    // the glyphs do not shift. With boundaries at 0, 8, 16 and 24 and characters 1 and 2 selected,
    // the band runs from 8 to 24.
    IntersectClipRect(dc, x0 + off[size_t(a - l.start)], y, x0 + off.back(), y + lineHeight_);
    RECT band{x0 + off[size_t(a - l.start)], y, x0 + off.back(), y + lineHeight_};
    FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    DrawText(dc, shown_.data() + l.start, l.length, &r, kLineFormat);
    RestoreDC(dc, inner);
    PaintPictograms(dc, l, x0, y, a, b);
  }
  RestoreDC(dc, saved);
  SelectObject(dc, oldFont);
  EndPaint(hwnd_, &ps);
}

void EditControl::Notify(WORD code) {
  if (quiet) return;
  if (rich_) {
    // The rich edit sends these codes only when its event mask asks for them; other codes, such as
    // EN_MAXTEXT, pass without a mask.
    if (code == EN_CHANGE && !(eventMask_ & ENM_CHANGE)) return;
    if (code == EN_UPDATE && !(eventMask_ & ENM_UPDATE)) return;
    if ((code == EN_VSCROLL || code == EN_HSCROLL) && !(eventMask_ & ENM_SCROLL)) return;
  }
  if (!(Style() & WS_CHILD)) return;
  HWND parent = GetParent(hwnd_);
  if (!parent) return;
  const WORD id = static_cast<WORD>(GetWindowLongW(hwnd_, GWL_ID));
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hwnd_));
}

// The line's characters, at most the WORD capacity in the buffer's first
// unit; no terminator, as the message has always done.
LRESULT EditControl::GetLine(int line, char16_t* buffer) {
  if (!buffer || !HasLine(line)) return 0;
  // Read before the copy overwrites it: a capacity of 4 on a line of 10 gives the first 4
  // characters.
  const int capacity = buffer[0];
  const TextLine& l = Line(line);
  const int n = std::min(capacity, l.length);
  std::copy_n(text_.data() + l.start, n, buffer);
  return n;
}

// ---- Messages ----

LRESULT EditControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SETTEXT:
      SetText(lParam ? std::u16string_view(reinterpret_cast<const char16_t*>(lParam)) : std::u16string_view());
      return TRUE;
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<char16_t*>(lParam);
      if (!buffer || wParam == 0) return 0;
      // Cut at capacity - 1 and terminated; never written past.
      size_t n = 0;
      const bool more = CopyExternal(buffer, size_t(wParam) - 1, &n);
      // A cut between the halves of a surrogate pair drops the first half as well.
      if (n > 0 && more && IsHigh(buffer[n - 1])) --n;
      buffer[n] = 0;
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH:
      // A rich edit's CR counts twice, as WM_GETTEXT gives it out as CR LF: "a", CR, "b" has
      // length 4.
      return LRESULT(text_.size() + (rich_ ? size_t(std::count(text_.begin(), text_.end(), u'\r')) : 0));
    case WM_SETFONT: SetFont(reinterpret_cast<HFONT>(wParam), lParam != 0); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(font_);
    case WM_SIZE: {
      const int oldWidth = int(fmt_.right - fmt_.left);
      UpdateFormatRect();
      // Line breaks depend on the width alone, so a change of height keeps the lines.
      if (int(fmt_.right - fmt_.left) != oldWidth) DeferLayout();
      firstLine_ = ClampLine(firstLine_);
      UpdateScrollBar();
      UpdateCaret();
      InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    }
    case WM_STYLECHANGED:
      if (Style() & WS_VSCROLL) wantsVerticalBar = true;
      // Scroll bars and ES_AUTOHSCROLL decide the wrapping; other bits
      // (read-only, borders) leave the lines as they are.
      if (LayoutMode() != layoutMode_) LayoutAll();
      firstLine_ = ClampLine(firstLine_);
      // Wrapped lines are not scrolled sideways, so an offset from before the change would hide
      // their beginnings.
      if (Wraps()) xOffset_ = 0;
      UpdateScrollBar();
      UpdateCaret();
      InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    case WM_ENABLE: InvalidateRect(hwnd_, nullptr, FALSE); return 0;
    case WM_ERASEBKGND: return 1;  // the paint fills the background itself
    case WM_PAINTFILLSCLIENT: return ctl::CoversArea(CtlColor(reinterpret_cast<HDC>(wParam)));
    case WM_PAINT: Paint(); return 0;
    case WM_SETFOCUS:
      // Set before UpdateCaret, which does nothing without it. The caret is created first, as it
      // must exist before it can be placed.
      focused_ = true;
      CreateCaret(hwnd_, nullptr, 0, lineHeight_);
      UpdateCaret();
      ShowCaret(hwnd_);
      // A selection shows with the focus unless ES_NOHIDESEL is set, so gaining or losing it calls
      // for a repaint.
      InvalidateRect(hwnd_, nullptr, FALSE);
      Notify(EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      focused_ = false;
      tracking_ = false;
      DestroyCaret();
      InvalidateRect(hwnd_, nullptr, FALSE);
      Notify(EN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      auto* m = reinterpret_cast<const MSG*>(lParam);
      // Claims Enter just for a multi-line field with ES_WANTRETURN; otherwise the dialog manager
      // gives it to the default button.
      if (Multiline() && m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN && (Style() & ES_WANTRETURN))
        code |= DLGC_WANTMESSAGE;
      return code;
    }
    case WM_KEYDOWN: KeyDown(UINT(wParam)); return 0;
    case WM_CHAR: {
      const char16_t c = static_cast<char16_t>(wParam);
      // These characters already went in with the composition result; without the count they would
      // appear twice.
      if (swallowChars_ > 0) {
        --swallowChars_;
        return 0;
      }
      if (c == 8) return Backspace(), 0;
      if (c == u'\r') {
        // Sent as CR LF; Replace reduces it to one CR for the rich edit.
        if (Multiline() && !ReadOnly()) ReplaceSel(u"\r\n", UndoPolicy::kMergeTyping, true);
        return 0;
      }
      if (c == u'\t' && Multiline()) return TypeChar(c), 0;
      if (c < 0x20 || c == 0x7F) return 0;
      if (c < 0x80 && GetKeyState(VK_CONTROL) < 0) return 0;  // a Ctrl shortcut, taken on the key
      TypeChar(c);
      return 0;
    }
    case WM_IME_STARTCOMPOSITION: swallowChars_ = 0; return 0;
    case WM_IME_COMPOSITION: {
      if (!(lParam & GCS_RESULTSTR)) return 0;
      HIMC himc = ImmGetContext(hwnd_);
      LONG bytes = ImmGetCompositionStringW(himc, DWORD(GCS_RESULTSTR), nullptr, 0);
      // The IME gives the size in bytes: 6 bytes are 3 units, and as many WM_CHARs are then
      // skipped.
      std::u16string s(size_t(std::max<LONG>(0, bytes)) / 2, 0);
      if (bytes > 0) ImmGetCompositionStringW(himc, DWORD(GCS_RESULTSTR), s.data(), DWORD(bytes));
      ImmReleaseContext(hwnd_, himc);
      // The composition's WM_CHARs follow; the text goes in as one change.
      swallowChars_ = int(s.size());
      if (!ReadOnly() && !s.empty()) ReplaceSel(s, UndoPolicy::kMergeTyping, true);
      return 0;
    }
    case WM_IME_ENDCOMPOSITION: return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != hwnd_) SetFocus(hwnd_);
      // Taking the focus notifies the parent, which may have destroyed the window.
      if (dead) return 0;
      // Read as signed, since a drag with the capture goes on left of and above the window, where
      // coordinates are negative.
      const int x = static_cast<int16_t>(LOWORD(uintptr_t(lParam)));
      const int y = static_cast<int16_t>(HIWORD(uintptr_t(lParam)));
      MoveTo(CharFromPos(x, y, nullptr), (wParam & MK_SHIFT) != 0);
      tracking_ = true;
      SetCapture(hwnd_);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (tracking_ && (wParam & MK_LBUTTON)) {
        const int x = static_cast<int16_t>(LOWORD(uintptr_t(lParam)));
        const int y = static_cast<int16_t>(HIWORD(uintptr_t(lParam)));
        const int pos = CharFromPos(x, y, nullptr);
        // Moves within the same character cause no repaint.
        if (pos != caret_) MoveTo(pos, true);
      }
      return 0;
    case WM_LBUTTONUP:
      if (tracking_) {
        // Cleared first, as ReleaseCapture sends WM_CAPTURECHANGED back to this window.
        tracking_ = false;
        if (GetCapture() == hwnd_) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED: tracking_ = false; return 0;
    case WM_VSCROLL: {
      const int page = VisibleLines();
      const int last = std::max(0, LineCount() - page);
      int target = firstLine_;
      switch (LOWORD(wParam)) {
        case SB_LINEUP: target = firstLine_ - 1; break;
        case SB_LINEDOWN: target = firstLine_ + 1; break;
        case SB_PAGEUP: target = firstLine_ - page; break;
        case SB_PAGEDOWN: target = firstLine_ + page; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: target = HIWORD(wParam); break;
        case SB_TOP: target = 0; break;
        case SB_BOTTOM: target = last; break;
        default: return 0;
      }
      if (Multiline()) SetFirstLine(std::clamp(target, 0, std::max(last, firstLine_)), true);
      return 0;
    }
    case WM_HSCROLL: {
      if (Wraps()) return 0;
      const int page = int(fmt_.right - fmt_.left);
      switch (LOWORD(wParam)) {
        case SB_LINELEFT: ScrollHorizontally(xOffset_ - charWidth_); break;
        case SB_LINERIGHT: ScrollHorizontally(xOffset_ + charWidth_); break;
        case SB_PAGELEFT: ScrollHorizontally(xOffset_ - page); break;
        case SB_PAGERIGHT: ScrollHorizontally(xOffset_ + page); break;
        case SB_THUMBTRACK:
        // The bar counts in widths of "x", the offset in pixels.
        case SB_THUMBPOSITION: ScrollHorizontally(HIWORD(wParam) * charWidth_); break;
        case SB_LEFT: ScrollHorizontally(0); break;
        default: break;
      }
      return 0;
    }
    case WM_CUT: Cut(); return 0;
    case WM_COPY: Copy(); return 0;
    case WM_PASTE: Paste(); return 0;
    case WM_CLEAR: Clear(); return 0;
    case WM_UNDO:
    case EM_UNDO: return Undo();

    case EM_GETSEL: {
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = DWORD(SelStart());
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = DWORD(SelEnd());
      // The packed answer stops at 65535 for each half, while the pointers receive full positions.
      // The mask removes the sign bits that a high word from 0x8000 up would spread into the wider
      // result.
      return Packed(std::min(SelStart(), 0xFFFF), std::min(SelEnd(), 0xFFFF)) & 0xFFFFFFFF;
    }
    case EM_SETSEL: SetSel(int(intptr_t(wParam)), int(lParam)); return 0;
    case EM_REPLACESEL: {
      auto* s = reinterpret_cast<const char16_t*>(lParam);
      if (!s) return 0;
      // Without the undo flag the old record is dropped as well, since its positions no longer fit
      // the changed text.
      ReplaceSel(s, wParam ? UndoPolicy::kRecord : UndoPolicy::kClear, true);
      return 0;
    }
    case EM_GETRECT:
      if (lParam) *reinterpret_cast<RECT*>(lParam) = fmt_;
      return 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
      if (lParam) {
        fmt_ = *reinterpret_cast<const RECT*>(lParam);
        customRect_ = true;
      } else {
        customRect_ = false;
        UpdateFormatRect();
      }
      LayoutAll();
      if (msg == EM_SETRECT) InvalidateRect(hwnd_, nullptr, FALSE);
      UpdateCaret();
      return 0;
    case EM_SCROLL: {
      if (!Multiline()) return 0;
      const int before = firstLine_;
      switch (wParam) {
        case SB_LINEUP: SetFirstLine(firstLine_ - 1, true); break;
        case SB_LINEDOWN: SetFirstLine(firstLine_ + 1, true); break;
        case SB_PAGEUP: SetFirstLine(firstLine_ - VisibleLines(), true); break;
        case SB_PAGEDOWN: SetFirstLine(firstLine_ + VisibleLines(), true); break;
        default: return 0;
      }
      // The number of lines really moved, which is less than asked near either end of the text.
      return Packed(firstLine_ - before, TRUE);
    }
    case EM_LINESCROLL: {
      if (wParam && !Wraps()) ScrollHorizontally(xOffset_ + int(intptr_t(wParam)) * charWidth_);
      if (Multiline() && lParam) SetFirstLine(firstLine_ + int(lParam), true);
      return Multiline();
    }
    case EM_SCROLLCARET:
      ScrollToCaret();
      UpdateScrollBar();
      Repaint();
      UpdateCaret();
      return TRUE;
    case EM_GETMODIFY: return modified_;
    case EM_SETMODIFY: modified_ = wParam != 0; return 0;
    case EM_GETLINECOUNT: return LineCount();
    case EM_LINEINDEX: {
      const int line = int(intptr_t(wParam)) < 0 ? LineOf(caret_) : int(wParam);
      // A negative line number asks for the caret's line; a line that does not exist gives -1.
      return HasLine(line) ? Line(line).start : -1;
    }
    case EM_LINELENGTH: {
      // The parameter is a character position, not a line number; a negative one stands for the
      // caret.
      const int pos = int(intptr_t(wParam)) < 0 ? caret_ : int(wParam);
      return Line(LineOf(std::min(pos, Length()))).length;
    }
    case EM_LINEFROMCHAR: {
      const int pos = int(intptr_t(wParam)) < 0 ? SelStart() : int(wParam);
      return LineOf(std::min(pos, Length()));
    }
    case EM_GETLINE: return GetLine(int(wParam), reinterpret_cast<char16_t*>(lParam));
    // 0 asks for the largest limit. Text already longer than a new limit stays; the limit is
    // applied when something is inserted.
    case EM_LIMITTEXT: limit_ = wParam ? int(std::min<WPARAM>(wParam, kMaxLimit)) : kMaxLimit; return 0;
    case EM_GETLIMITTEXT: return limit_;
    case EM_CANUNDO: return undo_.valid;
    case EM_EMPTYUNDOBUFFER: undo_ = {}; return 0;
    case EM_FMTLINES: return FALSE;
    case EM_SETPASSWORDCHAR:
      passwordChar_ = static_cast<char16_t>(wParam);
      // The mask changes each shown unit and with it the widths, so the twin text is rebuilt
      // before the lines. A character of 0 shows the text itself again.
      RebuildShown();
      LayoutAll();
      Repaint();
      UpdateCaret();
      return 0;
    case EM_GETPASSWORDCHAR: return passwordChar_;
    case EM_GETFIRSTVISIBLELINE: {
      if (Multiline()) return firstLine_;
      // A single-line field answers with the first visible character instead of a line.
      return CharFromPos(int(fmt_.left), int(fmt_.top), nullptr);
    }
    case EM_SETREADONLY: {
      LONG_PTR style = GetWindowLongW(hwnd_, GWL_STYLE);
      style = wParam ? (style | LONG_PTR(ES_READONLY)) : (style & ~LONG_PTR(ES_READONLY));
      SetWindowLongW(hwnd_, GWL_STYLE, style);
      InvalidateRect(hwnd_, nullptr, FALSE);
      return TRUE;
    }
    case EM_SETMARGINS: {
      constexpr WPARAM kLeft = 1, kRight = 2;
      if (wParam & kLeft) leftMargin_ = LOWORD(uintptr_t(lParam));
      if (wParam & kRight) rightMargin_ = HIWORD(uintptr_t(lParam));
      UpdateFormatRect();
      LayoutAll();
      InvalidateRect(hwnd_, nullptr, FALSE);
      UpdateCaret();
      return 0;
    }
    case EM_GETMARGINS: return Packed(leftMargin_, rightMargin_);
    case EM_POSFROMCHAR: {
      const int pos = int(intptr_t(wParam));
      // The position after the last character is allowed, as the caret can stand there.
      if (pos < 0 || pos > Length()) return -1;
      POINT p = PosFromChar(pos);
      return Packed(p.x, p.y);
    }
    case EM_CHARFROMPOS: {
      const int x = static_cast<int16_t>(LOWORD(uintptr_t(lParam)));
      const int y = static_cast<int16_t>(HIWORD(uintptr_t(lParam)));
      int line = 0;
      const int pos = CharFromPos(x, y, &line);
      return Packed(pos, line);
    }
    default: return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
}

// Null before WM_NCCREATE has made the object and after WM_NCDESTROY has cleared the slot.
EditControl* ControlOf(HWND hwnd) { return reinterpret_cast<EditControl*>(GetWindowLongW(hwnd, 0)); }

// Makes, calls and deletes the control object. own, if given, sees a message first and sets its
// flag to keep it from Handle; creation and destruction messages do not reach it.
LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool rich,
                 LRESULT (*own)(EditControl*, HWND, UINT, WPARAM, LPARAM, bool*)) {
  if (msg == WM_NCCREATE) {
    if (!DefWindowProcW(hwnd, msg, wParam, lParam)) return FALSE;
    auto* ctl = new EditControl(hwnd, rich);
    auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    ctl->wantsVerticalBar = cs && (static_cast<DWORD>(cs->style) & WS_VSCROLL);
    // Stored after DefWindowProcW agreed to the creation, so a refused window leaves no object
    // behind.
    SetWindowLongW(hwnd, 0, reinterpret_cast<LONG_PTR>(ctl));
    return TRUE;
  }
  EditControl* ctl = ControlOf(hwnd);
  if (!ctl) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (msg == WM_CREATE) {
    auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    if (cs && cs->lpszName && *cs->lpszName) {
      ++ctl->depth;
      ctl->quiet = true;  // no notifications for the text a window is made with
      ctl->Handle(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(cs->lpszName));
      ctl->quiet = false;
      --ctl->depth;
    }
    return 0;
  }
  if (msg == WM_NCDESTROY) {
    // Cleared at once, so later messages go to DefWindowProcW. If the window is destroyed from
    // within a notification, depth is above 0 and the object must survive until the calls under
    // way have returned.
    SetWindowLongW(hwnd, 0, 0);
    ctl->dead = true;
    if (ctl->depth == 0) delete ctl;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  ++ctl->depth;
  bool handled = false;
  LRESULT r = own ? own(ctl, hwnd, msg, wParam, lParam, &handled) : 0;
  if (!handled) r = ctl->Handle(msg, wParam, lParam);
  // The outermost call deletes an object whose window went away meanwhile; r is held apart, so
  // nothing of the object is needed afterwards.
  if (--ctl->depth == 0 && ctl->dead) delete ctl;
  return r;
}

}  // namespace plat::editctl

namespace plat {

void SetPictogramPainter(PictogramPainter painter) { editctl::g_pictogramPainter = painter; }
PictogramPainter GetPictogramPainter() { return editctl::g_pictogramPainter; }

void SetEditLineBreakRule(HWND edit, LineBreakRule rule) {
  const std::u16string cls = GetClassNameString(edit);
  // The slot of another window class holds something else, so the class is checked before its
  // content is taken for an EditControl.
  if (cls != kEditClass && cls != kRichEditClass) return;
  if (editctl::EditControl* ctl = editctl::ControlOf(edit)) ctl->SetBreakRule(rule);
}

LRESULT EditControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return editctl::EditProc(hwnd, msg, wParam, lParam, false, nullptr);
}

}  // namespace plat
