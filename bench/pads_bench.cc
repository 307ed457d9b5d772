// Pictogram glyph painting, each beside a peer in the same run:
//  - 20 pictograms of a 24-pixel line drawn with DrawPictureChar, beside the
//    same 20 cells drawn as text (U+3013 with ExtTextOut), what the text
//    layer draws there without glyphs;
//  - a full repaint of a screen-sized edit with 40 lines holding 5
//    pictograms each with the glyph painter installed, beside the same
//    repaint without it (and the two taking turns, Repaint_Paired, whose
//    "paired_ratio" is the median of the pairs' ratios);
//  - 20 cells of the 24-pixel emoji strip drawn with DrawChar, beside 20
//    cells stretched the same way from a strip of plain shapes of the same
//    size and depth, as the strips were drawn before: the picture in the
//    strip must cost nothing (bitmaps either way).
// After the table the ratios ours / peer (time) are printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "platform/controls/Edit.h"
#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/Screen.h"
#include "platform/drawing/SystemColors.h"
#include "platform/framework/WinApp.h"
#include "platform/images/Image.h"
#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Paint.h"
#include "platform/windows/Windows.h"
#include "platform/drawing/WindowDc.h"
#include "quillo/pads/NXPictureCharSet.h"
#include "quillo/pads/PictureCharCodes.h"

namespace {

using namespace plat;

constexpr int kPixels = 24;
constexpr int kCells = 20;
const char16_t kLine[] = u"お世話になっております。\uE000来週の\uE63E打ち合わせ\uE6CEの件で\uE095ご連絡\uE757します。";

HFONT Font() {
  static HFONT font = CreateFont(-kPixels, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                                 u"ＭＳ Ｐゴシック");
  return font;
}

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

bool LoadResources() {
  static bool loaded = [] {
    setenv("CORVANE_MODULE_PATH", QUILLO_RES_DIR, 1);
    HMODULE module = LoadLibrary(u"QuilloRes.dll");
    if (module) AfxSetResourceHandle(AfxResourceHandleOf(module));
    return module != nullptr;
  }();
  return loaded;
}

void Glyphs_DrawPictureChar(benchmark::State& state) {
  if (!LoadResources()) return state.SkipWithError("no QuilloRes.dll");
  HDC dc = GetDC(nullptr);
  for (auto _ : state) {
    for (int i = 0; i < kCells; ++i) DrawPictureChar(dc, i * kPixels, 0, 0xE000 + i, kPixels);
  }
  ReleaseDC(nullptr, dc);
}

void Glyphs_TextCells(benchmark::State& state) {
  HDC dc = GetDC(nullptr);
  SelectObject(dc, Font());
  SetBkMode(dc, TRANSPARENT);
  const std::u16string cells(kCells, kPictogramCell);
  for (auto _ : state) ExtTextOut(dc, 0, 0, 0, nullptr, cells.c_str(), unsigned(cells.size()), nullptr);
  ReleaseDC(nullptr, dc);
}

void Strip_EmojiCells(benchmark::State& state) {
  if (!LoadResources()) return state.SkipWithError("no QuilloRes.dll");
  NXPictureCharSet* set = GetPictureCharSet(kPixels);
  if (!set) return state.SkipWithError("no glyph strip");
  HDC dc = GetDC(nullptr);
  for (auto _ : state) {
    for (int i = 0; i < kCells; ++i)
      set->DrawChar(dc, RECT{i * kPixels, 0, (i + 1) * kPixels, kPixels}, kPictureCharCodes[i], false, false);
  }
  ReleaseDC(nullptr, dc);
}

// A strip of the same size and depth holding discs in cycling colours on
// the strips' transparent key colour (magenta), made into a bitmap the way
// the resource loader makes the strips.
HBITMAP ShapeStrip() {
  const int rows = (kPictureCharCount + 11) / 12;
  Image strip = MakeImage(12 * kPixels, rows * kPixels, 32);
  for (int i = 0; i < kPictureCharCount; ++i) {
    const int x0 = (i % 12) * kPixels, y0 = (i / 12) * kPixels;
    for (int y = 0; y < kPixels; ++y)
      for (int x = 0; x < kPixels; ++x) {
        uint8_t* p = strip.row(y0 + y) + (x0 + x) * 4;
        const int dx = 2 * x + 1 - kPixels, dy = 2 * y + 1 - kPixels;
        if (dx * dx + dy * dy > (kPixels - 2) * (kPixels - 2)) {
          p[0] = 255;
          p[1] = 0;
          p[2] = 255;
          continue;
        }
        p[0] = 200;
        p[1] = uint8_t(30 * (i % 8));
        p[2] = uint8_t(40 * (i % 6));
      }
  }
  return CreateBitmapFromImage(strip);
}

void Strip_ShapeCells(benchmark::State& state) {
  HBITMAP strip = ShapeStrip();
  HDC dc = GetDC(nullptr);
  for (auto _ : state) {
    for (int i = 0; i < kCells; ++i) {
      // What DrawChar does for a cell: the code's index, then one copy
      // that leaves the key colour out.
      const int index = GetPictureCharIndex(kPictureCharCodes[i]);
      TransparentImage(dc, i * kPixels, 0, kPixels, kPixels, strip, (index % 12) * kPixels, (index / 12) * kPixels,
                       kPixels, kPixels, RGB(255, 0, 255));
    }
  }
  ReleaseDC(nullptr, dc);
  DeleteObject(strip);
}

HWND MakeEdit() {
  static bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"BenchPadDialog";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t{COLOR_WINDOW + 1});
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  HWND dialog = CreateWindowExW(0, u"BenchPadDialog", u"", WS_POPUP | WS_VISIBLE, 0, 0, kScreenShortSide,
                                kScreenLongSide, nullptr, nullptr, nullptr, nullptr);
  HWND edit = CreateWindowExW(0, kEditClass, u"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, kScreenShortSide,
                              kScreenLongSide, dialog, nullptr, nullptr, nullptr);
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
  std::u16string text;
  for (int i = 0; i < 40; ++i) text += std::u16string(kLine) + u"\r\n";
  SetWindowTextW(edit, text.c_str());
  Pump();
  return dialog;
}

