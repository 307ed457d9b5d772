// Build-time tool: draws the bitmaps of HTML mail decoration (the colour
// palette's buttons, the decoration bar's backgrounds and icons, the compose
// panel's twelve buttons) as PNG files, and a resource source naming them by
// their bitmap ids.
//   MakeHtmlMailBitmaps <output folder>
// The output is the same on every run, so the resource library is too.
#include <cmath>
#include <numbers>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/images/Image.h"

namespace {

using Rgb = uint32_t;  // 0xRRGGBB

// The palette's colours as 0x00BBGGRR, with the bitmaps each button uses.
struct Swatch {
  // The red byte is the low one here, the reverse of Rgb, so this value goes through FromColorRef
  // before it is drawn.
  uint32_t colorRef;
  unsigned normal, focused, icon;
};
// The ids follow no formula, so a row's three numbers can't be worked out from each other or from
// its place. A row may also straddle kFirstOwnButton: 0xFFCCCC has 469 for the normal look but 396
// for the focused one.
constexpr Swatch kSwatches[] = {
    {0x000000, 361, 362, 613}, {0x003366, 443, 444, 617}, {0x0A50FF, 373, 374, 621}, {0x003100, 451, 452, 625},
    {0x555555, 383, 384, 614}, {0x0000FF, 367, 368, 618}, {0x00A5FF, 385, 380, 622}, {0x336600, 453, 454, 626},
    {0xBEBEBE, 389, 390, 615}, {0xFF00FF, 393, 394, 620}, {0x00FFFF, 447, 448, 624}, {0x009900, 455, 456, 627},
    {0xFFFFFF, 369, 358, 616}, {0xFFCCFF, 445, 446, 619}, {0xCCFFFF, 449, 450, 623}, {0xCCFFCC, 457, 458, 628},
    {0x7B0000, 459, 460, 629}, {0xFF0000, 363, 364, 630}, {0xFFC800, 387, 388, 631}, {0xFFFFCC, 461, 462, 632},
    {0x663300, 463, 464, 633}, {0x990066, 465, 466, 634}, {0xCC0099, 467, 468, 635}, {0xFFCCCC, 469, 396, 636},
};
// Bitmaps below this id are the pen colour dialog's, which the palette
// shares where the colours agree; they are drawn with the canvas bitmaps.
constexpr unsigned kFirstOwnButton = 443;

// Swaps the outer bytes and leaves green in the middle: 0x0A50FF becomes 0xFF500A.
Rgb FromColorRef(uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// Blends each channel on its own, from a at t = 0 to b at t = 1. Halfway between 0xE4ECF6 and
// 0xB8C8DC is 0xCEDAE9. Keep t within 0 to 1: beyond that a channel can leave its byte and spill
// into its neighbour.
Rgb Mix(Rgb a, Rgb b, double t) {
  auto ch = [&](int shift) {
    const double v = ((a >> shift) & 0xFF) * (1 - t) + ((b >> shift) & 0xFF) * t;
    return static_cast<Rgb>(std::lround(v)) << shift;
  };
  return ch(16) | ch(8) | ch(0);
}

// A drawing surface where later shapes simply cover earlier ones, without blending or smoothing.
// The shapes all reach the pixels through Put, which does the clipping, so they need no bounds
// checks of their own.
struct Canvas {
  plat::Image image;
  // The fill touches each pixel once, which also sets its alpha to opaque.
  Canvas(int w, int h, Rgb fill) : image(plat::MakeImage(w, h, 32)) { Rect(0, 0, w, h, fill); }
  void Put(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    // Four bytes a pixel, stored blue, green, red, alpha.
    uint8_t* p = image.row(y) + x * 4;
    p[0] = c & 0xFF;
    p[1] = (c >> 8) & 0xFF;
    p[2] = (c >> 16) & 0xFF;
    p[3] = 255;
  }
  void Rect(int x, int y, int w, int h, Rgb c) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) Put(i, j, c);
  }
  // The bars lie inside the given box, so a frame of thickness 1 on a 38 x 38 canvas takes rows
  // and columns 0 and 37.
  void Frame(int x, int y, int w, int h, int thick, Rgb c) {
    Rect(x, y, w, thick, c);
    Rect(x, y + h - thick, w, thick, c);
    Rect(x, y, thick, h, c);
    Rect(x + w - thick, y, thick, h, c);
  }
  // An "A": two slanted strokes and a crossbar.
  void Letter(int cx, int bottom, int height, Rgb c) {
    // Integer division makes strokes of 2, 3 and 4 pixels for heights 12, 20 and 29; the minimum
    // keeps small letters from thinning to one pixel.
    const int stroke = std::max(2, height / 6);
    for (int j = 0; j < height; ++j) {
      // Half the letter's width at row j, counted from the top. At height 20 it grows from 1 to 8,
      // so the foot is 17 pixels wide.
      const int w = j * 2 / 5 + 1;
      // The crossbar starts three fifths of the way down: rows 12 and 13 at height 20.
      const bool bar = j >= height * 3 / 5 && j < height * 3 / 5 + stroke / 2 + 1;
      // Keeps the outer `stroke` columns on each side. Near the top w is smaller than the stroke,
      // the test holds for the whole row, and the tip comes out solid. The last row drawn is
      // bottom - 1.
      for (int i = -w; i <= w; ++i)
        if (std::abs(i) > w - stroke || bar) Put(cx + i, bottom - height + j, c);
    }
  }
  // Shapes cover the pixels whose centres fall inside them.
  void Disc(double cx, double cy, double r, Rgb c) {
    // The box is a pixel wider on each side than the radius asks for, since int() truncates; the
    // distance test decides what is painted.
    for (int j = int(cy - r) - 1; j <= int(cy + r) + 1; ++j)
      for (int i = int(cx - r) - 1; i <= int(cx + r) + 1; ++i)
        if (std::hypot(i + 0.5 - cx, j + 0.5 - cy) <= r) Put(i, j, c);
  }
  void Ring(double cx, double cy, double r, double thick, Rgb c) {
    for (int j = int(cy - r) - 1; j <= int(cy + r) + 1; ++j)
      for (int i = int(cx - r) - 1; i <= int(cx + r) + 1; ++i) {
        const double d = std::hypot(i + 0.5 - cx, j + 0.5 - cy);
        // The thickness grows inwards from r: radius 10 and thickness 3 paint distances above 7
        // and up to 10.
        if (d <= r && d > r - thick) Put(i, j, c);
      }
  }
  void Line(double x0, double y0, double x1, double y1, double width, Rgb c) {
    // Paints the pixels within half the width of the segment, so both ends are round and reach
    // width / 2 past the given points.
    const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    for (int j = int(std::min(y0, y1) - width) - 1; j <= int(std::max(y0, y1) + width) + 1; ++j)
      for (int i = int(std::min(x0, x1) - width) - 1; i <= int(std::max(x0, x1) + width) + 1; ++i) {
        const double px = i + 0.5 - x0, py = j + 0.5 - y0;
        // t is the nearest point's place along the segment, held between its ends. A segment of no
        // length would divide by zero, so it takes t = 0 and comes out as a dot.
        const double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
        if (std::hypot(px - t * dx, py - t * dy) <= width / 2) Put(i, j, c);
      }
  }
  void Triangle(double x0, double y0, double x1, double y1, double x2, double y2, Rgb c) {
    // A cross product whose sign tells on which side of the edge from a to b the point lies.
    auto side = [](double ax, double ay, double bx, double by, double px, double py) {
      return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    for (int j = int(std::min({y0, y1, y2})); j <= int(std::max({y0, y1, y2})); ++j)
      for (int i = int(std::min({x0, x1, x2})); i <= int(std::max({x0, x1, x2})); ++i) {
        const double px = i + 0.5, py = j + 0.5;
        const double a = side(x0, y0, x1, y1, px, py), b = side(x1, y1, x2, y2, px, py),
                     d = side(x2, y2, x0, y0, px, py);
        // Either sign will do as long as the three agree, so corners may be given in either
        // turning direction; the two arrowheads in SwingPicture turn opposite ways. Zero counts as
        // inside, which includes the edges.
        if ((a >= 0 && b >= 0 && d >= 0) || (a <= 0 && b <= 0 && d <= 0)) Put(i, j, c);
      }
  }
  // PanelButton compares the result with kFace, so it has to be a plain 0xRRGGBB value with no
  // alpha bits.
  Rgb Get(int x, int y) const { return image.At(x, y); }
  bool Save(const std::string& path) const { return plat::SavePngHostFile(image, path) == plat::ImageStatus::kOk; }
};

constexpr Rgb kWhite = 0xFFFFFF;
constexpr Rgb kInk = 0x303030;
constexpr Rgb kFrame = 0x9A9A9A;
constexpr Rgb kFocus = 0x1E5AC8;

// Works from the outside in: a 3 pixel border, a 3 pixel white gap, then the 32 pixel swatch.
// Focus changes only the border and the swatch's thin outline.
Canvas PaletteButton(Rgb color, bool focused) {
  Canvas c(44, 44, focused ? kFocus : 0xF0F0F0);
  c.Rect(3, 3, 38, 38, kWhite);
  c.Rect(6, 6, 32, 32, color);
  // The outline keeps the white swatch visible against the white gap.
  c.Frame(6, 6, 32, 32, 1, focused ? kFocus : kFrame);
  return c;
}

Canvas ColorIcon(Rgb color) {
  Canvas c(38, 38, kWhite);
  c.Frame(0, 0, 38, 38, 1, kFrame);
  c.Letter(19, 26, 20, kInk);
  c.Rect(5, 28, 28, 7, color);
  c.Frame(5, 28, 28, 7, 1, kInk);
  return c;
}

// The foot stays at row 32 whatever the height, so the icons differ only in how far the letter
// rises.
Canvas SizeIcon(int height) {
  Canvas c(38, 38, kWhite);
  c.Frame(0, 0, 38, 38, 1, kFrame);
  c.Letter(19, 33, height, kInk);
  return c;
}

Canvas BlinkIcon() {
  Canvas c(38, 38, kWhite);
  c.Frame(0, 0, 38, 38, 1, kFrame);
  const Rgb star = 0xE8A800;
  for (int j = 0; j < 38; ++j)
    for (int i = 0; i < 38; ++i) {
      // 18.5 is the middle of columns 0 to 37, which keeps the star symmetrical.
      const double x = i - 18.5, y = j - 18.5;
      const double r = std::hypot(x, y), a = std::atan2(y, x);
      // The radius of a four-pointed star by angle: 15 along the axes, 7 on the diagonals. The
      // sixth power makes the points narrow; at 22.5 degrees the radius has already dropped to 8.
      const double reach = 7 + 8 * std::pow(std::fabs(std::cos(2 * a)), 6);
      if (r <= reach) c.Put(i, j, star);
    }
  c.Letter(19, 25, 12, kInk);
  return c;
}

// Alignment: 0 left, 1 centre, 2 right.
Canvas AlignmentIcon(int where) {
  Canvas c(38, 38, kWhite);
  c.Frame(0, 0, 38, 38, 1, kFrame);
  const int widths[] = {26, 16, 22, 12};
  for (int k = 0; k < 4; ++k) {
    const int w = widths[k];
    // A bar of width 16 starts at 6, 11 or 16. Left bars share the edge at 6, right ones the edge
    // at 32.
    const int x = where == 0 ? 6 : where == 1 ? (38 - w) / 2 : 32 - w;
    c.Rect(x, 7 + k * 7, w, 3, kInk);
  }
  return c;
}

Canvas Background(int w, int h, bool vertical) {
  Canvas c(w, h, 0);
  const Rgb top = 0xE4ECF6, bottom = 0xB8C8DC;
  // Dividing by the size less one makes the last row or column exactly `bottom`. The side the
  // gradient runs along must therefore be longer than one pixel.
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) c.Put(i, j, Mix(top, bottom, vertical ? double(i) / (w - 1) : double(j) / (h - 1)));
  // A darker line marks the edge where the gradient begins.
  if (vertical)
    c.Rect(0, 0, 1, h, 0x7890B0);
  else
    c.Rect(0, 0, w, 1, 0x7890B0);
  return c;
}


