/*
 * Shows three dots as a child window of a field, measured and placed in its corner whenever the
 * owner asks.
 */
#include "quillo/foundation/NXEllipsisMarker.h"

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"

using namespace plat;

BEGIN_MESSAGE_MAP(NXEllipsisMarker, CStatic)
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

BOOL NXEllipsisMarker::Create(CWnd* field) { return CStatic::Create(u"...", WS_CHILD, RECT{1, 1, 2, 2}, field, 0xFFFF); }

void NXEllipsisMarker::Reposition() {
  CWnd* field = GetParent();
  if (!field) return;
  RECT text{0, 0, 0, 0};
  {
    CClientDC dc(this);
    dc.DrawText(u"...", 3, &text, DT_CALCRECT);
  }
  const int width = text.right - text.left + 2, height = text.bottom - text.top;
  RECT client;
  field->GetClientRect(&client);
  // In a 200 x 50 client area, text of 12 x 16 gives a 14 x 16 window at (186, 34).
  MoveWindow(client.right - width, client.bottom - height, width, height, TRUE);
}

HBRUSH NXEllipsisMarker::CtlColor(CDC*, UINT) { return reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)); }
