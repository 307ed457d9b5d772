// libFuzzer entry: an account whose one file (chosen by the first byte) was
// damaged or cut: settings, UIDs, rules, signatures, and the store's lists,
// header caches, entry table, status files and stored messages. It is
// opened and walked as the program shows it (store lists repaired as the
// program repairs them), and never crashes, hangs or leaks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

#include "corvane/store/NXAccountCreator.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXAccountInfoSet.h"
#include "corvane/store/NXClassificationParamInterface.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXSignatureInterface.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/store/RegistryValues.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"

namespace {

namespace fs = std::filesystem;
using Account = std::unique_ptr<NXAccountInfoInterface>;
using Folder = std::unique_ptr<NXFolderInterface>;
using Files = std::vector<std::pair<fs::path, std::string>>;

constexpr char16_t kName[] = u"mail";

// The lambda runs on the first call only. The process id in the name keeps fuzzers running side by
// side apart, and remove_all() clears what an earlier process with the same id left.
// SetDeviceRoot() ties device paths to this directory, so it must run before the first platform
// call.
const fs::path& Root() {
  static const fs::path root = [] {
    const fs::path dir = fs::temp_directory_path() / ("fuzz_account_load." + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    plat::test::SetDeviceRoot(dir.string());
    return dir;
  }();
  return root;
}

// Host path of the account that the program reaches as kName below the DataPath value; the two
// must stay in step, or Restore() would write files the account code does not open.
fs::path AccountDir() { return Root() / "Accounts" / "mail"; }

// An account with settings, UIDs, a rule, signatures, and a store of the
// four trays and a subfolder holding a few messages, as files.
Files MakeTemplate() {
  // Called before atexit() for two reasons: the device root is in place for the registry write
  // below, and the static path is complete first, so it is destroyed only after the exit handler
  // has used it.
  Root();
  std::atexit([] {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing during exit.
    fs::remove_all(Root(), ignored);
  });
  if (!SetRegistryValue(plat::HKEY_CURRENT_USER, kNXProgramKey, u"DataPath", u"\\Accounts\\") ||
      !plat::CreateDirectory(u"\\Accounts"))
    std::abort();
  {
    // The inner block releases the account, its folders and its messages before their files are
    // read below. A failed step aborts, since a partial template would leave some kinds of file
    // untested.
    if (!NXAccountCreator().CreateFolders(kName)) std::abort();
    Account account(NXAccountInfoInterface::OpenAccountInfo(kName, u""));
    if (!account) std::abort();
    if (!account->SaveLastUID("whqtswO00WBw418f9t5JxYwZ") || !account->SaveUIDL({u"whqtswO00WBw418f9t5JxYwZ", u"QhdP"}))
      std::abort();
    std::unique_ptr<NXSignatureInterface> signature(account->OpenSignature());
    NXSignatureInterface::Attributes s{NXSignatureInterface::kText1 | NXSignatureInterface::kText2, u"山田", u"--\r\n"};
    if (!signature || !signature->WriteAttributes(s)) std::abort();
    std::unique_ptr<NXStorageInterface> storage(account->OpenStorage());
    Folder root(storage ? storage->OpenRootFolder() : nullptr);
    std::vector<uint32_t> trays;
    uint32_t sub = 0;
    if (!root || !root->GetFolderIds(&trays) || trays.empty()) std::abort();
    Folder inbox(storage->OpenFolder(trays[0]));
    if (!inbox || !inbox->CreateFolder(u"仕事", &sub)) std::abort();
    std::unique_ptr<NXClassificationParamInterface> rules(account->OpenClassificationParamInterface());
    NXClassificationParamInterface::Attributes rule;
    std::vector<NXClassificationParamInterface::Attributes> list;
    if (!rules || !rules->GetAttributes(&list)) std::abort();
    rule.name = u"仕事";
    rule.field = u"From";
    rule.keyword = u"boss@example.jp";
    rule.folderId = sub;
    rule.type = 1;
    list.push_back(rule);
    if (!rules->SetAttributes(list)) std::abort();
    // Two messages go into the first tray and one into the subfolder, so both levels have lists
    // and headers to load.
    for (uint32_t folderId : {trays[0], trays[0], sub}) {
      Folder f(storage->OpenFolder(folderId));
      uint32_t id = 0xFFFFFFFF;
      if (!f || !f->CreateMessage(&id)) std::abort();
      std::unique_ptr<NXMessageInterface> m(f->OpenMessage(id));
      if (!m || !m->Write("From: a@example.jp\r\nSubject: =?ISO-2022-JP?B?GyRCN29MPhsoQg==?=\r\n"
                          "Date: Mon, 3 Nov 2008 09:15:00 +0900\r\n\r\nbody\r\n"))
        std::abort();
    }
  }
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(AccountDir())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // Paths are kept relative so that Restore() can put each file back under AccountDir().
    files.emplace_back(fs::relative(entry.path(), AccountDir()), std::string(std::istreambuf_iterator<char>(in), {}));
  }
  std::sort(files.begin(), files.end());  // the first byte picks the same file on any machine
  return files;
}

// Rebuilds the whole account for each input, because walking it may have repaired or added files.
// Only the file at index damaged gets the fuzz bytes, as its full content; with size 0 it becomes
// empty.
void Restore(const Files& files, size_t damaged, const uint8_t* data, size_t size) {
  fs::remove_all(AccountDir());
  for (size_t i = 0; i < files.size(); ++i) {
    fs::create_directories((AccountDir() / files[i].first).parent_path());
    std::ofstream out(AccountDir() / files[i].first, std::ios::binary);
    if (i == damaged)
      out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    else
      out.write(files[i].second.data(), static_cast<std::streamsize>(files[i].second.size()));
  }
}

// Visits the children of folder, then their own children. depth starts at 0 and levels 0 to 8 are
// walked; the limit ends the recursion when a damaged list names a folder as its own descendant.
void Walk(NXStorageInterface& storage, NXFolderInterface& folder, int depth) {
  std::vector<uint32_t> ids;
  if (depth > 8 || !folder.GetFolderIds(&ids)) return;
  for (uint32_t folderId : ids) {
    Folder f(storage.OpenFolder(folderId));
    if (!f) continue;
    NXFolderInterface::FolderAttributes attributes;
    folder.ReadFolderAttributes(folderId, &attributes);
    f->GetUnreadCount();
    std::vector<uint32_t> messages;
    // A failed list is repaired only when the folder's error asks for it, then read again; clear()
    // drops ids the failed read may have left.
    if (!f->GetMessageIds(&messages) && NXStorageInterface::CheckWantRecoverEntry(f->GetErrorInfo()) &&
        storage.RecoverMessageEntry(folderId)) {
      messages.clear();
      f->GetMessageIds(&messages);
    }
    std::vector<NXFolderInterface::FolderMsgHeader> headers(messages.size());
    if (!messages.empty()) f->LoadMessageHeader(headers.data(), static_cast<uint32_t>(messages.size()));
    for (uint32_t id : messages) {
      std::unique_ptr<NXMessageInterface> m(storage.OpenMessage(id));
      std::string text;
      if (m) m->Read(&text);
    }
    Walk(storage, *f, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Files files = MakeTemplate();
  if (size < 1 || size > 64 * 1024) return 0;
  // The first byte picks the file modulo the count: with 10 files, 23 picks index 3. The rest,
  // possibly nothing, becomes its content, so the size check above must come first.
  Restore(files, data[0] % files.size(), data + 1, size - 1);
  NXAccountForgetNames();
  Account account(NXAccountInfoInterface::OpenAccountInfo(kName, u""));
  // A damaged account may refuse to open; that is a valid outcome, not a finding.
  if (!account) return 0;
  NXAccountInfoInterface::Attributes a;
  a.mask0 = a.mask1 = ~0u;
  account->GetAccountInfoAttributes(&a);
  std::u16string uid;
  std::vector<std::u16string> uids;
  account->GetLastUID(&uid);
  account->GetUIDL(&uids);
  if (std::unique_ptr<NXSignatureInterface> signature{account->OpenSignature()}) {
    NXSignatureInterface::Attributes s{NXSignatureInterface::kText1 | NXSignatureInterface::kText2, {}, {}};
    signature->ReadAttributes(s);
  }
  if (std::unique_ptr<NXClassificationParamInterface> rules{account->OpenClassificationParamInterface()}) {
    std::vector<NXClassificationParamInterface::Attributes> list;
    rules->GetAttributes(&list);
  }
  std::unique_ptr<NXStorageInterface> storage(account->OpenStorage());
  Folder root(storage ? storage->OpenRootFolder() : nullptr);
  // root is set only when storage is, so *storage is valid here. The locals are destroyed in
  // reverse order: root folder, storage, account.
  if (root) Walk(*storage, *root, 0);
  return 0;
}
