#include "quillo/foundation/NXStaticLine.h"

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/Windows.h"

using namespace plat;

namespace {

COLORREF Resolve(DWORD colorWord) {
  if (colorWord & kSysColorFlag) return GetSysColor(static_cast<int>(colorWord & ~kSysColorFlag));
  return colorWord;
}

}  // namespace

BEGIN_MESSAGE_MAP(NXStaticLine, CStatic)
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

NXStaticLine::NXStaticLine()
    : m_backColor(kSysColorFlag | COLOR_WINDOW), m_textColor(kSysColorFlag | COLOR_WINDOWTEXT) {}

void NXStaticLine::SetLineColor(COLORREF color) { m_lineColor = color; }
void NXStaticLine::SetBackColor(DWORD colorWord) { m_backColor = colorWord; }
void NXStaticLine::SetTextColor(DWORD colorWord) { m_textColor = colorWord; }

void NXStaticLine::CalcWindowRect(RECT* clientRect, UINT adjustType) {
  if (adjustType != adjustBorder) {
    CStatic::CalcWindowRect(clientRect, adjustType);
    return;
  }
  GetClientRect(clientRect);
  clientRect->bottom = clientRect->top + m_lineWidth;
}

void NXStaticLine::OnPaint() {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  CBrush back(Resolve(m_backColor));
  FillRect(dc, &client, back);
  CString text;
  GetWindowText(text);
  if (!text.IsEmpty()) {
    dc.SetBkColor(Resolve(m_backColor));
    dc.SetTextColor(Resolve(m_textColor));
    CFont* old = dc.SelectObject(GetFont());
    DrawText(dc, text.GetString(), text.GetLength(), &client, m_textFormat);
    if (old) dc.SelectObject(old);
  }
  CPen pen(m_penStyle, m_lineWidth, m_lineColor);
  CPen* oldPen = dc.SelectObject(&pen);
  const int y = client.bottom - (m_lineWidth + 1) / 2;
  MoveToEx(dc, client.left, y, nullptr);
  LineTo(dc, client.right, y);
  dc.SelectObject(oldPen);
}

void NXStaticLine::OnLButtonDown(UINT flags, POINT pt) {
  DefWindowProcW(m_hWnd, WM_LBUTTONDOWN, flags, MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
}
