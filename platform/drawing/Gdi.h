// Device contexts, drawing objects, shapes and bit-block transfers on 32-bit
// surfaces, in the form the phone's drawing calls have. Coordinates are
// logical: device = logical + the context's origin + its viewport origin.
// Every call draws only inside the context's clip area. Calls on one context
// and its objects belong to one thread (the UI thread); stock objects are
// shared and never deleted.
#pragma once
#include <cstdint>

#include "platform/drawing/GdiTypes.h"

namespace plat {

class Region;
class Surface;

// Stock objects.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_GUI_FONT = 17;
HGDIOBJ GetStockObject(int which);  // null for an unknown index

// Pens. Dashes: PS_DASH 6 on / 3 off, PS_DOT 1 on / 1 off, PS_DASHDOT 6-3-1-3,
// PS_DASHDOTDOT 6-3-1-3-1-3 pixels, scaled by the width for wide pens. Pens
// wider than 1 have round ends, so a zero-length stroke is a round dot.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_DASHDOTDOT = 4;
inline constexpr int PS_NULL = 5;
inline constexpr int PS_INSIDEFRAME = 6;
struct LOGPEN {
  uint32_t lopnStyle;
  POINT lopnWidth;  // x is the width
  COLORREF lopnColor;
};
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* lp);

// Brushes. A pattern brush tiles its bitmap from the brush origin.
inline constexpr uint32_t BS_SOLID = 0;
inline constexpr uint32_t BS_NULL = 1;
inline constexpr uint32_t BS_PATTERN = 3;
struct LOGBRUSH {
  uint32_t lbStyle;
  COLORREF lbColor;
  uintptr_t lbHatch;
};
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bitmap);  // copies the bitmap
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);

// Bitmaps. All are kept as 32-bit pixels except DIB sections, which keep the
// layout their header asks for (24 or 32 bits, bottom-up for a positive height)
// in memory the caller may read and write through *bits.
struct BITMAP {
  int32_t bmType;
  int32_t bmWidth;
  int32_t bmHeight;
  int32_t bmWidthBytes;
  uint16_t bmPlanes;
  uint16_t bmBitsPixel;
  void* bmBits;  // DIB sections only
};
inline constexpr uint32_t BI_RGB = 0;
inline constexpr uint32_t BI_BITFIELDS = 3;
struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;  // > 0 bottom-up, < 0 top-down
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
struct RGBQUAD {
  uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
inline constexpr uint32_t DIB_RGB_COLORS = 0;

// bpp 1, 24 or 32; bits (top-down rows padded to 16 bits, may be null) are copied.
HBITMAP CreateBitmap(int width, int height, unsigned planes, unsigned bpp, const void* bits);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);  // black
// 24- and 32-bit BI_RGB only; null (ERROR_INVALID_PARAMETER) otherwise.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, uint32_t usage, void** bits,
                         void* section, uint32_t offset);
bool GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size);

// Regions as handles.
inline constexpr int ERROR_REGION = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* r);
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
int GetRgnBox(HRGN rgn, RECT* box);
bool PtInRegion(HRGN rgn, int x, int y);
bool SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
int OffsetRgn(HRGN rgn, int dx, int dy);
// The region a handle holds, for the window layer (update regions).
const Region* RegionOf(HRGN rgn);
Region* MutableRegionOf(HRGN rgn);

// Objects in general. DeleteObject refuses stock objects and objects selected
// into a context (false); GetObject fills BITMAP, LOGPEN, LOGBRUSH or LOGFONT.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);  // the previous object, null on failure
bool DeleteObject(HGDIOBJ obj);
int GetObject(HGDIOBJ obj, int size, void* out);
HGDIOBJ GetCurrentObject(HDC dc, unsigned type);
inline constexpr unsigned OBJ_PEN = 1;
inline constexpr unsigned OBJ_BRUSH = 2;
inline constexpr unsigned OBJ_FONT = 6;
inline constexpr unsigned OBJ_BITMAP = 7;

// Contexts. A memory context draws on the bitmap selected into it (a 1 x 1
// bitmap until then). Contexts on a surface (the screen) come from
// WindowDc.h.
HDC CreateCompatibleDC(HDC dc);  // dc may be null
bool DeleteDC(HDC dc);
int SaveDC(HDC dc);  // level, 0 on failure
bool RestoreDC(HDC dc, int level);  // level < 0: relative

inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
int GetDeviceCaps(HDC dc, int index);  // the screen is 192 dots per inch

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);

// Mix modes for pens and brush fills of shapes.
inline constexpr int R2_BLACK = 1;
inline constexpr int R2_NOTMERGEPEN = 2;
inline constexpr int R2_MASKNOTPEN = 3;
inline constexpr int R2_NOTCOPYPEN = 4;
inline constexpr int R2_MASKPENNOT = 5;
inline constexpr int R2_NOT = 6;
inline constexpr int R2_XORPEN = 7;
inline constexpr int R2_NOTMASKPEN = 8;
inline constexpr int R2_MASKPEN = 9;
inline constexpr int R2_NOTXORPEN = 10;
inline constexpr int R2_NOP = 11;
inline constexpr int R2_MERGENOTPEN = 12;
inline constexpr int R2_COPYPEN = 13;
inline constexpr int R2_MERGEPENNOT = 14;
inline constexpr int R2_MERGEPEN = 15;
inline constexpr int R2_WHITE = 16;
int SetROP2(HDC dc, int mode);  // previous mode, 0 on failure
int GetROP2(HDC dc);

