/*
 * Chooses bitmap ids for five slots and blits them side by side or stacked. Refresh maps the pen
 * state to the portrait and the landscape set at once, so a turned screen needs only a repaint.
 * GetShownIcons picks set and mode at each call, and Paint draws what it returns, both for
 * WM_PAINT and straight from Refresh.
 */
#include "quillo/pads/CStateDisplayTegakiBar.h"

#include "platform/drawing/Gdi.h"
#include "platform/drawing/SystemColors.h"
#include "quillo/pads/PenColors.h"

using namespace plat;

IMPLEMENT_DYNAMIC(CStateDisplayTegakiBar, CStatic)

BEGIN_MESSAGE_MAP(CStateDisplayTegakiBar, CStatic)
  ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {

// Painted in this order of the icon slots: pen, eraser, width, colour, end.
constexpr int kPaintOrder[CStateDisplayTegakiBar::kIconCount] = {
    CStateDisplayTegakiBar::kPenIcon, CStateDisplayTegakiBar::kEraserIcon, CStateDisplayTegakiBar::kWidthIcon,
    CStateDisplayTegakiBar::kColourIcon, CStateDisplayTegakiBar::kEndIcon};
// Each start is the previous start plus its width: 98 + 95 = 193, and the last slot ends at 383 +
// 97 = 480. The landscape slots add up the same way, to 334.
constexpr int kPortraitX[] = {0, 98, 193, 288, 383};
constexpr int kPortraitWidth[] = {98, 95, 95, 95, 97};
constexpr int kLandscapeY[] = {0, 71, 135, 199, 263};
constexpr int kLandscapeHeight[] = {71, 64, 64, 64, 71};
constexpr int kLandscapeWidth = 74;
// A picture being viewed has no tools: every icon is the muted one.
constexpr uint16_t kViewingPortrait[] = {324, 509, 327, 442, 333};
constexpr uint16_t kViewingLandscape[] = {441, 510, 411, 416, 438};

bool Portrait() { return GetSystemMetrics(SM_CXSCREEN) < GetSystemMetrics(SM_CYSCREEN); }

}  // namespace

CStateDisplayTegakiBar::CStateDisplayTegakiBar() = default;

void CStateDisplayTegakiBar::Refresh() {
  if (m_penState) {
    const NXTegakiPenState& s = *m_penState;
    m_portrait[kPenIcon] = s.mode == 1 ? 325 : 332;
    m_landscape[kPenIcon] = s.mode == 1 ? 407 : 406;
    m_portrait[kEraserIcon] = s.mode == 2 ? 331 : 330;
    m_landscape[kEraserIcon] = s.mode == 2 ? 409 : 408;
    // A width other than 2 or 10 shows the icon for 5, so 7 reads back as 5 through
    // PenWidthFromIcon.
    m_portrait[kWidthIcon] = s.width == 2 ? 329 : s.width == 10 ? 328 : 326;
    m_landscape[kWidthIcon] = s.width == 2 ? 410 : s.width == 10 ? 413 : 412;
    // A colour missing from the table leaves the previous colour icon in place.
    for (const PenColourIcons& c : kPenColourIcons) {
      if (c.colour == s.colour) {
        m_portrait[kColourIcon] = c.portrait;
        m_landscape[kColourIcon] = c.landscape;
        break;
      }
    }
    m_portrait[kEndIcon] = 333;
    m_landscape[kEndIcon] = 438;
  }
  if (m_hWnd) {
    CClientDC dc(this);
    Paint(&dc);
  }
}

bool CStateDisplayTegakiBar::IsHorizontal() const { return m_horizontal.value_or(Portrait()); }

uint16_t CStateDisplayTegakiBar::GetWidthIcon() const {
  return IsHorizontal() ? m_portrait[kWidthIcon] : m_landscape[kWidthIcon];
}

void CStateDisplayTegakiBar::GetShownIcons(uint16_t icons[kIconCount]) const {
  const bool portrait = IsHorizontal();
  for (int i = 0; i < kIconCount; ++i) {
    if (!m_drawingMode) {
      icons[i] = portrait ? kViewingPortrait[i] : kViewingLandscape[i];
    } else {
      // The Icon enum has colour before width, while the bar shows width first. The viewing tables
      // are already in painted order and need no mapping.
      const int slot = kPaintOrder[i];
      icons[i] = portrait ? m_portrait[slot] : m_landscape[slot];
    }
  }
}

void CStateDisplayTegakiBar::OnPaint() {
  CPaintDC dc(this);
  Paint(&dc);
}

void CStateDisplayTegakiBar::Paint(CDC* dc) {
  uint16_t icons[kIconCount];
  GetShownIcons(icons);
  const bool portrait = IsHorizontal();
  RECT client;
  GetClientRect(&client);
  HDC src = CreateCompatibleDC(*dc);
  for (int i = 0; i < kIconCount; ++i) {
    CBitmap bitmap;
    // A bitmap that fails to load leaves its slot as it was; the others are still drawn.
    if (!bitmap.LoadBitmap(icons[i])) continue;
    HGDIOBJ old = SelectObject(src, bitmap);
    if (portrait) {
      BitBlt(*dc, kPortraitX[i], 0, kPortraitWidth[i], client.bottom, src, 0, 0, SRCCOPY);
    } else {
      BitBlt(*dc, 0, kLandscapeY[i], kLandscapeWidth, kLandscapeHeight[i], src, 0, 0, SRCCOPY);
    }
    // The bitmap has to leave the DC before its CBitmap is destroyed at the end of this pass, as
    // GDI does not delete a bitmap that is still selected.
    SelectObject(src, old);
    m_shown[i] = icons[i];
  }
  DeleteDC(src);
}

int PenWidthFromIcon(uint16_t icon) {
  switch (icon) {
    case 329: case 410: return 2;
    case 326: case 412: return 5;
    case 328: case 413: return 10;
    default: return 0;
  }
}
