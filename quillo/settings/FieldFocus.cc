#include "quillo/settings/FieldFocus.h"

#include "corvane/store/PhoneStatus.h"

namespace {

constexpr unsigned kInputModeItem = 22;
constexpr unsigned kTextMode = 6;
constexpr unsigned kNumericMode = 7;

// The item's upper bits belong to other parts of the phone: only the low
// four bits name the input mode.
void SetInputMode(unsigned mode) {
  SetPhoneStatus(kInputModeItem, (GetPhoneStatus(kInputModeItem) & ~0xFu) + mode);
}

}  // namespace

void NotifyTextFieldFocus() { SetInputMode(kTextMode); }
void NotifyNumericFieldFocus() { SetInputMode(kNumericMode); }
