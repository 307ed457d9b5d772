/*
 * Ties the clipboard's opening and closing to the life of an object: m_open records whether
 * opening worked and decides whether GetText reads and the destructor closes.
 */
#include "quillo/foundation/NXClipboardGuard.h"

#include "platform/windows/Clipboard.h"

using namespace plat;

NXClipboardGuard::NXClipboardGuard(HWND owner) : m_open(OpenClipboard(owner) != FALSE) {}

NXClipboardGuard::~NXClipboardGuard() {
  // Closing when another holder has it would take it from them.
  if (m_open) CloseClipboard();
}

bool NXClipboardGuard::IsFormatAvailable(UINT format) const { return IsClipboardFormatAvailable(format) != FALSE; }

bool NXClipboardGuard::GetText(std::u16string& text) const {
  if (!m_open) return false;
  auto* data = static_cast<const char16_t*>(GetClipboardData(CF_UNICODETEXT));
  if (!data) return false;
  // Copied while the clipboard is open; the data stays the clipboard's.
  text = data;
  return true;
}
