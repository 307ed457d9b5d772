// Image lists cut from a magenta-keyed strip, drawn plain and selected.
#include <gtest/gtest.h>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/ImageList.h"
#include "platform/drawing/SystemColors.h"

namespace plat {
namespace {

constexpr COLORREF kListMagenta = RGB(255, 0, 255);
constexpr COLORREF kListRed = RGB(255, 0, 0);

// Cell i of a 3-cell strip of 4 x 4: colour (i * 80, 40, 200) with a magenta
// top-left 2 x 2 corner.
COLORREF CellColor(int i) { return RGB(uint8_t(i * 80), 40, 200); }

HBITMAP MakeStrip() {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(dc, 12, 4);
  HGDIOBJ old = SelectObject(dc, bm);
  for (int i = 0; i < 3; ++i)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) SetPixel(dc, i * 4 + x, y, (x < 2 && y < 2) ? kListMagenta : CellColor(i));
  SelectObject(dc, old);
  DeleteDC(dc);
  return bm;
}

TEST(ImageList, DrawsACellOfAStripWithTheMagentaKey) {
  HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR32 | ILC_MASK, 3, 4);
  HBITMAP strip = MakeStrip();
  EXPECT_EQ(ImageList_AddMasked(list, strip, kListMagenta), 0);
  EXPECT_EQ(ImageList_GetImageCount(list), 3);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP canvas = CreateCompatibleBitmap(dc, 8, 8);
  HGDIOBJ old = SelectObject(dc, canvas);
  RECT all{0, 0, 8, 8};
  HBRUSH red = CreateSolidBrush(kListRed);
  FillRect(dc, &all, red);
  ASSERT_TRUE(ImageList_Draw(list, 1, dc, 2, 2, ILD_NORMAL));
  EXPECT_EQ(GetPixel(dc, 2, 2), kListRed);  // keyed corner left alone
  EXPECT_EQ(GetPixel(dc, 3, 3), kListRed);
  EXPECT_EQ(GetPixel(dc, 4, 2), CellColor(1));
  EXPECT_EQ(GetPixel(dc, 5, 5), CellColor(1));
  EXPECT_EQ(GetPixel(dc, 6, 6), kListRed);

  // Selected: half way to the highlight colour.
  FillRect(dc, &all, red);
  ImageList_Draw(list, 2, dc, 0, 0, ILD_SELECTED);
  COLORREF hl = GetSysColor(COLOR_HIGHLIGHT), c = CellColor(2);
  EXPECT_EQ(GetPixel(dc, 3, 3), RGB((GetRValue(c) + GetRValue(hl) + 1) / 2,
                                    (GetGValue(c) + GetGValue(hl) + 1) / 2,
                                    (GetBValue(c) + GetBValue(hl) + 1) / 2));
  EXPECT_EQ(GetPixel(dc, 0, 0), kListRed);

  // Removing an image moves the later ones down.
  EXPECT_TRUE(ImageList_Remove(list, 0));
  FillRect(dc, &all, red);
  ImageList_Draw(list, 0, dc, 0, 0, ILD_NORMAL);
  EXPECT_EQ(GetPixel(dc, 3, 3), CellColor(1));
  EXPECT_FALSE(ImageList_Draw(list, 2, dc, 0, 0, ILD_NORMAL));

  // An icon taken out and put back keeps its transparent corner.
  HICON icon = ImageList_GetIcon(list, 1, 0);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(ImageList_AddIcon(list, icon), 2);
  FillRect(dc, &all, red);
  DrawIcon(dc, 0, 0, icon);
  EXPECT_EQ(GetPixel(dc, 0, 0), kListRed);
  EXPECT_EQ(GetPixel(dc, 3, 3), CellColor(2));
  FillRect(dc, &all, red);
  ImageList_Draw(list, 2, dc, 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(GetPixel(dc, 1, 1), kListRed);
  EXPECT_EQ(GetPixel(dc, 3, 3), CellColor(2));
  DestroyIcon(icon);

  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteObject(red);
  DeleteObject(strip);
  DeleteDC(dc);
  ImageList_Destroy(list);
}

}  // namespace
}  // namespace plat
