// Pixel checks of shapes, pens, clipping and transfers on small bitmaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/Region.h"
#include "platform/drawing/Screen.h"
#include "platform/drawing/Surface.h"
#include "platform/drawing/SystemColors.h"
#include "platform/drawing/WindowDc.h"

namespace plat {
namespace {

// Draws into small memory bitmaps, or straight into a Surface, and compares the pixels with sets
// or formulas the tests work out for themselves. Most tests use a Canvas, which starts white so
// that any other colour shows what was drawn. Its reads go through GetPixel, which obeys clip and
// origin, so tests reset both before they look at the result. Pens and brushes are selected out
// before deletion, because a selected object is not deleted. The tests of screen and system
// colours change state shared by the whole process and put it back at the end.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// A white memory context of the given size.
class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h) {
    dc_ = CreateCompatibleDC(nullptr);
    bm_ = CreateCompatibleBitmap(dc_, w, h);
    // The bitmap that was selected before is kept so that the destructor can put it back.
    old_ = SelectObject(dc_, bm_);
    RECT r{0, 0, w, h};
    FillRect(dc_, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Canvas() {
    // The order matters: the bitmap has to leave the context first, since DeleteObject refuses an
    // object that is still selected.
    SelectObject(dc_, old_);
    DeleteObject(bm_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bm_; }
  // Outside the clip this yields CLR_INVALID, which is not white, so Inked would count such pixels
  // as drawn.
  COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }
  // Pixels that are not white.
  std::set<std::pair<int, int>> Inked() const {
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x)
        if (at(x, y) != kWhite) s.insert({x, y});
    return s;
  }
  // Row by row from the top left, so two snapshots of one canvas can be compared as a whole.
  std::vector<COLORREF> Snapshot() const {
    std::vector<COLORREF> v;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) v.push_back(at(x, y));
    return v;
  }

 private:
  int w_, h_;
  HDC dc_;
  HBITMAP bm_;
  HGDIOBJ old_;
};

TEST(GdiShapes, ThinLineLeavesEndPointOutAndWideLineHasRoundEnds) {
  Canvas c(40, 40);
  MoveToEx(c.dc(), 2, 5, nullptr);
  LineTo(c.dc(), 10, 5);
  for (int x = 2; x < 10; ++x) EXPECT_EQ(c.at(x, 5), kBlack) << x;
  EXPECT_EQ(c.at(10, 5), kWhite);
  EXPECT_EQ(c.at(1, 5), kWhite);

  Canvas w(40, 40);
  HPEN pen = CreatePen(PS_SOLID, 5, kRed);
  HGDIOBJ old = SelectObject(w.dc(), pen);
  MoveToEx(w.dc(), 10, 20, nullptr);
  LineTo(w.dc(), 30, 20);
  SelectObject(w.dc(), old);
  // Succeeds only because the line before selected the pen out.
  EXPECT_TRUE(DeleteObject(pen));
  // 5 pixels thick, centred on row 20.
  for (int y = 18; y <= 22; ++y) EXPECT_EQ(w.at(20, y), kRed) << y;
  EXPECT_EQ(w.at(20, 17), kWhite);
  EXPECT_EQ(w.at(20, 23), kWhite);
  // Round ends reach half the width past both end points, not at the corners.
  EXPECT_EQ(w.at(8, 20), kRed);
  EXPECT_EQ(w.at(32, 20), kRed);
  EXPECT_EQ(w.at(33, 20), kWhite);
  EXPECT_EQ(w.at(8, 18), kWhite);
}

TEST(GdiShapes, DashedPensFollowTheirPattern) {
  struct Case {
    int style, width;
    // Columns on row 8 that must be black and white respectively. The line starts at column 0, so
    // a column is also the position in the pattern.
    std::vector<int> onAt, offAt;
  };
  // For the thin dash of 6 on and 3 off, columns 0 to 5 are on, 6 to 8 off, 9 to 14 on and 15 to
  // 17 off, so the lists test both ends of several dashes.
  const Case cases[] = {
      {PS_DASH, 1, {0, 5, 9, 14, 18}, {6, 7, 8, 15, 17}},
      {PS_DOT, 1, {0, 2, 4, 20}, {1, 3, 5, 21}},
      // Wide dashes scale with the width: 12 on, 6 off.
      {PS_DASH, 2, {2, 11, 20}, {13, 16}},
  };
  for (const Case& k : cases) {
    Canvas c(64, 16);
    HPEN pen = CreatePen(k.style, k.width, kBlack);
    HGDIOBJ old = SelectObject(c.dc(), pen);
    MoveToEx(c.dc(), 0, 8, nullptr);
    LineTo(c.dc(), 40, 8);
    SelectObject(c.dc(), old);
    DeleteObject(pen);
    for (int x : k.onAt) EXPECT_EQ(c.at(x, 8), kBlack) << k.style << "/" << k.width << " x=" << x;
    for (int x : k.offAt) EXPECT_EQ(c.at(x, 8), kWhite) << k.style << "/" << k.width << " x=" << x;
  }
}

