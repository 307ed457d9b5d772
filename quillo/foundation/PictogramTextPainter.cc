/*
 * Paints a range of an edit control's text line by line, cutting each line into runs that share
 * one drawing state. PaintFieldText wraps a plain edit field in the callbacks and style that
 * PaintPictogramText reads; other callers can fill in those structures themselves. Within a line
 * an x coordinate is handed from run to run, so that the space after the last one can be filled.
 * Margins and the area below the text are filled only when the painted range reaches them, which
 * lets a partial repaint leave the rest alone.
 */
#include "quillo/foundation/PictogramTextPainter.h"

#include <algorithm>
#include <utility>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"
#include "quillo/pads/NXPictureCharSet.h"

using namespace plat;

namespace {

// These characters end a run and are not passed to DrawText; at most their space is filled.
bool IsUndrawn(char16_t c) { return c == u'\t' || c == u'\r' || c == u'\n'; }
bool IsLink(TextRunState s) { return s == TextRunState::kLink || s == TextRunState::kCurrentLink; }

}  // namespace

// DT_CALCRECT makes DrawText measure without drawing. The result depends on the font selected at
// that moment, so the painter selects style.font before it asks.
SIZE PictogramCellSize(CDC* dc) {
  RECT cell{0, 0, 0x7FFF, 0};
  dc->DrawText(u"\u3013", 1, &cell, DT_CALCRECT | DT_NOPREFIX | DT_EDITCONTROL | DT_SINGLELINE);
  return SIZE{cell.right - cell.left, cell.bottom - cell.top};
}

