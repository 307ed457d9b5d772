// Decode throughput of the message parser on a generated corpus of a few
// hundred messages (Japanese text mail in four charsets, HTML mail with
// pictures, mail with large attachments), each beside GMime 3 parsing the
// same bytes and decoding the same header fields and text parts to UTF-8.
// After the table: MB/s and messages/s of both and the ratio ours / GMime,
// then the parser's peak heap use relative to the message size.
//
// Beside the corpus, two single messages each against iconv turning the same
// bytes into UTF-16 (the floor of any decoder): a 20 KB ISO-2022-JP text mail
// as the retriever receives it, and a 100 KB Shift_JIS HTML mail as the view
// window opens it. The ratio is the time of Decode over iconv's.
#include <benchmark/benchmark.h>
#include <gmime/gmime.h>
#include <iconv.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/mime/Email.h"
#include "bench/JapaneseMailCorpus.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/mime/EncodedWords.h"
#include "corvane/mime/JapaneseCharset.h"
#include "platform/text/CodePage.h"

// --- heap accounting ---------------------------------------------------------
// Every operator new of the process is counted, so the peak above a starting
// point is what one Decode call held at most. Not under the sanitizers, which
// bring their own allocator.
#if defined(__SANITIZE_ADDRESS__)
#define MIME_BENCH_COUNT_HEAP 0
#else
#define MIME_BENCH_COUNT_HEAP 1
#endif

namespace {
std::atomic<int64_t> g_heapNow{0};
std::atomic<int64_t> g_heapPeak{0};

#if MIME_BENCH_COUNT_HEAP
void* Counted(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) return nullptr;
  const int64_t now = g_heapNow += static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = g_heapPeak.load(std::memory_order_relaxed);
  while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
  }
  return p;
}
void Uncounted(void* p) {
  if (!p) return;
  g_heapNow -= static_cast<int64_t>(malloc_usable_size(p));
  std::free(p);
}
#endif
}  // namespace

