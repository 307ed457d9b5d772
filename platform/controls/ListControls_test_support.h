// Test support of the list, tree and tab tests: a parent window that records
// the notifications its controls send and answers custom draw as told, and
// image lists made from painted strips.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/ImageList.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/Controls.h"
#include "platform/windows/Windows.h"

namespace plat::test {

struct NotifyLog {
  std::vector<NMHDR> codes;  // every WM_NOTIFY in order
  // Answers for WM_NOTIFY by code; 0 when there is none.
  std::function<LRESULT(NMHDR*)> answer;
  std::vector<UINT> Codes() const {
    std::vector<UINT> out;
    for (const NMHDR& h : codes) out.push_back(h.code);
    return out;
  }
  int CountOf(UINT code) const {
    int n = 0;
    for (const NMHDR& h : codes) n += h.code == code;
    return n;
  }
};
inline NotifyLog* g_notify = nullptr;

inline LRESULT RecordingParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY && g_notify) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    g_notify->codes.push_back(*hdr);
    if (g_notify->answer) return g_notify->answer(hdr);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

inline const char16_t* ParentClass() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingParentProc;
    wc.lpszClassName = u"ListTestParent";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t{COLOR_WINDOW + 1});
    RegisterClassW(&wc);
    registered = true;
  }
  return u"ListTestParent";
}

// A strip of `count` 32 x 32 cells on magenta: cell i a square of colours[i]
// inset by 6 pixels, or with `triangles` an upward (even) or downward (odd)
// triangle.
inline HIMAGELIST MakeImageList(const std::vector<COLORREF>& colours, bool triangles = false, int cell = 32) {
  int count = static_cast<int>(colours.size());
  std::vector<uint32_t> bits(static_cast<size_t>(cell * count * cell), 0x00FF00FF);
  for (int i = 0; i < count; ++i) {
    COLORREF c = colours[static_cast<size_t>(i)];
    uint32_t px = (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
    for (int y = 6; y < cell - 6; ++y)
      for (int x = 6; x < cell - 6; ++x) {
        if (triangles) {
          int row = (i % 2 == 0) ? y - 6 : cell - 7 - y;
          int half = row / 2;
          if (std::abs(x - cell / 2) > half) continue;
        }
        bits[static_cast<size_t>(y * cell * count + i * cell + x)] = px;
      }
  }
  HBITMAP strip = CreateBitmap(cell * count, cell, 1, 32, bits.data());
  HIMAGELIST list = ImageList_Create(cell, cell, ILC_COLOR32 | ILC_MASK, count, 4);
  ImageList_AddMasked(list, strip, RGB(255, 0, 255));
  DeleteObject(strip);
  return list;
}

}  // namespace plat::test
