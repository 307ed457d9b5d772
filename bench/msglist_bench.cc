// The main window's message list on a folder of 1,000 stored messages, each
// beside a peer in the same run:
//  - a refill (ids, rows from the warm header cache, sort, the visible page
//    painted again) beside the same work done plainly: the data layer's ids
//    and rows, a sort of the rows by date and a plain owner-data list's page
//    painted;
//  - one page painted (state flags, icons, bold rows, the subject cell drawn
//    by the list) beside a plain owner-data list painting the same texts.
// After the table, the ratio ours / peer (time) is printed for each pair;
// Refill_Paired and Page_Paired run each pair in turns and give the median
// of the pairs' ratios as "paired_ratio".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

#include "bench/QuilloBenchRoot.h"
#include "bench/RatioReporter.h"
#include "corvane/store/NXAccountCreator.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/RegistryValues.h"
#include "platform/controls/ListView.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/framework/WinApp.h"
#include "platform/modules/Modules.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Paint.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXMainMessageListCtrl.h"

namespace {

using namespace plat;

constexpr int kMessages = 1000;
constexpr RECT kListRect{0, 0, 480, 600};

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// The rows of the folder, for the plain list.
std::vector<NXListRow>* g_rows = nullptr;

LRESULT PlainParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY && g_rows) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr->code == LVN_GETDISPINFOW) {
      auto* di = reinterpret_cast<NMLVDISPINFOW*>(hdr);
      const NXListRow& row = (*g_rows)[static_cast<size_t>(di->item.iItem)];
      if (di->item.mask & LVIF_TEXT) {
        const std::u16string& t = di->item.iSubItem == 0 ? row.displayName : row.subject;
        size_t n = std::min<size_t>(t.size(), static_cast<size_t>(di->item.cchTextMax - 1));
        std::copy_n(t.begin(), n, di->item.pszText);
        di->item.pszText[n] = 0;
      }
      if (di->item.mask & LVIF_IMAGE) di->item.iImage = 0;
      return 0;
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

struct Scene {
  CWnd host;
  NXMainMessageListCtrl list;
  HWND plainParent = nullptr, plain = nullptr;
  std::vector<NXListRow> rows;
  uint32_t inbox = 0;
  bool ok = false;
};

Scene& TheScene() {
  static Scene* scene = [] {
    auto* s = new Scene;
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillo-bench-XXXXXX";
    if (!::mkdtemp(templ.data())) return s;
    test::SetDeviceRoot(templ);
    setenv("CORVANE_MODULE_PATH", QUILLO_RES_DIR, 1);
    HMODULE res = LoadLibrary(u"QuilloRes.dll");
    if (!res) return s;
    AfxSetResourceHandle(AfxResourceHandleOf(res));
    if (!SetRegistryValue(HKEY_CURRENT_USER, kNXProgramKey, u"DataPath", u"\\Accounts\\") ||
        !CreateDirectory(u"\\Accounts"))
      return s;
    NXAccountCreator creator;
    if (!creator.CreateFolders(u"bench") || !SelectAccount(u"bench") || !GetSpecialFolderId(kFolderInbox, &s->inbox))
      return s;
    std::unique_ptr<NXFolderInterface> folder(OpenStoreFolder(s->inbox));
    if (!folder) return s;
    for (int i = 0; i < kMessages; ++i) {
      NXMessageInterface::Attributes a = quillo_bench::ManyMailsAttributes(
          i, u"打ち合わせの件 その" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)));
      a.unread = i % 3 == 0;
      uint32_t id = 0;
      if (!folder->StoreMessage(a, "From: yamada@example.jp\r\nSubject: x\r\n\r\nbody\r\n", &id)) return s;
    }
    if (!s->host.CreateEx(0, u"Dialog", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 480, 640}, nullptr, 0)) return s;
    RegisterMainWindow(s->host.m_hWnd);
    if (!s->list.Create(&s->host, 1078, kListRect)) return s;
    s->list.ApplyColumnWidths(true);
    s->list.SetFolder(s->inbox, kFolderInbox);
    s->list.Refill(false);
    std::vector<uint32_t> ids;
    if (!GetMessageIdsWithRepair(s->inbox, &ids) || !LoadMessageListRows(s->inbox, ids, kFolderInbox, &s->rows))
      return s;

    WNDCLASSW wc{};
    wc.lpfnWndProc = PlainParentProc;
    wc.lpszClassName = u"BenchPlainParent";
    RegisterClassW(&wc);
    s->plainParent = CreateWindowExW(0, u"BenchPlainParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 480, 640, nullptr,
                                     nullptr, nullptr, nullptr);
    s->plain = CreateWindowExW(0, kListViewClass, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, 0, 0,
                               kListRect.right, kListRect.bottom, s->plainParent, nullptr, nullptr, nullptr);
    for (int c = 0; c < 3; ++c) {
      LVCOLUMNW col{};
      col.mask = LVCF_WIDTH | LVCF_TEXT;
      col.cx = 144;
      col.pszText = const_cast<char16_t*>(u"列");
      SendMessageW(s->plain, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
    }
    SendMessageW(s->plain, LVM_SETITEMCOUNT, static_cast<WPARAM>(s->rows.size()), 0);
    Pump();
    s->ok = true;
    return s;
  }();
  return *scene;
}