#if MIME_BENCH_COUNT_HEAP
void* operator new(size_t size) {
  if (void* p = Counted(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  if (void* p = Counted(size)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Counted(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Counted(size); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, size_t) noexcept { Uncounted(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Uncounted(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Uncounted(p); }
#endif

namespace {

using namespace mailcorpus;

const Corpus& TheCorpus() {
  static const Corpus corpus(200, 70, 20);
  return corpus;
}

bool Selected(const Message& m, int kind) { return kind == kKinds || m.kind == kind; }

// --- the two decoders ----------------------------------------------------------

void DecodeOurs(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  EmlCompose codec;
  int64_t bytes = 0;
  int64_t count = 0;
  for (auto _ : state) {
    for (const Message& m : TheCorpus().messages) {
      if (!Selected(m, kind)) continue;
      Email mail;
      if (!codec.Decode(&mail, &m.raw)) {
        state.SkipWithError("decode failed");
        return;
      }
      benchmark::DoNotOptimize(mail.textBody.data());
      bytes += static_cast<int64_t>(m.raw.size());
      ++count;
    }
  }
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(count);
}

void DecodeTextParts(GMimeObject*, GMimeObject* part, gpointer data) {
  if (!GMIME_IS_TEXT_PART(part)) return;
  char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
  *static_cast<size_t*>(data) += text ? std::char_traits<char>::length(text) : 0;
  g_free(text);
}

// Parse, then what Decode gives the program: sender, recipients, subject,
// date and every text part in UTF-8.
size_t GMimeDecode(const std::string& raw) {
  GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.data(), raw.size());
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  size_t total = 0;
  if (message) {
    const char* subject = g_mime_message_get_subject(message);
    total += subject ? std::char_traits<char>::length(subject) : 0;
    for (InternetAddressList* list : {g_mime_message_get_from(message), g_mime_message_get_to(message),
                                      g_mime_message_get_cc(message)}) {
      char* text = internet_address_list_to_string(list, nullptr, FALSE);
      total += text ? std::char_traits<char>::length(text) : 0;
      g_free(text);
    }
    if (GDateTime* date = g_mime_message_get_date(message)) total += g_date_time_get_year(date);
    g_mime_message_foreach(message, DecodeTextParts, &total);
    g_object_unref(message);
  }
  g_object_unref(parser);
  g_object_unref(stream);
  return total;
}

void DecodeGMime(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  int64_t bytes = 0;
  int64_t count = 0;
  for (auto _ : state) {
    for (const Message& m : TheCorpus().messages) {
      if (!Selected(m, kind)) continue;
      benchmark::DoNotOptimize(GMimeDecode(m.raw));
      bytes += static_cast<int64_t>(m.raw.size());
      ++count;
    }
  }
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(count);
}

// --- single messages beside iconv ---------------------------------------------

enum Single { kJis20K, kHtml100K, kSingles };
const char* const kSingleNames[kSingles] = {"20 KB ISO-2022-JP text", "100 KB Shift_JIS HTML"};
const char* const kSingleCharsets[kSingles] = {"ISO-2022-JP", "CP932"};

const char16_t* const kSentences[] = {
    u"お世話になっております。来週の打ち合わせの件でご連絡します。",
    u"資料は添付のとおりです。ご確認のほどよろしくお願いいたします。",
    u"受信したメールは自動的にフォルダへ振り分けられます。",
    u"件名：会議室の予約について（再送）２０２６年１２月１５日",
};

std::string SingleHeader(const std::string& contentLines) {
  return "From: " + EncodeHeaderText(u"山田 太郎") + " <yamada@example.jp>\r\nTo: user@example.jp\r\n" +
         "Subject: " + EncodeHeaderText(u"【お知らせ】会議の資料について") + "\r\n" +
         "Date: Tue, 15 Dec 2026 09:00:00 +0900\r\nMessage-ID: <single@example.jp>\r\nMIME-Version: 1.0\r\n" +
         contentLines + "\r\n";
}

// Lines of Japanese text each in and out of JIS mode, numbered, to 20 KB.
std::string Jis20KMessage() {
  std::string m = ToCrLf(SingleHeader("Content-Type: text/plain; charset=ISO-2022-JP\r\nContent-Transfer-Encoding: 7bit\r\n"));
  for (int i = 0; m.size() < 20480; ++i)
    m += ConvertSjisToJis(plat::WideToSjis(kSentences[i % 4]) + " " + std::to_string(i)) + "\r\n";
  return m;
}

// 100 KB of decorated paragraphs on one line, as the view window's mail.
std::string Html100KMessage() {
  std::u16string html = u"<html><head></head><body>";
  for (int i = 0; html.size() < 68000; ++i) {
    const std::u16string s = kSentences[i % 4];
    html += i % 2 ? u"<div><font color=\"#ff0000\">" + s + u"</font></div>" : u"<div><b>" + s + u"</b></div>";
  }
  html += u"</body></html>";
  return ToCrLf(SingleHeader("Content-Type: text/html; charset=Shift_JIS\r\nContent-Transfer-Encoding: 8bit\r\n")) +
         plat::WideToSjis(html) + "\r\n";
}

const std::string& SingleMessage(int which) {
  static const std::string messages[kSingles] = {Jis20KMessage(), Html100KMessage()};
  return messages[which];
}

void SingleOurs(benchmark::State& state) {
  const std::string& raw = SingleMessage(static_cast<int>(state.range(0)));
  EmlCompose codec;
  for (auto _ : state) {
    Email mail;
    if (!codec.Decode(&mail, &raw)) return state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(mail.textBody.data());
    benchmark::DoNotOptimize(mail.htmlBody.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.size()));
}

void SingleIconv(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string& raw = SingleMessage(which);
  iconv_t cd = iconv_open("UTF-16LE", kSingleCharsets[which]);
  std::string out(raw.size() * 2 + 16, '\0');
  for (auto _ : state) {
    char* in = const_cast<char*>(raw.data());
    char* o = out.data();
    size_t il = raw.size(), ol = out.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &il, &o, &ol) == static_cast<size_t>(-1)) return state.SkipWithError("iconv failed");
    benchmark::DoNotOptimize(out.data());
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.size()));
}

void Singles(benchmark::internal::Benchmark* b) {
  for (int which = 0; which < kSingles; ++which) b->Arg(which);
  b->ArgName("msg")->Unit(benchmark::kMicrosecond);
}
BENCHMARK(SingleOurs)->Apply(Singles);
BENCHMARK(SingleIconv)->Apply(Singles);

void Kinds(benchmark::internal::Benchmark* b) {
  for (int kind = 0; kind <= kKinds; ++kind) b->Arg(kind);
  b->ArgName("kind")->Unit(benchmark::kMillisecond)->MinTime(1.0);
}
BENCHMARK(DecodeOurs)->Apply(Kinds);
BENCHMARK(DecodeGMime)->Apply(Kinds);

std::string KindName(int kind) { return kind == kKinds ? "All" : kKindNames[kind]; }

// Console output, then rates side by side and the heap figures.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto bytes = run.counters.find("bytes_per_second");
      const auto items = run.counters.find("items_per_second");
      if (bytes != run.counters.end() && items != run.counters.end())
        rates_[run.run_name.function_name + "/" + run.run_name.args] = {bytes->second.value, items->second.value};
      if (run.run_name.function_name.rfind("Single", 0) == 0)
        times_[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-6s %10s %10s %7s %11s %11s %7s\n", "corpus", "ours MB/s", "GMime MB/s", "ratio", "ours msg/s",
                "GMime msg/s", "ratio");
    for (int kind = 0; kind <= kKinds; ++kind) {
      const std::string arg = "/kind:" + std::to_string(kind);
      const auto ours = rates_.find("DecodeOurs" + arg);
      const auto gmime = rates_.find("DecodeGMime" + arg);
      if (ours == rates_.end() || gmime == rates_.end()) continue;
      const auto [ob, oi] = ours->second;
      const auto [gb, gi] = gmime->second;
      std::printf("%-6s %10.1f %10.1f %7.2f %11.0f %11.0f %7.2f\n", KindName(kind).c_str(), ob / 1e6, gb / 1e6, ob / gb,
                  oi, gi, oi / gi);
    }
    std::printf("\n%-24s %10s %10s %7s\n", "message", "Decode us", "iconv us", "ratio");
    for (int which = 0; which < kSingles; ++which) {
      const std::string arg = "/msg:" + std::to_string(which);
      const auto ours = times_.find("SingleOurs" + arg);
      const auto floor = times_.find("SingleIconv" + arg);
      if (ours == times_.end() || floor == times_.end()) continue;
      std::printf("%-24s %10.1f %10.1f %7.2f\n", kSingleNames[which], ours->second, floor->second,
                  ours->second / floor->second);
    }
  }

 private:
  std::map<std::string, std::pair<double, double>> rates_;
  std::map<std::string, double> times_;  // single messages, in the runs' time unit
};

// Peak heap held by one Decode call (the record included) over the message
// size, per kind: the largest and the mean ratio.
void PrintPeakMemory() {
#if MIME_BENCH_COUNT_HEAP
  std::printf("\n%-6s %8s %12s %12s %14s\n", "corpus", "messages", "mean bytes", "peak/size max", "peak/size mean");
  EmlCompose codec;
  for (int kind = 0; kind < kKinds; ++kind) {
    double worst = 0;
    double sum = 0;
    double size = 0;
    int count = 0;
    for (const Message& m : TheCorpus().messages) {
      if (m.kind != kind) continue;
      const int64_t start = g_heapNow.load();
      g_heapPeak.store(start);
      {
        Email mail;
        codec.Decode(&mail, &m.raw);
      }
      const double ratio = static_cast<double>(g_heapPeak.load() - start) / static_cast<double>(m.raw.size());
      worst = std::max(worst, ratio);
      sum += ratio;
      size += static_cast<double>(m.raw.size());
      ++count;
    }
    std::printf("%-6s %8d %12.0f %12.2f %14.2f\n", kKindNames[kind], count, size / count, worst, sum / count);
  }
#else
  std::printf("\n(peak heap not counted under the sanitizers)\n");
#endif
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  g_mime_init();
  TheCorpus();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintPeakMemory();
  benchmark::Shutdown();
  return 0;
}
