// Throughput of the Japanese text paths on a few MB of Japanese prose (the
// CJK codec sample of the Python test suite, repeated), each beside glibc
// iconv doing the same conversion on the same input. After the table, the
// ratio ours / iconv is printed for every pair.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "corvane/mime/JapaneseCharset.h"
#include "corvane/mime/TransferCodec.h"

namespace {

// Times each converter on one shared, read-only set of texts. The first benchmark to ask for the
// texts builds them, before its timed loop, and the later ones reuse them. Each conversion is a
// pair of functions named with the endings _Ours and _Iconv, and both report input bytes as their
// throughput. The reporter keeps these rates by name while the benchmarks run and joins the pairs
// by those endings once all are done.
constexpr size_t kTargetBytes = 4 << 20;

// A file that can't be opened inserts nothing, so the empty check catches a missing file too. It
// ends the whole process.
std::string Sample(const char* name) {
  std::ifstream in(std::string("/usr/lib/python3.11/test/cjkencodings/") + name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  if (ss.str().empty()) {
    std::fprintf(stderr, "sample text missing (libpython3.11-testsuite)\n");
    std::exit(1);
  }
  return ss.str();
}

struct Corpus {
  std::string sjis;
  std::u16string wide;
  std::string jis;
  std::string euc;
  // In EUC-JP a half-width kana is 0x8E plus one byte, in Shift_JIS one byte: the line's four kana
  // go from 8 bytes to 4.
  std::string eucKana;  // the same with a line of half-width kana in each copy: the text shrinks
  std::string base64;
  Corpus() {
    const std::string sample = Sample("shift_jis.txt");
    while (sjis.size() < kTargetBytes) sjis += sample;
    const std::string eucSample = Sample("euc_jp.txt");
    while (euc.size() < kTargetBytes) euc += eucSample;
    while (eucKana.size() < kTargetBytes) eucKana += "\x8E\xB6\x8E\xC5\x8E\xB6\x8E\xC5\n" + eucSample;
    // Needs sjis filled: wide, jis and base64 all derive from it through our own converters, so
    // the iconv runs read that output too.
    ConvertStringToWide(sjis, wide);
    ConvertSjisToJis(sjis, jis);
    Base64Encoder encoder;
    encoder.Process(sjis, base64, true, false);
  }
};

const Corpus& Text() {
  static const Corpus corpus;
  return corpus;
}

// One iconv conversion of the whole input into a buffer sized for it.
void RunIconv(benchmark::State& state, const char* to, const char* from, const void* in, size_t inBytes,
              size_t outBytes) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv_open failed");
    return;
  }
  std::string out(outBytes, '\0');
  for (auto _ : state) {
    // iconv advances all four variables, so every pass sets them afresh.
    char* ip = const_cast<char*>(static_cast<const char*>(in));
    size_t il = inBytes;
    char* op = out.data();
    size_t ol = out.size();
    // Returns the descriptor to its initial shift state, which matters for a stateful input such
    // as ISO-2022-JP.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Fails on an invalid or cut-off sequence and on a full output buffer, so outBytes must cover
    // the worst case.
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) {
      state.SkipWithError("iconv failed");
      break;
    }
    benchmark::DoNotOptimize(op);
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * inBytes));
}

void SjisToWide_Ours(benchmark::State& state) {
  const Corpus& t = Text();
  std::u16string out;
  for (auto _ : state) {
    ConvertStringToWide(t.sjis, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.sjis.size()));
}
void SjisToWide_Iconv(benchmark::State& state) {
  const Corpus& t = Text();
  // A CP932 character of one or two bytes becomes one 2-byte UTF-16 unit, so twice the input is
  // enough.
  RunIconv(state, "UTF-16LE", "CP932", t.sjis.data(), t.sjis.size(), t.sjis.size() * 2 + 16);
}

void WideToSjis_Ours(benchmark::State& state) {
  const Corpus& t = Text();
  std::string out;
  for (auto _ : state) {
    ConvertWideToSjis(t.wide, out);
    benchmark::DoNotOptimize(out.data());
  }
  // Units times 2 gives bytes, the same count the iconv side reports.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.wide.size() * 2));
}
void WideToSjis_Iconv(benchmark::State& state) {
  const Corpus& t = Text();
  RunIconv(state, "CP932", "UTF-16LE", t.wide.data(), t.wide.size() * 2, t.wide.size() * 2 + 16);
}