// Thin dashed lines start their pattern at the first point whichever way
// they run, leave the end point out, and under XOR touch each pixel once.
TEST(GdiShapes, ThinDashedLinesRunThePatternFromTheirStart) {
  struct Case {
    int style;
    POINT from, to;
    std::vector<int> pattern;  // on, off, ...
  };
  const Case cases[] = {
      {PS_DASHDOT, {2, 5}, {40, 5}, {6, 3, 1, 3}},
      {PS_DASHDOT, {40, 5}, {2, 5}, {6, 3, 1, 3}},
      {PS_DASHDOTDOT, {45, 9}, {0, 9}, {6, 3, 1, 3, 1, 3}},
      {PS_DOT, {3, 0}, {3, 15}, {1, 1}},
      {PS_DASH, {20, 14}, {20, 1}, {6, 3}},
      {PS_SOLID, {30, 2}, {5, 2}, {}},
  };
  for (const Case& k : cases) {
    // Copying shows which pixels are reached, and XOR shows how often: a pixel touched twice turns
    // white again and drops out of the set.
    for (int rop : {R2_COPYPEN, R2_XORPEN}) {
      Canvas c(48, 16);
      // White XOR white is black, so both modes ink the same pixels on the white canvas and share
      // one expected set.
      HPEN pen = CreatePen(k.style, 1, rop == R2_XORPEN ? kWhite : kBlack);
      HGDIOBJ old = SelectObject(c.dc(), pen);
      SetROP2(c.dc(), rop);
      MoveToEx(c.dc(), k.from.x, k.from.y, nullptr);
      LineTo(c.dc(), k.to.x, k.to.y);
      SelectObject(c.dc(), old);
      DeleteObject(pen);
      int period = 0;
      for (int p : k.pattern) period += p;
      const int dx = k.to.x > k.from.x ? 1 : k.to.x < k.from.x ? -1 : 0;
      const int dy = k.to.y > k.from.y ? 1 : k.to.y < k.from.y ? -1 : 0;
      // The number of steps equals the number of pixels, as the end point is left out. All lines
      // here are horizontal or vertical, so the longer side is the length.
      const int n = std::max(std::abs(k.to.x - k.from.x), std::abs(k.to.y - k.from.y));
      std::set<std::pair<int, int>> expected;
      for (int i = 0; i < n; ++i) {
        bool on = true;
        if (period) {
          // Walks the pattern for each pixel, independently of the runs used in drawing. For {6,
          // 3, 1, 3} and i = 10, m falls to 4, 1 and 0 and stops in entry 3, which is off.
          int m = i % period;
          size_t j = 0;
          while (m >= k.pattern[j]) m -= k.pattern[j++];
          on = j % 2 == 0;
        }
        if (on) expected.insert({k.from.x + dx * i, k.from.y + dy * i});
      }
      EXPECT_EQ(c.Inked(), expected) << k.style << " from " << k.from.x << "," << k.from.y << " rop " << rop;
    }
  }
}

// A one-colour fill through a clip of several rectangles reaches exactly
// the rectangle's part inside the clip.
TEST(GdiShapes, FillRectCoversTheRectangleInsideAClipOfManyParts) {
  Canvas c(40, 24);
  // A hole inside the area, a strip cutting it from top to bottom and a notch at its left edge, so
  // the fill has to be pieced together from several clip rectangles.
  ExcludeClipRect(c.dc(), 10, 4, 20, 12);
  ExcludeClipRect(c.dc(), 25, 0, 27, 24);
  ExcludeClipRect(c.dc(), 0, 18, 6, 20);
  HBRUSH red = CreateSolidBrush(kRed);
  const RECT area{3, 2, 36, 22};
  FillRect(c.dc(), &area, red);
  DeleteObject(red);
  // The clip is dropped before reading, because GetPixel would answer CLR_INVALID in the excluded
  // parts instead of the white expected there.
  SelectClipRgn(c.dc(), nullptr);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool inArea = x >= 3 && x < 36 && y >= 2 && y < 22;
      const bool excluded = (x >= 10 && x < 20 && y >= 4 && y < 12) || (x >= 25 && x < 27) ||
                            (x < 6 && y >= 18 && y < 20);
      ASSERT_EQ(c.at(x, y), inArea && !excluded ? kRed : kWhite) << x << "," << y;
    }
}

// Fills of whole rows, long rows and short ones reach exactly their pixels
// in either row order, and clear the fourth byte of those pixels only.
TEST(GdiShapes, FillsReachTheirRowsInEitherRowOrder) {
  // The width is above the 64 pixels at which FillWords changes method. Whole rows and the
  // 68-pixel rows take the wide fill, and the 3-pixel rows the single-pixel loop.
  constexpr int kW = 70, kH = 8;
  struct Case {
    const char* name;
    RECT fill;
    RECT excluded;  // empty: no clip
  } cases[] = {
      {"whole rows", {0, 2, kW, 6}, {}},
      {"whole rows, cut", {0, 2, kW, 6}, {30, 3, 34, 5}},
      {"long rows", {1, 1, kW - 1, 7}, {}},
      {"short rows", {5, 0, 8, kH}, {}},
  };
  // A positive height puts the bottom row first in memory, a negative one the top row, so both
  // directions of stepping through the rows are tested.
  for (int height : {kH, -kH}) {
    for (const Case& k : cases) {
      BITMAPINFO bi{};
      bi.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
      void* bits = nullptr;
      HBITMAP bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
      ASSERT_NE(bm, nullptr);
      auto* words = static_cast<uint32_t*>(bits);
      // The non-zero fourth byte shows which pixels were stored to: a fill clears it, and the
      // neighbours must keep it.
      std::fill(words, words + kW * kH, 0xAB123456u);
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, bm);
      if (!IsRectEmpty(&k.excluded))
        ExcludeClipRect(dc, k.excluded.left, k.excluded.top, k.excluded.right, k.excluded.bottom);
      HBRUSH red = CreateSolidBrush(kRed);
      FillRect(dc, &k.fill, red);
      DeleteObject(red);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const POINT p{x, y};
          const bool in = PtInRect(&k.fill, p) && !PtInRect(&k.excluded, p);
          // Turns a picture row into its place in memory. In the bottom-up bitmap, row 0 is memory
          // row 7.
          const int memoryRow = height > 0 ? kH - 1 - y : y;
          // The memory is read directly and not through GetPixel, which would hide the fourth
          // byte. Red is 0x00FF0000 here, as the stored pixel has its channels in the opposite
          // order to a COLORREF.
          ASSERT_EQ(words[memoryRow * kW + x], in ? 0x00FF0000u : 0xAB123456u)
              << k.name << " " << height << " " << x << "," << y;
        }
      SelectObject(dc, old);
      DeleteDC(dc);
      DeleteObject(bm);
    }
  }
}

