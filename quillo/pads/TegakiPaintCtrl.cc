#include "quillo/pads/TegakiPaintCtrl.h"

using namespace plat;

IMPLEMENT_DYNAMIC(TegakiPaintCtrl, CStatic)

BEGIN_MESSAGE_MAP(TegakiPaintCtrl, CStatic)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_PAINT()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

struct TegakiPaintCtrl::Layer {};

TegakiPaintCtrl::TegakiPaintCtrl() = default;
TegakiPaintCtrl::~TegakiPaintCtrl() { Release(); }

void TegakiPaintCtrl::SetCanvasRect(int left, int top, int right, int bottom) {
  m_canvasRect = RECT{left, top, right, bottom};
  m_innerWidth = right - left - 4;
  m_innerHeight = bottom - top - 4;
}
void TegakiPaintCtrl::SetPenWidth(int width) { m_penWidth = m_eraserWidth = width; }
void TegakiPaintCtrl::SetPenColor(COLORREF colour) {
  m_penColor = colour;
  if (m_toolMode == kPen) m_currentColor = colour;
}
void TegakiPaintCtrl::SelectPen() {}
void TegakiPaintCtrl::SelectEraser() {}
void TegakiPaintCtrl::Undo() {}
void TegakiPaintCtrl::Redo() {}
void TegakiPaintCtrl::Clear() {}
void TegakiPaintCtrl::DrawBitmapResource(UINT) {}
bool TegakiPaintCtrl::LoadPicture(const char16_t*) { return false; }
bool TegakiPaintCtrl::LoadRotatedPicture(const char16_t*, float) { return false; }
bool TegakiPaintCtrl::SaveJpeg(const char16_t*) { return false; }
RECT TegakiPaintCtrl::FitRect(int, int, int innerWidth, int innerHeight) { return RECT{0, 0, innerWidth, innerHeight}; }
Image TegakiPaintCtrl::Picture() const { return {}; }
void TegakiPaintCtrl::PreSubclassWindow() { CStatic::PreSubclassWindow(); }
void TegakiPaintCtrl::OnLButtonDown(UINT, POINT) {}
void TegakiPaintCtrl::OnLButtonUp(UINT, POINT) {}
void TegakiPaintCtrl::OnMouseMove(UINT, POINT) {}
void TegakiPaintCtrl::OnPaint() { CPaintDC dc(this); }
void TegakiPaintCtrl::OnDestroy() {}
void TegakiPaintCtrl::Release() {}
