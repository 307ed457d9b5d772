// Build-time tool: draws the glyph strips of the two pictogram sets (12
// square cells a row, in code-table order) at 13, 24 and 32 pixels as PNG
// files, and a resource source naming them by their bitmap ids.
//   MakeGlyphStrips <output folder> <colour emoji font> <EmojiSources.txt> <text font>
// Each pictogram is the emoji of its meaning: the carrier pictograms by
// their tags (PictogramPictures), the web pictograms by the carrier column
// of the Unicode data's EmojiSources.txt. The few without an emoji are
// drawn as their word on a framed tile. Glyphs are taken from the font's
// colour bitmaps and reduced with an area filter in premultiplied alpha; a
// pixel at least half covered is laid over white, the others are magenta,
// the key colour the program leaves out when it draws a glyph. The output is
// the same on every run.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/mime/PictogramTags.h"
#include "platform/images/Image.h"
#include "corvane/mime/PictogramPictures.h"
#include "quillo/pads/PictureCharCodes.h"

namespace {

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "MakeGlyphStrips: %s\n", why.c_str());
  std::exit(1);
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// A picture in premultiplied RGBA, channels 0..1.
struct Picture {
  int width = 0, height = 0;
  std::vector<float> px;  // r, g, b, a per pixel
  Picture(int w, int h) : width(w), height(h), px(size_t(w) * h * 4, 0.f) {}
  float* at(int x, int y) { return &px[(size_t(y) * width + x) * 4]; }
  const float* at(int x, int y) const { return &px[(size_t(y) * width + x) * 4]; }
};

char Hex(int v) { return "0123456789ABCDEF"[v & 15]; }
std::string HexCode(uint16_t code) {
  return {Hex(code >> 12), Hex(code >> 8), Hex(code >> 4), Hex(code)};
}

// EmojiSources.txt: "<unicode code points>;<carrier>;<...>;<...>"; the second
// field is the Shift_JIS code of the carrier whose web pictograms these are.
std::map<uint16_t, std::u32string> ReadCarrierMapping(const std::string& path) {
  std::ifstream in(path);
  std::map<uint16_t, std::u32string> mapping;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t semi = line.find(';');
    const size_t semi2 = line.find(';', semi + 1);
    if (semi == std::string::npos || semi2 == std::string::npos || semi2 == semi + 1) continue;
    std::u32string emoji;
    std::istringstream points(line.substr(0, semi));
    std::string point;
    while (points >> point) emoji += char32_t(std::stoul(point, nullptr, 16));
    mapping[uint16_t(std::stoul(line.substr(semi + 1, semi2 - semi - 1), nullptr, 16))] = emoji;
  }
  if (mapping.empty()) Fail("no carrier codes in " + path);
  return mapping;
}

class EmojiFont {
 public:
  EmojiFont(FT_Library lib, const std::string& path) {
    if (FT_New_Face(lib, path.c_str(), 0, &face_) != 0 || face_->num_fixed_sizes < 1 ||
        FT_Select_Size(face_, 0) != 0 || !FT_HAS_COLOR(face_))
      Fail(path + " is no colour bitmap font");
    font_ = hb_ft_font_create_referenced(face_);
    cell_ = Picture(face_->available_sizes[0].width, face_->available_sizes[0].height);
  }
  ~EmojiFont() {
    hb_font_destroy(font_);
    FT_Done_Face(face_);
  }

