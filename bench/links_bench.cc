// The link scanner on 2 MB of received text whose mail addresses stand in
// one long word (joined by '*', as a hostile or broken sender may write
// them), beside the same addresses each standing alone (a space between
// them): the same links are found, in time linear in the word's length.
// After the table, the ratio one word / spaced (near 1; a scan that looks
// ahead afresh for each address makes it thousands).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/RatioReporter.h"
#include "quillo/foundation/NXLinkScanner.h"

namespace {

constexpr size_t kChars = 1 << 20;  // UTF-16 units: 2 MB

std::u16string Links(char16_t between) {
  std::u16string text;
  while (text.size() < kChars) text += u"yamada@example.jp" + std::u16string(1, between);
  return text;
}

void Scan(benchmark::State& state, char16_t between) {
  const std::u16string text = Links(between);
  NXLinkScanner scanner;
  for (auto _ : state) {
    scanner.Scan(text);
    benchmark::DoNotOptimize(scanner.ranges.data());
  }
  state.counters["links"] = static_cast<double>(scanner.ranges.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}

void Scan_OneWord(benchmark::State& state) { Scan(state, u'*'); }
void Scan_Spaced(benchmark::State& state) { Scan(state, u' '); }

}  // namespace

BENCHMARK(Scan_OneWord)->Unit(benchmark::kMillisecond);
BENCHMARK(Scan_Spaced)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv, {{"links in one word", "Scan_OneWord", "Scan_Spaced"}});
}
