// The classification rule list of an account holding 256 rules, each path
// beside its floor in the same run:
//  - opened (until the sheet is fully painted) beside a bare one-page sheet
//    whose page holds a plain list box filled with the 256 rule names read
//    from the data layer, painted: the list a person opens it for; also the
//    two in turns (Open_Paired), as a loaded host's preemptions swamp the
//    mean of single runs;
//  - closed with OK (until the rules are written) beside the library's
//    write of the same 256 rules; also the two in turns (Ok_Paired), as a
//    shared disk's syncs move a single run's time by several times.
// Moving the last rule to the top is timed per Up press (p99 and the
// slowest press as counters, in ms). Times are taken by hand around the
// part measured; after the table, the ratio ours / floor for each pair.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/QuilloBenchRoot.h"
#include "bench/RatioReporter.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXClassificationParamInterface.h"
#include "corvane/store/RegistryValues.h"
#include "platform/controls/ListBox.h"
#include "platform/controls/PropertySheet.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/framework/PropertySheets.h"
#include "platform/framework/WinApp.h"
#include "platform/modules/Modules.h"
#include "platform/windows/Dialog.h"
#include "platform/windows/Messages.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/foundation/NXSinglePropertySheet.h"
#include "quillo/settings/AccountSettings.h"
#include "quillo/settings/NXSetAccountClassifyPage.h"

namespace {

using namespace plat;
using Clock = std::chrono::steady_clock;

constexpr char16_t kAccount[] = u"会社";
constexpr UINT kEmptyPageTemplate = 114;

using quillo_bench::Pump;

std::vector<NXClassifyRule>& Rules() {
  static std::vector<NXClassifyRule> rules;
  return rules;
}

bool Setup() {
  static const bool ok = [] {
    if (!quillo_bench::OpenDeviceRoot(QUILLO_RES_DIR)) return false;
    if (!quillo_bench::MakeDataFolders()) return false;
    NXAccountSettings s;
    SetDefaultAccountSettings(&s, kAccount);
    s.senderAddress = u"yamada@example.jp";
    s.popServer = u"pop.example.jp";
    s.smtpServer = u"smtp.example.jp";
    s.popUser = u"yamada";
    if (!WriteAccountSettings(kAccount, &s) || !SelectAccount(kAccount)) return false;
    NXFolderInfo inbox;
    uint32_t folder = 0;
    if (!GetSpecialFolderInfo(kFolderInbox, &inbox) || !CreateUserFolder(inbox.folderId, u"仕事", &folder))
      return false;
    for (int i = 0; i < 256; ++i)
      Rules().push_back({u"規則" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) +
                             std::u16string(1, static_cast<char16_t>(0x4E00 + i)),
                         u"From", u"sender" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"@example.jp",
                         folder, 1});
    return WriteClassifyRules(Rules()) && LoadClassifyRules();
  }();
  return ok;
}

// Runs `open`, which shows a modal sheet; `atShow` runs once the sheet and
// everything it posted at its start are painted.
void WithShownSheet(const std::function<void()>& open, const std::function<void(HWND)>& atShow) {
  test::SetModalStartHook([&](HWND sheet) {
    Pump();
    UpdateWindow(sheet);
    atShow(sheet);
  });
  open();
  test::SetModalStartHook(nullptr);
}