// A context draws within its clip as it stands at each call, whatever the
// clip was at the call before.
TEST(GdiShapes, EveryClipChangeBetweenTwoFillsIsFollowed) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, because none of the lambdas below captures anything.
    void (*change)(HDC);
    RECT red;  // what the second fill reaches
  } cases[] = {
      {"intersect", [](HDC dc) { IntersectClipRect(dc, 0, 0, 5, 10); }, {0, 0, 5, 10}},
      {"exclude", [](HDC dc) { ExcludeClipRect(dc, 0, 0, 5, 10); }, {5, 0, 20, 10}},
      {"region",
       [](HDC dc) {
         HRGN r = CreateRectRgn(10, 2, 20, 10);
         SelectClipRgn(dc, r);
         // The region is gone before the fill takes place, so the context must not depend on the
         // caller's handle.
         DeleteObject(r);
       },
       {10, 2, 20, 10}},
      {"cleared",
       [](HDC dc) {
         IntersectClipRect(dc, 0, 0, 5, 10);
         const RECT some{0, 0, 20, 10};
         // Drawing while the clip is narrow makes the context use it once. If that clip were kept,
         // the later red fill would stop at column 5.
         FillRect(dc, &some, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
         SelectClipRgn(dc, nullptr);
       },
       {0, 0, 20, 10}},
      {"restored",
       [](HDC dc) {
         const int saved = SaveDC(dc);
         IntersectClipRect(dc, 0, 0, 5, 10);
         const RECT some{0, 0, 20, 10};
         // Serves the same purpose as in the case above, but here RestoreDC has to bring the wider
         // clip back.
         FillRect(dc, &some, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
         RestoreDC(dc, saved);
       },
       {0, 0, 20, 10}},
  };
  for (const Case& k : cases) {
    Canvas c(20, 10);  // filled white once already
    k.change(c.dc());
    HBRUSH red = CreateSolidBrush(kRed);
    const RECT all{0, 0, 20, 10};
    FillRect(c.dc(), &all, red);
    DeleteObject(red);
    SelectClipRgn(c.dc(), nullptr);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 20; ++x) {
        // Every pixel outside the expected rectangle must still have the white of the canvas, so
        // filling too much fails as well as filling too little.
        const bool in = x >= k.red.left && x < k.red.right && y >= k.red.top && y < k.red.bottom;
        ASSERT_EQ(c.at(x, y), in ? kRed : kWhite) << k.name << " " << x << "," << y;
      }
  }
}

// A frame is the rectangle's outermost ring of pixels, clipped; a frame one
// pixel high or wide is a filled line.
TEST(GdiShapes, FrameRectDrawsTheOuterRingInsideTheClip) {
  // An ordinary frame, one a single row high, one a single column wide, and one of 2 by 2 pixels
  // that is all ring.
  const RECT frames[] = {{3, 2, 36, 22}, {5, 6, 30, 7}, {8, 1, 9, 20}, {2, 2, 4, 4}};
  for (const RECT& f : frames) {
    Canvas c(40, 24);
    // A strip from top to bottom and a band from side to side, so that rows and columns of the
    // larger frames are interrupted.
    ExcludeClipRect(c.dc(), 10, 0, 14, 24);
    ExcludeClipRect(c.dc(), 0, 10, 40, 12);
    HBRUSH red = CreateSolidBrush(kRed);
    FrameRect(c.dc(), &f, red);
    DeleteObject(red);
    SelectClipRgn(c.dc(), nullptr);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool inside = x >= f.left && x < f.right && y >= f.top && y < f.bottom;
        // True for the whole row or column beyond the frame too, which is why the check combines
        // it with inside.
        const bool ring = x == f.left || x == f.right - 1 || y == f.top || y == f.bottom - 1;
        const bool excluded = (x >= 10 && x < 14) || (y >= 10 && y < 12);
        ASSERT_EQ(c.at(x, y), inside && ring && !excluded ? kRed : kWhite)
            << f.left << "," << f.top << " " << x << "," << y;
      }
  }
}

TEST(GdiShapes, ZeroSizeEllipseWithWidePenIsARoundDot) {
  Canvas c(30, 30);
  HPEN pen = CreatePen(PS_SOLID, 5, kBlack);
  HBRUSH brush = CreateSolidBrush(kBlack);
  HGDIOBJ op = SelectObject(c.dc(), pen);
  HGDIOBJ ob = SelectObject(c.dc(), brush);
  // Both corners coincide, so the shape has no area and what appears comes from the pen alone,
  // with a radius of 2.5.
  Ellipse(c.dc(), 15, 15, 15, 15);
  SelectObject(c.dc(), op);
  SelectObject(c.dc(), ob);
  DeleteObject(pen);
  DeleteObject(brush);
  // Pixels whose centres lie within 2.5 of the centre of pixel (15, 15).
  std::set<std::pair<int, int>> expected;
  // Offsets are whole numbers, so a squared distance up to 6.25 means at most 6. That is a 5 by 5
  // square without its corners, where 4 + 4 = 8 is too far: 21 pixels.
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx)
      if (dx * dx + dy * dy <= 6) expected.insert({15 + dx, 15 + dy});
  EXPECT_EQ(c.Inked(), expected);
  EXPECT_EQ(expected.size(), 21u);
}

