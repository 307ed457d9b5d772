// A push button that gives up the default-button look when the focus
// leaves it, so that only the focused button looks like the one Enter
// presses. UI thread only.
#pragma once
#include "platform/framework/ButtonCtrls.h"

class NXComButton : public plat::CButton {
 protected:
  void OnKillFocus(plat::CWnd* newWnd);
  DECLARE_MESSAGE_MAP()
};
