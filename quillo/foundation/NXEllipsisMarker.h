// The small "..." at the lower right of a field that shows only part of its
// text. The owner shows and hides it. UI thread only.
#pragma once
#include "platform/framework/ButtonCtrls.h"

class NXEllipsisMarker : public plat::CStatic {
 public:
  // A hidden child of the field.
  plat::BOOL Create(plat::CWnd* field);
  // Sized to its text (2 pixels wider) and put in the field's lower-right
  // corner.
  void Reposition();

 protected:
  plat::HBRUSH CtlColor(plat::CDC* dc, plat::UINT ctlColor);
  DECLARE_MESSAGE_MAP()
};
