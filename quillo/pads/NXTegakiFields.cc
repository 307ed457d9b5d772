#include "quillo/pads/NXTegakiFields.h"

using namespace plat;

// The bases keep no runtime class of their own.
IMPLEMENT_DYNAMIC(NXTegakiAddressView, CEdit)
IMPLEMENT_DYNAMIC(NXTegakiSubjectEdit, CEdit)

void CalcTegakiFieldRect(CWnd*, RECT*) {}
void NXTegakiAddressView::CalcWindowRect(RECT* clientRect, UINT adjustType) {
  NXAddressView::CalcWindowRect(clientRect, adjustType);
}
void NXTegakiAddressView::SelectCurrentAddress() { NXAddressView::SelectCurrentAddress(); }
void NXTegakiSubjectEdit::CalcWindowRect(RECT* clientRect, UINT adjustType) {
  NXSubjectEdit::CalcWindowRect(clientRect, adjustType);
}
