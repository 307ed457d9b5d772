// Image lists: equal cells cut from a strip bitmap, each with an optional
// mask, drawn whole or highlighted. The program's strips use magenta
// (0xFF00FF) as their mask colour. UI thread only.
#pragma once
#include <cstdint>

#include "platform/drawing/GdiTypes.h"

namespace plat {

class ImageListData;
using HIMAGELIST = ImageListData*;

inline constexpr unsigned ILC_MASK = 0x1;
inline constexpr unsigned ILC_COLOR = 0x0;
inline constexpr unsigned ILC_COLOR16 = 0x10;
inline constexpr unsigned ILC_COLOR24 = 0x18;
inline constexpr unsigned ILC_COLOR32 = 0x20;

inline constexpr unsigned ILD_NORMAL = 0x0;
inline constexpr unsigned ILD_TRANSPARENT = 0x1;
inline constexpr unsigned ILD_BLEND25 = 0x2;
inline constexpr unsigned ILD_BLEND50 = 0x4;
inline constexpr unsigned ILD_MASK = 0x10;
inline constexpr unsigned ILD_FOCUS = ILD_BLEND25;
inline constexpr unsigned ILD_SELECTED = ILD_BLEND50;

inline constexpr COLORREF CLR_NONE = 0xFFFFFFFF;

HIMAGELIST ImageList_Create(int cx, int cy, unsigned flags, int initial, int grow);
bool ImageList_Destroy(HIMAGELIST list);
// Cuts the bitmap into cells of the list's width from the left (rows past the
// cell height are ignored); a set mask pixel marks a transparent pixel.
// Returns the index of the first new image, -1 on failure.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// As ImageList_Add; pixels of the mask colour become transparent.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
bool ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask);
// index -1 appends; the icon is scaled to the cell. Returns the index, -1 on failure.
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
inline int ImageList_AddIcon(HIMAGELIST list, HICON icon) {
  return ImageList_ReplaceIcon(list, -1, icon);
}
HICON ImageList_GetIcon(HIMAGELIST list, int index, unsigned flags);  // DestroyIcon it
bool ImageList_Remove(HIMAGELIST list, int index);  // -1 removes all
int ImageList_GetImageCount(HIMAGELIST list);
bool ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// CLR_NONE (the default): masked pixels are left alone when drawing.
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color);
COLORREF ImageList_GetBkColor(HIMAGELIST list);
// ILD_SELECTED and ILD_FOCUS blend the image with the highlight colour
// (50 % and 25 %); ILD_MASK draws the mask (white transparent, black opaque).
bool ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, unsigned style);
// dx, dy: the part of the cell drawn (0 = whole); bk CLR_DEFAULT = the list's.
bool ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int dx, int dy,
                      COLORREF bk, COLORREF fg, unsigned style);

}  // namespace plat
