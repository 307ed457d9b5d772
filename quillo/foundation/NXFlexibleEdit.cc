/*
 * Measures the height a multi-line edit needs for its text and lets the surrounding page react to
 * it. CalcWindowRect is the common measure: OnReflectUpdate compares it with the window and sends
 * the parent WM_SIZE when they differ, ResizeToFit applies it directly, and OnSize uses it to
 * decide whether the text may be scrolled back to its first line. Keys and taps are looked at
 * before the base class gets them, so that edge arrows can move the focus and a held tap can open
 * a menu. The marker window is optional, so the code that shows, hides or moves it tests its
 * handle first.
 */
#include "quillo/foundation/NXFlexibleEdit.h"

#include <cstdlib>
#include <string>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/GdiTypes.h"
#include "platform/drawing/SystemColors.h"
#include "platform/shell/Shell.h"
#include "platform/windows/Caret.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Input.h"
#include "quillo/foundation/FieldFunctions.h"
#include "quillo/foundation/FileFunctions.h"
#include "quillo/foundation/NXClipboardGuard.h"

using namespace plat;

BEGIN_MESSAGE_MAP(NXFlexibleEdit, NXComAreaSelectEdit)
  ON_CONTROL_REFLECT(EN_UPDATE, OnReflectUpdate)
  ON_CONTROL_REFLECT(EN_CHANGE, OnReflectChange)
  ON_COMMAND(ID_EDIT_PASTE, OnEditPaste)
  ON_MESSAGE(WM_PASTE, OnPaste)
  ON_WM_KEYDOWN()
  ON_WM_CTLCOLOR_REFLECT()
  ON_WM_GETDLGCODE()
  ON_WM_SIZE()
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void NXFlexibleEdit::PreSubclassWindow() {
  // The pages choose the font; no 24-pixel font of the base here.
  CEdit::PreSubclassWindow();
  SetOwnerEdit(m_hWnd);
  // The brush is made once and kept if the object is attached to a window again; CtlColor hands
  // out this same handle for each paint, so it must live as long as the field.
  if (!m_background.GetSafeHandle()) m_background.CreateSolidBrush(GetSysColor(COLOR_WINDOW));
}

// Without a window there is no style to read, and the field then counts as editable.
bool NXFlexibleEdit::IsReadOnly() const { return m_hWnd && (GetStyle() & ES_READONLY); }

void NXFlexibleEdit::Expand() {
  m_collapsed = false;
  if (m_ellipsis.m_hWnd) m_ellipsis.ShowWindow(SW_HIDE);
}

// Repeated calls only move the existing marker. If creation fails the field goes on without one:
// collapsing still cuts the text, but nothing is shown in the corner.
void NXFlexibleEdit::CreateEllipsis() {
  if (!m_ellipsis.m_hWnd && !m_ellipsis.Create(this)) return;
  m_ellipsis.Reposition();
}

void NXFlexibleEdit::CollapseToLines(int lines) {
  CString text;
  GetWindowText(text);
  // LineIndex(lines) is the index of the first character to drop. With lines starting at 0, 10 and
  // 20, a collapse to 2 keeps characters 0 to 19. The rest is not stored here, which is why Expand
  // cannot bring it back.
  SetWindowText(text.Left(LineIndex(lines)));
  m_collapsed = true;
  if (m_ellipsis.m_hWnd) m_ellipsis.ShowWindow(SW_SHOW);
}

void NXFlexibleEdit::MoveCaretToFirstVisibleLine() {
  int ch = LineIndex(GetFirstVisibleLine());
  POINT pt = PosFromChar(static_cast<UINT>(ch));
  CWnd* parent = GetParent();
  if (parent) {
    // The field can be taller than the page and be moved partly above it, which the edit's own
    // first visible line does not show. The test therefore needs parent coordinates: in a field
    // placed at y = -50, a line at 2 lies at -48, is clamped to 0, and maps back to 50 inside the
    // field.
    ClientToScreen(&pt);
    parent->ScreenToClient(&pt);
    if (pt.y < 0) {
      // The line starts above the page's view: take the first one it shows.
      pt.y = 0;
      parent->ClientToScreen(&pt);
      ScreenToClient(&pt);
      // The low word is the character index; the high word carries the line number and has to be
      // masked off.
      ch = CharFromPos(pt) & 0xFFFF;
    }
  }
  SetSel(ch, ch);
  SendMessage(EM_SCROLLCARET);
}

void NXFlexibleEdit::MoveCaretToEnd() {
  const int end = GetWindowTextLength() - 1;
  SetSel(end, end);
  SendMessage(EM_SCROLLCARET);
}

