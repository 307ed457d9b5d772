// Writing a decorated mail, beside the HTML editing control's own figures
// in the same run:
//  - typing: 500 keys into the HTML compose body holding 10,000 bytes of
//    decorated HTML, each timed from its WM_CHAR until everything it caused
//    (the change, format report, decoration bar, page re-layout, paint) is
//    done; beside the same keys into the control alone in a bare window
//    holding the same document. p50 and p99 per key are counters.
//    "paired_ratio" comes from the compose run alone: blocks of keys into the
//    page and into a bare control alternate, each with the other window
//    hidden, and the ratio of their p50s stays put when the machine's load
//    changes between the two runs.
//  - the send's StoreFields with the size check (the HTML taken for mail,
//    the Content-IDs given, the files measured) with two pictures in the
//    body; beside the control alone making and copying the same snapshot.
//    Each is the median of its calls, so that a call the loaded machine
//    preempted does not count.
//  - typing at two lengths of the body, 1,000 and 30,000 characters of
//    decorated paragraphs (the body's limit lifted for the longer one): a
//    key costs the same however long the mail is. The keys go in at the
//    text's start, before every other line. "paired_ratio" of the longer
//    run compares medians of keys typed in turns into both lengths.
// Targets: within 1.5 times the control's figures; typing p99 under 16 ms;
// the two lengths within 1.05 of each other.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/QuilloBenchRoot.h"
#include "bench/RatioReporter.h"
#include "corvane/store/NXAccountCreator.h"
#include "platform/controls/Edit.h"
#include "platform/files/Files.h"
#include "platform/framework/WinApp.h"
#include "platform/htmledit/HtmlEditMessages.h"
#include "platform/htmledit/Scrivlet.h"
#include "platform/modules/Modules.h"
#include "platform/windows/Messages.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXAccountSettings.h"
#include "quillo/foundation/NXComEdit.h"
#include "quillo/message/HtmlMailRules.h"
#include "quillo/message/NXHtmlComposePage.h"
#include "quillo/message/NXMessageSheet.h"
#include "quillo/message/NXToolPage.h"
#include "quillo/settings/AccountSettings.h"

