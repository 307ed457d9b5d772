// The address and subject fields of the canvas pages: they take their height
// from a measurement of the start of their text rather than a line count,
// and the address field scrolls sideways to the address it selects. UI
// thread only.
#pragma once
#include "quillo/foundation/NXAddressView.h"
#include "quillo/message/NXSubjectEdit.h"

// The field's height for its text: the first 10 characters word-wrapped in
// the client width, plus 8 (an "l" stands for an empty last line).
void CalcTegakiFieldRect(plat::CWnd* field, plat::RECT* rect);

class NXTegakiAddressView : public NXAddressView {
  DECLARE_DYNAMIC(NXTegakiAddressView)
 public:
  void CalcWindowRect(plat::RECT* clientRect, plat::UINT adjustType = adjustBorder) override;
  void SelectCurrentAddress() override;
};

class NXTegakiSubjectEdit : public NXSubjectEdit {
  DECLARE_DYNAMIC(NXTegakiSubjectEdit)
 public:
  void CalcWindowRect(plat::RECT* clientRect, plat::UINT adjustType = adjustBorder) override;
};