bool NXFlexibleEdit::GetCaretScreenRect(RECT* rect) const {
  POINT caret;
  // The caret position is given in the client coordinates of the window that owns the caret, so
  // the result has a meaning only while this field has the focus.
  if (!GetCaretPos(&caret)) return false;
  RECT letter{0, 0, 0, 0};
  {
    CClientDC dc(const_cast<NXFlexibleEdit*>(this));
    // A new DC starts with the system font, so the field's font is selected before "A" is
    // measured. The old font goes back before the block ends and the DC is released.
    CFont* old = dc.SelectObject(GetFont());
    dc.DrawText(u"A", 1, &letter, DT_CALCRECT);
    if (old) dc.SelectObject(old);
  }
  *rect = RECT{caret.x, caret.y, caret.x + letter.right - letter.left, caret.y + letter.bottom - letter.top};
  ClientToScreen(rect);
  return true;
}

void NXFlexibleEdit::GetVisibleTextRect(RECT* rect) const {
  RECT format;
  GetRect(&format);
  *rect = format;
  CWnd* parent = GetParent();
  if (!parent) return;
  RECT shown;
  parent->GetClientRect(&shown);
  parent->ClientToScreen(&shown);
  ScreenToClient(&shown);
  // Both rectangles are in field coordinates here. Text from 0 to 300 with a page showing 100 to
  // 340 gives 100 to 300; no overlap gives an all-zero rectangle.
  if (!IntersectRect(rect, &format, &shown)) *rect = RECT{0, 0, 0, 0};
}

// For adjustBorder the input rectangle is ignored and overwritten: the width comes from the
// current client area, the height from font and line count, with top at 0. A font height of -24, a
// full height of 28 and 3 lines give 24 + 8 + 2 * 28 = 88. An empty field still counts as one
// line.
void NXFlexibleEdit::CalcWindowRect(RECT* clientRect, UINT adjustType) {
  if (adjustType != adjustBorder) return NXComAreaSelectEdit::CalcWindowRect(clientRect, adjustType);
  GetClientRect(clientRect);
  LOGFONT lf{};
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT));
  if (font) GetObject(font, sizeof lf, &lf);
  // The edit steps its lines by the font's full height, more than the
  // character height the font was asked for: each further line takes that
  // step, or the lower lines of a long list were cut.
  int pitch = std::abs(lf.lfHeight);
  if (font) {
    CClientDC dc(this);
    HGDIOBJ old = SelectObject(dc.m_hDC, font);
    TEXTMETRIC tm{};
    if (GetTextMetrics(dc.m_hDC, &tm)) pitch = std::max(pitch, static_cast<int>(tm.tmHeight));
    SelectObject(dc.m_hDC, old);
  }
  clientRect->top = 0;
  clientRect->bottom = std::abs(lf.lfHeight) + 8 + (std::max(1, GetLineCount()) - 1) * pitch;
}

void NXFlexibleEdit::ResizeToFit() {
  RECT wanted;
  CalcWindowRect(&wanted, adjustBorder);
  RECT window;
  GetWindowRect(&window);
  // GetWindowRect answers in screen coordinates while MoveWindow places a child in its parent's;
  // without the conversion the field would jump by the parent's screen offset.
  if (CWnd* parent = GetParent()) parent->ScreenToClient(&window);
  MoveWindow(window.left, window.top, window.right - window.left, wanted.bottom - wanted.top, TRUE);
}

bool NXFlexibleEdit::Advance() {
  if (IsActive()) return NXAreaSelector::Advance();
  // Enter outside the mode is the action key: the page's menu at the caret.
  POINT caret{0, 0};
  GetCaretPos(&caret);
  PostContextMenuToParent(this, caret.x, caret.y, false);
  return true;
}

