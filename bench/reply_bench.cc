// Building a reply to all of a hostile mail, beside its floor in the same
// run: a stored 1.3 MB mail of 20,000 small parts, addressed to 2,000
// people (the account's own address among them, some twice), turned into
// the record of a reply to all (decode, quoting, the parts written out,
// the account's own address left out), beside the library's decode of the
// same mail. After the table, the ratio ours / floor. Target: within 3
// times the floor and well under half a second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/QuilloBenchRoot.h"
#include "bench/RatioReporter.h"
#include "corvane/mime/Email.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXComposeData.h"

namespace {

using namespace plat;
using Clock = std::chrono::steady_clock;

constexpr char16_t kAccount[] = u"会社";
constexpr int kParts = 20000;
constexpr int kPeople = 2000;
uint32_t g_message = 0;

std::string Recipients(int from, int count) {
  std::string list;
  for (int i = from; i < from + count; ++i) {
    if (!list.empty()) list += ",\r\n ";
    // Every 100th is the account itself, every 50th repeats an earlier one.
    if (i % 100 == 0) list += "yamada@example.jp";
    else if (i % 50 == 0) list += "p" + std::to_string(i - 25) + "@example.jp";
    else list += "p" + std::to_string(i) + "@example.jp";
  }
  return list;
}

std::string HostileMail() {
  std::string raw = "From: sato@example.jp\r\nTo: " + Recipients(0, kPeople / 2) + "\r\nCc: " +
                    Recipients(kPeople / 2, kPeople / 2) +
                    "\r\nSubject: many\r\nDate: Tue, 15 Dec 2026 09:00:00 +0900\r\nMIME-Version: 1.0\r\n"
                    "Content-Type: multipart/related; boundary=\"b\"\r\n\r\n"
                    "--b\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n<html><body>see<img src=\"cid:c1\"></body></html>\r\n";
  for (int i = 0; i < kParts; ++i)
    raw += "--b\r\nContent-Type: image/gif; name=\"p" + std::to_string(i) +
           ".gif\"\r\nContent-ID: <c" + std::to_string(i) + ">\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJD\r\n";
  return raw + "--b--\r\n";
}

bool Setup() {
  static const bool ok = [] {
    if (!quillo_bench::OpenDeviceRoot(QUILLO_RES_DIR)) return false;
    if (!quillo_bench::MakeDataFolders()) return false;
    uint32_t inbox = 0;
    if (!quillo_bench::MakeReceivingAccount(kAccount, &inbox)) return false;
    std::unique_ptr<NXFolderInterface> folder(OpenStoreFolder(inbox));
    if (!quillo_bench::StoreReceivedMail(folder.get(), HostileMail(), u"many", &g_message)) return false;
    HWND main = quillo_bench::MakeMainWindow(u"ReplyBenchMain", DefWindowProcW, 480, 640);
    RegisterMainWindow(main);
    SetTempFolderSuffix(u"_E");
    return main != nullptr;
  }();
  return ok;
}

void ReplyAll_BuildReplyAll(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  for (auto _ : state) {
    NXComposeData record;
    const Clock::time_point start = Clock::now();
    if (!BuildReplyAll(g_message, &record)) return state.SkipWithError("reply");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (record.cc.empty()) return state.SkipWithError("no cc");
  }
}

void ReplyAll_Decode(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("setup");
  for (auto _ : state) {
    Email email;
    std::string raw;
    const Clock::time_point start = Clock::now();
    if (!DecodeStoredMessage(g_message, &email, &raw)) return state.SkipWithError("decode");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}

BENCHMARK(ReplyAll_BuildReplyAll)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ReplyAll_Decode)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv,
                                 {{"reply to all (target < 3)", "ReplyAll_BuildReplyAll/manual_time",
                                   "ReplyAll_Decode/manual_time"}});
}
