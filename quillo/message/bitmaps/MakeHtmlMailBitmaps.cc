// Build-time tool: draws the bitmaps of HTML mail decoration (the colour
// palette's buttons, the decoration bar's backgrounds and icons) as PNG
// files, and a resource source naming them by their bitmap ids.
//   MakeHtmlMailBitmaps <output folder>
// The output is the same on every run, so the resource library is too.
#include <cmath>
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
  uint32_t colorRef;
  unsigned normal, focused, icon;
};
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

Rgb FromColorRef(uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

Rgb Mix(Rgb a, Rgb b, double t) {
  auto ch = [&](int shift) {
    const double v = ((a >> shift) & 0xFF) * (1 - t) + ((b >> shift) & 0xFF) * t;
    return static_cast<Rgb>(std::lround(v)) << shift;
  };
  return ch(16) | ch(8) | ch(0);
}

struct Canvas {
  plat::Image image;
  Canvas(int w, int h, Rgb fill) : image(plat::MakeImage(w, h, 32)) { Rect(0, 0, w, h, fill); }
  void Put(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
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
  void Frame(int x, int y, int w, int h, int thick, Rgb c) {
    Rect(x, y, w, thick, c);
    Rect(x, y + h - thick, w, thick, c);
    Rect(x, y, thick, h, c);
    Rect(x + w - thick, y, thick, h, c);
  }
  // An "A": two slanted strokes and a crossbar.
  void Letter(int cx, int bottom, int height, Rgb c) {
    const int stroke = std::max(2, height / 6);
    for (int j = 0; j < height; ++j) {
      const int w = j * 2 / 5 + 1;
      const bool bar = j >= height * 3 / 5 && j < height * 3 / 5 + stroke / 2 + 1;
      for (int i = -w; i <= w; ++i)
        if (std::abs(i) > w - stroke || bar) Put(cx + i, bottom - height + j, c);
    }
  }
  bool Save(const std::string& path) const { return plat::SavePngHostFile(image, path) == plat::ImageStatus::kOk; }
};

constexpr Rgb kWhite = 0xFFFFFF;
constexpr Rgb kInk = 0x303030;
constexpr Rgb kFrame = 0x9A9A9A;
constexpr Rgb kFocus = 0x1E5AC8;

Canvas PaletteButton(Rgb color, bool focused) {
  Canvas c(44, 44, focused ? kFocus : 0xF0F0F0);
  c.Rect(3, 3, 38, 38, kWhite);
  c.Rect(6, 6, 32, 32, color);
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
      const double x = i - 18.5, y = j - 18.5;
      const double r = std::hypot(x, y), a = std::atan2(y, x);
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
    const int x = where == 0 ? 6 : where == 1 ? (38 - w) / 2 : 32 - w;
    c.Rect(x, 7 + k * 7, w, 3, kInk);
  }
  return c;
}

Canvas Background(int w, int h, bool vertical) {
  Canvas c(w, h, 0);
  const Rgb top = 0xE4ECF6, bottom = 0xB8C8DC;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) c.Put(i, j, Mix(top, bottom, vertical ? double(i) / (w - 1) : double(j) / (h - 1)));
  if (vertical)
    c.Rect(0, 0, 1, h, 0x7890B0);
  else
    c.Rect(0, 0, w, 1, 0x7890B0);
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeHtmlMailBitmaps <output folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::string source = "# Drawn by MakeHtmlMailBitmaps.\n";
  bool ok = true;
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
  if (!ok) return 1;
  std::FILE* f = std::fopen((folder + "/HtmlMailBitmaps.rcs").c_str(), "wb");
  if (!f) return 1;
  const bool written = std::fwrite(source.data(), 1, source.size(), f) == source.size();
  return std::fclose(f) == 0 && written ? 0 : 1;
}
