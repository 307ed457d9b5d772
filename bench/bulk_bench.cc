// Marking every message of a folder (select all, then mark unread or read,
// protect or unprotect) in the main window's list, at 250 and at 1,000
// messages (a folder's most), each beside a floor in the same run: the same
// flag bytes written plainly into the same message files in place, each file
// synced in turn, and for the read flag the folder's list file rewritten and
// synced. A ratio that stays flat from 250 to 1,000 is growth linear in
// the mail. After the table, the ratio ours / floor (time) is
// printed for each pair.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/QuilloBenchRoot.h"
#include "bench/RatioReporter.h"
#include "quillo/core/NXMainMessageListCtrl.h"

namespace {

using namespace plat;

constexpr int kSizes[] = {250, 1000};
constexpr off_t kUnreadAt = 16, kProtectAt = 19;  // bytes of the message file's header

struct Folder {
  uint32_t id = 0;
  std::vector<uint32_t> ids;
  bool unread = false, protect = false;  // the state all messages are in now
};

struct Scene {
  std::string storage;  // host path of the account's store
  CWnd host;
  NXMainMessageListCtrl list;
  std::map<int, Folder> folders;
  bool ok = false;
};

std::string HostPath(const std::string& storage, const char* kind, uint32_t id, const char* ext) {
  char p[64];
  std::snprintf(p, sizeof p, "/%s/%02X/%02X.%s", kind, id & 0xFF, (id >> 8) & 0xFF, ext);
  return storage + p;
}

bool Fill(uint32_t folderId, int n) {
  std::unique_ptr<NXFolderInterface> folder(OpenStoreFolder(folderId));
  if (!folder) return false;
  for (int i = 0; i < n; ++i) {
    const NXMessageInterface::Attributes a = quillo_bench::ManyMailsAttributes(i, u"打ち合わせの件");
    std::string text = "From: yamada@example.jp\r\nSubject: meeting\r\n\r\n";
    text.append(2000, 'x');
    uint32_t id = 0;
    if (!folder->StoreMessage(a, text, &id)) return false;
  }
  return true;
}

Scene& TheScene() {
  static Scene* scene = [] {
    auto* s = new Scene;
    const char* tmp = std::getenv("TMPDIR");
    std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillo-bench-XXXXXX";
    if (!::mkdtemp(root.data())) return s;
    static std::string made = root;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    plat::test::SetDeviceRoot(root);
    setenv("CORVANE_MODULE_PATH", QUILLO_RES_DIR, 1);
    HMODULE res = LoadLibrary(u"QuilloRes.dll");
    if (!res) return s;
    AfxSetResourceHandle(AfxResourceHandleOf(res));
    if (!quillo_bench::MakeDataFolders()) return s;
    if (!NXAccountCreator().CreateFolders(u"bench") || !SelectAccount(u"bench")) return s;
    s->storage = root + "/Accounts/bench/Storage";
    uint32_t inbox = 0;
    if (!GetSpecialFolderId(kFolderInbox, &inbox)) return s;
    for (int n : kSizes) {
      Folder& f = s->folders[n];
      if (!CreateUserFolder(inbox, u"f" + std::u16string(1, static_cast<char16_t>(u'0' + n % 7)), &f.id) ||
          !Fill(f.id, n) || !GetMessageIdsWithRepair(f.id, &f.ids) || f.ids.size() != static_cast<size_t>(n))
        return s;
      if (::access(HostPath(s->storage, "DATA", f.ids[0], "eml").c_str(), F_OK) != 0 ||
          ::access(HostPath(s->storage, "TREE", f.id, "msg").c_str(), F_OK) != 0)
        return s;
    }
    if (!s->host.CreateEx(0, u"Dialog", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 480, 640}, nullptr, 0)) return s;
    RegisterMainWindow(s->host.m_hWnd);
    if (!s->list.Create(&s->host, 1078, RECT{0, 0, 480, 600})) return s;
    s->list.ApplyColumnWidths(true);
    quillo_bench::Pump();
    s->ok = true;
    return s;
  }();
  return *scene;
}

