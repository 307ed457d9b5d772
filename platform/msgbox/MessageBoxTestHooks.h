// Test hooks of the message box: what was shown while no screen was attached.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace plat::test {

struct RecordedMessageBox {
  void* owner;
  std::u16string text;
  std::u16string caption;
  uint32_t flags;
};

// The boxes recorded so far, oldest first (the latest 64 are kept).
std::vector<RecordedMessageBox> RecordedMessageBoxes();
// Forgets the record and sets the answer back to IDOK.
void ClearRecordedMessageBoxes();
// The answer recorded boxes give (IDOK until set).
void SetRecordedMessageBoxAnswer(int answer);

}  // namespace plat::test