void JisToSjis_Ours(benchmark::State& state) {
  const Corpus& t = Text();
  std::string work;
  for (auto _ : state) {
    // Without a fresh copy the second pass would get text already converted. The copy falls within
    // our measured time.
    work = t.jis;  // the conversion works in place
    ConvertJisToSjis(work);
    benchmark::DoNotOptimize(work.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.jis.size()));
}
void JisToSjis_Iconv(benchmark::State& state) {
  const Corpus& t = Text();
  RunIconv(state, "CP932", "ISO-2022-JP", t.jis.data(), t.jis.size(), t.jis.size() + 16);
}

void EucToSjis_Ours(benchmark::State& state) {
  const Corpus& t = Text();
  std::string work;
  for (auto _ : state) {
    work = t.euc;  // the conversion works in place
    ConvertEucToSjis(work);
    benchmark::DoNotOptimize(work.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.euc.size()));
}
void EucToSjis_Iconv(benchmark::State& state) {
  const Corpus& t = Text();
  RunIconv(state, "CP932", "EUC-JP", t.euc.data(), t.euc.size(), t.euc.size() + 16);
}

void EucKanaToSjis_Ours(benchmark::State& state) {
  const Corpus& t = Text();
  std::string work;
  for (auto _ : state) {
    // The copy also restores the full length, which the conversion shortens.
    work = t.eucKana;
    ConvertEucToSjis(work);
    benchmark::DoNotOptimize(work.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.eucKana.size()));
}
void EucKanaToSjis_Iconv(benchmark::State& state) {
  const Corpus& t = Text();
  RunIconv(state, "CP932", "EUC-JP", t.eucKana.data(), t.eucKana.size(), t.eucKana.size() + 16);
}

void Base64Decode_Ours(benchmark::State& state) {
  const Corpus& t = Text();
  for (auto _ : state) {
    std::string out = DecodeBase64Text(t.base64);
    benchmark::DoNotOptimize(out.data());
  }
  // Counts the encoded bytes read, not the decoded ones.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.base64.size()));
}

// The function name becomes the benchmark name the reporter pairs by. An Arg would append to it,
// as in SjisToWide_Iconv/100, and the lookup of the partner would miss.
BENCHMARK(SjisToWide_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(SjisToWide_Iconv)->Unit(benchmark::kMillisecond);
BENCHMARK(WideToSjis_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(WideToSjis_Iconv)->Unit(benchmark::kMillisecond);
BENCHMARK(JisToSjis_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(JisToSjis_Iconv)->Unit(benchmark::kMillisecond);
BENCHMARK(EucToSjis_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(EucToSjis_Iconv)->Unit(benchmark::kMillisecond);
BENCHMARK(EucKanaToSjis_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(EucKanaToSjis_Iconv)->Unit(benchmark::kMillisecond);
BENCHMARK(Base64Decode_Ours)->Unit(benchmark::kMillisecond);

// Console output plus the ours / iconv ratio of each pair.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // SetBytesProcessed supplies this counter; a run without it gets no entry.
      auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-14s %12s %12s %8s\n", "conversion", "ours MB/s", "iconv MB/s", "ratio");
    for (const auto& [name, rate] : rates_) {
      // JisToSjis_Ours is cut at 9 to JisToSjis, which then finds JisToSjis_Iconv.
      const size_t cut = name.rfind("_Ours");
      if (cut == std::string::npos) continue;
      const std::string stem = name.substr(0, cut);
      auto other = rates_.find(stem + "_Iconv");
      // Base64Decode has no iconv partner, and a filter can leave one out; dashes stand for it.
      if (other == rates_.end()) {
        std::printf("%-14s %12.1f %12s %8s\n", stem.c_str(), rate / 1e6, "-", "-");
      } else {
        // Above 1 ours is faster: 300 against 200 MB/s prints 1.50.
        std::printf("%-14s %12.1f %12.1f %8.2f\n", stem.c_str(), rate / 1e6, other->second / 1e6,
                    rate / other->second);
      }
    }
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  // Must come before the run, as it reads the benchmark flags, the filter among them.
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