// The list showing the folder with every row selected, as 編集 > すべて選択 leaves it.
Folder* ShowAllSelected(Scene& s, int n) {
  Folder& f = s.folders[n];
  s.list.SetFolder(f.id, kFolderUserInbox);
  s.list.Refill(false);
  s.list.SelectAll();
  quillo_bench::Pump();
  return &f;
}

// The main window's mark commands: the chosen ids, the library's write, the
// visible rows redrawn. Out of line, as is the floor, for a profile of each.
[[gnu::noinline]] void MarkChosen(Scene& s, Folder& f, bool protect) {
  std::vector<uint32_t> ids;
  s.list.CollectChosenIds(&ids, false);
  if (protect) {
    f.protect = !f.protect;
    SetMessagesProtection(ids, f.protect, f.id);
  } else {
    f.unread = !f.unread;
    SetMessagesUnread(ids, f.unread, f.id);
  }
  s.list.RedrawVisible();
  quillo_bench::Pump();
}

// The floor: the flag byte written into each file in place and the file
// synced, one after another; for the read flag the list file rewritten whole
// and synced.
[[gnu::noinline]] bool PlainMark(Scene& s, Folder& f, bool protect) {
  bool& state = protect ? f.protect : f.unread;
  state = !state;
  const char byte = state ? 1 : 0;
  for (uint32_t id : f.ids) {
    const int fd = ::open(HostPath(s.storage, "DATA", id, "eml").c_str(), O_WRONLY);
    if (fd < 0) return false;
    const bool ok = ::pwrite(fd, &byte, 1, protect ? kProtectAt : kUnreadAt) == 1 && ::fdatasync(fd) == 0;
    ::close(fd);
    if (!ok) return false;
  }
  if (protect) return true;
  std::string list;
  for (uint32_t id : f.ids) {
    char line[24];
    std::snprintf(line, sizeof line, "%04X\t%d\t0\r\n", id, state ? 1 : 0);
    list += line;
  }
  const std::string path = HostPath(s.storage, "TREE", f.id, "msg");
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, list.data(), list.size()) == static_cast<ssize_t>(list.size()) && ::fdatasync(fd) == 0;
  ::close(fd);
  return ok;
}

void Mark_List(benchmark::State& state, bool protect) {
  Scene& s = TheScene();
  if (!s.ok) return state.SkipWithError("scene");
  Folder* f = ShowAllSelected(s, static_cast<int>(state.range(0)));
  for (auto _ : state) MarkChosen(s, *f, protect);
}

void Mark_Floor(benchmark::State& state, bool protect) {
  Scene& s = TheScene();
  if (!s.ok) return state.SkipWithError("scene");
  Folder& f = s.folders[static_cast<int>(state.range(0))];
  for (auto _ : state)
    if (!PlainMark(s, f, protect)) return state.SkipWithError("plain write");
}

void MarkRead_List(benchmark::State& state) { Mark_List(state, false); }
void MarkRead_Floor(benchmark::State& state) { Mark_Floor(state, false); }
void Protect_List(benchmark::State& state) { Mark_List(state, true); }
void Protect_Floor(benchmark::State& state) { Mark_Floor(state, true); }

// Each path beside its floor at each size, in turns.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : kSizes) b->Arg(n);
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(MarkRead_List)->Apply(Sizes);
BENCHMARK(MarkRead_Floor)->Apply(Sizes);
BENCHMARK(Protect_List)->Apply(Sizes);
BENCHMARK(Protect_Floor)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TheScene();  // built before any timing
  RatioReporter reporter({{"mark read 250", "MarkRead_List/250", "MarkRead_Floor/250"},
                          {"mark read 1000", "MarkRead_List/1000", "MarkRead_Floor/1000"},
                          {"protect 250", "Protect_List/250", "Protect_Floor/250"},
                          {"protect 1000", "Protect_List/1000", "Protect_Floor/1000"}},
                         "ours / floor in time; a ratio that stays flat from 250 to 1000 is growth linear in the mail");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
