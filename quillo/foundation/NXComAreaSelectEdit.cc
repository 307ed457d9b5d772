/*
 * Joins an edit control with NXAreaSelector and adds scroll bars on demand. Keys and characters go
 * to the selector first and reach the edit control when it declines them. Each change of the text
 * measures it anew and switches the bars.
 */
#include "quillo/foundation/NXComAreaSelectEdit.h"

#include <string>

#include "platform/drawing/GdiText.h"
#include "platform/windows/Controls.h"
#include "platform/windows/ScrollBar.h"

using namespace plat;

namespace {
constexpr int kLineHeight = 24;
}

BEGIN_MESSAGE_MAP(NXComAreaSelectEdit, CEdit)
  ON_WM_KEYDOWN()
  ON_WM_CHAR()
  ON_WM_LBUTTONDOWN()
  ON_WM_GETDLGCODE()
  ON_CONTROL_REFLECT_EX(EN_KILLFOCUS, OnReflectKillFocus)
  ON_CONTROL_REFLECT(EN_CHANGE, OnReflectChange)
END_MESSAGE_MAP()

NXComAreaSelectEdit::~NXComAreaSelectEdit() {
  if (m_hWnd) DestroyWindow();
}

void NXComAreaSelectEdit::PreSubclassWindow() {
  CEdit::PreSubclassWindow();
  SetOwnerEdit(m_hWnd);
  if (!m_font.GetSafeHandle()) {
    // As high as kLineHeight, by which UpdateScrollBars counts the text's height.
    LOGFONT lf{};
    lf.lfHeight = kLineHeight;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::char_traits<char16_t>::copy(lf.lfFaceName, u"ＭＳ Ｐゴシック", 8);
    m_font.CreateFontIndirect(&lf);
  }
  SetFont(&m_font, TRUE);
}

void NXComAreaSelectEdit::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (!NXAreaSelector::OnKeyDown(vk)) CEdit::OnKeyDown(vk, repeat, flags);
}

void NXComAreaSelectEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
  if (!NXAreaSelector::OnChar(ch)) CEdit::OnChar(ch, repeat, flags);
}

void NXComAreaSelectEdit::OnLButtonDown(UINT flags, POINT pt) {
  OnTap();
  CEdit::OnLButtonDown(flags, pt);
}

UINT NXComAreaSelectEdit::OnGetDlgCode() {
  return static_cast<UINT>(GetDlgCode(static_cast<LRESULT>(CEdit::OnGetDlgCode())));
}

BOOL NXComAreaSelectEdit::OnReflectKillFocus() {
  // The selection mode ends first; then the selection shrinks to its start, which is scrolled into
  // view.
  End();
  int start = 0, end = 0;
  GetSel(start, end);
  SetSel(start, start);
  SendMessage(EM_SCROLLCARET);
  return FALSE;  // the page hears it too
}

void NXComAreaSelectEdit::OnReflectChange() { UpdateScrollBars(); }

void NXComAreaSelectEdit::UpdateScrollBars() {
  CString text;
  GetWindowText(text);
  RECT extent{0, 0, 0, 0};
  {
    CClientDC dc(this);
    CFont* old = dc.SelectObject(GetFont());
    dc.DrawText(text, &extent, DT_CALCRECT);
    if (old) dc.SelectObject(old);
  }
  const int textWidth = extent.right - extent.left;
  const int textHeight = GetLineCount() * kLineHeight;
  RECT client;
  GetClientRect(&client);

  bool scrolledDown = false;
  // An extent equal to the client size changes neither bar.
  if (textWidth > client.right && !m_hScrollShown) {
    ModifyStyle(0, WS_HSCROLL, SWP_FRAMECHANGED);
    m_hScrollShown = true;
    // The new bar covers the bottom of the field, so a caret on the last line is kept in view by
    // scrolling one line.
    if (LineFromChar(-1) == GetLineCount() - 1) {
      LineScroll(1, 0);
      scrolledDown = true;
    }
  } else if (textWidth < client.right && m_hScrollShown) {
    // Back to the left edge while there is still a bar to tell the position.
    LineScroll(0, -GetScrollPos(SB_HORZ));
    ModifyStyle(WS_HSCROLL, 0, SWP_FRAMECHANGED);
    m_hScrollShown = false;
  }

  // Measured again, because the horizontal bar may just have changed the height.
  GetClientRect(&client);
  if (textHeight > client.bottom && !m_vScrollShown) {
    ModifyStyle(0, WS_VSCROLL, SWP_FRAMECHANGED);
    m_vScrollShown = true;
    if (scrolledDown) LineScroll(0, 2);
  } else if (textHeight < client.bottom && m_vScrollShown) {
    ModifyStyle(WS_VSCROLL, 0, SWP_FRAMECHANGED);
    m_vScrollShown = false;
  }
}
