// Contact names for a message list of 1,000 rows from 50 senders, on a
// phone book of 300 contacts (900 addresses), beside a floor in the same run:
//  - ours: one fill's look-ups through FindContactDisplayName in a session,
//    the caches empty at the start of each fill;
//  - floor: the platform's matching function alone for the same 1,000
//    addresses on one connection (no names read, nothing cached).
// After the table, the ratio ours / floor (time) is printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "platform/contacts/ContactStore.h"
#include "platform/contacts/Pim.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/text/CodePage.h"
#include "quillo/foundation/ContactNames.h"

namespace {

using namespace plat;

constexpr int kContacts = 300;
constexpr int kRows = 1000;
constexpr int kSenders = 50;

std::u16string Address(int contact, int field) {
  return Utf8ToWide("person" + std::to_string(contact) + "." + std::to_string(field) + "@example.jp");
}

// The rows' senders: one address of every sixth contact, in turn.
const std::vector<std::u16string>& Rows() {
  static const std::vector<std::u16string> rows = [] {
    std::vector<std::u16string> out;
    for (int i = 0; i < kRows; ++i) out.push_back(Address((i % kSenders) * 6, (i % kSenders) % 3));
    return out;
  }();
  return rows;
}

bool Prepare() {
  static const bool ok = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillo-bench-XXXXXX";
    if (!::mkdtemp(templ.data())) return false;
    test::SetDeviceRoot(templ);
    CreateDirectory(u"\\Application Data");
    CreateDirectory(u"\\Application Data\\Contacts");
    std::string cards;
    for (int c = 0; c < kContacts; ++c) {
      cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + std::to_string(c + 1) + "\r\nN:姓" + std::to_string(c) +
               ";名;;;\r\n";
      for (int f = 0; f < 3; ++f) cards += "EMAIL:" + WideToUtf8(Address(c, f)) + "\r\n";
      cards += "END:VCARD\r\n";
    }
    std::FILE* file = WFopen(ContactStore::kPath, u"wb");
    if (!file) return false;
    std::fwrite(cards.data(), 1, cards.size(), file);
    std::fclose(file);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    return true;
  }();
  return ok;
}

void Fill_SessionLookUps(benchmark::State& state) {
  if (!Prepare()) return state.SkipWithError("no device root");
  std::u16string name;
  for (auto _ : state) {
    ResetContactNameCaches();
    OpenContactSession();
    int found = 0;
    for (const auto& address : Rows()) found += FindContactDisplayName(address, &name);
    CloseContactSession();
    if (found != kRows) return state.SkipWithError("a sender has no name");
  }
}

void Fill_MatchingFloor(benchmark::State& state) {
  if (!Prepare()) return state.SkipWithError("no device root");
  void* out = nullptr;
  if (FAILED(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp, &out)))
    return state.SkipWithError("no contacts");
  auto* app = static_cast<IPOutlookApp*>(out);
  app->Logon(nullptr);
  for (auto _ : state) {
    int found = 0;
    for (const auto& address : Rows()) {
      CEOID oid = 0;
      found += SUCCEEDED(FindMatchingContact(app, address.c_str(), FMCF_FINDEMAIL, nullptr, &oid));
    }
    if (found != kRows) return state.SkipWithError("a sender is not found");
  }
  app->Logoff();
  app->Release();
}

BENCHMARK(Fill_SessionLookUps)->Unit(benchmark::kMicrosecond);
BENCHMARK(Fill_MatchingFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({{"fill look-ups", "Fill_SessionLookUps", "Fill_MatchingFloor"}},
                         "ours: 1,000 display names in one session with the caches emptied first; floor: the "
                         "matching function alone for the same addresses");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
