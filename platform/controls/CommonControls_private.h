// Helpers shared by the common controls (list, header, tree, tab): parent
// notifications, fonts and bounded text copies. Internal to the controls.
#pragma once
#include <string>
#include <string_view>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/Controls.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Paint.h"
#include "platform/windows/Windows.h"

namespace plat::ctl {

// Fills the header and sends WM_NOTIFY to the control's parent.
inline LRESULT Notify(HWND hwnd, UINT code, NMHDR* hdr) {
  hdr->hwndFrom = hwnd;
  hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
  hdr->code = code;
  HWND parent = GetParent(hwnd);
  if (!parent) return 0;
  return SendMessageW(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}
inline LRESULT Notify(HWND hwnd, UINT code) {
  NMHDR hdr{};
  return Notify(hwnd, code, &hdr);
}

// Copies text into a caller's buffer of `capacity` units: cut at capacity - 1
// and terminated; the units copied.
inline int CopyText(std::u16string_view text, char16_t* buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  int n = static_cast<int>(std::min<size_t>(text.size(), static_cast<size_t>(capacity - 1)));
  text.copy(buffer, static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

// A terminated text from a pointer another window handed over, read at most
// `limit` units (the pointer may come without a length).
inline std::u16string ReadText(const char16_t* p, size_t limit = 4096) {
  std::u16string s;
  if (!p) return s;
  for (size_t i = 0; i < limit && p[i]; ++i) s.push_back(p[i]);
  return s;
}

inline HFONT DefaultFont() { return static_cast<HFONT>(GetStockObject(SYSTEM_FONT)); }

// The font's line height in pixels.
inline int FontHeight(HWND hwnd, HFONT font) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return tm.tmHeight;
}

inline int TextWidth(HWND hwnd, HFONT font, std::u16string_view text) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE sz{};
  GetTextExtentPoint32(dc, text.data(), static_cast<int>(text.size()), &sz);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return sz.cx;
}

// A bold copy of a font; the caller deletes it.
inline HFONT BoldFontOf(HFONT font) {
  LOGFONT lf{};
  GetObject(font, sizeof lf, &lf);
  lf.lfWeight = FW_BOLD;
  return CreateFontIndirect(&lf);
}

inline bool KeyIsDown(int vk) { return GetKeyState(vk) < 0; }

}  // namespace plat::ctl