namespace {

using namespace plat;
using Clock = std::chrono::steady_clock;

constexpr char16_t kAccount[] = u"会社";
constexpr int kKeys = 500;
// Keys of one turn of the paired run: an even number keeps the document's length.
constexpr int kPairBlock = 50;
// The control adds its head and META tag (about 500 bytes): the document
// as the mail carries it is about 10,000 bytes (printed by the send run).
constexpr uint64_t kHtmlBytes = 9500;
constexpr int kStores = 50;

const char16_t* const kSentences[] = {
    u"お世話になっております。来週の打ち合わせの件でご連絡します。",
    u"資料は添付のとおりです。ご確認のほどよろしくお願いいたします。",
    u"受信したメールは自動的にフォルダへ振り分けられます。",
    u"件名：会議室の予約について（再送）２０２６年１２月１５日",
};

// A decorated paragraph as the compose page writes it.
std::u16string Paragraph(int i) {
  const std::u16string s = kSentences[i % 4];
  switch (i % 4) {
    case 0: return u"<div><b>" + s.substr(0, 6) + u"</b>" + s.substr(6) + u"</div>";
    case 1: return u"<div><font color=\"#ff0000\">" + s + u"</font></div>";
    case 2: return u"<div align=\"center\"><font size=\"7\">" + s.substr(0, 10) + u"</font>" + s.substr(10) + u"</div>";
    default: return u"<div><blink>" + s + u"</blink></div>";
  }
}

// Paragraphs until the HTML holds kHtmlBytes bytes as the send counts them.
const std::u16string& Document() {
  static const std::u16string html = [] {
    std::u16string body;
    for (int i = 0; HtmlSendBytes(u"<html><body>" + body + u"</body></html>") < kHtmlBytes; ++i) body += Paragraph(i);
    return u"<html><body>" + body + u"</body></html>";
  }();
  return html;
}

// Decorated paragraphs of about `chars` characters of text.
std::u16string DocumentOfLength(size_t chars) {
  std::u16string body;
  for (int i = 0; chars > 0; ++i) {
    body += Paragraph(i);
    const size_t n = std::u16string_view(kSentences[i % 4]).size() + 1;  // a paragraph's break counts
    chars -= std::min(chars, n);
  }
  return u"<html><body>" + body + u"</body></html>";
}

using quillo_bench::Pump;

bool Setup() {
  static const bool ok = [] {
    if (!quillo_bench::OpenDeviceRoot(QUILLO_RES_DIR)) return false;
    setenv("CORVANE_MODULE_PATH", RICHED20_DIR, 1);
    if (!LoadLibrary(kRichEditModule)) return false;
    if (!InitializeHtmlEditCtrl(nullptr, 0)) return false;
    if (!quillo_bench::MakeDataFolders()) return false;
    if (!quillo_bench::MakeComposeAccount(kAccount)) return false;
    // Two pictures for the send's measurement.
    CreateDirectory(u"\\My Documents");
    for (const char16_t* p : {u"\\My Documents\\a.jpg", u"\\My Documents\\b.jpg"}) {
      std::FILE* f = WFopen(p, u"wb");
      if (!f) return false;
      std::fclose(f);
      if (!SetFileSize(p, 20000)) return false;
    }
    return true;
  }();
  return ok;
}

// Types the keys at the caret the load left at the text's start (the
// selection only collapsed), where every later line could move; the time of
// each.
std::vector<double> TypeKeys(HWND body, HWND painted, int keys = kKeys) {
  SetFocus(body);
  SendMessageW(body, EM_SETSEL, WPARAM(-1), -1);
  Pump();
  UpdateWindow(painted);
  std::vector<double> times;
  times.reserve(keys);
  for (int i = 0; i < keys; ++i) {
    // A character and then its removal, so the document keeps its length.
    const Clock::time_point start = Clock::now();
    PostMessageW(body, WM_CHAR, i % 2 ? 8 : u'あ', 1);
    Pump();
    UpdateWindow(painted);
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  return times;
}

void Report(benchmark::State& state, std::vector<double>* all) {
  std::sort(all->begin(), all->end());
  if (all->empty()) return;
  state.counters["p50_ms"] = (*all)[all->size() / 2] * 1e3;
  state.counters["p99_ms"] = (*all)[all->size() * 99 / 100] * 1e3;
}

// The typical call: a call the busy machine preempted does not count.
double Median(std::vector<double>* times) {
  if (times->empty()) return 0;
  std::nth_element(times->begin(), times->begin() + times->size() / 2, times->end());
  return (*times)[times->size() / 2];
}

double Sum(const std::vector<double>& times) {
  double sum = 0;
  for (double t : times) sum += t;
  return sum;
}

// Runs `steps` on the HTML compose page of a new mail holding the
// document, then closes the window unsaved.
template <typename Steps>
bool InComposePage(Steps steps, const std::u16string& html = Document(), size_t limit = 0) {
  bool ran = false;
  test::SetModalStartHook([&](HWND sheet) {
    test::SetModalStartHook(nullptr);
    Pump();
    auto* s = dynamic_cast<NXMessageSheet*>(CWnd::FromHandlePermanent(sheet));
    auto* tab = s ? dynamic_cast<NXMessageToolPage*>(s->ThirdToolPage()) : nullptr;
    auto* page = tab ? dynamic_cast<NXHtmlComposePage*>(tab->HostedPage()) : nullptr;
    // A box shown meanwhile (a size warning) is answered, not waited for.
    test::SetModalStartHook([](HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); });
    if (page) {
      if (limit) page->HtmlBody().SendMessage(EM_EXLIMITTEXT, 0, static_cast<LPARAM>(limit));
      page->Data()->htmlBody = html;
      page->LoadBody(TRUE);
      page->ForceRelayout();
      Pump();
      UpdateWindow(sheet);
      steps(sheet, page);
      ran = true;
    }
    test::SetModalStartHook([](HWND box) { PostMessageW(box, WM_COMMAND, IDNO, 0); });
    PostMessageW(sheet, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), kSheetOkCode), 0);
  });
  ComposeHtmlMessage(AfxGetApp()->m_pMainWnd);
  test::SetModalStartHook(nullptr);
  return ran;
}