void PaintPictogramText(CDC* dc, const RECT& client, const PaintedText& source, const TextPaintStyle& style,
                        long first, long last) {
  const std::u16string_view text = source.text;
  const long n = static_cast<long>(text.size());
  CFont* oldFont = dc->SelectObject(style.font);
  dc->SetBkMode(OPAQUE);
  const SIZE cell = PictogramCellSize(dc);
  // Rows as the edit lays them out can be taller than the character height.
  const int lineHeight = std::max(style.lineHeight, static_cast<int>(cell.cy));
  const int glyphSize = style.glyphSize > 0 ? style.glyphSize : lineHeight;

  auto backOf = [&](TextRunState s) {
    return s == TextRunState::kSelected ? style.highBack : IsLink(s) ? style.linkBack : style.back;
  };
  // Empty or reversed rectangles are ignored, so callers need not check their edges; the bottom is
  // cut at the client area.
  auto fill = [&](int left, int top, int right, int bottom, COLORREF color) {
    if (left >= right || top >= bottom) return;
    const RECT r{left, top, right, std::min(bottom, static_cast<int>(client.bottom))};
    dc->FillSolidRect(&r, color);
  };

  // The framed characters' edges, run by run.
  const bool framed = style.frameFirst >= 0 && style.frameFirst <= style.frameLast;
  CPen dotted;
  if (framed) dotted.CreatePen(PS_DOT, 1, style.frameColor);
  // Top and bottom edges are drawn for each run that touches the frame, the sides only where the
  // frame starts or ends. With a frame over characters 3 to 6 and runs [3, 5) and [5, 7), the
  // first run gets the left side and the second the right, so no line shows between them.
  auto frame = [&](long from, long to, int left, int top, int right) {
    if (!framed || to <= style.frameFirst || from > style.frameLast) return;
    CPen* oldPen = dc->SelectObject(&dotted);
    dc->MoveTo(left, top);
    dc->LineTo(right, top);
    dc->MoveTo(left, top + lineHeight - 1);
    dc->LineTo(right, top + lineHeight - 1);
    if (from <= style.frameFirst) {
      dc->MoveTo(left, top);
      dc->LineTo(left, top + lineHeight);
    }
    if (to > style.frameLast) {
      dc->MoveTo(right - 1, top);
      dc->LineTo(right - 1, top + lineHeight);
    }
    dc->SelectObject(oldPen);
  };

  // Characters [from, to) of one line in one state; the x after them.
  auto drawRun = [&](long from, long to, long lineEnd, TextRunState state) -> int {
    const POINT at = source.posFromChar(from);
    const COLORREF bk = backOf(state);
    const COLORREF fg =
        state == TextRunState::kSelected ? style.highText : IsLink(state) ? style.linkText : style.text;
    // A link font object without a GDI handle counts as absent, and the text font is used.
    dc->SelectObject(IsLink(state) && style.linkFont && style.linkFont->GetSafeHandle() ? style.linkFont
                                                                                          : style.font);
    dc->SetBkColor(bk);
    dc->SetTextColor(fg);
    const char16_t* chars = text.data() + from;
    // The main loop passes each pictogram as a run of its own, so a longer run holds plain text.
    if (to - from == 1 && source.isPictogram(from)) {
      const RECT r{at.x, at.y, at.x + cell.cx, at.y + (style.rowCells ? lineHeight : cell.cy)};
      fill(r.left, r.top, r.right, r.bottom, style.rowCells ? bk : style.back);
      const RECT glyph{r.left, r.top, r.right, r.top + cell.cy};
      // When the glyph cannot be drawn, the substitute character goes into the same cell, so the
      // run's width stays the same.
      if (!DrawPictureChar(*dc, glyph, chars[0], glyphSize, state == TextRunState::kSelected)) {
        RECT t = r;
        dc->DrawText(u"\u3013", 1, &t, style.format);
      }
      frame(from, to, r.left, r.top, r.right);
      return r.right;
    }
    RECT r{at.x, at.y, client.right, at.y};
    dc->DrawText(chars, static_cast<int>(to - from), &r, DT_CALCRECT | style.format);
    int right = r.right;
    // Trailing blanks the measure may leave out still take the run's colour.
    if (to < lineEnd) right = std::max(right, static_cast<int>(source.posFromChar(to).x));
    fill(at.x, at.y, right, at.y + lineHeight, bk);
    r = style.rowCells ? RECT{at.x, at.y, right, at.y + lineHeight}
                       : RECT{at.x, at.y, client.right, std::min(r.bottom, client.bottom)};
    dc->DrawText(chars, static_cast<int>(to - from), &r, style.format);
    frame(from, to, at.x, at.y, right);
    return right;
  };

  int lastLineBottom = -1;
  bool reachedEnd = n == 0;
  if (n > 0) {
    // The range is inclusive and may reach beyond the text: for 10 characters, -1 to 50 becomes 0
    // to 9.
    first = std::max(first, 0L);
    last = std::min(last, n - 1);
    const int lines = source.lineCount;
    long k = first;
    while (k <= last) {
      const int line = source.lineFromChar(k);
      const long lineStart = source.lineIndex(line);
      const long lineEnd = line + 1 < lines ? source.lineIndex(line + 1) : n;
      const int top = source.posFromChar(lineStart).y;
      // A row wholly above the client area is skipped in one step; k + 1 guarantees progress even
      // if the line end does not lie beyond k.
      if (top + lineHeight <= client.top) {
        k = std::max(lineEnd, k + 1);
        continue;
      }
      // Leaving here keeps reachedEnd unset when text is still to come, so nothing is filled below
      // the last painted row.
      if (top >= client.bottom) break;
      // -1 means that nothing has been placed on this line yet. A range that starts in mid-line
      // leaves the left margin untouched.
      int x = -1;
      if (k == lineStart) {
        x = source.posFromChar(lineStart).x;
        fill(client.left, top, x, top + lineHeight, style.back);
      }
      const long stop = std::min(lineEnd, last + 1);
      long runStart = -1;
      TextRunState runState = TextRunState::kNormal;
      for (long j = k; j < stop; ++j) {
        const char16_t c = text[static_cast<size_t>(j)];
        const TextRunState s = source.stateOf(j);
        const bool picture = source.isPictogram(j);
        // A run ends before a character that is handled on its own, or where the drawing state
        // changes; the pending run is drawn first so that x is up to date.
        const bool breaks = IsUndrawn(c) || picture || (runStart >= 0 && s != runState);
        if (breaks && runStart >= 0) {
          x = drawRun(runStart, j, lineEnd, runState);
          runStart = -1;
        }
        if (c == u'\t' && style.rowCells) {
          // The tab's space takes the background of the text it belongs to.
          const int from = source.posFromChar(j).x;
          // A tab that ends its line has no next character on the row, so its space runs to the
          // client's right edge.
          const int to = j + 1 < lineEnd ? source.posFromChar(j + 1).x : static_cast<int>(client.right);
          fill(from, top, to, top + lineHeight, backOf(s));
          x = to;
          continue;
        }
        if (IsUndrawn(c)) {
          // Only the last character of the line gets the block, so a CR LF pair yields one, not
          // two. A row 16 pixels high gives a block 4 wide.
          if (style.rowCells && x >= 0 && j + 1 == lineEnd) {
            // The line break's block, a quarter of a row wide.
            fill(x, top, x + lineHeight / 4, top + lineHeight, backOf(s));
            x += lineHeight / 4;
          }
          continue;
        }
        if (picture) {
          x = drawRun(j, j + 1, lineEnd, s);
          continue;
        }
        if (runStart < 0) {
          runStart = j;
          runState = s;
        }
      }
      if (runStart >= 0) x = drawRun(runStart, stop, lineEnd, runState);
      // The rest of the row is cleared only if the line was painted to its end; otherwise
      // characters outside the range would be wiped.
      if (stop == lineEnd && x >= 0) fill(x, top, client.right, top + lineHeight, style.back);
      lastLineBottom = top + lineHeight;
      // The last line can also count as the end of the text when its own end is reached.
      reachedEnd = stop == n || (line == lines - 1 && stop == lineEnd);
      k = stop;
    }
  }
  // Empty text has no rows to paint, so the whole client area is cleared instead.
  if (n == 0) fill(client.left, client.top, client.right, client.bottom, style.back);
  else if (reachedEnd && lastLineBottom >= 0)
    fill(client.left, lastLineBottom, client.right, client.bottom, style.back);
  // The caller's font goes back in, so neither style font stays selected in the device context.
  if (oldFont) dc->SelectObject(oldFont);
}