TEST(GdiShapes, EllipseAndRectangleStayInsideTheirBox) {
  Canvas c(30, 30);
  HBRUSH brush = CreateSolidBrush(kRed);
  HGDIOBJ ob = SelectObject(c.dc(), brush);
  // No pen is selected, so the outline comes from the one a new context starts with, and the
  // checks below expect it to be black.
  Ellipse(c.dc(), 5, 5, 15, 11);
  Rectangle(c.dc(), 18, 18, 25, 22);
  SelectObject(c.dc(), ob);
  DeleteObject(brush);
  for (auto [x, y] : c.Inked()) {
    bool inEllipse = x >= 5 && x < 15 && y >= 5 && y < 11;
    bool inRect = x >= 18 && x < 25 && y >= 18 && y < 22;
    EXPECT_TRUE(inEllipse || inRect) << x << "," << y;
  }
  EXPECT_EQ(c.at(10, 5), kBlack);  // outline at the top
  EXPECT_EQ(c.at(10, 8), kRed);    // fill inside
  EXPECT_EQ(c.at(18, 18), kBlack);
  // Right and bottom are exclusive, so the last corner of the box up to (25, 22) is (24, 21).
  EXPECT_EQ(c.at(24, 21), kBlack);
  EXPECT_EQ(c.at(21, 20), kRed);
}

// The pictogram selection mark: a pen and brush of the complement colour,
// XOR. White takes the highlight colour; drawing it again restores the cell.
TEST(GdiShapes, XorMarkTwiceLeavesTheOriginal) {
  Canvas c(24, 24);
  // A mix of white and varied colours, so restoring is tested on more than one value. The pixels
  // looked at below were chosen to be white, such as (2, 3), where 5 % 3 is not 0.
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) SetPixel(c.dc(), x, y, (x + y) % 3 ? kWhite : RGB(x * 10, y * 10, 77));
  std::vector<COLORREF> before = c.Snapshot();
  COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);
  // XOR with white subtracts a channel from 255, so the complement turns white into the highlight
  // colour. For a channel of 49 the pen has 206, and 255 XOR 206 is 49.
  COLORREF k = RGB(255 - GetRValue(hl), 255 - GetGValue(hl), 255 - GetBValue(hl));
  auto mark = [&] {
    // Width 0 is drawn as one pixel.
    HPEN pen = CreatePen(PS_SOLID, 0, k);
    HBRUSH brush = CreateSolidBrush(k);
    HGDIOBJ op = SelectObject(c.dc(), pen);
    HGDIOBJ ob = SelectObject(c.dc(), brush);
    // The earlier mode is kept and put back, so the mark leaves the context as it found it.
    int oldMode = SetROP2(c.dc(), R2_XORPEN);
    Rectangle(c.dc(), 2, 2, 20, 20);
    SetROP2(c.dc(), oldMode);
    SelectObject(c.dc(), op);
    SelectObject(c.dc(), ob);
    DeleteObject(pen);
    DeleteObject(brush);
  };
  mark();
  EXPECT_EQ(c.at(2, 3), hl);   // a white pixel of the border
  EXPECT_EQ(c.at(10, 12), hl);  // a white pixel inside
  EXPECT_EQ(c.at(1, 1), kWhite);
  mark();
  // The border and the inside are each touched once per mark, so two marks cancel in every pixel.
  EXPECT_EQ(c.Snapshot(), before);

  // The same with a wide pen and an ellipse, and with a dotted focus frame.
  HPEN wide = CreatePen(PS_SOLID, 4, kRed);
  HGDIOBJ op = SelectObject(c.dc(), wide);
  // Rectangle and Ellipse take the operation from the context. DrawFocusRect inverts by itself
  // whatever the mode is.
  SetROP2(c.dc(), R2_XORPEN);
  // The shapes overlap, but XOR does not depend on order, so drawing the whole group twice still
  // cancels out.
  for (int i = 0; i < 2; ++i) {
    Rectangle(c.dc(), 3, 3, 19, 17);
    Ellipse(c.dc(), 4, 4, 21, 15);
    RECT fr{1, 1, 22, 22};
    DrawFocusRect(c.dc(), &fr);
  }
  SelectObject(c.dc(), op);
  DeleteObject(wide);
  EXPECT_EQ(c.Snapshot(), before);
}