  // The emoji as one glyph of the font's strike; a sequence (a keycap) is
  // looked up through the font's ligatures, with the emoji selector when
  // the bare sequence has none.
  Picture Draw(const std::u32string& emoji, const std::string& what) {
    FT_UInt glyph = Glyph(emoji);
    if (!glyph && emoji.size() > 1) glyph = Glyph(emoji.substr(0, 1) + U"\uFE0F" + emoji.substr(1));
    if (!glyph) Fail("the emoji font has no glyph for " + what);
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_COLOR) != 0 || face_->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_BGRA)
      Fail("cannot load the colour glyph of " + what);
    const FT_Bitmap& bm = face_->glyph->bitmap;
    Picture out = cell_;
    std::fill(out.px.begin(), out.px.end(), 0.f);
    // Centred in the strike's box (the glyphs fill it).
    const int x0 = (out.width - int(bm.width)) / 2, y0 = (out.height - int(bm.rows)) / 2;
    for (unsigned y = 0; y < bm.rows; ++y) {
      const uint8_t* row = bm.buffer + y * bm.pitch;
      for (unsigned x = 0; x < bm.width; ++x) {
        const int tx = x0 + int(x), ty = y0 + int(y);
        if (tx < 0 || ty < 0 || tx >= out.width || ty >= out.height) continue;
        float* p = out.at(tx, ty);
        p[0] = row[x * 4 + 2] / 255.f;  // FreeType's BGRA is premultiplied
        p[1] = row[x * 4 + 1] / 255.f;
        p[2] = row[x * 4 + 0] / 255.f;
        p[3] = row[x * 4 + 3] / 255.f;
      }
    }
    return out;
  }

 private:
  FT_UInt Glyph(const std::u32string& text) {
    if (text.size() == 1) return FT_Get_Char_Index(face_, text[0]);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(text.data()), int(text.size()), 0, -1);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font_, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const FT_UInt glyph = count == 1 ? info[0].codepoint : 0;
    hb_buffer_destroy(buffer);
    return glyph;
  }

  FT_Face face_ = nullptr;
  hb_font_t* font_ = nullptr;
  Picture cell_{0, 0};
};

// A word on a framed tile, for a pictogram without an emoji.
class WordTile {
 public:
  WordTile(FT_Library lib, const std::string& path) {
    if (FT_New_Face(lib, path.c_str(), 0, &face_) != 0) Fail("cannot open the text font " + path);
  }
  ~WordTile() { FT_Done_Face(face_); }

