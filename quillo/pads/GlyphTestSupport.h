// Test support for the pictogram sets: one glyph as its set draws it, read
// back as a picture.
#pragma once
#include <cstdint>

#include "platform/images/Image.h"
#include "platform/windows/Windows.h"
#include "quillo/pads/NXPictureCharSet.h"

namespace quillo_test {

// The glyph of `index` as its set draws it onto a white square, marked as
// the current cell when `mark` is set.
inline plat::Image DrawnGlyph(NXPictureCharSet& set, int index, bool mark) {
  using namespace plat;
  const int size = set.glyphSize();
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(nullptr, size, size);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, size, size};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  set.DrawGlyph(dc, all, index, mark, true);
  Image out = MakeImage(size, size, 32);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      uint8_t* p = out.row(y) + x * 4;
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return out;
}

}  // namespace quillo_test