// The focus frame dots the pixels whose logical x + y is even, under an
// origin shifted by one and a clip area cut in two: a frame, a single row
// and a single column.
TEST(GdiShapes, FocusFrameDotsEvenPixelsInsideTheClip) {
  const RECT frames[] = {{2, 3, 18, 15}, {4, 5, 14, 6}, {9, 2, 10, 20}};
  for (const RECT& fr : frames) {
    SCOPED_TRACE(testing::Message() << fr.left << "," << fr.top << "," << fr.right << "," << fr.bottom);
    Canvas c(24, 24);
    // Moves logical x by one pixel, so the parity of device and logical coordinates differs. A
    // frame dotted by device position would ink the wrong half.
    SetViewportOrgEx(c.dc(), 1, 0, nullptr);
    // Given in logical coordinates while the origin is shifted, so it covers device columns 9 to
    // 12.
    ExcludeClipRect(c.dc(), 8, 0, 12, 24);  // logical
    DrawFocusRect(c.dc(), &fr);
    // Inked reads by logical position, so both the origin and the clip are reset to make that
    // equal to the bitmap position.
    SetViewportOrgEx(c.dc(), 0, 0, nullptr);
    SelectClipRgn(c.dc(), nullptr);
    std::set<std::pair<int, int>> want;
    for (int y = fr.top; y < fr.bottom; ++y)
      for (int x = fr.left; x < fr.right; ++x) {
        const bool edge = y == fr.top || y == fr.bottom - 1 || x == fr.left || x == fr.right - 1;
        // The choice uses logical coordinates, and the set holds bitmap positions, which lie one
        // to the right.
        if (edge && (x + y) % 2 == 0 && (x < 8 || x >= 12)) want.insert({x + 1, y});
      }
    EXPECT_EQ(c.Inked(), want);
  }
}

