// Build-time tool: draws the pen state bar's icons (portrait and landscape,
// drawing and viewing sets) and the pen colour buttons (normal and focused)
// as PNG files, and a resource source naming them by their bitmap ids.
//   MakeCanvasBitmaps <output folder>
// The output is the same on every run, so the resource library is too.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/images/Image.h"
#include "quillo/pads/PenColors.h"

namespace {

// 0x00RRGGBB from a 0x00BBGGRR colour.
uint32_t Rgb(plat::COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// Pixels outside the image are dropped, so the shapes may overrun it. Bytes are stored blue,
// green, red, alpha: 0xB8D4F4 becomes F4 D4 B8 FF.
void Put(plat::Image& img, int x, int y, uint32_t rgb) {
  if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
  uint8_t* p = img.row(y) + size_t(x) * 4;
  p[0] = uint8_t(rgb);
  p[1] = uint8_t(rgb >> 8);
  p[2] = uint8_t(rgb >> 16);
  p[3] = 255;
}

// The right and bottom bounds are exclusive: l = 4, r = 40 paints columns 4 to 39.
void FillRect(plat::Image& img, int l, int t, int r, int b, uint32_t rgb) {
  for (int y = t; y < b; ++y) {
    for (int x = l; x < r; ++x) Put(img, x, y, rgb);
  }
}

// The four strips lie inside the bounds, so a frame drawn with the same bounds as a fill covers
// the fill's outermost pixels.
void Frame(plat::Image& img, int l, int t, int r, int b, int width, uint32_t rgb) {
  FillRect(img, l, t, r, t + width, rgb);
  FillRect(img, l, b - width, r, b, rgb);
  FillRect(img, l, t, l + width, b, rgb);
  FillRect(img, r - width, t, r, b, rgb);
}

struct Pt {
  double x, y;
};

// Even-odd rule: each edge crossed by a ray going right from the point flips the result. j trails
// i and starts at the last vertex, so the closing edge is tested too.
bool InPolygon(const std::vector<Pt>& poly, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Pt& a = poly[i];
    const Pt& b = poly[j];
    // The first test also skips horizontal edges, which keeps the divisor b.y - a.y from being
    // zero.
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

void FillPolygon(plat::Image& img, const std::vector<Pt>& poly, uint32_t rgb) {
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      // Pixels are tested at their centres and are either painted or left, with no blending at the
      // outline.
      if (InPolygon(poly, x + 0.5, y + 0.5)) Put(img, x, y, rgb);
    }
  }
}

// A band from a to b, `half` wide on each side of the line.
std::vector<Pt> Band(Pt a, Pt b, double half) {
  // (nx, ny) is the line's normal scaled to `half`, so a and b must differ or len is zero. From
  // (0,0) to (10,0) with half 2 it is (0,2), giving the corners (0,2), (10,2), (10,-2), (0,-2).
  const double len = std::hypot(b.x - a.x, b.y - a.y);
  const double nx = -(b.y - a.y) / len * half, ny = (b.x - a.x) / len * half;
  return {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
}

// These are 0xRRGGBB, the order Put expects; colours from the pen tables go through Rgb first.
constexpr uint32_t kFace = 0xE4E8EE;
constexpr uint32_t kSelected = 0xB8D4F4;
constexpr uint32_t kEdge = 0x8894A4;
constexpr uint32_t kInk = 0x303840;
constexpr uint32_t kMuted = 0xA8AEB6;

// kOn changes only the tile's background; kViewing keeps the plain background and mutes what is
// drawn on it.
enum class Look { kOff, kOn, kViewing };

// The last column and the last row hold the edge lines, and the icon is painted over the finished
// tile.
plat::Image Tile(int w, int h, Look look) {
  plat::Image img = plat::MakeImage(w, h, 32);
  FillRect(img, 0, 0, w, h, look == Look::kOn ? kSelected : kFace);
  FillRect(img, w - 1, 0, w, h, kEdge);  // the divider to the next icon
  FillRect(img, 0, h - 1, w, h, kEdge);
  return img;
}

plat::Image PenIcon(int w, int h, Look look) {
  plat::Image img = Tile(w, h, look);
  const uint32_t ink = look == Look::kViewing ? kMuted : kInk;
  // s is the reach from the centre on both axes. For 98 x 45 it is 16.2, so the tip is near (32.8,
  // 38.7) and the end near (65.2, 6.3).
  const double cx = w / 2.0, cy = h / 2.0, s = std::min(w, h) * 0.36;
  const Pt tip{cx - s, cy + s}, end{cx + s, cy - s};
  // The shaft begins 0.4 s in from the tip, at the middle of the base of the triangle drawn next,
  // so the two join without a gap.
  FillPolygon(img, Band(Pt{tip.x + s * 0.4, tip.y - s * 0.4}, end, s * 0.22), ink);
  FillPolygon(img, {tip, {tip.x + s * 0.25, tip.y - s * 0.55}, {tip.x + s * 0.55, tip.y - s * 0.25}}, ink);
  return img;
}

plat::Image EraserIcon(int w, int h, Look look) {
  plat::Image img = Tile(w, h, look);
  const uint32_t ink = look == Look::kViewing ? kMuted : kInk;
  const double cx = w / 2.0, cy = h / 2.0, s = std::min(w, h) * 0.34;
  FillPolygon(img, Band(Pt{cx - s, cy + s * 0.5}, Pt{cx + s, cy - s * 0.5}, s * 0.45), ink);
  // Painted after the body because it covers the lower left part of it; it stays white in the
  // viewing look too.
  FillPolygon(img, Band(Pt{cx - s * 0.9, cy + s * 0.45}, Pt{cx - s * 0.1, cy + s * 0.05}, s * 0.3), 0xFFFFFF);
  return img;
}

plat::Image WidthIcon(int w, int h, int width, Look look) {
  plat::Image img = Tile(w, h, look);
  const uint32_t ink = look == Look::kViewing ? kMuted : kInk;
  // Taking h * 2 as a limit keeps the line in proportion on wide tiles: 95 x 45 gives min(95, 90)
  // * 6 / 10 = 54, and 74 x 64 gives 44.
  const int length = std::min(w, h * 2) * 6 / 10;
  const int top = (h - width) / 2;
  FillRect(img, (w - length) / 2, top, (w + length) / 2, top + width, ink);
  return img;
}

plat::Image ColourIcon(int w, int h, uint32_t rgb, Look look) {
  plat::Image img = Tile(w, h, look);
  // For 95 x 45 the side is 27, placed at l = 34 and t = 9 by integer division.
  const int side = std::min(w, h) * 6 / 10;
  const int l = (w - side) / 2, t = (h - side) / 2;
  // The viewing look ignores rgb, which is why main passes 0 for those two icons.
  FillRect(img, l, t, l + side, t + side, look == Look::kViewing ? kFace : rgb);
  Frame(img, l, t, l + side, t + side, 1, look == Look::kViewing ? kMuted : kInk);
  return img;
}

plat::Image EndIcon(int w, int h) {
  plat::Image img = Tile(w, h, Look::kOff);
  // Paints over the divider that Tile drew, leaving this tile without a line on its right.
  FillRect(img, w - 1, 0, w, h, kFace);
  return img;
}

plat::Image ColourButton(uint32_t rgb, bool focused) {
  plat::Image img = plat::MakeImage(44, 44, 32);
  // The focus colour shows only as a 4 pixel border, since the pen colour then covers the inner 36
  // x 36.
  FillRect(img, 0, 0, 44, 44, focused ? 0x1E5AC8 : kFace);
  FillRect(img, 4, 4, 40, 40, rgb);
  Frame(img, 4, 4, 40, 40, 1, kEdge);
  return img;
}

// Collects the resource source while the pictures are written; main saves rcs after the last Add.
struct Output {
  std::string dir;
  std::string rcs;
  bool ok = true;

  void Add(int id, const plat::Image& img) {
    const std::string name = "canvas_" + std::to_string(id) + ".png";
    if (plat::SavePngHostFile(img, dir + "/" + name) != plat::ImageStatus::kOk) {
      std::fprintf(stderr, "MakeCanvasBitmaps: cannot write %s/%s\n", dir.c_str(), name.c_str());
      // A failed picture does not stop the run, so each failure gets its own message and main
      // turns the flag into the exit code.
      ok = false;
    }
    // The name goes in without the folder, for example: bitmap 325 "canvas_325.png".
    rcs += "bitmap " + std::to_string(id) + " \"" + name + "\"\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeCanvasBitmaps <output folder>\n");
    // 2 marks wrong usage, 1 a failure to write.
    return 2;
  }
  Output out;
  out.dir = argv[1];
  out.rcs = "# Drawn at build time by MakeCanvasBitmaps.\n";

  // Portrait: 45 high, side by side; landscape: 74 wide, stacked.
  constexpr int kH = 45, kW = 74;
  // Each id must keep its size and look, since the resource source ties a picture to its id alone.
  out.Add(325, PenIcon(98, kH, Look::kOn));
  out.Add(332, PenIcon(98, kH, Look::kOff));
  out.Add(324, PenIcon(98, kH, Look::kViewing));
  out.Add(407, PenIcon(kW, 71, Look::kOn));
  out.Add(406, PenIcon(kW, 71, Look::kOff));
  out.Add(441, PenIcon(kW, 71, Look::kViewing));
  out.Add(331, EraserIcon(95, kH, Look::kOn));
  out.Add(330, EraserIcon(95, kH, Look::kOff));
  out.Add(409, EraserIcon(kW, 64, Look::kOn));
  out.Add(408, EraserIcon(kW, 64, Look::kOff));
  out.Add(509, EraserIcon(95, kH, Look::kViewing));
  out.Add(510, EraserIcon(kW, 64, Look::kViewing));
  out.Add(329, WidthIcon(95, kH, 2, Look::kOff));
  out.Add(326, WidthIcon(95, kH, 5, Look::kOff));
  out.Add(328, WidthIcon(95, kH, 10, Look::kOff));
  out.Add(327, WidthIcon(95, kH, 5, Look::kViewing));
  out.Add(410, WidthIcon(kW, 64, 2, Look::kOff));
  out.Add(412, WidthIcon(kW, 64, 5, Look::kOff));
  out.Add(413, WidthIcon(kW, 64, 10, Look::kOff));
  out.Add(411, WidthIcon(kW, 64, 5, Look::kViewing));
  for (const PenColourIcons& c : kPenColourIcons) {
    // Both orientations share one colour and differ only in tile size.
    out.Add(c.portrait, ColourIcon(95, kH, Rgb(c.colour), Look::kOff));
    out.Add(c.landscape, ColourIcon(kW, 64, Rgb(c.colour), Look::kOff));
  }
  out.Add(442, ColourIcon(95, kH, 0, Look::kViewing));
  out.Add(416, ColourIcon(kW, 64, 0, Look::kViewing));
  out.Add(333, EndIcon(97, kH));
  out.Add(438, EndIcon(kW, 71));

  for (const PenColorButton& b : kPenColorButtons) {
    // The bitmap fields are converted to int because Add builds the file name and the resource
    // line from the number.
    out.Add(static_cast<int>(b.bitmap), ColourButton(Rgb(b.colour), false));
    out.Add(static_cast<int>(b.focusedBitmap), ColourButton(Rgb(b.colour), true));
  }

  const std::string path = out.dir + "/CanvasBitmaps.rcs";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "MakeCanvasBitmaps: cannot write %s\n", path.c_str());
    return 1;
  }
  std::fputs(out.rcs.c_str(), f);
  std::fclose(f);
  return out.ok ? 0 : 1;
}
