// The account sheet of an existing account, each path beside its floor in
// the same run:
//  - opened (EditAccount until the sheet is fully painted) beside the
//    library's read of what the open shows (the account record, its two
//    signatures and the device's periodic-receiving switch) followed by a
//    one-page sheet with a small page, painted;
//  - closed with OK (until the settings are written) beside the library's
//    write of the same record and signatures, and beside the data layer's
//    write, which adds the account's Inbox registration;
//  - closed with OK after a change to both the settings and a signature
//    beside the library's durable write of one file.
// Times are taken by hand around the part measured. After the table, the
// ratio ours / floor (time) is printed for each pair.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "bench/QuilloBenchRoot.h"
#include "bench/RatioReporter.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXCommonSettingInterface.h"
#include "corvane/store/NXSignatureInterface.h"
#include "corvane/store/RegistryValues.h"
#include "platform/controls/PropertySheet.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/framework/PropertySheets.h"
#include "platform/framework/WinApp.h"
#include "platform/modules/Modules.h"
#include "platform/windows/Messages.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/foundation/NXSinglePropertySheet.h"
#include "quillo/settings/AccountSettings.h"

namespace {

using namespace plat;
using Clock = std::chrono::steady_clock;

constexpr char16_t kAccount[] = u"会社";
constexpr UINT kSmallPageTemplate = 114;

using quillo_bench::Pump;

bool Setup() {
  static const bool ok = [] {
    if (!quillo_bench::OpenDeviceRoot(QUILLO_RES_DIR)) return false;
    if (!quillo_bench::MakeDataFolders()) return false;
    NXAccountSettings s = quillo_bench::YamadaAccountSettings(kAccount);
    return WriteAccountSettings(kAccount, &s);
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

void Open_AccountSheet(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  for (auto _ : state) {
    Clock::time_point start = Clock::now(), shown;
    WithShownSheet([] { EditAccount(kAccount, true, kMainPageIndex); },
                   [&](HWND sheet) {
                     shown = Clock::now();
                     PostMessageW(sheet, WM_CLOSE, 0, 0);
                   });
    state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
  }
}

void Open_ReadAndBareSheet(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  for (auto _ : state) {
    Clock::time_point start = Clock::now(), shown;
    std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(kAccount, u""));
    NXAccountInfoInterface::Attributes a;
    a.mask0 = a.mask1 = 0xFFFFFFFF;
    account->GetAccountInfoAttributes(&a);
    benchmark::DoNotOptimize(a.strSenderName.data());
    std::unique_ptr<NXSignatureInterface> signature(account->OpenSignature());
    NXSignatureInterface::Attributes texts;
    texts.mask = NXSignatureInterface::kText1 | NXSignatureInterface::kText2;
    signature->ReadAttributes(texts);
    benchmark::DoNotOptimize(texts.text1.data());
    NXCommonSettingInterface common(u"");
    NXCommonSettingInterface::Attributes device;
    device.mask0 = 1;  // periodic receiving on the device
    common.GetCommonSettingAttributes(&device);
    benchmark::DoNotOptimize(device.bPeriodicRetrievingEnabledModule);
    NXSinglePropertySheet sheet(u"floor");
    CPropertyPage page(kSmallPageTemplate);
    sheet.AddPageWithTitle(u"設定", &page);
    WithShownSheet([&] { sheet.DoModal(); },
                   [&](HWND shownSheet) {
                     shown = Clock::now();
                     PostMessageW(shownSheet, WM_CLOSE, 0, 0);
                   });
    state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
  }
}

void Ok_AccountSheet(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  for (auto _ : state) {
    Clock::time_point pressed;
    WithShownSheet([] { EditAccount(kAccount, true, kMainPageIndex); },
                   [&](HWND sheet) {
                     pressed = Clock::now();
                     PostMessageW(sheet, WM_COMMAND, MAKEWPARAM(IDOK, kSheetOkCode), 0);
                   });
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - pressed).count());
  }
}

void Ok_LibraryWrite(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  NXAccountSettings s;
  ReadAccountSettings(kAccount, &s);
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(kAccount, u""));
    NXAccountInfoInterface::Attributes a;
    CopyToAccountAttributes(s, &a);
    account->SetAccountInfoAttributes(a);
    std::unique_ptr<NXSignatureInterface> signature(account->OpenSignature());
    NXSignatureInterface::Attributes texts;
    texts.mask = NXSignatureInterface::kText1 | NXSignatureInterface::kText2;
    texts.text1 = s.signatures[0];
    texts.text2 = s.signatures[1];
    signature->WriteAttributes(texts);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}

// What the sheet's OK writes through: the library's write and the data
// layer's registration of the account with the platform's Inbox.
void Ok_DataLayerWrite(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  NXAccountSettings s;
  ReadAccountSettings(kAccount, &s);
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    WriteAccountSettings(kAccount, &s);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}

// OK after a change to a value of the account and to its first signature:
// the settings file and the signature file are rewritten. While the sheet
// is up the files are given other values, so that what the sheet holds
// differs from them in both, as after a person's edits.
void Ok_ChangedAccountAndSignature(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  NXAccountSettings other;
  ReadAccountSettings(kAccount, &other);
  other.senderName += u"x";
  other.signatures[0] += u"x";
  for (auto _ : state) {
    Clock::time_point pressed;
    WithShownSheet([] { EditAccount(kAccount, true, kMainPageIndex); },
                   [&](HWND sheet) {
                     WriteAccountSettings(kAccount, &other);
                     pressed = Clock::now();
                     PostMessageW(sheet, WM_COMMAND, MAKEWPARAM(IDOK, kSheetOkCode), 0);
                   });
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - pressed).count());
  }
}

// The floor: the library's durable write of one file, the account's
// settings with a changed value (written beside, synced, renamed over).
void Ok_SingleFileWrite(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(kAccount, u""));
  int round = 0;
  for (auto _ : state) state.SetIterationTime(quillo_bench::TimedOneFileWrite(account.get(), round++));
}

BENCHMARK(Open_AccountSheet)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Open_ReadAndBareSheet)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Ok_AccountSheet)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Ok_LibraryWrite)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Ok_DataLayerWrite)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Ok_ChangedAccountAndSignature)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Ok_SingleFileWrite)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv,
                                 {{"open (target < 3)", "Open_AccountSheet/manual_time",
                                   "Open_ReadAndBareSheet/manual_time"},
                                  {"ok (target < 1.5)", "Ok_AccountSheet/manual_time", "Ok_LibraryWrite/manual_time"},
                                  {"ok / data-layer write", "Ok_AccountSheet/manual_time",
                                   "Ok_DataLayerWrite/manual_time"},
                                  {"ok changed / one file (target < 1.5)", "Ok_ChangedAccountAndSignature/manual_time",
                                   "Ok_SingleFileWrite/manual_time"}});
}
