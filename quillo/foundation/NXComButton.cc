#include "quillo/foundation/NXComButton.h"

using namespace plat;

BEGIN_MESSAGE_MAP(NXComButton, CButton)
  ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

void NXComButton::OnKillFocus(CWnd* newWnd) {
  CButton::OnKillFocus(newWnd);
  // The type is a number, not bits: an owner-drawn button has bit 0 too.
  if ((GetButtonStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON) SetButtonStyle(BS_PUSHBUTTON, TRUE);
}