// The control alone in a bare window of the page's size, holding the document.
struct BareControl {
  BareControl() {
    host.CreateEx(0, AfxRegisterWndClass(0), u"", WS_POPUP | WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr);
    body = CreateWindowExW(0, kHtmlEditClassName, u"", WS_CHILD | WS_VISIBLE, 0, 0, 480, 640, host.m_hWnd, nullptr,
                           nullptr, nullptr);
    SendMessageW(body, EM_EXLIMITTEXT, 0, 10240);
    SendMessageW(body, HCM_SETVIEWMODE, 0, 0);
    SendMessageW(body, HCM_LOADDOCUMENT, reinterpret_cast<WPARAM>(Document().c_str()), 0);
    Pump();
    UpdateWindow(host.m_hWnd);
  }
  ~BareControl() {
    DestroyWindow(body);
    host.DestroyWindow();
    Pump();
  }
  CWnd host;
  HWND body = nullptr;
};

// The same keys in turns of kPairBlock into the page and into a bare
// control; the page's times to `ours`, the control's to `bare`.
void TypePairs(HWND sheet, HWND body, std::vector<double>* ours, std::vector<double>* bare) {
  BareControl control;
  for (int typed = 0; typed < kKeys; typed += kPairBlock) {
    ShowWindow(control.host.m_hWnd, SW_HIDE);
    ShowWindow(sheet, SW_SHOW);
    const std::vector<double> a = TypeKeys(body, sheet, kPairBlock);
    ShowWindow(sheet, SW_HIDE);
    ShowWindow(control.host.m_hWnd, SW_SHOW);
    const std::vector<double> b = TypeKeys(control.body, control.host.m_hWnd, kPairBlock);
    ours->insert(ours->end(), a.begin(), a.end());
    bare->insert(bare->end(), b.begin(), b.end());
  }
  ShowWindow(control.host.m_hWnd, SW_HIDE);
  ShowWindow(sheet, SW_SHOW);
  Pump();
}

void Typing_HtmlComposeBody(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  std::vector<double> all, pairedOurs, pairedBare;
  for (auto _ : state) {
    std::vector<double> times;
    if (!InComposePage([&](HWND sheet, NXHtmlComposePage* page) {
          const HWND body = page->HtmlBody().GetSafeHwnd();
          times = TypeKeys(body, sheet);
          TypePairs(sheet, body, &pairedOurs, &pairedBare);
        }))
      return state.SkipWithError("no HTML compose page");
    state.SetIterationTime(Sum(times) / kKeys);
    all.insert(all.end(), times.begin(), times.end());
  }
  Report(state, &all);
  const double bare = Median(&pairedBare);
  if (bare > 0) state.counters["paired_ratio"] = Median(&pairedOurs) / bare;
}

constexpr size_t kShortLength = 1000;

// The keys typed into a new mail of about `chars` characters, to `times`.
bool TypeInLength(size_t chars, std::vector<double>* times) {
  return InComposePage(
      [&](HWND sheet, NXHtmlComposePage* page) {
        const std::vector<double> t = TypeKeys(page->HtmlBody().GetSafeHwnd(), sheet);
        times->insert(times->end(), t.begin(), t.end());
      },
      DocumentOfLength(chars), chars * 2);
}

// The longer run types as many keys into a mail of the shorter length right
// after each of its own turns: "paired_ratio", the ratio of their medians,
// stays put when the machine's load changes between the two runs.
void Typing_HtmlComposeLength(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  const auto chars = static_cast<size_t>(state.range(0));
  std::vector<double> all, shorter;
  for (auto _ : state) {
    std::vector<double> times;
    if (!TypeInLength(chars, &times)) return state.SkipWithError("no HTML compose page");
    all.insert(all.end(), times.begin(), times.end());
    // The typical key: one the loaded machine preempted does not count.
    state.SetIterationTime(Median(&times));
    if (chars != kShortLength && !TypeInLength(kShortLength, &shorter))
      return state.SkipWithError("no HTML compose page");
  }
  if (!shorter.empty()) {
    std::vector<double> ours = all;
    state.counters["paired_ratio"] = Median(&ours) / Median(&shorter);
  }
  Report(state, &all);
}