// ---- The compose panel's buttons: 70 x 50, each in three looks (the pressed
// look is the normal one). ----

enum class Look { kNormal, kFocused, kDisabled };

constexpr int kButtonW = 70, kButtonH = 50;
// PanelButton finds the background by comparing pixels with kFace. A picture that paints in kFace
// gets that area recoloured with the face, as the page corners in PreviewPicture and
// TemplatePicture do; no other picture colour may equal it by chance.
constexpr Rgb kFace = 0xEEF0F6, kFocusFace = 0xFFF1D6, kDisabledFace = 0xE6E6EA;
constexpr Rgb kEdge = 0x6E7282, kFocusEdge = 0xF0960F, kDisabledEdge = 0xB4B4BC;
constexpr Rgb kRed = 0xD82828, kOrange = 0xF0A000, kGreen = 0x2E9A46, kBlue = 0x2858D0;
constexpr Rgb kPale = 0x9A9AA4;  // text lines standing for body text

// The small down-pointing mark of the buttons that open a menu.
void MenuMark(Canvas& c) { c.Triangle(56, 39, 65, 39, 60.5, 45, kInk); }

void TextColourPicture(Canvas& c) {
  c.Letter(35, 31, 22, kInk);
  const Rgb bands[] = {kRed, kOrange, kGreen, kBlue};
  // Four bands of 9 pixels fill the 36 pixel frame exactly.
  for (int k = 0; k < 4; ++k) c.Rect(17 + k * 9, 34, 9, 8, bands[k]);
  c.Frame(17, 34, 36, 8, 1, kInk);
}

