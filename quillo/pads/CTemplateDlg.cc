/*
 * Shows loaded text lines in an owner-drawn list and sends the chosen one to a target window.
 * Lines are read into m_lines before the dialog exists; OnInitDialog copies them into the list and
 * places the pad. Double tap, repeated selection, the select command and Enter all end in
 * SendSelected. For Enter, PreTranslateMessage sends first and sets m_enter, so the OK that the
 * list posts afterwards does not close the pad.
 */
#include "quillo/pads/CTemplateDlg.h"

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"
#include "platform/framework/GdiObjects.h"
#include "platform/windows/Messages.h"
#include "quillo/core/MessageSubjectPainter.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/pads/NXLineFile.h"
#include "quillo/pads/NXPictureCharSet.h"

using namespace plat;

IMPLEMENT_DYNAMIC(CTemplateListBox, CListBox)
IMPLEMENT_DYNAMIC(CTemplateDlg, CBasicPad)

BEGIN_MESSAGE_MAP(CTemplateListBox, CListBox)
  ON_WM_KEYDOWN()
END_MESSAGE_MAP()

void CTemplateListBox::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  CListBox::OnKeyDown(key, repeat, flags);
  if (key == VK_RETURN) {
    // Posted, so the dialog handles OK only after this key handler has returned.
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_COMMAND, IDOK, 0);
  }
}

void CTemplateListBox::DrawItem(DRAWITEMSTRUCT* dis) {
  // An empty owner-drawn list asks for item -1 to show its focus; there is no text to fetch for
  // it.
  if (dis->itemID == static_cast<UINT>(-1)) return;
  const int index = static_cast<int>(dis->itemID);
  const bool selected = (dis->itemState & ODS_SELECTED) != 0;
  HDC dc = dis->hDC;
  const RECT& item = dis->rcItem;
  FillRect(dc, &item, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  // A pictogram's cell is filled with the background colour.
  SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  SetBkMode(dc, TRANSPARENT);
  CString line;
  GetText(index, line);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  const int top = item.top + (item.bottom - item.top - tm.tmHeight) / 2;
  // The sets know their codes once asked for a size.
  GetPictureCharSet(tm.tmHeight - tm.tmInternalLeading);
  GetWebPictureCharSet(tm.tmHeight - tm.tmInternalLeading);
  // The line runs on past the list's edge: it scrolls sideways, not cut.
  constexpr int kTextPad = 4;
  DrawSubjectText(dc, line.str(), RECT{item.left + kTextPad, top, item.left + 0x4000, top + tm.tmHeight});
  if (dis->itemState & ODS_FOCUS) DrawFocusRect(dc, &item);
}

BEGIN_MESSAGE_MAP(CTemplateDlg, CBasicPad)
  ON_LBN_DBLCLK(kTemplateListId, OnListDoubleTap)
  ON_LBN_SELCHANGE(kTemplateListId, OnListSelChange)
  ON_COMMAND(ID_NX_PADSELECT, OnPadSelect)
END_MESSAGE_MAP()

CTemplateDlg::CTemplateDlg(CWnd* parent) : CBasicPad(kTemplatePadTemplate, parent) {}

bool CTemplateDlg::LoadTemplateFile(const char16_t* path) {
  NXLineFile file;
  if (!path || !file.Open(path, CFile::modeRead)) return false;
  CString line;
  while (file.ReadLine(line)) m_lines.Add(line);
  file.Close();
  return true;
}

void CTemplateDlg::DoDataExchange(CDataExchange* pDX) {
  CBasicPad::DoDataExchange(pDX);
  DDX_Control(pDX, kTemplateListId, m_list);
}

BOOL CTemplateDlg::OnInitDialog() {
  CBasicPad::OnInitDialog();
  // Read before the first PlacePad, which gives back an empty rectangle while the height is 0.
  m_itemHeight = static_cast<int>(m_list.SendMessage(LB_GETITEMHEIGHT, 0, 0));
  RECT placed;
  PlacePad(&placed);
  for (int i = 0; i < m_lines.GetSize(); ++i) m_list.InsertString(i, m_lines[i].GetString());
  // Placed again because the sideways extent is measured from the list's entries, which the first
  // pass could not see yet.
  PlacePad(&placed);
  m_list.SetCurSel(0);
  return TRUE;
}

void CTemplateDlg::PlacePad(RECT* placed) {
  if (m_itemHeight == 0) {
    if (placed) *placed = RECT{0, 0, 0, 0};
    return;
  }
  // Picks the line with the most characters, the first one among equals, and measures only that
  // line.
  int longest = -1, longestLength = -1;
  for (int i = 0; i < m_list.GetCount(); ++i) {
    const int length = m_list.GetTextLen(i);
    if (length > longestLength) {
      longest = i;
      longestLength = length;
    }
  }
  if (longest >= 0) {
    CString text;
    m_list.GetText(longest, text);
    CClientDC dc(&m_list);
    CFont* font = m_list.GetFont();
    // A fresh DC carries the system font, so the list's own font is selected for the measuring.
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    const SIZE size = dc.GetTextExtent(text);
    if (old) dc.SelectObject(old);
    m_list.SetHorizontalExtent(size.cx);
  }
  CBasicPad::PlacePad(placed);
}

void CTemplateDlg::SendSelected() {
  if (!m_target || !m_target->m_hWnd) return;
  const int index = m_list.GetCurSel();
  if (index < 0 || index >= m_list.GetCount()) return;
  // The target gets a pointer to this member, not to a local copy; SendMessage returns only once
  // the message has been handled.
  m_list.GetText(index, m_selected);
  ::plat::SendMessageW(m_target->m_hWnd, WM_NX_PADINPUT, 2, reinterpret_cast<LPARAM>(&m_selected));
}

void CTemplateDlg::OnListDoubleTap() { SendSelected(); }

void CTemplateDlg::OnListSelChange() {
  const int index = m_list.GetCurSel();
  // m_remembered starts at 0, the line OnInitDialog selects, so a first tap on that line already
  // counts as a repeated one and sends.
  if (index == m_remembered) SendSelected();
  m_remembered = index;
}

void CTemplateDlg::OnPadSelect() { SendSelected(); }

BOOL CTemplateDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
    m_enter = true;
    SendSelected();
  }
  return CBasicPad::PreTranslateMessage(msg);
}

void CTemplateDlg::OnOK() {
  if (m_enter) {
    m_enter = false;
    return;
  }
  OnCancel();
}