void Typing_BareHtmlControl(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  std::vector<double> all;
  for (auto _ : state) {
    BareControl bare;
    const std::vector<double> times = TypeKeys(bare.body, bare.host.m_hWnd);
    state.SetIterationTime(Sum(times) / kKeys);
    all.insert(all.end(), times.begin(), times.end());
  }
  Report(state, &all);
}

// The control alone making and copying its snapshot for mail.
void TakeSnapshot(HWND body, std::u16string* html) {
  const LRESULT length = SendMessageW(body, HCM_PREPAREHTML, 1, 0);
  html->assign(static_cast<size_t>(length > 0 ? length : 0) + 1, u'\0');
  SendMessageW(body, HCM_GETHTML, html->size(), reinterpret_cast<LPARAM>(html->data()));
  SendMessageW(body, HCM_RELEASEHTML, 0, 0);
}

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Besides its own time, the send's run takes the bare snapshot right after
// each store: "paired_ratio", the median of those pairs' ratios, stays put
// when the machine's load changes between the two runs.
void Send_StoreFieldsWithSizeCheck(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  std::vector<double> ratios;
  for (auto _ : state) {
    double seconds = 0;
    bool stored = true;
    if (!InComposePage([&](HWND, NXHtmlComposePage* page) {
          SendMessageW(page->HtmlBody().GetSafeHwnd(), EM_SETSEL, WPARAM(-1), -1);
          for (const char16_t* p : {u"\\My Documents\\a.jpg", u"\\My Documents\\b.jpg"})
            page->HtmlBody().SendMessage(HCM_INSERTIMAGE, 0, reinterpret_cast<LPARAM>(p));
          page->StoreFields(FALSE);
          state.counters["html_bytes"] = static_cast<double>(HtmlSendBytes(page->Data()->htmlBody));
          BareControl bare;
          std::u16string html;
          std::vector<double> times;
          for (int i = 0; i < kStores; ++i) {
            const Clock::time_point t0 = Clock::now();
            stored = page->StoreFields(TRUE) && stored;
            const Clock::time_point t1 = Clock::now();
            TakeSnapshot(bare.body, &html);
            const Clock::time_point t2 = Clock::now();
            times.push_back(Seconds(t0, t1));
            ratios.push_back(Seconds(t0, t1) / Seconds(t1, t2));
          }
          seconds = Median(&times);
        }))
      return state.SkipWithError("no HTML compose page");
    if (!stored) return state.SkipWithError("the mail did not fit");
    state.SetIterationTime(seconds);
  }
  state.counters["paired_ratio"] = Median(&ratios);
}

void Send_BareControlSnapshot(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  for (auto _ : state) {
    BareControl bare;
    std::u16string html;
    std::vector<double> times;
    for (int i = 0; i < kStores; ++i) {
      const Clock::time_point start = Clock::now();
      TakeSnapshot(bare.body, &html);
      times.push_back(Seconds(start, Clock::now()));
    }
    state.SetIterationTime(Median(&times));
    benchmark::DoNotOptimize(html);
  }
}

BENCHMARK(Typing_HtmlComposeBody)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);
BENCHMARK(Typing_HtmlComposeLength)->Arg(kShortLength)->Arg(30000)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);
BENCHMARK(Typing_BareHtmlControl)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);
BENCHMARK(Send_StoreFieldsWithSizeCheck)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);
BENCHMARK(Send_BareControlSnapshot)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  const int result = RunBenchmarksWithRatios(
      argc, argv,
      {{"typing (target < 1.5)", "Typing_HtmlComposeBody/iterations:3/manual_time",
        "Typing_BareHtmlControl/iterations:3/manual_time"},
       {"flat: 30,000 / 1,000 characters (target < 1.05)", "Typing_HtmlComposeLength/30000/iterations:3/manual_time",
        "Typing_HtmlComposeLength/1000/iterations:3/manual_time"},
       {"send (target < 1.5)", "Send_StoreFieldsWithSizeCheck/iterations:3/manual_time",
        "Send_BareControlSnapshot/iterations:3/manual_time"}});
  ShutdownDataLayer();
  return result;
}
