// Feed parsing throughput: a few hundred generated feed documents of
// realistic size (RSS 2.0 and RSS 1.0 with Japanese text), parsed into the
// document model, beside expat alone reading the same bytes with empty
// callbacks. The last line gives the ratio of the two.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "corvane/feed/src/mfd_rssdocument.h"
#include "platform/sax/SaxReader.h"

namespace {

// Builds one feed whose channel holds its 20 items inside it. The number n goes into the title,
// links and guids, so no two documents are the same. The escaped markup and the "&amp;" make expat
// hand a text over in several pieces, which the layers above have to join.
std::string Rss20(int n) {
  std::string d = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
                  "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n<channel>\n";
  d += "  <title>ニュース速報 " + std::to_string(n) + "</title>\n  <link>http://example.jp/news/</link>\n";
  d += "  <description>国内外の最新ニュースをお届けします</description>\n  <language>ja</language>\n";
  d += "  <pubDate>Mon, 14 Dec 2026 06:00:00 +0900</pubDate>\n  <ttl>30</ttl>\n";
  d += "  <image><url>http://example.jp/logo.png</url><title>ロゴ</title><link>http://example.jp/</link></image>\n";
  for (int i = 0; i < 20; ++i) {
    std::string id = std::to_string(n) + "-" + std::to_string(i);
    d += "  <item>\n    <title>記事の見出し " + id + "：天気は晴れのち曇り</title>\n";
    d += "    <link>http://example.jp/news/" + id + "?ref=rss&amp;src=feed</link>\n";
    d += "    <description>&lt;p&gt;本文の要約です。東京都内は朝から晴れ、午後は雲が広がるでしょう。"
         "最高気温は十二度の見込みです。&lt;/p&gt;</description>\n";
    // Minutes run from 10 to 29 as i goes from 0 to 19, so each is two digits and the date stays
    // well formed.
    d += "    <pubDate>Mon, 14 Dec 2026 05:" + std::to_string(10 + i) + ":00 +0900</pubDate>\n";
    d += "    <category domain=\"http://example.jp/cat\">社会</category>\n";
    d += "    <guid isPermaLink=\"false\">news-" + id + "</guid>\n";
    d += "    <enclosure url=\"http://example.jp/img/" + id + ".jpg\" length=\"20480\" type=\"image/jpeg\"/>\n";
    d += "    <dc:creator>編集部</dc:creator>\n  </item>\n";
  }
  return d + "</channel>\n</rss>\n";
}

// Here the items stand beside the channel, not inside it as in Rss20, so the parser has to attach
// them itself. BM_FeedParse still expects all 20 under the first channel.
std::string Rss10(int n) {
  std::string d = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rdf:RDF "
                  "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns=\"http://purl.org/rss/1.0/\" "
                  "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n";
  d += "<channel rdf:about=\"http://example.jp/rss\">\n  <title>天気予報 " + std::to_string(n) +
       "</title>\n  <link>http://example.jp/</link>\n  <description>各地の天気</description>\n";
  d += "  <items><rdf:Seq>";
  for (int i = 0; i < 20; ++i) d += "<rdf:li rdf:resource=\"http://example.jp/w/" + std::to_string(i) + "\"/>";
  d += "</rdf:Seq></items>\n</channel>\n";
  for (int i = 0; i < 20; ++i) {
    std::string id = std::to_string(n) + "-" + std::to_string(i);
    d += "<item rdf:about=\"http://example.jp/w/" + id + "\">\n  <title>地点 " + id + " の天気</title>\n";
    d += "  <link>http://example.jp/w/" + id + "</link>\n";
    d += "  <description>晴れ時々曇り。降水確率は二十パーセント。風は北のち南。</description>\n";
    d += "  <dc:date>2026-12-14T06:00:00+09:00</dc:date>\n  <dc:subject>天気</dc:subject>\n</item>\n";
  }
  return d + "</rdf:RDF>\n";
}

// Built on the first call and kept for the whole run. Each benchmark calls it before its timed
// loop, so generating the text is never measured.
const std::vector<std::string>& Corpus() {
  static const std::vector<std::string> docs = [] {
    std::vector<std::string> v;
    // Every third document is RSS 1.0: 0 and 1 give Rss20, 2 gives Rss10, which makes 200 of the
    // one and 100 of the other.
    for (int i = 0; i < 300; ++i) v.push_back(i % 3 == 2 ? Rss10(i) : Rss20(i));
    return v;
  }();
  return docs;
}

size_t CorpusBytes() {
  size_t n = 0;
  for (const auto& d : Corpus()) n += d.size();
  return n;
}

// Registered though empty, so that the floor includes expat's cost of making the calls.
void XMLCALL NoStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL NoEnd(void*, const XML_Char*) {}
void XMLCALL NoText(void*, const XML_Char*, int) {}

// The floor of the ratio. A parser is created and freed for each document inside the timing, as
// BM_FeedParse creates and destroys its document there.
void BM_ExpatBare(benchmark::State& state) {
  const auto& docs = Corpus();
  for (auto _ : state) {
    for (const auto& d : docs) {
      XML_Parser p = XML_ParserCreate(nullptr);
      XML_SetElementHandler(p, NoStart, NoEnd);
      XML_SetCharacterDataHandler(p, NoText);
      // XML_TRUE marks the buffer as the whole input, so a document left unclosed is an error too.
      // SkipWithError does not leave the function, so the parser is still freed below.
      if (XML_Parse(p, d.data(), static_cast<int>(d.size()), XML_TRUE) != XML_STATUS_OK) state.SkipWithError("expat");
      XML_ParserFree(p);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CorpusBytes()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * docs.size()));
}
BENCHMARK(BM_ExpatBare)->Unit(benchmark::kMillisecond);

// The SAX layer alone (names resolved, text joined and converted to UTF-16)
// with handlers that do nothing: shows where the cost above the floor goes.
void BM_SaxReaderOnly(benchmark::State& state) {
  const auto& docs = Corpus();
  // One reader serves all documents and is created outside the timed loop, so its construction is
  // not in this figure.
  auto reader = plat::sax::SaxReader::Create();
  plat::sax::ContentHandler nothing;
  reader->SetContentHandler(&nothing);
  for (auto _ : state) {
    for (const auto& d : docs) {
      if (reader->ParseBytes(d.data(), d.size()) != plat::sax::Result::kOk) state.SkipWithError("sax");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CorpusBytes()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * docs.size()));
}
BENCHMARK(BM_SaxReaderOnly)->Unit(benchmark::kMillisecond);

// Times the whole life of a document model: creation, parsing, the check and destruction.
void BM_FeedParse(benchmark::State& state) {
  const auto& docs = Corpus();
  for (auto _ : state) {
    for (const auto& d : docs) {
      MFD_RssDocument* doc = nullptr;
      MFD_RssDocument_Create(&doc);
      // The order matters: the list is read only after the parse succeeded and channels is set.
      // The list hands back a pointer to its slot, hence the double pointer. The count of 20 must
      // follow the loops in Rss20 and Rss10; it keeps a parse that drops items from passing as a
      // fast one.
      if (MFD_RssDocument_ParseBytes(doc, d.data(), d.size()) != MFD_OK || !doc->channels ||
          MFD_List_GetCount((*static_cast<MFD_RssChannel**>(MFD_List_GetFirst(doc->channels)))->items) != 20) {
        state.SkipWithError("feed parse");
      }
      MFD_RssDocument_Destroy(&doc);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CorpusBytes()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * docs.size()));
}
BENCHMARK(BM_FeedParse)->Unit(benchmark::kMillisecond);

// Prints the usual table, then the parse-to-floor ratio: of the medians
// when the runs are repeated (as by default, below), else of the one run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      // Of the aggregates only the median passes; mean and deviation would otherwise overwrite the
      // figures.
      if (r.run_type != Run::RT_Iteration && !median) continue;
      // Once a median has been seen, single runs no longer count. Those reported before it are
      // simply overwritten by their benchmark's own median.
      if (!median && medians_) continue;
      medians_ = medians_ || median;
      // The value is in the benchmark's own time unit, so both compared benchmarks must keep the
      // same Unit.
      double perIteration = r.GetAdjustedCPUTime();  // steadier than wall time on a busy machine
      // Matched by part of the name: renaming either benchmark leaves its figure at 0, and the
      // ratio is then not printed.
      if (r.run_name.str().find("ExpatBare") != std::string::npos) bare_ = perIteration;
      if (r.run_name.str().find("FeedParse") != std::string::npos) full_ = perIteration;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // Both are needed; a filter that leaves one benchmark out leaves its figure at 0.
    if (bare_ > 0 && full_ > 0) {
      std::printf("feed documents: %zu (%.1f KiB each on average)\n", Corpus().size(),
                  CorpusBytes() / 1024.0 / Corpus().size());
      std::printf("full parse / bare expat = %.2f (target: at most 2)\n", full_ / bare_);
    }
  }

 private:
  double bare_ = 0, full_ = 0;
  bool medians_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  // On a shared machine one run of each drifts with the load: unless told
  // otherwise, seven runs of each, interleaved, compared by their medians.
  std::vector<char*> args(argv, argv + argc);
  bool repeated = false;
  // A prefix test, so any given repetition count matches. Interleaving is then not added either.
  for (char* a : args) repeated = repeated || std::string(a).rfind("--benchmark_repetitions", 0) == 0;
  // Writable arrays, because argv holds char* and not const char*.
  static char kRepetitions[] = "--benchmark_repetitions=7";
  static char kInterleave[] = "--benchmark_enable_random_interleaving=true";
  if (!repeated) {
    args.push_back(kRepetitions);
    args.push_back(kInterleave);
  }
  // Counted before the closing null is added, so that argv[argc] is null as in any main.
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  // Taken after the last push_back, which may move the array.
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
