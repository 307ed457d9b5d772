/*
 * Paints an edit control's text itself while the system control keeps handling input. In an
 * editable field OnPaint lets the control paint, then invalidates the pictogram cells and draws
 * over them in a nested second paint; a read-only field goes straight to PaintRange. Key, mouse
 * and area-selection handlers end in TrackSelection, which compares the selection with
 * m_drawnStart and m_drawnEnd and repaints the old and new ranges. m_hasFocus, kept by the focus
 * notifications, is handed to the painter and decides whether the caret must be hidden around
 * drawing.
 */
#include "quillo/message/NXSubjectEdit.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/controls/Edit.h"
#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/Caret.h"
#include "platform/windows/Controls.h"
#include "platform/windows/Ime.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/FieldFunctions.h"
#include "quillo/foundation/NXLinkScanner.h"
#include "quillo/foundation/PictogramTextPainter.h"
#include "quillo/pads/NXPictureCharSet.h"

using namespace plat;

namespace {


// Pictograms lie in the private-use codes; the set look-up runs only there.
bool IsPictureCode(char16_t c) { return c >= 0xE000 && c <= 0xE757 && (IsPictureChar(c) || IsWebPictureChar(c)); }

}  // namespace

BEGIN_MESSAGE_MAP(NXSubjectEdit, NXFlexibleEdit)
  ON_WM_PAINT()
  ON_WM_KEYDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_CONTROL_REFLECT_EX(EN_SETFOCUS, OnReflectSetFocus)
  ON_CONTROL_REFLECT_EX(EN_KILLFOCUS, OnReflectKillFocus)
  ON_CONTROL_REFLECT_EX(EN_CHANGE, OnReflectChange)
END_MESSAGE_MAP()

// Kept from the focus notifications: while the focus moves away the window
// still holds it, and that repaint must not show the selection.
bool NXSubjectEdit::HasFocus() const { return m_hWnd && m_hasFocus; }

void NXSubjectEdit::Begin() {
  NXFlexibleEdit::Begin();
  // Windows counts HideCaret calls, so this ShowCaret undoes the one OnReflectSetFocus made while
  // area selection was off.
  if (IsReadOnly() && HasFocus()) ::plat::ShowCaret(m_hWnd);
}

void NXSubjectEdit::End() {
  // Read before the base class ends the mode. An End with no area selection running must not hide
  // the caret again, since each extra HideCaret needs its own ShowCaret.
  const bool wasActive = IsActive();
  if (wasActive && IsReadOnly() && HasFocus()) ::plat::HideCaret(m_hWnd);
  NXFlexibleEdit::End();
  // No real selection equals -1, so TrackSelection cannot return early on a match. It skips the
  // old range and draws the present selection afresh.
  m_drawnStart = m_drawnEnd = -1;
  TrackSelection();
}

void NXSubjectEdit::MoveCaretToFirstVisibleLine() {
  NXFlexibleEdit::MoveCaretToFirstVisibleLine();
  m_drawnStart = m_drawnEnd = -1;
  TrackSelection();
}

LRESULT NXSubjectEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_UNDO: Invalidate(FALSE); break;
    case WM_IME_STARTCOMPOSITION: m_composing = true; break;
    case WM_IME_ENDCOMPOSITION: m_composing = false; break;
    case WM_IME_COMPOSITION: m_lastComposition = MSG{m_hWnd, message, wParam, lParam, 0, {0, 0}}; break;
    default: break;
  }
  const LRESULT result = NXFlexibleEdit::WindowProc(message, wParam, lParam);
  switch (message) {
    case WM_SETTEXT:
    case WM_CHAR:
    case WM_CUT:
    case WM_PASTE: OnReflectUpdate(); break;
    // A composition can move the characters behind it, so each pictogram cell is marked again. For
    // an empty text the last index is -1 and the call returns without marking anything.
    case WM_IME_COMPOSITION: InvalidatePictogramCells(0, GetWindowTextLength() - 1); break;
    default: break;
  }
  return result;
}

