// Fonts through fontconfig and FreeType, text measuring and drawing, and the
// line layout DrawText and edit controls share. Every measurement and every
// drawn position comes from the same whole-pixel advances, so they agree.
// Realised fonts live for the process in a locked cache.
#include "platform/drawing/GdiText.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>

#include "platform/drawing/Gdi_private.h"
#include "platform/errors/LastError.h"

namespace plat {
namespace gdi {

namespace {

struct Glyph {
  int advance = 0;
  int left = 0, top = 0;  // bitmap offset from the pen position on the baseline
  int width = 0, height = 0;
  std::vector<uint8_t> coverage;
  // Per row, the covered pixels lie from rowFrom[y] up to rowTo[y]: drawing
  // leaves the empty margins alone.
  std::vector<uint16_t> rowFrom, rowTo;
};

void MeasureRows(Glyph* g) {
  g->rowFrom.assign(size_t(g->height), 0);
  g->rowTo.assign(size_t(g->height), 0);
  for (int y = 0; y < g->height; ++y) {
    const uint8_t* row = g->coverage.data() + size_t(y) * g->width;
    int from = 0, to = g->width;
    while (from < to && !row[from]) ++from;
    while (to > from && !row[to - 1]) --to;
    g->rowFrom[size_t(y)] = uint16_t(from);
    g->rowTo[size_t(y)] = uint16_t(to);
  }
}

std::mutex& FontMutex() {
  static std::mutex m;
  return m;
}

FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    return l;
  }();
  return lib;
}

// The file of an installed family, through fontconfig; fixed Debian paths
// when fontconfig does not know it.
std::string FindFontFile(const char* family, const char* fallback) {
  std::string path;
  // A private configuration, released after the look-up, so that nothing of
  // fontconfig stays behind.
  if (FcConfig* config = FcInitLoadConfigAndFonts()) {
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* match = FcFontMatch(config, pat, &res);
    if (match) {
      FcChar8* fam = nullptr;
      FcChar8* file = nullptr;
      if (FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch &&
          FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
          std::strcmp(reinterpret_cast<const char*>(fam), family) == 0)
        path = reinterpret_cast<const char*>(file);
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    FcConfigDestroy(config);
  }
  return path.empty() ? fallback : path;
}

const std::string& ProportionalFile() {
  static const std::string f =
      FindFontFile("IPAPGothic", "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf");
  return f;
}
// Where the Japanese fonts have no glyph (™, €, Œ and other Western
// signs mail writes), one is taken from here.
const std::string& FallbackFile() {
  static const std::string f = FindFontFile("DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  return f;
}
const std::string& FixedFile() {
  static const std::string f =
      FindFontFile("IPAGothic", "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf");
  return f;
}

bool IsFixedFace(const LOGFONT& lf) {
  std::u16string face(lf.lfFaceName, std::find(lf.lfFaceName, lf.lfFaceName + LF_FACESIZE, u'\0'));
  if (face.find(u'Ｐ') != std::u16string::npos || face.find(u"P") != std::u16string::npos ||
      face.find(u"Proportional") != std::u16string::npos)
    return false;
  static const char16_t* const fixed[] = {u"ＭＳ ゴシック", u"ＭＳ 明朝", u"MS Gothic",
                                          u"MS Mincho", u"Courier New", u"Courier",
                                          u"Lucida Console", u"IPAGothic", u"IPAゴシック"};
  for (const char16_t* f : fixed)
    if (face == f) return true;
  return (lf.lfPitchAndFamily & 3) == FIXED_PITCH;
}

}  // namespace

struct RealFont {
  FT_Face face = nullptr;
  FT_Face fallback = nullptr;  // at the same size, for what `face` lacks
  int em = 0;
  bool bold = false, italic = false, underline = false, strike = false, fixed = false;
  int ascent = 0, descent = 0;
  int underlinePos = 0, underlineThick = 1;
  std::unordered_map<char32_t, Glyph> glyphs;
  // Advances of the basic plane, -1 until known: measuring reads them
  // without the font lock (a glyph's advance never changes once made).
  std::unique_ptr<std::atomic<int32_t>[]> advances{new std::atomic<int32_t>[0x10000]};
  // Made glyphs of the basic plane, 256 codes a page, pages made on demand:
  // drawing reads them without the font lock. A glyph never moves once made
  // (the map keeps its nodes) and fonts live for the process.
  struct GlyphPage {
    std::atomic<const Glyph*> slots[256];  // null until made
  };
  std::array<std::atomic<GlyphPage*>, 256> pages{};
  // Glyphs already blended in one text colour over one plain background
  // colour, for the few pairs a program's windows use: a glyph over that
  // background is then a copy of its rows. Made on demand, published like
  // the glyph pages, never freed; a pair's slot never changes once set.
  struct Tinted {
    std::vector<uint32_t> pixels;  // width x height; the background where uncovered
  };
  struct TintPage {
    std::atomic<const Tinted*> slots[256];  // null until made
  };
  struct Tint {
    uint32_t fg = 0, bg = 0;
    std::array<std::atomic<TintPage*>, 256> pages{};
  };
  static constexpr size_t kTints = 16;
  std::array<std::atomic<Tint*>, kTints> tints{};

  RealFont() {
    for (size_t i = 0; i < 0x10000; ++i) advances[i].store(-1, std::memory_order_relaxed);
  }

  const Glyph& Get(char32_t c) {
    auto it = glyphs.find(c);
    if (it != glyphs.end()) return it->second;
    Glyph g;
    if (c >= 0x20 && face) {
      FT_Face from = face;
      FT_UInt index = FT_Get_Char_Index(face, c);  // 0: the font's fallback glyph
      if (index == 0 && fallback) {
        if (FT_UInt other = FT_Get_Char_Index(fallback, c)) {
          from = fallback;
          index = other;
        }
      }
      if (FT_Load_Glyph(from, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0) {
        FT_GlyphSlot slot = from->glyph;
        if (bold) FT_GlyphSlot_Embolden(slot);
        if (italic) FT_GlyphSlot_Oblique(slot);
        g.advance = int((slot->advance.x + 32) >> 6);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
          const FT_Bitmap& bm = slot->bitmap;
          g.left = slot->bitmap_left;
          g.top = slot->bitmap_top;
          g.width = int(bm.width);
          g.height = int(bm.rows);
          g.coverage.resize(size_t(g.width) * g.height);
          for (int y = 0; y < g.height; ++y)
            std::memcpy(g.coverage.data() + size_t(y) * g.width, bm.buffer + ptrdiff_t(y) * bm.pitch,
                        size_t(g.width));
          MeasureRows(&g);
        }
      }
    }
    return glyphs.emplace(c, std::move(g)).first->second;
  }
};

namespace {

// The glyph of c, made on first use.
const Glyph& GlyphOf(RealFont* f, char32_t c) {
  RealFont::GlyphPage* page = nullptr;
  if (c < 0x10000) {
    page = f->pages[c >> 8].load(std::memory_order_acquire);
    if (page)
      if (const Glyph* g = page->slots[c & 0xFF].load(std::memory_order_acquire)) return *g;
  }
  std::lock_guard<std::mutex> lock(FontMutex());
  const Glyph& g = f->Get(c);
  if (c < 0x10000) {
    page = f->pages[c >> 8].load(std::memory_order_relaxed);
    if (!page) {
      page = new RealFont::GlyphPage;
      f->pages[c >> 8].store(page, std::memory_order_release);
    }
    page->slots[c & 0xFF].store(&g, std::memory_order_release);
  }
  return g;
}

int WinAscent(FT_Face face) {
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  return os2 && os2->usWinAscent ? int(os2->usWinAscent) : int(face->ascender);
}
int WinDescent(FT_Face face) {
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  return os2 && os2->usWinAscent ? int(os2->usWinDescent) : int(-face->descender);
}

RealFont* Realise(const LOGFONT& lf) {
  std::lock_guard<std::mutex> lock(FontMutex());
  bool fixed = IsFixedFace(lf);
  const std::string& file = fixed ? FixedFile() : ProportionalFile();
  int height = lf.lfHeight == 0 ? -24 : lf.lfHeight;
  bool bold = lf.lfWeight >= 600;
  bool italic = lf.lfItalic != 0;
  auto key = std::make_tuple(fixed, height, bold, italic, lf.lfUnderline != 0, lf.lfStrikeOut != 0);
  // Realised fonts live for the process.
  static auto* cache = new std::map<decltype(key), RealFont*>;
  auto it = cache->find(key);
  if (it != cache->end()) return it->second;
  auto* f = new RealFont;
  f->fixed = fixed;
  f->bold = bold;
  f->italic = italic;
  f->underline = lf.lfUnderline != 0;
  f->strike = lf.lfStrikeOut != 0;
  if (FT_New_Face(Library(), file.c_str(), 0, &f->face) != 0) f->face = nullptr;
  int em = height < 0 ? -height : height;
  if (f->face && height > 0) {
    // A positive height is the cell: ascent plus descent.
    int units = WinAscent(f->face) + WinDescent(f->face);
    if (units > 0) em = std::max(1, int(std::lround(double(height) * f->face->units_per_EM / units)));
  }
  f->em = std::clamp(em, 1, 1000);
  if (f->face) {
    FT_Set_Pixel_Sizes(f->face, 0, FT_UInt(f->em));
    if (FT_New_Face(Library(), FallbackFile().c_str(), 0, &f->fallback) == 0)
      FT_Set_Pixel_Sizes(f->fallback, 0, FT_UInt(f->em));
    else
      f->fallback = nullptr;
    // The cell reaches the font's overall extents (its OS/2 Windows ascent
    // and descent), so no glyph is drawn outside the measured cell.
    double scale = double(f->em) / f->face->units_per_EM;
    f->ascent = int(std::ceil(WinAscent(f->face) * scale));
    f->descent = int(std::ceil(WinDescent(f->face) * scale));
    f->underlinePos = std::max(1, int(std::lround(-double(f->face->underline_position) * f->em /
                                                  f->face->units_per_EM)));
    f->underlineThick = std::max(1, int(std::lround(double(f->face->underline_thickness) * f->em /
                                                    f->face->units_per_EM)));
  } else {
    f->ascent = f->em * 7 / 8;
    f->descent = f->em - f->ascent;
  }
  (*cache)[key] = f;
  return f;
}

RealFont* FontOf(HDC dc) {
  FontObj* fo = dc->state.font;
  if (!fo->real) fo->real = Realise(fo->lf);
  return fo->real;
}

// Code point at i (surrogate pairs joined); *units = 1 or 2.
char32_t CodeAt(std::u16string_view s, size_t i, int* units) {
  char16_t c = s[i];
  if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
    *units = 2;
    return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
  }
  *units = 1;
  return c;
}

// The advance of code, without the font lock once known.
int AdvanceOf(RealFont* font, char32_t code) {
  if (code < 0x10000) {
    const int32_t known = font->advances[code].load(std::memory_order_relaxed);
    if (known >= 0) return known;
  }
  std::lock_guard<std::mutex> lock(FontMutex());
  const int advance = font->Get(code).advance;
  if (code < 0x10000) font->advances[code].store(advance, std::memory_order_relaxed);
  return advance;
}

struct Measure {
  RealFont* font;
  bool expandTabs = false;
  int tabWidth = 0;
  // Advance of unit i when the pen stands at x (relative to the line start).
  int Advance(std::u16string_view s, size_t i, int x) const {
    char16_t c = s[i];
    if (c >= 0xDC00 && c < 0xE000 && i > 0 && s[i - 1] >= 0xD800 && s[i - 1] < 0xDC00) return 0;
    if (c == u'\t' && expandTabs && tabWidth > 0) return tabWidth - (x % tabWidth);
    int units;
    return AdvanceOf(font, CodeAt(s, i, &units));
  }
  int Width(std::u16string_view s) const {
    int x = 0;
    for (size_t i = 0; i < s.size(); ++i) x += Advance(s, i, x);
    return x;
  }
};

int AverageWidth(RealFont* f) { return std::max(1, AdvanceOf(f, U'x')); }

Measure MeasureFor(HDC dc, unsigned format) {
  Measure m{FontOf(dc)};
  m.expandTabs = (format & DT_EXPANDTABS) != 0;
  int stops = (format & DT_TABSTOP) ? int((format >> 8) & 0xFF) : 8;
  m.tabWidth = std::max(1, stops) * AverageWidth(m.font);
  return m;
}

// Blends one glyph's coverage in the text colour at the pen position.
// Text colour over a pixel by coverage a (0..255), rounded, red and blue
// in one multiply: round(x / 255) is (t + (t >> 8)) >> 8 with t = x + 128.
inline uint32_t Blend(uint32_t d, uint32_t c, unsigned a) {
  const unsigned ia = 255 - a;
  uint32_t rb = (c & 0xFF00FF) * a + (d & 0xFF00FF) * ia + 0x800080;
  rb = ((rb + ((rb >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
  uint32_t g = (c & 0x00FF00) * a + (d & 0x00FF00) * ia + 0x008000;
  g = ((g + ((g >> 8) & 0x00FF00)) >> 8) & 0x00FF00;
  return rb | g;
}

// Blend over pixels x0..x1 of a 32-bit row (cov[x - gx] their coverage).
// Coverage 255 gives the colour and the rest rounds as Blend does; an
// uncovered pixel keeps even its top byte. Four pixels a step in 16-bit
// lanes, their coverage spread to the lanes by unpacking; runs of four
// empty or four full pixels, common inside a glyph's box, are skipped or
// stored without blending.
void BlendRow(uint32_t* row, const uint8_t* cov, int gx, int x0, int x1, uint32_t color) {
  const uint32_t solid = color & 0xFFFFFF;
  int x = x0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i four = _mm_set1_epi32(int(solid));
  const __m128i c = _mm_unpacklo_epi8(four, zero);
  const __m128i rgb = _mm_set_epi16(0, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF);
  const __m128i k255 = _mm_set1_epi16(255), k128 = _mm_set1_epi16(128);
  const __m128i k257 = _mm_set1_epi16(257);
  // Two pixels: d and a in 16-bit lanes. With a = 0 the sum rounds back to
  // d, top byte too, so only covered pixels lose their top byte. The high
  // half of t * 257 is (t + (t >> 8)) >> 8 for any 16-bit t.
  auto blend = [&](__m128i d, __m128i a) {
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(c, a), _mm_mullo_epi16(d, _mm_sub_epi16(k255, a)));
    t = _mm_mulhi_epu16(_mm_add_epi16(t, k128), k257);
    return _mm_and_si128(t, _mm_or_si128(rgb, _mm_cmpeq_epi16(a, zero)));
  };
  auto step = [&](int at, uint32_t quad) {
    auto* px = reinterpret_cast<__m128i*>(row + at);
    if (quad == 0) return;
    if (quad == 0xFFFFFFFF) {
      _mm_storeu_si128(px, four);
      return;
    }
    __m128i a = _mm_cvtsi32_si128(int(quad));
    a = _mm_unpacklo_epi8(a, a);
    a = _mm_unpacklo_epi16(a, a);  // each coverage byte four times
    const __m128i d = _mm_loadu_si128(px);
    const __m128i lo = blend(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(a, zero));
    const __m128i hi = blend(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(a, zero));
    _mm_storeu_si128(px, _mm_packus_epi16(lo, hi));
  };
  uint32_t quad;
  for (; x + 4 <= x1; x += 4) {
    std::memcpy(&quad, cov + (x - gx), 4);
    step(x, quad);
  }
  if (x < x1 && x1 - x0 >= 4) {
    // The last one to three pixels as a step over the row's last four,
    // those already done given no coverage.
    const int done = 4 - (x1 - x);
    std::memcpy(&quad, cov + (x1 - 4 - gx), 4);
    step(x1 - 4, quad & (0xFFFFFFFFu << (8 * done)));
    x = x1;
  }
#endif
  for (; x < x1; ++x) {
    const unsigned a = cov[x - gx];
    if (a) row[x] = a == 255 ? solid : Blend(row[x], color, a);
  }
}

// True when pixels x0..x1 of a 32-bit row all hold bg, top byte too.
bool RowHolds(const uint32_t* row, int x0, int x1, uint32_t bg) {
#if defined(__SSE2__)
  if (x1 - x0 >= 4) {
    const __m128i b = _mm_set1_epi32(int(bg));
    auto holds = [&](int x) {
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      return _mm_movemask_epi8(_mm_cmpeq_epi32(d, b)) == 0xFFFF;
    };
    for (int x = x0; x + 4 < x1; x += 4)
      if (!holds(x)) return false;
    return holds(x1 - 4);  // the last four, overlapping the step before
  }
#endif
  for (int x = x0; x < x1; ++x)
    if (row[x] != bg) return false;
  return true;
}

// The font's slot for text colour fg over background bg, taken when free
// and `make`; null when the pair has none.
RealFont::Tint* TintOf(RealFont* f, uint32_t fg, uint32_t bg, bool make) {
  for (auto& slot : f->tints) {
    RealFont::Tint* t = slot.load(std::memory_order_acquire);
    if (!t) break;  // slots fill in order
    if (t->fg == fg && t->bg == bg) return t;
  }
  if (!make) return nullptr;
  std::lock_guard<std::mutex> lock(FontMutex());
  for (auto& slot : f->tints) {
    RealFont::Tint* t = slot.load(std::memory_order_relaxed);
    if (t && t->fg == fg && t->bg == bg) return t;
    if (!t) {
      t = new RealFont::Tint;
      t->fg = fg;
      t->bg = bg;
      slot.store(t, std::memory_order_release);
      return t;
    }
  }
  return nullptr;  // every slot taken: such text blends
}

// Glyph c already blended by BlendRow over a row of bg, so that a copy of
// its rows gives the very pixels blending over bg would.
const RealFont::Tinted* TintedOf(RealFont::Tint* t, char32_t c, const Glyph& g) {
  RealFont::TintPage* page = t->pages[c >> 8].load(std::memory_order_acquire);
  if (page)
    if (const RealFont::Tinted* d = page->slots[c & 0xFF].load(std::memory_order_acquire)) return d;
  std::lock_guard<std::mutex> lock(FontMutex());
  page = t->pages[c >> 8].load(std::memory_order_relaxed);
  if (!page) {
    page = new RealFont::TintPage{};
    t->pages[c >> 8].store(page, std::memory_order_release);
  }
  if (const RealFont::Tinted* d = page->slots[c & 0xFF].load(std::memory_order_relaxed)) return d;
  auto* d = new RealFont::Tinted;
  d->pixels.assign(size_t(g.width) * g.height, t->bg);
  for (int y = 0; y < g.height; ++y) {
    const size_t at = size_t(y) * g.width;
    BlendRow(d->pixels.data() + at, g.coverage.data() + at, 0, g.rowFrom[size_t(y)], g.rowTo[size_t(y)], t->fg);
  }
  page->slots[c & 0xFF].store(d, std::memory_order_release);
  return d;
}

// Where a glyph may be copied already blended: its font and code, and the
// colour pair a run last used.
struct TintUse {
  RealFont* font;
  char32_t code;
  RealFont::Tint** last;
};

void BlitGlyph(SpanWriter& w, const Glyph& g, int penX, int baseline, uint32_t color,
               const RECT* clip, const TintUse* tintUse) {
  if (g.coverage.empty()) return;
  Surface* s = w.surface();
  // The glyph's box, cut to the clip rectangle, then to each rectangle of
  // the visible area in turn.
  RECT box{penX + g.left, baseline - g.top, penX + g.left + g.width, baseline - g.top + g.height};
  if (clip) {
    box.left = std::max(box.left, clip->left);
    box.top = std::max(box.top, clip->top);
    box.right = std::min(box.right, clip->right);
    box.bottom = std::min(box.bottom, clip->bottom);
  }
  if (box.left >= box.right || box.top >= box.bottom) return;
  const int gx = penX + g.left, gy = baseline - g.top;
  const bool wide = s->bpp() == 32;
  // Over a plain background the glyph blended over that colour once is
  // copied, row by row where the row holds only that colour; other rows
  // are blended.
  bool tintTried = !wide || !tintUse || tintUse->code >= 0x10000;
  const RealFont::Tinted* tinted = nullptr;
  uint32_t bg = 0;
  for (const RECT& r : w.clip().rects()) {
    const int y0 = std::max(box.top, r.top), y1 = std::min(box.bottom, r.bottom);
    const int left = std::max(box.left, r.left), right = std::min(box.right, r.right);
    if (y0 >= y1 || left >= right) continue;
    for (int Y = y0; Y < y1; ++Y) {
      const size_t gyRow = size_t(Y - gy);
      const int x0 = std::max(left, gx + g.rowFrom[gyRow]);
      const int x1 = std::min(right, gx + g.rowTo[gyRow]);
      if (x0 >= x1) continue;
      const uint8_t* cov = g.coverage.data() + gyRow * g.width;
      if (wide) {
        auto* row = reinterpret_cast<uint32_t*>(s->row(Y));
        if (!tintTried) {
          tintTried = true;
          bg = row[x0];
          RealFont::Tint* t = *tintUse->last;
          if (!t || t->fg != color || t->bg != bg) {
            // A new pair only where this row is plain, not for any pixel met.
            t = TintOf(tintUse->font, color, bg, RowHolds(row, x0, x1, bg));
            if (t) *tintUse->last = t;
          }
          if (t) tinted = TintedOf(t, tintUse->code, g);
        }
        // A row holding only bg takes the pixels blending over bg gives.
        if (tinted && RowHolds(row, x0, x1, bg)) {
          std::memcpy(row + x0, tinted->pixels.data() + gyRow * g.width + size_t(x0 - gx),
                      size_t(x1 - x0) * sizeof(uint32_t));
          continue;
        }
        BlendRow(row, cov, gx, x0, x1, color);
        continue;
      }
      for (int X = x0; X < x1; ++X) {
        const unsigned a = cov[X - gx];
        if (a) s->Set(X, Y, a == 255 ? color : Blend(s->Get(X, Y), color, a));
      }
    }
  }
}

// Draws units of a line at device (x, top), the cell top. Returns the end x.
int DrawRun(HDC dc, SpanWriter& w, const Measure& m, std::u16string_view s, int x, int top,
            const RECT* clip, const std::vector<bool>* underlined, size_t underlineBase) {
  RealFont* f = m.font;
  uint32_t color = PixelFromColor(dc->state.textColor);
  int baseline = top + f->ascent;
  int start = x;
  RealFont::Tint* lastTint = nullptr;
  for (size_t i = 0; i < s.size();) {
    int units;
    char32_t c = CodeAt(s, i, &units);
    int adv = m.Advance(s, i, x - start);
    if (c >= 0x20) {
      const TintUse use{f, c, &lastTint};
      BlitGlyph(w, GlyphOf(f, c), x, baseline, color, clip, &use);
    }
    bool ul = f->underline || (underlined && underlineBase + i < underlined->size() &&
                               (*underlined)[underlineBase + i]);
    auto line = [&](int y0) {
      for (int t = 0; t < f->underlineThick; ++t) {
        int y = y0 + t;
        if (clip && (y < clip->top || y >= clip->bottom)) continue;
        int a = x, b = x + adv;
        if (clip) {
          a = std::max(a, int(clip->left));
          b = std::min(b, int(clip->right));
        }
        w.Fill(y, a, b, color, R2_COPYPEN);
      }
    };
    if (ul) line(baseline + f->underlinePos);
    if (f->strike) line(baseline - f->ascent / 3);
    x += adv;
    i += size_t(units);
  }
  return x;
}

// A text background in device coordinates, cut to clip when given.
void FillBackground(SpanWriter& w, RECT r, const RECT* clip, uint32_t bk) {
  if (clip) {
    r.left = std::max(r.left, clip->left);
    r.top = std::max(r.top, clip->top);
    r.right = std::min(r.right, clip->right);
    r.bottom = std::min(r.bottom, clip->bottom);
  }
  w.Fill(r, bk, R2_COPYPEN);
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\u3000'; }

bool IsCjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0xE000 && c <= 0xF8FF) ||
         (c >= 0x20000 && c <= 0x3FFFF);
}

// Line-break classes of the basic plane, made once: bit 1, may not start a
// line (closing punctuation, small kana); bit 2, may not end one (opening
// brackets). A table: every character of a laid-out text is asked.
const std::array<uint8_t, 0x10000>& BreakClasses() {
  static const auto* table = [] {
    auto* t = new std::array<uint8_t, 0x10000>{};
    for (char16_t c : std::u16string_view(
             u"、。，．・：；？！ー」』）】〕〉》〙〗〟’”｝］｠ゝゞヽヾぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ!),.:;?]}｡｣､･ｰ"))
      (*t)[c] |= 1;
    for (char16_t c : std::u16string_view(u"「『（【〔〈《〘〖〝‘“｛［｟([{｢")) (*t)[c] |= 2;
    return t;
  }();
  return *table;
}
bool NoBreakBefore(char16_t c) { return (BreakClasses()[c] & 1) != 0; }
bool NoBreakAfter(char16_t c) { return (BreakClasses()[c] & 2) != 0; }

// May the line break between s[i - 1] and s[i]?
bool BreakBefore(std::u16string_view s, size_t i) {
  if (i == 0 || i >= s.size()) return false;
  char16_t a = s[i - 1], b = s[i];
  if (b >= 0xDC00 && b < 0xE000) return false;  // inside a surrogate pair
  if (IsSpace(b)) return false;                 // spaces stay with the line before
  if (IsSpace(a)) return true;
  if (NoBreakBefore(b) || NoBreakAfter(a)) return false;
  return IsCjk(a) || IsCjk(b);
}

void BreakParagraph(const Measure& m, std::u16string_view text, size_t begin, size_t end, int width,
                    bool wordBreak, bool editControl, LineBreakRule rule, std::vector<TextLine>* out) {
  std::u16string_view s = text;
  if (!rule) rule = [](std::u16string_view t, size_t i) { return BreakBefore(t, i) ? LineBreak::kYes : LineBreak::kNo; };
  size_t start = begin;
  while (true) {
    if (!wordBreak) {
      out->push_back({int(start), int(end - start), m.Width(s.substr(start, end - start))});
      return;
    }
    int x = 0;
    size_t i = start;
    size_t lastBreak = 0, lastIfLonger = 0;  // 0: none yet on this line
    int lastBreakWidth = 0, lastIfLongerWidth = 0;
    bool broke = false;
    while (i < end) {
      if (i > start) {
        const LineBreak here = rule(s, i);
        if (here == LineBreak::kYes) {
          lastBreak = i;
          lastBreakWidth = x;
        } else if (here == LineBreak::kIfLonger) {
          lastIfLonger = i;
          lastIfLongerWidth = x;
        }
      }
      int adv = m.Advance(s, i, x);
      if (x + adv > width && i > start && !IsSpace(s[i])) {
        size_t cut;
        int cutWidth;
        if (lastBreak > start) {
          cut = lastBreak;
          cutWidth = lastBreakWidth;
        } else if (lastIfLonger > start) {
          cut = lastIfLonger;
          cutWidth = lastIfLongerWidth;
        } else if (editControl) {
          cut = i;
          cutWidth = x;
          if (s[i] >= 0xDC00 && s[i] < 0xE000 && cut > start + 1) {
            --cut;  // keep a surrogate pair together
            cutWidth = m.Width(s.substr(start, cut - start));
          }
        } else {
          // No place to break: the word runs past the width to its end.
          size_t j = i + 1;
          while (j < end && rule(s, j) == LineBreak::kNo) ++j;
          cut = j;
          cutWidth = m.Width(s.substr(start, cut - start));
        }
        // Trailing spaces do not count on the line they end.
        size_t lineEnd = cut;
        while (lineEnd > start && IsSpace(s[lineEnd - 1])) --lineEnd;
        if (lineEnd != cut) cutWidth = m.Width(s.substr(start, lineEnd - start));
        out->push_back({int(start), int(lineEnd - start), cutWidth});
        start = cut;
        while (start < end && IsSpace(s[start]) && s[start] != u'\u3000') ++start;
        broke = true;
        break;
      }
      x += adv;
      ++i;
    }
    if (!broke) {
      size_t lineEnd = end;
      int w = x;
      while (lineEnd > start && s[lineEnd - 1] == u' ') --lineEnd;
      if (lineEnd != end) w = m.Width(s.substr(start, lineEnd - start));
      out->push_back({int(start), int(lineEnd - start), w});
      return;
    }
    if (start >= end) return;
  }
}

std::vector<TextLine> Layout(const Measure& m, std::u16string_view text, int width, unsigned format,
                             LineBreakRule rule = nullptr) {
  std::vector<TextLine> lines;
  if (format & DT_SINGLELINE) {
    lines.push_back({0, int(text.size()), m.Width(text)});
    return lines;
  }
  bool wordBreak = (format & DT_WORDBREAK) != 0;
  bool edit = (format & DT_EDITCONTROL) != 0;
  size_t begin = 0;
  while (true) {
    size_t end = begin;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
    BreakParagraph(m, text, begin, end, width, wordBreak, edit, rule, &lines);
    if (end >= text.size()) break;
    size_t next = end + 1;
    if (text[end] == u'\r' && next < text.size() && text[next] == u'\n') ++next;
    begin = next;
    if (begin >= text.size()) {
      lines.push_back({int(begin), 0, 0});  // a final line break opens an empty line
      break;
    }
  }
  return lines;
}

// The length of the longest head of `line`, shorter than the line, that
// fits `width` with "..." after it; never ends inside a surrogate pair.
// One pass: heads only widen as they grow.
size_t EllipsisHead(const Measure& m, std::u16string_view line, int width) {
  const int dots = m.Width(u"...");
  size_t keep = 0;
  int x = 0;
  for (size_t k = 0; k < line.size(); ++k) {
    const bool afterHigh = k > 0 && line[k - 1] >= 0xD800 && line[k - 1] < 0xDC00;
    if (!afterHigh) {
      if (x + dots > width) break;
      keep = k;
    }
    x += m.Advance(line, k, x);
  }
  return keep;
}

// Removes prefix marks: "&x" underlines x, "&&" is "&".
std::u16string StripPrefix(std::u16string_view s, std::vector<bool>* underline) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'&' && i + 1 < s.size()) {
      ++i;
      out.push_back(s[i]);
      underline->push_back(s[i] != u'&');
      continue;
    }
    out.push_back(s[i]);
    underline->push_back(false);
  }
  return out;
}

}  // namespace
}  // namespace gdi

