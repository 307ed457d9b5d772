// HTML reading and writing throughput of the HTML editing control: a
// generated decorated mail of 100 KB (the view page's HTML limit) with 20
// pictures, read into the document and written back, beside a plain memchr
// scan of the same text for '<' (the floor) and beside expat reading the same
// text made well-formed (the peer). All figures count the same UTF-16 bytes,
// so their MB/s compare directly; the last lines give the ratios.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/htmledit/HtmlParser.h"
#include "platform/htmledit/HtmlWriter.h"
#include "platform/text/CodePage.h"

namespace {

// Counted in UTF-16 units, so the mail is about 200 KB in memory. The loop below stops 600 units
// short, which leaves room for one last whole piece and the closing tags.
constexpr size_t kTargetUnits = 102400;

// The mail, and the same markup with void tags closed and &nbsp; numeric for
// expat. Both are built from one list of pieces.
struct Mail {
  std::u16string html;
  std::string wellFormedUtf8;
};

// Built on the first call and kept for the whole run. Callers fetch it before their timed loop, so
// building it is not measured.
const Mail& TheMail() {
  static const Mail mail = [] {
    Mail m;
    std::u16string xml;
    // Each piece goes to both texts in one step, so they can differ only where a caller passes two
    // forms.
    auto both = [&](std::u16string_view html, std::u16string_view wellFormed) {
      m.html += html;
      xml += wellFormed;
    };
    auto same = [&](std::u16string_view s) { both(s, s); };
    same(u"<html><head>");
    both(scrivlet::kMetaTag, u"<META http-equiv=\"Content-Type\" content=\"text/html; charset=iso-2022-jp\"/>");
    same(u"</head><body bgcolor=\"#ffffcc\">");
    static const char16_t* kColors[] = {u"#ff0000", u"#0000ff", u"#009900", u"#ff00ff"};
    int pictures = 0;
    for (int i = 0; m.html.size() < kTargetUnits - 600; ++i) {
      std::u16string n = plat::Utf8ToWide(std::to_string(i));
      // Out of six rounds one is a blinking heading, one a marquee and four are full paragraphs.
      // Headings fall on even i, so they use only colours 0 and 2.
      switch (i % 6) {
        case 0: same(u"<div align=\"center\"><font size=\"6\" color=\"" + std::u16string(kColors[i % 4]) +
                     u"\"><blink>お知らせ " + n + u"</blink></font></div>\r\n"); break;
        case 1: same(u"<div><marquee>今日は晴れのち曇り、気温は十二度の見込みです。</marquee></div>\r\n"); break;
        default:
          same(u"<div>本文の段落 " + n + u"です。<b>太字</b>と<i>斜体</i>と<u>下線</u>、");
          same(u"<font color=\"" + std::u16string(kColors[i % 4]) + u"\">色付きの文字</font>と");
          same(u"<a href=\"http://example.jp/page/" + n + u"?a=1&amp;b=2\">リンク</a>があります。");
          both(u"<br>", u"<br/>");
          same(u"二行目は少し長めの文章で、東京都内は朝から晴れ、午後は雲が広がるでしょう。");
          // XML predefines lt, gt and amp but not nbsp, which expat would reject as undefined
          // without a DTD.
          both(u"&nbsp;", u"&#160;");
          same(u"&lt;記号&gt;&amp;も含みます。");
          // Here i % 6 is 2 to 5, so pictures land on i = 2, 10, 14, 22 and so on, two in every
          // twelve rounds, and the 20th on i = 118. Having i in the reference makes each one
          // distinct.
          if (pictures < 20 && i % 4 == 2) {
            std::u16string ref = u"cid:20261215" + n + u".0001@example.ne.jp";
            both(u"<img src=\"" + ref + u"\">", u"<img src=\"" + ref + u"\"/>");
            ++pictures;
          }
          same(u"</div>\r\n");
      }
      if (i % 40 == 39) both(u"<hr>\r\n", u"<hr/>\r\n");
    }
    same(u"</body></html>");
    m.wellFormedUtf8 = plat::WideToUtf8(xml);
    return m;
  }();
  return mail;
}

int64_t MailBytes() { return static_cast<int64_t>(TheMail().html.size() * sizeof(char16_t)); }

void BM_MemchrScan(benchmark::State& state) {
  const std::u16string& html = TheMail().html;
  const char* data = reinterpret_cast<const char*>(html.data());
  const size_t size = html.size() * sizeof(char16_t);
  for (auto _ : state) {
    size_t count = 0;
    // The scan goes byte by byte over UTF-16, and count only gives it a result to keep. After a
    // hit on the last byte the remaining length is zero, so memchr returns null and the loop ends.
    for (const char* p = data; (p = static_cast<const char*>(std::memchr(p, '<', size - (p - data)))); ++p) ++count;
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(state.iterations() * MailBytes());
}
BENCHMARK(BM_MemchrScan);

// The handlers do next to nothing, so the figure is expat's own work plus the cost of its
// callbacks. Tags and text bytes go into one sum.
void XMLCALL CountStart(void* count, const XML_Char*, const XML_Char**) { ++*static_cast<size_t*>(count); }
void XMLCALL NoEnd(void*, const XML_Char*) {}
void XMLCALL CountText(void* count, const XML_Char*, int len) { *static_cast<size_t*>(count) += len; }

void BM_ExpatWellFormed(benchmark::State& state) {
  const std::string& xml = TheMail().wellFormedUtf8;
  for (auto _ : state) {
    size_t count = 0;
    // A parser is spent once it has taken its final buffer, so each iteration makes and frees one,
    // inside the timing. Naming UTF-8 here overrides any encoding the document declares.
    XML_Parser p = XML_ParserCreate("UTF-8");
    XML_SetUserData(p, &count);
    XML_SetElementHandler(p, CountStart, NoEnd);
    XML_SetCharacterDataHandler(p, CountText);
    if (XML_Parse(p, xml.data(), static_cast<int>(xml.size()), XML_TRUE) != XML_STATUS_OK) {
      state.SkipWithError(XML_ErrorString(XML_GetErrorCode(p)));
    }
    XML_ParserFree(p);
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(state.iterations() * MailBytes());
}
BENCHMARK(BM_ExpatWellFormed);

void BM_Parse(benchmark::State& state) {
  const std::u16string& html = TheMail().html;
  int pictures = 0;
  // An untimed parse first checks that the pictures survive. The loop may walk a temporary result
  // because paragraphs is reached through plain members, which keeps the whole result alive.
  for (const auto& p : scrivlet::ParseHtml(html).document.paragraphs)
    for (const auto& item : p.items) pictures += item.kind == scrivlet::ItemKind::kPicture;
  if (pictures != 20) state.SkipWithError("the mail does not hold 20 pictures");
  for (auto _ : state) {
    // The result is destroyed at the end of each iteration, so freeing the document counts too.
    scrivlet::ParseResult r = scrivlet::ParseHtml(html);
    benchmark::DoNotOptimize(r.document.paragraphs.data());
  }
  state.SetBytesProcessed(state.iterations() * MailBytes());
}
BENCHMARK(BM_Parse);

void BM_Write(benchmark::State& state) {
  // Parsed once outside the loop, so only the writing is timed.
  scrivlet::ParseResult r = scrivlet::ParseHtml(TheMail().html);
  for (auto _ : state) {
    std::u16string out = scrivlet::WriteHtml(r.document);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * MailBytes());
}
BENCHMARK(BM_Write);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      // Skips aggregates such as mean and median. With repetitions, each run overwrites the one
      // before and the last one counts.
      if (r.run_type != Run::RT_Iteration) continue;
      double t = r.GetAdjustedCPUTime();  // steadier than wall time on a busy machine
      const std::string name = r.benchmark_name();
      if (name.find("MemchrScan") != std::string::npos) memchr_ = t;
      if (name.find("ExpatWellFormed") != std::string::npos) expat_ = t;
      if (name.find("BM_Parse") != std::string::npos) parse_ = t;
      if (name.find("BM_Write") != std::string::npos) write_ = t;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // A time still at zero means that benchmark did not run, for example because of a filter, so
    // no ratios are printed.
    if (memchr_ <= 0 || expat_ <= 0 || parse_ <= 0 || write_ <= 0) return;
    std::printf("mail: %zu UTF-16 units, 20 pictures\n", TheMail().html.size());
    std::printf("parse / expat = %.2f (target: at most 5)\n", parse_ / expat_);
    std::printf("parse / memchr scan = %.1f\n", parse_ / memchr_);
    std::printf("write / expat = %.2f, write / memchr scan = %.1f\n", write_ / expat_, write_ / memchr_);
  }

 private:
  double memchr_ = 0, expat_ = 0, parse_ = 0, write_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
