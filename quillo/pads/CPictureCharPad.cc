/*
 * Turns key, tap and scroll messages into a new row, column and first visible row, and hands all
 * three to MoveSelection, which stores them and repaints. The glyph set supplies the grid's shape,
 * so it is loaded before the base class initialises the dialog. PlacePad fits the window to whole
 * rows and sets the scroll range. Whatever starts a send, it goes through SendCurrent.
 */
#include "quillo/pads/CPictureCharPad.h"

#include <algorithm>

#include "platform/drawing/SystemColors.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/Messages.h"
#include "quillo/core/WindowMessages.h"

using namespace plat;

IMPLEMENT_DYNAMIC(CPictCharPadBase, CBasicPad)
IMPLEMENT_DYNAMIC(CPictureCharPad, CPictCharPadBase)
IMPLEMENT_DYNAMIC(CWebPictCharPad, CPictCharPadBase)

BEGIN_MESSAGE_MAP(CPictCharPadBase, CBasicPad)
  ON_WM_PAINT()
  ON_WM_KEYDOWN()
  ON_WM_LBUTTONDOWN()
  ON_WM_VSCROLL()
  ON_COMMAND(ID_NX_PADSELECT, OnPadSelect)
END_MESSAGE_MAP()

CPictCharPadBase::CPictCharPadBase(NXPictureCharSet::Kind kind, int lastColumn, CWnd* parent)
    : CBasicPad(kPictureCharPadTemplate, parent), m_set(kind), m_lastColumn(lastColumn) {}

// 6 is the column of this set's last glyph, as 11 is for the web set. Wrapping keys rely on it to
// land on a glyph, so it has to change with the set: 27 glyphs in 10 columns end at column 6.
CPictureCharPad::CPictureCharPad(CWnd* parent) : CPictCharPadBase(NXPictureCharSet::Kind::kPictograms, 6, parent) {}

CWebPictCharPad::CWebPictCharPad(CWnd* parent)
    : CPictCharPadBase(NXPictureCharSet::Kind::kWebPictograms, 11, parent) {}

uint16_t CPictCharPadBase::GetCurrentCode() const { return m_set.GetCode(m_column + m_row * m_set.columns()); }

BOOL CPictCharPadBase::OnInitDialog() {
  if (!m_set.Load(32)) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  return CBasicPad::OnInitDialog();
}

void CPictCharPadBase::PlacePad(RECT* placed) {
  int x, y, c;
  DisplayMetrics(&x, &y, &c);
  const int v = GetSystemMetrics(SM_CXVSCROLL);
  const int gh = m_set.glyphSize();
  const int rows = m_set.rows();
  const int width = m_set.bitmapWidth() + v + 8;
  const int left = (x - width) >> 1;
  // The grid is offered a third of the remaining height. With y 640, c 26 and 32-pixel glyphs, t
  // is 580 / 3 = 193, room for 6 rows; the top then moves up 1 to make the height 6 * 32 + 2 =
  // 194.
  const int t = static_cast<int>(static_cast<unsigned>(y - 2 * c - 8) / 3u);
  RECT r{left, y - t - c - 8, left + width, y - c - 8};
  m_visibleRows = gh > 0 ? t / gh : 0;
  SetScrollRange(SB_VERT, 0, rows - m_visibleRows, TRUE);
  if (gh > 0 && t % gh != 0) r.top += t - (gh * m_visibleRows + 2);  // whole rows; the bottom edge stays
  KeepAboveInputPanel(&r);
  MoveWindow(&r, TRUE);
  if (placed) *placed = r;
  // The selected row goes to the top unless too few rows follow it to fill the pad. With 20 rows
  // and 6 visible, row 17 gives first row 14.
  MoveSelection(m_row, m_column, rows - m_row < m_visibleRows ? rows - m_visibleRows : m_row);
}

RECT CPictCharPadBase::CellRect(int row, int column) const {
  const int gw = m_set.glyphSize(), gh = m_set.glyphSize();
  // Glyphs start one pixel in from the left, so a cell is one pixel wider than its glyph.
  const int left = column * gw, top = (row - m_first) * gh;
  return RECT{left, top, left + gw + 1, top + gh};
}

