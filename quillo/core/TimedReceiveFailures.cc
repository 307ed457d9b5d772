/*
 * Keeps the failures of unattended receives as one registry text, so they outlast the program run
 * that met them. Recording parses the stored text, replaces the account's entry and writes
 * everything back; showing takes the text, clears it and builds a single notice. Both hold the
 * same mutex around their registry access, so neither can undo the other's write.
 */
#include "quillo/core/TimedReceiveFailures.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/text/CodePage.h"
#include "quillo/core/DataLayer.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/foundation/ResourceText.h"

namespace {

constexpr char16_t kValueName[] = u"TimedRecvFailures";
constexpr uint32_t kFailureHeading = 20250;

// One line per account: name, code (hex), detail and the full folder's
// name, tab-separated (lines kept before the folder came have no fourth).
struct Failure {
  std::u16string account;
  uint32_t code = 0;
  long detail = -1;
  std::u16string folder;
};

// A local static is built on first use, and the language makes that safe when two threads arrive
// together.
std::mutex& Mutex() {
  static std::mutex mu;
  return mu;
}

// Takes lines as Join writes them: "acct", code 0x1F and detail -1 are stored as
// "acct\t0000001F\t-1\n", where a is 4, b is 13 and c is npos, so the folder stays empty.
std::vector<Failure> Parse(const std::u16string& text) {
  std::vector<Failure> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string line = text.substr(start, end - start);
    start = end + 1;
    const size_t a = line.find(u'\t'), b = a == std::u16string::npos ? a : line.find(u'\t', a + 1);
    // A line without two tabs or with an empty account is skipped, and the remaining lines are
    // still read.
    if (b == std::u16string::npos || a == 0) continue;
    Failure f;
    f.account = line.substr(0, a);
    std::string code(line.begin() + static_cast<long>(a) + 1, line.begin() + static_cast<long>(b));
    const size_t c = line.find(u'\t', b + 1);
    std::string detail(line.begin() + static_cast<long>(b) + 1,
                       c == std::u16string::npos ? line.end() : line.begin() + static_cast<long>(c));
    if (c != std::u16string::npos) f.folder = line.substr(c + 1);
    f.code = static_cast<uint32_t>(std::strtoul(code.c_str(), nullptr, 16));
    f.detail = std::strtol(detail.c_str(), nullptr, 10);
    out.push_back(std::move(f));
  }
  return out;
}

std::u16string Join(const std::vector<Failure>& failures) {
  std::u16string text;
  for (const Failure& f : failures) {
    // Room for the longest case: two tabs, 8 hex digits, up to 20 characters of a 64-bit long and
    // the closing null make 31.
    char numbers[40];
    std::snprintf(numbers, sizeof numbers, "\t%08X\t%ld", f.code, f.detail);
    text += f.account + plat::Utf8ToWide(numbers);
    if (!f.folder.empty()) text += u"\t" + f.folder;
    text += u"\n";
  }
  return text;
}

}  // namespace

void RecordTimedReceiveFailure(std::u16string_view account, uint32_t code, long detail, std::u16string_view folder) {
  if (account.empty()) return;
  std::lock_guard<std::mutex> lock(Mutex());
  std::u16string stored;
  GetRegistryString(kProgramKey, kValueName, &stored);
  std::vector<Failure> failures = Parse(stored);
  // Removing the old entry first keeps one per account and moves the newest failure to the end.
  std::erase_if(failures, [&](const Failure& f) { return f.account == account; });
  failures.push_back({std::u16string(account), code, detail, std::u16string(folder)});
  // At most ten accounts receive: the value stays far below the limit.
  std::u16string text = Join(failures);
  if (text.size() > kMaxRegistryString) return;
  SetRegistryString(kProgramKey, kValueName, text);
}

void ShowTimedReceiveFailures(plat::HWND owner) {
  std::vector<Failure> failures;
  {
    std::lock_guard<std::mutex> lock(Mutex());
    std::u16string stored;
    if (!GetRegistryString(kProgramKey, kValueName, &stored) || stored.empty()) return;
    // Forgotten before the box: it is shown once, whatever comes after.
    SetRegistryString(kProgramKey, kValueName, u"");
    failures = Parse(stored);
  }
  std::u16string text;
  for (const Failure& f : failures) {
    if (!text.empty()) text += u"\n\n";
    text += FormatResourceText(LoadResourceText(kFailureHeading), f.account);
    // A full folder is explained by its name and other codes by their number; -1 means no number,
    // and the text is then asked for without a detail.
    const std::u16string detail = f.code == kErrorFolderFull ? f.folder
                                  : f.detail == -1           ? u""
                                                             : plat::Utf8ToWide(std::to_string(f.detail));
    const bool withDetail = f.code == kErrorFolderFull || f.detail != -1;
    const std::u16string reason = LibraryErrorText(f.code, withDetail ? detail.c_str() : nullptr, kOperationReceive);
    if (!reason.empty()) text += u"\n" + reason;
  }
  if (!text.empty()) ShowNoticeText(owner, text);
}