  Picture Draw(const std::string& word) {
    constexpr int kSide = 128;
    constexpr float kInk[3] = {0.08f, 0.22f, 0.55f};
    constexpr float kPaper[3] = {0.90f, 0.94f, 1.0f};
    Picture tile(kSide, kSide);
    // Rounded frame in the ink colour, paper inside.
    const float radius = 22, border = 7, inset = 4;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const float d = RoundedDistance(x + 0.5f, y + 0.5f, inset, kSide - inset, radius);
        const float cover = std::clamp(0.5f - d, 0.f, 1.f);
        const float paper = std::clamp(0.5f - (d + border), 0.f, 1.f);
        float* p = tile.at(x, y);
        for (int c = 0; c < 3; ++c) p[c] = cover * ((1 - paper) * kInk[c] + paper * kPaper[c]);
        p[3] = cover;
      }
    std::vector<std::u32string> lines(1);
    for (char32_t ch : Utf8ToCodePoints(word)) {
      if (ch == U'\n') lines.emplace_back();
      else lines.back() += ch;
    }
    // The largest size at which every line fits the inside of the frame.
    const float room = kSide - 2 * (inset + border) - 8;
    const int probe = 100;
    float widest = 1;
    for (const auto& line : lines) widest = std::max(widest, float(Advance(line, probe)));
    const int pixels = int(std::min({room * probe / widest, room / (lines.size() * 1.1f), 64.f}));
    const float lineHeight = pixels * 1.1f;
    float top = (kSide - lineHeight * lines.size()) / 2;
    for (const auto& line : lines) {
      const int left = (kSide - Advance(line, pixels)) / 2;
      Ink(tile, line, pixels, left, int(top + pixels * 0.88f), kInk);
      top += lineHeight;
    }
    return tile;
  }

 private:
  static float RoundedDistance(float x, float y, float lo, float hi, float r) {
    const float cx = std::clamp(x, lo + r, hi - r), cy = std::clamp(y, lo + r, hi - r);
    return std::hypot(x - cx, y - cy) - r;
  }

  static std::u32string Utf8ToCodePoints(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
      const unsigned char c = s[i];
      const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      char32_t v = n == 1 ? c : c & (0x3F >> (n - 1));
      for (int k = 1; k < n && i + k < s.size(); ++k) v = (v << 6) | (s[i + k] & 0x3F);
      out += v;
      i += n;
    }
    return out;
  }

  int Advance(const std::u32string& line, int pixels) {
    FT_Set_Pixel_Sizes(face_, 0, pixels);
    long width = 0;
    for (char32_t ch : line)
      if (FT_Load_Char(face_, ch, FT_LOAD_DEFAULT) == 0) width += face_->glyph->advance.x;
    return int(width >> 6);
  }

  void Ink(Picture& tile, const std::u32string& line, int pixels, int x, int baseline, const float* ink) {
    FT_Set_Pixel_Sizes(face_, 0, pixels);
    for (char32_t ch : line) {
      if (FT_Load_Char(face_, ch, FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot g = face_->glyph;
      for (unsigned y = 0; y < g->bitmap.rows; ++y)
        for (unsigned gx = 0; gx < g->bitmap.width; ++gx) {
          const int tx = x + g->bitmap_left + int(gx), ty = baseline - g->bitmap_top + int(y);
          if (tx < 0 || ty < 0 || tx >= tile.width || ty >= tile.height) continue;
          const float a = g->bitmap.buffer[y * g->bitmap.pitch + gx] / 255.f;
          float* p = tile.at(tx, ty);
          for (int c = 0; c < 3; ++c) p[c] = p[c] * (1 - a) + ink[c] * a;
        }
      x += int(g->advance.x >> 6);
    }
  }

  FT_Face face_ = nullptr;
};

// `picture` fitted into a `size` square cell at (x0, y0) of the strip,
// centred, each cell pixel the area-weighted mean of the source pixels it
// covers, then laid over white where at least half covered (the rest stays
// the key colour).
void PutCell(plat::Image& strip, int x0, int y0, int size, const Picture& picture) {
  const double scale = std::min(double(size) / picture.width, double(size) / picture.height);
  const double w = picture.width * scale, h = picture.height * scale;
  const double left = (size - w) / 2, top = (size - h) / 2;
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      // The cell pixel's footprint in source pixels.
      const double sx0 = (px - left) / scale, sx1 = (px + 1 - left) / scale;
      const double sy0 = (py - top) / scale, sy1 = (py + 1 - top) / scale;
      double sum[4] = {0, 0, 0, 0};
      const double area = (sx1 - sx0) * (sy1 - sy0);
      for (int sy = std::max(0, int(std::floor(sy0))); sy < std::min(picture.height, int(std::ceil(sy1))); ++sy) {
        const double wy = std::min(sy1, sy + 1.0) - std::max(sy0, double(sy));
        if (wy <= 0) continue;
        for (int sx = std::max(0, int(std::floor(sx0))); sx < std::min(picture.width, int(std::ceil(sx1))); ++sx) {
          const double wx = std::min(sx1, sx + 1.0) - std::max(sx0, double(sx));
          if (wx <= 0) continue;
          const float* s = picture.at(sx, sy);
          for (int c = 0; c < 4; ++c) sum[c] += s[c] * wx * wy;
        }
      }
      const double alpha = sum[3] / area;
      uint8_t* p = strip.row(y0 + py) + (x0 + px) * 4;
      if (alpha < 0.5) continue;  // the key colour: drawn, the pixel shows what lies behind
      auto over = [&](double premultiplied) {
        return uint8_t(std::lround(std::clamp(premultiplied / area + (1 - alpha), 0.0, 1.0) * 255));
      };
      p[0] = over(sum[2]);
      p[1] = over(sum[1]);
      p[2] = over(sum[0]);
      p[3] = 255;
      if (p[0] == 255 && p[1] == 0 && p[2] == 255) p[1] = 1;  // never the key itself
    }
  }
}

struct Sources {
  EmojiFont& emoji;
  WordTile& words;
  const std::map<uint16_t, std::u32string>& carrier;
};

// The picture of a carrier pictogram, by its tag.
Picture CarrierGlyph(Sources& from, uint16_t code) {
  const uint16_t sjis = PictogramSjisCode(code);
  const PictogramTag* tag = FindPictogramTag(uint8_t(sjis >> 8), uint8_t(sjis));
  if (!tag) Fail("pictogram U+" + HexCode(code) + " has no tag");
  const PictogramPicture* picture = FindTagPicture(tag->tag);
  if (!picture) Fail(std::string("no picture for the tag ") + tag->tag);
  return picture->emoji ? from.emoji.Draw(picture->emoji, tag->tag) : from.words.Draw(picture->word);
}

