/*
 * Paints a strip of bitmaps, a background with up to four icons on it. Update turns the format
 * state into icon ids and keeps them beside the values they came from; Draw works from those kept
 * members alone, not from the state. It is reached from Update, on the window DC held since
 * attaching, and from OnPaint, which shows again what the last Update left.
 */
#include "quillo/message/CStateDisplayDecorationBar.h"

#include <algorithm>

#include "platform/drawing/Gdi.h"
#include "platform/framework/GdiObjects.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/Paint.h"
#include "platform/windows/Windows.h"
#include "quillo/message/NXFormatState.h"

using namespace plat;

namespace {

struct ColorIconEntry {
  COLORREF color;
  UINT icon;
};
// COLORREF keeps red in the low byte, so 0x0000FF is red (618) and 0xFF0000 is blue (630).
constexpr ColorIconEntry kColorIcons[] = {
    {0x000000, 613}, {0x555555, 614}, {0xBEBEBE, 615}, {0xFFFFFF, 616}, {0x003366, 617}, {0x0000FF, 618},
    {0xFFCCFF, 619}, {0xFF00FF, 620}, {0x0A50FF, 621}, {0x00A5FF, 622}, {0xCCFFFF, 623}, {0x00FFFF, 624},
    {0x003100, 625}, {0x336600, 626}, {0x009900, 627}, {0xCCFFCC, 628}, {0x7B0000, 629}, {0xFF0000, 630},
    {0xFFC800, 631}, {0xFFFFCC, 632}, {0x663300, 633}, {0x990066, 634}, {0xCC0099, 635}, {0xFFCCCC, 636},
};

constexpr int kIcon = 38;

void Blit(HDC dc, HDC memory, UINT id, int x, int y, int width, int height) {
  CBitmap bitmap;
  if (!bitmap.LoadBitmap(id)) return;
  HGDIOBJ old = SelectObject(memory, static_cast<HBITMAP>(bitmap));
  BitBlt(dc, x, y, width, height, memory, 0, 0, SRCCOPY);
  // The bitmap must leave the DC before its CBitmap goes out of scope, as GDI does not delete a
  // selected bitmap.
  SelectObject(memory, old);
}

}  // namespace

IMPLEMENT_DYNAMIC(CStateDisplayDecorationBar, CStatic)

BEGIN_MESSAGE_MAP(CStateDisplayDecorationBar, CStatic)
  ON_WM_PAINT()
  ON_WM_SETFOCUS()
  ON_WM_KILLFOCUS()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CStateDisplayDecorationBar::CStateDisplayDecorationBar() = default;

CStateDisplayDecorationBar::~CStateDisplayDecorationBar() {
  // The window may outlive this object's own destroy handling.
  if (m_dc && m_hWnd) ::plat::ReleaseDC(m_hWnd, m_dc);
  m_dc = nullptr;
}

UINT CStateDisplayDecorationBar::IconForColor(COLORREF color, UINT previous) {
  for (const ColorIconEntry& c : kColorIcons)
    if (c.color == color) return c.icon;
  return previous;
}

UINT CStateDisplayDecorationBar::IconForSize(int size) { return size == 1 ? 602 : size == 7 ? 601 : 600; }

UINT CStateDisplayDecorationBar::IconForAlignment(int alignment) {
  return alignment == 2 ? 606 : alignment == 3 ? 605 : 604;
}

bool CStateDisplayDecorationBar::Update() {
  if (!m_state) return false;
  const COLORREF color = m_state->GetTextColor();
  const int size = m_state->GetSize(), blink = m_state->GetBlink(), alignment = m_state->GetAlignment();
  // The starting values (colour 0, size 3, blink 0, alignment 1) match the starting icons, so a
  // state that begins there needs no draw.
  if (color == m_lastColor && size == m_lastSize && blink == m_lastBlink && alignment == m_lastAlignment)
    return false;
  m_colorIcon = IconForColor(color, m_colorIcon);
  m_sizeIcon = IconForSize(size);
  m_alignmentIcon = IconForAlignment(alignment);
  // Stored even for a colour outside the palette, so the same unknown colour counts as a change
  // only once.
  m_lastColor = color;
  m_lastSize = size;
  m_lastBlink = blink;
  m_lastAlignment = alignment;
  // Comes after the stores because Draw reads m_lastBlink. Without a DC the next OnPaint shows the
  // new icons.
  if (m_dc) Draw(m_dc);
  return true;
}

void CStateDisplayDecorationBar::PreSubclassWindow() {
  CStatic::PreSubclassWindow();
  if (!m_dc) m_dc = ::plat::GetDC(m_hWnd);
}

void CStateDisplayDecorationBar::Draw(HDC dc) {
  RECT client{};
  GetClientRect(&client);
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return;
  const bool portrait = GetSystemMetrics(SM_CXSCREEN) < GetSystemMetrics(SM_CYSCREEN);
  const bool blink = m_lastBlink != 0;
  if (portrait) {
    Blit(dc, memory, kPortraitBackground, 0, 0, 480, 44);
    const int y = client.top + 3;
    Blit(dc, memory, m_colorIcon, client.left + 26, y, kIcon, kIcon);
    Blit(dc, memory, m_sizeIcon, client.left + 104, y, kIcon, kIcon);
    if (blink) Blit(dc, memory, m_blinkIcon, client.left + 182, y, kIcon, kIcon);
    Blit(dc, memory, m_alignmentIcon, client.left + 260, y, kIcon, kIcon);
  } else {
    Blit(dc, memory, kLandscapeBackground, 0, 0, 48, 376);
    const int x = client.left + 5;
    // 58 apart from 22 down; closer when the bar is shorter (the input panel
    // up), so that the last icon stays whole.
    int top = 22, step = 58;
    const int height = client.bottom - client.top;
    // At a height of 376 the last icon ends at 22 + 174 + 38 = 234 and fits. At 200 it would not,
    // so top becomes (200 - 152) / 5 = 9 and step 47, and it ends at 9 + 141 + 38 = 188. Under 152
    // even touching icons run past the end.
    if (top + 3 * step + kIcon > height) {
      top = std::max(0, (height - 4 * kIcon) / 5);
      step = kIcon + top;
    }
    Blit(dc, memory, m_colorIcon, x, client.top + top, kIcon, kIcon);
    Blit(dc, memory, m_sizeIcon, x, client.top + top + step, kIcon, kIcon);
    if (blink) Blit(dc, memory, m_blinkIcon, x, client.top + top + 2 * step, kIcon, kIcon);
    Blit(dc, memory, m_alignmentIcon, x, client.top + top + 3 * step, kIcon, kIcon);
  }
  DeleteDC(memory);
}

void CStateDisplayDecorationBar::OnPaint() {
  CPaintDC dc(this);
  Draw(dc.GetSafeHdc());
}

// SWP_FRAMECHANGED makes the window work out its frame again; the style bit alone would not show
// the border.
void CStateDisplayDecorationBar::OnSetFocus(CWnd*) { ModifyStyle(0, WS_BORDER, SWP_FRAMECHANGED); }

void CStateDisplayDecorationBar::OnKillFocus(CWnd*) { ModifyStyle(WS_BORDER, 0, SWP_FRAMECHANGED); }

void CStateDisplayDecorationBar::OnDestroy() {
  // Released while m_hWnd is still valid; the null then keeps the destructor from releasing it
  // again.
  if (m_dc) ::plat::ReleaseDC(m_hWnd, m_dc);
  m_dc = nullptr;
  Default();
}
