// A picture button of the canvas tab. Its focused picture is its up picture,
// so the focus is framed on top: a person moving with Tab sees which tool
// Enter will press. UI thread only.
#pragma once
#include "platform/framework/ButtonCtrls.h"

class NXCanvasToolButton : public plat::CBitmapButton {
 public:
  // Width of the focus frame, pixels.
  static constexpr int kFocusFrame = 3;

  void DrawItem(plat::DRAWITEMSTRUCT* dis) override;
};