// Bitmaps made from the caller's bits: rows padded to 16 bits, the fourth
// byte of a 32-bit pixel ignored.
TEST(GdiShapes, BitmapsFromBitsReadEveryDepth) {
  struct Case {
    unsigned bpp;
    // A row takes 2 bytes at 1 bit per pixel, 10 at 24 bits, where 9 are padded by one, and 12 at
    // 32 bits.
    std::vector<uint8_t> bits;  // 3 x 2 pixels
  } cases[] = {
      {1, {0xA0, 0, 0x40, 0}},
      {24, {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}},
      {32, {0, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0x80, 0xFF, 0, 0, 1, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  const COLORREF colour[2][3] = {{RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)},
                                 {RGB(0, 0, 0), RGB(0, 0, 0), RGB(255, 255, 255)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bpp);
    HBITMAP b = CreateBitmap(3, 2, 1, c.bpp, c.bits.data());
    ASSERT_NE(b, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        // At one bit per pixel the leftmost pixel is the highest bit of the byte, and a set bit
        // reads as white. The other depths hold the same picture, so they share the table.
        const COLORREF want = c.bpp == 1 ? ((c.bits[y * 2] & (0x80 >> x)) ? RGB(255, 255, 255) : RGB(0, 0, 0))
                                         : colour[y][x];
        EXPECT_EQ(GetPixel(dc, x, y), want) << x << "," << y;
      }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(b);
  }
}

TEST(GdiShapes, PatternBrushTilesFromTheBrushOrigin) {
  HBITMAP tile = CreateBitmap(2, 1, 1, 32, nullptr);
  HDC t = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(t, tile);
  SetPixel(t, 0, 0, kRed);
  SetPixel(t, 1, 0, kBlack);
  // The tile leaves its context before the brush is made from it.
  SelectObject(t, old);
  DeleteDC(t);
  HBRUSH pat = CreatePatternBrush(tile);
  // The brush has to go on working after its bitmap has been deleted.
  DeleteObject(tile);
  Canvas c(8, 2);
  HGDIOBJ ob = SelectObject(c.dc(), pat);
  PatBlt(c.dc(), 0, 0, 8, 2, PATCOPY);
  EXPECT_EQ(c.at(0, 1), kRed);
  EXPECT_EQ(c.at(3, 0), kBlack);
  SetBrushOrgEx(c.dc(), 1, 0, nullptr);
  PatBlt(c.dc(), 0, 0, 8, 2, PATCOPY);
  // With the origin at 1, column 0 lies at -1 in the tile, which wraps to 1, the black pixel.
  // Column 1 is now the start of the tile.
  EXPECT_EQ(c.at(0, 0), kBlack);
  EXPECT_EQ(c.at(1, 0), kRed);
  SelectObject(c.dc(), ob);
  DeleteObject(pat);
}

TEST(GdiBlit, TransparentCopySkipsTheMagentaKey) {
  Canvas src(4, 4), dst(8, 8);
  // A chequerboard in which every pixel with an odd x + y has the key colour.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) SetPixel(src.dc(), x, y, (x + y) % 2 ? kMagenta : RGB(0, 0, 200));
  RECT all{0, 0, 8, 8};
  HBRUSH red = CreateSolidBrush(kRed);
  FillRect(dst.dc(), &all, red);
  DeleteObject(red);
  ASSERT_TRUE(TransparentImage(dst.dc(), 2, 2, 4, 4, src.dc(), 0, 0, 4, 4, kMagenta));
  EXPECT_EQ(dst.at(2, 2), RGB(0, 0, 200));
  // The copy starts at (2, 2), so this is source pixel (1, 0), which has the key colour and leaves
  // the red background.
  EXPECT_EQ(dst.at(3, 2), kRed);
  EXPECT_EQ(dst.at(5, 4), kRed);
  EXPECT_EQ(dst.at(5, 5), RGB(0, 0, 200));
  // Running off the source's right, inside a clip of one row: only source
  // pixels inside both that are not the key arrive.
  Canvas part(8, 8);
  FillRect(part.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  IntersectClipRect(part.dc(), 0, 0, 8, 1);
  // Reading starts at (1, 2), so column 0 meets a key pixel, column 1 reads (2, 2), and column 3
  // would need source column 4, which does not exist.
  ASSERT_TRUE(TransparentImage(part.dc(), 0, 0, 4, 4, src.dc(), 1, 2, 4, 4, kMagenta));
  SelectClipRgn(part.dc(), nullptr);
  EXPECT_EQ(part.at(0, 0), kBlack);            // the key
  EXPECT_EQ(part.at(1, 0), RGB(0, 0, 200));
  EXPECT_EQ(part.at(3, 0), kBlack);            // right of the source
  EXPECT_EQ(part.at(0, 1), kBlack);            // outside the clip
  // From a bitmap, stretched twice as large.
  Canvas big(8, 8);
  FillRect(big.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ASSERT_TRUE(TransparentImage(big.dc(), 0, 0, 8, 8, src.bitmap(), 0, 0, 4, 4, kMagenta));
  EXPECT_EQ(big.at(0, 0), RGB(0, 0, 200));
  EXPECT_EQ(big.at(1, 1), RGB(0, 0, 200));
  // At twice the size, columns 2 and 3 of the first two rows come from source pixel (1, 0), a key
  // pixel, so the black stays.
  EXPECT_EQ(big.at(2, 0), kBlack);
  EXPECT_EQ(big.at(3, 1), kBlack);
}

TEST(GdiBlit, RasterOperations) {
  Canvas src(4, 1), dst(4, 1);
  const COLORREF s[4] = {RGB(0xF0, 0x0F, 0x33), RGB(1, 2, 3), kWhite, kBlack};
  const COLORREF d[4] = {RGB(0x0F, 0xFF, 0x55), RGB(9, 8, 7), kBlack, kRed};
  struct Case {
    uint32_t rop;
    // Computes the expected value on COLORREFs, although the surface stores its channels in
    // another order. These operations work bit by bit, so the order makes no difference.
    uint32_t (*f)(uint32_t, uint32_t);
  };
  const Case cases[] = {
      {SRCCOPY, [](uint32_t s, uint32_t) { return s; }},
      {SRCINVERT, [](uint32_t s, uint32_t d) { return s ^ d; }},
      {SRCAND, [](uint32_t s, uint32_t d) { return s & d; }},
      {SRCPAINT, [](uint32_t s, uint32_t d) { return s | d; }},
      {NOTSRCCOPY, [](uint32_t s, uint32_t) { return ~s & 0xFFFFFF; }},
      {DSTINVERT, [](uint32_t, uint32_t d) { return ~d & 0xFFFFFF; }},
      {BLACKNESS, [](uint32_t, uint32_t) { return 0u; }},
      {WHITENESS, [](uint32_t, uint32_t) { return 0xFFFFFFu; }},
  };
  for (const Case& k : cases) {
    // Both rows are set again for each operation, as the one before has overwritten the
    // destination.
    for (int i = 0; i < 4; ++i) {
      SetPixel(src.dc(), i, 0, s[i]);
      SetPixel(dst.dc(), i, 0, d[i]);
    }
    BitBlt(dst.dc(), 0, 0, 4, 1, src.dc(), 0, 0, k.rop);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dst.at(i, 0), k.f(s[i], d[i])) << std::hex << k.rop;
  }
}

// A copy keeps the pixels whose source lies outside the source
// bitmap or outside the clip, and a copy onto itself reads the old pixels.
TEST(GdiBlit, CopyKeepsPixelsOutsideSourceAndClip) {
  const COLORREF px[4] = {RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9), RGB(10, 11, 12)};
  Canvas src(4, 2);
  for (int i = 0; i < 4; ++i) SetPixel(src.dc(), i, 1, px[i]);
  struct Case {
    // Destination position, then source position. Each copy is 4 wide and 2 high, though the
    // destination has a single row.
    int x, y, sx, sy;
    RECT clip;
    COLORREF want[4];
  };
  // In the second case destination column 1 would read source column -1 and stays white, while
  // column 2 receives source column 0. In the fourth, the copy starts one row above the
  // destination, so source row 1 lands in row 0.
  const Case cases[] = {
      {0, 0, 2, 1, {0, 0, 4, 1}, {px[2], px[3], kWhite, kWhite}},    // runs off the right
      {1, 0, -1, 1, {0, 0, 4, 1}, {kWhite, kWhite, px[0], px[1]}},   // starts left of it
      {0, 0, 0, 1, {1, 0, 3, 1}, {kWhite, px[1], px[2], kWhite}},    // clipped
      {0, -1, 0, 0, {0, 0, 4, 1}, {px[0], px[1], px[2], px[3]}},     // from the row below
      {0, 0, 0, 2, {0, 0, 4, 1}, {kWhite, kWhite, kWhite, kWhite}},  // below the bitmap
  };
  for (const Case& k : cases) {
    Canvas dst(4, 1);
    IntersectClipRect(dst.dc(), k.clip.left, k.clip.top, k.clip.right, k.clip.bottom);
    ASSERT_TRUE(BitBlt(dst.dc(), k.x, k.y, 4, 2, src.dc(), k.sx, k.sy, SRCCOPY));
    SelectClipRgn(dst.dc(), nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dst.at(i, 0), k.want[i]) << k.x << "," << k.sx << " at " << i;
  }
  Canvas wide(4, 1);  // stretched twice as wide, running off the right
  // Two source columns, 3 and 4, are spread over four. Column 4 lies outside the bitmap, so the
  // right half stays white.
  ASSERT_TRUE(StretchBlt(wide.dc(), 0, 0, 4, 1, src.dc(), 3, 1, 2, 1, SRCCOPY));
  const COLORREF stretched[4] = {px[3], px[3], kWhite, kWhite};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(wide.at(i, 0), stretched[i]) << i;
  Canvas narrow(2, 1);  // half as wide: every other source pixel
  ASSERT_TRUE(StretchBlt(narrow.dc(), 0, 0, 2, 1, src.dc(), 0, 1, 4, 1, SRCCOPY));
  EXPECT_EQ(narrow.at(0, 0), px[1]);
  EXPECT_EQ(narrow.at(1, 0), px[3]);
  // Source and destination overlap by three pixels. Copying left to right in place would repeat
  // the first colour along the row; the expected result is the old row moved one to the right.
  BitBlt(src.dc(), 1, 1, 4, 1, src.dc(), 0, 1, SRCCOPY);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(src.at(i, 1), px[std::max(0, i - 1)]) << i;
}

TEST(GdiBlit, DibSectionsKeepTheirRowOrderAndDepth) {
  for (int bpp : {24, 32}) {
    for (int height : {3, -3}) {
      BITMAPINFO bi{};
      bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 5, height, 1, uint16_t(bpp), BI_RGB, 0, 0, 0, 0, 0};
      void* bits = nullptr;
      HBITMAP bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
      ASSERT_NE(bm, nullptr);
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, bm);
      SetPixel(dc, 1, 0, RGB(10, 20, 30));  // top row
      // Rows are padded to 4 bytes. At 24 bits, 5 pixels take 15 bytes and the stride is 16; at 32
      // bits it is 20.
      int stride = ((5 * bpp + 31) / 32) * 4;
      // With a positive height the top row is the last of the three in memory, two strides in.
      const uint8_t* row = static_cast<const uint8_t*>(bits) + (height > 0 ? 2 * stride : 0);
      const uint8_t* px = row + bpp / 8;
      // The bytes of a pixel lie in the order blue, green, red.
      EXPECT_EQ(px[0], 30);
      EXPECT_EQ(px[1], 20);
      EXPECT_EQ(px[2], 10);
      BITMAP info{};
      ASSERT_EQ(GetObject(bm, sizeof info, &info), int(sizeof info));
      EXPECT_EQ(info.bmWidth, 5);
      // The height is reported as positive, even when the section was made with -3 for top-down
      // rows.
      EXPECT_EQ(info.bmHeight, 3);
      EXPECT_EQ(info.bmBitsPixel, bpp);
      EXPECT_EQ(info.bmBits, bits);
      // Drawn back through StretchDIBits at twice the size.
      Canvas c(10, 6);
      // The return value counts source rows, not the six rows drawn. Source pixel (1, 0) covers
      // columns 2 and 3 of rows 0 and 1.
      EXPECT_EQ(StretchDIBits(c.dc(), 0, 0, 10, 6, 0, 0, 5, 3, bits, &bi, DIB_RGB_COLORS, SRCCOPY), 3);
      EXPECT_EQ(c.at(2, 0), RGB(10, 20, 30));
      EXPECT_EQ(c.at(3, 1), RGB(10, 20, 30));
      EXPECT_EQ(c.at(2, 2), kBlack);
      SelectObject(dc, old);
      DeleteDC(dc);
      EXPECT_TRUE(DeleteObject(bm));
    }
  }
  BITMAPINFO bad{};
  bad.bmiHeader = {sizeof(BITMAPINFOHEADER), 5, 5, 1, 16, BI_RGB, 0, 0, 0, 0, 0};
  // A depth of 16 bits is refused with a null handle.
  EXPECT_EQ(CreateDIBSection(nullptr, &bad, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

TEST(GdiObjects, SelectedAndStockObjectsAreNotDeleted) {
  Canvas c(2, 2);
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HGDIOBJ old = SelectObject(c.dc(), pen);
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_FALSE(DeleteObject(GetStockObject(BLACK_BRUSH)));
  // SelectObject returns the object it replaces, which shows that the failed deletion left the pen
  // selected and usable.
  EXPECT_EQ(SelectObject(c.dc(), old), pen);
  EXPECT_TRUE(DeleteObject(pen));
  // A bitmap is selected into one memory context at a time.
  HDC other = CreateCompatibleDC(nullptr);
  // The canvas still holds this bitmap, so the second context has to turn it down.
  EXPECT_EQ(SelectObject(other, c.bitmap()), nullptr);
  DeleteDC(other);
}

TEST(WindowDc, OriginAndVisibleAreaLimitDrawing) {
  Surface screen(20, 20);
  Region visible(RECT{5, 5, 15, 15});
  visible.Subtract(RECT{8, 8, 12, 12});  // a window on top
  // The visible area is given in surface coordinates, while drawing uses logical ones that start
  // at the given origin.
  HDC dc = CreateSurfaceDC(&screen, POINT{5, 5}, visible);
  // Reaches past the visible area on all sides, so the limits seen below come from the region and
  // not from the rectangle.
  RECT all{-5, -5, 20, 20};
  HBRUSH red = CreateSolidBrush(kRed);
  FillRect(dc, &all, red);
  DeleteObject(red);
  int painted = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      bool expect = visible.Contains(x, y);
      // The surface is read directly, so red is 0xFF0000 here, unlike in a COLORREF.
      EXPECT_EQ(screen.Get(x, y) == 0xFF0000, expect) << x << "," << y;
      painted += expect;
    }
  // A visible square of 10 by 10 less the 4 by 4 window covering it.
  EXPECT_EQ(painted, 100 - 16);
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
  // The box is in logical coordinates: device 5 to 15 becomes 0 to 10. It ignores the hole, which
  // shows only in the region type.
  EXPECT_EQ(box, (RECT{0, 0, 10, 10}));
  EXPECT_EQ(GetPixel(dc, 0, 0), kRed);   // logical (0, 0) is device (5, 5)
  EXPECT_EQ(GetPixel(dc, 4, 4), CLR_INVALID);  // covered
  // A clip rectangle narrows it further; SaveDC/RestoreDC bring it back.
  int level = SaveDC(dc);
  IntersectClipRect(dc, 0, 0, 2, 2);
  // Logical 0 to 2 is device 5 to 7, clear of the hole that starts at 8, so a single rectangle is
  // left.
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box, (RECT{0, 0, 2, 2}));
  RestoreDC(dc, level);
  GetClipBox(dc, &box);
  EXPECT_EQ(box, (RECT{0, 0, 10, 10}));
  DeleteDC(dc);
}

TEST(Region, ArithmeticKeepsRectanglesDisjoint) {
  Region r(RECT{0, 0, 10, 10});
  r.Union(RECT{5, 5, 15, 15});
  r.Subtract(RECT{2, 2, 4, 4});
  int area = 0;
  // The sum equals the area of the region only if no rectangles overlap, so it tests both the
  // shape and the way it is kept.
  for (const RECT& a : r.rects()) area += (a.right - a.left) * (a.bottom - a.top);
  // The two squares share a 5 by 5 corner that must count once, and the 2 by 2 hole lies wholly in
  // the first square.
  EXPECT_EQ(area, 100 + 100 - 25 - 4);
  for (size_t i = 0; i < r.rects().size(); ++i)
    for (size_t j = i + 1; j < r.rects().size(); ++j) {
      RECT x;
      EXPECT_FALSE(IntersectRect(&x, &r.rects()[i], &r.rects()[j]));
    }
  // Builds the same shape the other way round, by cutting two corners and the hole from a large
  // square. The regions must compare equal although their history differs.
  Region s(RECT{0, 0, 15, 15});
  s.Subtract(RECT{10, 0, 15, 5});
  s.Subtract(RECT{0, 10, 5, 15});
  s.Subtract(RECT{2, 2, 4, 4});
  EXPECT_TRUE(r == s);
  HRGN a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(2, 2, 6, 6), d = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(d, a, b, RGN_XOR), COMPLEXREGION);
  EXPECT_TRUE(PtInRegion(d, 0, 0));
  // (3, 3) lies in both squares, so XOR leaves it out, while the other two points lie in one
  // square each.
  EXPECT_FALSE(PtInRegion(d, 3, 3));
  EXPECT_TRUE(PtInRegion(d, 5, 5));
  for (HRGN h : {a, b, d}) DeleteObject(h);
}