void NXSubjectEdit::CharRange(const RECT& rect, int* first, int* last) const {
  RECT format;
  GetRect(&format);
  RECT r;
  // A rectangle wholly outside the formatting area collapses to the origin, so no point outside
  // the text area is looked up.
  if (!IntersectRect(&r, &rect, &format)) r = RECT{0, 0, 0, 0};
  // The control returns the character index in the low word and the line in the high word, hence
  // the mask. The first index is then moved back by one, not below 0, so that a character cut by
  // the left edge is painted too: 5 becomes 4.
  const int topLeft = CharFromPos(POINT{r.left, r.top}) & 0xFFFF;
  *first = topLeft > 0 ? topLeft - 1 : 0;
  *last = CharFromPos(POINT{r.right, r.bottom}) & 0xFFFF;
}

void NXSubjectEdit::InvalidatePictogramCells(int first, int last) {
  if (!m_hWnd) return;
  CString text;
  GetWindowText(text);
  // Both ends are clamped to the text. With an empty text last becomes -1, which is below first,
  // and the function returns.
  last = std::min(last, text.GetLength() - 1);
  first = std::max(first, 0);
  if (first > last) return;
  CClientDC dc(this);
  CFont* old = dc.SelectObject(GetFont());
  const SIZE cell = PictogramCellSize(&dc);
  if (old) dc.SelectObject(old);
  for (int k = first; k <= last; ++k) {
    if (!IsPictureCode(text[k])) continue;
    const POINT at = PosFromChar(static_cast<UINT>(k));
    const RECT r{at.x, at.y, at.x + cell.cx, at.y + cell.cy};
    InvalidateRect(&r, FALSE);
  }
}

void NXSubjectEdit::OnPaint() {
  {
    // The line height is measured before any of the paths below, because PaintRange hands it to
    // the painter.
    CClientDC dc(this);
    CFont* old = dc.SelectObject(GetFont());
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    m_lineHeight = tm.tmHeight;
    if (old) dc.SelectObject(old);
  }
  // A size given through SetGlyphSize wins. Otherwise the font height is used without its sign, as
  // lfHeight is negative when it states the character height: -13 gives 13.
  if (m_glyphSize <= 0) {
    LOGFONT lf{};
    if (CFont* font = GetFont()) font->GetLogFont(&lf);
    m_glyphSize = std::abs(lf.lfHeight);
  }
  const bool firstPaint = !std::exchange(m_firstPaintDone, true);
  // The first paint of an editable field is left to the control. Invalidating the whole field
  // afterwards brings a second paint, which adds the pictograms.
  if (firstPaint && !IsReadOnly()) {
    Default();
    Invalidate(FALSE);
    return;
  }
  if (!IsReadOnly() && !m_pendingFullPaint) {
    RECT update{0, 0, 0, 0};
    // Asked before Default, whose painting validates the update region and would leave nothing to
    // report.
    const bool any = ::plat::GetUpdateRect(m_hWnd, &update, FALSE);
    Default();
    if (!any) return;
    RECT visible;
    GetVisibleTextRect(&visible);
    int first = 0, last = -1;
    CharRange(visible, &first, &last);
    InvalidatePictogramCells(first, last);
    // UpdateWindow sends WM_PAINT at once and re-enters this method. The flag takes that nested
    // call past this branch to the drawing below; without it the cells would be invalidated again
    // and again. With no pictogram in view nothing is invalid and no nested paint comes, so the
    // flag is also cleared here.
    m_pendingFullPaint = true;
    UpdateWindow();
    m_pendingFullPaint = false;
    return;
  }
  m_pendingFullPaint = false;
  CPaintDC dc(this);
  if (firstPaint) {
    // A read-only subject paints in full at once: this paint covers every
    // line; only the margin above the first is left, which the edit's own
    // paint would fill with the background it asks its parent for.
    FillWithStaticBackground(m_hWnd, dc.GetSafeHdc(), dc.m_ps.rcPaint);
  }
  int first = 0, last = -1;
  CharRange(dc.m_ps.rcPaint, &first, &last);
  PaintRange(&dc, first, last);
}

void NXSubjectEdit::PaintRange(int first, int last) {
  if (!m_hWnd) return;
  CClientDC dc(this);
  PaintRange(&dc, first, last);
}

