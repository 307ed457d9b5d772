// Edges, frame controls and gradients on a memory context.
#include "platform/drawing/GdiFrames.h"

#include <gtest/gtest.h>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/SystemColors.h"

namespace plat {
namespace {

// Test surface: a memory context with its own bitmap, filled white so that a pixel the code under
// test left alone reads back as RGB(255, 255, 255).
struct Canvas {
  Canvas(int w, int h) {
    dc = CreateCompatibleDC(nullptr);
    bm = CreateCompatibleBitmap(dc, w, h);
    old = SelectObject(dc, bm);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Canvas() {
    // The first bitmap goes back in before the delete, because DeleteObject refuses a bitmap that
    // is still selected.
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  HDC dc;
  HBITMAP bm;
  HGDIOBJ old;
};

TEST(GdiFrames, EdgesDrawTheirRingsAndAdjust) {
  Canvas c(40, 40);
  RECT r{0, 0, 40, 40};
  ASSERT_TRUE(DrawEdge(c.dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST));
  // Two one-pixel rings were drawn and BF_ADJUST moves each side in by both: 0 becomes 2 and 40
  // becomes 38.
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.bottom, 38);
  EXPECT_EQ(GetPixel(c.dc, 0, 5), GetSysColor(COLOR_BTNSHADOW));      // outer, top-left
  EXPECT_EQ(GetPixel(c.dc, 39, 5), GetSysColor(COLOR_BTNHIGHLIGHT));  // outer, bottom-right
  EXPECT_EQ(GetPixel(c.dc, 1, 5), GetSysColor(COLOR_3DDKSHADOW));     // inner
  EXPECT_EQ(GetPixel(c.dc, 20, 20), RGB(255, 255, 255));              // inside untouched
  // A single outer ring with BF_MIDDLE: the pixel at (5, 5) is well inside it, so it must show the
  // face colour and not the white canvas.
  RECT mid{0, 0, 10, 10};
  DrawEdge(c.dc, &mid, BDR_RAISEDOUTER, BF_RECT | BF_MIDDLE);
  EXPECT_EQ(GetPixel(c.dc, 5, 5), GetSysColor(COLOR_BTNFACE));
  EXPECT_FALSE(DrawEdge(nullptr, &r, EDGE_RAISED, BF_RECT));
}

TEST(GdiFrames, GradientsRunBetweenTheVertexColours) {
  // With 101 columns, column 50 is the exact middle of 0 to 100, so red and blue should both be
  // near half of 255 there.
  Canvas c(101, 20);
  TRIVERTEX v[2] = {{0, 0, 0xFF00, 0, 0, 0}, {101, 20, 0, 0, 0xFF00, 0}};
  GRADIENT_RECT g{0, 1};
  ASSERT_TRUE(GradientFill(c.dc, v, 2, &g, 1, GRADIENT_FILL_RECT_H));
  EXPECT_EQ(GetPixel(c.dc, 0, 10), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(c.dc, 100, 10), RGB(0, 0, 255));
  COLORREF mid = GetPixel(c.dc, 50, 10);
  EXPECT_NEAR(GetRValue(mid), 128, 2);
  EXPECT_NEAR(GetBValue(mid), 128, 2);
  ASSERT_TRUE(GradientFill(c.dc, v, 2, &g, 1, GRADIENT_FILL_RECT_V));
  EXPECT_EQ(GetPixel(c.dc, 50, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(c.dc, 50, 19), RGB(0, 0, 255));
  // Only vertices 0 and 1 exist, so index 2 must be refused.
  GRADIENT_RECT bad{0, 2};
  EXPECT_FALSE(GradientFill(c.dc, v, 2, &bad, 1, GRADIENT_FILL_RECT_H));
  EXPECT_FALSE(GradientFill(c.dc, v, 2, &g, 1, 2));  // triangles are not drawn
}

TEST(GdiFrames, FrameControlsDrawTheirMarks) {
  Canvas c(30, 30);
  RECT r{0, 0, 30, 30};
  ASSERT_TRUE(DrawFrameControl(c.dc, &r, DFC_SCROLL, DFCS_SCROLLUP));
  EXPECT_EQ(GetPixel(c.dc, 15, 15), GetSysColor(COLOR_BTNTEXT));  // the arrow
  EXPECT_EQ(GetPixel(c.dc, 3, 25), GetSysColor(COLOR_BTNFACE));
  // Same rectangle and arrow as before, so the pixel at (15, 15) must change from the text colour
  // to the grey one.
  ASSERT_TRUE(DrawFrameControl(c.dc, &r, DFC_SCROLL, DFCS_SCROLLUP | DFCS_INACTIVE));
  EXPECT_EQ(GetPixel(c.dc, 15, 15), GetSysColor(COLOR_GRAYTEXT));
  ASSERT_TRUE(DrawFrameControl(c.dc, &r, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED));
  EXPECT_EQ(GetPixel(c.dc, 0, 0), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_FALSE(DrawFrameControl(c.dc, &r, 99, 0));
}

}  // namespace
}  // namespace plat
