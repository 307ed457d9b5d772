// Build-time tool: draws the glyph strips of the two pictogram sets (12
// square cells a row, one figure per glyph: a shape in a colour, no two
// glyphs of a set alike) at 13, 24 and 32 pixels as PNG files, and a
// resource source naming them by their bitmap ids.
//   MakeGlyphStrips <output folder>
// The output is the same on every run, so the resource library is too.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/images/Image.h"
#include "quillo/pads/PictureCharCodes.h"

namespace {

struct Pt {
  double x, y;
};

bool InPolygon(const std::vector<Pt>& poly, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Pt& a = poly[i];
    const Pt& b = poly[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

std::vector<Pt> Regular(int corners, double radius, double turn, double inner = 0) {
  std::vector<Pt> poly;
  const int points = inner > 0 ? corners * 2 : corners;
  for (int i = 0; i < points; ++i) {
    const double r = (inner > 0 && i % 2) ? inner : radius;
    const double a = turn + 2 * M_PI * i / points;
    poly.push_back({r * std::sin(a), -r * std::cos(a)});
  }
  return poly;
}

bool InCircle(double x, double y, double cx, double cy, double r) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

constexpr int kShapes = 21;

// Whether (x, y) in [-1, 1]^2 (y down) lies in figure `shape`.
bool InShape(int shape, double x, double y) {
  switch (shape) {
    case 0: return InCircle(x, y, 0, 0, 0.85);
    case 1: return std::fabs(x) <= 0.72 && std::fabs(y) <= 0.72;
    case 2: return InPolygon({{0, -0.85}, {0.85, 0.75}, {-0.85, 0.75}}, x, y);
    case 3: return std::fabs(x) + std::fabs(y) <= 0.9;
    case 4: return InPolygon(Regular(5, 0.95, 0, 0.4), x, y);
    case 5:  // heart
      return InCircle(x, y, -0.38, -0.3, 0.42) || InCircle(x, y, 0.38, -0.3, 0.42) ||
             InPolygon({{-0.78, -0.15}, {0.78, -0.15}, {0, 0.85}}, x, y);
    case 6: return (std::fabs(x) <= 0.25 && std::fabs(y) <= 0.85) || (std::fabs(y) <= 0.25 && std::fabs(x) <= 0.85);
    case 7: return InCircle(x, y, 0, 0, 0.85) && !InCircle(x, y, 0, 0, 0.5);
    case 8: return InPolygon({{-0.85, -0.75}, {0.85, -0.75}, {0, 0.85}}, x, y);
    case 9: return InPolygon(Regular(6, 0.9, M_PI / 6), x, y);
    case 10: return InCircle(x, y, 0, 0, 0.85) && !InCircle(x, y, 0.38, -0.2, 0.7);  // crescent
    case 11: return std::fabs(std::fabs(x) - std::fabs(y)) <= 0.3 && std::fabs(x) <= 0.85 && std::fabs(y) <= 0.85;
    case 12: return InCircle(x, y, 0, 0.3, 0.85) && y <= 0.3;  // half disc
    case 13: return std::fabs(x) <= 0.85 && std::fabs(y) <= 0.85 && !(std::fabs(x) <= 0.45 && std::fabs(y) <= 0.45);
    case 14: return InPolygon({{-0.85, -0.25}, {0.1, -0.25}, {0.1, -0.7}, {0.85, 0}, {0.1, 0.7}, {0.1, 0.25}, {-0.85, 0.25}}, x, y);
    case 15: return InCircle(x, y, -0.42, 0, 0.38) || InCircle(x, y, 0.42, 0, 0.38);  // two dots
    case 16:  // drop
      return InCircle(x, y, 0, 0.3, 0.55) || InPolygon({{0, -0.9}, {0.5, 0.1}, {-0.5, 0.1}}, x, y);
    case 17: return InPolygon({{-0.75, -0.85}, {0.75, -0.85}, {-0.75, 0.85}, {0.75, 0.85}}, x, y);  // hourglass
    case 18: return InPolygon(Regular(5, 0.9, 0), x, y);
    case 19: return std::fabs(x) <= 0.85 && (std::fabs(y) <= 0.16 || std::fabs(y + 0.6) <= 0.16 || std::fabs(y - 0.6) <= 0.16);
    default:  // lightning bolt
      return InPolygon({{0.2, -0.9}, {-0.6, 0.1}, {-0.05, 0.1}, {-0.25, 0.9}, {0.6, -0.15}, {0.05, -0.15}}, x, y);
  }
}

struct Rgb {
  int r, g, b;
};
constexpr Rgb kColours[12] = {
    {220, 30, 40}, {240, 130, 0}, {200, 160, 0},  {30, 150, 50},  {0, 140, 140}, {30, 110, 220},
    {20, 40, 160}, {130, 50, 180}, {210, 40, 150}, {130, 80, 30}, {70, 70, 70},  {240, 110, 150},
};

// Cell `index` of a strip: shape and colour from the index, 4 x 4 samples a
// pixel blended over white.
void DrawGlyph(plat::Image& strip, int index, int size) {
  const int shape = index % kShapes;
  const Rgb colour = kColours[(index / kShapes) % 12];
  const int x0 = (index % 12) * size, y0 = (index / 12) * size;
  const double scale = (size - 1) / 2.0;  // one pixel of margin in all
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      int hits = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          const double x = (px + (sx + 0.5) / 4 - size / 2.0) / scale;
          const double y = (py + (sy + 0.5) / 4 - size / 2.0) / scale;
          hits += InShape(shape, x, y);
        }
      uint8_t* p = strip.row(y0 + py) + (x0 + px) * 4;
      p[0] = uint8_t(255 - (255 - colour.b) * hits / 16);
      p[1] = uint8_t(255 - (255 - colour.g) * hits / 16);
      p[2] = uint8_t(255 - (255 - colour.r) * hits / 16);
      p[3] = 255;
    }
  }
}

bool WriteStrip(const std::string& path, int glyphs, int size) {
  plat::Image strip = plat::MakeImage(12 * size, (glyphs + 11) / 12 * size, 32);
  for (int i = 0; i < glyphs; ++i) DrawGlyph(strip, i, size);
  return plat::SavePngHostFile(strip, path) == plat::ImageStatus::kOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeGlyphStrips <output folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  struct Strip {
    int id;
    int glyphs;
    int size;
    const char* name;
  } strips[] = {
      {21016, kPictureCharCount, 13, "picturechar13.png"},    {21012, kPictureCharCount, 24, "picturechar24.png"},
      {21013, kPictureCharCount, 32, "picturechar32.png"},    {21020, kWebPictureCharCount, 13, "webpicturechar13.png"},
      {21021, kWebPictureCharCount, 24, "webpicturechar24.png"}, {21022, kWebPictureCharCount, 32, "webpicturechar32.png"},
  };
  std::string source = "# The glyph strips of the pictogram sets (made at build time).\n";
  for (const Strip& s : strips) {
    const std::string path = dir + "/" + s.name;
    if (!WriteStrip(path, s.glyphs, s.size)) {
      std::fprintf(stderr, "MakeGlyphStrips: cannot write %s\n", path.c_str());
      return 1;
    }
    source += "bitmap " + std::to_string(s.id) + " \"" + path + "\"\n";
  }
  const std::string out = dir + "/PictureCharStrips.rcs";
  FILE* f = std::fopen(out.c_str(), "wb");
  if (!f || std::fwrite(source.data(), 1, source.size(), f) != source.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "MakeGlyphStrips: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