void SizePicture(Canvas& c) {
  c.Letter(22, 40, 13, kInk);
  c.Letter(42, 40, 29, kInk);
  MenuMark(c);
}

void BlinkPicture(Canvas& c) {
  const Rgb star = 0xE8A800;
  for (int j = 0; j < kButtonH; ++j)
    for (int i = 0; i < kButtonW; ++i) {
      const double x = i + 0.5 - 35, y = j + 0.5 - 25;
      const double r = std::hypot(x, y), a = std::atan2(y, x);
      // The same star as in BlinkIcon, larger: radius 19 along the axes and 8 on the diagonals.
      if (r <= 8 + 11 * std::pow(std::fabs(std::cos(2 * a)), 6)) c.Put(i, j, star);
    }
  // Short rays between the points: the letter flashes.
  for (int k = 0; k < 4; ++k) {
    // The rays sit on the diagonals, where the star is narrowest, and start at 12 to leave a gap.
    const double a = std::numbers::pi / 4 + k * std::numbers::pi / 2;
    c.Line(35 + 12 * std::cos(a), 25 + 12 * std::sin(a), 35 + 17 * std::cos(a), 25 + 17 * std::sin(a), 2, star);
  }
  c.Letter(35, 32, 14, kInk);
}

void PicturePicture(Canvas& c) {
  c.Rect(14, 10, 38, 30, 0xCFE6FA);
  c.Disc(42, 18, 4.5, 0xF5C518);
  c.Triangle(16, 38, 28, 21, 40, 38, kGreen);
  c.Triangle(30, 38, 40, 26, 50, 38, 0x1F7A34);
  c.Frame(14, 10, 38, 30, 2, kInk);
  // The plus: it goes into the body.
  c.Rect(55, 10, 10, 3, kInk);
  c.Rect(58, 7, 3, 10, kInk);
}