// EN_UPDATE arrives before the changed text is drawn, so the page can make room first. The parent
// is sent its own unchanged client size merely to run its layout again, and equal heights return
// early so that ordinary typing within a line causes no new layout.
void NXFlexibleEdit::OnReflectUpdate() {
  if (!m_autoGrow) return;
  RECT wanted, window;
  CalcWindowRect(&wanted, adjustBorder);
  GetWindowRect(&window);
  if (wanted.bottom - wanted.top == window.bottom - window.top) return;
  if (CWnd* parent = GetParent()) {
    RECT client;
    parent->GetClientRect(&client);
    parent->SendMessage(WM_SIZE, 0, MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  }
}

void NXFlexibleEdit::OnReflectChange() {}

void NXFlexibleEdit::OnEditPaste() {
  End();
  // The menu command takes the same road as a direct WM_PASTE, so OnPaste's read-only test and
  // pictogram removal apply to both.
  SendMessage(WM_PASTE);
}

LRESULT NXFlexibleEdit::OnPaste(WPARAM, LPARAM) {
  // A read-only field takes no text, as a plain edit would not.
  if (IsReadOnly()) return 0;
  NXClipboardGuard clipboard(m_hWnd);
  std::u16string text;
  if (!clipboard.GetText(text)) return 0;
  CString kept(text.c_str());
  RemovePictograms(&kept);
  // Replaces the selection, or inserts at the caret when there is none. FALSE means that the edit
  // cannot undo this paste.
  ReplaceSel(kept, FALSE);
  return 0;
}

void NXFlexibleEdit::LeaveBy(HWND neighbour, int direction, bool blocked) {
  if (blocked) return;
  if (neighbour) {
    MoveFocusToNeighbour(this, neighbour, direction);
  } else {
    // Default() forwards the message now being handled, so this method may only be called from
    // within the key handler.
    Default();
  }
}

void NXFlexibleEdit::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (vk == VK_UP || vk == VK_DOWN) {
    POINT caret{0, 0};
    GetCaretPos(&caret);
    const int ch = CharFromPos(caret) & 0xFFFF;
    int line = LineFromChar(ch);
    // A caret shown at the end of a wrapped first line stands before the
    // first character of line 1.
    if (line == 1 && ch != GetWindowTextLength() && PosFromChar(static_cast<UINT>(ch)).y != caret.y) line = 0;
    // With Shift down or marking under way, the arrow extends a selection; at an edge line the key
    // is then swallowed instead of taking the focus away. In a one-line field both Up and Down
    // meet an edge.
    const bool blocked = IsMarking() || GetKeyState(VK_SHIFT) < 0;
    if (vk == VK_UP && line == 0) return LeaveBy(m_upFocus, kFocusUp, blocked);
    if (vk == VK_DOWN && line == GetLineCount() - 1) return LeaveBy(m_downFocus, kFocusDown, blocked);
  }
  NXComAreaSelectEdit::OnKeyDown(vk, repeat, flags);
}

// Returning a brush here answers the colour request in the field itself, so the parent is not
// asked for one.
HBRUSH NXFlexibleEdit::CtlColor(CDC*, UINT) { return m_background; }

// Without DLGC_WANTARROWS the dialog manager would use the arrows to move the focus itself, and
// OnKeyDown would not see Up and Down.
UINT NXFlexibleEdit::OnGetDlgCode() { return NXComAreaSelectEdit::OnGetDlgCode() | DLGC_WANTARROWS; }

void NXFlexibleEdit::OnSize(UINT type, int cx, int cy) {
  NXComAreaSelectEdit::OnSize(type, cx, cy);
  // Grown to hold every line: a scroll to the caret made while it was
  // shorter would keep its first lines (a long sender's name) out of view.
  if (const int first = GetFirstVisibleLine(); first > 0) {
    RECT wanted, window;
    CalcWindowRect(&wanted, adjustBorder);
    GetWindowRect(&window);
    // Only a window tall enough for all lines is scrolled back; in a shorter one the offset may be
    // what keeps the caret in view.
    if (window.bottom - window.top >= wanted.bottom - wanted.top) LineScroll(-first);
  }
  if (!m_ellipsis.m_hWnd) return;
  RECT marker, client;
  m_ellipsis.GetWindowRect(&marker);
  GetClientRect(&client);
  const int width = marker.right - marker.left, height = marker.bottom - marker.top;
  m_ellipsis.MoveWindow(client.right - width, client.bottom - height, width, height, TRUE);
}

void NXFlexibleEdit::OnLButtonDown(UINT flags, POINT pt) {
  // Cleared on each press, so WasHeld speaks of the latest one only. A recognised hold returns
  // before the base class, which therefore neither moves the caret nor starts a selection.
  m_held = false;
  SHRGINFO info{sizeof(SHRGINFO), m_hWnd, pt, SHRG_RETURNCMD};
  if (SHRecognizeGesture(&info) == GN_CONTEXTMENU) {
    m_held = true;
    PostContextMenuToParent(this, pt.x, pt.y, true);
    return;
  }
  NXComAreaSelectEdit::OnLButtonDown(flags, pt);
  // The base class has handled the press by now, so it comes before the menu request.
  if (m_menuOnTap) PostContextMenuToParent(this, pt.x, pt.y, false);
}
