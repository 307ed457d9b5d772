// Text whose lines or words are very long, as a hostile or broken sender,
// or a person pasting, may make them, beside the same text in short pieces;
// the pair's time ratio stays near 1 when the path is linear in the line's
// length (a path that moves the rest of the line at each step makes it
// hundreds or thousands). After the table, the ratio long / short per pair.
//  - the link scanner on 2 MB of text whose mail addresses stand in one
//    word (joined by '*'), beside the same addresses with spaces between;
//    and on telephone numbers in one word that ends in a lone at sign
//    (joined by 'a'), beside the same numbers with spaces between;
//  - the composer encoding a 4 MB body of Japanese text and pictograms in
//    one line, beside the same text in lines of 1,000 characters (both
//    longer than a mail's line may be, so both go quoted-printable);
//  - a subject of 150,000 characters drawn in one line cut with "..." (as
//    the detail popup draws a subject), beside the same text drawn as 150
//    lines of 1,000.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench/RatioReporter.h"
#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "quillo/foundation/NXLinkScanner.h"

namespace {

constexpr size_t kLinkChars = 1 << 20;  // UTF-16 units: 2 MB
constexpr size_t kBodyChars = 2 << 20;  // 4 MB

std::u16string Addresses(char16_t between) {
  std::u16string text;
  while (text.size() < kLinkChars) text += u"yamada@example.jp" + std::u16string(1, between);
  return text;
}

// Numbers that a failed address at the end of their word follows.
std::u16string Numbers(char16_t between) {
  std::u16string text;
  while (text.size() < kLinkChars) text += u"0312345678" + std::u16string(1, between);
  return text + u"@x";
}

void Scan(benchmark::State& state, const std::u16string& text) {
  NXLinkScanner scanner;
  for (auto _ : state) {
    scanner.Scan(text);
    benchmark::DoNotOptimize(scanner.ranges.data());
  }
  state.counters["links"] = static_cast<double>(scanner.ranges.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}

void Scan_OneWord(benchmark::State& state) { Scan(state, Addresses(u'*')); }
void Scan_Spaced(benchmark::State& state) { Scan(state, Addresses(u' ')); }
void ScanNumbers_OneWord(benchmark::State& state) { Scan(state, Numbers(u'a')); }
void ScanNumbers_Spaced(benchmark::State& state) { Scan(state, Numbers(u' ')); }

// Japanese text with a pictogram every 10 characters; a line end after
// every `line` characters (0: none).
std::u16string Body(size_t line) {
  const std::u16string piece = u"今日は晴れ、明日は雨\uE63E";
  std::u16string text;
  size_t inLine = 0;
  while (text.size() < kBodyChars) {
    text += piece;
    inLine += piece.size();
    if (line && inLine >= line) {
      text += u"\r\n";
      inLine = 0;
    }
  }
  return text;
}

void Encode(benchmark::State& state, size_t line) {
  Email mail;
  mail.from = u"yamada@example.jp";
  mail.to = {u"suzuki@example.jp"};
  mail.subject = u"長い行";
  mail.textBody = Body(line);
  std::string out;
  for (auto _ : state) {
    Email copy = mail;
    out.clear();
    if (!EmlCompose().Encode(&copy, &out)) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * mail.textBody.size() * 2));
}

void Encode_OneLine(benchmark::State& state) { Encode(state, 0); }
void Encode_Lines(benchmark::State& state) { Encode(state, 1000); }

constexpr size_t kSubjectChars = 150000;

void DrawCut(benchmark::State& state, size_t line) {
  using namespace plat;
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"ＭＳ Ｐゴシック");
  SelectObject(dc, font);
  std::u16string text;
  while (text.size() < kSubjectChars) text += u"長い件名の続き、";
  text.resize(kSubjectChars);
  for (auto _ : state) {
    for (size_t at = 0; at < text.size(); at += line) {
      RECT r{0, 0, 400, 20};
      DrawText(dc, text.data() + at, static_cast<int>(std::min(line, text.size() - at)), &r,
               DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
  DeleteDC(dc);
  DeleteObject(font);
}

void DrawCut_OneLine(benchmark::State& state) { DrawCut(state, kSubjectChars); }
void DrawCut_Lines(benchmark::State& state) { DrawCut(state, 1000); }

}  // namespace

BENCHMARK(Scan_OneWord)->Unit(benchmark::kMillisecond);
BENCHMARK(Scan_Spaced)->Unit(benchmark::kMillisecond);
BENCHMARK(ScanNumbers_OneWord)->Unit(benchmark::kMillisecond);
BENCHMARK(ScanNumbers_Spaced)->Unit(benchmark::kMillisecond);
BENCHMARK(Encode_OneLine)->Unit(benchmark::kMillisecond);
BENCHMARK(Encode_Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawCut_OneLine)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawCut_Lines)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv,
                                 {{"links in one word", "Scan_OneWord", "Scan_Spaced"},
                                  {"numbers in one word", "ScanNumbers_OneWord", "ScanNumbers_Spaced"},
                                  {"encode one line", "Encode_OneLine", "Encode_Lines"},
                                  {"cut subject in one line", "DrawCut_OneLine", "DrawCut_Lines"}});
}