void RulePicture(Canvas& c) {
  c.Rect(14, 9, 42, 3, kPale);
  c.Rect(14, 16, 30, 3, kPale);
  c.Rect(10, 23, 50, 5, kInk);
  c.Rect(14, 33, 42, 3, kPale);
  c.Rect(14, 40, 24, 3, kPale);
}

void PreviewPicture(Canvas& c) {
  c.Rect(14, 6, 28, 38, kWhite);
  c.Triangle(34, 6, 42, 6, 42, 14, kFace);
  c.Line(34, 6, 42, 14, 1.5, kInk);
  c.Frame(14, 6, 28, 38, 2, kInk);
  for (int k = 0; k < 3; ++k) c.Rect(18, 14 + k * 6, 14, 2, kPale);
  // The handle goes first so that the lens and its ring cover its inner end.
  c.Line(48, 34, 58, 44, 5, kInk);
  c.Disc(41, 27, 10, 0xDCEBFA);
  c.Ring(41, 27, 10, 3, kInk);
}

void ScrollPicture(Canvas& c) {
  c.Letter(42, 29, 20, kInk);
  // The shaft ends inside the arrowhead, which leaves no gap between them.
  c.Line(18, 37, 50, 37, 3, kBlue);
  c.Triangle(9, 37, 19, 31, 19, 43, kBlue);
  // Speed lines behind the letter.
  c.Rect(54, 14, 7, 2, kPale);
  c.Rect(56, 20, 5, 2, kPale);
  MenuMark(c);
}

