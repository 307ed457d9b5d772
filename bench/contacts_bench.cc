// Contact names for a message list of 1,000 rows from 50 senders, on a
// phone book of 300 contacts (900 addresses), beside a floor in the same run:
//  - ours: one fill's look-ups through FindContactDisplayName in a session,
//    the caches empty at the start of each fill;
//  - floor: the least a fill must do on a connection of its own: for each
//    of the 50 senders the platform's matching function and a read of the
//    contact's display name, last and first names and addresses; the 1,000
//    rows then take their names from a plain hash table.
// After the table, the ratio ours / floor (time) is printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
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

// The contact's name as a fill shows it: its display name, else its last
// and first names, given only when it holds the address exactly.
std::u16string TakeString(BSTR text) {
  std::u16string out = text ? std::u16string(text) : std::u16string();
  SysFreeString(text);
  return out;
}

std::u16string NameOf(IItem* item, const std::u16string& address) {
  void* raw = nullptr;
  if (FAILED(item->QueryInterface(IID_IContact, &raw))) return {};
  auto* contact = static_cast<IContact*>(raw);
  std::u16string shown;
  const CEPROPID id = PIMPR_DISPLAY_NAME;
  CEPROPVAL* values = nullptr;
  ULONG size = 0;
  if (SUCCEEDED(item->GetProps(&id, 0, 1, &values, &size, nullptr)) && values &&
      !(values[0].wFlags & CEDB_PROPNOTFOUND) && values[0].val.lpwstr)
    shown = values[0].val.lpwstr;
  BSTR value = nullptr;
  contact->get_FirstName(&value);
  const std::u16string first = TakeString(value);
  value = nullptr;
  contact->get_LastName(&value);
  const std::u16string last = TakeString(value);
  bool holds = false;
  for (auto get : {&IContact::get_Email1Address, &IContact::get_Email2Address, &IContact::get_Email3Address}) {
    value = nullptr;
    (contact->*get)(&value);
    holds = holds || TakeString(value) == address;
  }
  contact->Release();
  return holds ? (shown.empty() ? last + first : shown) : std::u16string();
}

void Fill_MatchOncePerSender(benchmark::State& state) {
  if (!Prepare()) return state.SkipWithError("no device root");
  for (auto _ : state) {
    // A fill connects once, as a session does.
    void* out = nullptr;
    if (FAILED(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp, &out)))
      return state.SkipWithError("no contacts");
    auto* app = static_cast<IPOutlookApp*>(out);
    app->Logon(nullptr);
    std::unordered_map<std::u16string, std::u16string> names;
    int found = 0;
    for (const auto& address : Rows()) {
      auto [it, added] = names.try_emplace(address);
      if (added) {
        IItem* item = nullptr;
        if (SUCCEEDED(FindMatchingContact(app, address.c_str(), FMCF_FINDEMAIL, &item, nullptr)) && item) {
          it->second = NameOf(item, address);
          item->Release();
        }
      }
      found += !it->second.empty();
    }
    app->Logoff();
    app->Release();
    if (found != kRows) return state.SkipWithError("a sender has no name");
  }
}

BENCHMARK(Fill_SessionLookUps)->Unit(benchmark::kMicrosecond);
BENCHMARK(Fill_MatchOncePerSender)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({{"fill look-ups", "Fill_SessionLookUps", "Fill_MatchOncePerSender"}},
                         "ours: 1,000 display names in one session with the caches emptied first; floor: the "
                         "matching function and the name read once per sender, the rows from a hash table");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
