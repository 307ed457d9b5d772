// The multi-line edit's two costly paths, each beside peers in the same run:
//  - a full repaint of a 480 x 640 dialog holding an edit with 40 lines of
//    Japanese text, beside a memset of the framebuffer followed by the same
//    lines drawn straight with ExtTextOut, and beside the memset alone;
//  - a keystroke into the middle of 100 KB of Japanese text, pumped until
//    idle (the change, its layout, the notifications and the repaint),
//    beside one LayoutText of the lines the edit shows.
// After the table the ratios ours / peer (time) are printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "platform/controls/Edit.h"
#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/Screen.h"
#include "platform/drawing/Surface.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Paint.h"
#include "platform/windows/Windows.h"

namespace {

using namespace plat;

constexpr int kLines = 40;
constexpr int kFontPixels = 13;

const std::u16string kSentences[] = {
    u"お世話になっております。来週の打ち合わせの件でご連絡します。",
    u"資料は添付のとおりです。ご確認のほどよろしくお願いいたします。",
    u"受信したメールは自動的にフォルダへ振り分けられます。",
    u"件名：会議室の予約について（再送）２０２６年１２月１５日",
};

HFONT Font() {
  static HFONT font = CreateFont(-kFontPixels, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                                 u"ＭＳ Ｐゴシック");
  return font;
}

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// A dialog over the whole screen whose client area is one multi-line edit.
HWND MakeEdit(const std::u16string& text) {
  static bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"BenchDialog";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t{COLOR_WINDOW + 1});
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  HWND dialog = CreateWindowExW(0, u"BenchDialog", u"", WS_POPUP | WS_VISIBLE, 0, 0, kScreenShortSide,
                                kScreenLongSide, nullptr, nullptr, nullptr, nullptr);
  HWND edit = CreateWindowExW(0, kEditClass, u"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, kScreenShortSide,
                              kScreenLongSide, dialog, nullptr, nullptr, nullptr);
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
  SetWindowTextW(edit, text.c_str());
  Pump();
  return edit;
}

std::u16string FortyLines() {
  std::u16string s;
  for (int i = 0; i < kLines; ++i) s += kSentences[i % 4] + (i + 1 < kLines ? u"\r\n" : u"");
  return s;
}

void Repaint_Edit(benchmark::State& state) {
  HWND edit = MakeEdit(FortyLines());
  HWND dialog = GetParent(edit);
  for (auto _ : state) {
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    Pump();
  }
  DestroyWindow(dialog);
}

void Repaint_ExtTextOut(benchmark::State& state) {
  Surface* screen = GetScreenSurface();
  HDC dc = GetDC(nullptr);
  SelectObject(dc, Font());
  SetBkMode(dc, TRANSPARENT);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  std::vector<std::u16string> lines;
  for (int i = 0; i < kLines; ++i) lines.push_back(kSentences[i % 4]);
  for (auto _ : state) {
    for (int y = 0; y < screen->height(); ++y) std::memset(screen->row(y), 0xFF, size_t(screen->stride()));
    int y = 0;
    for (const auto& line : lines) {
      ExtTextOut(dc, 2, y, 0, nullptr, line.c_str(), unsigned(line.size()), nullptr);
      y += tm.tmHeight;
    }
  }
  ReleaseDC(nullptr, dc);
}

void Repaint_Memset(benchmark::State& state) {
  Surface* screen = GetScreenSurface();
  for (auto _ : state) {
    for (int y = 0; y < screen->height(); ++y) std::memset(screen->row(y), 0xFF, size_t(screen->stride()));
    benchmark::DoNotOptimize(screen->row(0));
  }
}

// About 100 KB of text: 50,000 UTF-16 units in lines of a sentence or two.
std::u16string HundredKilobytes() {
  std::u16string s;
  for (int i = 0; s.size() < 50000; ++i) s += kSentences[i % 4] + (i % 2 ? u"\r\n" : u"");
  return s;
}

void Keystroke_Edit(benchmark::State& state) {
  HWND edit = MakeEdit(HundredKilobytes());
  const LRESULT middle = GetWindowTextLengthW(edit) / 2;
  SendMessageW(edit, EM_SETSEL, WPARAM(middle), middle);
  SendMessageW(edit, EM_SCROLLCARET, 0, 0);
  Pump();
  bool insert = true;
  for (auto _ : state) {
    // Type a character and take it back, so the text stays the same size.
    PostMessageW(edit, WM_CHAR, insert ? u'あ' : 8, 1);
    insert = !insert;
    Pump();
  }
  DestroyWindow(GetParent(edit));
}

void Keystroke_LayoutVisible(benchmark::State& state) {
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, Font());
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  std::u16string visible;
  const int lines = kScreenLongSide / tm.tmHeight;
  for (int i = 0; i < lines; ++i) visible += kSentences[i % 4] + u"\r\n";
  for (auto _ : state) {
    auto laid = LayoutText(dc, visible, kScreenShortSide - 4, DT_EDITCONTROL | DT_WORDBREAK | DT_EXPANDTABS);
    benchmark::DoNotOptimize(laid.data());
  }
  DeleteDC(dc);
}

BENCHMARK(Repaint_Edit)->Unit(benchmark::kMillisecond);
BENCHMARK(Repaint_ExtTextOut)->Unit(benchmark::kMillisecond);
BENCHMARK(Repaint_Memset)->Unit(benchmark::kMillisecond);
BENCHMARK(Keystroke_Edit)->Unit(benchmark::kMillisecond);
BENCHMARK(Keystroke_LayoutVisible)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv,
                                 {{"repaint/exttextout", "Repaint_Edit", "Repaint_ExtTextOut"},
                                  {"repaint/memset", "Repaint_Edit", "Repaint_Memset"},
                                  {"keystroke/layout", "Keystroke_Edit", "Keystroke_LayoutVisible"}});
}
