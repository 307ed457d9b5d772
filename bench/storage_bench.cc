// A whole store as an account holds it: 20 folders (the four trays and 16
// folders under the inbox) of N messages each, a third of them unread. Timed
// steps: opening the store (after a clean close: the program's start),
// listing every folder's header cache, moving one folder's N messages to an
// empty folder, listing the unread tray over the whole tree, and opening it
// after a crash (no clean-close mark: the load's tidy reads every message
// file's entry). A start after a clean close should not grow with N. Run for N = 100 and N = 1000; the per-message times of the two
// show how each step grows. Each step's best of three runs (the fairest
// figure on a shared machine); the store is filled once, in the batches a
// retrieval commits, and the time that took is shown too.
#include <benchmark/benchmark.h>
#include <ftw.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/store/NXStorageSet.h"
#include "corvane/store/NXStoreBatch.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"

namespace {

constexpr int kFolders = 20;
using Folder = std::unique_ptr<NXFolderInterface>;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

std::unique_ptr<NXStorageInterface> OpenStore() {
  NXStorage* s = NXStorageSet::Instance().OpenStore(u"\\S");
  return std::unique_ptr<NXStorageInterface>(s ? new NXStorageInterface(s) : nullptr);
}

// Builds the store; the folder ids that hold messages and the empty one.
bool Fill(int perFolder, std::vector<uint32_t>* full, uint32_t* empty) {
  if (!plat::CreateDirectory(u"\\S") || !NXStorageSet::CreateStore(u"\\S")) return false;
  auto store = OpenStore();
  Folder root(store ? store->OpenRootFolder() : nullptr);
  if (!root) return false;
  for (const char16_t* name : {u"受信トレイ", u"送信待ちトレイ", u"送信済みトレイ", u"下書きトレイ"}) {
    uint32_t id = 0;
    if (!root->CreateFolder(name, &id)) return false;
    full->push_back(id);
  }
  Folder inbox(store->OpenFolder(full->front()));
  for (int i = full->size(); i <= kFolders; ++i) {
    uint32_t id = 0;
    if (!inbox->CreateFolder(u"フォルダ" + std::u16string(1, static_cast<char16_t>(u'A' + i)), &id)) return false;
    if (i < kFolders) full->push_back(id);
    else *empty = id;
  }
  const std::string text = "From: a@example.jp\nTo: b@example.jp\nSubject: bench\n\nbody\n";
  // Stored as mail arrives: in the store batches a retrieval commits.
  int n = 0;
  for (uint32_t folder_id : *full) {
    Folder folder(store->OpenFolder(folder_id));
    if (!folder) return false;
    NXStoreBatch batch(folder.get());
    for (int i = 0; i < perFolder; ++i, ++n) {
      uint32_t id = 0;
      NXMessageInterface::Attributes a;
      a.mask = NXMessageInterface::kUnread | NXMessageInterface::kShortSubject;
      a.unread = n % 3 == 0;
      a.shortSubject = u"件名 " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
      if (!folder->StoreMessage(a, text, &id) || !batch.CommitIfDue()) return false;
    }
    if (!batch.Commit()) return false;
  }
  return true;
}

void BM_StoreOfTwentyFolders(benchmark::State& state) {
  const int per_folder = static_cast<int>(state.range(0));
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvane-bench-XXXXXX";
  if (!::mkdtemp(templ.data())) {
    state.SkipWithError("mkdtemp");
    return;
  }
  plat::test::SetDeviceRoot(templ + "/device");
  std::vector<uint32_t> full;
  uint32_t empty = 0;
  const auto filling = std::chrono::steady_clock::now();
  if (!Fill(per_folder, &full, &empty)) {
    state.SkipWithError("filling the store failed");
    return;
  }
  const double fill = Seconds(filling);
  double open = 1e9, list = 1e9, move = 1e9, tray = 1e9, crashed = 1e9;
  size_t unread_count = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto store = OpenStore();
    Folder root(store ? store->OpenRootFolder() : nullptr);
    open = std::min(open, Seconds(start));
    if (!root) {
      state.SkipWithError("open failed");
      break;
    }

    start = std::chrono::steady_clock::now();
    std::vector<NXFolderInterface::FolderMsgHeader> headers;
    for (uint32_t folder_id : full) {
      Folder folder(store->OpenFolder(folder_id));
      std::vector<uint32_t> ids;
      if (!folder || !folder->GetMessageIds(&ids)) break;
      headers.resize(ids.size());
      if (!folder->LoadMessageHeader(headers.data(), static_cast<uint32_t>(ids.size()))) break;
    }
    list = std::min(list, Seconds(start));

    Folder from(store->OpenFolder(full.back()));
    Folder to(store->OpenFolder(empty));
    std::vector<uint32_t> ids;
    from->GetMessageIds(&ids);
    start = std::chrono::steady_clock::now();
    bool moved = from->MoveMessage(ids, to.get());
    move = std::min(move, Seconds(start));
    if (!moved || !to->MoveMessage(ids, from.get())) state.SkipWithError("move failed");

    start = std::chrono::steady_clock::now();
    Folder unread(store->OpenFolder(NXFolderInterface::kUnreadTrayId));
    ids.clear();
    unread->GetMessageIds(&ids);
    tray = std::min(tray, Seconds(start));
    unread_count = ids.size();

    // The start after a crash: the store closed, its clean-close mark gone,
    // so the load tidies (every message file's entry read).
    unread.reset();
    to.reset();
    from.reset();
    root.reset();
    store.reset();
    ::unlink((templ + "/device/S/Closed.flg").c_str());
    start = std::chrono::steady_clock::now();
    store = OpenStore();
    root.reset(store ? store->OpenRootFolder() : nullptr);
    crashed = std::min(crashed, Seconds(start));
    if (!root) state.SkipWithError("open after a crash failed");
  }
  ::nftw(templ.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);

  const double messages = static_cast<double>(per_folder) * kFolders;
  std::printf("\n%d folders of %d messages (%zu unread), stored in %.1f s\n", kFolders, per_folder, unread_count, fill);
  std::printf("%-22s %10s %16s\n", "step", "ms", "us per message");
  struct Row {
    const char* step;
    double seconds, count;
  } rows[] = {{"open store", open, messages},
              {"open after a crash", crashed, messages},
              {"list all headers", list, messages},
              {"move one folder", move, static_cast<double>(per_folder)},
              {"unread tray", tray, messages}};
  for (const Row& r : rows) {
    std::printf("%-22s %10.2f %16.2f\n", r.step, r.seconds * 1000, r.seconds * 1e6 / r.count);
    state.counters[std::string(r.step) + " ms"] = r.seconds * 1000;
    state.counters[std::string(r.step) + " us/msg"] = r.seconds * 1e6 / r.count;
  }
}
BENCHMARK(BM_StoreOfTwentyFolders)->Arg(100)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