// The main list or the plain one on screen, the other hidden.
void Show(Scene& s, bool plain) {
  ShowWindow(plain ? s.host.m_hWnd : s.plainParent, SW_HIDE);
  ShowWindow(plain ? s.plainParent : s.host.m_hWnd, SW_SHOW);
  Pump();
}

void Refill_List(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) return state.SkipWithError("scene");
  Show(s, false);
  for (auto _ : state) s.list.Refill(false);
  state.counters["rows"] = s.list.GetRowCount();
}

bool EarlierDate(const NXListRow& a, const NXListRow& b) {
  const SYSTEMTIME &x = a.date, &y = b.date;
  return std::tie(x.wYear, x.wMonth, x.wDay, x.wHour, x.wMinute, x.wSecond) <
         std::tie(y.wYear, y.wMonth, y.wDay, y.wHour, y.wMinute, y.wSecond);
}

void PlainRefill(Scene& s) {
  std::vector<uint32_t> ids;
  std::vector<NXListRow> rows;
  GetMessageIdsWithRepair(s.inbox, &ids);
  LoadMessageListRows(s.inbox, ids, kFolderInbox, &rows);
  std::stable_sort(rows.begin(), rows.end(), EarlierDate);
  g_rows = &rows;
  SendMessageW(s.plain, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows.size()), 0);
  InvalidateRect(s.plain, nullptr, TRUE);
  UpdateWindow(s.plain);
  g_rows = nullptr;
}

void Repaint(HWND list) {
  InvalidateRect(list, nullptr, TRUE);
  UpdateWindow(list);
}

void Refill_RowsSortAndPlainPage(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) return state.SkipWithError("scene");
  Show(s, true);
  for (auto _ : state) PlainRefill(s);
}

void Page_MainList(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) return state.SkipWithError("scene");
  Show(s, false);
  for (auto _ : state) Repaint(s.list.m_hWnd);
}

void Page_PlainList(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) return state.SkipWithError("scene");
  g_rows = &s.rows;
  Show(s, true);
  for (auto _ : state) Repaint(s.plain);
  g_rows = nullptr;
}

// Ours and the peer taking turns (which goes first alternates), so that both
// meet the same state of a shared machine: "paired_ratio" is the median of
// the pairs' ratios; the time is ours.
template <typename Ours, typename Peer>
void Paired(benchmark::State& state, Ours ours, Peer peer) {
  using Clock = std::chrono::steady_clock;
  Scene& s = TheScene();
  if (!s.ok) return state.SkipWithError("scene");
  auto timed = [&s](bool plain, auto& work) {
    Show(s, plain);
    const Clock::time_point start = Clock::now();
    work(s);
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  std::vector<double> ratios;
  for (auto _ : state) {
    const bool oursFirst = ratios.size() % 2 == 0;
    const double peerBefore = oursFirst ? 0 : timed(true, peer);
    const double ourTime = timed(false, ours);
    const double peerTime = oursFirst ? timed(true, peer) : peerBefore;
    ratios.push_back(ourTime / peerTime);
    state.SetIterationTime(ourTime);
  }
  if (ratios.empty()) return;
  std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
  state.counters["paired_ratio"] = ratios[ratios.size() / 2];
}

void Refill_Paired(benchmark::State& state) {
  auto ours = [](Scene& s) { s.list.Refill(false); };
  Paired(state, ours, PlainRefill);
}

void Page_Paired(benchmark::State& state) {
  auto ours = [](Scene& s) { Repaint(s.list.m_hWnd); };
  auto peer = [](Scene& s) {
    g_rows = &s.rows;
    Repaint(s.plain);
    g_rows = nullptr;
  };
  Paired(state, ours, peer);
}

BENCHMARK(Refill_List)->Unit(benchmark::kMicrosecond);
BENCHMARK(Refill_RowsSortAndPlainPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(Page_MainList)->Unit(benchmark::kMicrosecond);
BENCHMARK(Page_PlainList)->Unit(benchmark::kMicrosecond);
BENCHMARK(Refill_Paired)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Page_Paired)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TheScene();  // built before any timing, so a profile of one path holds only that path
  RatioReporter reporter({{"refill", "Refill_List", "Refill_RowsSortAndPlainPage"}, {"page", "Page_MainList", "Page_PlainList"}},
                         nullptr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
