/*
 * Paints the button through CBitmapButton, then lays nested one-pixel highlight frames over the
 * picture, each one pixel further in, but only while the button is focused and enabled.
 */
#include "quillo/pads/NXCanvasToolButton.h"

#include "platform/drawing/Gdi.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/Controls.h"

using namespace plat;

void NXCanvasToolButton::DrawItem(DRAWITEMSTRUCT* dis) {
  CBitmapButton::DrawItem(dis);
  if (!dis || !(dis->itemState & ODS_FOCUS) || (dis->itemState & ODS_DISABLED)) return;
  RECT r = dis->rcItem;
  HBRUSH brush = GetSysColorBrush(COLOR_HIGHLIGHT);
  for (int i = 0; i < kFocusFrame; ++i) {
    FrameRect(dis->hDC, &r, brush);
    InflateRect(&r, -1, -1);
  }
}