// The picture of a web pictogram, by the carrier mapping.
Picture WebGlyph(Sources& from, uint16_t code) {
  const std::string sjis = HexCode(PictogramSjisCode(code));
  const auto found = from.carrier.find(PictogramSjisCode(code));
  if (found != from.carrier.end()) return from.emoji.Draw(found->second, "the web pictogram " + sjis);
  const PictogramPicture* word = FindWebPictureWord(sjis);
  if (!word) Fail("the web pictogram " + sjis + " has neither an emoji nor a word");
  return from.words.Draw(word->word);
}

bool WriteStrip(const std::string& path, const std::vector<Picture>& glyphs, int size) {
  const int count = int(glyphs.size());
  plat::Image strip = plat::MakeImage(12 * size, (count + 11) / 12 * size, 32);
  // Magenta, the key colour, wherever no glyph covers a pixel.
  for (int y = 0; y < strip.height; ++y)
    for (int x = 0; x < strip.width; ++x) {
      uint8_t* p = strip.row(y) + x * 4;
      p[0] = 255, p[1] = 0, p[2] = 255, p[3] = 255;
    }
  for (int i = 0; i < count; ++i) PutCell(strip, (i % 12) * size, (i / 12) * size, size, glyphs[i]);
  return plat::SavePngHostFile(strip, path) == plat::ImageStatus::kOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: MakeGlyphStrips <output folder> <colour emoji font> <EmojiSources.txt> <text font>\n");
    return 2;
  }
  const std::string dir = argv[1];
  const struct {
    const char* path;
    const char* what;
  } inputs[] = {{argv[2], "the colour emoji font (Debian package fonts-noto-color-emoji)"},
                {argv[3], "the Unicode carrier mapping EmojiSources.txt (Debian package unicode-data)"},
                {argv[4], "the text font (Debian package fonts-ipafont-gothic)"}};
  for (const auto& input : inputs)
    if (!Exists(input.path))
      Fail(std::string(input.path) + " is missing: " + input.what + "; scripts/install-deps.sh installs it");

  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) Fail("cannot start FreeType");
  std::vector<Picture> pictograms, web;
  {
    EmojiFont emoji(lib, argv[2]);
    WordTile words(lib, argv[4]);
    const auto carrier = ReadCarrierMapping(argv[3]);
    Sources from{emoji, words, carrier};
    for (int i = 0; i < kPictureCharCount; ++i) pictograms.push_back(CarrierGlyph(from, kPictureCharCodes[i]));
    for (int i = 0; i < kWebPictureCharCount; ++i) web.push_back(WebGlyph(from, kWebPictureCharCodes[i]));
  }
  FT_Done_FreeType(lib);

  struct Strip {
    int id;
    const std::vector<Picture>* glyphs;
    int size;
    const char* name;
  } strips[] = {
      {21016, &pictograms, 13, "picturechar13.png"},    {21012, &pictograms, 24, "picturechar24.png"},
      {21013, &pictograms, 32, "picturechar32.png"},    {21020, &web, 13, "webpicturechar13.png"},
      {21021, &web, 24, "webpicturechar24.png"}, {21022, &web, 32, "webpicturechar32.png"},
      {21014, &pictograms, 64, "picturechar64.png"},    {21023, &web, 64, "webpicturechar64.png"},
  };
  std::string source = "# The glyph strips of the pictogram sets (made at build time).\n";
  for (const Strip& s : strips) {
    const std::string path = dir + "/" + s.name;
    if (!WriteStrip(path, *s.glyphs, s.size)) Fail("cannot write " + path);
    source += "bitmap " + std::to_string(s.id) + " \"" + path + "\"\n";
  }
  const std::string out = dir + "/PictureCharStrips.rcs";
  FILE* f = std::fopen(out.c_str(), "wb");
  if (!f || std::fwrite(source.data(), 1, source.size(), f) != source.size() || std::fclose(f) != 0)
    Fail("cannot write " + out);
  return 0;
}
