// The window layer's two costly paths, each beside a peer in the same run:
//  - a screenshot's PNG encoding of the repainted screen, beside zlib's
//    default compression of the same pixel bytes;
//  - a full 480 x 640 repaint (title bar, soft-key bar, a captioned dialog
//    over the work area with 40 lines of Japanese text), beside drawing the
//    same lines straight with FreeType and a glyph cache into a buffer.
// After the table, the ratio ours / peer (time) is printed for each pair.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <zlib.h>

#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/RatioReporter.h"
#include "platform/display/Presenter.h"
#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"
#include "platform/images/Image.h"
#include "platform/shell/ShellScreen.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Metrics.h"
#include "platform/windows/NonClient.h"
#include "platform/windows/Paint.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/Windows.h"

namespace {

using namespace plat;

// At 13 pixels a line the 40 lines take 520 rows, so the text fills most of the 640-pixel screen
// in both repaint benchmarks.
constexpr int kLines = 40;
constexpr int kFontPixels = 12;
constexpr int kLineHeight = 13;
constexpr int kTextLeft = 4;

// Both repaint benchmarks draw this one list, so they set the same characters. It is built on the
// first call and then kept.
const std::vector<std::u16string>& Lines() {
  static const std::vector<std::u16string> lines = [] {
    const std::u16string base[] = {
        u"お世話になっております。来週の打ち合わせの件でご連絡します。",
        u"資料は添付のとおりです。ご確認のほどよろしくお願いいたします。",
        u"受信したメールは自動的にフォルダへ振り分けられます。",
        u"件名：会議室の予約について（再送）２０２６年１２月１５日",
    };
    std::vector<std::u16string> v;
    // Each of the four sentences comes up ten times, so most characters repeat within a single
    // repaint.
    for (int i = 0; i < kLines; ++i) v.push_back(base[i % 4]);
    return v;
  }();
  return lines;
}

// The font is created and deleted on every WM_PAINT, so its cost is part of each measured repaint.
LRESULT TextProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    LOGFONT lf{};
    // A negative height asks for the character height without internal leading, which matches the
    // 12-pixel em size the FreeType peer sets.
    lf.lfHeight = -kFontPixels;
    HFONT font = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    int y = 0;
    for (const auto& line : Lines()) {
      TextOut(dc, kTextLeft, y, line.c_str(), static_cast<int>(line.size()));
      y += kLineHeight;
    }
    // The font must leave the DC before DeleteObject, since a GDI object may not be deleted while
    // it is selected.
    SelectObject(dc, old);
    DeleteObject(font);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Runs until the queue is empty. Paint messages come out once no other message is waiting, so
// windows invalidated before the call are painted when it returns.
void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// The screen of the benchmark, made once.
HWND Scene() {
  static HWND dialog = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = TextProc;
    wc.lpszClassName = u"BenchText";
    // A class brush can be a system colour index plus one. The added one keeps index 0 distinct
    // from a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t{COLOR_WINDOW + 1});
    RegisterClassW(&wc);
    StartShellScreen();
    RECT work = GetWorkArea();
    HWND d = CreateWindowExW(WS_EX_CAPTIONOKBTN, u"BenchText", u"受信メール", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                             work.left, work.top, work.right - work.left, work.bottom - work.top, nullptr, nullptr,
                             nullptr, nullptr);
    // Handles the messages of creation and the first paint here, so they don't fall into the first
    // timed iteration.
    Pump();
    return d;
  }();
  return dialog;
}

// RedrawWindow without RDW_UPDATENOW just marks the windows. The painting happens in Pump, which
// therefore has to stay inside the timed loop. RDW_FRAME adds the title bars and borders,
// RDW_ERASE the backgrounds.
void Repaint_Ours(benchmark::State& state) {
  Scene();
  for (auto _ : state) {
    for (HWND h : test::LocalTopLevelWindows())
      RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
    Pump();
  }
}

// The peer: a white 480 x 640 buffer and the same lines drawn with FreeType
// from a cache of rendered glyphs.
struct CachedGlyph {
  // left runs from the pen position to the bitmap, top from the baseline up to its first row.
  // alpha holds width * rows coverage bytes without row padding.
  int left = 0, top = 0, width = 0, rows = 0, advance = 0;
  std::vector<uint8_t> alpha;
};