void Repaint(benchmark::State& state, bool glyphs) {
  if (!LoadResources()) return state.SkipWithError("no QuilloRes.dll");
  HWND dialog = MakeEdit();
  if (glyphs) InstallPictureCharSets();
  for (auto _ : state) {
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    Pump();
  }
  SetPictogramPainter(nullptr);
  DestroyWindow(dialog);
}

void Repaint_EditWithGlyphs(benchmark::State& state) { Repaint(state, true); }
void Repaint_EditWithCells(benchmark::State& state) { Repaint(state, false); }

// The two repaints taking turns (which goes first alternates), so that both
// meet the same state of a shared machine: "paired_ratio" is the median of
// the pairs' ratios; the time is the repaint with glyphs.
void Repaint_Paired(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  if (!LoadResources()) return state.SkipWithError("no QuilloRes.dll");
  HWND dialog = MakeEdit();
  auto timed = [dialog](bool glyphs) {
    if (glyphs) InstallPictureCharSets();
    else SetPictogramPainter(nullptr);
    const Clock::time_point start = Clock::now();
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    Pump();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  std::vector<double> ratios;
  for (auto _ : state) {
    const bool glyphsFirst = ratios.size() % 2 == 0;
    const double cellsBefore = glyphsFirst ? 0 : timed(false);
    const double glyphs = timed(true);
    const double cells = glyphsFirst ? timed(false) : cellsBefore;
    ratios.push_back(glyphs / cells);
    state.SetIterationTime(glyphs);
  }
  SetPictogramPainter(nullptr);
  DestroyWindow(dialog);
  if (ratios.empty()) return;
  std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
  state.counters["paired_ratio"] = ratios[ratios.size() / 2];
}

BENCHMARK(Glyphs_DrawPictureChar);
BENCHMARK(Glyphs_TextCells);
BENCHMARK(Repaint_EditWithGlyphs);
BENCHMARK(Repaint_EditWithCells);
BENCHMARK(Repaint_Paired)->UseManualTime();
BENCHMARK(Strip_EmojiCells);
BENCHMARK(Strip_ShapeCells);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv,
                                 {{"20 glyphs", "Glyphs_DrawPictureChar", "Glyphs_TextCells"},
                                  {"edit repaint", "Repaint_EditWithGlyphs", "Repaint_EditWithCells"},
                                  {"20 strip cells", "Strip_EmojiCells", "Strip_ShapeCells"}},
                                 "strip cells: the emoji strip must stay within 1.2x of the shape strip");
}
