// The header control (class "SysHeader32"): a row of column titles, each
// with text, an optional image of the header's image list (left of the text
// or, with HDF_BITMAP_ON_RIGHT, right of it) and a width the user drags at
// the divider. It tells its parent (a list view in report view, or any
// window) about taps and tracking:
//   a tap on an item (HDS_BUTTONS)      HDN_ITEMCLICK
//   stylus down on a divider            HDN_BEGINTRACK (TRUE refuses), then
//                                       HDN_TRACK per move and HDN_ENDTRACK
//                                       with the new width on the lift; the
//                                       width itself changes with
//                                       HDN_ITEMCHANGING / HDN_ITEMCHANGED
//   a double tap on a divider           HDN_DIVIDERDBLCLICK
// The notifications come in the wide form (the codes of both forms are
// declared). Widths are pixels. Call from the window's thread.
#pragma once
#include "platform/drawing/ImageList.h"
#include "platform/controls/CommonControlClasses.h"
#include "platform/windows/WinTypes.h"

namespace plat {

inline constexpr DWORD HDS_HORZ = 0x0000;
inline constexpr DWORD HDS_BUTTONS = 0x0002;
inline constexpr DWORD HDS_HIDDEN = 0x0008;

struct HDITEMW {
  UINT mask;
  int cxy;
  char16_t* pszText;
  HBITMAP hbm;
  int cchTextMax;
  int fmt;
  LPARAM lParam;
  int iImage;
  int iOrder;
};
inline constexpr UINT HDI_WIDTH = 0x0001;
inline constexpr UINT HDI_HEIGHT = HDI_WIDTH;
inline constexpr UINT HDI_TEXT = 0x0002;
inline constexpr UINT HDI_FORMAT = 0x0004;
inline constexpr UINT HDI_LPARAM = 0x0008;
inline constexpr UINT HDI_BITMAP = 0x0010;
inline constexpr UINT HDI_IMAGE = 0x0020;
inline constexpr UINT HDI_ORDER = 0x0080;

inline constexpr int HDF_LEFT = 0x0000;
inline constexpr int HDF_RIGHT = 0x0001;
inline constexpr int HDF_CENTER = 0x0002;
inline constexpr int HDF_JUSTIFYMASK = 0x0003;
inline constexpr int HDF_IMAGE = 0x0800;
inline constexpr int HDF_BITMAP_ON_RIGHT = 0x1000;
inline constexpr int HDF_BITMAP = 0x2000;
inline constexpr int HDF_STRING = 0x4000;
inline constexpr int HDF_OWNERDRAW = 0x8000;

struct HDLAYOUT {
  RECT* prc;
  WINDOWPOS* pwpos;
};

struct HDHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
};
inline constexpr UINT HHT_NOWHERE = 0x0001;
inline constexpr UINT HHT_ONHEADER = 0x0002;
inline constexpr UINT HHT_ONDIVIDER = 0x0004;

inline constexpr UINT HDM_FIRST = 0x1200;
inline constexpr UINT HDM_GETITEMCOUNT = HDM_FIRST + 0;
inline constexpr UINT HDM_DELETEITEM = HDM_FIRST + 2;
inline constexpr UINT HDM_LAYOUT = HDM_FIRST + 5;
inline constexpr UINT HDM_HITTEST = HDM_FIRST + 6;
inline constexpr UINT HDM_GETITEMRECT = HDM_FIRST + 7;
inline constexpr UINT HDM_SETIMAGELIST = HDM_FIRST + 8;
inline constexpr UINT HDM_GETIMAGELIST = HDM_FIRST + 9;
inline constexpr UINT HDM_INSERTITEMW = HDM_FIRST + 10;
inline constexpr UINT HDM_GETITEMW = HDM_FIRST + 11;
inline constexpr UINT HDM_SETITEMW = HDM_FIRST + 12;

struct NMHEADERW {
  NMHDR hdr;
  int iItem;
  int iButton;
  HDITEMW* pitem;
};

inline constexpr UINT HDN_FIRST = 0u - 300u;
inline constexpr UINT HDN_ITEMCHANGINGA = HDN_FIRST - 0;
inline constexpr UINT HDN_ITEMCHANGEDA = HDN_FIRST - 1;
inline constexpr UINT HDN_ITEMCLICKA = HDN_FIRST - 2;
inline constexpr UINT HDN_ITEMDBLCLICKA = HDN_FIRST - 3;
inline constexpr UINT HDN_DIVIDERDBLCLICKA = HDN_FIRST - 5;
inline constexpr UINT HDN_BEGINTRACKA = HDN_FIRST - 6;
inline constexpr UINT HDN_ENDTRACKA = HDN_FIRST - 7;
inline constexpr UINT HDN_TRACKA = HDN_FIRST - 8;
inline constexpr UINT HDN_ITEMCHANGINGW = HDN_FIRST - 20;
inline constexpr UINT HDN_ITEMCHANGEDW = HDN_FIRST - 21;
inline constexpr UINT HDN_ITEMCLICKW = HDN_FIRST - 22;
inline constexpr UINT HDN_ITEMDBLCLICKW = HDN_FIRST - 23;
inline constexpr UINT HDN_DIVIDERDBLCLICKW = HDN_FIRST - 25;
inline constexpr UINT HDN_BEGINTRACKW = HDN_FIRST - 26;
inline constexpr UINT HDN_ENDTRACKW = HDN_FIRST - 27;
inline constexpr UINT HDN_TRACKW = HDN_FIRST - 28;
inline constexpr UINT HDN_ITEMCHANGING = HDN_ITEMCHANGINGW;
inline constexpr UINT HDN_ITEMCHANGED = HDN_ITEMCHANGEDW;
inline constexpr UINT HDN_ITEMCLICK = HDN_ITEMCLICKW;
inline constexpr UINT HDN_DIVIDERDBLCLICK = HDN_DIVIDERDBLCLICKW;
inline constexpr UINT HDN_BEGINTRACK = HDN_BEGINTRACKW;
inline constexpr UINT HDN_ENDTRACK = HDN_ENDTRACKW;
inline constexpr UINT HDN_TRACK = HDN_TRACKW;

// The header's height for a font: one text line and a margin (the images of
// its list are fitted to it).
int HeaderHeightFor(HWND header);

}  // namespace plat