void PaintFieldText(CDC* dc, CEdit& field, std::u16string_view text, bool focused,
                    const std::function<bool(char16_t)>& isPictogram, int lineHeight, int glyphSize, long first,
                    long last) {
  // The selection is read once, before painting, and put in ascending order for the half-open test
  // in stateOf; an empty selection matches no character.
  int selStart = 0, selEnd = 0;
  field.GetSel(selStart, selEnd);
  if (selStart > selEnd) std::swap(selStart, selEnd);
  PaintedText source;
  source.text = text;
  source.posFromChar = [&field](long k) { return field.PosFromChar(static_cast<UINT>(k)); };
  source.lineFromChar = [&field](long k) { return field.LineFromChar(static_cast<int>(k)); };
  source.lineIndex = [&field](int line) { return static_cast<long>(field.LineIndex(line)); };
  source.lineCount = field.GetLineCount();
  // The painter asks by index, the caller's predicate by character; this lambda translates. It
  // holds references to the arguments, which is sound because source is used only during this
  // call.
  source.isPictogram = [&](long k) { return isPictogram(text[static_cast<size_t>(k)]); };
  source.stateOf = [&](long k) {
    return focused && k >= selStart && k < selEnd ? TextRunState::kSelected : TextRunState::kNormal;
  };
  TextPaintStyle style;
  style.font = field.GetFont();
  style.format = DT_NOPREFIX | DT_EDITCONTROL | DT_WORDBREAK;
  style.text = GetSysColor(COLOR_WINDOWTEXT);
  style.back = GetSysColor(COLOR_WINDOW);
  style.highText = GetSysColor(COLOR_HIGHLIGHTTEXT);
  style.highBack = GetSysColor(COLOR_HIGHLIGHT);
  style.lineHeight = lineHeight;
  style.glyphSize = glyphSize;
  RECT client;
  field.GetClientRect(&client);
  PaintPictogramText(dc, client, source, style, first, last);
}