bool SetViewportOrgEx(HDC dc, int x, int y, POINT* old);
bool GetViewportOrgEx(HDC dc, POINT* org);
bool SetBrushOrgEx(HDC dc, int x, int y, POINT* old);

// Clipping (logical coordinates in, logical box out).
int GetClipBox(HDC dc, RECT* box);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
// rgn is relative to the window's client origin (the viewport origin does not
// apply); null removes the clip region.
int SelectClipRgn(HDC dc, HRGN rgn);
bool PtVisible(HDC dc, int x, int y);

// Shapes. Rectangle and Ellipse fill with the brush and outline with the pen,
// touching every pixel once, so an XOR shape drawn twice leaves no trace.
bool MoveToEx(HDC dc, int x, int y, POINT* old);
bool LineTo(HDC dc, int x, int y);  // thin pens leave the end point out
bool GetCurrentPositionEx(HDC dc, POINT* p);
bool Polyline(HDC dc, const POINT* pts, int count);
bool Polygon(HDC dc, const POINT* pts, int count);
bool Rectangle(HDC dc, int left, int top, int right, int bottom);
bool Ellipse(HDC dc, int left, int top, int right, int bottom);
bool RoundRect(HDC dc, int left, int top, int right, int bottom, int ew, int eh);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);  // CLR_INVALID outside the clip area

// A brush value from 1 to 31 is a system colour index + 1, as the window
// class background brushes are given.
int FillRect(HDC dc, const RECT* r, HBRUSH brush);
// Several rectangles with one brush: one look at the clip area for all.
int FillRects(HDC dc, const RECT* rects, int count, HBRUSH brush);
int FrameRect(HDC dc, const RECT* r, HBRUSH brush);
bool InvertRect(HDC dc, const RECT* r);
bool DrawFocusRect(HDC dc, const RECT* r);  // dotted, XOR: twice leaves no trace

// Raster operations: the result bit for pattern P, source S, destination D is
// bit (P<<2 | S<<1 | D) of the code's third byte; every ternary code works.
inline constexpr uint32_t SRCCOPY = 0x00CC0020;
inline constexpr uint32_t SRCPAINT = 0x00EE0086;
inline constexpr uint32_t SRCAND = 0x008800C6;
inline constexpr uint32_t SRCINVERT = 0x00660046;
inline constexpr uint32_t SRCERASE = 0x00440328;
inline constexpr uint32_t NOTSRCCOPY = 0x00330008;
inline constexpr uint32_t NOTSRCERASE = 0x001100A6;
inline constexpr uint32_t MERGECOPY = 0x00C000CA;
inline constexpr uint32_t MERGEPAINT = 0x00BB0226;
inline constexpr uint32_t PATCOPY = 0x00F00021;
inline constexpr uint32_t PATPAINT = 0x00FB0A09;
inline constexpr uint32_t PATINVERT = 0x005A0049;
inline constexpr uint32_t DSTINVERT = 0x00550009;
inline constexpr uint32_t BLACKNESS = 0x00000042;
inline constexpr uint32_t WHITENESS = 0x00FF0062;

bool PatBlt(HDC dc, int x, int y, int w, int h, uint32_t rop);
bool BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, uint32_t rop);
// Nearest-pixel scaling.
bool StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                uint32_t rop);
// Copies the source pixels that are not the transparent colour. src may be a
// context or, through the second form, a bitmap.
bool TransparentImage(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw,
                      int sh, COLORREF transparent);
bool TransparentImage(HDC dst, int x, int y, int w, int h, HBITMAP src, int sx, int sy, int sw,
                      int sh, COLORREF transparent);
inline bool TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw,
                           int sh, COLORREF transparent) {
  return TransparentImage(dst, x, y, w, h, src, sx, sy, sw, sh, transparent);
}
// Source rectangle in DIB coordinates counted from the top row. Returns the
// number of lines drawn, 0 on failure.
int StretchDIBits(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                  const void* bits, const BITMAPINFO* info, uint32_t usage, uint32_t rop);
int SetDIBitsToDevice(HDC dc, int x, int y, int w, int h, int sx, int sy, unsigned startScan,
                      unsigned lines, const void* bits, const BITMAPINFO* info, uint32_t usage);

// Icons: a colour bitmap with a mask (a set mask bit is transparent).
struct ICONINFO {
  bool fIcon;
  uint32_t xHotspot, yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
};
HICON CreateIconIndirect(const ICONINFO* info);  // copies both bitmaps
bool DestroyIcon(HICON icon);
bool GetIconInfo(HICON icon, ICONINFO* info);  // new bitmaps the caller deletes
inline constexpr unsigned DI_MASK = 1;
inline constexpr unsigned DI_IMAGE = 2;
inline constexpr unsigned DI_NORMAL = 3;
bool DrawIcon(HDC dc, int x, int y, HICON icon);
bool DrawIconEx(HDC dc, int x, int y, HICON icon, int w, int h, unsigned step, HBRUSH flicker,
                unsigned flags);

}  // namespace plat
