// A person's OK on the account sheet, in the program started as the live
// program starts it (the phone's screen, the driver in the presenter's
// place) on an inbox of 5,000 or 10,000 stored mails:
//  - Ok_Changed: the account list opened from the main window, Edit, the
//    user name changed, OK tapped in the title bar; timed from that tap
//    until the list is back and idle, then the list closed with its OK
//    until the main window is idle again with the list refilled;
//  - Ok_Unchanged: the same with nothing changed;
//  - Ok_OneFileWrite, the floor: the library's durable write of one file
//    (the settings with one changed value).
// After the table, the ratio ours / floor (time) is printed for each pair.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/JapaneseMailCorpus.h"
#include "bench/QuilloBenchRoot.h"
#include "bench/RatioReporter.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXFolderInterface.h"
#include "platform/controls/PropertySheet.h"
#include "platform/testdriver/TestDriver.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXApp.h"
#include "quillo/core/NXMainFrame.h"
#include "quillo/core/ProgramScreen.h"
#include "quillo/core/StartFlags.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/message/NXMessageSheet.h"

namespace {

using namespace plat;
using Clock = std::chrono::steady_clock;

constexpr char16_t kAccount[] = u"会社";
constexpr int kEditButton = 1018;
constexpr int kUserEdit = 1058;
constexpr int kFolderMails = 1000;  // the most a folder holds

int g_stored = 0;
uint32_t g_inbox = 0;
test::TestDriver* g_driver = nullptr;

bool Setup() {
  static const bool ok = [] {
    if (!quillo_bench::OpenDeviceRoot(QUILLO_RES_DIR) || !quillo_bench::MakeDataFolders()) return false;
    setenv("CORVANE_MODULE_PATH", QUILLO_RES_DIR ":" RICHED20_DIR, 1);
    SetProgramModulePath();
    RegisterTextMessages();
    InstallMessageWindow();
    // Boxes go through the window layer's modal loop from the first window on.
    HWND w = CreateWindowExW(0, u"Dialog", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (w) DestroyWindow(w);
    g_driver = new test::TestDriver;
    NXAccountSettings s = quillo_bench::YamadaAccountSettings(kAccount);
    return WriteAccountSettings(kAccount, &s) && SelectAccount(kAccount) && GetSpecialFolderId(kFolderInbox, &g_inbox);
  }();
  return ok;
}

// `count` mails stored: a folder holds at most 1,000, so the inbox is full
// and its sub-folders, made as needed, hold the rest.
bool FillStore(int count) {
  if (!Setup()) return false;
  if (g_stored >= count) return true;
  if (!SelectAccount(kAccount)) return false;
  static const mailcorpus::Corpus corpus(80, 15, 5);
  std::unique_ptr<NXFolderInterface> folder;
  for (; g_stored < count; ++g_stored) {
    if (g_stored % kFolderMails == 0) {
      uint32_t id = g_inbox;
      if (g_stored > 0 &&
          !CreateUserFolder(g_inbox, u"保管" + std::u16string(1, static_cast<char16_t>(u'A' + g_stored / kFolderMails)),
                            &id))
        return false;
      folder.reset(OpenStoreFolder(id));
      if (!folder) return false;
    }
    NXMessageInterface::Attributes a = quillo_bench::ManyMailsAttributes(
        g_stored, u"打ち合わせの件 その" + std::u16string(1, static_cast<char16_t>(u'0' + g_stored % 10)));
    a.unread = g_stored % 3 == 0;
    uint32_t id = 0;
    if (!folder->StoreMessage(a, corpus.messages[static_cast<size_t>(g_stored) % corpus.messages.size()].raw, &id)) return false;
  }
  return true;
}

// The program started on the account, its list showing the inbox.
struct Program {
  std::unique_ptr<NXApp> app;
  NXMainFrame* frame = nullptr;
  Program() {
    CloseCurrentAccount();
    g_startForKmail = g_startUnattended = 0;
    g_closingDialogs = false;
    app = std::make_unique<NXApp>();
    app->SetScreenStarter([] { StartProgramScreen(nullptr); });
    if (!StartWithoutLoop(app.get(), u"")) return;
    g_driver->PumpUntilIdle();
    g_driver->AdvanceClock(300);  // the folder timer loads the inbox
    frame = static_cast<NXMainFrame*>(app->m_pMainWnd);
  }
  ~Program() {
    if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
    g_driver->PumpUntilIdle();
    MSG m;
    while (PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    app->ExitInstance();
    StopProgramScreen();
  }
};

// The account list from the main window, Edit, `change` in the sheet, OK
// in the title bar. *sheetOk: from the tap until the list is idle again;
// *listOk: from the list's OK until the main window is idle again.
bool PersonsOk(Program& program, const std::function<void(HWND)>& change, double* sheetOk, double* listOk) {
  bool tapped = false, closed = false;
  Clock::time_point start, listBack, listClosed;
  g_driver->AnswerNextModalWith([&](HWND list) {
    g_driver->PumpUntilIdle();
    g_driver->AnswerNextModalWith([&](HWND sheet) {
      g_driver->PumpUntilIdle();
      change(sheet);
      start = Clock::now();
      tapped = g_driver->TapTitleOk();
    });
    g_driver->Tap(g_driver->FindById(kEditButton, list));
    g_driver->PumpUntilIdle();
    listBack = Clock::now();
    listClosed = Clock::now();
    closed = g_driver->TapTitleOk();
  });
  program.frame->SendMessage(WM_COMMAND, ID_NX_ACCOUNTSETTINGS, 0);
  g_driver->PumpUntilIdle();
  g_driver->AdvanceClock(300);
  const Clock::time_point end = Clock::now();
  *sheetOk = std::chrono::duration<double>(listBack - start).count();
  *listOk = std::chrono::duration<double>(end - listClosed).count();
  return tapped && closed && program.frame->MessageList().GetItemCount() == kFolderMails;
}

void TypeUser(HWND sheet, const std::u16string& text) {
  HWND edit = g_driver->FindById(kUserEdit, sheet);
  g_driver->Tap(edit);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  g_driver->Key(VK_BACK);
  g_driver->Text(text);
}

void RunOk(benchmark::State& state, bool changed) {
  if (!FillStore(static_cast<int>(state.range(0)))) return state.SkipWithError("setup");
  Program program;
  if (!program.frame) return state.SkipWithError("start");
  int round = 0;
  double sheetTotal = 0, listTotal = 0;
  for (auto _ : state) {
    const std::u16string user = u"yamada" + std::u16string(1, static_cast<char16_t>(u'a' + round++ % 26));
    double sheetOk = 0, listOk = 0;
    if (!PersonsOk(program, [&](HWND sheet) { if (changed) TypeUser(sheet, user); }, &sheetOk, &listOk))
      return state.SkipWithError("ok");
    sheetTotal += sheetOk;
    listTotal += listOk;
    state.SetIterationTime(sheetOk + listOk);
  }
  state.counters["sheet_ok_us"] = benchmark::Counter(sheetTotal * 1e6 / static_cast<double>(state.iterations()));
  state.counters["list_ok_us"] = benchmark::Counter(listTotal * 1e6 / static_cast<double>(state.iterations()));
}

void Ok_Changed(benchmark::State& state) { RunOk(state, true); }
void Ok_Unchanged(benchmark::State& state) { RunOk(state, false); }

void Ok_OneFileWrite(benchmark::State& state) {
  if (!FillStore(static_cast<int>(state.range(0)))) return state.SkipWithError("setup");
  std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(kAccount, u""));
  int round = 0;
  for (auto _ : state) state.SetIterationTime(quillo_bench::TimedOneFileWrite(account.get(), round++));
}

BENCHMARK(Ok_Changed)->Arg(5000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(Ok_Unchanged)->Arg(5000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(Ok_OneFileWrite)->Arg(5000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Syncs drift with the load of a shared machine: unless told otherwise,
  // five runs of each, compared by their medians (in order: the store only
  // grows).
  std::vector<char*> args(argv, argv + argc);
  bool repeated = false;
  for (char* a : args) repeated = repeated || std::string(a).rfind("--benchmark_repetitions", 0) == 0;
  static char kRepetitions[] = "--benchmark_repetitions=5";
  if (!repeated) args.push_back(kRepetitions);
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  return RunBenchmarksWithRatios(
      argc, args.data(),
      {{"ok changed 5,000 / one file", "Ok_Changed/5000/iterations:10/manual_time",
        "Ok_OneFileWrite/5000/manual_time"},
       {"ok changed 10,000 / one file", "Ok_Changed/10000/iterations:10/manual_time",
        "Ok_OneFileWrite/10000/manual_time"},
       {"ok changed / unchanged 10,000", "Ok_Changed/10000/iterations:10/manual_time",
        "Ok_Unchanged/10000/iterations:10/manual_time"}});
}
