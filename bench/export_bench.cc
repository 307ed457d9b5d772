// Export of 1000 stored messages into .eml files, and import of those files
// into a folder of a real store, beside a plain copy of the same message
// files in the same run (the physical floor: one read and one new file per
// message). Reported in messages per second with the cost ratios to the copy.
#include <benchmark/benchmark.h>
#include <ftw.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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

  double exportTime = 0, copyTime = 0, importTime = 0;
  int run = 0;
  for (auto _ : state) {
    const std::u16string n = std::u16string(1, static_cast<char16_t>(u'0' + run++ % 10));
    plat::CreateDirectory(u"\\Copy" + n);
    // Each step starts with nothing of the steps before still to be written:
    // the import's first volume sync must not pay for the copy's and the
    // export's files, as it would not when importing files made long ago.
    plat::SyncVolume(u"\\");
    auto start = std::chrono::steady_clock::now();
    char name[32];
    for (int i = 0; i < kMessages; ++i) {
      std::snprintf(name, sizeof name, "\\F%05d.eml", i);
      if (!plat::CopyFile(files[i], u"\\Copy" + n + std::u16string(name, name + std::strlen(name)), true))
        state.SkipWithError("copy");
    }
    copyTime += Seconds(start);

    plat::CreateDirectory(u"\\Out" + n);
    NXMessageExporter exporter;
    exporter.SetSource(source);
    exporter.SetDestination(u"\\Out" + n);
    plat::SyncVolume(u"\\");
    start = std::chrono::steady_clock::now();
    if (!exporter.Fire()) state.SkipWithError("export");
    exportTime += Seconds(start);

    std::vector<std::u16string> exported;
    for (int i = 0; i < kMessages; ++i) {
      std::snprintf(name, sizeof name, "\\EML%05d.eml", i);
      exported.push_back(u"\\Out" + n + std::u16string(name, name + std::strlen(name)));
    }
    uint32_t folderId = 0;
    if (!root->CreateFolder(u"in" + n, &folderId)) state.SkipWithError("target folder");
    std::unique_ptr<NXFolderInterface> folder(root->OpenFolder(folderId));
    NXMessageImporter importer;
    importer.SetSource(exported);
    importer.SetDestination(folder.get());
    plat::SyncVolume(u"\\");
    start = std::chrono::steady_clock::now();
    if (!importer.Fire()) state.SkipWithError("import");
    importTime += Seconds(start);
  }
  root.reset();
  target.reset();
  handles.clear();
  set.reset();
  ::nftw(templ.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);

  const double runs = static_cast<double>(state.iterations());
  const double copyRate = copyTime > 0 ? kMessages * runs / copyTime : 0;
  const double exportRate = exportTime > 0 ? kMessages * runs / exportTime : 0;
  const double importRate = importTime > 0 ? kMessages * runs / importTime : 0;
  std::printf("\n%d messages, %.1f KB on average\n", kMessages, bytes / 1024.0 / kMessages);
  std::printf("%-8s %12s\n%-8s %12.0f\n%-8s %12.0f\n%-8s %12.0f\n", "step", "msg/s", "copy", copyRate, "export",
              exportRate, "import", importRate);
  std::printf("export cost / plain copy: %.2f (target: at most 3)\nimport cost / plain copy: %.2f (target: at most 3)\n",
              copyTime > 0 ? exportTime / copyTime : 0, copyTime > 0 ? importTime / copyTime : 0);
  state.counters["copy msg/s"] = copyRate;
  state.counters["export msg/s"] = exportRate;
  state.counters["import msg/s"] = importRate;
  state.counters["export/copy cost"] = copyTime > 0 ? exportTime / copyTime : 0;
  state.counters["import/copy cost"] = copyTime > 0 ? importTime / copyTime : 0;
}
BENCHMARK(BM_ExportBesideCopy)->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace
BENCHMARK_MAIN();
