// Export of 1000 stored messages into .eml files, and import of those files
// into a folder of a real store, beside a plain copy of the same message
// files in the same run (the physical floor: one read and one new file per
// message). Reported in messages per second with the cost ratios to the copy,
// each step's best of three runs (the fairest figure on a shared machine).
// An import is durable when it returns, as a person expects of mail filed
// away; its floor is therefore the copy made durable too (the copy, then one
// volume sync, which on the volume settled before writes the copy's own
// data only), beside which the target holds. The plain copy's ratio is
// given as well.
//
// System calls per message: the import of the exported files and their
// plain copy run once more, each in a process of its own under
// `strace -f -c` (the bench starts itself again with
// CORVANE_BENCH_STEP_DIR and CORVANE_BENCH_STEP set); the summary's total
// divided by the messages. Skipped when strace is missing.
//
// Import of mail shaped as people receive it: 500 generated Japanese mails
// (JapaneseMailCorpus.h: text mail in the Japanese charsets, HTML mail with
// pictures, mail with large attachments; about 49 MB) as .eml files, beside
// a plain copy of the same files, best of three runs each; target: the
// import within 3 times the copy made durable.
//
// Both go as the program's export and import go: with its progress
// listener, which posts each file's step to the progress dialog (none is
// shown here, so nothing is posted).
#include <benchmark/benchmark.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/JapaneseMailCorpus.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageExporter.h"
#include "corvane/store/NXMessageImporter.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXMessageSet.h"
#include "corvane/store/NXMessageSetSimpleOwner.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/store/NXStorageSet.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "quillo/core/TransferAdaptors.h"