void NXSubjectEdit::PaintRange(CDC* dc, int first, int last) {
  const bool focused = HasFocus();
  // A read-only subject shows its caret only while area selection runs.
  const bool caretShown = focused && (!IsReadOnly() || IsActive());
  // Drawing over a visible caret would leave traces of it. It is hidden only when it is shown, and
  // the matching ShowCaret below tests the same flag, which keeps the count even.
  if (caretShown) ::plat::HideCaret(m_hWnd);

  CString text;
  GetWindowText(text);
  PaintFieldText(dc, *this, std::u16string_view(text.GetString(), static_cast<size_t>(text.GetLength())), focused,
                 IsPictureCode, m_lineHeight, m_glyphSize, first, last);
  if (caretShown) ::plat::ShowCaret(m_hWnd);
}

void NXSubjectEdit::TrackSelection() {
  if (!m_hWnd) return;
  int start = 0, end = 0;
  GetSel(start, end);
  if (start > end) std::swap(start, end);
  if (start == m_drawnStart && end == m_drawnEnd && !m_redrawSelectionAlways) return;
  // The old range goes first, so the new highlight is drawn last where the two overlap. GetSel's
  // end is exclusive and PaintRange's inclusive: a selection from 2 to 7 paints characters 2 to 6.
  if (m_drawnStart >= 0 && m_drawnStart < m_drawnEnd) PaintRange(m_drawnStart, m_drawnEnd - 1);
  if (start < end) PaintRange(start, end - 1);
  m_drawnStart = start;
  m_drawnEnd = end;
}

void NXSubjectEdit::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (!GetParent()) return;
  if (!IsReadOnly() || IsActive()) {
    // The control has to move the caret first; TrackSelection then reads the selection that
    // results.
    NXFlexibleEdit::OnKeyDown(vk, repeat, flags);
    if (vk == VK_END || vk == VK_HOME || vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN)
      TrackSelection();
    return;
  }
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  if ((vk == VK_LEFT || vk == VK_RIGHT) && !shift && !ctrl) {
    // Posted, not sent, so this key handler has returned before the page acts. 1 stands for Left
    // and 0 for Right; with Shift or Ctrl held the key goes to the base class instead.
    GetParent()->PostMessage(WM_NX_SHOWNEIGHBOURMESSAGE, vk == VK_LEFT ? 1 : 0, 0);
  } else if (vk == VK_UP || vk == VK_DOWN) {
    const HWND target = vk == VK_UP ? GetUpFocusWnd() : GetDownFocusWnd();
    if (target) MoveFocusToNeighbour(this, target, vk == VK_UP ? kFocusUp : kFocusDown);
  } else {
    NXFlexibleEdit::OnKeyDown(vk, repeat, flags);
  }
}

void NXSubjectEdit::OnMouseMove(UINT, POINT) {
  // The control extends a dragged selection here, so it must run before the comparison. Moves that
  // change nothing end in TrackSelection's early return, unless redrawing is forced.
  Default();
  TrackSelection();
}

void NXSubjectEdit::OnLButtonUp(UINT, POINT) {
  Default();
  TrackSelection();
}

BOOL NXSubjectEdit::OnReflectSetFocus() {
  m_hasFocus = true;
  if (IsReadOnly() && !IsActive()) ::plat::HideCaret(m_hWnd);
  // FALSE lets the notification go on to the parent window as well.
  return FALSE;
}

BOOL NXSubjectEdit::OnReflectKillFocus() {
  // Cleared before the repaint below, which passes the focus state to the painter and so draws the
  // visible text without its highlight.
  m_hasFocus = false;
  NXFlexibleEdit::OnReflectKillFocus();
  RECT visible;
  GetVisibleTextRect(&visible);
  int first = 0, last = -1;
  CharRange(visible, &first, &last);
  PaintRange(first, last);
  return FALSE;
}

BOOL NXSubjectEdit::OnReflectChange() {
  NXFlexibleEdit::OnReflectChange();
  SetRedraw(TRUE);
  return FALSE;
}