// A cell drawn again, on the selection when it is the current one.
void CPictCharPadBase::DrawCell(HDC dc, int row, int column, bool current) {
  const RECT cell = CellRect(row, column);
  FillRect(dc, &cell, GetSysColorBrush(current ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  const int index = column + row * m_set.columns(), g = m_set.glyphSize();
  if (index < m_set.glyphCount())
    m_set.DrawGlyph(dc, RECT{cell.left + 1, cell.top, cell.left + 1 + g, cell.top + g}, index, false, true);
}

void CPictCharPadBase::MoveSelection(int row, int column, int first) {
  // Without scrolling only two cells change. The old one is drawn plain while m_row and m_column
  // still name it, and before the new one, so choosing the same cell again leaves it highlighted.
  if (first == m_first) {
    CClientDC dc(this);
    DrawCell(dc, m_row, m_column, false);
    m_row = row;
    m_column = column;
    DrawCell(dc, m_row, m_column, true);
    return;
  }
  m_row = row;
  m_column = column;
  m_first = first;
  SetScrollPos(SB_VERT, first, TRUE);
  Invalidate(TRUE);
}

void CPictCharPadBase::OnPaint() {
  CPaintDC dc(this);
  // Tested after CPaintDC exists, since its construction validates the window; otherwise WM_PAINT
  // would keep coming.
  if (!m_set.GetSafeHandle()) return;
  const int gh = m_set.glyphSize();
  const RECT rows{0, 0, m_set.bitmapWidth() + 1, gh * m_visibleRows};
  FillRect(dc, &rows, GetSysColorBrush(COLOR_WINDOW));
  m_set.DrawRows(dc, 1, 0, m_first, m_visibleRows);
  DrawCell(dc, m_row, m_column, true);
}

void CPictCharPadBase::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  CBasicPad::OnKeyDown(key, repeat, flags);
  const int rows = m_set.rows(), n = m_set.columns(), g = m_set.glyphCount(), l = m_lastColumn;
  const int v = m_visibleRows;
  int r = m_row, c = m_column, f = m_first;
  switch (key) {
    case VK_LEFT:
      if (c > 0) {
        --c;
      } else if (r > 0) {
        c = n - 1;
        if (--r < f) --f;
      } else {
        c = l;
        r = rows - 1;
        f = rows - v;
      }
      break;
    case VK_UP:
      if (r > 0) {
        if (--r < f) --f;
      } else {
        r = rows - 1;
        f = rows - v;
        if (c > l) c = l;
      }
      break;
    case VK_RIGHT:
      if (c < n - 1 && c + r * n < g - 1) {
        ++c;
      } else if (r < rows - 1) {
        c = 0;
        if (++r >= f + v) ++f;
      } else {
        r = c = f = 0;
      }
      break;
    case VK_DOWN:
      if (r < rows - 1) {
        // The last row may be short. With 27 glyphs in 10 columns, Down from row 1, column 8 gives
        // index 28, so the cursor goes to column 6.
        if (c + (r + 1) * n >= g) c = l;
        if (++r >= f + v) ++f;
      } else {
        r = f = 0;
      }
      break;
    default: return;
  }
  MoveSelection(r, c, f);
}

void CPictCharPadBase::OnLButtonDown(UINT flags, POINT pt) {
  CBasicPad::OnLButtonDown(flags, pt);
  const int gw = m_set.glyphSize(), gh = m_set.glyphSize();
  if (gw <= 0) return;
  const int n = m_set.columns();
  const int row = std::min(m_first + (pt.y - 1) / gh, m_set.rows() - 1);
  const int column = std::min((pt.x - 1) / gw, n - 1);
  // Compared before the move, so a first tap only selects.
  if (row == m_row && column == m_column) SendCurrent();
  if (column + row * n > m_set.glyphCount() - 1) return;  // past the last glyph
  MoveSelection(row, column, m_first);
}

void CPictCharPadBase::OnVScroll(UINT code, UINT pos, CWnd* scrollBar) {
  const int rows = m_set.rows(), v = m_visibleRows;
  int r = m_row, f = m_first;
  bool moved = true;
  switch (code) {
    case SB_LINEUP:
      if (f > 0) {
        // With f 4 and v 6, rows 4 to 9 become 3 to 8, so a selection on row 9 moves to 8 to stay
        // in sight.
        if (r > f + v - 2) --r;
        --f;
      }
      break;
    case SB_LINEDOWN:
      if (f < rows - v) {
        ++f;
        if (f >= r) r = f;
      }
      break;
    case SB_PAGEUP:
      if (f > 0) f = r = std::max(0, f - v);
      break;
    // With 20 rows and 6 visible, first row 4 pages to 10, and 10 stops at 14, the last full page.
    case SB_PAGEDOWN: f = r = f + 2 * v < rows ? f + v : rows - v; break;
    case SB_THUMBPOSITION: {
      int p = static_cast<int>(std::min(pos, static_cast<UINT>(rows - 1)));
      if (p + v >= rows) --p;
      r = f = p;
      break;
    }
    default: moved = false;
  }
  if (moved) MoveSelection(r, m_column, f);
  CBasicPad::OnVScroll(code, pos, scrollBar);
}

void CPictCharPadBase::SendCurrent() {
  if (m_target && m_target->m_hWnd) ::plat::SendMessageW(m_target->m_hWnd, WM_NX_PADINPUT, 1, GetCurrentCode());
}

void CPictCharPadBase::OnPadSelect() { SendCurrent(); }

BOOL CPictCharPadBase::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
    m_enter = true;
    SendCurrent();
  }
  return CBasicPad::PreTranslateMessage(msg);
}

void CPictCharPadBase::OnOK() {
  if (m_enter) {
    m_enter = false;
    return;
  }
  OnCancel();
}