void Repaint_FreeType(benchmark::State& state) {
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  if (FT_New_Face(lib, "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf", 0, &face) != 0) {
    state.SkipWithError("IPA font missing");
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, kFontPixels);
  // Lives across iterations, so a character is rendered once and later passes measure lookup and
  // blending.
  std::unordered_map<char16_t, CachedGlyph> cache;
  // The returned reference stays valid while the cache grows, because unordered_map doesn't move
  // its elements on a rehash. A character that fails to load is cached as an empty glyph with no
  // advance, so it draws nothing and leaves the pen in place.
  auto glyph = [&](char16_t c) -> const CachedGlyph& {
    auto it = cache.find(c);
    if (it != cache.end()) return it->second;
    CachedGlyph g;
    if (FT_Load_Char(face, c, FT_LOAD_RENDER) == 0) {
      FT_GlyphSlot s = face->glyph;
      g.left = s->bitmap_left;
      g.top = s->bitmap_top;
      g.width = static_cast<int>(s->bitmap.width);
      g.rows = static_cast<int>(s->bitmap.rows);
      // FreeType gives the advance in 1/64 pixel: 768 >> 6 is 12 pixels.
      g.advance = static_cast<int>(s->advance.x >> 6);
      // Source rows are pitch bytes apart, which may exceed the width. Copying row by row drops
      // that padding, as the index r * g.width + col below expects.
      for (int y = 0; y < g.rows; ++y)
        g.alpha.insert(g.alpha.end(), s->bitmap.buffer + y * s->bitmap.pitch,
                       s->bitmap.buffer + y * s->bitmap.pitch + g.width);
    }
    return cache.emplace(c, std::move(g)).first->second;
  };
  constexpr int W = 480, H = 640;
  std::vector<uint32_t> pixels(W * H);
  const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
  const int top = GetWorkArea().top + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYDLGFRAME);
  for (auto _ : state) {
    // Stands for the background erase. It is also needed for the result: blending only darkens, so
    // without it the text would grow heavier with each iteration.
    std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFFu);
    int y = top;
    for (const auto& line : Lines()) {
      int x = kTextLeft;
      for (char16_t c : line) {
        const CachedGlyph& g = glyph(c);
        for (int r = 0; r < g.rows; ++r) {
          // y is the top of the line and y + ascent its baseline. With y 100, ascent 10 and g.top
          // 9 the glyph's first row lands on 101.
          int py = y + ascent - g.top + r;
          if (py < 0 || py >= H) continue;
          for (int col = 0; col < g.width; ++col) {
            int px = x + g.left + col;
            if (px < 0 || px >= W) continue;
            uint32_t a = g.alpha[r * g.width + col];
            uint32_t& d = pixels[py * W + px];
            // The buffer holds only greys, so the low byte speaks for all three channels. Alpha
            // 128 over white gives 255 * 127 / 255 = 127, stored as 0xFF7F7F7F.
            uint32_t v = (d & 0xFF) * (255 - a) / 255;  // black text over the background
            d = 0xFF000000u | v << 16 | v << 8 | v;
          }
        }
        x += g.advance;
      }
      y += kLineHeight;
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

// Captured once, after Scene has painted the screen, so both PNG benchmarks compress the same
// picture.
const Image& Frame() {
  static const Image frame = [] {
    Scene();
    return CaptureScreen();
  }();
  return frame;
}

void Png_Ours(benchmark::State& state) {
  const Image& frame = Frame();
  std::vector<uint8_t> out;
  for (auto _ : state) {
    EncodePng(frame, &out);
    benchmark::DoNotOptimize(out.data());
  }
  // The output size of the last iteration, shown beside the time so that speed can be weighed
  // against compression.
  state.counters["bytes"] = static_cast<double>(out.size());
}

void Png_Zlib(benchmark::State& state) {
  const Image& frame = Frame();
  // Converted ahead of the loop, so the peer's time covers compression alone.
  Image rgb = ConvertImage(frame, 24);
  // compressBound is zlib's worst case for this input length, so compress2 can't run out of room.
  std::vector<uint8_t> out(compressBound(rgb.pixels.size()));
  uLongf size = 0;
  for (auto _ : state) {
    // compress2 takes the buffer's capacity in size and returns the compressed length there.
    // Without this reset the second call would be offered only the first result's length.
    size = out.size();
    compress2(out.data(), &size, rgb.pixels.data(), rgb.pixels.size(), Z_DEFAULT_COMPRESSION);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(size);
}

BENCHMARK(Repaint_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Repaint_FreeType)->Unit(benchmark::kMillisecond);
BENCHMARK(Png_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Png_Zlib)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Each entry is a label, our benchmark and its peer. The names must match the registered ones;
  // they carry no /manual_time suffix because these benchmarks use the library's own timing.
  return RunBenchmarksWithRatios(argc, argv,
                                 {{"repaint", "Repaint_Ours", "Repaint_FreeType"}, {"png", "Png_Ours", "Png_Zlib"}});
}
