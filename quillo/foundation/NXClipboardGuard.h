// Holds the clipboard open for a window for as long as it lives, so that a
// check of its contents and the read that follows see the same text.
// UI thread only.
#pragma once
#include <string>

#include "platform/windows/WinTypes.h"

class NXClipboardGuard {
 public:
  // Opening may fail (another holder); the queries then answer false.
  explicit NXClipboardGuard(plat::HWND owner);
  ~NXClipboardGuard();
  NXClipboardGuard(const NXClipboardGuard&) = delete;
  NXClipboardGuard& operator=(const NXClipboardGuard&) = delete;

  bool IsOpen() const { return m_open; }
  bool IsFormatAvailable(plat::UINT format) const;
  // The clipboard's Unicode text; false when it holds none.
  bool GetText(std::u16string& text) const;

 private:
  bool m_open;
};
