// The 6-pixel bar between the folder tree and the message list. Dragged
// vertically in portrait (the bar lies across the window) and horizontally
// in landscape; the main window lays out again when the drag ends.
// UI thread only.
#pragma once
#include "platform/framework/ButtonCtrls.h"

class NXSplitBar : public plat::CStatic {
 public:
  NXSplitBar() = default;
  void SetPortrait(bool portrait) { portrait_ = portrait; }
  bool IsPortrait() const { return portrait_; }

 protected:
  void OnLButtonDown(plat::UINT flags, plat::POINT pt);
  void OnMouseMove(plat::UINT flags, plat::POINT pt);
  void OnLButtonUp(plat::UINT flags, plat::POINT pt);
  void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  bool portrait_ = true;
  bool dragging_ = false;
  int start_ = 0;           // the stylus's screen y in portrait, x in landscape
  plat::RECT startBar_{};  // the bar in the parent's client coordinates
};
