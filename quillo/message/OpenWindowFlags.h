// The main window's open-window flags as the message pages hold them: each
// bit is counted per open page, set on the main window when its first page
// is made and cleared when its last one goes. A tab replaced in a running
// window (neighbour message, text to HTML) makes the new page before the
// old one is deleted, so the bit stays set throughout. UI thread only.
#pragma once
#include "platform/windows/WinTypes.h"

// Bits as kViewWindowOpen and kComposeWindowOpen.
void AcquireOpenWindowFlags(plat::UINT bits);
void ReleaseOpenWindowFlags(plat::UINT bits);

// Holds the bits for as long as it lives; a member of the pages.
class NXOpenWindowFlagHold {
 public:
  explicit NXOpenWindowFlagHold(plat::UINT bits) : m_bits(bits) { AcquireOpenWindowFlags(bits); }
  ~NXOpenWindowFlagHold() { ReleaseOpenWindowFlags(m_bits); }
  NXOpenWindowFlagHold(const NXOpenWindowFlagHold&) = delete;
  NXOpenWindowFlagHold& operator=(const NXOpenWindowFlagHold&) = delete;

 private:
  plat::UINT m_bits;
};