namespace {

constexpr int kMessages = 1000;

// Mail of a few kinds and sizes: plain Japanese text, HTML, an attachment.
std::string Message(int i) {
  std::string s = "From: sender" + std::to_string(i) + "@example.jp\r\nTo: you@example.jp\r\n"
                  "Subject: =?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?= " + std::to_string(i) +
                  "\r\nDate: Tue, 1 Dec 2009 10:00:00 +0900\r\nMIME-Version: 1.0\r\n";
  switch (i % 3) {
    case 0:
      s += "Content-Type: text/plain; charset=ISO-2022-JP\r\n\r\n";
      for (int l = 0; l < 60; ++l) s += "\x1b$B$3$s$K$A$O!#\x1b(B line " + std::to_string(l) + "\r\n";
      break;
    case 1:
      s += "Content-Type: text/html; charset=Shift_JIS\r\n\r\n<html><body>";
      for (int l = 0; l < 200; ++l) s += "<p>\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd</p>\r\n";
      s += "</body></html>\r\n";
      break;
    default:
      s += "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nsee "
           "attached\r\n--b\r\nContent-Type: image/jpeg; name=\"p.jpg\"\r\nContent-Transfer-Encoding: "
           "base64\r\n\r\n";
      for (int l = 0; l < 600; ++l) s += std::string(76, static_cast<char>('A' + l % 26)) + "\r\n";
      s += "--b--\r\n";
  }
  return s;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// Imports `files` into a new folder `name` of `root`, with the disk settled
// first; the seconds the import took, the state skipped on a failure.
double TimeImportIntoNewFolder(benchmark::State& state, NXFolderInterface& root, const std::u16string& name,
                               const std::vector<std::u16string>& files) {
  uint32_t folderId = 0;
  if (!root.CreateFolder(name, &folderId)) state.SkipWithError("target folder");
  std::unique_ptr<NXFolderInterface> folder(root.OpenFolder(folderId));
  NXMessageImporter importer;
  NXImportProgress progress(nullptr);
  importer.SetSource(files);
  importer.SetDestination(folder.get());
  importer.RegisterNotification(&progress);
  plat::SyncVolume(u"\\");
  const auto start = std::chrono::steady_clock::now();
  if (!importer.Fire()) state.SkipWithError("import");
  return Seconds(start);
}

std::u16string Numbered(const std::u16string& folder, const char* format, int i) {
  char name[32];
  std::snprintf(name, sizeof name, format, i);
  return folder + std::u16string(name, name + std::strlen(name));
}

// One step alone on the files the bench left in the device root, in a
// process started for it (under strace): "import" brings \Out0 into a new
// folder of the \Target store, "copy" copies \Out0 into \StepCopy.
int OneStepIfAsked() {
  const char* dir = std::getenv("CORVANE_BENCH_STEP_DIR");
  const char* step = std::getenv("CORVANE_BENCH_STEP");
  if (!dir || !step) return 0;
  plat::test::SetDeviceRoot(std::string(dir) + "/device");
  std::vector<std::u16string> files;
  for (int i = 0; i < kMessages; ++i) files.push_back(Numbered(u"\\Out0", "\\EML%05d.eml", i));
  bool ok = true;
  if (std::strcmp(step, "copy") == 0) {
    ok = plat::CreateDirectory(u"\\StepCopy");
    for (int i = 0; ok && i < kMessages; ++i) ok = plat::CopyFile(files[i], Numbered(u"\\StepCopy", "\\F%05d.eml", i), true);
  } else {
    NXStorageInterface store(NXStorageSet::Instance().OpenStore(u"\\StepTarget"));
    std::unique_ptr<NXFolderInterface> root(store.OpenRootFolder());
    uint32_t id = 0;
    ok = root && root->CreateFolder(u"step", &id);
    std::unique_ptr<NXFolderInterface> folder(ok ? root->OpenFolder(id) : nullptr);
    NXMessageImporter importer;
    ok = folder && importer.SetSource(files) && importer.SetDestination(folder.get()) && importer.Fire();
  }
  std::fflush(nullptr);
  _exit(ok ? 0 : 1);
}
const int kOneStep = OneStepIfAsked();

// Calls per message of one step in a process of its own; -1 when strace is
// missing or the step failed.
double SyscallsPerMessage(const std::string& dir, const char* step) {
  const std::string summary = dir + "/strace-" + step + ".txt";
  const std::string cmd = "CORVANE_BENCH_STEP_DIR='" + dir + "' CORVANE_BENCH_STEP=" + step + " strace -f -c -o '" +
                          summary + "' /proc/" + std::to_string(::getpid()) + "/exe >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return -1;
  std::ifstream in(summary);
  std::string line, total;
  while (std::getline(in, line))
    if (line.find("total") != std::string::npos) total = line;
  double seconds = 0, usecs = 0;
  long calls = 0;
  if (std::sscanf(total.c_str(), " %*f %lf %lf %ld", &seconds, &usecs, &calls) != 3 &&
      std::sscanf(total.c_str(), " %*f %lf %ld", &seconds, &calls) != 2)
    return -1;
  return static_cast<double>(calls) / kMessages;
}

void BM_ExportBesideCopy(benchmark::State& state) {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvane-bench-XXXXXX";
  if (!::mkdtemp(templ.data())) {
    state.SkipWithError("mkdtemp");
    return;
  }
  plat::test::SetDeviceRoot(templ + "/device");
  plat::CreateDirectory(u"\\S");
  NXMessageSet::CreateData(u"\\S");
  NXMessageSetSimpleOwner owner(u"\\S");
  owner.CreateFolderFiles(1);
  auto set = std::make_unique<NXMessageSet>();
  if (set->Load(u"\\S", &owner) != CRVN_SUCCESS) state.SkipWithError("store load");
  std::vector<std::unique_ptr<NXMessageInterface>> handles;
  std::vector<NXMessageInterface*> source;
  std::vector<std::u16string> files;
  uint64_t bytes = 0;
  for (int i = 0; i < kMessages; ++i) {
    const std::string text = Message(i);
    uint32_t id = 0;
    if (!owner.CreateMessageIn(*set, 1, text.size(), &id)) state.SkipWithError("create");
    handles.push_back(std::make_unique<NXMessageInterface>(set->OpenMessage(id)));
    if (!handles.back()->Write(text)) state.SkipWithError("write");
    source.push_back(handles.back().get());
    files.push_back(set->MessagePath(id));
    bytes += text.size();
  }

  // The import target: a folder of a store made the way accounts make them.
  plat::CreateDirectory(u"\\Target");
  if (!NXStorageSet::CreateStore(u"\\Target")) state.SkipWithError("target store");
  auto target = std::make_unique<NXStorageInterface>(NXStorageSet::Instance().OpenStore(u"\\Target"));
  std::unique_ptr<NXFolderInterface> root(target->OpenRootFolder());
  if (!root) state.SkipWithError("target root");

  double exportTime = 1e9, copyTime = 1e9, durableTime = 1e9, importTime = 1e9;
  int run = 0;
  for (auto _ : state) {
    const std::u16string n = std::u16string(1, static_cast<char16_t>(u'0' + run++ % 10));
    plat::CreateDirectory(u"\\Copy" + n);
    // Each step starts with nothing of the steps before still to be written:
    // the import's first volume sync must not pay for the copy's and the
    // export's files, as it would not when importing files made long ago.
    plat::SyncVolume(u"\\");
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kMessages; ++i)
      if (!plat::CopyFile(files[i], Numbered(u"\\Copy" + n, "\\F%05d.eml", i), true)) state.SkipWithError("copy");
    copyTime = std::min(copyTime, Seconds(start));
    plat::SyncVolume(u"\\");
    durableTime = std::min(durableTime, Seconds(start));

    plat::CreateDirectory(u"\\Out" + n);
    NXMessageExporter exporter;
    NXExportProgress progress(nullptr);
    exporter.RegisterNotification(&progress);
    exporter.SetSource(source);
    exporter.SetDestination(u"\\Out" + n);
    plat::SyncVolume(u"\\");
    start = std::chrono::steady_clock::now();
    if (!exporter.Fire()) state.SkipWithError("export");
    exportTime = std::min(exportTime, Seconds(start));

    std::vector<std::u16string> exported;
    for (int i = 0; i < kMessages; ++i) exported.push_back(Numbered(u"\\Out" + n, "\\EML%05d.eml", i));
    importTime = std::min(importTime, TimeImportIntoNewFolder(state, *root, u"in" + n, exported));
  }
  root.reset();
  target.reset();
  handles.clear();
  set.reset();
  plat::CreateDirectory(u"\\StepTarget");
  const double importCalls =
      NXStorageSet::CreateStore(u"\\StepTarget") ? SyscallsPerMessage(templ, "import") : -1;
  const double copyCalls = SyscallsPerMessage(templ, "copy");
  // CORVANE_BENCH_KEEP keeps the device root, to profile one step by hand:
  //   CORVANE_BENCH_STEP_DIR=<dir> CORVANE_BENCH_STEP=import perf record ... build/bench/bench_export
  if (std::getenv("CORVANE_BENCH_KEEP")) std::printf("device root kept: %s\n", templ.c_str());
  else ::nftw(templ.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);

  const double copyRate = kMessages / copyTime;
  const double exportRate = kMessages / exportTime;
  const double importRate = kMessages / importTime;
  std::printf("\n%d messages, %.1f KB on average\n", kMessages, bytes / 1024.0 / kMessages);
  std::printf("%-8s %12s\n%-8s %12.0f\n%-8s %12.0f\n%-8s %12.0f\n", "step", "msg/s", "copy", copyRate, "export",
              exportRate, "import", importRate);
  std::printf("export cost / plain copy: %.2f (target: at most 3)\n", exportTime / copyTime);
  std::printf("import cost / copy made durable: %.2f (target: at most 3); / plain copy: %.2f\n",
              importTime / durableTime, importTime / copyTime);
  if (importCalls > 0 && copyCalls > 0)
    std::printf("system calls per message: import %.1f, plain copy %.1f\n", importCalls, copyCalls);
  state.counters["copy msg/s"] = copyRate;
  state.counters["export msg/s"] = exportRate;
  state.counters["import msg/s"] = importRate;
  state.counters["export/copy cost"] = exportTime / copyTime;
  state.counters["import/copy cost"] = importTime / copyTime;
  state.counters["import/durable copy"] = importTime / durableTime;
  if (importCalls > 0) state.counters["import calls/msg"] = importCalls;
}
BENCHMARK(BM_ExportBesideCopy)->Iterations(3)->Unit(benchmark::kSecond);

void BM_ImportJapaneseMailBesideCopy(benchmark::State& state) {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvane-bench-XXXXXX";
  if (!::mkdtemp(templ.data())) {
    state.SkipWithError("mkdtemp");
    return;
  }
  plat::test::SetDeviceRoot(templ + "/device");
  const mailcorpus::Corpus corpus(355, 125, 20);
  const int count = static_cast<int>(corpus.messages.size());
  std::vector<std::u16string> files;
  uint64_t bytes = 0;
  plat::CreateDirectory(u"\\Mail");
  for (int i = 0; i < count; ++i) {
    files.push_back(Numbered(u"\\Mail", "\\M%05d.eml", i));
    bool opened = false;
    if (!plat::WriteWholeFile(files.back(), {corpus.messages[i].raw}, &opened)) state.SkipWithError("corpus");
    bytes += corpus.messages[i].raw.size();
  }
  plat::CreateDirectory(u"\\Target");
  if (!NXStorageSet::CreateStore(u"\\Target")) state.SkipWithError("target store");
  auto target = std::make_unique<NXStorageInterface>(NXStorageSet::Instance().OpenStore(u"\\Target"));
  std::unique_ptr<NXFolderInterface> root(target->OpenRootFolder());
  if (!root) state.SkipWithError("target root");

  double copyTime = 1e9, durableTime = 1e9, importTime = 1e9;
  int run = 0;
  for (auto _ : state) {
    const std::u16string n = std::u16string(1, static_cast<char16_t>(u'0' + run++ % 10));
    plat::CreateDirectory(u"\\Copy" + n);
    // Each step starts with nothing of the one before still to be written.
    plat::SyncVolume(u"\\");
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
      if (!plat::CopyFile(files[i], Numbered(u"\\Copy" + n, "\\F%05d.eml", i), true)) state.SkipWithError("copy");
    copyTime = std::min(copyTime, Seconds(start));
    plat::SyncVolume(u"\\");
    durableTime = std::min(durableTime, Seconds(start));

    importTime = std::min(importTime, TimeImportIntoNewFolder(state, *root, u"in" + n, files));
  }
  root.reset();
  target.reset();
  ::nftw(templ.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  std::printf("\n%d Japanese mails, %.1f MB in all\n", count, bytes / 1e6);
  std::printf("%-14s %12s\n%-14s %12.0f\n%-14s %12.0f\n%-14s %12.0f\n", "step", "msg/s", "copy", count / copyTime,
              "durable copy", count / durableTime, "import", count / importTime);
  std::printf("import cost / copy made durable: %.2f (target: at most 3); / plain copy: %.2f\n",
              importTime / durableTime, importTime / copyTime);
  state.counters["import/copy cost"] = importTime / copyTime;
  state.counters["import/durable copy"] = importTime / durableTime;
}
BENCHMARK(BM_ImportJapaneseMailBesideCopy)->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace
BENCHMARK_MAIN();
