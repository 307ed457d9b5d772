// Typing into a text mail being written, beside its floor in the same run:
// 500 keys into the compose body holding 29,000 characters of Japanese
// text, each timed from its WM_CHAR until everything it caused (the change,
// the page's re-layout, the paint) is done; beside the same keys into a
// bare multi-line edit of the foundation with the same text. Each run
// reports the mean per key (the ratio below) and the p50 and p99 per key as
// counters. The same keys into the compose body holding 1,000 characters:
// a key costs the same however long the mail is (the body's limit is lifted
// to type at 30,000). Targets: within 2 times the floor, p99 under 16 ms;
// the two lengths within 1.2 of each other.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/QuilloBenchRoot.h"
#include "bench/RatioReporter.h"
#include "platform/controls/Edit.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/framework/WinApp.h"
#include "platform/modules/Modules.h"
#include "platform/windows/Messages.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/Windows.h"
#include "corvane/store/NXAccountCreator.h"
#include "corvane/store/RegistryValues.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXAccountSettings.h"
#include "quillo/foundation/MailFont.h"
#include "quillo/foundation/NXComEdit.h"
#include "quillo/message/NXMessageSheet.h"
#include "quillo/settings/AccountSettings.h"

namespace {

using namespace plat;
using Clock = std::chrono::steady_clock;

constexpr char16_t kAccount[] = u"会社";
constexpr int kKeys = 500;
constexpr size_t kLongBody = 30000;
constexpr int kBodyId = 1070;

const std::u16string kSentences[] = {
    u"お世話になっております。来週の打ち合わせの件でご連絡します。",
    u"資料は添付のとおりです。ご確認のほどよろしくお願いいたします。",
    u"受信したメールは自動的にフォルダへ振り分けられます。",
};

std::u16string Body(size_t chars) {
  std::u16string s;
  for (int i = 0; s.size() < chars; ++i) s += kSentences[i % 3] + (i % 2 ? u"\r\n" : u"");
  s.resize(chars);
  return s;
}

using quillo_bench::Pump;

bool Setup() {
  static const bool ok = [] {
    if (!quillo_bench::OpenDeviceRoot(QUILLO_RES_DIR)) return false;
    setenv("CORVANE_MODULE_PATH", RICHED20_DIR, 1);
    if (!LoadLibrary(kRichEditModule)) return false;
    if (!quillo_bench::MakeDataFolders()) return false;
    return quillo_bench::MakeComposeAccount(kAccount);
  }();
  return ok;
}

HWND FindChild(HWND parent, int id) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (GetDlgCtrlID(child) == id) return child;
    if (HWND inner = FindChild(child, id)) return inner;
  }
  return nullptr;
}

// Types the keys at the end of the text; the time of each.
std::vector<double> TypeKeys(HWND edit) {
  const LRESULT end = GetWindowTextLengthW(edit);
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, WPARAM(end), end);
  Pump();
  std::vector<double> times;
  times.reserve(kKeys);
  for (int i = 0; i < kKeys; ++i) {
    // A character and then its removal, so the text keeps its length.
    const Clock::time_point start = Clock::now();
    PostMessageW(edit, WM_CHAR, i % 2 ? 8 : u'あ', 1);
    Pump();
    UpdateWindow(GetParent(edit));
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

void Typing_ComposeBody(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  const auto chars = static_cast<size_t>(state.range(0));
  std::vector<double> all;
  for (auto _ : state) {
    std::vector<double> times;
    test::SetModalStartHook([&](HWND sheet) {
      test::SetModalStartHook(nullptr);
      Pump();
      HWND body = FindChild(sheet, kBodyId);
      if (!body) return;
      SendMessageW(body, EM_EXLIMITTEXT, 0, static_cast<LPARAM>(chars * 2));
      SetWindowTextW(body, Body(chars).c_str());
      Pump();
      UpdateWindow(sheet);
      times = TypeKeys(body);
      // Closed unsaved: the draft question is answered No.
      test::SetModalStartHook([](HWND box) { PostMessageW(box, WM_COMMAND, IDNO, 0); });
      PostMessageW(sheet, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), kSheetOkCode), 0);
    });
    ComposeTextMessage(AfxGetApp()->m_pMainWnd);
    test::SetModalStartHook(nullptr);
    if (times.empty()) return state.SkipWithError("no compose body");
    double sum = 0;
    for (double t : times) sum += t;
    state.SetIterationTime(sum / kKeys);
    all.insert(all.end(), times.begin(), times.end());
  }
  Report(state, &all);
}

void Typing_BareEdit(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  std::vector<double> all;
  for (auto _ : state) {
    CWnd host;
    host.CreateEx(0, AfxRegisterWndClass(0), u"", WS_POPUP | WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr);
    NXComEdit edit;
    edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | WS_VSCROLL, RECT{0, 0, 480, 640}, &host, kBodyId);
    MailFont font;
    font.CreateFromSystemSize(false, false);
    edit.SetFont(&font);
    edit.SetWindowText(Body(kLongBody).c_str());
    Pump();
    UpdateWindow(host.m_hWnd);
    std::vector<double> times = TypeKeys(edit.m_hWnd);
    double sum = 0;
    for (double t : times) sum += t;
    state.SetIterationTime(sum / kKeys);
    all.insert(all.end(), times.begin(), times.end());
    edit.DestroyWindow();
    host.DestroyWindow();
  }
  Report(state, &all);
}

BENCHMARK(Typing_ComposeBody)->Arg(1000)->Arg(kLongBody)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);
BENCHMARK(Typing_BareEdit)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  const int result = RunBenchmarksWithRatios(argc, argv,
                                             {{"typing (target < 2)", "Typing_ComposeBody/30000/iterations:3/manual_time",
                                               "Typing_BareEdit/iterations:3/manual_time"},
                                              {"flat: 30,000 / 1,000 characters (target < 1.2)",
                                               "Typing_ComposeBody/30000/iterations:3/manual_time",
                                               "Typing_ComposeBody/1000/iterations:3/manual_time"}});
  // The account's handles go before the store's own statics.
  ShutdownDataLayer();
  return result;
}