using namespace gdi;

HFONT CreateFontIndirect(const LOGFONT* lf) {
  if (!lf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* f = new FontObj;
  f->lf = *lf;
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return f;
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight,
                 unsigned italic, unsigned underline, unsigned strikeOut, unsigned charSet,
                 unsigned outPrecision, unsigned clipPrecision, unsigned quality,
                 unsigned pitchAndFamily, const char16_t* face) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = uint8_t(italic);
  lf.lfUnderline = uint8_t(underline);
  lf.lfStrikeOut = uint8_t(strikeOut);
  lf.lfCharSet = uint8_t(charSet);
  lf.lfOutPrecision = uint8_t(outPrecision);
  lf.lfClipPrecision = uint8_t(clipPrecision);
  lf.lfQuality = uint8_t(quality);
  lf.lfPitchAndFamily = uint8_t(pitchAndFamily);
  for (int i = 0; face && face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirect(&lf);
}

bool GetTextMetrics(HDC dc, TEXTMETRIC* tm) {
  if (!dc || !tm) return false;
  RealFont* f = FontOf(dc);
  *tm = TEXTMETRIC{};
  tm->tmAscent = f->ascent;
  tm->tmDescent = f->descent;
  tm->tmHeight = f->ascent + f->descent;
  tm->tmInternalLeading = std::max(0, tm->tmHeight - f->em);
  tm->tmExternalLeading = 0;
  tm->tmAveCharWidth = AverageWidth(f);
  tm->tmMaxCharWidth = std::max(AdvanceOf(f, U'\u3042'), AdvanceOf(f, U'W'));
  tm->tmWeight = f->bold ? FW_BOLD : FW_NORMAL;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 192;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFFFC;
  tm->tmDefaultChar = 0x30FB;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = f->italic;
  tm->tmUnderlined = f->underline;
  tm->tmStruckOut = f->strike;
  tm->tmPitchAndFamily = f->fixed ? 0 : 1;  // the low bit marks a variable pitch
  tm->tmCharSet = SHIFTJIS_CHARSET;
  return true;
}

bool GetTextExtentExPoint(HDC dc, const char16_t* text, int count, int maxExtent, int* fit,
                          int* dx, SIZE* size) {
  if (!dc || (count > 0 && !text) || count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  Measure m{FontOf(dc)};
  std::u16string_view s(text ? text : u"", size_t(count));
  int x = 0, n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    x += m.Advance(s, i, x);
    if (dx) dx[i] = x;
    if (x <= maxExtent) n = int(i) + 1;
  }
  if (fit) *fit = n;
  if (size) *size = {x, m.font->ascent + m.font->descent};
  return true;
}

bool GetTextExtentPoint32(HDC dc, const char16_t* text, int count, SIZE* size) {
  return GetTextExtentExPoint(dc, text, count, 0, nullptr, nullptr, size);
}

bool GetCharWidth32(HDC dc, unsigned first, unsigned last, int* widths) {
  if (!dc || !widths || last < first) return false;
  RealFont* f = FontOf(dc);
  std::lock_guard<std::mutex> lock(FontMutex());
  for (unsigned c = first; c <= last; ++c) widths[c - first] = f->Get(char32_t(c)).advance;
  return true;
}

bool ExtTextOut(HDC dc, int x, int y, unsigned options, const RECT* rect, const char16_t* text,
                unsigned count, const int* dx) {
  if (!dc || (count > 0 && !text)) return false;
  RealFont* f = FontOf(dc);
  Measure m{f};
  std::u16string_view s(text ? text : u"", count);
  int ox = dc->dx(), oy = dc->dy();
  SpanWriter w(dc);
  RECT devRect{};
  if (rect) {
    devRect = *rect;
    OffsetRect(&devRect, ox, oy);
  }
  int width = 0;
  if (dx) {
    for (unsigned i = 0; i < count; ++i) width += dx[i];
  } else {
    width = m.Width(s);
  }
  int height = f->ascent + f->descent;
  unsigned align = dc->state.textAlign;
  int X = x + ox, Y = y + oy;
  if ((align & TA_CENTER) == TA_CENTER)
    X -= width / 2;
  else if (align & TA_RIGHT)
    X -= width;
  if ((align & TA_BASELINE) == TA_BASELINE)
    Y -= f->ascent;
  else if (align & TA_BOTTOM)
    Y -= height;
  const RECT* clip = (rect && (options & ETO_CLIPPED)) ? &devRect : nullptr;
  uint32_t bk = PixelFromColor(dc->state.bkColor);
  if (rect && (options & ETO_OPAQUE)) {
    w.Fill(devRect, bk, R2_COPYPEN);
  } else if (dc->state.bkMode == OPAQUE) {
    FillBackground(w, RECT{X, Y, X + width, Y + height}, clip, bk);
  }
  if (!dx) {
    DrawRun(dc, w, m, s, X, Y, clip, nullptr, 0);
  } else {
    int pen = X;
    for (unsigned i = 0; i < count; ++i) {
      if (s[i] >= 0xDC00 && s[i] < 0xE000 && i > 0) {
        pen += dx[i];
        continue;
      }
      size_t n = (s[i] >= 0xD800 && s[i] < 0xDC00 && i + 1 < count) ? 2 : 1;
      DrawRun(dc, w, m, s.substr(i, n), pen, Y, clip, nullptr, 0);
      pen += dx[i];
    }
  }
  if (align & 1) {  // TA_UPDATECP
    dc->state.pos.x = X + width - ox;
  }
  return true;
}

bool TextOut(HDC dc, int x, int y, const char16_t* text, int count) {
  if (count < 0) return false;
  return ExtTextOut(dc, x, y, 0, nullptr, text, unsigned(count), nullptr);
}

bool MayStartLine(char16_t c) { return !gdi::NoBreakBefore(c); }
bool MayEndLine(char16_t c) { return !gdi::NoBreakAfter(c); }

std::vector<TextLine> LayoutText(HDC dc, std::u16string_view text, int width, unsigned format,
                                 LineBreakRule rule) {
  if (!dc) return {};
  return Layout(MeasureFor(dc, format), text, width, format, rule);
}

int DrawText(HDC dc, const char16_t* text, int count, RECT* rect, unsigned format) {
  if (!dc || !rect || (!text && count != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string_view raw;
  if (text) raw = count < 0 ? std::u16string_view(text) : std::u16string_view(text, size_t(count));
  std::vector<bool> underline;
  std::u16string plain;
  std::u16string_view s = raw;
  if (!(format & DT_NOPREFIX)) {
    plain = StripPrefix(raw, &underline);
    s = plain;
  }
  Measure m = MeasureFor(dc, format);
  RealFont* f = m.font;
  int lineHeight = f->ascent + f->descent;
  int width = rect->right - rect->left;
  std::vector<TextLine> lines = Layout(m, s, width, format);

  // End ellipsis: a line wider than the rectangle keeps the longest head
  // that fits with "..." after it (at least one character shorter).
  std::vector<std::u16string> shown(lines.size());
  std::vector<int> widths(lines.size());
  const bool ellipsis = (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::u16string_view line = s.substr(size_t(lines[i].start), size_t(lines[i].length));
    widths[i] = lines[i].width;
    if (ellipsis && widths[i] > width) {
      shown[i] = std::u16string(line.substr(0, EllipsisHead(m, line, width))) + u"...";
      widths[i] = m.Width(shown[i]);
    } else {
      shown[i] = std::u16string(line);
    }
  }
  int textHeight = lineHeight * int(lines.size());
  int widest = 0;
  for (int w : widths) widest = std::max(widest, w);

  if (format & DT_CALCRECT) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + textHeight;
    return textHeight;
  }

  int top = rect->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (format & DT_BOTTOM)
      top = rect->bottom - lineHeight;
  }
  int ox = dc->dx(), oy = dc->dy();
  RECT clip = *rect;
  OffsetRect(&clip, ox, oy);
  const RECT* clipPtr = (format & DT_NOCLIP) ? nullptr : &clip;
  SpanWriter w(dc);
  uint32_t bk = PixelFromColor(dc->state.bkColor);
  for (size_t i = 0; i < lines.size(); ++i) {
    int x = rect->left;
    if (format & DT_CENTER)
      x = rect->left + (width - widths[i]) / 2;
    else if (format & DT_RIGHT)
      x = rect->right - widths[i];
    int y = top + int(i) * lineHeight;
    // As a multiline edit shows it: no partly visible last line.
    if ((format & DT_EDITCONTROL) && !(format & DT_SINGLELINE) && i > 0 && y + lineHeight > rect->bottom) break;
    if (dc->state.bkMode == OPAQUE) {
      FillBackground(w, RECT{x + ox, y + oy, x + ox + widths[i], y + oy + lineHeight}, clipPtr, bk);
    }
    DrawRun(dc, w, m, shown[i], x + ox, y + oy, clipPtr, underline.empty() ? nullptr : &underline,
            size_t(lines[i].start));
  }
  if (format & (DT_VCENTER | DT_BOTTOM) && (format & DT_SINGLELINE))
    return top - rect->top + textHeight;
  return textHeight;
}

}  // namespace plat
