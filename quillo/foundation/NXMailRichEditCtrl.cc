/*
 * Runs the message body on the platform's rich edit, mostly by turning calls into EM_ messages.
 * Text reads go through one LF copy, m_textLF, filled on demand and emptied by each change
 * notification; the text length, the selected text and the content height all start from it. Keys
 * are offered to the area selector, and what it declines goes to the control's default handling,
 * but Up and Down at the edges of the text may move the focus away before that. UpdateFonts
 * supplies the line height that GetContentRect adds, so it has to run first.
 */
#include "quillo/foundation/NXMailRichEditCtrl.h"

#include <algorithm>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/shell/Shell.h"
#include "platform/windows/Caret.h"
#include "platform/windows/Controls.h"
#include "platform/windows/Cursor.h"
#include "platform/windows/Input.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/FieldFunctions.h"

using namespace plat;

BEGIN_MESSAGE_MAP(NXMailRichEditCtrl, NXRichEditCtrl)
  ON_WM_KEYDOWN()
  ON_WM_CHAR()
  ON_WM_LBUTTONDOWN()
  ON_WM_GETDLGCODE()
  ON_CONTROL_REFLECT_EX(EN_KILLFOCUS, OnReflectKillFocus)
  ON_CONTROL_REFLECT_EX(EN_CHANGE, OnReflectChange)
END_MESSAGE_MAP()

void NXMailRichEditCtrl::PreSubclassWindow() {
  NXRichEditCtrl::PreSubclassWindow();
  SetOwnerEdit(m_hWnd);
  // The LF cache lives on change notifications; the rich edit sends them
  // only when asked.
  const auto mask = static_cast<DWORD>(SendMessage(EM_GETEVENTMASK));
  // ENM_CHANGE is added to the mask just read; setting it alone would switch off the notifications
  // already asked for.
  SendMessage(EM_SETEVENTMASK, 0, static_cast<LPARAM>(mask | ENM_CHANGE));
}

// The caret position is only a point, so the size comes from measuring "A". A caret at (12, 40)
// and a letter of 7 x 16 give (12, 40, 19, 56) before the conversion to screen coordinates.
bool NXMailRichEditCtrl::GetCaretScreenRect(RECT* rect) {
  POINT caret;
  if (!GetCaretPos(&caret)) return false;
  RECT letter{0, 0, 0, 0};
  {
    CClientDC dc(this);
    // Until the body font has been created the DC keeps its own font, and the letter is measured
    // in that.
    CFont* old = m_bodyFont.GetSafeHandle() ? dc.SelectObject(&m_bodyFont) : nullptr;
    dc.DrawText(u"A", 1, &letter, DT_CALCRECT);
    if (old) dc.SelectObject(old);
  }
  *rect = RECT{caret.x, caret.y, caret.x + letter.right - letter.left, caret.y + letter.bottom - letter.top};
  ClientToScreen(rect);
  return true;
}

void NXMailRichEditCtrl::MoveCaretToFirstVisibleLine() {
  const auto line = SendMessage(EM_GETFIRSTVISIBLELINE);
  const auto first = static_cast<long>(SendMessage(EM_LINEINDEX, static_cast<WPARAM>(line)));
  SetSel(first, first);
}

// The LF length is the right end because the control counts one position per line break: "a\r\nb"
// ends at 3, not 4.
void NXMailRichEditCtrl::MoveCaretToEnd() {
  const long end = GetTextLengthLF();
  SetSel(end, end);
}

void NXMailRichEditCtrl::GetCaretPoint(POINT* pt) { GetCaretPos(pt); }

int NXMailRichEditCtrl::ScrollRowCount(int) { return GetLineCount(); }

int NXMailRichEditCtrl::FirstScrollRow(int) {
  return m_hWnd ? static_cast<int>(SendMessage(EM_GETFIRSTVISIBLELINE)) : 0;
}

void NXMailRichEditCtrl::ScrollRows(int rows, int) {
  if (rows != 0) SendMessage(EM_LINESCROLL, 0, rows);
}

bool NXMailRichEditCtrl::IsReadOnly() const { return m_hWnd && (GetStyle() & ES_READONLY); }

int NXMailRichEditCtrl::GetLineCount() const {
  // Counting may lay the text out, which can change the cursor shape.
  HCURSOR cursor = GetCursor();
  const auto lines = static_cast<int>(SendMessage(EM_GETLINECOUNT));
  SetCursor(cursor);
  return lines;
}

void NXMailRichEditCtrl::UpdateFonts() {
  // A font the control still uses cannot be deleted: let go of it first.
  if (m_hWnd) SetFont(nullptr, FALSE);
  // If either font cannot be made, the control is left without the body font and m_lineHeight
  // keeps its old value.
  if (!m_bodyFont.CreateFromSystemSize(false, false) || !m_linkFont.CreateUnderline(false, false)) return;
  long start = 0, end = 0;
  GetSel(start, end);
  m_lineHeight = m_bodyFont.Height();
  SetFont(&m_bodyFont, TRUE);
  SetSel(start, end);
}