TEST(Screen, TurnsBetweenPortraitAndLandscape) {
  ASSERT_FALSE(IsScreenLandscape());
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 480);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 640);
  std::vector<std::pair<int, int>> seen;
  // The listener refers to a local variable, so it has to be removed before the test returns.
  int id = AddScreenRotationListener([&](int w, int h) { seen.push_back({w, h}); });
  SetScreenLandscape(true);
  SetScreenLandscape(true);  // no change, no call
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
  EXPECT_EQ(GetScreenSurface()->height(), 480);
  RotateScreen();
  RemoveScreenRotationListener(id);
  RotateScreen();
  RotateScreen();
  // Holds the turn to landscape and the first turn back. The repeated request changed nothing, and
  // the last two turns came after the listener was removed.
  EXPECT_EQ((seen), (std::vector<std::pair<int, int>>{{640, 480}, {480, 640}}));
  // The two turns without a listener cancel out, so later tests find the screen upright again.
  EXPECT_FALSE(IsScreenLandscape());
}

TEST(Screen, DisplaySettingsFollowTheTurn) {
  DEVMODEW dm{};
  ASSERT_TRUE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &dm));
  EXPECT_EQ(std::make_pair(dm.dmPelsWidth, dm.dmPelsHeight), std::make_pair(480u, 640u));
  SetScreenLandscape(true);
  ASSERT_TRUE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &dm));
  // The screen is turned back before the values are compared; dm already holds what was read in
  // landscape.
  SetScreenLandscape(false);
  EXPECT_EQ(std::make_pair(dm.dmPelsWidth, dm.dmPelsHeight), std::make_pair(640u, 480u));
  // A request for a mode by number fails, and so does one for another display by name.
  EXPECT_FALSE(EnumDisplaySettingsW(nullptr, 0, &dm));
  EXPECT_FALSE(EnumDisplaySettingsW(u"DISPLAY2", ENUM_CURRENT_SETTINGS, &dm));
}

TEST(SystemColors, PhoneIndexFlagAndBrushesFollowChanges) {
  COLORREF before = GetSysColor(COLOR_WINDOW);
  // Setting the flag in the index must not change which colour is found.
  EXPECT_EQ(GetSysColor(COLOR_WINDOW | SYS_COLOR_INDEX_FLAG), before);
  Canvas c(2, 2);
  RECT r{0, 0, 2, 2};
  int idx = COLOR_WINDOW;
  COLORREF green = RGB(0, 200, 0);
  SetSysColors(1, &idx, &green);
  // A system colour can stand in for a brush as its index plus one, which keeps index 0 apart from
  // a null handle. The fill has to show the colour set just before.
  FillRect(c.dc(), &r, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1)));
  EXPECT_EQ(c.at(0, 0), green);
  FillRect(c.dc(), &r, GetSysColorBrush(COLOR_HIGHLIGHT));
  EXPECT_EQ(c.at(1, 1), GetSysColor(COLOR_HIGHLIGHT));
  // System colours are shared by the whole process, so the saved value goes back for the tests
  // that follow.
  SetSysColors(1, &idx, &before);
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), before);
}

}  // namespace
}  // namespace plat
