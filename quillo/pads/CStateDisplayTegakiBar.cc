#include "quillo/pads/CStateDisplayTegakiBar.h"

using namespace plat;

IMPLEMENT_DYNAMIC(CStateDisplayTegakiBar, CStatic)

BEGIN_MESSAGE_MAP(CStateDisplayTegakiBar, CStatic)
  ON_WM_PAINT()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CStateDisplayTegakiBar::CStateDisplayTegakiBar() = default;
void CStateDisplayTegakiBar::Refresh() {}
uint16_t CStateDisplayTegakiBar::GetWidthIcon() const { return m_portrait[kWidthIcon]; }
void CStateDisplayTegakiBar::GetShownIcons(uint16_t icons[kIconCount]) const {
  for (int i = 0; i < kIconCount; ++i) icons[i] = m_portrait[i];
}
void CStateDisplayTegakiBar::PreSubclassWindow() { CStatic::PreSubclassWindow(); }
void CStateDisplayTegakiBar::OnPaint() { CPaintDC dc(this); }
void CStateDisplayTegakiBar::OnDestroy() {}
int PenWidthFromIcon(uint16_t) { return 0; }
