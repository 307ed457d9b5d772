// Edges, frame controls and gradients: the 3-D lines, scroll arrows, check
// and radio marks, and the colour ramps that window frames, scroll bars and
// the shell's bars are drawn with. UI thread only, like every context.
#pragma once
#include <cstdint>

#include "platform/drawing/GdiTypes.h"

namespace plat {

// DrawEdge: edge kinds (outer | inner) and the sides and options drawn.
inline constexpr unsigned BDR_RAISEDOUTER = 0x0001;
inline constexpr unsigned BDR_SUNKENOUTER = 0x0002;
inline constexpr unsigned BDR_RAISEDINNER = 0x0004;
inline constexpr unsigned BDR_SUNKENINNER = 0x0008;
inline constexpr unsigned EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
inline constexpr unsigned EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
inline constexpr unsigned EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
inline constexpr unsigned EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
inline constexpr unsigned BF_LEFT = 0x0001;
inline constexpr unsigned BF_TOP = 0x0002;
inline constexpr unsigned BF_RIGHT = 0x0004;
inline constexpr unsigned BF_BOTTOM = 0x0008;
inline constexpr unsigned BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
inline constexpr unsigned BF_MIDDLE = 0x0800;  // fill the inside with the button face
inline constexpr unsigned BF_SOFT = 0x1000;
inline constexpr unsigned BF_ADJUST = 0x2000;  // shrink the rectangle by what was drawn
inline constexpr unsigned BF_FLAT = 0x4000;
inline constexpr unsigned BF_MONO = 0x8000;
// Draws up to two one-pixel rings in the 3-D colours. False for a null
// context or rectangle.
bool DrawEdge(HDC dc, RECT* rect, unsigned edge, unsigned flags);

// DrawFrameControl: a button, caption button or scroll-bar part.
inline constexpr unsigned DFC_CAPTION = 1;
inline constexpr unsigned DFC_SCROLL = 3;
inline constexpr unsigned DFC_BUTTON = 4;
inline constexpr unsigned DFCS_CAPTIONCLOSE = 0x0000;
inline constexpr unsigned DFCS_CAPTIONOKBTN = 0x0080;  // the phone's caption OK
inline constexpr unsigned DFCS_SCROLLUP = 0x0000;
inline constexpr unsigned DFCS_SCROLLDOWN = 0x0001;
inline constexpr unsigned DFCS_SCROLLLEFT = 0x0002;
inline constexpr unsigned DFCS_SCROLLRIGHT = 0x0003;
inline constexpr unsigned DFCS_BUTTONCHECK = 0x0000;
inline constexpr unsigned DFCS_BUTTONRADIO = 0x0004;
inline constexpr unsigned DFCS_BUTTONPUSH = 0x0010;
inline constexpr unsigned DFCS_INACTIVE = 0x0100;
inline constexpr unsigned DFCS_PUSHED = 0x0200;
inline constexpr unsigned DFCS_CHECKED = 0x0400;
inline constexpr unsigned DFCS_FLAT = 0x4000;
inline constexpr unsigned DFCS_MONO = 0x8000;
bool DrawFrameControl(HDC dc, RECT* rect, unsigned type, unsigned state);

// GradientFill: rectangles whose colour runs from one vertex's to the
// other's, left to right or top to bottom. Colours are 16-bit per channel
// (the high byte counts).
using COLOR16 = uint16_t;
struct TRIVERTEX {
  int32_t x;
  int32_t y;
  COLOR16 Red;
  COLOR16 Green;
  COLOR16 Blue;
  COLOR16 Alpha;
};
struct GRADIENT_RECT {
  uint32_t UpperLeft;
  uint32_t LowerRight;
};
inline constexpr uint32_t GRADIENT_FILL_RECT_H = 0;
inline constexpr uint32_t GRADIENT_FILL_RECT_V = 1;
// False for bad indices, a mode other than the two rectangle fills, or a
// null context.
bool GradientFill(HDC dc, const TRIVERTEX* vertices, uint32_t vertexCount, const void* mesh, uint32_t meshCount,
                  uint32_t mode);
// One rectangle from one colour to another (what the frames use).
bool FillGradient(HDC dc, const RECT& r, COLORREF from, COLORREF to, bool vertical);

}  // namespace plat