void SwingPicture(Canvas& c) {
  c.Letter(31, 29, 20, kInk);
  c.Line(17, 37, 45, 37, 3, kBlue);
  c.Triangle(8, 37, 18, 31, 18, 43, kBlue);
  c.Triangle(53, 37, 43, 31, 43, 43, kBlue);
  MenuMark(c);
}

void AlignmentPicture(Canvas& c) {
  const int widths[] = {36, 22, 30, 16};
  // Centred on 33 rather than on the button's middle; the widest bar ends at column 50, clear of
  // the menu mark.
  for (int k = 0; k < 4; ++k) c.Rect(33 - widths[k] / 2, 9 + k * 8, widths[k], 4, kInk);
  MenuMark(c);
}

void BackgroundPicture(Canvas& c) {
  c.Rect(15, 7, 40, 36, 0xFFE27A);
  c.Frame(15, 7, 40, 36, 2, kInk);
  c.Letter(35, 37, 24, kInk);
}

void TemplatePicture(Canvas& c) {
  c.Rect(16, 6, 30, 38, kWhite);
  c.Triangle(38, 6, 46, 6, 46, 14, kFace);
  c.Line(38, 6, 46, 14, 1.5, kInk);
  c.Frame(16, 6, 30, 38, 2, kInk);
  // A laid-out page: a picture and its text.
  c.Rect(20, 11, 12, 10, 0xCFE6FA);
  c.Triangle(20, 21, 25, 14, 30, 21, kGreen);
  c.Frame(20, 11, 12, 10, 1, kInk);
  for (int k = 0; k < 3; ++k) c.Rect(20, 25 + k * 6, 21, 2, kPale);
  MenuMark(c);
}

void BackToBodyPicture(Canvas& c) {
  c.Line(50, 10, 50, 31, 4, kInk);
  // The round ends of the two lines fill the corner where they meet.
  c.Line(50, 31, 24, 31, 4, kInk);
  c.Triangle(13, 31, 25, 22, 25, 40, kInk);
}

// The weights add up to 1, so the result fits a byte. kRed, 0xD82828, gives 92.8 and becomes
// 0x5D5D5D.
Rgb Grey(Rgb c) {
  const double lum = 0.3 * ((c >> 16) & 0xFF) + 0.59 * ((c >> 8) & 0xFF) + 0.11 * (c & 0xFF);
  const auto v = static_cast<Rgb>(std::lround(lum));
  return (v << 16) | (v << 8) | v;
}

