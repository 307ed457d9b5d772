#include "quillo/message/CStateDisplayDecorationBar.h"

#include "quillo/message/NXFormatState.h"

using namespace plat;

IMPLEMENT_DYNAMIC(CStateDisplayDecorationBar, CStatic)

BEGIN_MESSAGE_MAP(CStateDisplayDecorationBar, CStatic)
  ON_WM_PAINT()
  ON_WM_SETFOCUS()
  ON_WM_KILLFOCUS()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CStateDisplayDecorationBar::CStateDisplayDecorationBar() = default;
CStateDisplayDecorationBar::~CStateDisplayDecorationBar() = default;

bool CStateDisplayDecorationBar::Update() { return false; }
UINT CStateDisplayDecorationBar::IconForColor(COLORREF, UINT previous) { return previous; }
UINT CStateDisplayDecorationBar::IconForSize(int) { return 600; }
UINT CStateDisplayDecorationBar::IconForAlignment(int) { return 604; }
void CStateDisplayDecorationBar::PreSubclassWindow() { CStatic::PreSubclassWindow(); }
void CStateDisplayDecorationBar::Draw(HDC) {}
void CStateDisplayDecorationBar::OnPaint() { Default(); }
void CStateDisplayDecorationBar::OnSetFocus(CWnd*) {}
void CStateDisplayDecorationBar::OnKillFocus(CWnd*) {}
void CStateDisplayDecorationBar::OnDestroy() { Default(); }