HWND Page(HWND sheet) { return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

// A time and the thread's processor time, in seconds.
struct Took {
  double wall = 0;
  double cpu = 0;
};

double ThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The rule list opened until it is shown.
Took OpenRulesOnce() {
  const double cpu = ThreadCpu();  // read outside the time: it is a system call
  Clock::time_point start = Clock::now(), shown;
  double cpuShown = 0;
  WithShownSheet([] { RunClassifyRulesSheet(nullptr, kAccount); },
                 [&](HWND sheet) {
                   shown = Clock::now();
                   cpuShown = ThreadCpu();
                   PostMessageW(sheet, WM_CLOSE, 0, 0);
                 });
  return {std::chrono::duration<double>(shown - start).count(), cpuShown - cpu};
}

void Open_RuleList256(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  for (auto _ : state) state.SetIterationTime(OpenRulesOnce().wall);
}

// A page with a list box where the rule list has its own, filled with the
// rules' names the plainest way (redraw off while it fills, as any list
// filled at once).
class NameListPage : public CPropertyPage {
 public:
  NameListPage() : CPropertyPage(kEmptyPageTemplate) {}
  BOOL OnInitDialog() override {
    CPropertyPage::OnInitDialog();
    RECT r{2, 2, 2 + 87, 2 + 76};
    MapDialogRect(m_hWnd, &r);
    HWND list = CreateWindowExW(0, u"ListBox", u"",
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | WS_TABSTOP | LBS_NOTIFY |
                                    LBS_NOINTEGRALHEIGHT,
                                r.left, r.top, r.right - r.left, r.bottom - r.top, m_hWnd, nullptr, nullptr, nullptr);
    std::vector<std::u16string> names;
    GetClassifyRuleNames(&names);
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    for (const std::u16string& name : names)
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    return TRUE;
  }
};

// The floor's sheet opened until it is shown.
Took OpenBareSheetOnce() {
  const double cpu = ThreadCpu();  // read outside the time: it is a system call
  Clock::time_point start = Clock::now(), shown;
  double cpuShown = 0;
  NXSinglePropertySheet sheet(u"floor");
  NameListPage page;
  sheet.AddPageWithTitle(u"振り分け", &page);
  WithShownSheet([&] { sheet.DoModal(); },
                 [&](HWND shownSheet) {
                   shown = Clock::now();
                   cpuShown = ThreadCpu();
                   PostMessageW(shownSheet, WM_CLOSE, 0, 0);
                 });
  return {std::chrono::duration<double>(shown - start).count(), cpuShown - cpu};
}

void Open_BareSheet(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  for (auto _ : state) state.SetIterationTime(OpenBareSheetOnce().wall);
}

// `ours` and `floor` taking turns (which goes first alternates), so that both
// meet the same state of a shared machine: "paired_ratio" is the median of
// the pairs' ratios, "time_ratio" all of ours over all of the floor's,
// "cpu_ratio" the same of the thread's processor time (also per turn, in
// microseconds); the time is ours.
template <typename Ours, typename Floor>
void TakeTurns(benchmark::State& state, Ours ours, Floor floor) {
  std::vector<double> ratios;
  Took oursSum, floorSum;
  for (auto _ : state) {
    const bool oursFirst = ratios.size() % 2 == 0;
    const Took floorBefore = oursFirst ? Took{} : floor();
    const Took oursTook = ours();
    const Took floorTook = oursFirst ? floor() : floorBefore;
    ratios.push_back(oursTook.wall / floorTook.wall);
    oursSum.wall += oursTook.wall;
    oursSum.cpu += oursTook.cpu;
    floorSum.wall += floorTook.wall;
    floorSum.cpu += floorTook.cpu;
    state.SetIterationTime(oursTook.wall);
  }
  if (ratios.empty()) return;
  const double n = static_cast<double>(ratios.size());
  std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
  state.counters["paired_ratio"] = ratios[ratios.size() / 2];
  state.counters["time_ratio"] = oursSum.wall / floorSum.wall;
  state.counters["cpu_ratio"] = oursSum.cpu / floorSum.cpu;
  state.counters["ours_cpu_us"] = oursSum.cpu / n * 1e6;
  state.counters["floor_cpu_us"] = floorSum.cpu / n * 1e6;
}

// The open and the bare sheet's taking turns.
void Open_Paired(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  TakeTurns(state, OpenRulesOnce, OpenBareSheetOnce);
}

// One iteration is one Up press (the list painted after it); at the top
// the last rule is selected again, untimed.
void Press_Up(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  std::vector<double> presses;
  WithShownSheet([] { RunClassifyRulesSheet(nullptr, kAccount); },
                 [&](HWND sheet) {
                   HWND page = Page(sheet);
                   HWND list = GetDlgItem(page, NXSetAccountClassifyPage::kListId);
                   auto selectLast = [&] {
                     SendMessageW(list, LB_SETCURSEL, 255, 0);
                     SendMessageW(page, WM_COMMAND, MAKEWPARAM(NXSetAccountClassifyPage::kListId, LBN_SELCHANGE),
                                  reinterpret_cast<LPARAM>(list));
                     Pump();
                   };
                   selectLast();
                   for (auto _ : state) {
                     if (SendMessageW(list, LB_GETCURSEL, 0, 0) == 0) {
                       state.PauseTiming();
                       selectLast();
                       state.ResumeTiming();
                     }
                     Clock::time_point start = Clock::now();
                     SendMessageW(page, WM_COMMAND, MAKEWPARAM(NXSetAccountClassifyPage::kUpId, BN_CLICKED), 0);
                     Pump();
                     UpdateWindow(sheet);
                     const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
                     presses.push_back(seconds);
                     state.SetIterationTime(seconds);
                   }
                   PostMessageW(sheet, WM_CLOSE, 0, 0);
                 });
  if (presses.empty()) return;
  std::sort(presses.begin(), presses.end());
  state.counters["p99_ms"] = presses[std::min(presses.size() - 1, presses.size() * 99 / 100)] * 1000;
  state.counters["max_ms"] = presses.back() * 1000;
}

// The rule list opened, then closed with OK: timed from the press until the
// rules are written.
Took OkOnce() {
  Clock::time_point pressed;
  double cpuAtPress = 0;
  WithShownSheet([] { RunClassifyRulesSheet(nullptr, kAccount); },
                 [&](HWND sheet) {
                   pressed = Clock::now();
                   cpuAtPress = ThreadCpu();
                   PostMessageW(sheet, WM_COMMAND, MAKEWPARAM(IDOK, kSheetOkCode), 0);
                 });
  return {std::chrono::duration<double>(Clock::now() - pressed).count(), ThreadCpu() - cpuAtPress};
}

const std::vector<NXClassificationParamInterface::Attributes>& LibraryRules() {
  static const std::vector<NXClassificationParamInterface::Attributes> rules = [] {
    std::vector<NXClassificationParamInterface::Attributes> out;
    for (const NXClassifyRule& r : Rules()) out.push_back({r.name, r.headerField, r.keyword, r.folderId, r.type, 0});
    return out;
  }();
  return rules;
}

Took LibraryWriteOnce(const std::vector<NXClassificationParamInterface::Attributes>& rules) {
  const Clock::time_point start = Clock::now();
  const double cpu = ThreadCpu();
  std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(kAccount, u""));
  std::unique_ptr<NXClassificationParamInterface> ruleSet(account->OpenClassificationParamInterface());
  ruleSet->SetAttributes(rules);
  return {std::chrono::duration<double>(Clock::now() - start).count(), ThreadCpu() - cpu};
}

void Ok_RuleList256(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  for (auto _ : state) state.SetIterationTime(OkOnce().wall);
}

void Ok_LibraryWrite256(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  const auto& rules = LibraryRules();
  for (auto _ : state) state.SetIterationTime(LibraryWriteOnce(rules).wall);
}

// OK and the library's write taking turns, so that both meet the same state
// of a shared disk.
void Ok_Paired(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  const auto& rules = LibraryRules();
  TakeTurns(state, OkOnce, [&rules] { return LibraryWriteOnce(rules); });
}

BENCHMARK(Open_RuleList256)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Open_BareSheet)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Open_Paired)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Press_Up)->UseManualTime()->Iterations(255)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ok_RuleList256)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Ok_LibraryWrite256)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Ok_Paired)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv,
                                 {{"open (target < 3)", "Open_RuleList256/manual_time", "Open_BareSheet/manual_time"},
                                  {"ok (target < 1.5)", "Ok_RuleList256/manual_time",
                                   "Ok_LibraryWrite256/manual_time"}});
}