// Each look starts from the same picture on kFace and is made by recolouring. The edge comes last,
// so neither the picture nor the recolouring alters it.
Canvas PanelButton(void (*picture)(Canvas&), Look look) {
  Canvas c(kButtonW, kButtonH, kFace);
  picture(c);
  if (look == Look::kDisabled) {
    // Greyed and faded towards the face, so the picture reads as out of use.
    for (int j = 0; j < kButtonH; ++j)
      for (int i = 0; i < kButtonW; ++i) {
        const Rgb p = c.Get(i, j);
        // The face is replaced outright, the rest is greyed and moved 55% towards it: kInk ends up
        // as 0x949496.
        c.Put(i, j, p == kFace ? kDisabledFace : Mix(Grey(p), kDisabledFace, 0.55));
      }
    c.Frame(0, 0, kButtonW, kButtonH, 2, kDisabledEdge);
  } else if (look == Look::kFocused) {
    for (int j = 0; j < kButtonH; ++j)
      for (int i = 0; i < kButtonW; ++i)
        if (c.Get(i, j) == kFace) c.Put(i, j, kFocusFace);
    c.Frame(0, 0, kButtonW, kButtonH, 3, kFocusEdge);
  } else {
    c.Frame(0, 0, kButtonW, kButtonH, 2, kEdge);
  }
  return c;
}

struct PanelButtonBitmaps {
  void (*picture)(Canvas&);
  unsigned normal, focused, disabled;
};
// The ids need not run in the order of the looks: PicturePicture has 471, 473 and 472.
constexpr PanelButtonBitmaps kPanelButtons[] = {
    {TextColourPicture, 486, 487, 488}, {SizePicture, 492, 493, 494},      {BlinkPicture, 474, 475, 476},
    {PicturePicture, 471, 473, 472},    {RulePicture, 498, 499, 500},      {PreviewPicture, 495, 496, 497},
    {ScrollPicture, 477, 478, 479},     {SwingPicture, 480, 481, 482},     {AlignmentPicture, 483, 484, 485},
    {BackgroundPicture, 501, 502, 503}, {TemplatePicture, 504, 505, 506},  {BackToBodyPicture, 489, 490, 491},
};

}  // namespace

// Returns 2 for wrong arguments, 1 when a file can't be written and 0 on success.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeHtmlMailBitmaps <output folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::string source = "# Drawn by MakeHtmlMailBitmaps.\n";
  bool ok = true;
  // A failed image is reported and the run goes on, so one run names all the failures. Its
  // resource line is still added, but the source is not written once ok is false.
  auto emit = [&](unsigned id, const Canvas& c) {
    const std::string name = "htmlmail_" + std::to_string(id) + ".png";
    if (!c.Save(folder + "/" + name)) {
      std::fprintf(stderr, "MakeHtmlMailBitmaps: cannot write %s/%s\n", folder.c_str(), name.c_str());
      ok = false;
    }
    source += "bitmap " + std::to_string(id) + " \"" + name + "\"\n";
  };
  for (const Swatch& s : kSwatches) {
    const Rgb color = FromColorRef(s.colorRef);
    // Each id is tested by itself because a row can have one button on either side of the limit.
    // The icons have no such test.
    if (s.normal >= kFirstOwnButton) emit(s.normal, PaletteButton(color, false));
    if (s.focused >= kFirstOwnButton) emit(s.focused, PaletteButton(color, true));
    emit(s.icon, ColorIcon(color));
  }
  emit(600, SizeIcon(20));
  emit(601, SizeIcon(28));
  emit(602, SizeIcon(12));
  emit(603, BlinkIcon());
  emit(604, AlignmentIcon(0));
  emit(605, AlignmentIcon(1));
  emit(606, AlignmentIcon(2));
  emit(610, Background(480, 44, false));
  emit(612, Background(48, 376, true));
  for (const PanelButtonBitmaps& b : kPanelButtons) {
    emit(b.normal, PanelButton(b.picture, Look::kNormal));
    emit(b.focused, PanelButton(b.picture, Look::kFocused));
    emit(b.disabled, PanelButton(b.picture, Look::kDisabled));
  }
  // Stops before the resource source is written, so a new one can't name an image that failed in
  // this run.
  if (!ok) return 1;
  std::FILE* f = std::fopen((folder + "/HtmlMailBitmaps.rcs").c_str(), "wb");
  if (!f) return 1;
  const bool written = std::fwrite(source.data(), 1, source.size(), f) == source.size();
  // fclose stands first so that the file is closed even after a short write; its result counts
  // because buffered data may fail only then.
  return std::fclose(f) == 0 && written ? 0 : 1;
}