void NXMailRichEditCtrl::GetTextLF(std::u16string* text) {
  // Empty also means "not read yet", so an empty body is simply read again on each call.
  if (m_textLF.empty()) {
    CString window;
    GetWindowText(window);
    window.Replace(u"\r\n", u"\n");
    m_textLF = window.GetString();
  }
  *text = m_textLF;
}

int NXMailRichEditCtrl::GetTextLengthLF() {
  std::u16string text;
  GetTextLF(&text);
  return static_cast<int>(text.size());
}

void NXMailRichEditCtrl::GetSelectedText(std::u16string* text) {
  text->clear();
  long start = 0, end = 0;
  GetSel(start, end);
  if (start == end) return;
  std::u16string all;
  GetTextLF(&all);
  // A selection past the cached text (a change not yet heard) is cut short.
  const size_t first = std::min<size_t>(static_cast<size_t>(std::max(start, 0L)), all.size());
  // The clamp needs its bounds in order, which holds because first is already capped at the text's
  // size. With 6 characters cached, a selection of 4 to 10 becomes 4 to 6, and one of 8 to 10
  // becomes 6 to 6 and yields nothing.
  const size_t last = std::clamp<size_t>(static_cast<size_t>(std::max(end, 0L)), first, all.size());
  for (size_t i = first; i < last; ++i) {
    if (all[i] == u'\n') text->push_back(u'\r');
    text->push_back(all[i]);
  }
}

void NXMailRichEditCtrl::GetContentRect(RECT* rect) {
  GetClientRect(rect);
  const int length = GetTextLengthLF();
  POINTL last{0, 0};
  // The control fills the point passed in wParam. For an empty text the index stays at 0 instead
  // of becoming -1. A last line at y = 80 with a line height of 16 gives a bottom of 80 + 16 + 8 =
  // 104.
  SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&last), std::max(length - 1, 0));
  rect->top = 0;
  rect->bottom = last.y + m_lineHeight + 8;
}

void NXMailRichEditCtrl::GetCharRangeInRect(long* first, long* last, const RECT& rect) const {
  RECT format{0, 0, 0, 0};
  SendMessage(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  RECT clipped;
  // Without an overlap both lookups are made at the client origin.
  if (!IntersectRect(&clipped, &rect, &format)) clipped = RECT{0, 0, 0, 0};
  POINTL topLeft{clipped.left, clipped.top}, bottomRight{clipped.right, clipped.bottom};
  const auto top = static_cast<long>(SendMessage(EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&topLeft)));
  *first = top > 0 ? top - 1 : 0;
  *last = static_cast<long>(SendMessage(EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&bottomRight)));
}

void NXMailRichEditCtrl::FocusToolButtons() {
  CWnd* parent = GetParent();
  CWnd* page = parent ? parent->GetParent() : nullptr;
  if (page) page->SendMessage(WM_NX_FOCUSTABS);
}

void NXMailRichEditCtrl::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (vk == VK_UP || vk == VK_DOWN) {
    POINT caret{0, 0};
    GetCaretPoint(&caret);
    POINTL at{caret.x, caret.y};
    // The line is found from the caret's pixel position, since the selection's two ends do not
    // tell which of them holds the caret.
    const auto ch = SendMessage(EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&at));
    const auto line = static_cast<int>(SendMessage(EM_EXLINEFROMCHAR, 0, ch));
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    // The key is swallowed here even when no window was set to take the focus. With Shift down it
    // goes on, so that a selection can still be extended.
    if (vk == VK_UP && line == 0 && !IsMarking() && !shift) {
      if (m_upFocus) MoveFocusToNeighbour(this, m_upFocus, kFocusUp);
      return;
    }
    // Lines count from 0: in a body of 5 lines the last one is 4.
    if (vk == VK_DOWN && line == GetLineCount() - 1 && !IsActive() && !shift) {
      FocusToolButtons();
      return;
    }
  }
  // Default() passes on the message being handled with its original parameters, so repeat and
  // flags are not needed.
  if (!NXAreaSelector::OnKeyDown(vk)) Default();
  (void)repeat, (void)flags;
}

void NXMailRichEditCtrl::OnChar(UINT ch, UINT, UINT) {
  if (!NXAreaSelector::OnChar(ch)) Default();
}

void NXMailRichEditCtrl::OnLButtonDown(UINT flags, POINT pt) {
  OnTap();
  SHRGINFO info{sizeof(SHRGINFO), m_hWnd, pt, SHRG_RETURNCMD};
  // The gesture is tested before the rich edit sees the press; a tap-and-hold is not handed on to
  // it.
  if (SHRecognizeGesture(&info) == GN_CONTEXTMENU) {
    PostContextMenuToParent(this, pt.x, pt.y, true);
    return;
  }
  NXRichEditCtrl::OnLButtonDown(flags, pt);
}

UINT NXMailRichEditCtrl::OnGetDlgCode() { return static_cast<UINT>(GetDlgCode(Default())); }

BOOL NXMailRichEditCtrl::OnReflectKillFocus() {
  End();
  return FALSE;  // the page hears it too
}

BOOL NXMailRichEditCtrl::OnReflectChange() {
  m_textLF.clear();
  return FALSE;
}
