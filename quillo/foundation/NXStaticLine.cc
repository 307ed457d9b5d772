#include "quillo/foundation/NXStaticLine.h"

#include <algorithm>
#include <string>
#include <string_view>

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

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }

// What one line `width` pixels wide can show of `text`, as the message list
// cuts a subject: the head that reaches past the right edge by a character
// (so an end ellipsis still sees the text overflow), or, right-aligned, that
// much of the tail. A subject hundreds of thousands of characters long is
// drawn no slower than one that fits.
std::u16string_view ShownPart(HDC dc, std::u16string_view text, int width, UINT format) {
  if (!(format & DT_SINGLELINE) || (format & DT_CENTER) || text.empty()) return text;
  const bool right = (format & DT_RIGHT) != 0;
  std::u16string reversed;
  std::u16string_view measured = text;
  if (right) {
    // Characters from the end, a surrogate pair kept in its order.
    reversed.reserve(text.size());
    for (size_t i = text.size(); i > 0;) {
      size_t n = i >= 2 && IsHighSurrogate(text[i - 2]) && !IsHighSurrogate(text[i - 1]) ? 2 : 1;
      i -= n;
      reversed.append(text.substr(i, n));
    }
    measured = reversed;
  }
  int fit = 0;
  if (!GetTextExtentExPoint(dc, measured.data(), static_cast<int>(measured.size()), std::max(width, 0), &fit,
                            nullptr, nullptr))
    return text;
  size_t keep = static_cast<size_t>(fit) + 2;  // the character cut by the edge and one beyond
  if (keep >= text.size()) return text;
  if (right) {
    size_t from = text.size() - keep;
    if (from > 0 && !IsHighSurrogate(text[from]) && IsHighSurrogate(text[from - 1])) --from;
    return text.substr(from);
  }
  if (IsHighSurrogate(text[keep - 1])) ++keep;
  return text.substr(0, keep);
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
    const std::u16string_view shown = ShownPart(
        dc, std::u16string_view(text.GetString(), static_cast<size_t>(text.GetLength())), client.right - client.left,
        m_textFormat);
    DrawText(dc, shown.data(), static_cast<int>(shown.size()), &client, m_textFormat);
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
